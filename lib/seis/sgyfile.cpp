#include "sgyfile.h"

#include "fdio.h"
#include "hdrdef.h"
#include "util2.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace {

using fdio::preadAll;

// Garbage exponents must not make the conversion to float undefined.
inline float toFloat(double v)
{
    if (v > FLT_MAX)
        return FLT_MAX;
    if (v < -FLT_MAX)
        return -FLT_MAX;
    return float(v);
}

// v / 2^n, the trace weighting of SEG-Y samples, without dividing by zero.
inline float unweight(float v, int n) { return toFloat(std::ldexp(double(v), -n)); }

} // namespace

// ===========================================================================
// SgyFile

SgyFile::SgyFile(QObject* parent) : SeisFile(parent)
{
    for (int code = 1; code <= segy_sample_max_code(); ++code)
        fmtNames.push_back(QString::fromLatin1(segy_sample_row(code).name));
    hdrLen = 240;
    hdrDefs = TraceHdrsSet.listFor(1);
}

SgyFile::~SgyFile() { Close(); }

bool SgyFile::openDescriptor(const std::string& path)
{
    openPath = path;
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    readOnly = 0;
    rwErrno = 0;
    if (fd < 0) {
        // Kept to tell the user why nothing can be written (a read-only
        // mount, an immutable file, no permission).
        rwErrno = errno ? errno : EACCES;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        readOnly = 1;
    }
    lastErrno = rwErrno;
    knownEnd = -1;
    return fd >= 0;
}

long long SgyFile::maxHeldNs() const
{
    const long long rec = (DataStorage::kMaxRecord - hdrLen) / 4;
    const long long stored = (DataStorage::kMaxRecord - layout.samplesAt()) / std::max(bytesPerSample, 1);
    return std::max(0LL, std::min(rec, stored));
}

void SgyFile::finishOpen(int coRow)
{
    // Traces longer than a record may be are not held: the cache keeps
    // their headers alone, and no buffer is sized by their length.
    tooLong = nt > 0 && ns > maxHeldNs();
    const int held = tooLong ? 0 : ns;
    bool ok = cache.Init(nt, held, hdrLen, DataStorage::slotsFor(nt, hdrLen + 4LL * held));
    delete[] trcBuf;
    delete[] smpBuf;
    trcBuf = nullptr;
    smpBuf = nullptr;
    if (ok && nt > 0) {
        trcBuf = new (std::nothrow) unsigned char[size_t(tooLong ? hdrLen : traceSize)];
        if (!tooLong)
            smpBuf = new (std::nothrow) float[size_t(std::max(ns, 1))];
        ok = trcBuf && (smpBuf || tooLong);
    }
    if (!ok) {
        // Not enough memory for this layout: the file shows no traces.
        cache.Clear();
        delete[] trcBuf;
        delete[] smpBuf;
        trcBuf = nullptr;
        smpBuf = nullptr;
        nt = 0;
        return;
    }
    {
        QMutexLocker lock(&mutex);
        blocks.setLayout(fd, layout.traceAt(0), layout.traceStep, traceSize, nt);
    }
    co = Th(0, coRow);
}

void SgyFile::openHeaderless(const std::string& path, const SeisLayout& l, int coRow)
{
    layoutStale = false;
    if (l.kind != typeIdx())
        return;
    swap = l.flag;
    if (!openDescriptor(path))
        return;
    readOnly = 1;
    fileSize = getfilesize64(fd);
    layout = l;
    if (!ReadBinHed()) {
        cache.Clear();
        nt = 0;
        return;
    }
    finishOpen(coRow);
}

void SgyFile::Open(std::string path) { Open(path, recognise(path)); }

void SgyFile::Open(std::string path, const SeisLayout& l)
{
    openAs(path, l);
    // The file changed since l was decided (another program, or this one's
    // own header writes): it is read as it is now.
    if (layoutStale)
        openAs(path, recognise(path));
}

SeisLayout SgyFile::recognise(const std::string& path) { return segy_layout(path.c_str()); }

