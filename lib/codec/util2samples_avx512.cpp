// The AVX-512 forms of the trace decoders (see util2samples_loops.h).
#include "util2samples_loops.h"

#if VEMLOR_SAMPLES_X86
#include <immintrin.h>

// VEMLOR_SAMPLES_AVX512 on every function of this file.

namespace segysamples {
namespace avx512 {

namespace {

template <int K, bool Swap>
VEMLOR_SAMPLES_AVX512 void run(float* out, const unsigned char* in, int n)
{
    loop<K, Swap>(out, in, n);
}

} // namespace

// Only the 64-bit integers gain over the AVX2 forms: AVX-512 converts them
// to floats in one instruction. Every other kind keeps its AVX2 form.
constexpr Runs runs()
{
    Runs r = {Forms::Avx512, {}};
    r.run[KInt64][0] = run<KInt64, false>;
    r.run[KInt64][1] = run<KInt64, true>;
    r.run[KUint64][0] = run<KUint64, false>;
    r.run[KUint64][1] = run<KUint64, true>;
    return r;
}

const Runs kRuns = runs();

} // namespace avx512
} // namespace segysamples

#endif
