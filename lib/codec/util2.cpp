#include "util2.h"

#include <QString>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char* _fname[7] = {"Integer 8-bit",     "Integer 16-bit",    "Unsigned Integer 16-bit", "Integer 32-bit",
                         "IEEE Float 32-bit", "IEEE Float 64-bit", "IBM  Float 32-bit"};
const int _fcode[7] = {1, 2, 12, 4, 14, 18, 24};

namespace {

// The IBM word of one IEEE single word, host order.
uint32_t ieeeword2ibm(uint32_t w)
{
    const uint32_t sign = w & 0x80000000u;
    int e = int((w >> 23) & 0xFF);
    uint32_t f = w & 0x7FFFFF;
    if ((w & 0x7FFFFFFFu) == 0) return 0;  // +0 and -0 alike: IBM has one zero
    if (e == 0xFF) {
        if (f) return 0;                   // NaN has no IBM value
        return sign | 0x7FFFFFFFu;         // infinity: the largest magnitude
    }
    if (e == 0) {
        // Denormal: normalise so that the hidden bit stands at bit 23; IBM's
        // exponent range holds the value with room to spare.
        e = 1;
        while (!(f & 0x800000)) {
            f <<= 1;
            --e;
        }
    } else {
        f |= 0x800000;
    }
    int d = e - 126;
    const int r = d & 3;
    if (r) {
        f >>= (4 - r);
        d += 4 - r;
    }
    const uint32_t ex = uint32_t(d / 4 + 64) & 0x7F;
    return sign | (ex << 24) | f;
}

} // namespace

float ibmword2ieee_slow(uint32_t w)
{
    const uint32_t f = w & 0xFFFFFF;
    if (f == 0) return 0.0f;
    double d = std::ldexp(double(f), 4 * int((w >> 24) & 0x7F) - 280);
    if (d > FLT_MAX) d = FLT_MAX;
    if (w & 0x80000000u) d = -d;
    return float(d);  // one rounding, to a denormal or zero below the normal range
}

namespace {

// Whole-trace loops get an AVX2 clone, chosen at load time where the processor
// has it: the byte swap vectorises only there. The templates are inlined into
// the cloned entry points, so each clone compiles them for its own target.
#define VEMLOR_TRACE_LOOP __attribute__((target_clones("avx2", "default")))
#define VEMLOR_INLINE inline __attribute__((always_inline))

template <bool Swap>
VEMLOR_INLINE void ibmf4Loop(float* __restrict out, const unsigned char* __restrict in, int n)
{
    // F converts to a single exactly (24 bits); the IBM exponent then only
    // moves the single's exponent field by 4E - 280. That holds wherever the
    // result is a normal single; the rare samples outside that range (zero
    // excepted) are redone one by one afterwards. The first loop has no branch
    // so that it vectorises.
    uint32_t bad = 0;
    for (int i = 0; i < n; ++i) {
        uint32_t w;
        std::memcpy(&w, in + 4 * i, 4);
        if (Swap) w = __builtin_bswap32(w);
        const int32_t f = int32_t(w & 0xFFFFFF);
        const float ff = float(f);
        int32_t fb;
        std::memcpy(&fb, &ff, 4);
        const int32_t shift = int32_t((w >> 22) & 0x1FC) - 280;
        const int32_t ex = (fb >> 23) + shift;
        bad |= uint32_t(f != 0) & uint32_t(uint32_t(ex - 1) >= 254u);
        uint32_t rb = (uint32_t(fb) + (uint32_t(shift) << 23)) | (w & 0x80000000u);
        rb = f != 0 ? rb : 0u;
        std::memcpy(out + i, &rb, 4);
    }
    if (!bad) return;
    for (int i = 0; i < n; ++i) {
        uint32_t w;
        std::memcpy(&w, in + 4 * i, 4);
        if (Swap) w = __builtin_bswap32(w);
        const uint32_t f = w & 0xFFFFFF;
        const int ex = int((w >> 22) & 0x1FC) - 280 + 127 + 31 - __builtin_clz(f | 1);
        if (f != 0 && unsigned(ex - 1) >= 254u) out[i] = ibmword2ieee_slow(w);
    }
}

template <bool Swap>
VEMLOR_INLINE void ieee4Loop(float* __restrict out, const unsigned char* __restrict in, int n)
{
    for (int i = 0; i < n; ++i) {
        uint32_t w;
        std::memcpy(&w, in + 4 * i, 4);
        if (Swap) w = __builtin_bswap32(w);
        std::memcpy(out + i, &w, 4);
    }
}

VEMLOR_TRACE_LOOP void ibmf4Swapped(float* out, const unsigned char* in, int n) { ibmf4Loop<true>(out, in, n); }
VEMLOR_TRACE_LOOP void ibmf4Native(float* out, const unsigned char* in, int n) { ibmf4Loop<false>(out, in, n); }
VEMLOR_TRACE_LOOP void ieee4Swapped(float* out, const unsigned char* in, int n) { ieee4Loop<true>(out, in, n); }
VEMLOR_TRACE_LOOP void ieee4Native(float* out, const unsigned char* in, int n) { ieee4Loop<false>(out, in, n); }

} // namespace

