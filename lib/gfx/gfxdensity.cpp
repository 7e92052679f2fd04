#include "gfxdensity.h"

#include "seisfile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define VEMLOR_X86 1
#include <immintrin.h>
// GCC 12 takes the "undefined" registers inside the AVX-512 intrinsics for
// uninitialised variables.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// ---- the forms of the kernels ------------------------------------------------

namespace density {

namespace {

Forms widestAllowed = Forms::Avx512;

}  // namespace

Forms widestForms()
{
#if VEMLOR_X86
    static const Forms widest = [] {
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi"))
            return Forms::Avx512;
        return __builtin_cpu_supports("avx2") ? Forms::Avx2 : Forms::Plain;
    }();
    return widest;
#else
    return Forms::Plain;
#endif
}

void forceForms(Forms widest)
{
    widestAllowed = widest;
}

void forcePlain(bool plain)
{
    forceForms(plain ? Forms::Plain : Forms::Avx512);
}

Forms forms()
{
    return std::min(widestAllowed, widestForms());
}

const char* formsName(Forms f)
{
    switch (f) {
    case Forms::Plain:
        return "plain";
    case Forms::Avx2:
        return "AVX2";
    case Forms::Avx512:
        break;
    }
    return "AVX-512 VBMI";
}

}  // namespace density

// ---- palette indices of a run of samples -----------------------------------

namespace {

// NaN becomes 0 before the clamps (as in colourIndex), the rounding adds
// +-0.5 by the sign and truncates, and the final clamp to 0..255 is the
// saturation of the packing to bytes: the same operations in double as the
// scalar form.
inline void colourIndexTail(const float* amp, size_t i, size_t n, double gain, uint8_t* out)
{
    for (; i < n; ++i) out[i] = (uint8_t)colourIndex(amp[i], gain);
}

#if VEMLOR_X86
#define VEMLOR_AVX2 __attribute__((target("avx2")))

VEMLOR_AVX2 inline __m128i colourIndex4(const float* a, double gain)
{
    const __m256d zero = _mm256_setzero_pd(), half = _mm256_set1_pd(0.5);
    __m256d v = _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(a)), _mm256_set1_pd(gain));
    v = _mm256_and_pd(v, _mm256_cmp_pd(v, v, _CMP_ORD_Q));
    v = _mm256_max_pd(_mm256_min_pd(v, _mm256_set1_pd(200.0)), _mm256_set1_pd(-200.0));
    const __m256d pos = _mm256_cmp_pd(v, zero, _CMP_GT_OQ);
    v = _mm256_add_pd(v, _mm256_blendv_pd(_mm256_set1_pd(-0.5), half, pos));
    return _mm256_cvttpd_epi32(v);
}

VEMLOR_AVX2 void colourIndexRunAvx2(const float* amp, size_t n, double gain, uint8_t* out)
{
    const __m128i mid = _mm_set1_epi16(128);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i w = _mm_add_epi16(_mm_packs_epi32(colourIndex4(amp + i, gain), colourIndex4(amp + i + 4, gain)), mid);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(w, w));
    }
    colourIndexTail(amp, i, n, gain, out);
}

void colourIndexRunSse2(const float* amp, size_t n, double gain, uint8_t* out)
{
    const __m128d g = _mm_set1_pd(gain), lo = _mm_set1_pd(-200.0), hi = _mm_set1_pd(200.0);
    const __m128d half = _mm_set1_pd(0.5), mhalf = _mm_set1_pd(-0.5), zero = _mm_setzero_pd();
    const __m128i mid = _mm_set1_epi16(128);
    auto two = [&](const float* a) {
        __m128d v = _mm_mul_pd(_mm_cvtps_pd(_mm_setr_ps(a[0], a[1], 0.0f, 0.0f)), g);
        v = _mm_and_pd(v, _mm_cmpord_pd(v, v));
        v = _mm_max_pd(_mm_min_pd(v, hi), lo);
        const __m128d pos = _mm_cmpgt_pd(v, zero);
        v = _mm_add_pd(v, _mm_or_pd(_mm_and_pd(pos, half), _mm_andnot_pd(pos, mhalf)));
        return _mm_cvttpd_epi32(v);  // two ints in the low half
    };
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i a = _mm_unpacklo_epi64(two(amp + i), two(amp + i + 2));
        const __m128i b = _mm_unpacklo_epi64(two(amp + i + 4), two(amp + i + 6));
        const __m128i w = _mm_add_epi16(_mm_packs_epi32(a, b), mid);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(w, w));
    }
    colourIndexTail(amp, i, n, gain, out);
}
// Indices in float, where that gives the indices of the products in
// double: the two products differ by less than 2e-5 while the index is not
// saturated (|amp * gain| <= 130), so they round alike unless the float one
// lies within 1e-4 of a half; such a group (rare), or one holding NaN, is
// done in double. Clamped to -128 .. 127 first, which
// saturates at the same indices as the clamps of the scalar rule, the
// rounded value plus 128 is the index. Gains too large or too small for a
// float are done in double throughout (floatGain).
#define VEMLOR_AVX512F __attribute__((target("avx512f,avx512vl,avx512bw")))

