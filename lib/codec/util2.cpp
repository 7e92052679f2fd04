/*
 * Decodes trace samples and header fields across byte orders and the IBM and IEEE float forms,
 * converts text between EBCDIC and ASCII, and recognises SEG-Y, SU and CST files by building a
 * SeisLayout of where their traces lie; string, hexadecimal, BCD, geometry, length-prefixed record
 * and SEG-D helpers follow. Each recogniser stats the path, reads the first header through a
 * self-closing descriptor and hands the bytes to one layout function per kind, and open_layout and
 * list_layout try the kinds in their own orders. A SEG-Y text count of -1 is settled by walking
 * the file, and the result goes into a 16-slot cache that every thread shares under a mutex.
 * ltod_write numbers its records with one counter that ltod_open resets, and Tprintf and hex2ascii
 * return shared static buffers.
 */
#include "util2.h"

#include "fdio.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// _fname[k] names the header value code _fcode[k]; these seven codes are the ones iFmt, sFmt,
// fmtHolds and fmtValues act on.
const char* _fname[7] = {"Integer 8-bit",     "Integer 16-bit",    "Unsigned Integer 16-bit", "Integer 32-bit",
                         "IEEE Float 32-bit", "IEEE Float 64-bit", "IBM  Float 32-bit"};
const int _fcode[7] = {1, 2, 12, 4, 14, 18, 24};

namespace {

// The IBM word of one IEEE single word, host order.
uint32_t ieeeword2ibm(uint32_t w)
{
    // Recasts the value as a 24-bit fraction below the binary point times a power of two, then
    // moves the point to a multiple of four bits so that the power becomes one of sixteen; bits
    // shifted out are dropped, not rounded.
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
    // A normal single 1.f × 2^(e-127) equals (f with its hidden bit / 2^24) × 2^(e-126), so d is
    // the power of two of the 24-bit fraction. For 1.0f: e 127, f 0x800000, d 1, r 1, f >> 3 gives
    // 0x100000, d becomes 4, the exponent 65, the word 0x41100000.
    int d = e - 126;
    // d & 3 is the remainder mod 4 also for negative d: d -1 gives 3, a shift of one bit and d 0.
    const int r = d & 3;
    if (r) {
        f >>= (4 - r);
        d += 4 - r;
    }
    // Over all finite singles d / 4 + 64 runs from 27 (the smallest denormal, d -148) to 96 (e
    // 254, d 128), so the mask never clips.
    const uint32_t ex = uint32_t(d / 4 + 64) & 0x7F;
    return sign | (ex << 24) | f;
}

} // namespace

// An IBM word is a sign, a 7-bit exponent E and a 24-bit fraction F worth F / 2^24 × 16^(E-64),
// that is F × 2^(4E-280); ldexp in double holds this exactly, and magnitudes beyond the single
// range are clamped to FLT_MAX before the one narrowing. For 0x41100000: F 2^20, E 65, 2^20 ×
// 2^-20 = 1.
float ibmword2ieee_slow(uint32_t w)
{
    const uint32_t f = w & 0xFFFFFF;
    // A zero fraction gives +0 whatever the sign and exponent bits hold.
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
// ThreadSanitizer cannot run a clone's resolver, which the loader calls
// before the sanitizer is up: one plain version there.
#if defined(__SANITIZE_THREAD__)
#define VEMLOR_TRACE_LOOP
#else
#define VEMLOR_TRACE_LOOP __attribute__((target_clones("avx2", "default")))
#endif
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
        // (w >> 22) & 0x1FC is the exponent E times four with its low two bits cleared, so shift
        // is 4E - 280; for E 65 and F 2^20, float(F) has exponent field 147, and adding -20 gives
        // 127, the single 1.0.
        const int32_t shift = int32_t((w >> 22) & 0x1FC) - 280;
        // fb >> 23 is the biased exponent of float(F) alone, as float(F) is never negative.
        const int32_t ex = (fb >> 23) + shift;
        // ex outside 1..254 means the scaled result would be denormal, zero, infinite or NaN; the
        // unsigned compare tests both ends at once, and a zero fraction never counts.
        bad |= uint32_t(f != 0) & uint32_t(uint32_t(ex - 1) >= 254u);
        // Adding shift << 23 moves only the exponent field for every sample the check above
        // passes; the IBM sign bit is then copied across.
        uint32_t rb = (uint32_t(fb) + (uint32_t(shift) << 23)) | (w & 0x80000000u);
        // A zero fraction gives +0, even with the sign bit set.
        rb = f != 0 ? rb : 0u;
        std::memcpy(out + i, &rb, 4);
    }
    // Most traces end here, every sample having had a normal result.
    if (!bad) return;
    for (int i = 0; i < n; ++i) {
        uint32_t w;
        std::memcpy(&w, in + 4 * i, 4);
        if (Swap) w = __builtin_bswap32(w);
        const uint32_t f = w & 0xFFFFFF;
        // 31 - clz(F) is the position of F's top bit, so 127 plus it is float(F)'s biased
        // exponent, recomputed here without the float; f | 1 keeps clz defined when F is 0, a
        // sample the test then passes over.
        const int ex = int((w >> 22) & 0x1FC) - 280 + 127 + 31 - __builtin_clz(f | 1);
        // Only the samples the first pass got wrong are redone, through the exact conversion.
        if (f != 0 && unsigned(ex - 1) >= 254u) out[i] = ibmword2ieee_slow(w);
    }
}

template <bool Swap>
VEMLOR_INLINE void ieee4Loop(float* __restrict out, const unsigned char* __restrict in, int n)
{
    // IEEE samples need no conversion: each word is only reversed when Swap is set, and memcpy
    // lets the input be unaligned.
    for (int i = 0; i < n; ++i) {
        uint32_t w;
        std::memcpy(&w, in + 4 * i, 4);
        if (Swap) w = __builtin_bswap32(w);
        std::memcpy(out + i, &w, 4);
    }
}

// Each instantiation gets its own attributed entry point, so the clone attribute covers the
// inlined loop body.
VEMLOR_TRACE_LOOP void ibmf4Swapped(float* out, const unsigned char* in, int n) { ibmf4Loop<true>(out, in, n); }
VEMLOR_TRACE_LOOP void ibmf4Native(float* out, const unsigned char* in, int n) { ibmf4Loop<false>(out, in, n); }
VEMLOR_TRACE_LOOP void ieee4Swapped(float* out, const unsigned char* in, int n) { ieee4Loop<true>(out, in, n); }
VEMLOR_TRACE_LOOP void ieee4Native(float* out, const unsigned char* in, int n) { ieee4Loop<false>(out, in, n); }

} // namespace

// A nonzero flag reverses each stored word before decoding; n counts samples of 4 input bytes
// each.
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

