// The AVX2 forms of the density kernels (see gfxdensity_kernels.h).
#include "gfxdensity_kernels.h"

#if VEMLOR_DENSITY_X86
#include <immintrin.h>

#include <cstring>

// VEMLOR_AVX2 on every function of this file, lambdas included.

namespace density {

namespace {

// Indices in float, sixteen a group, where that gives the indices of the
// products in double: the two products differ by less than 2e-5 while the
// index is not saturated (|amp * gain| <= 130), so they round alike unless
// the float one lies within 1e-4 of a half; such a group (rare), or one
// holding NaN, is left to the plain form, in double. Only the upper clamp is
// done in float, to keep the conversion to integers in range: below -128 the
// saturations of the packing to words and then to bytes give index 0 as the
// lower clamp would (a product below -2^31 converts to the most negative
// integer), and an infinite product fails the distance test.
VEMLOR_AVX2 void colourIndexRunFloat(const float* amp, size_t n, double gain, uint8_t* out)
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
            plain::colourIndexRun(amp + i, 16, gain, out + i);
            continue;
        }
        // The packing interleaves the two registers by 128-bit lanes; the
        // permutation puts the sixteen words back in order.
        const __m256i w = _mm256_add_epi16(_mm256_permute4x64_epi64(_mm256_packs_epi32(r[0], r[1]), 0xD8), mid);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packus_epi16(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1)));
    }
    plain::colourIndexRun(amp + i, n - i, gain, out + i);
}

VEMLOR_TRANSPOSE16(transpose256, VEMLOR_AVX2, __m256i, _mm256_)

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
VEMLOR_AVX2 void paint(const uint8_t* idx, size_t n, const Palette& pal, const uint64_t* mask, uint32_t* out)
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
    auto bits = [&](size_t i) VEMLOR_AVX2 { return mask ? (unsigned)(mask[i / 64] >> (i % 64)) & 0xFFFF : 0xFFFF; };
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

}  // namespace

namespace avx2 {

// Gains too large or too small for a float take the plain form.
VEMLOR_AVX2 void colourIndexRun(const float* amp, size_t n, double gain, uint8_t* out)
{
    (floatGain(gain) ? colourIndexRunFloat : plain::colourIndexRun)(amp, n, gain, out);
}

// 32 entries at a time, every group of 16 columns: the low lanes transpose
// the first 16 entries, the high lanes the next.
VEMLOR_AVX2 void transpose(const uint8_t* const* cols, size_t ncols, size_t n, uint8_t* out, size_t stride)
{
    __m256i a[16];
    size_t e = 0;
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
    plain::transposeFrom(cols, ncols, n, out, stride, e);
}

// 32 columns at a time.
VEMLOR_AVX2 void stepRow(const uint8_t* a, const uint8_t* b, const uint8_t* off, size_t n, uint8_t* out)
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

// There is no byte-masked store: a half of a chunk with a partial mask is
// blended into what out holds.
VEMLOR_AVX2 void pickColumns(const uint8_t* row, const PickChunk* chunks, const uint8_t* perm, size_t count,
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

VEMLOR_AVX2 void paintIndices(const uint8_t* idx, size_t n, const Palette& pal, const uint64_t* mask, uint32_t* out)
{
    (pal.grey ? paint<true> : paint<false>)(idx, n, pal, mask, out);
}

}  // namespace avx2

}  // namespace density
#endif