VEMLOR_AVX512F void colourIndexRunAvx512(const float* amp, size_t n, double gain, uint8_t* out)
{
    const __m512 g = _mm512_set1_ps((float)gain), lo = _mm512_set1_ps(-128.0f), hi = _mm512_set1_ps(127.0f);
    const __m512 edge = _mm512_set1_ps(0.5f - 1e-4f);
    const __m512i absMask = _mm512_set1_epi32(0x7FFFFFFF), mid = _mm512_set1_epi32(128);
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512 p = _mm512_mul_ps(_mm512_loadu_ps(amp + i), g);
        // A NaN product passes both clamps (they return their second operand
        // when one is NaN) and fails the distance test.
        const __m512 c = _mm512_min_ps(hi, _mm512_max_ps(lo, p));
        const __m512 r = _mm512_roundscale_ps(c, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        const __m512 d = _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(_mm512_sub_ps(c, r)), absMask));
        const __mmask16 odd = _mm512_cmp_ps_mask(d, edge, _CMP_NLE_UQ);
        if (odd) {
            colourIndexTail(amp, i, i + 16, gain, out);
            continue;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm512_cvtepi32_epi8(_mm512_add_epi32(_mm512_cvtps_epi32(r), mid)));
    }
    colourIndexTail(amp, i, n, gain, out);
}

// The same in eight-float registers, sixteen indices a group. Only the
// upper clamp is done in float, to keep the conversion to integers in
// range: below -128 the saturations of the packing to words and then to
// bytes give index 0 as the lower clamp would (a product below -2^31
// converts to the most negative integer), and an infinite product fails
// the distance test.
VEMLOR_AVX2 void colourIndexRunAvx2Float(const float* amp, size_t n, double gain, uint8_t* out)
{
    const __m256 g = _mm256_set1_ps((float)gain), hi = _mm256_set1_ps(127.0f);
    const __m256 edge = _mm256_set1_ps(0.5f - 1e-4f), absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256i mid = _mm256_set1_epi16(128);
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i r[2];
        __m256 odd[2];
        for (int h = 0; h < 2; ++h) {
            const __m256 p = _mm256_mul_ps(_mm256_loadu_ps(amp + i + 8 * h), g);
            // min returns its second operand when one is NaN.
            const __m256 c = _mm256_min_ps(hi, p);
            const __m256 v = _mm256_round_ps(c, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
            odd[h] = _mm256_cmp_ps(_mm256_and_ps(_mm256_sub_ps(c, v), absMask), edge, _CMP_NLE_UQ);
            r[h] = _mm256_cvtps_epi32(v);
        }
        if (_mm256_movemask_ps(_mm256_or_ps(odd[0], odd[1]))) {
            colourIndexTail(amp, i, i + 16, gain, out);
            continue;
        }
        // The packing interleaves the two registers by 128-bit lanes; the
        // permutation puts the sixteen words back in order.
        const __m256i w = _mm256_add_epi16(_mm256_permute4x64_epi64(_mm256_packs_epi32(r[0], r[1]), 0xD8), mid);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packus_epi16(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1)));
    }
    colourIndexTail(amp, i, n, gain, out);
}

inline bool floatGain(double gain)
{
    const double a = std::fabs(gain);
    return a == 0 || (a >= 1e-30 && a <= 1e30);
}
#endif

}  // namespace

