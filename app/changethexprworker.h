// Rewrites trace-header fields of every trace from expressions, keeping the
// old values in an undo file written before the headers; and undoes that.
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
    ChangeThExprWorker(SeisFile* file, QMap<QString, SeisTrExpr> exprs, QString undoPath, int mode,
                       QObject* parent = nullptr);

    // "" when it ran to the end; otherwise the message of what ended it,
    // after every changed trace got its old values back.
    QString update();
    // "Undone", or "Undo error".
    QString undo();

public slots:
    void process() override;

private:
    // Writes the old values recs (count records of the map's keys, from
    // trace first on) back into the file; false when a trace could not be
    // restored, with replaced set when the path stopped naming the file
    // (nothing more is written then). The path is checked once a batch, as
    // batches says.
    bool putBack(long long first, const double* recs, long long count, class Batches& batches, bool& replaced);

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
};

#endif
