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

const Runs kRuns = {Forms::Avx512, VEMLOR_SAMPLES_RUNS(run)};

} // namespace avx512
} // namespace segysamples

#endif