void colourIndexRun(const float* amp, size_t n, double gain, uint8_t* out)
{
#if VEMLOR_X86
    // Not limited by the sweep's need of VBMI: AVX-512 without it is enough.
    static const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                               __builtin_cpu_supports("avx512vl");
    static const bool avx2 = __builtin_cpu_supports("avx2");
    const density::Forms allowed = density::widestAllowed;
    if (avx512 && allowed == density::Forms::Avx512 && floatGain(gain))
        colourIndexRunAvx512(amp, n, gain, out);
    else if (avx2 && allowed >= density::Forms::Avx2)
        (floatGain(gain) ? colourIndexRunAvx2Float : colourIndexRunAvx2)(amp, n, gain, out);
    else
        colourIndexRunSse2(amp, n, gain, out);
#else
    colourIndexTail(amp, 0, n, gain, out);
#endif
}

// ---- the index cache ---------------------------------------------------------

namespace {

// Versions are unique across all caches, so that a canvas that served one
// section never takes another section's indices for those it kept.
uint64_t nextVersion()
{
    static std::atomic<uint64_t> last{0};
    return ++last;
}

}  // namespace

void DensityIndexCache::validate(const void* source, uint64_t generation, double g, int64_t ns)
{
    // The gain is compared bit for bit: any other value may give other indices.
    if (any && (source != src || generation != gen || std::memcmp(&g, &gain, sizeof g) != 0)) clear();
    src = source;
    gen = generation;
    gain = g;
    // As many places as the budget holds traces of ns samples, a power of two
    // between 64 and kMaxTraces. Places are filled on demand, so a small file
    // holds only what it has drawn.
    size_t n = kMaxTraces;
    while (n > 64 && (int64_t)n * std::max<int64_t>(ns, 1) > (int64_t)kBudget) n /= 2;
    if (n != places_.size()) {
        places_.clear();
        places_.shrink_to_fit();
        places_.resize(n);
        mask = n - 1;
        any = false;
        version = nextVersion();
    }
}

void DensityIndexCache::clear()
{
    for (Slot& s : places_) s.trace = INT64_MIN;
    any = false;
    version = nextVersion();
}

size_t DensityIndexCache::bytes() const
{
    size_t b = 0;
    for (const Slot& s : places_) b += s.idx.capacity();
    return b;
}

DensityTrace DensityIndexCache::get(int64_t t, const std::function<Ttr(int64_t)>& read)
{
    if (places_.empty()) validate(src, gen, gain, 0);
    Slot& s = places_[place(t)];
    if (s.trace != t) {
        const Ttr v = read(t);
        const int64_t ns = v.hdr && v.smp ? v.ns : 0;
        s.trace = t;
        s.hdr = v.hdr != nullptr;
        s.dly = v.dly;
        s.idx.resize((size_t)std::max<int64_t>(ns, 0));
        if (ns > 0) colourIndexRun(v.smp, (size_t)ns, gain, s.idx.data());
        any = true;
        ++converted;
        version = nextVersion();
    }
    DensityTrace d;
    d.places = places_.size();
    d.version = version;
    d.idx = s.idx.data();
    d.ns = (int64_t)s.idx.size();
    d.dly = s.dly;
    d.hdr = s.hdr;
    return d;
}

// ---- kernels of the sweep ------------------------------------------------------

