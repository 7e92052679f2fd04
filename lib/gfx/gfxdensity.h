// Variable-density drawing: the palette indices of whole traces, kept between
// paints, and the kernels of the section's row-by-row density sweep. Used by
// the canvas and the section only.
#ifndef VEMLOR_GFXDENSITY_H
#define VEMLOR_GFXDENSITY_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct Ttr;

// clamp(Round(v), lo, hi) for lo <= 0 <= hi: clamping first keeps the
// conversion in range, and NaN rounds to 0 as Round does.
inline int roundClamped(double v, int lo, int hi)
{
    if (!(v == v)) return 0;
    v = v < lo ? lo : (v > hi ? hi : v);
    return (int)(v > 0 ? v + 0.5 : v - 0.5);
}

// Palette index of an amplitude: Round(amp * gain) + 128 held to 0..255. A
// missing sample (amplitude 0) is 128 at any gain.
inline int colourIndex(float amp, double gain)
{
    const int v = roundClamped((double)amp * gain, -200, 200) + 128;
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

const uint8_t kMissingIndex = 128;

namespace density {

// The vector kernels below (and colourIndexRun) come in forms for several
// instruction sets, chosen at run time from what the processor has: Avx512
// needs AVX-512 with VBMI, Avx2 needs AVX2, Plain runs anywhere (with SSE2,
// which every x86-64 has, for colourIndexRun, and for the transpose unless
// forced). Tests and benchmarks force narrower forms, so that every form
// can be compared and timed on a processor that has the widest.
enum class Forms { Plain, Avx2, Avx512 };

// The widest forms this processor runs.
Forms widestForms();
// Later calls take forms no wider than `widest` (nor than the processor
// has); Forms::Avx512, the default, leaves each call the widest it can take.
void forceForms(Forms widest);
// forceForms(Forms::Plain), or back to the default.
void forcePlain(bool plain);
// The forms the calls take now, and a name for them ("plain", "AVX2",
// "AVX-512 VBMI").
Forms forms();
const char* formsName(Forms f);

}  // namespace density

// colourIndex of amp[0 .. n-1] into out, several at a time where the CPU can.
void colourIndexRun(const float* amp, size_t n, double gain, uint8_t* out);

// n / d truncated towards zero, for |n| < 2^24 and d >= 1, by a division in
// double, which is several times cheaper than a 64-bit one and exact here:
// a quotient of 1 or more is at least 1/d > 2^-24 from any integer it is not
// equal to, far beyond the rounding error, and one below 1 stays below 1.
inline int64_t quotient24(int64_t n, int64_t d)
{
    return (int64_t)((double)n / (double)d);
}

// One trace as the density display reads it: palette index idx[k] for its
// sample k (k < ns), its delay in samples, and whether it has a header (the
// bands at a trace without one are not drawn).
struct DensityTrace {
    const uint8_t* idx = nullptr;
    int64_t dly = 0;
    int64_t ns = 0;
    bool hdr = false;
    // The cache's place count (a power of two): traces t and u share a place
    // when (t - u) is a multiple of it.
    size_t places = 0;
    // Changes whenever the cache converts or forgets a trace, to a number no
    // cache has had: a block built from the same pointers at the same
    // version holds the same indices.
    uint64_t version = 0;
};

// The palette indices of the traces a section has drawn, one byte a sample,
// so that a repaint of the same traces at the same gain reads no sample. The
// indices hold while the data source, its generation (bumped by every
// invalidation: new file, reprocessed or rewritten traces) and the gain stay
// the same. At most kMaxTraces traces and about kBudget bytes are kept, one
// place per trace number modulo the place count, so that a look-up costs one
// array access.
class DensityIndexCache
{
public:
    static constexpr size_t kMaxTraces = 2048;
    static constexpr size_t kBudget = size_t(32) << 20;

    // Forgets every trace unless source, generation and gain are those of the
    // traces kept; ns (the source's sample count) sets the number of places.
    void validate(const void* source, uint64_t generation, double gain, int64_t ns);
    void clear();
    // Trace t's indices, read through read(t) and converted when t is not
    // kept. The pointer stays valid until t's place takes another trace (a
    // later get of another trace with the same place).
    DensityTrace get(int64_t t, const std::function<Ttr(int64_t)>& read);
    size_t place(int64_t t) const { return (size_t)t & mask; }

    size_t places() const { return places_.size(); }
    size_t bytes() const;
    // Traces converted since construction.
    int64_t conversions() const { return converted; }

private:
    struct Slot {
        int64_t trace = INT64_MIN;
        int64_t dly = 0;
        bool hdr = false;
        std::vector<uint8_t> idx;
    };
    std::vector<Slot> places_;
    size_t mask = 0;
    const void* src = nullptr;
    uint64_t gen = 0;
    double gain = 0;
    bool any = false;
    int64_t converted = 0;
    uint64_t version = 0;
};

namespace density {

// Kernels of the sweep, each in the forms above.

// Columns cols[0 .. ncols-1] of n bytes each (ncols a multiple of 16),
// transposed: out[e * stride + c] = cols[c][e].
void transpose(const uint8_t* const* cols, size_t ncols, size_t n, uint8_t* out, size_t stride);

// out[c] = (a[c] + off[b[c] - a[c] + 255]) & 255 for c < n: one row inside a
// map segment from the rows of its two ends (off holds 511 entries).
void stepRow(const uint8_t* a, const uint8_t* b, const uint8_t* off, size_t n, uint8_t* out);

// The one-column pixels of one row, 64 columns at a time: chunk k puts
// row[base + perm[64k + i]] on column out + i for every bit i of its mask
// (perm entries below 64); the columns outside the mask keep their bytes.
// row must be readable 64 bytes past every base, and out readable and
// writable 64 bytes past every chunk's out.
struct PickChunk {
    int64_t out, base;
    uint64_t mask;
};
void pickColumns(const uint8_t* row, const PickChunk* chunks, const uint8_t* perm, size_t count, uint8_t* out);

// A palette ready for paintIndices: the opaque colours and their blue,
// green and red bytes as three tables, and whether it is the grey ramp.
struct Palette {
    uint32_t colour[256];
    uint8_t plane[3][256];
    bool grey;
};
void preparePalette(const unsigned* pal, Palette& out);

// Pixels of n palette indices, out[c] = colour of idx[c], only where bit c
// of mask (64 bits a word) is set, every pixel when mask is null.
void paintIndices(const uint8_t* idx, size_t n, const Palette& pal, const uint64_t* mask, uint32_t* out);

}  // namespace density

#endif
