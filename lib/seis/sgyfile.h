// The file classes: SEG-Y (SgyFile), and the two formats without file
// headers built on it, SU (SuFile) and CST (CstFile).
#ifndef VEMLOR_SGYFILE_H
#define VEMLOR_SGYFILE_H

#include "seisfile.h"
#include "traceblocks.h"
#include "util2.h"

#include <sys/stat.h>

#include <chrono>
#include <vector>

// A SEG-Y file: 3200-byte text header (EBCDIC or ASCII), 400-byte binary
// header, the extended text headers it counts, then traces of a 240-byte
// header, the additional 240-byte headers of revision 2 and ns samples, all
// words in the file's byte order. Headers are rewritten in place; the
// extended text headers and the additional trace headers are skipped, never
// written.
class SgyFile : public SeisFile {
    Q_OBJECT

public:
    explicit SgyFile(QObject* parent = nullptr);
    ~SgyFile() override;

    void Open(std::string path) override;
    void Open(std::string path, const SeisLayout& l) override;
    void Close() override;
    QString typeName() override;
    int typeIdx() override;
    bool Active() override;
    void ReadTrace(long long i) override;
    int ReadRawTrace(unsigned char*& buf, long long i, bool hdrOnly) override;
    int PeekRawTrace(unsigned char*& buf, long long i, bool hdrOnly) override;
    // A write goes only into the file the path names and only over bytes it
    // holds: after another program removed, replaced or cut the file, a
    // write that would land in the old file or past its end is refused.
    int WriteRawTrace(unsigned char* buf, long long i, bool hdrOnly) override;
    int WriteHdrFields(const unsigned char* hdr, long long i, const std::vector<HdrSpan>& spans,
                       bool checkPath = true) override;
    bool Changed() override;
    bool Altered() override;
    int WriteErrno() override;
    bool ReadTxtHed() override;
    bool ReadBinHed() override;
    bool UpdateTxtHed(QString text) override;
    bool UpdateBinHed(QVector<QString> texts) override;
    float* Rs(long long i) override;
    float* Ts(long long i) override;
    float GetSample(int j, const unsigned char* trace) override;

    // Rs(i), then the first 240 stored header bytes of the trace copied into
    // out (taken while the file is still locked) when samples were read and
    // out is not null.
    float* Rs(long long i, unsigned char* out);

    // count stored traces from trace first as they lie in the file, in one
    // read under mutex (past the read-ahead); the byte count read. For the
    // classes whose traces lie back to back.
    long long ReadStoredTraces(unsigned char* buf, long long first, long long count);

    // Turns the read-ahead of consecutive traces (see TraceBlocks) off or
    // back on; it is on from construction. For tests and benchmarks that
    // compare reads with and without it: the values read are the same.
    void setReadAhead(bool on);

    // The records of extended text headers as stored (textExt.records x
    // 3200 bytes into buf); false unless all were read.
    bool ReadTextExt(unsigned char* buf);

    // The name of the sample format as the file is read: for SEG-Y files
    // the name of the table row the layout reads the code by (so a code-6
    // file read at one byte a sample gets that reading's name), for the
    // other kinds fmtNames' entry for the format code; "Unknown" for a code
    // without either.
    QString formatName() const;

    // The most samples a trace of this layout may have to be held (see
    // SeisFile::tooLong).
    long long maxHeldNs() const;

    // Where the traces start: the extended text headers skipped before them
    // (none for SU and CST files).
    const SegyTextExt& textExt = layout.textExt;
    // The file gives a sample interval of 0 (SU writers often do, and SEG-Y
    // files whose binary and first trace header both give 0): the traces
    // are drawn and listed at kAssumedSiUs; nothing is written for it.
    bool siAssumed = false;
    static constexpr int kAssumedSiUs = 4000;

protected:
    // The layout of the file at path as this class reads it.
    virtual SeisLayout recognise(const std::string& path);
    // Opens path as l says (the body of Open); a layout that no longer
    // fits the file leaves layoutStale set.
    virtual void openAs(const std::string& path, const SeisLayout& l);
    // Delay tag of a stored trace, in samples.
    virtual int DelayTag(const unsigned char* trace);
    // All ns samples of a stored trace, decoded and scaled as GetSample.
    void DecodeTrace(const unsigned char* trace, float* out) override;
    // Whether the class has a binary header in the file to rewrite.
    virtual bool HasFileHeaders();

    bool LoadTrace(long long i, char* rec, int* tag) override;
    void ClearWriteErrno() override;