namespace density {

namespace {

#if VEMLOR_X86
#define VEMLOR_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

// A 16 x 16 byte transpose of a[0..15] in place, per 128-bit lane (so a
// 512-bit register transposes four blocks at once): byte k of a[r] becomes
// byte r of a[k].
#define VEMLOR_TRANSPOSE16(NAME, ATTR, V, P)                                                         \
    ATTR inline void NAME(V* a)                                                                      \
    {                                                                                                \
        V b[16], c[16];                                                                              \
        for (int i = 0; i < 8; ++i) {                                                                \
            b[2 * i] = P##unpacklo_epi8(a[2 * i], a[2 * i + 1]);                                     \
            b[2 * i + 1] = P##unpackhi_epi8(a[2 * i], a[2 * i + 1]);                                 \
        }                                                                                            \
        for (int i = 0; i < 4; ++i) {                                                                \
            c[4 * i] = P##unpacklo_epi16(b[4 * i], b[4 * i + 2]);                                    \
            c[4 * i + 1] = P##unpackhi_epi16(b[4 * i], b[4 * i + 2]);                                \
            c[4 * i + 2] = P##unpacklo_epi16(b[4 * i + 1], b[4 * i + 3]);                            \
            c[4 * i + 3] = P##unpackhi_epi16(b[4 * i + 1], b[4 * i + 3]);                            \
        }                                                                                            \
        for (int h = 0; h < 16; h += 8)                                                              \
            for (int m = 0; m < 4; ++m) {                                                            \
                b[h + 2 * m] = P##unpacklo_epi32(c[h + m], c[h + 4 + m]);                            \
                b[h + 2 * m + 1] = P##unpackhi_epi32(c[h + m], c[h + 4 + m]);                        \
            }                                                                                        \
        for (int m = 0; m < 8; ++m) {                                                                \
            a[2 * m] = P##unpacklo_epi64(b[m], b[8 + m]);                                            \
            a[2 * m + 1] = P##unpackhi_epi64(b[m], b[8 + m]);                                        \
        }                                                                                            \
    }

inline __mmask64 firstBits(size_t k)
{
    return k >= 64 ? ~(__mmask64)0 : (((__mmask64)1 << k) - 1);
}

VEMLOR_TRANSPOSE16(transpose128, , __m128i, _mm_)
VEMLOR_TRANSPOSE16(transpose512, VEMLOR_AVX512, __m512i, _mm512_)

// Every group of 16 columns, 64 entries at a time, so that each line of out
// is written whole before the next.
VEMLOR_AVX512 void transposeAvx512(const uint8_t* const* cols, size_t ncols, size_t n, uint8_t* out, size_t stride,
                                   size_t& e)
{
    __m512i a[16];
    for (; e < n; e += 64) {
        // The last block reads only the entries there are and writes only
        // their rows.
        const size_t left = std::min<size_t>(64, n - e);
        const __mmask64 k = firstBits(left);
        for (size_t g = 0; g < ncols; g += 16) {
            for (int c = 0; c < 16; ++c)
                a[c] = left == 64 ? _mm512_loadu_si512(cols[g + c] + e) : _mm512_maskz_loadu_epi8(k, cols[g + c] + e);
            transpose512(a);
            uint8_t* o = out + e * stride + g;
            auto put = [&](size_t row, __m128i v) VEMLOR_AVX512 {
                if (row < left) _mm_storeu_si128(reinterpret_cast<__m128i*>(o + row * stride), v);
            };
            for (int r = 0; r < 16; ++r) {
                put((size_t)r, _mm512_extracti32x4_epi32(a[r], 0));
                put((size_t)(16 + r), _mm512_extracti32x4_epi32(a[r], 1));
                put((size_t)(32 + r), _mm512_extracti32x4_epi32(a[r], 2));
                put((size_t)(48 + r), _mm512_extracti32x4_epi32(a[r], 3));
            }
        }
    }
}

void transposeSse2(const uint8_t* const* cols, size_t ncols, size_t n, uint8_t* out, size_t stride, size_t& e)
{
    __m128i a[16];
    for (; e + 16 <= n; e += 16)
        for (size_t g = 0; g < ncols; g += 16) {
            for (int c = 0; c < 16; ++c) a[c] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cols[g + c] + e));
            transpose128(a);
            for (int k = 0; k < 16; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (e + k) * stride + g), a[k]);
        }
}

// A 256-entry byte table in four registers, looked up by 64 indices.
struct Table256 {
    __m512i t[4];
};

VEMLOR_AVX512 inline Table256 loadTable(const uint8_t* t)
{
    Table256 r;
    for (int i = 0; i < 4; ++i) r.t[i] = _mm512_loadu_si512(t + 64 * i);
    return r;
}

