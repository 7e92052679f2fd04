// How the traces of an open file become SEG-Y traces: the one place that
// knows the output layout, used for a single trace (SeisFile::MakeTrace) and
// for a whole output written by a job, which builds millions of them and so
// keeps the field plan and the fast paths made once.
#ifndef VEMLOR_TRACEBUILDER_H
#define VEMLOR_TRACEBUILDER_H

#include "seisfile.h"

#include <QList>
#include <QVector>

class TrHdrDefList;

class TraceBuilder {
public:
    static constexpr int kTextBytes = 3200;
    static constexpr int kFileHeaderBytes = kTextBytes + 400;
    static constexpr int kTraceHeaderBytes = 240;

    // Traces of f with the header fields of defs, samples in outFmt (5 IEEE
    // singles, anything else IBM floats), words big-endian for outFlag 1,
    // little-endian for 0. Made in the thread that owns f and defs: they are
    // read here and not again (a job's builder keeps nothing of the lists the
    // GUI edits); the text and binary headers are taken over as they are now.
    TraceBuilder(SeisFile* f, const TrHdrDefList* defs, int outFmt, int outFlag);

    // Bytes of one output trace (its headers and its samples); 0 when the
    // file's traces cannot be written.
    int traceBytes() const;
    // Bytes before the first output trace: kFileHeaderBytes and the
    // extended text headers of the file.
    long long headerBytes() const;
    // The headerBytes() before the first trace: the text header in EBCDIC,
    // the binary header with the output sample format and the number of
    // extended text headers (for a revision 2 file also its additional trace
    // headers and where the first trace starts), then those records as the
    // file holds them; false when they cannot be read. Samples per trace or
    // an interval too large for their 16-bit words make the output revision
    // 2: those words are 0 and its wider ones hold the values.
    bool fileHeader(unsigned char* out);
    // Output trace i into out (traceBytes()) from raw, got bytes as
    // ReadRawTrace gives them; false when raw does not hold a header. A
    // value that its output field cannot hold is written as 0.
    bool build(unsigned char* out, long long i, const unsigned char* raw, int got);

    // Whether stored traces already lie as output traces but for their
    // headers (big-endian IEEE SEG-Y saved as such), so that consecutive
    // traces can be read in one block and rebuilt where they lie.
    bool blocks() const;
    // Reads count stored traces from trace first into out (count x
    // traceBytes()); false unless all of them were read. Only when blocks().
    bool readBlock(unsigned char* out, long long first, long long count);
    // Turns stored trace i at io, as readBlock left it, into output trace i.
    void rebuild(unsigned char* io, long long i);

private:
    // One step of an output header: copy bytes as stored (copy > 0 bytes,
    // the same value in the same code and byte order), or convert a value
    // (srcFmt 0 the trace number, below 0 a value the header does not hold).
    struct FieldMap {
        int srcFmt, srcPos, dstFmt, dstPos;
        int copy;
    };
    void buildHeader(unsigned char* o, long long i, const unsigned char* raw);
    void buildSamples(unsigned char* o, const unsigned char* raw, int got);

    SeisFile* f;
    int outFmt;
    int outFlag;
    int hdrLen;
    int swap;
    // The input header is laid out as SEG-Y's (SEG-Y and SU), so that its
    // undescribed bytes can be kept; a CST header is not.
    bool sgyHeader = false;
    QList<FieldMap> fields;
    int nsmpFmt, nsmpPos;
    int textExt;  // extended text header records to copy
    // Additional trace headers of the file (SEG-Y revision 2), copied after
    // each standard header; the revision bytes and the first trace offset
    // as the file stores them.
    int addHdrs;
    int revision;
    unsigned long long firstStored;
    // Where the samples start in an output trace and in a stored one.
    int outSamplesAt() const { return kTraceHeaderBytes * (1 + addHdrs); }
    int inSamplesAt() const { return f->layout.samplesAt(); }
    char txt[kTextBytes];
    BinHed bin;
    QVector<float> smp;
    QVector<unsigned char> scratch;
    QVector<unsigned char> padded;  // a raw trace short of traceSize, zero-filled
};

#endif
