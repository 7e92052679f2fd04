// Small seismic files built in the tests: SEG-Y, SU and CST traces with
// chosen header words and samples, written independently of the library's
// own codecs.
#ifndef VEMLOR_TESTS_SEISFIXTURE_H
#define VEMLOR_TESTS_SEISFIXTURE_H

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace fx {

inline void put(unsigned char* b, int pos, uint64_t v, int size, int flag)
{
    for (int k = 0; k < size; ++k) {
        const unsigned char byte = (unsigned char)((v >> (8 * k)) & 0xFF);
        b[pos - 1 + (flag ? size - 1 - k : k)] = byte;
    }
}
inline void put2(unsigned char* b, int pos, int v, int flag) { put(b, pos, uint16_t(v), 2, flag); }
inline void put4(unsigned char* b, int pos, int64_t v, int flag) { put(b, pos, uint32_t(v), 4, flag); }
inline void put2(char* b, int pos, int v, int flag) { put2(reinterpret_cast<unsigned char*>(b), pos, v, flag); }
inline void put4(char* b, int pos, int64_t v, int flag) { put4(reinterpret_cast<unsigned char*>(b), pos, v, flag); }

inline uint64_t get(const unsigned char* b, int pos, int size, int flag)
{
    uint64_t v = 0;
    for (int k = 0; k < size; ++k)
        v |= uint64_t(b[pos - 1 + (flag ? size - 1 - k : k)]) << (8 * k);
    return v;
}
inline int get2(const char* b, int pos, int flag) { return int16_t(get(reinterpret_cast<const unsigned char*>(b), pos, 2, flag)); }
inline int get4(const char* b, int pos, int flag) { return int32_t(get(reinterpret_cast<const unsigned char*>(b), pos, 4, flag)); }

inline uint32_t floatBits(float v)
{
    uint32_t w;
    std::memcpy(&w, &v, 4);
    return w;
}

// IBM single of v, exact for the values the tests use (few significant bits).
inline uint32_t ibmWord(double v)
{
    if (v == 0)
        return 0;
    uint32_t sign = v < 0 ? 0x80000000u : 0;
    double a = std::fabs(v);
    int e = 64;
    while (a >= 1.0) {
        a /= 16;
        ++e;
    }
    while (a < 1.0 / 16) {
        a *= 16;
        --e;
    }
    return sign | (uint32_t(e) << 24) | uint32_t(std::llround(a * 16777216.0));
}

// The sample-format codes of SEG-Y, and the bytes of one stored sample of
// each (4 for a code that is none of them).
const int kSgyCodes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16};
inline int sgyBytes(int fmt)
{
    switch (fmt) {
    case 3:
    case 11: return 2;
    case 6:
    case 9:
    case 12: return 8;
    case 7:
    case 15: return 3;
    case 8:
    case 16: return 1;
    default: return 4;
    }
}
inline bool sgyUnsigned(int fmt) { return fmt == 10 || fmt == 11 || fmt == 12 || fmt == 15 || fmt == 16; }

// v as an integer of T, the ends of T's range where v lies beyond them.
template <class T>
T saturated(double v)
{
    const double lo = double(std::numeric_limits<T>::min()), hi = double(std::numeric_limits<T>::max());
    if (v <= lo) return std::numeric_limits<T>::min();
    if (v >= hi) return std::numeric_limits<T>::max();
    return T(v);
}

inline uint64_t doubleBits(double v)
{
    uint64_t w;
    std::memcpy(&w, &v, 8);
    return w;
}

// One stored sample of a SEG-Y format at p; format 6 at one byte a sample
// (bytes1) is a signed byte.
inline void putSample(unsigned char* p, int fmt, double v, int flag, bool bytes1 = false)
{
    switch (fmt) {
    case 1: put(p, 1, ibmWord(v), 4, flag); break;
    case 2: put(p, 1, uint32_t(saturated<int32_t>(v)), 4, flag); break;
    case 3: put(p, 1, uint16_t(saturated<int16_t>(v)), 2, flag); break;
    case 4: put(p, 1, floatBits(float(v)), 4, 0); break;  // host order, never reversed
    case 5: put(p, 1, floatBits(float(v)), 4, flag); break;
    case 6:
        if (bytes1)
            p[0] = (unsigned char)int8_t(v);
        else
            put(p, 1, doubleBits(v), 8, flag);
        break;
    case 7: put(p, 1, uint32_t(std::clamp<int32_t>(saturated<int32_t>(v), -8388608, 8388607)), 3, flag); break;
    case 8: p[0] = (unsigned char)int8_t(v); break;
    case 9: put(p, 1, uint64_t(saturated<int64_t>(v)), 8, flag); break;
    case 10: put(p, 1, saturated<uint32_t>(v), 4, flag); break;
    case 11: put(p, 1, saturated<uint16_t>(v), 2, flag); break;
    case 12: put(p, 1, saturated<uint64_t>(v), 8, flag); break;
    case 15: put(p, 1, std::min<uint32_t>(saturated<uint32_t>(v), 0xFFFFFF), 3, flag); break;
    case 16: p[0] = saturated<uint8_t>(v); break;
    default: put(p, 1, 0x12345678u, 4, flag); break;
    }
}