namespace {

uint32_t load24(const unsigned char* p, int flag)
{
    // With flag set p[0] is the most significant of the three bytes, otherwise p[2]; either way
    // the result is an unsigned 24-bit value.
    return flag ? uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2] : uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// A double as a float, without the undefined conversion of a finite value
// beyond the float range.
float narrow(double v)
{
    // Infinities and NaN fall through to float(), which carries them over; only finite values
    // beyond the single range are clamped.
    if (v > FLT_MAX && !std::isinf(v)) return FLT_MAX;
    if (v < -FLT_MAX && !std::isinf(v)) return -FLT_MAX;
    return float(v);
}

template <int Code>
VEMLOR_INLINE float sampleOf(const unsigned char* p, int flag)
{
    using namespace util2_detail;
    // Codes with no branch here, such as 13 and 14, read nothing and give 0.
    if constexpr (Code == 1) return ibmword2ieee(load32(p, flag));
    if constexpr (Code == 2) return float(int32_t(load32(p, flag)));
    if constexpr (Code == 3) return float(int16_t(load16(p, flag)));
    if constexpr (Code == 4) {
        float v;
        // Code 4 is taken as it stands, without the byte-order flag.
        std::memcpy(&v, p, 4);
        return v;
    }
    if constexpr (Code == 5) {
        const uint32_t w = load32(p, flag);
        float v;
        std::memcpy(&v, &w, 4);
        return v;
    }
    if constexpr (Code == 6) {
        const uint64_t w = load64(p, flag);
        double v;
        std::memcpy(&v, &w, 8);
        return narrow(v);
    }
    // Shifting the 24-bit value up 8 and arithmetically back down sign-extends it: 0xFFFFFF gives
    // -1, 0x7FFFFF gives 8388607.
    if constexpr (Code == 7) return float(int32_t(load24(p, flag) << 8) >> 8);
    if constexpr (Code == 8) return float(int8_t(p[0]));
    if constexpr (Code == 9) return float(int64_t(load64(p, flag)));
    // Codes 9 and 12 are 64-bit integers, which the float holds only to 24 significant bits.
    if constexpr (Code == 10) return float(load32(p, flag));
    if constexpr (Code == 11) return float(load16(p, flag));
    if constexpr (Code == 12) return float(load64(p, flag));
    if constexpr (Code == 15) return float(load24(p, flag));
    if constexpr (Code == 16) return float(p[0]);
    return 0.0f;
}

template <int Code>
void samplesOf(float* out, const unsigned char* in, int n, int flag)
{
    // The stride between samples is the code's sample size, and the product is taken in size_t so
    // that j × size cannot overflow int.
    const size_t size = size_t(segy_sample_bytes(Code));
    for (int j = 0; j < n; ++j) out[j] = sampleOf<Code>(in + size * size_t(j), flag);
}

} // namespace

// One sample at p, decoded as on the whole-trace path but without the vectorised IBM and IEEE
// loops.
float segy_sample(int code, const unsigned char* p, int flag)
{
    switch (code) {
    case 1: return sampleOf<1>(p, flag);
    case 2: return sampleOf<2>(p, flag);
    case 3: return sampleOf<3>(p, flag);
    case 4: return sampleOf<4>(p, flag);
    case 5: return sampleOf<5>(p, flag);
    case 6: return sampleOf<6>(p, flag);
    case 7: return sampleOf<7>(p, flag);
    case 8: return sampleOf<8>(p, flag);
    case 9: return sampleOf<9>(p, flag);
    case 10: return sampleOf<10>(p, flag);
    case 11: return sampleOf<11>(p, flag);
    case 12: return sampleOf<12>(p, flag);
    case 15: return sampleOf<15>(p, flag);
    case 16: return sampleOf<16>(p, flag);
    default: return 0.0f;
    }
}

void segy_samples_n(int code, float* out, const unsigned char* in, int n, int flag)
{
    // Codes 1 and 5 go to the vectorised loops and code 4 is copied byte for byte whatever the
    // flag; the other codes decode one sample at a time. A negative n writes nothing, and an
    // unknown code fills n zeros.
    switch (code) {
    case 1: ibmf4_n(out, in, n, flag); break;
    case 2: samplesOf<2>(out, in, n, flag); break;
    case 3: samplesOf<3>(out, in, n, flag); break;
    case 4: std::memcpy(out, in, size_t(std::max(n, 0)) * 4); break;
    case 5: ieee4_n(out, in, n, flag); break;
    case 6: samplesOf<6>(out, in, n, flag); break;
    case 7: samplesOf<7>(out, in, n, flag); break;
    case 8: samplesOf<8>(out, in, n, flag); break;
    case 9: samplesOf<9>(out, in, n, flag); break;
    case 10: samplesOf<10>(out, in, n, flag); break;
    case 11: samplesOf<11>(out, in, n, flag); break;
    case 12: samplesOf<12>(out, in, n, flag); break;
    case 15: samplesOf<15>(out, in, n, flag); break;
    case 16: samplesOf<16>(out, in, n, flag); break;
    default: std::fill(out, out + std::max(n, 0), 0.0f); break;
    }
}

// pos is 1-based; the IBM word is always stored with byte-order flag 1, whatever the file's own
// order.
void sibmf4(unsigned char* buf, int pos, float v)
{
    uint32_t w;
    std::memcpy(&w, &v, 4);
    util2_detail::store32(buf + pos - 1, ieeeword2ibm(w), 1);
}

// ---- byte swaps --------------------------------------------------------------

void swap2(void* p)
{
    // The copy through a local lets p point anywhere, aligned or not.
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

// The bits of v, byte-reversed when flag is set, returned unsigned.
unsigned short swapi2(short v, int flag)
{
    const uint16_t u = uint16_t(v);
    return flag ? __builtin_bswap16(u) : u;
}

int swapi4(int v, int flag) { return flag ? int(__builtin_bswap32(uint32_t(v))) : v; }

float swapf4(float v, int flag)
{
    // Swapped, the result is the float whose bits are the reversed bytes, fit for storing rather
    // than for arithmetic.
    if (!flag) return v;
    swap4(&v);
    return v;
}

// ---- IEEE / IBM ----------------------------------------------------------------

void toibm(int* words, int n)
{
    // Converts in place: each int holds the bits of a single and afterwards holds the IBM word
    // byte-reversed from host order.
    for (int i = 0; i < n; ++i) {
        uint32_t w;
        std::memcpy(&w, &words[i], 4);
        w = __builtin_bswap32(ieeeword2ibm(w));
        std::memcpy(&words[i], &w, 4);
    }
}

float ieee2ibm(float x)
{
    // The float returned carries the IBM word as toibm leaves it, byte-reversed; it holds bytes,
    // not a value.
    int w;
    std::memcpy(&w, &x, 4);
    toibm(&w, 1);
    float r;
    std::memcpy(&r, &w, 4);
    return r;
}

float ibm2ieee(float raw, int flag)
{
    // raw's bits are taken as an IBM word, reversed first when flag is set.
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
    // The open bounds admit every double that truncates into range: -2147483648.7 gives
    // -2147483648, while NaN fails both compares.
    if (v > -2147483649.0 && v < 2147483648.0) return int32_t(v);
    return INT32_MIN;
}

} // namespace

double iFmt(int code, const unsigned char* buf, int pos, int flag)
{
    // pos is the 1-based position of the field in buf; an unknown code reads nothing and gives 0.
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
    // Integer codes truncate toward zero and keep the low bits: code 1 with 300 stores 44, and
    // code 2 with 40000 stores 0x9C40, which iFmt reads back as -25536; fmtHolds tells whether a
    // value survives the trip.
    case 1: buf[pos - 1] = uint8_t(uint32_t(toInt32(v)) & 0xFF); break;
    case 2:
    // Codes 2 and 12 store the same 16 bits; only their reading differs.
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
    // An unknown code leaves buf untouched.
    default: break;
    }
}

