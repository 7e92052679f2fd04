// An open seismic trace file: the binary header model (BinHed), the trace
// cache (DataStorage), the trace view (Ttr) and the file base (SeisFile)
// that SgyFile, SuFile and CstFile derive from.
#ifndef VEMLOR_SEISFILE_H
#define VEMLOR_SEISFILE_H

#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include "util2.h"

#include <mutex>
#include <string>
#include <vector>

class TrHdrDef;
class TrHdrDefList;
class SeisTrExpr;

// ---------------------------------------------------------------------------
// A run of bytes of a stored header: 1-based position and length.
struct HdrSpan {
    int pos;
    int len;
};

// The bytes of spans as runs in order that neither touch nor overlap: what
// lies side by side goes in one write.
std::vector<HdrSpan> mergedSpans(std::vector<HdrSpan> spans);

// ---------------------------------------------------------------------------
// The 400-byte binary file header of a SEG-Y file, kept exactly as stored (in
// the file's byte order), with a fixed table of 31 described fields. Byte
// position p of a field is img[p - 1] and file byte 3200 + p.
class BinHed {
public:
    BinHed();  // all-zero image, big-endian

    int count() const { return 31; }
    // Whether field i may be edited without the "edit all" permission.
    bool edit(int i) const;
    // Description text of field i ("" outside 0..30).
    QString name(int i) const;
    // Value of field i truncated to int (0 outside 0..30).
    int val(int i) const;
    void setVal(int i, int v);
    // "first-last" byte range of field i within the image.
    QString bstr(int i) const;
    // Value as text; the revision field shows its two bytes as "major.minor".
    QString sval(int i) const;

    // Compares edited texts (one per field, in field order) with the image:
    // -2 more than 31 texts, -1 a text that does not read, 1 some value
    // differs, 0 no difference. The revision text reads as "major.minor".
    int check(const QVector<QString>& texts) const;
    // The first field whose text reads as a number the field cannot hold
    // (fmtHolds of its code), or -1; the revision is not looked at.
    int misfit(const QVector<QString>& texts) const;
    // Writes the differing values. Nothing is changed unless every text
    // reads and fits its field; true when at least one field changed.
    bool update(const QVector<QString>& texts);
    // Value-format code of field i (0 outside 0..30).
    int code(int i) const;
    // The bytes of field i within the image ({0, 0} outside 0..30).
    HdrSpan span(int i) const;

    // A 400-byte image as read from a file, with its byte-order flag.
    void set(int flag, const unsigned char* image);
    // A copy of src in byte order flag (fields converted one by one when the
    // orders differ, undescribed bytes then zero), with format code fmt.
    void set(int flag, int fmt, const BinHed* src);
    // A zero image in byte order flag holding the interval si (microseconds),
    // the samples per trace ns and the format code fmt.
    void set(int flag, int si, int ns, int fmt);

    unsigned char img[400];
    int flag;  // 1 big-endian, 0 little-endian
};

// ---------------------------------------------------------------------------
// The trace cache of one open file: nSlots records of recSize bytes (hdrLen
// header bytes, then ns floats), each with an int tag, keyed by trace index
// 0..nKeys-1 and reused first in, first out.
//
// Its memory is bounded whatever the file: at most kMaxSlots records and
// kMaxBytes bytes of them. The records lie in a mapping of their own, whose
// pages are touched only as slots are filled; the mapping of a cache that
// goes (its file closed) is kept for the next one sized, so that the file
// opened after it fills pages already touched: on many machines a fresh page
// costs more than decoding the samples written into it.
//
// Every operation takes `guard` (recursive), so the cache may be used from
// several threads; a caller that must keep a look-up and a fill together
// (SeisFile) holds `guard` around both, and may then use the forms that
// expect it held (getLocked, putLocked, setTag). A record pointer stays valid until
// its slot is reused, or until Init, Clear or the destructor; Reset forgets
// the keys but leaves the record bytes as they are.
class DataStorage {
public:
    DataStorage();
    ~DataStorage();
    DataStorage(const DataStorage&) = delete;
    DataStorage& operator=(const DataStorage&) = delete;

