#include "util2.h"

#include "fdio.h"

#include <QString>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- EBCDIC / ASCII --------------------------------------------------------------

namespace {

struct CodePair {
    unsigned char e, a;
};

// Printable ASCII and the Cyrillic letters (as code page 866 bytes).
constexpr CodePair kEbcdicPairs[] = {
    {0x4A, '['}, {0x4B, '.'}, {0x4C, '<'}, {0x4D, '('}, {0x4E, '+'}, {0x4F, '!'}, {0x50, '&'},
    {0x5A, ']'}, {0x5B, '$'}, {0x5C, '*'}, {0x5D, ')'}, {0x5E, ';'}, {0x5F, '^'}, {0x60, '-'}, {0x61, '/'},
    {0x6A, '|'}, {0x6B, ','}, {0x6C, '%'}, {0x6D, '_'}, {0x6E, '>'}, {0x6F, '?'},
    {0x79, '`'}, {0x7A, ':'}, {0x7B, '#'}, {0x7C, '@'}, {0x7D, '\''}, {0x7E, '='}, {0x7F, '"'},
    {0xA1, '~'}, {0xC0, '{'}, {0xD0, '}'}, {0xE0, '\\'},
    {0x76, 0xEE}, {0x77, 0xA0}, {0x78, 0xA1}, {0x80, 0xE6}, {0x8A, 0xA4}, {0x8B, 0xA5}, {0x8C, 0xE4},
    {0x8D, 0xA3}, {0x8E, 0xE5}, {0x8F, 0xA8}, {0x90, 0xA9}, {0x9A, 0xAA}, {0x9B, 0xAB}, {0x9C, 0xAC},
    {0x9D, 0xAD}, {0x9E, 0xAE}, {0x9F, 0xAF}, {0xA0, 0xEF}, {0xAA, 0xE0}, {0xAB, 0xE1}, {0xAC, 0xE2},
    {0xAD, 0xE3}, {0xAE, 0xA6}, {0xAF, 0xA2}, {0xB0, 0xEC}, {0xB1, 0xEB}, {0xB2, 0xA7}, {0xB3, 0xE8},
    {0xB4, 0xED}, {0xB5, 0xE9}, {0xB6, 0xE7}, {0xB7, 0xEA}, {0xB8, 0x9E}, {0xB9, 0x80}, {0xBA, 0x81},
    {0xBB, 0x96}, {0xBC, 0x84}, {0xBD, 0x85}, {0xBE, 0x94}, {0xBF, 0x83}, {0xCA, 0x95}, {0xCB, 0x88},
    {0xCC, 0x89}, {0xCD, 0x8A}, {0xCE, 0x8B}, {0xCF, 0x8C}, {0xDA, 0x8D}, {0xDB, 0x8E}, {0xDC, 0x8F},
    {0xDD, 0x9F}, {0xDE, 0x90}, {0xDF, 0x91}, {0xEA, 0x92}, {0xEB, 0x93}, {0xEC, 0x86}, {0xED, 0x82},
    {0xEE, 0x9C}, {0xEF, 0x9B}, {0xFA, 0x87}, {0xFB, 0x98}, {0xFC, 0x9D}, {0xFD, 0x99}, {0xFE, 0x97},
};

constexpr std::array<unsigned char, 256> makeEbasc()
{
    std::array<unsigned char, 256> t{};
    for (auto& c : t) c = 0x20;
    for (const CodePair& p : kEbcdicPairs) t[p.e] = p.a;
    for (int i = 0; i < 9; ++i) {
        t[0x81 + i] = static_cast<unsigned char>('a' + i);
        t[0x91 + i] = static_cast<unsigned char>('j' + i);
        t[0xC1 + i] = static_cast<unsigned char>('A' + i);
        t[0xD1 + i] = static_cast<unsigned char>('J' + i);
    }
    for (int i = 0; i < 8; ++i) {
        t[0xA2 + i] = static_cast<unsigned char>('s' + i);
        t[0xE2 + i] = static_cast<unsigned char>('S' + i);
    }
    for (int i = 0; i < 10; ++i) t[0xF0 + i] = static_cast<unsigned char>('0' + i);
    return t;
}

constexpr std::array<unsigned char, 256> kEbasc = makeEbasc();

constexpr std::array<unsigned char, 256> makeAsebc()
{
    std::array<unsigned char, 256> t{};
    for (auto& c : t) c = 0x40;
    for (int e = 0; e < 256; ++e)
        if (kEbasc[e] != 0x20) t[kEbasc[e]] = static_cast<unsigned char>(e);
    t[0x9A] = 0x7D;  // the hard sign has no EBCDIC letter: the apostrophe stands in
    return t;
}

constexpr std::array<unsigned char, 256> kAsebc = makeAsebc();

} // namespace

