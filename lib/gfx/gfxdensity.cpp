#include "gfxdensity.h"

#include "gfxdensity_kernels.h"
#include "seisfile.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if VEMLOR_DENSITY_X86
#include <immintrin.h>  // SSE2, which every x86-64 processor has
#endif

// ---- the table of forms --------------------------------------------------------

namespace density {

namespace {

const Kernels kPlain = {Forms::Plain,       plain::colourIndexRun, plain::transpose,
                        plain::stepRow,     plain::pickColumns,    plain::paintIndices};
#if VEMLOR_DENSITY_X86
const Kernels kAvx2 = {Forms::Avx2,       avx2::colourIndexRun, avx2::transpose,
                       avx2::stepRow,     avx2::pickColumns,    avx2::paintIndices};
const Kernels kAvx512 = {Forms::Avx512,     avx512::colourIndexRun, avx512::transpose,
                         avx512::stepRow,   avx512::pickColumns,    avx512::paintIndices};
#endif

// The table of the forms f, f no wider than the processor has.
const Kernels& table(Forms f)
{
#if VEMLOR_DENSITY_X86
    if (f == Forms::Avx512) return kAvx512;
    if (f == Forms::Avx2) return kAvx2;
#endif
    return kPlain;
}

const Kernels*& active()
{
    static const Kernels* k = &table(widestForms());
    return k;
}

}  // namespace

Forms widestForms()
{
    static const Forms widest = processorHas(Forms::Avx512) ? Forms::Avx512
                                : processorHas(Forms::Avx2) ? Forms::Avx2
                                                            : Forms::Plain;
    return widest;
}

const Kernels& kernels()
{
    return *active();
}

void forceForms(Forms widest)
{
    active() = &table(std::min(widest, widestForms()));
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

// ---- the plain forms -------------------------------------------------------------
//
// On x86-64 these may use SSE2, which every such processor has.

namespace density {

namespace plain {

// NaN becomes 0 before the clamps (as in colourIndex), the rounding adds
// +-0.5 by the sign and truncates, and the final clamp to 0..255 is the
// saturation of the packing to bytes: the same operations in double as the
// scalar rule, two at a time.
void colourIndexRun(const float* amp, size_t n, double gain, uint8_t* out)
{
    size_t i = 0;
#if VEMLOR_DENSITY_X86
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
    for (; i + 8 <= n; i += 8) {
        const __m128i a = _mm_unpacklo_epi64(two(amp + i), two(amp + i + 2));
        const __m128i b = _mm_unpacklo_epi64(two(amp + i + 4), two(amp + i + 6));
        const __m128i w = _mm_add_epi16(_mm_packs_epi32(a, b), mid);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(w, w));
    }
#endif
    for (; i < n; ++i) out[i] = (uint8_t)colourIndex(amp[i], gain);
}

void transpose(const uint8_t* const* cols, size_t ncols, size_t n, uint8_t* out, size_t stride)
{
    transposeFrom(cols, ncols, n, out, stride, 0);
}

#if VEMLOR_DENSITY_X86
VEMLOR_TRANSPOSE16(transpose128, , __m128i, _mm_)
#endif

void transposeFrom(const uint8_t* const* cols, size_t ncols, size_t n, uint8_t* out, size_t stride, size_t e)
{
#if VEMLOR_DENSITY_X86
    __m128i a[16];
    for (; e + 16 <= n; e += 16)
        for (size_t g = 0; g < ncols; g += 16) {
            for (int c = 0; c < 16; ++c) a[c] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cols[g + c] + e));
            transpose128(a);
            for (int k = 0; k < 16; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (e + k) * stride + g), a[k]);
        }
#endif
    for (; e < n; ++e) {
        uint8_t* o = out + e * stride;
        for (size_t c = 0; c < ncols; ++c) o[c] = cols[c][e];
    }
}