VEMLOR_AVX512 inline __m512i lookup(const Table256& t, __m512i idx)
{
    const __m512i lo = _mm512_permutex2var_epi8(t.t[0], idx, t.t[1]);
    const __m512i hi = _mm512_permutex2var_epi8(t.t[2], idx, t.t[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(idx), lo, hi);
}


VEMLOR_AVX512 void stepRowAvx512(const uint8_t* a, const uint8_t* b, const uint8_t* off, size_t n, uint8_t* out)
{
    uint8_t pos[256], neg[256];
    for (int m = 0; m < 256; ++m) pos[m] = off[255 + m], neg[m] = off[255 - m];
    const Table256 tp = loadTable(pos), tn = loadTable(neg);
    for (size_t i = 0; i < n; i += 64) {
        const __mmask64 k = firstBits(n - i);
        const __m512i va = _mm512_maskz_loadu_epi8(k, a + i), vb = _mm512_maskz_loadu_epi8(k, b + i);
        const __m512i d = _mm512_sub_epi8(_mm512_max_epu8(va, vb), _mm512_min_epu8(va, vb));
        const __mmask64 down = _mm512_cmplt_epu8_mask(vb, va);
        const __m512i t = _mm512_mask_blend_epi8(down, lookup(tp, d), lookup(tn, d));
        _mm512_mask_storeu_epi8(out + i, k, _mm512_add_epi8(va, t));
    }
}

VEMLOR_AVX512 void pickColumnsAvx512(const uint8_t* row, const PickChunk* chunks, const uint8_t* perm, size_t count,
                                     uint8_t* out)
{
    for (size_t k = 0; k < count; ++k) {
        const PickChunk& c = chunks[k];
        const __m512i v = _mm512_loadu_si512(row + c.base);
        const __m512i p = _mm512_permutexvar_epi8(_mm512_loadu_si512(perm + 64 * k), v);
        if (c.mask == ~(uint64_t)0)
            _mm512_storeu_si512(out + c.out, p);
        else
            _mm512_mask_storeu_epi8(out + c.out, c.mask, p);
    }
}

VEMLOR_AVX512 void paintGreyAvx512(const uint8_t* idx, size_t n, const uint64_t* mask, uint32_t* out)
{
    // Byte 4j + l of each 128-bit lane l: the index of pixel 4l + j, thrice,
    // then the opaque alpha.
    const __m512i spread = _mm512_set_epi8(
        -1, 15, 15, 15, -1, 14, 14, 14, -1, 13, 13, 13, -1, 12, 12, 12, -1, 11, 11, 11, -1, 10, 10, 10, -1, 9, 9, 9,
        -1, 8, 8, 8, -1, 7, 7, 7, -1, 6, 6, 6, -1, 5, 5, 5, -1, 4, 4, 4, -1, 3, 3, 3, -1, 2, 2, 2, -1, 1, 1, 1, -1,
        0, 0, 0);
    const __m512i alpha = _mm512_set1_epi32((int)0xFF000000u);
    for (size_t i = 0; i < n; i += 16) {
        const size_t left = n - i;
        __mmask16 k = left >= 16 ? (__mmask16)0xFFFF : (__mmask16)((1u << left) - 1);
        if (mask) k &= (__mmask16)(mask[i / 64] >> (i % 64));
        const bool all = k == 0xFFFF;
        const __m128i v = all ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(idx + i)) : _mm_maskz_loadu_epi8(k, idx + i);
        const __m512i x = _mm512_or_si512(_mm512_shuffle_epi8(_mm512_broadcast_i32x4(v), spread), alpha);
        if (all)
            _mm512_storeu_si512(out + i, x);
        else
            _mm512_mask_storeu_epi32(out + i, k, x);
    }
}

// Sixteen pixels (or those of mask k) to out.
VEMLOR_AVX512 inline void putSixteen(uint32_t* out, __mmask16 k, __m512i px)
{
    if (k == 0xFFFF)
        _mm512_storeu_si512(out, px);
    else if (k)
        _mm512_mask_storeu_epi32(out, k, px);
}

// 64 pixels at a time: the indices are first put in the order in which the
// byte and word interleaves of each 128-bit lane (blue with green, red with
// the opaque alpha, then the pairs) give whole pixels in column order:
// position 16l + 4q + i takes index 16q + 4l + i.
VEMLOR_AVX512 void paintColourAvx512(const uint8_t* idx, size_t n, const Palette& pal, const uint64_t* mask,
                                     uint32_t* out)
{
    const Table256 tb = loadTable(pal.plane[0]), tg = loadTable(pal.plane[1]), tr = loadTable(pal.plane[2]);
    alignas(64) uint8_t order[64];
    for (int l = 0; l < 4; ++l)
        for (int q = 0; q < 4; ++q)
            for (int i = 0; i < 4; ++i) order[16 * l + 4 * q + i] = (uint8_t)(16 * q + 4 * l + i);
    const __m512i perm = _mm512_load_si512(order), alpha = _mm512_set1_epi8((char)0xFF);
    for (size_t i = 0; i < n; i += 64) {
        __mmask64 k = firstBits(n - i);
        if (mask) k &= mask[i / 64];
        if (!k) continue;
        const __m512i raw = ~k ? _mm512_maskz_loadu_epi8(k, idx + i) : _mm512_loadu_si512(idx + i);
        const __m512i v = _mm512_permutexvar_epi8(perm, raw);
        const __m512i b = lookup(tb, v), g = lookup(tg, v), r = lookup(tr, v);
        const __m512i bgLo = _mm512_unpacklo_epi8(b, g), bgHi = _mm512_unpackhi_epi8(b, g);
        const __m512i raLo = _mm512_unpacklo_epi8(r, alpha), raHi = _mm512_unpackhi_epi8(r, alpha);
        putSixteen(out + i, (__mmask16)k, _mm512_unpacklo_epi16(bgLo, raLo));
        putSixteen(out + i + 16, (__mmask16)(k >> 16), _mm512_unpackhi_epi16(bgLo, raLo));
        putSixteen(out + i + 32, (__mmask16)(k >> 32), _mm512_unpacklo_epi16(bgHi, raHi));
        putSixteen(out + i + 48, (__mmask16)(k >> 48), _mm512_unpackhi_epi16(bgHi, raHi));
    }
}