int ebasc(unsigned char c) { return kEbasc[c]; }

void ebasd(unsigned char* out, const unsigned char* in)
{
    while (*in) *out++ = kEbasc[*in++];
    *out = 0;
}

void ebasdn(char* out, const char* in, int n)
{
    for (int i = 0; i < n; ++i) out[i] = static_cast<char>(kEbasc[static_cast<unsigned char>(in[i])]);
}

int asebc(char c) { return kAsebc[static_cast<unsigned char>(c)]; }

void asebd(char* out, const char* in)
{
    while (*in) *out++ = static_cast<char>(kAsebc[static_cast<unsigned char>(*in++)]);
    *out = 0;
}

void asebdn(char* out, const char* in, int n)
{
    for (int i = 0; i < n; ++i) out[i] = static_cast<char>(kAsebc[static_cast<unsigned char>(in[i])]);
}

bool is_txthdr_ebcdic(const char* buf)
{
    int ebcdicBlanks = 0, asciiBlanks = 0;
    for (int i = 0; i < 3200; ++i) {
        if (buf[i] == 0x40) ++ebcdicBlanks;
        else if (buf[i] == 0x20) ++asciiBlanks;
    }
    return ebcdicBlanks > asciiBlanks;
}

// ---- where the traces of a SEG-Y file start --------------------------------------

namespace {

bool stanzaIn(const unsigned char* rec, bool ebcdic)
{
    static const char kStanza[] = "((SEG:ENDTEXT))";
    const int n = 3200;
    auto at = [&](int k) {
        const int c = ebcdic ? kEbasc[rec[k]] : rec[k];
        return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    };
    for (int s = 0; s < n; ++s) {
        if (at(s) != '(') continue;
        int k = 1, p = s + 1;
        while (p < n && kStanza[k]) {
            const int c = at(p);
            if (c == kStanza[k]) {
                ++k;
                ++p;
            } else if (c == ' ') {
                ++p;
            } else {
                break;
            }
        }
        if (!kStanza[k]) return true;
    }
    return false;
}

} // namespace

bool has_end_text_stanza(const unsigned char* rec) { return stanzaIn(rec, false) || stanzaIn(rec, true); }

namespace {

// The records a -1 count was found to take, for the files walked lately: a
// file that is recognised and then opened, or listed and then opened, is
// walked once, and so is a folder of such files listed again and again (a
// walk reads one record or more and searches each for the end stanza, a look
// here costs a stat). A file is the same while its identity, size, times and
// binary header are.
struct WalkKey {
    dev_t dev = 0;
    ino_t ino = 0;
    long long size = -1;
    long long mtimeNs = 0, ctimeNs = 0;
    int flag = 0;
    unsigned char bin[400] = {};
    bool operator==(const WalkKey& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs && ctimeNs == o.ctimeNs &&
               flag == o.flag && std::memcmp(bin, o.bin, sizeof bin) == 0;
    }
};

// One entry a file (and byte order), the oldest dropped beyond kEntries:
// about half a megabyte at most.
struct Walks {
    static const size_t kEntries = 1024;
    using File = std::tuple<dev_t, ino_t, int>;
    struct Walk {
        WalkKey key;
        long long records = -1;
    };
    std::mutex m;
    std::map<File, Walk> byFile;
    std::deque<File> order;  // oldest first

