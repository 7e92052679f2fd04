#include "util2.h"

#include <QString>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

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

namespace {

// The range of an integer code; false for the other codes.
bool intRange(int code, double& lo, double& hi)
{
    switch (code) {
    case 1: lo = INT8_MIN, hi = INT8_MAX; return true;
    case 2: lo = INT16_MIN, hi = INT16_MAX; return true;
    case 12: lo = 0, hi = UINT16_MAX; return true;
    case 4: lo = INT32_MIN, hi = INT32_MAX; return true;
    default: return false;
    }
}

} // namespace

bool fmtHolds(int code, double v, bool dropFraction)
{
    if (!std::isfinite(v))
        return false;
    double lo, hi;
    if (intRange(code, lo, hi)) {
        const double t = std::trunc(v);
        return (dropFraction || t == v) && t >= lo && t <= hi;
    }
    switch (code) {
    case 14:
    case 24: return std::fabs(v) <= FLT_MAX;
    case 18: return true;
    default: return false;
    }
}

QString fmtValues(int code)
{
    double lo, hi;
    if (intRange(code, lo, hi))
        return QString::asprintf("integers from %.0f to %.0f", lo, hi);
    switch (code) {
    case 14:
    case 24: return QString::asprintf("values from %g to %g", -double(FLT_MAX), double(FLT_MAX));
    case 18: return QStringLiteral("finite values");
    default: return QString();
    }
}