void SgyFile::openAs(const std::string& path, const SeisLayout& l)
{
    if (fd >= 0)
        Close();
    layoutStale = false;
    if (l.kind != SeisSegy)
        return;
    swap = l.flag;
    if (!openDescriptor(path))
        return;
    fileSize = getfilesize64(fd);
    layout = l;
    const bool bin = ReadBinHed();
    const bool txt = ReadTxtHed();
    if (!bin || !txt) {
        cache.Clear();
        nt = 0;
        return;
    }
    finishOpen(6);
}

bool SgyFile::takeLayout(SeisKind kind, const unsigned char* head)
{
    nt = ns = jnk = traceSize = traceStep = bytesPerSample = 0;
    si = 0;
    siAssumed = false;
    const SeisLayout& l = layout;
    if (fd < 0 || l.kind != kind)
        return false;
    // A file changed on disk since it was recognised is not read by what
    // it held then.
    unsigned char now[sizeof l.head];
    if (!head && readAt(now, l.headLen, l.headAt) == l.headLen)
        head = now;
    if (l.fileSize != fileSize || !head || std::memcmp(head, l.head, size_t(l.headLen)) != 0) {
        layoutStale = true;
        return false;
    }
    format = l.format;
    ns = l.ns;
    siAssumed = l.siUs == 0;
    si = (siAssumed ? kAssumedSiUs : l.siUs) / 1000000.0;
    bytesPerSample = l.bytesPerSample;
    traceSize = l.traceSize;
    traceStep = l.traceStep;
    nt = l.nt;
    jnk = l.jnk;
    return true;
}

void SgyFile::Close()
{
    std::lock_guard<std::recursive_mutex> cacheLock(cache.guard);
    {
        QMutexLocker lock(&mutex);
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        blocks.clear();
    }
    cache.Clear();
    delete[] trcBuf;
    delete[] smpBuf;
    trcBuf = nullptr;
    smpBuf = nullptr;
    nt = 0;
    ns = 0;
    tooLong = false;
    layout = SeisLayout();
}

QString SgyFile::typeName() { return QStringLiteral("SEG-Y"); }
int SgyFile::typeIdx() { return SeisSegy; }
bool SgyFile::Active() { return fd >= 0; }
bool SgyFile::HasFileHeaders() { return true; }

long long SgyFile::readAt(unsigned char* buf, long long n, long long off)
{
    QMutexLocker lock(&mutex);
    if (fd < 0)
        return 0;
    return preadAll(fd, buf, n, off);
}

long long SgyFile::ReadStoredTraces(unsigned char* buf, long long first, long long count)
{
    return readAt(buf, count * traceSize, layout.traceAt(first));
}

bool SgyFile::ReadTextExt(unsigned char* buf)
{
    const long long n = textExt.records * 3200LL;
    return n == 0 || readAt(buf, n, 3600) == n;
}

bool SgyFile::ReadBinHed()
{
    if (fd < 0)
        return false;
    unsigned char b[400];
    if (readAt(b, sizeof b, 3200) != (long long)sizeof b) {
        // Recognition read it: the file was cut since.
        layoutStale = true;
        return false;
    }
    hed.set(swap, b);
    return takeLayout(SeisSegy, b);
}

bool SgyFile::ReadTxtHed()
{
    std::memset(txtHed, ' ', sizeof txtHed);
    txtEbcdic = 0;
    if (fd < 0)
        return false;
    char b[3200];
    if (readAt(reinterpret_cast<unsigned char*>(b), sizeof b, 0) != (long long)sizeof b)
        return false;
    txtEbcdic = is_txthdr_ebcdic(b) ? 1 : 0;
    if (txtEbcdic)
        ebasdn(b, b, sizeof b);
    std::memcpy(txtHed, b, sizeof b);
    return true;
}

const unsigned char* SgyFile::traceLocked(long long i, bool* got)
{
    if (const unsigned char* p = blocks.trace(i)) {
        *got = true;
        return p;
    }
    const long long n = fd >= 0 ? preadAll(fd, trcBuf, traceSize, layout.traceAt(i)) : 0;
    // A file that shrank: what is missing reads as zero, not as the last trace.
    if (n < traceSize)
        std::memset(trcBuf + n, 0, size_t(traceSize - n));
    *got = n > 0;
    return trcBuf;
}

bool SgyFile::atPath(const struct stat& fs) const
{
    struct stat ps;
    return fs.st_nlink > 0 && ::stat(openPath.c_str(), &ps) == 0 && ps.st_dev == fs.st_dev && ps.st_ino == fs.st_ino;
}

