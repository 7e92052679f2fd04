// The AVX2 forms of the trace decoders (see util2samples_loops.h).
#include "util2samples_loops.h"

#if VEMLOR_SAMPLES_X86
#include <immintrin.h>

// VEMLOR_SAMPLES_AVX2 on every function of this file.

namespace segysamples {
namespace avx2 {

namespace {

template <int K, bool Swap>
VEMLOR_SAMPLES_AVX2 void run(float* out, const unsigned char* in, int n)
{
    loop<K, Swap>(out, in, n);
}

// Four 64-bit words from p, in host order.
template <bool Swap>
VEMLOR_SAMPLES_AVX2 inline __m256i words64(const unsigned char* p)
{
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    if (!Swap) return w;
    const __m256i rev = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                         15, 14, 13, 12, 11, 10, 9, 8);
    return _mm256_shuffle_epi8(w, rev);
}

// Four unsigned 64-bit integers, each rounded once to the nearest float (as
// the scalar conversion rounds). From 2^53 on a value keeps its top 53 bits
// and, as a sticky bit, whether any bit below them is set: that rounds to the
// same 24 bits, and then converts to a double exactly. The double is built
// from its two 32-bit halves, rounded once to float and scaled back by 2^11.
VEMLOR_SAMPLES_AVX2 inline __m128 floatsOfU64(__m256i x)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i fits = _mm256_cmpeq_epi64(_mm256_srli_epi64(x, 53), zero);  // all ones where x < 2^53
    const __m256i low11 = _mm256_and_si256(x, _mm256_set1_epi64x(0x7FF));
    const __m256i sticky = _mm256_andnot_si256(_mm256_cmpeq_epi64(low11, zero), _mm256_set1_epi64x(1));
    const __m256i cut = _mm256_or_si256(_mm256_srli_epi64(x, 11), sticky);
    const __m256i y = _mm256_blendv_epi8(cut, x, fits);
    const __m256i lo = _mm256_blend_epi32(y, _mm256_set1_epi64x(0x4330000000000000), 0xAA);
    const __m256i hi = _mm256_or_si256(_mm256_srli_epi64(y, 32), _mm256_set1_epi64x(0x4530000000000000));
    const __m256d magic = _mm256_set1_pd(19342813118337666422669312.0);  // 2^84 + 2^52
    const __m256d d = _mm256_add_pd(_mm256_sub_pd(_mm256_castsi256_pd(hi), magic), _mm256_castsi256_pd(lo));
    const __m128 f = _mm256_cvtpd_ps(d);
    const __m256i low32 = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    const __m128i kept = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(fits, low32));
    const __m128 scale = _mm_blendv_ps(_mm_set1_ps(2048.0f), _mm_set1_ps(1.0f), _mm_castsi128_ps(kept));
    return _mm_mul_ps(f, scale);
}

// Unsigned 64-bit samples, eight a step. (Signed ones are left to the
// plain loop: the processor converts each in one instruction, faster than
// the steps above would.)
template <bool Swap>
VEMLOR_SAMPLES_AVX2 void runU64(float* out, const unsigned char* in, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128 a = floatsOfU64(words64<Swap>(in + 8 * i)), b = floatsOfU64(words64<Swap>(in + 8 * i + 32));
        _mm256_storeu_ps(out + i, _mm256_set_m128(b, a));
    }
    loop<KUint64, Swap>(out + i, in + 8 * i, n - i);
}

// 24-bit integers, eight at a time: the 24 bytes of eight samples, as two
// 16-byte loads 12 bytes apart (one a lane), shuffled so that each sample
// fills the top three bytes of a word, which a shift by 8 then takes down,
// keeping the sign or not. A load reads 4 bytes past its samples, so the
// wide loop stops 2 samples short of the end.
template <bool Swap, bool Signed>
VEMLOR_SAMPLES_AVX2 void run24(float* out, const unsigned char* in, int n)
{
    const __m256i spread = Swap ? _mm256_setr_epi8(-1, 2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1, 2, 1,
                                                   0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9)
                                : _mm256_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1,
                                                   2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    int i = 0;
    for (; i + 10 <= n; i += 8) {
        const unsigned char* p = in + 3 * i;
        const __m256i b = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 12),
                                              reinterpret_cast<const __m128i*>(p));
        const __m256i w = _mm256_shuffle_epi8(b, spread);
        const __m256i v = Signed ? _mm256_srai_epi32(w, 8) : _mm256_srli_epi32(w, 8);
        _mm256_storeu_ps(out + i, _mm256_cvtepi32_ps(v));
    }
    if (Signed)
        loop<KInt24, Swap>(out + i, in + 3 * i, n - i);
    else
        loop<KUint24, Swap>(out + i, in + 3 * i, n - i);
}

} // namespace

constexpr Runs runs()
{
    Runs r = {Forms::Avx2, VEMLOR_SAMPLES_RUNS(run)};
    r.run[KUint64][0] = runU64<false>;
    r.run[KUint64][1] = runU64<true>;
    r.run[KInt24][0] = run24<false, true>;
    r.run[KInt24][1] = run24<true, true>;
    r.run[KUint24][0] = run24<false, false>;
    r.run[KUint24][1] = run24<true, false>;
    return r;
}

const Runs kRuns = runs();

} // namespace avx2
} // namespace segysamples

#endif