inline QByteArray ebcdicBlankText() { return QByteArray(3200, char(0x40)); }

struct Sgy {
    int flag = 1;
    int fmt = 1;
    int ns = 10;
    int siUs = 4000;
    int nt = 3;
    QByteArray text = ebcdicBlankText();  // 3200 bytes
    int junk = 0;                         // surplus bytes after the traces
    bool nsInLongWord = false;            // samples at bytes 63-66, 0 at 21-22
    // The samples at bytes 3269-3272 (revision 2) and the 16-bit count then
    // stored at 21-22 (-1: the samples there too).
    bool nsInWideWord = false;
    int ns16 = -1;
    // Format 6 stored at one byte a sample, as older writers did.
    bool bytes6 = false;
    // Extended text header records after the binary header (each padded with
    // blanks to 3200 bytes), and the count stored at bytes 3505-3506.
    QList<QByteArray> ext;
    int extCount = 0;
    // SEG-Y revision 2: the revision at bytes 3501-3502 (0 leaves them 0),
    // the count of additional trace headers at 3507-3508 and the stated
    // first trace offset at 3521-3528; addHdrs additional 240-byte headers
    // follow each standard one (240 bytes of addByte(i, k)), and lead bytes
    // lie between the extended text headers and the first trace.
    int revision = 0;
    int addCount = 0;
    int addHdrs = 0;
    uint64_t firstOffset = 0;
    int lead = 0;
    std::function<unsigned char(int i, int k)> addByte = [](int i, int k) { return (unsigned char)(i * 31 + k * 7 + 1); };
    // Header words of trace i (the header is zero before).
    std::function<void(int i, unsigned char* hdr)> header = [](int, unsigned char*) {};
    // Sample j of trace i, as stored (before any weighting).
    std::function<double(int i, int j)> sample = [](int i, int j) { return double(i * 100 + j); };
};

inline QByteArray build(const Sgy& s)
{
    QByteArray out = s.text.left(3200);
    out.append(QByteArray(3200 - out.size(), ' '));
    unsigned char bin[400] = {};
    put2(bin, 17, s.siUs, s.flag);
    if (s.nsInLongWord)
        put4(bin, 63, s.ns, s.flag);
    else if (s.nsInWideWord)
        put4(bin, 69, s.ns, s.flag);
    if (!s.nsInLongWord)
        put2(bin, 21, s.nsInWideWord && s.ns16 >= 0 ? s.ns16 : s.ns, s.flag);
    put2(bin, 25, s.fmt, s.flag);
    put2(bin, 305, s.extCount, s.flag);
    if (s.revision) {
        bin[300] = (unsigned char)s.revision;
        put2(bin, 307, s.addCount, s.flag);
        put(bin, 321, s.firstOffset, 8, s.flag);
    }
    out.append(reinterpret_cast<const char*>(bin), 400);
    for (const QByteArray& r : s.ext)
        out.append(r.left(3200) + QByteArray(std::max<int>(0, 3200 - int(r.size())), ' '));
    out.append(QByteArray(s.lead, char(0x33)));
    const int bps = s.fmt == 6 && s.bytes6 ? 1 : sgyBytes(s.fmt);
    const int at = 240 * (1 + s.addHdrs);
    QByteArray tr(s.nt > 0 ? at + s.ns * bps : 0, 0);
    for (int i = 0; i < s.nt; ++i) {
        tr.fill(0);
        unsigned char* t = reinterpret_cast<unsigned char*>(tr.data());
        put4(t, 1, i + 1, s.flag);
        s.header(i, t);
        for (int k = 0; k < 240 * s.addHdrs; ++k)
            t[240 + k] = s.addByte(i, k);
        for (int j = 0; j < s.ns; ++j)
            putSample(t + at + j * bps, s.fmt, s.sample(i, j), s.flag, s.bytes6);
        out.append(tr);
    }
    out.append(QByteArray(s.junk, char(0x5A)));
    return out;
}

