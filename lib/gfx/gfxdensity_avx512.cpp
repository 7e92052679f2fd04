// The AVX-512 forms of the density kernels (see gfxdensity_kernels.h).
#include "gfxdensity_kernels.h"

#if VEMLOR_DENSITY_X86
#include <immintrin.h>

#include <algorithm>

// VEMLOR_AVX512 on every function of this file, lambdas included.

// GCC 12 takes the operand that many AVX-512 intrinsics leave undefined on
// purpose (the pass-through register of their unmasked forms) for a variable
// used uninitialised: a false alarm, silenced only around the kernels where
// it is raised.
// Clang has no such warning (and warns of the unknown name).
#if defined(__clang__)
#define VEMLOR_UNDEFINED_OPERANDS_BEGIN
#define VEMLOR_UNDEFINED_OPERANDS_END
#else
#define VEMLOR_UNDEFINED_OPERANDS_BEGIN \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define VEMLOR_UNDEFINED_OPERANDS_END _Pragma("GCC diagnostic pop")
#endif

namespace density {

namespace {

VEMLOR_AVX512 inline __mmask64 firstBits(size_t k)
{
    return k >= 64 ? ~(__mmask64)0 : (((__mmask64)1 << k) - 1);
}

VEMLOR_TRANSPOSE16(transpose512, VEMLOR_AVX512, __m512i, _mm512_)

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

VEMLOR_UNDEFINED_OPERANDS_BEGIN
VEMLOR_AVX512 void paintGrey(const uint8_t* idx, size_t n, const uint64_t* mask, uint32_t* out)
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
VEMLOR_UNDEFINED_OPERANDS_END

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
VEMLOR_UNDEFINED_OPERANDS_BEGIN
VEMLOR_AVX512 void paintColour(const uint8_t* idx, size_t n, const Palette& pal, const uint64_t* mask, uint32_t* out)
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
VEMLOR_UNDEFINED_OPERANDS_END

}  // namespace

namespace avx512 {

// Indices in float, as in the AVX2 form, but clamped to -128 .. 127 first,
// which saturates at the same indices as the clamps of the scalar rule: the
// rounded value plus 128 is the index. Gains too large or too small for a
// float take the plain form.
VEMLOR_UNDEFINED_OPERANDS_BEGIN
VEMLOR_AVX512 void colourIndexRun(const float* amp, size_t n, double gain, uint8_t* out)
{
    if (!floatGain(gain)) {
        plain::colourIndexRun(amp, n, gain, out);
        return;
    }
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
            plain::colourIndexRun(amp + i, 16, gain, out + i);
            continue;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm512_cvtepi32_epi8(_mm512_add_epi32(_mm512_cvtps_epi32(r), mid)));
    }
    plain::colourIndexRun(amp + i, n - i, gain, out + i);
}
VEMLOR_UNDEFINED_OPERANDS_END

// Every group of 16 columns, 64 entries at a time, so that each line of out
// is written whole before the next.
VEMLOR_UNDEFINED_OPERANDS_BEGIN
VEMLOR_AVX512 void transpose(const uint8_t* const* cols, size_t ncols, size_t n, uint8_t* out, size_t stride)
{
    __m512i a[16];
    for (size_t e = 0; e < n; e += 64) {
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
VEMLOR_UNDEFINED_OPERANDS_END

VEMLOR_AVX512 void stepRow(const uint8_t* a, const uint8_t* b, const uint8_t* off, size_t n, uint8_t* out)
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

VEMLOR_UNDEFINED_OPERANDS_BEGIN
VEMLOR_AVX512 void pickColumns(const uint8_t* row, const PickChunk* chunks, const uint8_t* perm, size_t count,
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
VEMLOR_UNDEFINED_OPERANDS_END

VEMLOR_AVX512 void paintIndices(const uint8_t* idx, size_t n, const Palette& pal, const uint64_t* mask, uint32_t* out)
{
    if (pal.grey)
        paintGrey(idx, n, mask, out);
    else
        paintColour(idx, n, pal, mask, out);
}

}  // namespace avx512

}  // namespace density
#endif