bool SgyFile::Changed()
{
    QMutexLocker lock(&mutex);
    struct stat fs;
    if (fd < 0 || ::fstat(fd, &fs) != 0)
        return false;
    return !atPath(fs) || (long long)fs.st_size < fileSize;
}

bool SgyFile::Altered()
{
    QMutexLocker lock(&mutex);
    if (fd < 0)
        return false;
    const auto t = std::chrono::steady_clock::now();
    struct stat fs;
    if (::fstat(fd, &fs) != 0 || !atPath(fs) || (long long)fs.st_size != fileSize)
        return true;
    sawEnd(fileSize, t);
    return false;
}

int SgyFile::WriteErrno()
{
    QMutexLocker lock(&mutex);
    return lastErrno;
}

void SgyFile::ClearWriteErrno()
{
    QMutexLocker lock(&mutex);
    lastErrno = 0;
}

namespace {
// How long a look at the file's size vouches for it, counted from the
// look's start: the few microseconds between a header's read and its
// write, with room for a slow machine.
constexpr std::chrono::milliseconds kSeenFor(1);
// And for at most this many header writes: a write whose look came before
// another program cut the file regrows it to the write's end, so a look
// every few writes bounds what a cut in a run of writes can grow it by. A
// look before every write would cost a run about as much again.
constexpr int kWritesPerLook = 16;
} // namespace

void SgyFile::sawEnd(long long end, std::chrono::steady_clock::time_point t)
{
    knownEnd = end;
    knownAt = t;
    knownWrites = kWritesPerLook;
}

bool SgyFile::mayWriteLocked(long long off, long long n, bool checkPath)
{
    if (fd < 0 || off < 0 || n < 0)
        return false;
    if (rwErrno) {
        lastErrno = rwErrno;
        return false;
    }
    // Only into the file the user opened, never to where the file no longer
    // reaches: a write past the end would regrow a file another program cut,
    // with a hole and old headers. A look at the size begun an instant ago
    // (a whole read of these bytes, or an fstat) tells it as well as fstat
    // would now.
    const auto t = std::chrono::steady_clock::now();
    if (!checkPath && off + n <= knownEnd && t - knownAt < kSeenFor && knownWrites > 0) {
        --knownWrites;
        return true;
    }
    struct stat fs;
    if (::fstat(fd, &fs) != 0) {
        lastErrno = errno;
        return false;
    }
    sawEnd(fs.st_size, t);
    --knownWrites;
    return (!checkPath || atPath(fs)) && off + n <= (long long)fs.st_size;
}

long long SgyFile::writeLocked(const void* buf, long long n, long long off, bool checkPath)
{
    return mayWriteLocked(off, n, checkPath) ? putLocked(buf, n, off) : 0;
}

long long SgyFile::putLocked(const void* buf, long long n, long long off)
{
    errno = 0;
    const long long done = fdio::pwriteAll(fd, buf, n, off);
    if (done < n)
        lastErrno = errno ? errno : EIO;
    blocks.written(off, buf, done);
    return done;
}

void SgyFile::setReadAhead(bool on)
{
    QMutexLocker lock(&mutex);
    blocks.setEnabled(on);
}

int SgyFile::DelayTag(const unsigned char* trace)
{
    if (si <= 0)
        return 0;
    const int d = i2(trace, 109, swap);
    return int(d / (1000.0 * si) + 0.5);
}

void SgyFile::DecodeTrace(const unsigned char* trace, float* out)
{
    const int n = ns;
    layout.sampleRow().samples(out, trace + layout.samplesAt(), n, swap);
    const int w = i2(trace, 169, swap);
    if (w != 0)
        for (int j = 0; j < n; ++j)
            out[j] = unweight(out[j], w);
}

float SgyFile::GetSample(int j, const unsigned char* trace)
{
    const float v = layout.sampleRow().sample(trace + layout.samplesAt() + size_t(j) * size_t(bytesPerSample), swap);
    const int w = i2(trace, 169, swap);
    return w != 0 ? unweight(v, w) : v;
}