struct Su {
    int flag = 1;
    int ns = 20;
    int siUs = 2000;
    int nt = 4;
    std::function<void(int i, unsigned char* hdr)> header = [](int, unsigned char*) {};
    std::function<double(int i, int j)> sample = [](int i, int j) { return double(i) + j / 4.0; };
};

inline QByteArray build(const Su& s)
{
    QByteArray out;
    QByteArray tr(240 + 4 * s.ns, 0);
    for (int i = 0; i < s.nt; ++i) {
        tr.fill(0);
        unsigned char* t = reinterpret_cast<unsigned char*>(tr.data());
        put2(t, 115, s.ns, s.flag);
        put2(t, 117, s.siUs, s.flag);
        put4(t, 21, 500 + i, s.flag);
        s.header(i, t);
        for (int j = 0; j < s.ns; ++j)
            putSample(t + 240 + 4 * j, 5, s.sample(i, j), s.flag);
        out.append(tr);
    }
    return out;
}

struct Cst {
    int fmt = 1;
    int siUs = 2000;
    int lenMs = 40;  // samples = lenMs / (siUs / 1000)
    int nt = 3;
    int scale = 0;   // exponent p at bytes 49-52
    std::function<void(int i, unsigned char* hdr)> header = [](int, unsigned char*) {};
    // Stored sample word j of trace i (int16 / BGN word / float bits).
    std::function<uint32_t(int i, int j)> word = [](int i, int j) { return uint32_t(uint16_t(int16_t(i * 10 + j))); };
};

inline int cstBytes(int fmt) { return (fmt == 1 || fmt == 2) ? 2 : 4; }
inline int cstSamples(const Cst& c) { return c.lenMs / (c.siUs / 1000); }
inline int cstStep(const Cst& c) { return (256 + cstSamples(c) * cstBytes(c.fmt) + 511) / 512 * 512; }

inline QByteArray build(const Cst& c)
{
    const int ns = cstSamples(c), bps = cstBytes(c.fmt), step = cstStep(c);
    QByteArray out;
    QByteArray tr(step, 0);
    for (int i = 0; i < c.nt; ++i) {
        tr.fill(0);
        unsigned char* t = reinterpret_cast<unsigned char*>(tr.data());
        put4(t, 33, c.siUs, 0);
        put4(t, 37, c.lenMs, 0);
        put4(t, 41, int64_t(uint32_t(c.fmt) << 20), 0);
        put4(t, 49, c.scale, 0);
        put2(t, 5, 70 + i, 0);
        put4(t, 13, 900 + i, 0);
        c.header(i, t);
        for (int j = 0; j < ns; ++j)
            put(t + 256 + j * bps, 1, c.word(i, j), bps, 0);
        out.append(tr);
    }
    return out;
}

inline std::string writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return std::string();
    f.close();
    return path.toStdString();
}

// A big-endian revision 2 SEG-Y file of nt traces of ns samples of format
// fmt, the count in the 32-bit word at bytes 3269-3272, of which only the
// file headers, the trace headers (FFID and CDP i + 1) and the first sample
// of each trace (i + 1) are written: the rest is a hole, so that a file of
// any length takes a few blocks of disk.
inline bool writeSparse(const QString& path, int nt, int ns, int fmt = 5)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray head(3600, 0);
    std::memset(head.data(), 0x40, 3200);
    unsigned char* bin = reinterpret_cast<unsigned char*>(head.data()) + 3200;
    put2(bin, 17, 1000, 1);
    put2(bin, 25, fmt, 1);
    put4(bin, 69, ns, 1);
    bin[300] = 2;
    bool ok = f.write(head) == head.size();
    const long long traceSize = 240 + (long long)sgyBytes(fmt) * ns;
    for (int i = 0; i < nt && ok; ++i) {
        QByteArray tr(256, 0);
        unsigned char* t = reinterpret_cast<unsigned char*>(tr.data());
        put4(t, 1, i + 1, 1);
        put4(t, 9, i + 1, 1);
        put4(t, 21, i + 1, 1);
        putSample(t + 240, fmt, i + 1, 1);
        ok = f.seek(3600 + i * traceSize) && f.write(tr) == tr.size();
    }
    return ok && f.resize(3600 + nt * traceSize);
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace fx

#endif