    bool find(const WalkKey& k, long long& records)
    {
        std::lock_guard<std::mutex> lock(m);
        const auto it = byFile.find(File(k.dev, k.ino, k.flag));
        if (it == byFile.end() || !(it->second.key == k)) return false;
        records = it->second.records;
        return true;
    }
    void keep(const WalkKey& k, long long records)
    {
        std::lock_guard<std::mutex> lock(m);
        const File f(k.dev, k.ino, k.flag);
        const auto [it, added] = byFile.insert({f, Walk()});
        it->second.key = k;
        it->second.records = records;
        if (!added) return;
        order.push_back(f);
        if (order.size() > kEntries) {
            byFile.erase(order.front());
            order.pop_front();
        }
    }
};

Walks& walks()
{
    static Walks w;
    return w;
}

bool walkKey(int fd, long long size, const unsigned char* bin, int flag, WalkKey& k)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size != size)
        return false;
    k.dev = st.st_dev;
    k.ino = st.st_ino;
    k.size = size;
    k.mtimeNs = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    k.ctimeNs = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
    k.flag = flag;
    std::memcpy(k.bin, bin, sizeof k.bin);
    return true;
}

// A record that no text header holds: one with a NUL or a byte 0x01-0x08,
// which neither ASCII nor EBCDIC text has (trace headers and samples, zeros
// above all, are full of them), or one mostly unprintable in both codes.
bool cannotBeText(const unsigned char* rec)
{
    const int n = 3200;
    int ascii = 0, ebcdic = 0;
    for (int k = 0; k < n; ++k) {
        const unsigned char c = rec[k];
        if (c <= 0x08) return true;
        ascii += (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\r';
        // Every code the table does not turn into a blank, and the blank.
        ebcdic += c == 0x40 || kEbasc[c] != ' ';
    }
    return 2 * ascii < n && 2 * ebcdic < n;
}

// The records up to the one with the end stanza, -1 when there is none: the
// walk ends at the first record that cannot be text, for a file whose
// traces follow at once must not be read through to its end.
long long walkTextExt(int fd, long long size)
{
    const long long rec = 3200;
    // Read in runs of records that grow from one: traces right after the
    // binary header cost one record, a long text no read per record.
    const long long maxPer = 64;
    std::vector<unsigned char> buf;
    for (long long k = 0, per = 1; k < kMaxTextExt; per = std::min(per * 2, maxPer)) {
        const long long off = 3600 + k * rec;
        const long long want = std::min(per, std::min<long long>(kMaxTextExt - k, (size - off) / rec));
        if (want <= 0) break;
        buf.resize(size_t(want * rec));
        if (fdio::preadAll(fd, buf.data(), want * rec, off) != want * rec) break;
        for (long long j = 0; j < want; ++j) {
            const unsigned char* r = buf.data() + j * rec;
            if (has_end_text_stanza(r)) return k + j + 1;
            if (cannotBeText(r)) return -1;
        }
        k += want;
    }
    return -1;
}

} // namespace

SegyTextExt segy_text_ext(int fd, long long size, const unsigned char* bin, int flag)
{
    SegyTextExt e;
    e.count = i2(bin, 305, flag);
    const long long rec = 3200;
    long long records = e.count;
    if (e.count == -1) {
        WalkKey key;
        const bool known = walkKey(fd, size, bin, flag, key);
        if (!known || !walks().find(key, records)) {
            records = walkTextExt(fd, size);
            if (known) walks().keep(key, records);
        }
    }
    if (records > 0 && 3600 + records * rec + 240 <= size) e.records = int(records);
    return e;
}

// ---- file recognition -----------------------------------------------------------