    // At most 2048 records, and no more bytes of them than 2048 records of
    // 65,535 samples after the longer trace header (about 512 MiB).
    static constexpr int kMaxSlots = 2048;
    static constexpr long long kMaxBytes = 2048LL * (256 + 4LL * 65535);
    // A longer record (more than 65,535 samples) is held in kLongBytes at
    // most: a section of such traces is seldom held whole within any bound,
    // so more slots would buy few hits for their fresh pages. A record of
    // more than kMaxRecord bytes is not held at all.
    static constexpr long long kLongBytes = 256LL << 20;
    static constexpr long long kMaxRecord = 64LL << 20;
    // The slots for nKeys records of recSize bytes under these bounds: 0
    // when such a record cannot be held.
    static int slotsFor(long long nKeys, long long recSize);

    // Sizes the cache and marks everything empty; nSlots is held to the
    // bounds above. False (and an empty cache) when a count is negative, a
    // size overflows, a record exceeds kMaxBytes or the memory cannot be had.
    bool Init(int nKeys, int ns, int hdrLen, int nSlots);
    bool Init(int nKeys, int recSize, int nSlots);
    // Record of a cached key, or null; *tag gets the slot's tag (0 on null).
    char* getObject(int key, int* tag = nullptr);
    // Record to fill for key: its own slot when cached, else the next slot
    // in FIFO order. The slot's tag becomes *tag (0 for null). Null for a
    // key outside 0..nKeys-1 or a cache without slots.
    char* putObject(int key, int* tag = nullptr);
    // The same for a caller that holds guard already (a look-up and a fill
    // kept together): the reads of every trace then take the lock once.
    char* getLocked(int key, int* tag = nullptr);
    char* putLocked(int key, int* tag = nullptr);
    // Sets the tag of a record that putLocked handed out (guard held), so
    // that a fill need not look its key up twice.
    void setTag(const char* rec, int tag);
    // Forgets every key, keeps the memory (and the record bytes) and `next`;
    // its cost grows with the slots, not with the keys.
    void Reset();
    // Frees everything; every look-up then answers null.
    void Clear();
    // Takes other's sizes with empty arrays; the records are not copied.
    bool Assign(const DataStorage& other);

    mutable std::recursive_mutex guard;

    int nKeys;
    int nSlots;
    int recSize;
    int hdrLen;
    int ns;
    // Small key counts: nKeys entries, the slot holding the key plus 1, 0
    // when not cached. Null from kDenseKeys keys on: a hash index of the
    // cached keys, sized by the slots, is used instead, so that sizing the
    // cache for a file of millions of traces costs no more than for a small
    // one (no key array to map, fault in and unmap).
    int* slotOfKey;
    int* keyOfSlot;  // nSlots entries, -1 when free
    int* tags;       // nSlots entries
    char* data;      // nSlots * recSize bytes
    int next;

    static const int kDenseKeys = 16384;

private:
    void freeArrays();
    // The hash index: pairs (key, slot), key -1 when free; a power of two of
    // pairs, at least twice the slots, probed linearly.
    int findPair(int key) const;
    int slotOf(int key) const;
    void indexAdd(int key, int slot);
    void indexRemove(int key);
    int* pairs = nullptr;
    unsigned pairMask = 0;
    int lastPut = -1;  // the slot putObject gave last, -1 none
    size_t mapped = 0;  // bytes of the mapping that holds data
};

// ---------------------------------------------------------------------------
// A view of one cached trace: the record (header bytes as stored, then the
// samples as floats), the delay in samples when the file's delay option is
// on, the processed samples and their count. Empty: nulls and zeros.
//
// On the thread that owns the file the view points into the cache and stays
// valid until that thread's own fills reuse the slot. On any other thread the
// view points to a private copy owned by that thread, valid until its next
// trace view, header value or sample request on any file.
struct Ttr {
    char* hdr = nullptr;
    int dly = 0;
    float* smp = nullptr;
    int ns = 0;
};

// ---------------------------------------------------------------------------
// One open seismic file. The base opens nothing; SgyFile, SuFile and CstFile
// do. Header values are answered through the active definition list
// (hdrDefs, a list of TraceHdrsSet).
//
// Threads: the thread the object lives in owns the trace cache and is the
// only one that fills it; other threads (workers) read cached records under
// the cache lock and read missing traces into a private record without
// caching them. The processing hook (execProc) runs in the thread that read
// the trace, under the cache lock. Lock order: cache.guard, then mutex.
// Expression-defined fields are evaluated with the definition's own
// expression on the owning thread and with a per-thread copy elsewhere.
//
// Links (display data sources) are called by name: they must have the slots
// (or invokable methods) Invalidate() and setSfile(SeisFile*). Invalidate()
// reached from another thread is queued to the link's thread.
class SeisFile : public QObject {
    Q_OBJECT

public:
    explicit SeisFile(QObject* parent = nullptr);
    ~SeisFile() override;