QString SgyFile::formatName() const
{
    if (layout.kind == SeisSegy)
        return QString::fromLatin1(layout.sampleRow().name);
    return format >= 1 && format <= fmtNames.size() ? fmtNames[format - 1] : QStringLiteral("Unknown");
}

bool SgyFile::LoadTrace(long long i, char* rec, int* tag)
{
    if (tag)
        *tag = 0;
    if (!rec)
        return false;
    float* smp = reinterpret_cast<float*>(rec + hdrLen);
    QMutexLocker lock(&mutex);
    if (fd < 0 || !trcBuf || i < 0 || i >= nt) {
        std::memset(rec, 0, size_t(cache.recSize));
        return false;
    }
    if (tooLong) {
        // The record is the header alone.
        const long long n = preadAll(fd, trcBuf, hdrLen, layout.traceAt(i));
        std::memset(trcBuf + std::max(n, 0LL), 0, size_t(hdrLen - std::max(n, 0LL)));
        if (tag)
            *tag = DelayTag(trcBuf);
        std::memcpy(rec, trcBuf, size_t(hdrLen));
        return n > 0;
    }
    bool got = false;
    const unsigned char* trace = traceLocked(i, &got);
    if (tag)
        *tag = DelayTag(trace);
    DecodeTrace(trace, smp);
    std::memcpy(rec, trace, size_t(hdrLen));
    return got;
}

void SgyFile::ReadTrace(long long i)
{
    if (fd < 0 || i < 0 || i >= nt)
        return;
    std::lock_guard<std::recursive_mutex> lock(cache.guard);
    char* rec = cache.putLocked(int(i), nullptr);
    if (!rec)
        return;
    int tag = 0;
    LoadTrace(i, rec, &tag);
    cache.setTag(rec, tag);
}

float* SgyFile::readSamples(long long i, unsigned char* hdrOut)
{
    QMutexLocker lock(&mutex);
    if (fd < 0 || !trcBuf || !smpBuf || i < 0 || i >= nt)
        return nullptr;
    bool got = false;
    const unsigned char* trace = traceLocked(i, &got);
    DecodeTrace(trace, smpBuf);
    if (hdrOut)
        std::memcpy(hdrOut, trace, 240);
    return smpBuf;
}

float* SgyFile::Rs(long long i) { return readSamples(i, nullptr); }

float* SgyFile::Rs(long long i, unsigned char* out) { return readSamples(i, out); }

float* SgyFile::Ts(long long i)
{
    if (tooLong)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(cache.guard);
    char* rec = Tb(i);
    return rec ? reinterpret_cast<float*>(rec + cache.hdrLen) : nullptr;
}

int SgyFile::ReadRawTrace(unsigned char*& buf, long long i, bool hdrOnly) { return rawTrace(buf, i, hdrOnly, false); }

int SgyFile::PeekRawTrace(unsigned char*& buf, long long i, bool hdrOnly) { return rawTrace(buf, i, hdrOnly, true); }

int SgyFile::rawTrace(unsigned char*& buf, long long i, bool hdrOnly, bool ahead)
{
    buf = nullptr;
    if (fd < 0)
        return -3;
    if (i < 0 || i >= nt)
        return -2;
    const int n = hdrOnly ? hdrLen : traceSize;
    buf = new (std::nothrow) unsigned char[size_t(n)];
    if (buf) {
        QMutexLocker lock(&mutex);
        if (fd >= 0) {
            if (const unsigned char* p = ahead ? blocks.trace(i) : nullptr) {
                std::memcpy(buf, p, size_t(n));
                return n;
            }
            const long long at = layout.traceAt(i);
            const auto t = std::chrono::steady_clock::now();
            if (preadAll(fd, buf, n, at) == n) {
                sawEnd(at + n, t);
                // Bytes read fresh are as new as bytes written: the
                // read-ahead takes them, so that what another program
                // wrote shows in the next peek too.
                blocks.written(at, buf, n);
                return n;
            }
        }
    }
    delete[] buf;
    buf = nullptr;
    return -1;
}

