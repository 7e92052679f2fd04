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

} // namespace

const Runs kRuns = {Forms::Avx2, VEMLOR_SAMPLES_RUNS(run)};

} // namespace avx2
} // namespace segysamples

#endif
