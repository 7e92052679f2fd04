// Shared by the furlib tests: a reproducible trace of random samples.
#ifndef VEMLOR_FURLIB_TESTUTIL_H
#define VEMLOR_FURLIB_TESTUTIL_H

#include <random>
#include <vector>

// n samples in [-1, 1], the same for the same seed.
inline std::vector<float> RandomTrace(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v)
        x = d(gen);
    return v;
}

#endif