    virtual void Open(std::string path);
    // Opens path with the layout recognition found for it (see SeisLayout),
    // so that the file is not recognised twice; a file whose header bytes
    // or size are no longer those the layout was decided from is recognised
    // again, as Open(path) does (a file no longer of the class's kind then
    // stays closed). The base ignores the layout and opens as Open(path).
    virtual void Open(std::string path, const SeisLayout& layout);
    virtual void Close();
    virtual QString typeName();
    virtual int typeIdx();
    virtual bool Active();
    virtual void setActive(bool on);
    virtual int Nt();
    virtual int Ns();
    virtual double Si();
    virtual int Jnk();
    virtual double Ti();
    virtual double Co();
    virtual double Po();
    virtual void setPo(double v);
    virtual double Pm();
    virtual void setPm(double v);
    virtual double Tp(long long i);
    virtual double Tmin();
    virtual double Tmax();
    // Reads trace i into the cache (the caller holds cache.guard).
    virtual void ReadTrace(long long i);
    // Stored bytes of trace i (only its header when hdrOnly) in a new array
    // that the caller deletes: the byte count, -1 short read (buf null), -2
    // i out of range, -3 no file open.
    // They are read from the file at the call, never from a copy: what a
    // write changes is read with it.
    virtual int ReadRawTrace(unsigned char*& buf, long long i, bool hdrOnly);
    // The same for reading values only (Rh, Re, the scans): the bytes may
    // come from the read-ahead of the file classes, which holds what this
    // object wrote but not what another program wrote since it was read.
    // The base reads as ReadRawTrace.
    virtual int PeekRawTrace(unsigned char*& buf, long long i, bool hdrOnly);
    // Writes the stored bytes of trace i (only its header when hdrOnly): 0
    // or more on success, -1 otherwise. The cache is not touched.
    virtual int WriteRawTrace(unsigned char* buf, long long i, bool hdrOnly);
    // Writes only the spans of hdr (the header of trace i as ReadRawTrace
    // gave it, then changed) into the file, so that whatever another
    // program wrote into the other bytes since stays: 0 on success, -1
    // otherwise. The file classes refuse a write past the file's end as it
    // is now. checkPath false leaves out the check that the path still
    // names the open file, for a caller that makes it (Altered()) once per
    // batch of writes. The base writes the whole header by WriteRawTrace.
    virtual int WriteHdrFields(const unsigned char* hdr, long long i, const std::vector<HdrSpan>& spans,
                               bool checkPath = true);
    // Whether another program changed the open file so that it must be
    // opened again before it is written: its path no longer names it (it
    // was removed, or another file put in its place), or it is shorter than
    // when it was opened. The file classes refuse every write into a file
    // their path no longer names and past its end; this tells the caller of
    // a refused write why. The base: false.
    virtual bool Changed();
    // The check of a pass of writes, made once a batch and at its end: the
    // path no longer names the open file, or the file's size is not the one
    // it had when opened (another program cut it, grew it, or a write of
    // ours regrew a file cut just before it). The base: false.
    virtual bool Altered();
    // The system's reason (an errno value) why the last write was refused
    // or failed, 0 when the system gave none (Changed() tells of the
    // others). Every write call clears it first, so a refusal never shows
    // an earlier one's reason. A file the system would not open for
    // writing gives the reason of that refusal. The base: 0.
    virtual int WriteErrno();
    virtual bool ReadTxtHed();
    virtual bool ReadBinHed();
    virtual bool UpdateTxtHed(QString text);
    virtual bool UpdateBinHed(QVector<QString> texts);
    // Decoded, unprocessed samples of trace i read from the file, in smpBuf
    // (overwritten by the next call); null without a file or out of range.
    virtual float* Rs(long long i);
    // Processed samples of trace i (see Ttr for their lifetime).
    virtual float* Ts(long long i);
    // Trace index (fractional, 0..Nt()-1) of a trace position.
    virtual double Tx(double x);
    // Header values: 0.0 for a missing definition, a missing header, a field
    // outside the header or a failed expression.
    virtual double Th(const unsigned char* hdr, long long i, int idx);
    virtual double Th(const unsigned char* hdr, long long i, QString name);
    virtual double Th(long long i, int idx);
    virtual double Th(long long i, QString name);
    virtual int ThIdx(QString name);
    // Definition idx of the active list, null out of range. The pointer dies
    // when the list changes: use it at once.
    virtual TrHdrDef* THdef(int idx);
    virtual int ThCount();
    // Sample j of a stored trace (header included), decoded and scaled.
    virtual float GetSample(int j, const unsigned char* trace);

