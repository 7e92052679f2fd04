// The forms of the density kernels, one namespace an instruction set: the
// plain forms in gfxdensity.cpp, the AVX2 and the AVX-512 ones each in a file
// of their own (gfxdensity_avx2.cpp, gfxdensity_avx512.cpp), where every
// function carries the file's target attribute (VEMLOR_AVX2, VEMLOR_AVX512)
// and no code outside those files does, so that nothing else is ever built
// with their instructions. Only the table of forms in gfxdensity.cpp calls
// them, and only on a processor that has their instruction set.
#ifndef VEMLOR_GFXDENSITY_KERNELS_H
#define VEMLOR_GFXDENSITY_KERNELS_H

#include "gfxdensity.h"

#if defined(__x86_64__)
#define VEMLOR_DENSITY_X86 1
#endif

namespace density {

// What each form needs of the processor: the instruction sets its file is
// compiled for (the target attribute of every function there), and the
// probe that tells whether the processor has them.
#if VEMLOR_DENSITY_X86
#define VEMLOR_AVX2 __attribute__((target("avx2")))
#define VEMLOR_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))
#endif

inline bool processorHas(Forms f)
{
#if VEMLOR_DENSITY_X86
    switch (f) {
    case Forms::Plain:
        return true;
    case Forms::Avx2:
        return __builtin_cpu_supports("avx2");
    case Forms::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
    }
    return false;
#else
    return f == Forms::Plain;
#endif
}

namespace plain {
void colourIndexRun(const float* amp, size_t n, double gain, uint8_t* out);
void transpose(const uint8_t* const* cols, size_t ncols, size_t n, uint8_t* out, size_t stride);
// transpose of the entries e .. n-1 alone: the last ones of a wider form.
void transposeFrom(const uint8_t* const* cols, size_t ncols, size_t n, uint8_t* out, size_t stride, size_t e);
void stepRow(const uint8_t* a, const uint8_t* b, const uint8_t* off, size_t n, uint8_t* out);
void pickColumns(const uint8_t* row, const PickChunk* chunks, const uint8_t* perm, size_t count, uint8_t* out);
void paintIndices(const uint8_t* idx, size_t n, const Palette& pal, const uint64_t* mask, uint32_t* out);
}  // namespace plain

#if VEMLOR_DENSITY_X86
namespace avx2 {
void colourIndexRun(const float* amp, size_t n, double gain, uint8_t* out);
void transpose(const uint8_t* const* cols, size_t ncols, size_t n, uint8_t* out, size_t stride);
void stepRow(const uint8_t* a, const uint8_t* b, const uint8_t* off, size_t n, uint8_t* out);
void pickColumns(const uint8_t* row, const PickChunk* chunks, const uint8_t* perm, size_t count, uint8_t* out);
void paintIndices(const uint8_t* idx, size_t n, const Palette& pal, const uint64_t* mask, uint32_t* out);
}  // namespace avx2

namespace avx512 {
void colourIndexRun(const float* amp, size_t n, double gain, uint8_t* out);
void transpose(const uint8_t* const* cols, size_t ncols, size_t n, uint8_t* out, size_t stride);
void stepRow(const uint8_t* a, const uint8_t* b, const uint8_t* off, size_t n, uint8_t* out);
void pickColumns(const uint8_t* row, const PickChunk* chunks, const uint8_t* perm, size_t count, uint8_t* out);
void paintIndices(const uint8_t* idx, size_t n, const Palette& pal, const uint64_t* mask, uint32_t* out);
}  // namespace avx512

// Whether a gain and the products of floats by it are held in a float well
// enough for the float forms of colourIndexRun.
inline bool floatGain(double gain)
{
    const double a = gain < 0 ? -gain : gain;
    return a == 0 || (a >= 1e-30 && a <= 1e30);
}

// A 16 x 16 byte transpose of a[0..15] in place, per 128-bit lane (so a
// wider register transposes two or four blocks at once): byte k of a[r]
// becomes byte r of a[k]. ATTR is the target attribute of the file, V the
// register type and P the prefix of its intrinsics.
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
#endif

}  // namespace density

#endif