namespace {

// A descriptor that closes itself on every path out of a recogniser.
struct Fd {
    int fd;
    explicit Fd(const char* path) : fd(::open(path, O_RDONLY | O_CLOEXEC)) {}
    ~Fd()
    {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    bool ok() const { return fd >= 0; }
    bool readAt(void* buf, size_t n, off_t off) const
    {
        return fdio::preadAll(fd, buf, (long long)n, off) == (long long)n;
    }
};

// A regular file that its owner may read, of more than minSize bytes.
bool statReadable(const char* path, long long minSize, long long& size)
{
    struct stat st;
    if (::stat(path, &st) != 0) return false;
    if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IRUSR)) return false;
    size = st.st_size;
    return size > minSize;
}

uint32_t beWordAt(const Fd& f, off_t off, bool& ok)
{
    unsigned char b[4];
    if (!f.readAt(b, 4, off)) {
        ok = false;
        return 0;
    }
    return util2_detail::load32(b, 1);
}

// Record framing: each record (text header, binary header, trace) enclosed in
// 4-byte big-endian lengths before and after it.
bool probeFramed(const Fd& f)
{
    bool ok = true;
    const uint32_t a = beWordAt(f, 0, ok), b = beWordAt(f, 3204, ok);
    const uint32_t c = beWordAt(f, 3208, ok), d = beWordAt(f, 3612, ok);
    return ok && a == 3200 && b == 3200 && c == 400 && d == 400;
}

// Where the traces of l lie in a file of size bytes at bps bytes a sample:
// the trace size, the first trace, the whole traces and the surplus. False
// for a trace no file class can hold.
bool placeTraces(SeisLayout& l, long long size, int bps)
{
    const long long traceSize = 240LL * (1 + l.addHdrs) + (long long)l.ns * bps;
    if (traceSize > INT_MAX) return false;
    l.bytesPerSample = bps;
    l.traceSize = l.traceStep = int(traceSize);
    l.firstTrace = l.textExt.start();
    // A stated start overrides the counted one where it leaves the file
    // headers whole and room for a trace.
    if (l.revision >= 2 && traceSize <= size && l.firstStored >= (unsigned long long)l.firstTrace &&
        l.firstStored <= (unsigned long long)(size - traceSize))
        l.firstTrace = (long long)l.firstStored;
    const long long data = size - l.firstTrace;
    l.nt = int(std::min<long long>(data / traceSize, INT_MAX));
    l.jnk = int(data % traceSize);
    return true;
}

// The layout of a SEG-Y file of size bytes open on fd, whose binary header
// is bin: the first byte order whose interval, samples and format make
// sense and whose traces fit the counts wins (little-endian is tried first).
// A binary header that gives no interval (Save As of an SU file without one
// writes such files) still makes the file SEG-Y; the interval is then the
// first trace header's.
SeisLayout segyLayoutOf(int fd, long long size, const unsigned char* bin)
{
    if (size <= 3840) return SeisLayout();
    for (int fl = 0; fl <= 1; ++fl) {
        // Zero in one byte order is zero in the other, so no order is
        // preferred for giving an interval.
        const int si = ui2(bin, 17, fl);
        const int revision = bin[300];
        long long ns = ui2(bin, 21, fl);
        // Revision 2 has room for counts beyond 16 bits; one above 0
        // overrides the 16-bit count.
        const long long wide = int32_t(ui4(bin, 69, fl));
        if (revision >= 2 && wide > 0)
            ns = wide;
        else if (ns == 0)
            ns = int32_t(ui4(bin, 63, fl));
        const int fmt = i2(bin, 25, fl);
        const int bps = segy_sample_bytes(fmt);
        if (ns <= 0 || bps == 0) continue;
        SeisLayout l;
        l.kind = SeisSegy;
        l.flag = fl;
        l.format = fmt;
        l.ns = int(ns);
        l.siUs = si;
        l.hdrLen = 240;
        l.revision = revision;
        l.addCount = revision >= 2 ? i2(bin, 307, fl) : 0;
        l.addHdrs = std::max(l.addCount, 0);
        if (revision >= 2) l.firstStored = util2_detail::load64(bin + 320, fl);
        if (240LL * (1 + l.addHdrs) + ns > INT_MAX) continue;
        l.textExt = segy_text_ext(fd, size, bin, fl);
        bool placed = placeTraces(l, size, bps);
        if (fmt == 6 && (!placed || l.jnk != 0)) {
            // Older writers gave code 6 to bytes: a file that holds whole
            // traces only at one byte a sample is read so.
            SeisLayout bytes = l;
            if (placeTraces(bytes, size, 1) && bytes.jnk == 0) {
                l = bytes;
                placed = true;
            }
        }
        if (!placed) continue;
        unsigned char w[2];
        if (si == 0 && l.nt > 0 && fdio::preadAll(fd, w, 2, l.firstTrace + 116) == 2) {
            l.siUs = ui2(w, 1, fl);
            l.siInTrace = l.siUs > 0;
        }
        l.fileSize = size;
        std::memcpy(l.head, bin, 400);
        l.headLen = 400;
        l.headAt = 3200;
        return l;
    }
    return SeisLayout();
}