void ibmf4_n(float* out, const unsigned char* in, int n, int flag)
{
    if (flag) ibmf4Swapped(out, in, n);
    else ibmf4Native(out, in, n);
}

void ieee4_n(float* out, const unsigned char* in, int n, int flag)
{
    if (flag) ieee4Swapped(out, in, n);
    else ieee4Native(out, in, n);
}

void sibmf4(unsigned char* buf, int pos, float v)
{
    uint32_t w;
    std::memcpy(&w, &v, 4);
    util2_detail::store32(buf + pos - 1, ieeeword2ibm(w), 1);
}

// ---- byte swaps --------------------------------------------------------------

void swap2(void* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    v = __builtin_bswap16(v);
    std::memcpy(p, &v, 2);
}

void swap4(void* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

void swap8(void* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

unsigned short swapi2(short v, int flag)
{
    const uint16_t u = uint16_t(v);
    return flag ? __builtin_bswap16(u) : u;
}

int swapi4(int v, int flag) { return flag ? int(__builtin_bswap32(uint32_t(v))) : v; }

float swapf4(float v, int flag)
{
    if (!flag) return v;
    swap4(&v);
    return v;
}

// ---- IEEE / IBM ----------------------------------------------------------------

void toibm(int* words, int n)
{
    for (int i = 0; i < n; ++i) {
        uint32_t w;
        std::memcpy(&w, &words[i], 4);
        w = __builtin_bswap32(ieeeword2ibm(w));
        std::memcpy(&words[i], &w, 4);
    }
}

float ieee2ibm(float x)
{
    int w;
    std::memcpy(&w, &x, 4);
    toibm(&w, 1);
    float r;
    std::memcpy(&r, &w, 4);
    return r;
}

float ibm2ieee(float raw, int flag)
{
    uint32_t w;
    std::memcpy(&w, &raw, 4);
    if (flag) w = __builtin_bswap32(w);
    return ibmword2ieee(w);
}

// ---- value-format access -----------------------------------------------------------

namespace {

// Truncation toward zero into 32 bits; NaN and values outside the range give
// -2147483648 (what the x86-64 conversion yields), without undefined behaviour.
int32_t toInt32(double v)
{
    if (v > -2147483649.0 && v < 2147483648.0) return int32_t(v);
    return INT32_MIN;
}

} // namespace

double iFmt(int code, const unsigned char* buf, int pos, int flag)
{
    switch (code) {
    case 1: return int8_t(buf[pos - 1]);
    case 2: return i2(buf, pos, flag);
    case 12: return ui2(buf, pos, flag);
    case 4: return i4(buf, pos, flag);
    case 14: return ieee4(buf, pos, flag);
    case 18: return ieee8(buf, pos, flag);
    case 24: return ibmf4(buf, pos, flag);
    default: return 0.0;
    }
}

void sFmt(int code, unsigned char* buf, int pos, double v, int flag)
{
    switch (code) {
    case 1: buf[pos - 1] = uint8_t(uint32_t(toInt32(v)) & 0xFF); break;
    case 2:
    case 12: util2_detail::store16(buf + pos - 1, uint16_t(uint32_t(toInt32(v)) & 0xFFFF), flag); break;
    case 4: util2_detail::store32(buf + pos - 1, uint32_t(toInt32(v)), flag); break;
    case 14: sieee4(buf, pos, float(v), flag); break;
    case 18: sieee8(buf, pos, v, flag); break;
    case 24: {
        // In the field's own byte order, so that iFmt reads back what was written.
        const float f = float(v);
        uint32_t w;
        std::memcpy(&w, &f, 4);
        util2_detail::store32(buf + pos - 1, ieeeword2ibm(w), flag);
        break;
    }
    default: break;
    }
}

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
        size_t got = 0;
        while (got < n) {
            const ssize_t r = ::pread(fd, static_cast<char*>(buf) + got, n - got, off + off_t(got));
            if (r <= 0) return false;
            got += size_t(r);
        }
        return true;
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

} // namespace

int is_segy_f(const char* path, int& flag, int& framed, int& junk)
{
    flag = 0;
    framed = 0;
    junk = 0;
    const long long size = getfilesize64(path);
    if (size <= 3840) return 0;
    Fd f(path);
    if (!f.ok()) return 0;
    framed = probeFramed(f) ? 1 : 0;
    // The file classes read every file unframed: a framed file is not offered.
    if (framed) return 0;
    unsigned char txt[3200], bin[400];
    if (!f.readAt(txt, sizeof txt, 0) || !f.readAt(bin, sizeof bin, 3200)) return 0;

    for (int fl = 0; fl <= 1; ++fl) {
        const int si = ui2(bin, 17, fl);
        long long ns = ui2(bin, 21, fl);
        if (ns == 0) ns = int32_t(ui4(bin, 63, fl));
        const int fmt = i2(bin, 25, fl);
        if (ns <= 0 || si == 0 || fmt < 1 || fmt > 8) continue;
        const long long b = fmt == 3 ? 2 : (fmt == 6 || fmt == 8) ? 1 : 4;
        const long long traceSize = ns * b + 240;
        flag = fl;
        const long long j = (size - 3600) % traceSize;
        junk = int(j);
        return j == 0 ? 1 : 2;
    }
    return 0;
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
    flag = 0;
    long long size = 0;
    if (!statReadable(path, 240, size)) return false;
    Fd f(path);
    unsigned char h[240];
    if (!f.ok() || !f.readAt(h, sizeof h, 0)) return false;
    // SU writers often leave the sample interval 0: such a file is still SU,
    // but a byte order that also gives an interval is preferred.
    for (int needInterval = 1; needInterval >= 0; --needInterval) {
        for (int fl = 0; fl <= 1; ++fl) {
            const long long ns = ui2(h, 115, fl);
            const int si = ui2(h, 117, fl);
            if (ns == 0 || (needInterval && si == 0)) continue;
            if (size % (ns * 4 + 240) == 0) {
                flag = fl;
                return true;
            }
        }
    }
    return false;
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
    long long size = 0;
    if (!statReadable(path, 256, size)) return false;
    Fd f(path);
    unsigned char h[256];
    if (!f.ok() || !f.readAt(h, sizeof h, 0)) return false;
    const long long si = i4(h, 33, 0);
    const long long len = i4(h, 37, 0);
    const unsigned fmt = ui4(h, 41, 0) >> 20;
    if (si < 1000) return false;
    long long bps;
    switch (fmt) {
    case 1:
    case 2: bps = 2; break;
    case 3:
    case 4:
    case 7:
    case 8: bps = 4; break;
    default: return false;
    }
    const long long ns = len / (si / 1000);
    if (ns < 0) return false;
    const long long traceSize = bps * ns + 256;
    const long long step = (traceSize + 511) / 512 * 512;
    if (step <= 0 || size % step != 0) return false;
    cdp = i4(h, 13, 0);
    return true;
}

bool is_cst_f(const char* path)
{
    int cdp;
    return is_cst_f(path, cdp);
}

bool is_cst_f(const QString& path, int& cdp) { return is_cst_f(path.toLocal8Bit().constData(), cdp); }

bool is_cst_f(const QString& path) { return is_cst_f(path.toLocal8Bit().constData()); }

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