namespace {

// The range of an integer code; false for the other codes.
bool intRange(int code, double& lo, double& hi)
{
    // The integer codes are signed 8-bit (1), signed 16-bit (2), unsigned 16-bit (12) and signed
    // 32-bit (4).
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
    // NaN and the infinities fit no code.
    if (!std::isfinite(v))
        return false;
    double lo, hi;
    if (intRange(code, lo, hi)) {
        // With dropFraction a value is judged after truncation: for code 1, 127.9 holds only with
        // it, and -128.5 truncates to -128 and holds; without it only whole values in range hold.
        const double t = std::trunc(v);
        return (dropFraction || t == v) && t >= lo && t <= hi;
    }
    switch (code) {
    case 14:
    // Codes 14 and 24 are singles, so the magnitude may not pass FLT_MAX; code 18 takes any finite
    // value.
    case 24: return std::fabs(v) <= FLT_MAX;
    case 18: return true;
    default: return false;
    }
}

QString fmtValues(int code)
{
    double lo, hi;
    // For code 2 this gives integers from -32768 to 32767; an unknown code gives an empty string.
    if (intRange(code, lo, hi))
        return QString::asprintf("integers from %.0f to %.0f", lo, hi);
    switch (code) {
    case 14:
    case 24: return QString::asprintf("values from %g to %g", -double(FLT_MAX), double(FLT_MAX));
    case 18: return QStringLiteral("finite values");
    default: return QString();
    }
}

// ---- EBCDIC / ASCII --------------------------------------------------------------

namespace {

// e is an EBCDIC byte and a the byte it reads as.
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
    // Every byte starts as the ASCII blank, so any EBCDIC byte not set below reads as a space; the
    // letters then follow in runs of nine, nine and eight, and the ten digits last. The table is
    // built at compile time.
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
    // Any ASCII byte without an EBCDIC partner becomes 0x40, the byte is_txthdr_ebcdic counts as
    // an EBCDIC blank.
    for (auto& c : t) c = 0x40;
    for (int e = 0; e < 256; ++e)
        if (kEbasc[e] != 0x20) t[kEbasc[e]] = static_cast<unsigned char>(e);
    t[0x9A] = 0x7D;  // the hard sign has no EBCDIC letter: the apostrophe stands in
    return t;
}

constexpr std::array<unsigned char, 256> kAsebc = makeAsebc();

} // namespace

int ebasc(unsigned char c) { return kEbasc[c]; }

// ebasd and asebd stop at the first zero byte and terminate out; the n forms convert exactly n
// bytes, zeros included, and add no terminator.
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
    // Exactly 3200 bytes are read; a tie, a header with no blanks at all included, counts as
    // ASCII.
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
    // at(k) is the character at k, through the EBCDIC table when asked, with lower case folded to
    // upper.
    auto at = [&](int k) {
        const int c = ebcdic ? kEbasc[rec[k]] : rec[k];
        return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    };
    for (int s = 0; s < n; ++s) {
        // A match starts at a '(' and takes the rest of the stanza in order, skipping blanks
        // between characters, so "(( SEG: EndText ))" matches; in EBCDIC mode an unmapped byte
        // reads as a blank too. A stanza cut off by the end of the record does not match.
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
        // k at the terminator means every stanza character was found.
        if (!kStanza[k]) return true;
    }
    return false;
}

} // namespace

// rec must hold 3200 bytes; ASCII is tried before EBCDIC.
bool has_end_text_stanza(const unsigned char* rec) { return stanzaIn(rec, false) || stanzaIn(rec, true); }