SeisLayout segyLayoutAt(const char* path, int& framed)
{
    framed = 0;
    const long long size = getfilesize64(path);
    if (size <= 3840) return SeisLayout();
    Fd f(path);
    if (!f.ok()) return SeisLayout();
    framed = probeFramed(f) ? 1 : 0;
    // The file classes read every file unframed: a framed file is not offered.
    if (framed) return SeisLayout();
    unsigned char txt[3200], bin[400];
    if (!f.readAt(txt, sizeof txt, 0) || !f.readAt(bin, sizeof bin, 3200)) return SeisLayout();
    return segyLayoutOf(f.fd, size, bin);
}

// The layout of an SU file of size bytes whose first trace header is h.
SeisLayout suLayoutOf(const unsigned char* h, long long size)
{
    SeisLayout l;
    if (size <= 240) return l;
    // SU writers often leave the sample interval 0: such a file is still SU,
    // but a byte order that also gives an interval is preferred.
    for (int needInterval = 1; needInterval >= 0; --needInterval) {
        for (int fl = 0; fl <= 1; ++fl) {
            const long long ns = ui2(h, 115, fl);
            const int si = ui2(h, 117, fl);
            if (ns == 0 || (needInterval && si == 0)) continue;
            const long long ts = ns * 4 + 240;
            if (size % ts != 0) continue;
            l.kind = SeisSu;
            l.flag = fl;
            l.format = 5;
            l.bytesPerSample = 4;
            l.ns = int(ns);
            l.siUs = si;
            l.hdrLen = 240;
            l.traceSize = l.traceStep = int(ts);
            l.nt = int(std::min<long long>(size / ts, INT_MAX));
            l.fileSize = size;
            std::memcpy(l.head, h, 240);
            l.headLen = 240;
            return l;
        }
    }
    return l;
}

// The layout of a CST file of size bytes whose first trace header is h.
SeisLayout cstLayoutOf(const unsigned char* h, long long size)
{
    SeisLayout l;
    if (size <= 256) return l;
    const long long si = i4(h, 33, 0);
    const long long len = i4(h, 37, 0);
    const unsigned fmt = ui4(h, 41, 0) >> 20;
    if (si < 1000) return l;
    const long long bps = cst_bytes_per_sample(fmt);
    if (bps == 0) return l;
    const long long ns = len / (si / 1000);
    if (ns < 0) return l;
    const long long traceSize = bps * ns + 256;
    const long long step = (traceSize + 511) / 512 * 512;
    if (step <= 0 || step > INT_MAX || size % step != 0) return l;
    l.kind = SeisCst;
    l.format = int(fmt);
    l.bytesPerSample = int(bps);
    l.ns = int(ns);
    l.siUs = int(si);
    l.hdrLen = 256;
    l.traceSize = int(traceSize);
    l.traceStep = int(step);
    l.nt = int(std::min<long long>(size / step, INT_MAX));
    l.fileSize = size;
    std::memcpy(l.head, h, 256);
    l.headLen = 256;
    return l;
}