int SgyFile::WriteHdrFields(const unsigned char* hdr, long long i, const std::vector<HdrSpan>& spans,
                            bool checkPath)
{
    QMutexLocker lock(&mutex);
    lastErrno = 0;
    if (!hdr || i < 0 || i >= nt || fd < 0)
        return -1;
    for (const HdrSpan& b : spans)
        if (b.pos < 1 || b.len < 1 || b.pos - 1 > hdrLen - b.len)
            return -1;
    const std::vector<HdrSpan> runs = mergedSpans(spans);
    if (runs.empty())
        return 0;
    const long long at = layout.traceAt(i);
    const long long first = at + runs.front().pos - 1, end = at + runs.back().pos - 1 + runs.back().len;
    if (!mayWriteLocked(first, end - first, checkPath))
        return -1;
    for (const HdrSpan& b : runs)
        if (putLocked(hdr + b.pos - 1, b.len, at + b.pos - 1) != b.len)
            return -1;
    return 0;
}

int SgyFile::WriteRawTrace(unsigned char* buf, long long i, bool hdrOnly)
{
    QMutexLocker lock(&mutex);
    lastErrno = 0;
    if (!buf || i < 0 || i >= nt || fd < 0)
        return -1;
    const int n = hdrOnly ? hdrLen : traceSize;
    return writeLocked(buf, n, layout.traceAt(i)) == n ? 0 : -1;
}

bool SgyFile::UpdateTxtHed(QString text)
{
    ClearWriteErrno();
    // SU and CST files have no text header: bytes 0-3199 are trace data.
    if (fd < 0 || readOnly || !HasFileHeaders()) {
        QMutexLocker lock(&mutex);
        lastErrno = HasFileHeaders() ? rwErrno : 0;
        return false;
    }
    char image[3200];
    std::memset(image, ' ', sizeof image);
    const QByteArray bytes = text.toLocal8Bit();
    int line = 0, col = 0;
    for (char c : bytes) {
        if (c == 0)
            break;
        if (c == '\n') {
            ++line;
            col = 0;
            continue;
        }
        if (line < 40 && col < 80)
            image[line * 80 + col] = c;
        ++col;
    }
    // Only the lines the user changed are written: a line whose text equals
    // what the editor shows of the stored one keeps its stored bytes, EBCDIC
    // codes that have no ASCII form included.
    QMutexLocker lock(&mutex);
    if (fd < 0)
        return false;
    for (int l = 0; l < 40; ++l) {
        const char* mine = image + l * 80;
        char shown[80];
        for (int k = 0; k < 80; ++k) {
            const char c = txtHed[l * 80 + k];
            shown[k] = static_cast<signed char>(c) <= 31 ? ' ' : c;
        }
        if (std::memcmp(mine, shown, 80) == 0)
            continue;
        char out[80];
        if (txtEbcdic)
            asebdn(out, mine, 80);
        else
            std::memcpy(out, mine, 80);
        if (writeLocked(out, 80, l * 80LL) != 80)
            return false;
        std::memcpy(txtHed + l * 80, mine, 80);
    }
    return true;
}

bool SgyFile::UpdateBinHed(QVector<QString> texts)
{
    ClearWriteErrno();
    if (fd < 0)
        return true;
    if (!HasFileHeaders())
        return false;
    // The fields the user changed are those whose text differs from what
    // the grid showed; only they are written, into the header as the file
    // holds it now: what another program wrote into the other bytes (the
    // format code, the revision, unassigned bytes) stays.
    BinHed want = hed;
    if (!want.update(texts))
        return false;
    QMutexLocker lock(&mutex);
    unsigned char now[sizeof hed.img];
    const auto t = std::chrono::steady_clock::now();
    // A refused update leaves the values in memory, as they were asked for.
    if (fd < 0 || preadAll(fd, now, sizeof now, 3200) != (long long)sizeof now) {
        hed = want;
        return false;
    }
    sawEnd(3200 + (long long)sizeof now, t);
    BinHed fresh = hed;
    fresh.set(swap, now);
    for (int f = 0; f < want.count(); ++f) {
        const HdrSpan b = want.span(f);
        if (std::memcmp(want.img + b.pos - 1, hed.img + b.pos - 1, size_t(b.len)) == 0)
            continue;
        std::memcpy(fresh.img + b.pos - 1, want.img + b.pos - 1, size_t(b.len));
        if (writeLocked(fresh.img + b.pos - 1, b.len, 3200 + b.pos - 1) != b.len) {
            hed = want;
            return false;
        }
    }
    hed = fresh;
    return true;
}