    Ttr Tt(long long i);
    char* Tb(long long i);
    // An expression on the header of trace i read fresh from the file.
    double Re(long long i, SeisTrExpr* e);
    // A stored value read fresh from the file (expressions not evaluated).
    double Rh(long long i, int idx);
    double Rh(long long i, QString name);
    // The writers store a value truncated toward zero in an integer field,
    // and refuse one that its field cannot hold (fmtHolds with the fraction
    // dropped): false, and nothing written to the trace. Each reads the
    // header from the file and writes back only the bytes of the fields it
    // sets (WriteHdrFields).
    //
    // One value written into the file's trace header.
    bool Wh(long long i, int idx, double v);
    bool Wh(long long i, QString name, double v);
    // Several values (by name, in key order), one read and one write.
    bool Wvlist(long long i, QMap<QString, double>* values);
    // Values computed by expressions, in key order, each seeing the values
    // written before it; each expression's oldValue gets the field's value
    // before the call. An expression that fails, or whose value is not
    // finite, writes nothing: false.
    bool Welist(long long i, QMap<QString, SeisTrExpr>* exprs);
    // Trace i as a big-endian-or-little-endian (outFlag) SEG-Y trace with
    // IBM (outFmt 1) or IEEE (outFmt 5) samples, in a new array of len bytes
    // that the caller deletes; null (len 0) when the trace cannot be read.
    char* MakeTrace(int& len, long long i, int outFlag, int outFmt, int, int);
    void RegisterLink(QObject* obj);
    void UnRegisterLink(QObject* obj);
    void Invalidate();
    int AddTrcHeader(QString, QString, int, int, QString);

    QMutex mutex;  // held across every transfer on fd
    DataStorage cache;
    QList<QObject*> links;
    TrHdrDefList* hdrDefs;
    QVector<QString> fmtNames;  // entry k names format code k + 1
    double co;
    double po;
    double pm;
    double si;  // seconds
    double ti;
    int nt;
    int ns;
    int format;
    int useDelay;
    std::string name;
    int bytesPerSample;
    int traceSize;
    int traceStep;
    int readOnly;
    float* smpBuf;
    unsigned char* trcBuf;
    int fd;
    int hdrLen;
    int swap;
    int framed;
    int jnk;
    int txtEbcdic;
    long long fileSize;
    BinHed hed;
    char txtHed[3200];
    // A trace of the file is longer than the cache may hold a record
    // (DataStorage::kMaxRecord): the file opens with its headers and header
    // values, but its trace views are empty and Rs, Ts and MakeTrace give
    // null, so that no buffer follows its length.
    bool tooLong = false;
    // Where the traces lie and where their samples start, as recognition
    // found it; the file classes take their geometry from it (empty for a
    // file that no class opened).
    SeisLayout layout;

signals:
    // A trace has just been read: its samples may be processed in place.
    void execProc(SeisFile* sf, int ns, double si, float* smp);

protected:
    // Reads trace i and decodes it into rec (hdrLen header bytes, then ns
    // floats), setting *tag. Bytes the file does not hold read as zero.
    // False when nothing could be read (rec is then all zeros).
    virtual bool LoadTrace(long long i, char* rec, int* tag);
    // All ns samples of a stored trace (traceSize bytes, header included),
    // decoded and scaled as the trace views get them before processing; the
    // base decodes each by GetSample.
    virtual void DecodeTrace(const unsigned char* trace, float* out);
    // Forgets the reason of the last refused write (WriteErrno), at the
    // start of a write call. The base has none.
    virtual void ClearWriteErrno();

    // Builds Save As's traces from DecodeTrace, so that they hold what the
    // views show.
    friend class TraceBuilder;

private:
    // The record of trace i for the calling thread (cache.guard held).
    char* recordFor(long long i, int* tag);
    // The expression to evaluate for definition idx on this thread.
    SeisTrExpr* exprFor(int idx);
    double thValue(const unsigned char* hdr, long long i, int idx);

    QMutex linkMutex;
};

#endif
