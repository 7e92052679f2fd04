#include "util2.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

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

namespace {

uint32_t load24(const unsigned char* p, int flag)
{
    return flag ? uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2] : uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// A double as a float, without the undefined conversion of a finite value
// beyond the float range.
float narrow(double v)
{
    if (v > FLT_MAX && !std::isinf(v)) return FLT_MAX;
    if (v < -FLT_MAX && !std::isinf(v)) return -FLT_MAX;
    return float(v);
}

template <int Code>
VEMLOR_INLINE float sampleOf(const unsigned char* p, int flag)
{
    using namespace util2_detail;
    if constexpr (Code == 1) return ibmword2ieee(load32(p, flag));
    if constexpr (Code == 2) return float(int32_t(load32(p, flag)));
    if constexpr (Code == 3) return float(int16_t(load16(p, flag)));
    if constexpr (Code == 4) {
        float v;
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
    if constexpr (Code == 7) return float(int32_t(load24(p, flag) << 8) >> 8);
    if constexpr (Code == 8) return float(int8_t(p[0]));
    if constexpr (Code == 9) return float(int64_t(load64(p, flag)));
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
    const size_t size = size_t(segy_sample_bytes(Code));
    for (int j = 0; j < n; ++j) out[j] = sampleOf<Code>(in + size * size_t(j), flag);
}

} // namespace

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
