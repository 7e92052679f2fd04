// Rewrites trace-header fields of every trace from expressions, keeping the
// old values in an undo file written before the headers; and undoes that.
// An undo that cannot finish keeps the undo file, for another try.
#ifndef VEMLOR_CHANGETHEXPRWORKER_H
#define VEMLOR_CHANGETHEXPRWORKER_H

#include "workthread.h"

#include "hdrdef.h"
#include "seistrexpr.h"

#include <QMap>
#include <QString>
#include <QVector>

#include <vector>

class ChangeThExprWorker : public Worker {
    Q_OBJECT

public:
    // Update rewrites and records the old values in undoPath; Undo puts them
    // back. A mode is passed as its number.
    enum Mode { Update = 0, Undo = 1 };
    // What the undo file holds when a job ends (eundo): what it held before
    // (the job wrote nothing); nothing (there is no undo file); the records
    // of a completed rewrite; or the records of traces an undo that stopped
    // partway has still to restore.
    enum UndoState { UndoKept = -1, UndoNone = 0, UndoWhole = 1, UndoPartial = 2 };
    ChangeThExprWorker(SeisFile* file, QMap<QString, SeisTrExpr> exprs, QString undoPath, int mode,
                       QObject* parent = nullptr);

    // "" when it ran to the end; otherwise the message of what ended it,
    // after every trace it changed got its old values back; or, when that
    // undo could not finish, with the undo's message too.
    QString update();
    // "Undone" (and the undo file is gone); "Undo error" when there is
    // nothing to undo (no undo file, no keys); otherwise "Undo stopped at
    // trace N: why" or the changed-file text, with the undo file kept.
    QString undo();

public slots:
    void process() override;

signals:
    // Sent once, just before efin: begun when this job replaced the undo
    // file by one of its own (whose records follow its keys); the state of
    // the undo file (UndoState), and how many traces it has still to
    // restore.
    void eundo(bool begun, int state, qlonglong left);

private:
    // Writes the old values rec (one record: a value of each key) back into
    // trace r; false, with err saying where and why, when it could not.
    bool putBack(long long r, const double* rec, QString& err);

    QMap<QString, SeisTrExpr> exprs;
    QString undoPath;
    int mode;
    TrHdrDefList defs;
    int hdrLen;
    int swap;
    // The stored field (format, position) of each key in key order, format
    // 0 when the name is not a field the header holds; and the bytes of
    // those fields, all that a pass writes of a header.
    struct KeyField {
        int fmt = 0;
        int pos = 0;
    };
    QVector<KeyField> fields;
    std::vector<HdrSpan> spans;
    // The same bytes as runs that neither touch nor overlap, in order.
    std::vector<HdrSpan> owned;
    // putBack's header as read and the spans it writes, kept between traces.
    std::vector<unsigned char> was;
    std::vector<HdrSpan> changed;
    // What eundo reports.
    bool begun = false;
    int endState = UndoKept;
    long long endLeft = 0;
};

#endif