VEMLOR_TRANSPOSE16(transpose256, VEMLOR_AVX2, __m256i, _mm256_)

// As transposeAvx512, 32 entries at a time: the low lanes transpose the
// first 16, the high lanes the next.
VEMLOR_AVX2 void transposeAvx2(const uint8_t* const* cols, size_t ncols, size_t n, uint8_t* out, size_t stride,
                               size_t& e)
{
    __m256i a[16];
    for (; e + 32 <= n; e += 32)
        for (size_t g = 0; g < ncols; g += 16) {
            for (int c = 0; c < 16; ++c) a[c] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols[g + c] + e));
            transpose256(a);
            uint8_t* o = out + e * stride + g;
            for (int r = 0; r < 16; ++r) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + r * stride), _mm256_castsi256_si128(a[r]));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + (16 + r) * stride), _mm256_extracti128_si256(a[r], 1));
            }
        }
}

// Byte i: 0xFF where bit i of m is set, else 0.
VEMLOR_AVX2 inline __m256i byteMask(uint32_t m)
{
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3,
                                            3, 3, 3, 3, 3, 3, 3);
    const __m256i bit = _mm256_set1_epi64x((long long)0x8040201008040201ull);
    const __m256i v = _mm256_shuffle_epi8(_mm256_set1_epi32((int)m), spread);
    return _mm256_cmpeq_epi8(_mm256_and_si256(v, bit), bit);
}

// Byte i: s[p[i] / 16] byte p[i] % 16, for p[i] below 64, with each of the
// four 16-byte parts of the source in both lanes of s[part] (the byte
// shuffle does not cross lanes).
VEMLOR_AVX2 inline __m256i pick32(const __m256i* s, __m256i p)
{
    const __m256i part = _mm256_and_si256(_mm256_srli_epi16(p, 4), _mm256_set1_epi8(3));
    __m256i r = _mm256_shuffle_epi8(s[0], p);
    for (int j = 1; j < 4; ++j)
        r = _mm256_blendv_epi8(r, _mm256_shuffle_epi8(s[j], p), _mm256_cmpeq_epi8(part, _mm256_set1_epi8((char)j)));
    return r;
}

// There is no byte-masked store: a half of a chunk with a partial mask is
// blended into what out holds.
VEMLOR_AVX2 void pickColumnsAvx2(const uint8_t* row, const PickChunk* chunks, const uint8_t* perm, size_t count,
                                 uint8_t* out)
{
    for (size_t k = 0; k < count; ++k) {
        const PickChunk& c = chunks[k];
        __m256i s[4];
        for (int j = 0; j < 4; ++j)
            s[j] = _mm256_broadcastsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c.base + 16 * j)));
        for (int h = 0; h < 2; ++h) {
            const uint32_t m = (uint32_t)(c.mask >> (32 * h));
            if (!m) continue;
            const __m256i v = pick32(s, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(perm + 64 * k + 32 * h)));
            __m256i* o = reinterpret_cast<__m256i*>(out + c.out + 32 * h);
            _mm256_storeu_si256(o, m == ~0u ? v : _mm256_blendv_epi8(_mm256_loadu_si256(o), v, byteMask(m)));
        }
    }
}

// The pixels of the bits of k (one a pixel) of eight to out.
VEMLOR_AVX2 inline void putEight(uint32_t* out, unsigned k, __m256i px)
{
    if (k == 0xFF) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), px);
    } else if (k) {
        const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
        const __m256i m = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32((int)k), bit), bit);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(out), m, px);
    }
}

