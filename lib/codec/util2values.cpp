#include "util2.h"

#include <QString>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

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

double readI1(const unsigned char* buf, int pos, int) { return int8_t(buf[pos - 1]); }
double readI2(const unsigned char* buf, int pos, int flag) { return i2(buf, pos, flag); }
double readU2(const unsigned char* buf, int pos, int flag) { return ui2(buf, pos, flag); }
double readI4(const unsigned char* buf, int pos, int flag) { return i4(buf, pos, flag); }
double readF4(const unsigned char* buf, int pos, int flag) { return ieee4(buf, pos, flag); }
double readF8(const unsigned char* buf, int pos, int flag) { return ieee8(buf, pos, flag); }
double readIbm(const unsigned char* buf, int pos, int flag) { return ibmf4(buf, pos, flag); }

// The integers keep the low bits of the 32-bit truncation: 16-bit signed and
// unsigned fields are written alike.
void writeI1(unsigned char* buf, int pos, double v, int) { buf[pos - 1] = uint8_t(uint32_t(toInt32(v)) & 0xFF); }
void writeI2(unsigned char* buf, int pos, double v, int flag)
{
    util2_detail::store16(buf + pos - 1, uint16_t(uint32_t(toInt32(v)) & 0xFFFF), flag);
}
void writeI4(unsigned char* buf, int pos, double v, int flag)
{
    util2_detail::store32(buf + pos - 1, uint32_t(toInt32(v)), flag);
}
void writeF4(unsigned char* buf, int pos, double v, int flag) { sieee4(buf, pos, float(v), flag); }
void writeF8(unsigned char* buf, int pos, double v, int flag) { sieee8(buf, pos, v, flag); }
// In the field's own byte order, so that iFmt reads back what was written.
void writeIbm(unsigned char* buf, int pos, double v, int flag)
{
    const float f = float(v);
    uint32_t w;
    std::memcpy(&w, &f, 4);
    util2_detail::store32(buf + pos - 1, ieeeword2ibm(w), flag);
}

// IBM singles are read and written through IEEE singles, so they hold the
// single range, though IBM's own reaches further.
constexpr ValueFormat kFormats[NFMT] = {
    {1, "Integer 8-bit", 1, true, INT8_MIN, INT8_MAX, readI1, writeI1},
    {2, "Integer 16-bit", 2, true, INT16_MIN, INT16_MAX, readI2, writeI2},
    {12, "Unsigned Integer 16-bit", 2, true, 0, UINT16_MAX, readU2, writeI2},
    {4, "Integer 32-bit", 4, true, INT32_MIN, INT32_MAX, readI4, writeI4},
    {14, "IEEE Float 32-bit", 4, false, -FLT_MAX, FLT_MAX, readF4, writeF4},
    {18, "IEEE Float 64-bit", 8, false, -DBL_MAX, DBL_MAX, readF8, writeF8},
    {24, "IBM  Float 32-bit", 4, false, -FLT_MAX, FLT_MAX, readIbm, writeIbm},
};

constexpr bool sizesAreCodesModulo10()
{
    for (const ValueFormat& f : kFormats)
        if (f.size != f.code % 10) return false;
    return true;
}
static_assert(sizesAreCodesModulo10(), "a value's size is its code modulo 10");

// Row index of each code from 0 to the largest, -1 for codes without a row.
constexpr int kMaxCode = 24;
constexpr std::array<signed char, kMaxCode + 1> kRowOfCode = [] {
    std::array<signed char, kMaxCode + 1> a{};
    for (signed char& r : a) r = -1;
    for (int k = 0; k < NFMT; ++k) a[size_t(kFormats[k].code)] = (signed char)k;
    return a;
}();

template <class T, class Pick>
constexpr std::array<T, NFMT> column(Pick pick)
{
    std::array<T, NFMT> a{};
    for (int k = 0; k < NFMT; ++k) a[size_t(k)] = pick(kFormats[k]);
    return a;
}

} // namespace

constexpr std::array<const char*, NFMT> _fname = column<const char*>([](const ValueFormat& f) { return f.name; });
constexpr std::array<int, NFMT> _fcode = column<int>([](const ValueFormat& f) { return f.code; });

const ValueFormat* valueFormat(int code)
{
    if (code < 0 || code > kMaxCode) return nullptr;
    const int k = kRowOfCode[size_t(code)];
    return k < 0 ? nullptr : &kFormats[k];
}

double iFmt(int code, const unsigned char* buf, int pos, int flag)
{
    const ValueFormat* f = valueFormat(code);
    return f ? f->read(buf, pos, flag) : 0.0;
}

void sFmt(int code, unsigned char* buf, int pos, double v, int flag)
{
    if (const ValueFormat* f = valueFormat(code)) f->write(buf, pos, v, flag);
}

bool fmtHolds(int code, double v, bool dropFraction)
{
    const ValueFormat* f = valueFormat(code);
    if (!f || !std::isfinite(v))
        return false;
    const double t = f->integral ? std::trunc(v) : v;
    return (dropFraction || t == v) && t >= f->lo && t <= f->hi;
}

QString fmtValues(int code)
{
    const ValueFormat* f = valueFormat(code);
    if (!f)
        return QString();
    if (f->integral)
        return QString::asprintf("integers from %.0f to %.0f", f->lo, f->hi);
    // A range as wide as a double's is every finite value.
    if (f->hi == DBL_MAX)
        return QStringLiteral("finite values");
    return QString::asprintf("values from %g to %g", f->lo, f->hi);
}