void stepRow(const uint8_t* a, const uint8_t* b, const uint8_t* off, size_t n, uint8_t* out)
{
    for (size_t c = 0; c < n; ++c) out[c] = (uint8_t)(a[c] + off[b[c] - a[c] + 255]);
}

void pickColumns(const uint8_t* row, const PickChunk* chunks, const uint8_t* perm, size_t count, uint8_t* out)
{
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

void paintIndices(const uint8_t* idx, size_t n, const Palette& pal, const uint64_t* mask, uint32_t* out)
{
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

}  // namespace plain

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

}  // namespace density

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
    srcNs = ns;
    resize(places_, mask, ns);
}

// As many places as the budget holds traces of `bytes` indices, a power of
// two up to kMaxTraces (one at least, whatever the length). Places are filled
// on demand, so a small file holds only what it has drawn.
void DensityIndexCache::resize(std::vector<Slot>& table, size_t& m, int64_t bytes)
{
    size_t n = kMaxTraces;
    while (n > 1 && (int64_t)n * std::max<int64_t>(bytes, 1) > (int64_t)kBudget) n /= 2;
    if (n != table.size()) {
        table.clear();
        table.shrink_to_fit();
        table.resize(n);
        m = n - 1;
        version = nextVersion();
    }
}

void DensityIndexCache::clear()
{
    for (Slot& s : places_) s.trace = INT64_MIN;
    for (Slot& s : gathered_) s.trace = INT64_MIN;
    any = false;
    version = nextVersion();
}

size_t DensityIndexCache::bytes() const
{
    size_t b = 0;
    for (const Slot& s : places_) b += s.idx.capacity();
    for (const Slot& s : gathered_) b += s.idx.capacity();
    return b;
}

void DensityIndexCache::setEntries(const int* samples, size_t n, uint64_t v)
{
    entries = samples;
    entryCount = samples ? n : 0;
    entriesVersion = v;
    if (gathering()) resize(gathered_, gatherMask, (int64_t)entryCount);
}

bool DensityIndexCache::gathering() const
{
    return entryCount > 0 && entriesVersion != 0 && (int64_t)entryCount * kGather < srcNs;
}

DensityTrace DensityIndexCache::get(int64_t t, uint64_t key, const std::function<Ttr(int64_t)>& read)
{
    if (places_.empty()) validate(src, gen, gain, 0);
    // Indices taken at the map's entries have places of their own, as many
    // as the budget holds of them, and serve that map only.
    const bool gather = gathering() && !gathered_.empty();
    std::vector<Slot>& table = gather ? gathered_ : places_;
    const size_t at = (size_t)key & (gather ? gatherMask : mask);
    Slot& s = table[at];
    if (s.trace != t || (gather && s.entriesFrom != entriesVersion)) {
        const Ttr v = read(t);
        const int64_t ns = v.hdr && v.smp ? v.ns : 0;
        s.trace = t;
        s.hdr = v.hdr != nullptr;
        s.dly = v.dly;
        s.entriesFrom = gather ? entriesVersion : 0;
        if (gather) {
            s.idx.resize(ns > 0 ? entryCount : 0);
            for (size_t e = 0; e < s.idx.size(); ++e) {
                const int64_t k = (int64_t)entries[e] - s.dly;
                s.idx[e] = k >= 0 && k < ns ? (uint8_t)colourIndex(v.smp[k], gain) : kMissingIndex;
            }
        } else {
            s.idx.resize((size_t)std::max<int64_t>(ns, 0));
            if (ns > 0) colourIndexRun(v.smp, (size_t)ns, gain, s.idx.data());
        }
        any = true;
        ++converted;
        version = nextVersion();
    }
    DensityTrace d;
    d.entries = gather ? entries : nullptr;
    d.places = table.size();
    d.place = at;
    d.version = version;
    d.idx = s.idx.data();
    d.ns = (int64_t)s.idx.size();
    d.dly = s.dly;
    d.hdr = s.hdr;
    return d;
}