// Sixteen pixels at a time: the grey ramp spreads each index over blue,
// green and red, any other palette is looked up colour by colour (a gather
// instruction takes twice as long on the processors measured).
template <bool Grey>
VEMLOR_AVX2 void paintAvx2(const uint8_t* idx, size_t n, const Palette& pal, const uint64_t* mask, uint32_t* out)
{
    // Byte 4j + b of lane l: the index of pixel 4l + j for the three colour
    // bytes b, none (zero) for the alpha; hi does the same for pixels 8 on.
    const __m256i lo = _mm256_setr_epi8(0, 0, 0, -1, 1, 1, 1, -1, 2, 2, 2, -1, 3, 3, 3, -1, 4, 4, 4, -1, 5, 5, 5, -1,
                                        6, 6, 6, -1, 7, 7, 7, -1);
    const __m256i hi = _mm256_add_epi8(lo, _mm256_set1_epi32(0x00080808));
    const __m256i alpha = _mm256_set1_epi32((int)0xFF000000u);
    const uint32_t* colour = pal.colour;
    auto eight = [&](uint64_t w) VEMLOR_AVX2 {
        return _mm256_setr_epi32((int)colour[w & 255], (int)colour[(w >> 8) & 255], (int)colour[(w >> 16) & 255],
                                 (int)colour[(w >> 24) & 255], (int)colour[(w >> 32) & 255],
                                 (int)colour[(w >> 40) & 255], (int)colour[(w >> 48) & 255], (int)colour[w >> 56]);
    };
    auto sixteen = [&](__m128i v, unsigned k, uint32_t* o) VEMLOR_AVX2 {
        __m256i a, b;
        if (Grey) {
            const __m256i both = _mm256_broadcastsi128_si256(v);
            a = _mm256_or_si256(_mm256_shuffle_epi8(both, lo), alpha);
            b = _mm256_or_si256(_mm256_shuffle_epi8(both, hi), alpha);
        } else {
            a = eight((uint64_t)_mm_cvtsi128_si64(v));
            b = eight((uint64_t)_mm_extract_epi64(v, 1));
        }
        if (k == 0xFFFF) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), a);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 8), b);
        } else {
            putEight(o, k & 0xFF, a);
            putEight(o + 8, k >> 8, b);
        }
    };
    auto bits = [&](size_t i) { return mask ? (unsigned)(mask[i / 64] >> (i % 64)) & 0xFFFF : 0xFFFF; };
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
        if (const unsigned k = bits(i)) sixteen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(idx + i)), k, out + i);
    if (i < n) {  // idx is readable only up to n: the last few through a copy
        alignas(16) uint8_t part[16] = {};
        std::memcpy(part, idx + i, n - i);
        if (const unsigned k = bits(i) & ((1u << (n - i)) - 1))
            sixteen(_mm_load_si128(reinterpret_cast<const __m128i*>(part)), k, out + i);
    }
}

// A 256-entry byte table as sixteen parts of 16 entries, each in both
// lanes, looked up by 32 indices: the byte shuffle picks the entry of every
// part, and four rounds of blends by the index's upper bits keep its part's.
struct Parts256 {
    __m256i p[16];
};

VEMLOR_AVX2 inline __m256i lookup(const Parts256& t, __m256i idx)
{
    const __m256i low = _mm256_and_si256(idx, _mm256_set1_epi8(15));
    __m256i r[16];
    for (int j = 0; j < 16; ++j) r[j] = _mm256_shuffle_epi8(t.p[j], low);
    // The blend takes the top bit of each byte: index bit 4 + s shifted there.
    for (int s = 0, m = 16; s < 4; ++s, m /= 2) {
        const __m256i sel = _mm256_slli_epi16(idx, 3 - s);
        for (int j = 0; j < m / 2; ++j) r[j] = _mm256_blendv_epi8(r[2 * j], r[2 * j + 1], sel);
    }
    return r[0];
}

// As stepRowAvx512, 32 columns at a time.
VEMLOR_AVX2 void stepRowAvx2(const uint8_t* a, const uint8_t* b, const uint8_t* off, size_t n, uint8_t* out)
{
    // pos[m] = off[255 + m] and neg[m] = off[255 - m]: a part of neg is a
    // run of off backwards.
    Parts256 pos, neg;
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    for (int j = 0; j < 16; ++j) {
        pos.p[j] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(off + 255 + 16 * j)));
        const __m128i back = _mm_loadu_si128(reinterpret_cast<const __m128i*>(off + 240 - 16 * j));
        neg.p[j] = _mm256_broadcastsi128_si256(_mm_shuffle_epi8(back, reverse));
    }
    auto row = [&](const uint8_t* pa, const uint8_t* pb, uint8_t* o) VEMLOR_AVX2 {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pa));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pb));
        const __m256i lo = _mm256_min_epu8(va, vb), d = _mm256_sub_epi8(_mm256_max_epu8(va, vb), lo);
        // Where a equals b both tables give off[255].
        const __m256i down = _mm256_cmpeq_epi8(lo, vb);
        const __m256i t = _mm256_blendv_epi8(lookup(pos, d), lookup(neg, d), down);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_add_epi8(va, t));
    };
    size_t i = 0;
    for (; i + 32 <= n; i += 32) row(a + i, b + i, out + i);
    if (i < n) {  // the last few through copies
        uint8_t pa[32] = {}, pb[32] = {}, o[32];
        std::memcpy(pa, a + i, n - i);
        std::memcpy(pb, b + i, n - i);
        row(pa, pb, o);
        std::memcpy(out + i, o, n - i);
    }
}
#endif

}  // namespace