// The first n bytes of a regular file that its owner may read, of more than
// n bytes; false otherwise.
bool readHead(const char* path, unsigned char* h, int n, long long& size)
{
    if (!statReadable(path, n, size)) return false;
    Fd f(path);
    return f.ok() && f.readAt(h, size_t(n), 0);
}

} // namespace

SeisLayout segy_layout(const char* path)
{
    int framed = 0;
    return segyLayoutAt(path, framed);
}

SeisLayout su_layout(const char* path)
{
    unsigned char h[240];
    long long size = 0;
    return readHead(path, h, sizeof h, size) ? suLayoutOf(h, size) : SeisLayout();
}

SeisLayout cst_layout(const char* path)
{
    unsigned char h[256];
    long long size = 0;
    return readHead(path, h, sizeof h, size) ? cstLayoutOf(h, size) : SeisLayout();
}

int is_segy_f(const char* path, int& flag, int& framed, int& junk)
{
    const SeisLayout l = segyLayoutAt(path, framed);
    flag = l.flag;
    junk = l.jnk;
    if (l.kind != SeisSegy) return 0;
    return l.jnk == 0 ? 1 : 2;
}

int is_segy_f(const char* path)
{
    int flag, framed, junk;
    return is_segy_f(path, flag, framed, junk);
}

int is_segy_f(const QString& path, int& flag, int& framed, int& junk)
{
    return is_segy_f(path.toLocal8Bit().constData(), flag, framed, junk);
}

int is_segy_f(const QString& path) { return is_segy_f(path.toLocal8Bit().constData()); }

bool is_su_f(const char* path, int& flag)
{
    const SeisLayout l = su_layout(path);
    flag = l.flag;
    return l.kind == SeisSu;
}

bool is_su_f(const char* path)
{
    int flag;
    return is_su_f(path, flag);
}

bool is_su_f(const QString& path, int& flag) { return is_su_f(path.toLocal8Bit().constData(), flag); }

bool is_su_f(const QString& path) { return is_su_f(path.toLocal8Bit().constData()); }

bool is_cst_f(const char* path, int& cdp)
{
    const SeisLayout l = cst_layout(path);
    if (l.kind != SeisCst) return false;
    cdp = i4(l.head, 13, 0);
    return true;
}

bool is_cst_f(const char* path)
{
    int cdp;
    return is_cst_f(path, cdp);
}

bool is_cst_f(const QString& path, int& cdp) { return is_cst_f(path.toLocal8Bit().constData(), cdp); }

bool is_cst_f(const QString& path) { return is_cst_f(path.toLocal8Bit().constData()); }

SeisLayout open_layout(const char* path)
{
    SeisLayout l = cst_layout(path);
    if (l.kind == SeisNone) l = su_layout(path);
    if (l.kind == SeisNone) l = segy_layout(path);
    return l;
}

SeisKind open_kind(const char* path) { return open_layout(path).kind; }

SeisLayout list_layout(const char* path)
{
    SeisLayout l = cst_layout(path);
    if (l.kind == SeisNone) {
        l = segy_layout(path);
        if (l.kind == SeisSegy && l.jnk != 0) l = SeisLayout();
    }
    if (l.kind == SeisNone) l = su_layout(path);
    return l;
}

SeisKind list_kind(const char* path) { return list_layout(path).kind; }

// ---- file helpers -------------------------------------------------------------------

long long getfilesize64(int fd)
{
    const off_t here = ::lseek(fd, 0, SEEK_CUR);
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (here >= 0) ::lseek(fd, here, SEEK_SET);
    return end;
}

long long getfilesize64(const char* path)
{
    struct stat st;
    if (::stat(path, &st) != 0) return -1;
    return st.st_size;
}

long long getfilesize64(const QString& path) { return getfilesize64(path.toLocal8Bit().constData()); }

long long tell64(int fd) { return ::lseek(fd, 0, SEEK_CUR); }

const char* Tprintf(const char* fmt, ...)
{
    static char buf[4096];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}
