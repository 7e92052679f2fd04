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
    // Where a rewrite writes each key, in key order (format 0: a name that
    // is not a field the header holds, which writes nothing), in the byte
    // order of its file: what its undo writes back, whatever happens to the
    // header definitions after it.
    struct KeyField {
        int fmt = 0;
        int pos = 0;
    };
    struct Layout {
        QVector<KeyField> fields;
        int swap = 0;
        // Where the file's traces lay: a file laid out otherwise since (its
        // binary header edited, say) has other bytes at those places.
        long long firstTrace = 0;
        long long traceStep = 0;
    };
    // A job of either mode on the fields the file's definitions give the
    // names of exprs now.
    ChangeThExprWorker(SeisFile* file, QMap<QString, SeisTrExpr> exprs, QString undoPath, int mode,
                       QObject* parent = nullptr);
    // The undo of a rewrite that wrote made (its layout()).
    ChangeThExprWorker(SeisFile* file, const Layout& made, QString undoPath, QObject* parent = nullptr);

    // What this job writes (an update) or writes back (an undo).
    const Layout& layout() const { return lay; }

    // "" when it ran to the end; otherwise the message of what ended it,
    // after every trace it changed got its old values back; or, when that
    // undo could not finish, with the undo's message too.
    QString update();
    // "Undone" (and the undo file is gone); "Undo error" when there is
    // nothing to undo (no undo file, no keys); otherwise "Undo stopped at
    // trace N: why" or the changed-file text, with the undo file kept.
    QString undo();

    // The undo file a rewrite's own becomes when it replaces another: the
    // last undo waits there until the rewrite ends, and comes back when the
    // rewrite leaves the file as it found it.
    static QString keptPath(const QString& undoPath) { return undoPath + QStringLiteral(".old"); }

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

    // The spans of the fields, and whether every field fits the header of
    // the file open now, its traces where they were (an undo's layout comes
    // from its rewrite).
    void takeSpans();

    QMap<QString, SeisTrExpr> exprs;
    QString undoPath;
    int mode;
    int hdrLen;
    Layout lay;
    bool fits = true;
    // The bytes of the stored fields, all that a pass writes of a header.
    std::vector<HdrSpan> spans;
    // The same bytes as runs that neither touch nor overlap, in order.
    std::vector<HdrSpan> owned;
    // putBack's header as read and the spans it writes, kept between traces.
    std::vector<unsigned char> was;
    std::vector<HdrSpan> changed;
    // Every old value recorded, stored again in its field, gives the bytes
    // it was read from: an undo that ran to the end left the file as it was.
    bool exact = true;
    // What eundo reports.
    bool begun = false;
    // The undo file this job replaced waits at keptPath().
    bool keptOld = false;
    int endState = UndoKept;
    long long endLeft = 0;
};

#endif