void transpose(const uint8_t* const* cols, size_t ncols, size_t n, uint8_t* out, size_t stride)
{
    size_t e = 0;
#if VEMLOR_X86
    const Forms f = forms();
    if (f == Forms::Avx512) transposeAvx512(cols, ncols, n, out, stride, e);
    if (f == Forms::Avx2) transposeAvx2(cols, ncols, n, out, stride, e);
    // Not in the forced plain forms, but on any processor otherwise.
    if (widestAllowed != Forms::Plain) transposeSse2(cols, ncols, n, out, stride, e);
#endif
    for (; e < n; ++e) {
        uint8_t* o = out + e * stride;
        for (size_t c = 0; c < ncols; ++c) o[c] = cols[c][e];
    }
}

void stepRow(const uint8_t* a, const uint8_t* b, const uint8_t* off, size_t n, uint8_t* out)
{
#if VEMLOR_X86
    switch (forms()) {
    case Forms::Avx512:
        stepRowAvx512(a, b, off, n, out);
        return;
    case Forms::Avx2:
        stepRowAvx2(a, b, off, n, out);
        return;
    case Forms::Plain:
        break;
    }
#endif
    for (size_t c = 0; c < n; ++c) out[c] = (uint8_t)(a[c] + off[b[c] - a[c] + 255]);
}

void pickColumns(const uint8_t* row, const PickChunk* chunks, const uint8_t* perm, size_t count, uint8_t* out)
{
#if VEMLOR_X86
    switch (forms()) {
    case Forms::Avx512:
        pickColumnsAvx512(row, chunks, perm, count, out);
        return;
    case Forms::Avx2:
        pickColumnsAvx2(row, chunks, perm, count, out);
        return;
    case Forms::Plain:
        break;
    }
#endif
    for (size_t k = 0; k < count; ++k) {
        const PickChunk& c = chunks[k];
        const uint8_t* src = row + c.base;
        const uint8_t* p = perm + 64 * k;
        for (uint64_t m = c.mask; m; m &= m - 1) {
            const int i = __builtin_ctzll(m);
            out[c.out + i] = src[p[i]];
        }
    }
}

void preparePalette(const unsigned* pal, Palette& out)
{
    out.grey = true;
    for (unsigned i = 0; i < 256; ++i) {
        const uint32_t c = pal[i] | 0xFF000000u;
        out.colour[i] = c;
        out.plane[0][i] = (uint8_t)c;
        out.plane[1][i] = (uint8_t)(c >> 8);
        out.plane[2][i] = (uint8_t)(c >> 16);
        out.grey = out.grey && c == (0xFF000000u | i * 0x010101u);
    }
}

void paintIndices(const uint8_t* idx, size_t n, const Palette& pal, const uint64_t* mask, uint32_t* out)
{
#if VEMLOR_X86
    switch (forms()) {
    case Forms::Avx512:
        if (pal.grey)
            paintGreyAvx512(idx, n, mask, out);
        else
            paintColourAvx512(idx, n, pal, mask, out);
        return;
    case Forms::Avx2:
        (pal.grey ? paintAvx2<true> : paintAvx2<false>)(idx, n, pal, mask, out);
        return;
    case Forms::Plain:
        break;
    }
#endif
    if (!mask) {
        for (size_t c = 0; c < n; ++c) out[c] = pal.colour[idx[c]];
        return;
    }
    for (size_t w = 0; w * 64 < n; ++w)
        for (uint64_t m = mask[w]; m; m &= m - 1) {
            const size_t c = w * 64 + (size_t)__builtin_ctzll(m);
            if (c < n) out[c] = pal.colour[idx[c]];
        }
}

}  // namespace density