namespace {

// The records a -1 count was found to take, for the files walked lately: a
// file that is recognised and then opened, or listed and then opened, is
// walked once. A file is the same while its identity, size, times and binary
// header are.
struct WalkKey {
    dev_t dev = 0;
    ino_t ino = 0;
    // Size -1 in an unused slot never equals a key from walkKey, whose size comes from fstat and
    // is not negative, so empty slots never match.
    long long size = -1;
    long long mtimeNs = 0, ctimeNs = 0;
    int flag = 0;
    // The whole binary header is part of the key: a changed count or layout field makes a
    // different file.
    unsigned char bin[400] = {};
    bool operator==(const WalkKey& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs && ctimeNs == o.ctimeNs &&
               flag == o.flag && std::memcmp(bin, o.bin, sizeof bin) == 0;
    }
};

struct Walks {
    // A ring of 16: next is the slot the next miss overwrites, the oldest once all are filled;
    // records[k] belongs to keys[k] and is -1 where no stanza was found.
    static const int kEntries = 16;
    std::mutex m;
    WalkKey keys[kEntries];
    long long records[kEntries] = {};
    int next = 0;
};

Walks& walks()
{
    // Built on first use, an initialisation C++ makes thread-safe; the mutex guards the slots from
    // then on.
    static Walks w;
    return w;
}

bool walkKey(int fd, long long size, const unsigned char* bin, int flag, WalkKey& k)
{
    struct stat st;
    // A size other than the caller's measure means the file changed in between: no key, so the
    // result is neither looked up nor kept.
    if (::fstat(fd, &st) != 0 || st.st_size != size)
        return false;
    k.dev = st.st_dev;
    k.ino = st.st_ino;
    k.size = size;
    // Times to the nanosecond, so a rewrite that keeps size and inode still gives another key when
    // its times differ.
    k.mtimeNs = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    k.ctimeNs = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
    k.flag = flag;
    std::memcpy(k.bin, bin, sizeof k.bin);
    return true;
}

// Bytes that neither ASCII nor EBCDIC text holds; trace headers and samples
// are full of them.
bool cannotBeText(const unsigned char* rec)
{
    for (int k = 0; k < 3200; ++k)
        if (rec[k] >= 0x01 && rec[k] <= 0x08) return true;
    return false;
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
    // Runs of 1, 2, 4 ... 64 records: with the stanza in the fifth record, the reads take record
    // 0, then 1-2, then 3-6, and the stanza at j 1 of the third run returns 3 + 1 + 1 = 5.
    for (long long k = 0, per = 1; k < kMaxTextExt; per = std::min(per * 2, maxPer)) {
        const long long off = 3600 + k * rec;
        // want is also cut to what remains of kMaxTextExt records in all and to the whole records
        // left in the file; none left ends the walk with -1.
        const long long want = std::min(per, std::min<long long>(kMaxTextExt - k, (size - off) / rec));
        if (want <= 0) break;
        buf.resize(size_t(want * rec));
        // A short read ends the walk with -1 as well.
        if (fdio::preadAll(fd, buf.data(), want * rec, off) != want * rec) break;
        for (long long j = 0; j < want; ++j) {
            const unsigned char* r = buf.data() + j * rec;
            // The count includes the record that holds the stanza.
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
    // count is the stored count at position 305 of the binary header, kept as read even when
    // records is not set below.
    e.count = i2(bin, 305, flag);
    const long long rec = 3200;
    long long records = e.count;
    // Only a count of -1 asks for a walk; any other count is taken as the number of records.
    if (e.count == -1) {
        WalkKey key;
        const bool known = walkKey(fd, size, bin, flag, key);
        Walks& w = walks();
        bool found = false;
        // The lookup runs under the lock and the walk outside it, so one long walk does not hold
        // up recognition of other files; two threads that both miss on one file may each walk it
        // and each store a slot.
        if (known) {
            std::lock_guard<std::mutex> lock(w.m);
            for (int k = 0; k < Walks::kEntries && !found; ++k)
                if (w.keys[k] == key) {
                    records = w.records[k];
                    found = true;
                }
        }
        if (!found) {
            records = walkTextExt(fd, size);
            if (known) {
                std::lock_guard<std::mutex> lock(w.m);
                w.keys[w.next] = key;
                w.records[w.next] = records;
                w.next = (w.next + 1) % Walks::kEntries;
            }
        }
    }
    // The records are kept only when they and one 240-byte trace header fit in the file: with 2
    // records a file of 10240 bytes passes (3600 + 6400 + 240), one of 10239 does not. Zero or
    // negative counts leave records as initialised.
    if (records > 0 && 3600 + records * rec + 240 <= size) e.records = int(records);
    return e;
}

// ---- file recognition -----------------------------------------------------------

namespace {

// A descriptor that closes itself on every path out of a recogniser.
struct Fd {
    int fd;
    // O_CLOEXEC keeps the descriptor out of any child process started meanwhile.
    explicit Fd(const char* path) : fd(::open(path, O_RDONLY | O_CLOEXEC)) {}
    ~Fd()
    {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    bool ok() const { return fd >= 0; }
    // True only when all n bytes were read; a short read at the end of the file is a failure.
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
    // Only the owner's read bit is tested, not whether this process may read; the size must be
    // strictly above minSize.
    if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IRUSR)) return false;
    size = st.st_size;
    return size > minSize;
}

uint32_t beWordAt(const Fd& f, off_t off, bool& ok)
{
    unsigned char b[4];
    // A failed read clears ok and nothing sets it again, so one flag serves a chain of calls.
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
    // The length words sit at 0 and 3204 (4 + 3200) around the text header, and at 3208 and 3612
    // (3208 + 4 + 400) around the binary header.
    const uint32_t a = beWordAt(f, 0, ok), b = beWordAt(f, 3204, ok);
    const uint32_t c = beWordAt(f, 3208, ok), d = beWordAt(f, 3612, ok);
    return ok && a == 3200 && b == 3200 && c == 400 && d == 400;
}

// Where the traces of l lie in a file of size bytes at bps bytes a sample:
// the trace size, the first trace, the whole traces and the surplus. False
// for a trace no file class can hold.
bool placeTraces(SeisLayout& l, long long size, int bps)
{
    // A trace is the standard 240-byte header, addHdrs more, and ns samples: two additional
    // headers and 10 samples of 4 bytes give 720 + 40 = 760.
    const long long traceSize = 240LL * (1 + l.addHdrs) + (long long)l.ns * bps;
    if (traceSize > INT_MAX) return false;
    l.bytesPerSample = bps;
    // SEG-Y traces follow one another unpadded, so the step equals the size.
    l.traceSize = l.traceStep = int(traceSize);
    l.firstTrace = l.textExt.start();
    // A stated start overrides the counted one where it leaves the file
    // headers whole and room for a trace.
    if (l.revision >= 2 && traceSize <= size && l.firstStored >= (unsigned long long)l.firstTrace &&
        l.firstStored <= (unsigned long long)(size - traceSize))
        l.firstTrace = (long long)l.firstStored;
    const long long data = size - l.firstTrace;
    // The bytes past the first trace give whole traces and a remainder: 4040 bytes of 760-byte
    // traces are 5 traces and a surplus of 240.
    l.nt = int(std::min<long long>(data / traceSize, INT_MAX));
    l.jnk = int(data % traceSize);
    return true;
}

// The layout of a SEG-Y file of size bytes open on fd, whose binary header
// is bin: the first byte order whose interval, samples and format make
// sense and whose traces fit the counts wins (little-endian is tried first).
SeisLayout segyLayoutOf(int fd, long long size, const unsigned char* bin)
{
    // 3840 is the 3600 bytes of file headers plus one 240-byte trace header; a file no larger
    // holds no trace data.
    if (size <= 3840) return SeisLayout();
    for (int fl = 0; fl <= 1; ++fl) {
        // bin[300] is a single byte and is read without byte order.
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
        // A zero count, a zero interval or an unknown sample size rejects this byte order, and the
        // next is tried.
        if (ns <= 0 || si == 0 || bps == 0) continue;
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
        // A cheap overflow check before segy_text_ext may walk the file; placeTraces checks again
        // with the sample size.
        if (240LL * (1 + l.addHdrs) + ns > INT_MAX) continue;
        l.textExt = segy_text_ext(fd, size, bin, fl);
        bool placed = placeTraces(l, size, bps);
        // Code 6 is retried at one byte a sample only when its own size fails or leaves surplus;
        // with ns 10, four traces and no text records, 4600 bytes then hold four traces of 250
        // bytes exactly.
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
        l.fileSize = size;
        // The layout keeps the binary header and the offset it was read from, 3200.
        std::memcpy(l.head, bin, 400);
        l.headLen = 400;
        l.headAt = 3200;
        return l;
    }
    return SeisLayout();
}

SeisLayout segyLayoutAt(const char* path, int& framed)
{
    // framed reaches the caller even when the layout is refused.
    framed = 0;
    const long long size = getfilesize64(path);
    if (size <= 3840) return SeisLayout();
    Fd f(path);
    if (!f.ok()) return SeisLayout();
    framed = probeFramed(f) ? 1 : 0;
    // The file classes read every file unframed: a framed file is not offered.
    if (framed) return SeisLayout();
    unsigned char txt[3200], bin[400];
    // Both headers must read in full; the text header's bytes are not looked at further.
    if (!f.readAt(txt, sizeof txt, 0) || !f.readAt(bin, sizeof bin, 3200)) return SeisLayout();
    return segyLayoutOf(f.fd, size, bin);
}

// The layout of an SU file of size bytes whose first trace header is h.
SeisLayout suLayoutOf(const unsigned char* h, long long size)
{
    SeisLayout l;
    // 240 bytes or fewer hold no header with any sample after it.
    if (size <= 240) return l;
    // SU writers often leave the sample interval 0: such a file is still SU,
    // but a byte order that also gives an interval is preferred.
    for (int needInterval = 1; needInterval >= 0; --needInterval) {
        // The order tried is little-endian with an interval, big-endian with one, then the same
        // two without.
        for (int fl = 0; fl <= 1; ++fl) {
            // ns and the interval come from positions 115 and 117 of the first trace header.
            const long long ns = ui2(h, 115, fl);
            const int si = ui2(h, 117, fl);
            if (ns == 0 || (needInterval && si == 0)) continue;
            // SU samples are 4 bytes, so a trace is 240 + 4ns bytes and the file must be a whole
            // number of traces: ns 100 gives 640-byte traces, and a 6400-byte file holds 10 with
            // no surplus.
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
    // Every CST field is read with flag 0, at positions 33, 37 and 41; the format is the top 12
    // bits of the word at 41.
    const long long si = i4(h, 33, 0);
    const long long len = i4(h, 37, 0);
    const unsigned fmt = ui4(h, 41, 0) >> 20;
    // An interval below 1000 would make si / 1000 zero; at 1000 or more the divisor is whole
    // milliseconds, so 1500 counts as 1.
    if (si < 1000) return l;
    const long long bps = cst_bytes_per_sample(fmt);
    if (bps == 0) return l;
    // ns is the record length over the interval in whole milliseconds: 16 ms at 2000 us gives 8
    // samples; a length of 0 gives 0 samples, which is kept, and a negative length is refused.
    const long long ns = len / (si / 1000);
    if (ns < 0) return l;
    // The 256-byte header and the samples are padded to whole 512-byte blocks: 100 samples of 4
    // bytes make 656 bytes and a step of 1024, and no samples make 256 and a step of 512.
    const long long traceSize = bps * ns + 256;
    const long long step = (traceSize + 511) / 512 * 512;
    // The file must be a whole number of steps, so a CST layout never has surplus.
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
    // The file must be strictly longer than n, so a file of one header alone is refused.
    if (!statReadable(path, n, size)) return false;
    Fd f(path);
    return f.ok() && f.readAt(h, size_t(n), 0);
}

} // namespace

SeisLayout segy_layout(const char* path)
{
    // The framing result is dropped; a framed file gives no layout.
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
    // flag and junk are copied from the layout in every case; 1 means whole traces, 2 traces and a
    // surplus.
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
    // The CDP number is the word at position 13 of the first trace header, read with flag 0; cdp
    // is untouched when the file is not CST.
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
    // CST, then SU, then SEG-Y: the first kind recognised wins, even where a later one would also
    // take the file.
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
        // For listing SEG-Y comes before SU, and a SEG-Y layout with surplus is dropped so that
        // the file may still be taken as SU.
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
    // The descriptor's position is put back after finding the end; -1 from lseek is passed on.
    const off_t here = ::lseek(fd, 0, SEEK_CUR);
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (here >= 0) ::lseek(fd, here, SEEK_SET);
    return end;
}

long long getfilesize64(const char* path)
{
    struct stat st;
    // -1 when stat fails.
    if (::stat(path, &st) != 0) return -1;
    return st.st_size;
}

long long getfilesize64(const QString& path) { return getfilesize64(path.toLocal8Bit().constData()); }

long long tell64(int fd) { return ::lseek(fd, 0, SEEK_CUR); }

const char* Tprintf(const char* fmt, ...)
{
    // One static buffer: each call overwrites the last result, and output beyond 4095 characters
    // is cut.
    static char buf[4096];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// ==== auxiliary utilities ====================================================

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace util2_aux {

bool isWs(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Length of s, or -1 when k does not point into it.
int startOk(int k, const char* s)
{
    // For s "ab", k 1 gives 2 and k 2 gives -1: k must point at a character, not at the
    // terminator.
    if (!s || k < 0) return -1;
    const size_t n = std::strlen(s);
    return size_t(k) < n ? int(n) : -1;
}

// Skips the characters outside the class, copies the run of the class.
template <typename InClass>
int tokenOf(int k, const char* s, char* out, int len, InClass in)
{
    // Returns the index after the run, -1 when no run is left; out keeps at most len - 1
    // characters but the whole run is skipped: gettoken from 0 on "  abc d" with len 3 gives "ab"
    // and 5.
    if (out && len > 0) out[0] = 0;
    const int n = startOk(k, s);
    if (n < 0) return -1;
    while (k < n && !in(static_cast<unsigned char>(s[k]))) ++k;
    if (k >= n) return -1;
    int w = 0;
    while (k < n && in(static_cast<unsigned char>(s[k]))) {
        if (out && w < len - 1) out[w++] = s[k];
        ++k;
    }
    if (out && len > 0) out[w] = 0;
    return k;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The leading hexadecimal digits of s, at most maxDigits; digits gets their
// count and first the value of the first one.
uint64_t hexDigits(const char* s, int maxDigits, int& digits, int& first)
{
    // Stops at the first non-hex character or after maxDigits digits: "1Fz" gives 31, digits 2 and
    // first 1. Null s gives 0 with no digits.
    uint64_t v = 0;
    digits = 0;
    first = 0;
    if (!s) return 0;
    for (; digits < maxDigits; ++digits) {
        const int d = hexValue(s[digits]);
        if (d < 0) break;
        if (digits == 0) first = d;
        v = v << 4 | uint64_t(d);
    }
    return v;
}

// A record prefix at off: 1 read (number and length, the length 0 or more),
// 0 at the end of the file, -1 short or not a record.
int prefixAt(int fd, long long off, int& number, int& length)
{
    // The number and the length are 32-bit words read with flag 1; a negative length is not a
    // record.
    unsigned char b[8];
    const long long got = fdio::preadAll(fd, b, 8, off);
    if (got == 0) return 0;
    if (got < 8) return -1;
    number = int32_t(util2_detail::load32(b, 1));
    length = int32_t(util2_detail::load32(b + 4, 1));
    return length >= 0 ? 1 : -1;
}

// Opens read-only and closes on every path out.
struct RdFd {
    int fd;
    // A null path gives -1 without calling open.
    explicit RdFd(const char* path) : fd(path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1) {}
    ~RdFd()
    {
        if (fd >= 0) ::close(fd);
    }
    RdFd(const RdFd&) = delete;
    RdFd& operator=(const RdFd&) = delete;
};

// Number of the last record ltod_write wrote, shared by every descriptor and reset by ltod_open.
int ltodCounter = 0;

// Holds hex2ascii's result; each call overwrites it.
char hex2asciiBuf[2048];

} // namespace util2_aux

// ---- geometry ---------------------------------------------------------------------

bool PointInRange(double a, double b, double x)
{
    // Inclusive at both ends, in whichever order a and b come.
    return a <= b ? (x >= a && x <= b) : (x >= b && x <= a);
}

// The squared length; callers take the root where they need a distance.
double hypot2(double a, double b) { return a * a + b * b; }

bool RectIntersection(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int& rx1, int& ry1,
                      int& rx2, int& ry2)
{
    // Corners may come in any order; touching rectangles give a zero-width result and true, as the
    // final test uses >=.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x3 > x4) std::swap(x3, x4);
    if (y3 > y4) std::swap(y3, y4);
    rx1 = std::max(x1, x3);
    rx2 = std::min(x2, x4);
    ry1 = std::max(y1, y3);
    ry2 = std::min(y2, y4);
    return rx2 >= rx1 && ry2 >= ry1;
}

double VertPtDist(double x1, double y1, double x2, double y2, double px, double py, double& fx, double& fy,
                  int& where)
{
    // For the segment (0,0)-(10,0) and the point (5,3): t 0.5, foot (5,0), where 0, distance 3.
    // For (12,1): t 1.2, the foot (12,0) lies off the segment, the end (10,0) is nearer, where 2,
    // distance √5.
    const double dx = x2 - x1, dy = y2 - y1;
    const double l2 = hypot2(dx, dy);
    // A zero-length segment returns the distance to its point and leaves fx, fy and where unset.
    if (l2 == 0) return std::sqrt(hypot2(px - x1, py - y1));
    const double t = ((px - x1) * dx + (py - y1) * dy) / l2;
    fx = x1 + t * dx;
    fy = y1 + t * dy;
    // Whether the foot lies on the segment is tested along the axis of larger extent, where its
    // coordinate changes most.
    const bool on = std::fabs(dx) >= std::fabs(dy) ? PointInRange(x1, x2, fx) : PointInRange(y1, y2, fy);
    if (on) {
        where = 0;
        return std::sqrt(hypot2(px - fx, py - fy));
    }
    const double d1 = std::sqrt(hypot2(px - x1, py - y1)), d2 = std::sqrt(hypot2(px - x2, py - y2));
    where = d1 < d2 ? 1 : 2;
    return std::min(d1, d2);
}

double VertPtDist(double x1, double y1, double x2, double y2, double px, double py)
{
    double fx, fy;
    int where;
    return VertPtDist(x1, y1, x2, y2, px, py, fx, fy, where);
}

// ---- text scanning ----------------------------------------------------------------

bool isnumeric(const char* s)
{
    if (!s) return false;
    // An empty string counts as numeric; signs, points and blanks do not.
    for (; *s; ++s)
        if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    return true;
}

bool is_str_empty(const char* s)
{
    // Null, or nothing but blanks, tabs, CR and LF, counts as empty.
    if (!s) return true;
    for (; *s; ++s)
        if (!util2_aux::isWs(*s)) return false;
    return true;
}

int skipws(int k, const char* s)
{
    // The index of the first non-blank at or after k, -1 when only blanks remain.
    const int n = util2_aux::startOk(k, s);
    if (n < 0) return -1;
    for (; k < n; ++k)
        if (!util2_aux::isWs(s[k])) return k;
    return -1;
}

int skipto(int k, const char* s, char c)
{
    // The index just after the first c at or after k.
    const int n = util2_aux::startOk(k, s);
    if (n < 0) return -1;
    for (; k < n; ++k)
        if (s[k] == c) return k + 1;
    return -1;
}

int getto(int k, const char* s, char c, char* out, int max)
{
    // Copies until c and returns the index after it: getto(0, "ab=c", '=', out, 3) gives "ab" and
    // 3. Out of room, or a null out, gives -2 with what fitted; no c at all gives -1.
    if (out && max > 0) out[0] = 0;
    const int n = util2_aux::startOk(k, s);
    if (n < 0) return -1;
    int w = 0;
    for (; k < n; ++k) {
        if (s[k] == c) {
            if (out && max > 0) out[w] = 0;
            return k + 1;
        }
        if (!out || w >= max - 1) {
            if (out && max > 0) out[w] = 0;
            return -2;
        }
        out[w++] = s[k];
    }
    if (out && max > 0) out[w] = 0;
    return -1;
}

int gettoken(int k, const char* s, char* out, int len)
{
    // The four token readers differ only in their class: non-blank, digits, letters and digits,
    // and letters or '('.
    return util2_aux::tokenOf(k, s, out, len, [](unsigned char c) { return !util2_aux::isWs(char(c)); });
}

int gettokennm(int k, const char* s, char* out, int len)
{
    return util2_aux::tokenOf(k, s, out, len, [](unsigned char c) { return std::isdigit(c) != 0; });
}

int gettokenan(int k, const char* s, char* out, int len)
{
    return util2_aux::tokenOf(k, s, out, len, [](unsigned char c) { return std::isalnum(c) != 0; });
}

int gettokenap(int k, const char* s, char* out, int len)
{
    return util2_aux::tokenOf(k, s, out, len, [](unsigned char c) { return std::isalpha(c) != 0 || c == '('; });
}

char* substr(char* dst, const char* s, int start, int count, int dstSize)
{
    // start is 0-based, and count below 0 takes the rest of s; the copy is cut to dstSize - 1
    // characters and always terminated.
    if (!dst || dstSize < 1) return dst;
    dst[0] = 0;
    if (!s || start < 0 || count == 0) return dst;
    const size_t n = std::strlen(s);
    if (size_t(start) >= n) return dst;
    size_t m = n - size_t(start);
    if (count > 0) m = std::min(m, size_t(count));
    m = std::min(m, size_t(dstSize - 1));
    std::memcpy(dst, s + start, m);
    dst[m] = 0;
    return dst;
}

int substr(const char* s, int start, int count, char* dst, int dstSize)
{
    if (dst && dstSize > 0) dst[0] = 0;
    if (!s) return 0;
    // This form counts start from 1, so start 1 is the first character; a start of 0 or less
    // leaves dst empty, and the length of s is returned either way.
    if (start > 0) substr(dst, s, start - 1, count, dstSize);
    return int(std::strlen(s));
}

namespace util2_aux {

// Room for the part of s that substr can take, however large count is (a
// count below 0 takes the rest of s).
int partSize(const char* s, int count)
{
    const size_t n = s ? std::strlen(s) : 0;
    // For s "12345", count 3 gives 4 and count -1 gives 6.
    return int(count < 0 ? n : std::min(size_t(count), n)) + 1;
}

} // namespace util2_aux

int getlng(const char* s, int start, int count, int* err)
{
    // start is 0-based through the dst-first substr, and sscanf reads the leading number of the
    // part, so getlng("ab123x", 2, 4, &e) gives 123. A part with no number gives 0 and sets bit 1
    // of *err, when err is given.
    std::vector<char> part(size_t(util2_aux::partSize(s, count)));
    substr(part.data(), s, start, count, int(part.size()));
    int v = 0;
    if (std::sscanf(part.data(), "%d", &v) != 1) {
        v = 0;
        if (err) *err |= 1;
    }
    return v;
}

double getdbl(const char* s, int start, int count, int* err)
{
    std::vector<char> part(size_t(util2_aux::partSize(s, count)));
    substr(part.data(), s, start, count, int(part.size()));
    double v = 0;
    // As in getlng, with %lg.
    if (std::sscanf(part.data(), "%lg", &v) != 1) {
        v = 0;
        if (err) *err |= 1;
    }
    return v;
}

char* trim(char* s)
{
    if (!s) return s;
    size_t n = std::strlen(s);
    // Tabs, CR and LF become blanks before the ends are cut, so one inside the string stays as a
    // blank: ' a<tab>b ' becomes 'a b'.
    for (size_t i = 0; i < n; ++i)
        if (s[i] == '\t' || s[i] == '\n' || s[i] == '\r') s[i] = ' ';
    while (n > 0 && s[n - 1] == ' ') --n;
    size_t b = 0;
    while (b < n && s[b] == ' ') ++b;
    std::memmove(s, s + b, n - b);
    s[n - b] = 0;
    return s;
}

void strncpy1(void* dst, const void* src, int n, int dstSize)
{
    if (!dst || dstSize < 1) return;
    // n below 0 copies all of src; the copy is cut to dstSize - 1 and always terminated, and a
    // null src gives an empty string.
    if (src && n < 0) n = int(std::min(std::strlen(static_cast<const char*>(src)), size_t(INT_MAX)));
    const size_t m = (src && n > 0) ? std::min(size_t(n), size_t(dstSize - 1)) : 0;
    if (m) std::memcpy(dst, src, m);
    static_cast<char*>(dst)[m] = 0;
}

int strncmp(const void* a, const void* b, size_t n)
{
    return std::strncmp(static_cast<const char*>(a), static_cast<const char*>(b), n);
}

const char* memstr(const char* buf, int n, const char* str)
{
    if (!buf || !str) return nullptr;
    // n below 0 searches up to the first zero byte; otherwise zero bytes inside buf are searched
    // too. An empty str matches at buf.
    if (n < 0) n = int(std::min(std::strlen(buf), size_t(INT_MAX)));
    const size_t m = std::strlen(str);
    if (m == 0) return buf;
    if (m > size_t(n)) return nullptr;
    for (size_t i = 0; i + m <= size_t(n); ++i)
        if (buf[i] == str[0] && std::memcmp(buf + i, str, m) == 0) return buf + i;
    return nullptr;
}

const char* strmem(const char* str, const char* buf, int n) { return memstr(buf, n, str); }

const char* const month[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int is_month(const unsigned char* s)
{
    if (!s) return 0;
    // Case-sensitive: "Mar" gives 3 and "MAR" gives 0.
    for (int i = 0; i < 12; ++i)
        if (std::strncmp(reinterpret_cast<const char*>(s), month[i], 3) == 0) return i + 1;
    return 0;
}

std::string Sprintf(const char* fmt, ...)
{
    char buf[4096];
    va_list ap;
    va_start(ap, fmt);
    // Output beyond 4095 characters is cut; a format error gives an empty string.
    const int r = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return r < 0 ? std::string() : std::string(buf);
}

// ---- hexadecimal and BCD ----------------------------------------------------------

char hexc(const unsigned char* buf, int k)
{
    if (!buf || k < 1) return '0';
    // k counts nibbles from 1: odd k is the high nibble of byte (k - 1) / 2 and even k the low, so
    // k 1 and 2 read buf[0] and k 3 the high nibble of buf[1].
    const unsigned char b = buf[(k - 1) / 2];
    return "0123456789ABCDEF"[(k & 1) ? b >> 4 : b & 0xF];
}

char* hexs(const unsigned char* buf, int first, int n, char* out, int outSize)
{
    if (!out || outSize < 1) return out;
    int w = 0;
    // n nibbles from nibble first, cut to outSize - 1 characters.
    for (int i = 0; i < n && w < outSize - 1; ++i) out[w++] = hexc(buf, first + i);
    out[w] = 0;
    return out;
}

unsigned char hexc2byte(char c)
{
    const int v = util2_aux::hexValue(c);
    // A non-hex character gives 0.
    return v < 0 ? 0 : static_cast<unsigned char>(v);
}

uint32_t hex2uint(const char* s)
{
    int d, f;
    return uint32_t(util2_aux::hexDigits(s, 8, d, f));
}

int32_t hex2sint(const char* s)
{
    int d, f;
    const uint64_t v = util2_aux::hexDigits(s, 8, d, f);
    // The sign comes from the top bit of the first digit at the width read: "FF" gives 255 - 256 =
    // -1, "7F" gives 127, and "FFFFFFFF" gives 2^32 - 1 - 2^32 = -1.
    if (d > 0 && f >= 8) return int32_t(int64_t(v) - (int64_t(1) << (4 * d)));
    return int32_t(v);
}

uint64_t hex2uint64(const char* s)
{
    int d, f;
    return util2_aux::hexDigits(s, 16, d, f);
}

int64_t hex2sint64(const char* s)
{
    int d, f;
    const uint64_t v = util2_aux::hexDigits(s, 16, d, f);
    // Below 16 digits the value is sign-extended from its own width, as in hex2sint.
    if (d > 0 && d < 16 && f >= 8) return int64_t(v) - (int64_t(1) << (4 * d));
    // 16 digits: the top bit is already the sign bit of the word.
    int64_t r;
    std::memcpy(&r, &v, 8);
    return r;
}

float hex2flt(const char* s)
{
    // The digits are the bits of the single: "3F800000" gives 1.0, and fewer than 8 digits fill
    // the low bits.
    const uint32_t w = hex2uint(s);
    float v;
    std::memcpy(&v, &w, 4);
    return v;
}

double hex2dbl(const char* s)
{
    const uint64_t w = hex2uint64(s);
    double v;
    std::memcpy(&v, &w, 8);
    return v;
}

const char* hex2ascii(const char* s)
{
    char* out = util2_aux::hex2asciiBuf;
    size_t w = 0;
    // Pairs of hex digits become bytes until a pair is incomplete or not hex, or 2047 bytes are
    // written: "414" gives "A".
    if (s)
        for (; w < sizeof util2_aux::hex2asciiBuf - 1; s += 2) {
            const int h = util2_aux::hexValue(s[0]);
            if (h < 0) break;
            const int l = util2_aux::hexValue(s[1]);
            if (l < 0) break;
            out[w++] = char(h << 4 | l);
        }
    out[w] = 0;
    return out;
}

void setbcd(unsigned char* buf, unsigned char d, int k, int bufSize)
{
    // k counts nibbles from 0 here, unlike hexc: even k is the high nibble of buf[k / 2] and odd k
    // the low; a k outside buf is ignored.
    if (!buf || k < 0 || k / 2 >= bufSize) return;
    unsigned char& b = buf[k / 2];
    d &= 0xF;
    b = (k & 1) ? static_cast<unsigned char>((b & 0xF0) | d) : static_cast<unsigned char>((b & 0x0F) | d << 4);
}

void int2bcd(int v, unsigned char* buf, int n, int bufSize)
{
    // Writes the last n decimal digits of |v|, most significant first, at nibbles 0 to n - 1: 1234
    // with n 6 gives bytes 0x00 0x12 0x34. The sign is dropped and digits beyond n are lost; the
    // long long lets INT_MIN be negated.
    long long a = v < 0 ? -(long long)v : v;
    for (int k = n - 1; k >= 0; --k) {
        setbcd(buf, static_cast<unsigned char>(a % 10), k, bufSize);
        a /= 10;
    }
}

int bcd_int_item(const unsigned char* buf, int first, int n)
{
    // Reads n nibbles from nibble first (1-based) as decimal: bytes 0x12 0x34 with first 1 and n 4
    // give 1234. A leading F gives -1, and strtol stops at the first nibble above 9.
    if (!buf || n < 1) return 0;
    std::string t;
    for (int i = 0; i < n; ++i) t += hexc(buf, first + i);
    if (t[0] == 'F') return -1;
    return int(std::strtol(t.c_str(), nullptr, 10));
}

float bit5_bin_to_float(const unsigned char* p)
{
    if (!p) return 0;
    const unsigned char b = *p;
    return float(((b >> 7) & 1) * 1 + ((b >> 6) & 1) * 2 + ((b >> 5) & 1) * 4 + ((b >> 4) & 1) * 8 +
                 ((b >> 3) & 1) * 8);
}

// ---- values -----------------------------------------------------------------------

int i3(const unsigned char* buf, int pos, int flag)
{
    const unsigned char* p = buf + pos - 1;
    if (flag) return int(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
    return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
}

float ieee_to_ieee(float x)
{
    uint32_t w;
    std::memcpy(&w, &x, 4);
    const int e = int(w >> 23 & 0xFF);
    const uint32_t f = w & 0x7FFFFF;
    if (e == 0 && f == 0) return 0.0f;
    const float v = std::ldexp(1.0f + float(f) / 8388608.0f, e - 127);
    return (w >> 31) ? -v : v;
}

// ---- record-framed files ----------------------------------------------------------

int ltod_open(const char* path, int write)
{
    // Resets the record counter on every open, read or write; a read is refused unless is_ltod
    // accepts the file, which also rewinds it.
    util2_aux::ltodCounter = 0;
    if (!path) return -1;
    if (write) return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (!is_ltod(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int ltod_write(int fd, const unsigned char* buf, int len)
{
    // The prefix is the record number, counting from 1 since ltod_open, and the length, both
    // written with flag 1; a length of 0 needs no buffer.
    if (len < 0 || (len > 0 && !buf)) return -1;
    unsigned char pre[8];
    util2_detail::store32(pre, uint32_t(++util2_aux::ltodCounter), 1);
    util2_detail::store32(pre + 4, uint32_t(len), 1);
    if (!fdio::writeAll(fd, pre, 8) || !fdio::writeAll(fd, buf, size_t(len))) return -1;
    return len;
}

int ltod_nxln(int fd)
{
    // Peeks at the next record's length through pread, so the position does not move; -2 at the
    // end of the file, -1 for a short or negative prefix.
    const long long here = ::lseek(fd, 0, SEEK_CUR);
    if (here < 0) return -1;
    int number = 0, length = 0;
    const int r = util2_aux::prefixAt(fd, here, number, length);
    return r == 0 ? -2 : r < 0 ? -1 : length;
}

int ltod_read(int fd, unsigned char* buf, int size)
{
    const long long here = ::lseek(fd, 0, SEEK_CUR);
    if (here < 0) return -3;
    int number = 0, length = 0;
    const int r = util2_aux::prefixAt(fd, here, number, length);
    if (r == 0) return -2;
    if (r < 0) return -3;
    const long long next = here + 8 + length;
    int result = length;
    // With buf, min(size, length) bytes are copied and the rest of the record skipped: a 100-byte
    // record read with size 64 returns 64, and the next read starts 108 bytes on. A null buf only
    // skips and returns the length.
    if (buf) {
        const int want = size > 0 ? std::min(size, length) : 0;
        result = fdio::preadAll(fd, buf, size_t(want), here + 8) == want ? want : -1;
    }
    ::lseek(fd, off_t(next), SEEK_SET);
    return result;
}

bool is_ltod(int fd)
{
    const long long size = getfilesize64(fd);
    bool ok = size > 0;
    long long off = 0;
    // Up to the first 10 records must each have a number above 0 and lie whole in the file; a file
    // of fewer records passes when all of them do, and an empty file fails.
    for (int i = 0; ok && i < 10 && off < size; ++i) {
        int number = 0, length = 0;
        ok = util2_aux::prefixAt(fd, off, number, length) == 1 && number > 0 && off + 8 + length <= size;
        off += 8 + (long long)length;
    }
    // The position goes back to 0 on every path.
    if (fd >= 0) ::lseek(fd, 0, SEEK_SET);
    return ok;
}

bool is_ltod(const char* path)
{
    util2_aux::RdFd f(path);
    return f.fd >= 0 && is_ltod(f.fd);
}

int ck_ltod(int fd, long long offset, int* fileNo)
{
    if (fileNo) *fileNo = 0;
    const long long here = ::lseek(fd, 0, SEEK_CUR);
    if (here < 0) return 0;
    // offset below 0 means the current position; every read goes through pread, so the position is
    // not moved.
    long long off = offset < 0 ? here : offset;
    const long long size = getfilesize64(fd);
    // The record at off: its length, or -1 when it is not a whole record.
    auto record = [&](long long at) {
        int number = 0, length = 0;
        if (util2_aux::prefixAt(fd, at, number, length) != 1 || at + 8 + length > size) return -1;
        return length;
    };
    int result = 0;
    int len = record(off);
    // A 3200-byte record followed by a 400-byte one is a framed SEG-Y, and gives 1.
    if (len == 3200 && record(off + 8 + 3200) == 400) return 1;
    // A 128-byte first record with SD2. or SD3. at bytes 4-7 is a label: 10000 is added, and the
    // record after it, past one empty record if present, is checked as a SEG-D header.
    if (len == 128) {
        unsigned char label[8];
        if (fdio::preadAll(fd, label, 8, off + 8) == 8 &&
            (std::memcmp(label + 4, "SD2.", 4) == 0 || std::memcmp(label + 4, "SD3.", 4) == 0)) {
            result = 10000;
            off += 8 + 128;
            len = record(off);
            if (len == 0) {
                off += 8;
                len = record(off);
            }
        }
    }
    // Records of 32 bytes or more go to is_segd_m on up to 64 bytes, zero-filled past a shorter
    // record.
    if (len >= 32) {
        unsigned char hdr[64] = {};
        const int want = std::min(len, 64);
        if (fdio::preadAll(fd, hdr, size_t(want), off + 8) == want) {
            int no = 0;
            result += is_segd_m(hdr, no);
            if (fileNo) *fileNo = no;
        }
    }
    return result;
}

int ck_ltod(const char* path)
{
    util2_aux::RdFd f(path);
    return f.fd >= 0 ? ck_ltod(f.fd, 0, nullptr) : 0;
}

// ---- SEG-D recognition ------------------------------------------------------------

int is_segd_format(int code)
{
    // 1 and 2 are two groups of format codes; any other code gives 0.
    switch (code) {
    case 15: case 22: case 24: case 42: case 44: case 48: case 58:
        return 1;
    case 8015: case 8022: case 8024: case 8036: case 8038: case 8042: case 8044: case 8048: case 8058:
        return 2;
    default:
        return 0;
    }
}

int is_segd_m(const unsigned char* hdr, int& fileNo)
{
    // The file number is nibbles 1-4 and the format code nibbles 5-8, both read as BCD, where a
    // leading F nibble gives -1.
    fileNo = bcd_int_item(hdr, 1, 4);
    const int code = bcd_int_item(hdr, 5, 4);
    // Code 200 counts only with a file number.
    if (code == 200 && fileNo != -1) return 200;
    if (!is_segd_format(code)) return 0;
    // A file number of -1 with nibble 23 nonzero is read instead from the 6 nibbles at byte 32, as
    // hexadecimal rather than BCD.
    if (fileNo == -1 && hexc(hdr, 23) != '0') {
        char digits[8];
        fileNo = int(hex2uint(hexs(hdr + 32, 1, 6, digits, int(sizeof digits))));
    }
    return code;
}

int is_segd_f(int fd, int& fileNo, long long offset)
{
    fileNo = 0;
    long long at = offset;
    if (at < 0) at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) return 0;
    unsigned char b[192] = {};
    const long long got = fdio::preadAll(fd, b, sizeof b, at);
    // Fewer than 64 bytes hold no header; the label checks need all 192.
    if (got < 64) return 0;
    const unsigned char* hdr = b;
    if (got == 192) {
        // A label with SD2. or SD3. at bytes 4-7 puts the header at byte 128, and SS36 at the
        // start puts it at byte 32.
        if (std::memcmp(b + 4, "SD2.", 4) == 0 || std::memcmp(b + 4, "SD3.", 4) == 0)
            hdr = b + 128;
        else if (std::memcmp(b, "SS36", 4) == 0)
            hdr = b + 32;
    }
    return is_segd_m(hdr, fileNo);
}

int is_segd_f(const char* path, int& fileNo, long long offset)
{
    fileNo = 0;
    util2_aux::RdFd f(path);
    return f.fd >= 0 ? is_segd_f(f.fd, fileNo, offset) : 0;
}

int is_segd_f(const QString& path, int& fileNo, long long offset)
{
    return is_segd_f(path.toLocal8Bit().constData(), fileNo, offset);
}

long long find_inf_f(int fd, const char* pattern, int n)
{
    // Searches from the current position without moving it; patterns under 6 bytes are refused,
    // and a match needs bytes 0, 1, 4 and 5 of the pattern to agree, the middle two being left
    // uncompared.
    if (!pattern || n < 6) return -1;
    long long at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) return -1;
    // Consecutive blocks overlap by the 5 bytes a match may straddle.
    unsigned char b[1024];
    for (;;) {
        const long long got = fdio::preadAll(fd, b, sizeof b, at);
        for (long long i = 0; i + 6 <= got; ++i)
            if (b[i] == (unsigned char)pattern[0] && b[i + 1] == (unsigned char)pattern[1] &&
                b[i + 4] == (unsigned char)pattern[4] && b[i + 5] == (unsigned char)pattern[5])
                return at + i;
        if (got < (long long)sizeof b) return -1;
        // Each block advances 1019 bytes: the block at 0 tests starts 0 to 1018 and the next
        // begins at 1019, so every start is tested once.
        at += sizeof b - 5;
    }
}
