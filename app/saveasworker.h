// Writes a choice of the open file's traces as a new SEG-Y file, through a
// temporary file renamed at the end, so that no half-written output is left.
#ifndef VEMLOR_SAVEASWORKER_H
#define VEMLOR_SAVEASWORKER_H

#include "workthread.h"

#include "hdrdef.h"
#include "tracebuilder.h"

#include <QByteArray>
#include <QString>

class SaveAsWorker : public Worker {
    Q_OBJECT

public:
    SaveAsWorker(SeisFile* file, QString out, QString selHdr, int trMin, int trMax, int trStep, int tmMin,
                 int tmMax, int fmt, bool rev, QObject* parent = nullptr);
    ~SaveAsWorker() override;

public slots:
    void process() override;

protected:
    // Write the chosen traces to fd; false when a trace could not be built
    // or written.
    bool CopyTrcByIdx(int fd);
    bool CopyTrcByHdr(int fd);

private:
    bool chosen(int v) const;
    bool writeTrace(int fd, long long i, const unsigned char* raw, int got);
    // Traces lo..hi (numbers from 1) read in blocks straight into the
    // output, headers rebuilt (see TraceBuilder::blocks).
    bool copyBlocks(int fd, long long lo, long long hi);
    bool flush(int fd);

    QString out;
    QString selHdr;
    int selIdx;
    int trMin, trMax, trStep, tmMin, tmMax;
    int format;
    bool rev;
    TrHdrDefList defs;
    int hdrLen;
    int swap;
    // Made from defs, the job's own copy, after it.
    TraceBuilder builder;
    QByteArray pending;
};

#endif
