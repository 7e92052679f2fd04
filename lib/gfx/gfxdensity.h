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
    // The cache's place count (a power of two) and the trace's place: traces
    // of one place push each other out.
    size_t places = 0;
    size_t place = 0;
    // Changes whenever the cache converts or forgets a trace, to a number no
    // cache has had: a block built from the same pointers at the same
    // version holds the same indices.
    uint64_t version = 0;
    // Not null: the indices were taken at these samples of the map alone,
    // idx[e] for the map's entry e (ns entries; a sample off the trace is
    // kMissingIndex), as for a section zoomed far out.
    const int* entries = nullptr;
};

// The palette indices of the traces a section has drawn, one byte a sample,
// so that a repaint of the same traces at the same gain reads no sample. The
// indices hold while the data source, its generation (bumped by every
// invalidation: new file, reprocessed or rewritten traces) and the gain stay
// the same. At most kMaxTraces traces and about kBudget bytes are kept, each
// at the place its caller names (modulo the place count), so that a look-up
// costs one array access. Where the map reads the traces far more sparsely
// than kGather samples an entry, their indices are taken at the map's samples
// alone, in places of their own as many as the budget holds of those: a long
// trace then costs its entries, not its length.
class DensityIndexCache
{
public:
    static constexpr size_t kMaxTraces = 2048;
    static constexpr size_t kBudget = size_t(32) << 20;
    static constexpr int64_t kGather = 8;

    // Forgets every trace unless source, generation and gain are those of the
    // traces kept; ns (the source's sample count) sets the number of places.
    void validate(const void* source, uint64_t generation, double gain, int64_t ns);
    // The map of the draws to come: the sample of each of its n entries;
    // version changes whenever the map does.
    void setEntries(const int* samples, size_t n, uint64_t version);
    void clear();
    // Trace t's indices at place key (modulo the place count), read through
    // read(t) and converted when that place does not hold t. The pointer
    // stays valid until the place takes another trace (a later get of
    // another trace with the same place). A caller keeps the traces of one
    // draw at places of their own where it can: by trace number, or by
    // column where the traces drawn lie far apart.
    DensityTrace get(int64_t t, uint64_t key, const std::function<Ttr(int64_t)>& read);
    size_t place(uint64_t key) const { return (size_t)key & mask; }

    size_t places() const { return places_.size(); }
    size_t bytes() const;
    // Traces converted since construction.
    int64_t conversions() const { return converted; }

private:
    struct Slot {
        int64_t trace = INT64_MIN;
        int64_t dly = 0;
        bool hdr = false;
        uint64_t entriesFrom = 0;  // the map version the indices were taken at; 0 the whole trace
        std::vector<uint8_t> idx;
    };
    void resize(std::vector<Slot>& table, size_t& m, int64_t bytes);
    bool gathering() const;
    std::vector<Slot> places_;
    // The traces taken at the map's entries alone, and that map.
    std::vector<Slot> gathered_;
    size_t gatherMask = 0;
    const int* entries = nullptr;
    size_t entryCount = 0;
    uint64_t entriesVersion = 0;
    int64_t srcNs = 0;
    size_t mask = 0;
    const void* src = nullptr;
    uint64_t gen = 0;
    double gain = 0;
    bool any = false;
    int64_t converted = 0;
    uint64_t version = 0;
};

namespace density {

// ---- the kernels of the sweep ------------------------------------------------
//
// Every kernel comes in forms for several instruction sets, each form giving
// the plain form's result to the bit: Avx512 needs AVX-512 (F, BW, VL) with
// VBMI, Avx2 needs AVX2, Plain runs anywhere. The forms of one instruction
// set are taken together, from one table, chosen once from what the
// processor has; tests and benchmarks may force narrower forms, so that
// every form can be compared and timed on a processor that has the widest.
enum class Forms { Plain, Avx2, Avx512 };

// The one-column pixels of one row, 64 columns at a time: chunk k puts
// row[base + perm[64k + i]] on column out + i for every bit i of its mask
// (perm entries below 64); the columns outside the mask keep their bytes.
// row must be readable 64 bytes past every base, and out readable and
// writable 64 bytes past every chunk's out.
struct PickChunk {
    int64_t out, base;
    uint64_t mask;
};

// A palette ready for paintIndices: the opaque colours and their blue,
// green and red bytes as three tables, and whether it is the grey ramp.
struct Palette {
    uint32_t colour[256];
    uint8_t plane[3][256];
    bool grey;
};

// One form of every kernel; what each computes is said at its free form
// below.
struct Kernels {
    Forms forms;
    void (*colourIndexRun)(const float* amp, size_t n, double gain, uint8_t* out);
    void (*transpose)(const uint8_t* const* cols, size_t ncols, size_t n, uint8_t* out, size_t stride);
    void (*stepRow)(const uint8_t* a, const uint8_t* b, const uint8_t* off, size_t n, uint8_t* out);
    void (*pickColumns)(const uint8_t* row, const PickChunk* chunks, const uint8_t* perm, size_t count,
                        uint8_t* out);
    void (*paintIndices)(const uint8_t* idx, size_t n, const Palette& pal, const uint64_t* mask, uint32_t* out);
};

// The kernels every call takes: the widest forms of this processor, unless
// forceForms chose others.
const Kernels& kernels();
// The widest forms this processor runs.
Forms widestForms();
// Later calls take the forms `widest`, or the widest this processor has
// when it has not those. Not while another thread draws: for tests and
// benchmarks.
void forceForms(Forms widest);
// The forms the calls take now, and a name for them ("plain", "AVX2",
// "AVX-512 VBMI").
inline Forms forms() { return kernels().forms; }
const char* formsName(Forms f);

// Columns cols[0 .. ncols-1] of n bytes each (ncols a multiple of 16),
// transposed: out[e * stride + c] = cols[c][e].
inline void transpose(const uint8_t* const* cols, size_t ncols, size_t n, uint8_t* out, size_t stride)
{
    kernels().transpose(cols, ncols, n, out, stride);
}

// out[c] = (a[c] + off[b[c] - a[c] + 255]) & 255 for c < n: one row inside a
// map segment from the rows of its two ends (off holds 511 entries).
inline void stepRow(const uint8_t* a, const uint8_t* b, const uint8_t* off, size_t n, uint8_t* out)
{
    kernels().stepRow(a, b, off, n, out);
}

// The chunks' one-column pixels (see PickChunk) from row to out.
inline void pickColumns(const uint8_t* row, const PickChunk* chunks, const uint8_t* perm, size_t count,
                        uint8_t* out)
{
    kernels().pickColumns(row, chunks, perm, count, out);
}

void preparePalette(const unsigned* pal, Palette& out);

// Pixels of n palette indices, out[c] = colour of idx[c], only where bit c
// of mask (64 bits a word) is set, every pixel when mask is null.
inline void paintIndices(const uint8_t* idx, size_t n, const Palette& pal, const uint64_t* mask, uint32_t* out)
{
    kernels().paintIndices(idx, n, pal, mask, out);
}

}  // namespace density

// colourIndex of amp[0 .. n-1] into out, several at a time where the
// processor can.
inline void colourIndexRun(const float* amp, size_t n, double gain, uint8_t* out)
{
    density::kernels().colourIndexRun(amp, n, gain, out);
}
#endif
