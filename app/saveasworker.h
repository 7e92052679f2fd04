// Writes a choice of the open file's traces as a new SEG-Y file, through a
// temporary file renamed at the end, so that no half-written output is left.
#ifndef VEMLOR_SAVEASWORKER_H
#define VEMLOR_SAVEASWORKER_H

#include "workthread.h"

#include "hdrdef.h"
#include "sgyfile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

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
    // One step of building an output header: copy bytes as stored (copy > 0
    // bytes, the same value in the same code), or convert a value (srcFmt 0
    // the trace number, below 0 a value the header does not hold).
    struct FieldMap {
        int srcFmt, srcPos, dstFmt, dstPos;
        int copy;
    };
    bool chosen(int v) const;
    bool writeTrace(int fd, long long i, const unsigned char* raw, int got);
    void buildHeader(unsigned char* o, long long i, const unsigned char* raw);
    void buildSamples(unsigned char* o, const unsigned char* raw, int got);
    // Traces lo..hi (numbers from 1) of a big-endian IEEE SEG-Y file saved
    // as IEEE: read in blocks straight into the output, headers rebuilt.
    bool copyBlocks(int fd, long long lo, long long hi);
    bool flush(int fd);

    QString out;
    QString selHdr;
    int selIdx;
    int trMin, trMax, trStep, tmMin, tmMax;
    int format;
    bool rev;
    TrHdrDefList defs;
    QList<FieldMap> fields;
    int nsmpFmt, nsmpPos;
    int hdrLen;
    int swap;
    char txt[3200];
    BinHed bin;
    QByteArray pending;
    QVector<float> smp;
};

#endif
