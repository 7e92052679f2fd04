// The whole-trace sample decoders and their forms, one namespace an
// instruction set: the plain forms in util2samples.cpp, the AVX2 and the
// AVX-512 ones each in a file of their own (util2samples_avx2.cpp,
// util2samples_avx512.cpp), where every function carries the file's target
// attribute and no code outside those files does, so that nothing else is
// ever built with their instructions. Only the table of forms in
// util2samples.cpp calls them, and only on a processor that has their
// instruction set.
//
// The loops below are the one definition of what each decoder computes. They
// have no branch that depends on a sample, so that they vectorise, and they
// are inlined into each form's entry points, where the compiler builds them
// for that form's instruction set. A form may replace a loop by one of its
// own only where that gives the same bits for every input.
#ifndef VEMLOR_UTIL2SAMPLES_LOOPS_H
#define VEMLOR_UTIL2SAMPLES_LOOPS_H

#include "util2.h"

#include <cfloat>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#define VEMLOR_SAMPLES_X86 1
#endif

namespace segysamples {

// The ways a stored sample is decoded, one per distinct computation; the
// table of codes gives each code one of them.
enum Kind {
    KZero,    // no samples that can be read: 0.0
    KIbm32,   // IBM single
    KInt32,
    KInt16,
    KHost32,  // four bytes as a host-order IEEE single, never reversed
    KIeee32,
    KIeee64,
    KInt24,
    KInt8,
    KInt64,
    KUint32,
    KUint16,
    KUint64,
    KUint24,
    KUint8,
    kKinds
};

// n samples from in; the byte order is the form's (one entry a byte order).
using Run = void (*)(float* out, const unsigned char* in, int n);

// The decoders of one instruction set: run[kind][flag].
struct Runs {
    Forms forms;
    Run run[kKinds][2];
};

#if VEMLOR_SAMPLES_X86
#define VEMLOR_SAMPLES_AVX2 __attribute__((target("avx2")))
#define VEMLOR_SAMPLES_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512dq")))
#endif

inline bool processorHas(Forms f)
{
#if VEMLOR_SAMPLES_X86
    switch (f) {
    case Forms::Plain: return true;
    case Forms::Avx2: return __builtin_cpu_supports("avx2");
    case Forms::Avx512:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("avx512dq");
    }
    return false;
#else
    return f == Forms::Plain;
#endif
}

// Each form's table: the decoders it has of its own (null for the rest,
// which the table of forms fills in from the next narrower form).
namespace plain {
extern const Runs kRuns;
}
#if VEMLOR_SAMPLES_X86
namespace avx2 {
extern const Runs kRuns;
}
namespace avx512 {
extern const Runs kRuns;
}
#endif

#define VEMLOR_SAMPLES_INLINE inline __attribute__((always_inline))

template <bool Swap>
VEMLOR_SAMPLES_INLINE uint16_t word16(const unsigned char* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return Swap ? __builtin_bswap16(v) : v;
}

template <bool Swap>
VEMLOR_SAMPLES_INLINE uint32_t word32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return Swap ? __builtin_bswap32(v) : v;
}

template <bool Swap>
VEMLOR_SAMPLES_INLINE uint64_t word64(const unsigned char* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return Swap ? __builtin_bswap64(v) : v;
}

template <bool Swap>
VEMLOR_SAMPLES_INLINE uint32_t word24(const unsigned char* p)
{
    return Swap ? uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2] : uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

VEMLOR_SAMPLES_INLINE float floatOfBits(uint32_t w)
{
    float v;
    std::memcpy(&v, &w, 4);
    return v;
}

// A double as a float: a finite value beyond the float range gives +-FLT_MAX
// (its conversion would be undefined), infinities and NaN convert as they
// are. The choice is made on the bits, so no branch is taken.
VEMLOR_SAMPLES_INLINE float narrowDouble(uint64_t w)
{
    const int64_t kMax = 0x47EFFFFFE0000000;  // FLT_MAX as a double
    const int64_t kInf = 0x7FF0000000000000;
    const int64_t a = int64_t(w & 0x7FFFFFFFFFFFFFFFu);
    const uint64_t big = uint64_t(0) - uint64_t((a > kMax) & (a < kInf));
    w = (w & ~big) | (((w & 0x8000000000000000u) | uint64_t(kMax)) & big);
    double v;
    std::memcpy(&v, &w, 8);
    return float(v);
}

// An unsigned 64-bit integer rounded once to the nearest float. From 2^63 on
// the value is halved, its lowest bit kept as a sticky bit (far below the
// rounding point there), converted as a signed value and doubled by its
// exponent (the float is then at least 2^62).
VEMLOR_SAMPLES_INLINE float floatOfU64(uint64_t x)
{
    const uint64_t top = x >> 63;
    const float f = float(int64_t((x >> top) | (x & top)));
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return floatOfBits(b + (uint32_t(top) << 23));
}