// ===========================================================================
// SuFile

SuFile::SuFile(QObject* parent) : SgyFile(parent) { hdrDefs = TraceHdrsSet.listFor(1); }

SuFile::~SuFile() = default;

QString SuFile::typeName() { return QStringLiteral("SU"); }
int SuFile::typeIdx() { return SeisSu; }
bool SuFile::HasFileHeaders() { return false; }

SeisLayout SuFile::recognise(const std::string& path) { return su_layout(path.c_str()); }

void SuFile::openAs(const std::string& path, const SeisLayout& l)
{
    std::memset(txtHed, ' ', sizeof txtHed);
    txtEbcdic = 0;
    if (fd >= 0)
        Close();
    openHeaderless(path, l, 6);
}

bool SuFile::ReadBinHed()
{
    if (fd < 0)
        return false;
    const bool ok = takeLayout(SeisSu);
    hed.set(swap, layout.siUs, layout.ns, 5);
    return ok;
}

int SuFile::WriteRawTrace(unsigned char* buf, long long i, bool hdrOnly)
{
    const int r = SgyFile::WriteRawTrace(buf, i, hdrOnly);
    return r < 0 ? -1 : (hdrOnly ? hdrLen : traceSize);
}

// ===========================================================================
// CstFile

CstFile::CstFile(QObject* parent) : SgyFile(parent)
{
    fmtNames = {
        QStringLiteral("Integer   (16 bit)"),
        QStringLiteral("BGN (16-bit)      "),
        QStringLiteral("Native - Use IEEE folat 32 bit"),
        QStringLiteral("SEGD8022 format"),
        QStringLiteral("SEGD8042 format"),
        QStringLiteral("INT8 format"),
        QStringLiteral("VAX format"),
        QStringLiteral("IEEE format (32-bit floating point)"),
        QStringLiteral("I3EV format"),
        QStringLiteral("CVX format (Convex)"),
    };
    hdrLen = 256;
    hdrDefs = TraceHdrsSet.listFor(2);
}

CstFile::~CstFile() = default;

QString CstFile::typeName() { return QStringLiteral("CST"); }
int CstFile::typeIdx() { return SeisCst; }
int CstFile::DelayTag(const unsigned char*) { return 0; }
bool CstFile::HasFileHeaders() { return false; }

SeisLayout CstFile::recognise(const std::string& path) { return cst_layout(path.c_str()); }

void CstFile::openAs(const std::string& path, const SeisLayout& l)
{
    std::memset(txtHed, ' ', sizeof txtHed);
    txtEbcdic = 0;
    if (fd >= 0)
        Close();
    openHeaderless(path, l, 2);
}

bool CstFile::ReadBinHed()
{
    if (fd < 0)
        return false;
    {
        QMutexLocker lock(&mutex);
        fileSize = getfilesize64(fd);
    }
    const bool ok = takeLayout(SeisCst);
    hed.set(0, layout.siUs, layout.ns, 5);
    return ok;
}

int CstFile::WriteRawTrace(unsigned char* buf, long long i, bool hdrOnly)
{
    const int r = SgyFile::WriteRawTrace(buf, i, hdrOnly);
    return r < 0 ? -1 : (hdrOnly ? hdrLen : traceSize);
}

float CstFile::GetSample(int j, const unsigned char* trace)
{
    const int p = i4(trace, 49, 0);
    const unsigned char* s = trace + layout.samplesAt();
    switch (format) {
    case 1: return toFloat(std::ldexp(double(i2(s, 2 * j + 1, 0)), p));
    case 2: {
        const int w = i2(s, 2 * j + 1, 0);
        const int mant = w >> 4;  // arithmetic: the sign stays
        const long long e = std::clamp<long long>((long long)p + 15 - (w & 15), -4000, 4000);
        return toFloat(std::ldexp(double(mant), int(e)));
    }
    case 3: return toFloat(std::ldexp(double(ieee4(s, 4 * j + 1, 0)), p));
    case 8: return ieee4(s, 4 * j + 1, 0);
    default: return 0.0f;
    }
}

void CstFile::DecodeTrace(const unsigned char* trace, float* out)
{
    for (int j = 0; j < ns; ++j)
        out[j] = GetSample(j, trace);
}