    // The geometry of layout, when it is one of kind and the file still
    // holds what it was decided from (head: those bytes as just read, or
    // null to read them); false (and no traces) otherwise, with layoutStale
    // set when the file changed since.
    bool takeLayout(SeisKind kind, const unsigned char* head = nullptr);
    // Opens path read-write, else read-only (readOnly 1); false when both
    // fail. A file already open is closed first by the caller.
    bool openDescriptor(const std::string& path);
    // Sizes the cache and buffers for the geometry read, reads trace 0 for
    // co (header row coRow); a failure leaves the file open with 0 traces.
    void finishOpen(int coRow);
    // The opening of a file without file headers (SU, CST) recognised as
    // l: the descriptor, kept read-only; the geometry by ReadBinHed; then
    // finishOpen(coRow). A geometry that does not fit leaves the file open
    // with 0 traces.
    void openHeaderless(const std::string& path, const SeisLayout& l, int coRow);
    // Reads n bytes at off under mutex; the byte count read (0 on error).
    long long readAt(unsigned char* buf, long long n, long long off);
    // The traceSize stored bytes of trace i (mutex held by the caller): from
    // the read-ahead, else read into trcBuf with what the file does not hold
    // zeroed. *got is false when nothing could be read.
    const unsigned char* traceLocked(long long i, bool* got);
    // Writes n bytes at off under mutex (held by the caller) and hands what
    // was written to the read-ahead; the byte count written. Nothing is
    // written when the bytes lie past the file's end, or (checkPath) when
    // the path no longer names the open file.
    long long writeLocked(const void* buf, long long n, long long off, bool checkPath = true);
    // Whether n bytes may be written at off (mutex held); sets lastErrno.
    bool mayWriteLocked(long long off, long long n, bool checkPath);
    // The write itself, once mayWriteLocked allowed it.
    long long putLocked(const void* buf, long long n, long long off);
    // The file was seen to reach end (mutex held) by a whole read or an
    // fstat that began at t.
    void sawEnd(long long end, std::chrono::steady_clock::time_point t);
    // Whether openPath still names the file of fd, whose status is fs.
    bool atPath(const struct stat& fs) const;
    // Shared by ReadRawTrace and PeekRawTrace.
    int rawTrace(unsigned char*& buf, long long i, bool hdrOnly, bool ahead);
    // Shared by Rs and Rs(i, out): the header is copied while mutex is held.
    float* readSamples(long long i, unsigned char* hdrOut);

    // Consecutive traces read ahead (under mutex).
    TraceBlocks blocks;
    // The path the descriptor was opened by.
    std::string openPath;
    bool layoutStale = false;
    // Why the path could not be opened for writing (0: it was); under mutex
    // with lastErrno, the reason of the last refused write.
    int rwErrno = 0;
    int lastErrno = 0;
    // The file was seen to reach knownEnd at knownAt (when the look began),
    // by a whole read or an fstat. A header write that follows such a look
    // at once needs no other: it cannot reach past that end. A look vouches
    // for knownWrites more writes at most, so that a cut in the middle of a
    // run of writes is seen within a few of them.
    long long knownEnd = -1;
    std::chrono::steady_clock::time_point knownAt;
    int knownWrites = 0;
};

// An SU file: traces of a 240-byte SEG-Y trace header and ns IEEE singles,
// in either byte order, from offset 0; no file headers.
class SuFile : public SgyFile {
    Q_OBJECT

public:
    explicit SuFile(QObject* parent = nullptr);
    ~SuFile() override;

    QString typeName() override;
    int typeIdx() override;
    // The byte count written on success, -1 otherwise.
    int WriteRawTrace(unsigned char* buf, long long i, bool hdrOnly) override;
    bool ReadBinHed() override;

protected:
    SeisLayout recognise(const std::string& path) override;
    void openAs(const std::string& path, const SeisLayout& l) override;
    bool HasFileHeaders() override;
};

// A CST file: little-endian traces of a 256-byte header and ns samples,
// each padded to a multiple of 512 bytes; no file headers.
class CstFile : public SgyFile {
    Q_OBJECT

public:
    explicit CstFile(QObject* parent = nullptr);
    ~CstFile() override;

    QString typeName() override;
    int typeIdx() override;
    // The byte count written on success, -1 otherwise.
    int WriteRawTrace(unsigned char* buf, long long i, bool hdrOnly) override;
    bool ReadBinHed() override;
    float GetSample(int j, const unsigned char* trace) override;

protected:
    SeisLayout recognise(const std::string& path) override;
    void openAs(const std::string& path, const SeisLayout& l) override;
    int DelayTag(const unsigned char* trace) override;
    void DecodeTrace(const unsigned char* trace, float* out) override;
    bool HasFileHeaders() override;
};

#endif