// An unsigned 32-bit integer rounded once to the nearest float: both halves
// convert exactly and their sum rounds once.
VEMLOR_SAMPLES_INLINE float floatOfU32(uint32_t x)
{
    return float(int32_t(x >> 16)) * 65536.0f + float(int32_t(x & 0xFFFF));
}

template <int K, bool Swap>
VEMLOR_SAMPLES_INLINE float sampleAt(const unsigned char* p)
{
    if constexpr (K == KInt32) return float(int32_t(word32<Swap>(p)));
    if constexpr (K == KInt16) return float(int16_t(word16<Swap>(p)));
    if constexpr (K == KHost32) return floatOfBits(word32<false>(p));
    if constexpr (K == KIeee32) return floatOfBits(word32<Swap>(p));
    if constexpr (K == KIeee64) return narrowDouble(word64<Swap>(p));
    if constexpr (K == KInt24) return float(int32_t(word24<Swap>(p) << 8) >> 8);
    if constexpr (K == KInt8) return float(int8_t(p[0]));
    if constexpr (K == KInt64) return float(int64_t(word64<Swap>(p)));
    if constexpr (K == KUint32) return floatOfU32(word32<Swap>(p));
    if constexpr (K == KUint16) return float(word16<Swap>(p));
    if constexpr (K == KUint64) return floatOfU64(word64<Swap>(p));
    if constexpr (K == KUint24) return float(int32_t(word24<Swap>(p)));
    if constexpr (K == KUint8) return float(p[0]);
    return 0.0f;
}

// Bytes of one stored sample of a kind.
constexpr int kindBytes(int k)
{
    return k == KZero                                                                       ? 0
           : k == KInt16 || k == KUint16                                                    ? 2
           : k == KIeee64 || k == KInt64 || k == KUint64                                    ? 8
           : k == KInt24 || k == KUint24                                                    ? 3
           : k == KInt8 || k == KUint8                                                      ? 1
                                                                                            : 4;
}

template <bool Swap>
VEMLOR_SAMPLES_INLINE void ibmLoop(float* __restrict out, const unsigned char* __restrict in, int n)
{
    // F converts to a single exactly (24 bits); the IBM exponent then only
    // moves the single's exponent field by 4E - 280. That holds wherever the
    // result is a normal single; the rare samples outside that range (zero
    // excepted) are redone one by one afterwards. The first loop has no branch
    // so that it vectorises.
    uint32_t bad = 0;
    for (int i = 0; i < n; ++i) {
        const uint32_t w = word32<Swap>(in + 4 * i);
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
        const uint32_t w = word32<Swap>(in + 4 * i);
        const uint32_t f = w & 0xFFFFFF;
        const int ex = int((w >> 22) & 0x1FC) - 280 + 127 + 31 - __builtin_clz(f | 1);
        if (f != 0 && unsigned(ex - 1) >= 254u) out[i] = ibmword2ieee_slow(w);
    }
}

// The loop of a kind in one byte order.
template <int K, bool Swap>
VEMLOR_SAMPLES_INLINE void loop(float* __restrict out, const unsigned char* __restrict in, int n)
{
    if constexpr (K == KIbm32) {
        ibmLoop<Swap>(out, in, n);
    } else if constexpr (K == KZero) {
        for (int i = 0; i < n; ++i) out[i] = 0.0f;
    } else if constexpr (K == KHost32) {
        std::memcpy(out, in, 4 * size_t(n));  // the bytes are the floats
    } else {
        constexpr int size = kindBytes(K);
        for (int i = 0; i < n; ++i) out[i] = sampleAt<K, Swap>(in + size * i);
    }
}

// A form's entry points: FN<K, Swap> for every kind and order, in the order
// of Kind.
#define VEMLOR_SAMPLES_RUNS(FN)                                                                                 \
    {                                                                                                           \
        {FN<KZero, false>, FN<KZero, true>}, {FN<KIbm32, false>, FN<KIbm32, true>},                             \
            {FN<KInt32, false>, FN<KInt32, true>}, {FN<KInt16, false>, FN<KInt16, true>},                       \
            {FN<KHost32, false>, FN<KHost32, true>}, {FN<KIeee32, false>, FN<KIeee32, true>},                   \
            {FN<KIeee64, false>, FN<KIeee64, true>}, {FN<KInt24, false>, FN<KInt24, true>},                     \
            {FN<KInt8, false>, FN<KInt8, true>}, {FN<KInt64, false>, FN<KInt64, true>},                         \
            {FN<KUint32, false>, FN<KUint32, true>}, {FN<KUint16, false>, FN<KUint16, true>},                   \
            {FN<KUint64, false>, FN<KUint64, true>}, {FN<KUint24, false>, FN<KUint24, true>},                   \
        {                                                                                                       \
            FN<KUint8, false>, FN<KUint8, true>                                                                 \
        }                                                                                                       \
    }

} // namespace segysamples

#endif
