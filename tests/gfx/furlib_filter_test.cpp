// FFT, filters, spectra, Hilbert transform, phase rotation, convolution and
// the parabolic sine and cosine.
#include "furlib.h"
#include "furlib_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
// NaN and infinity feed the rejection tables below, where each must return -1 and leave the output
// buffer as it was.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using cvec = std::vector<std::complex<double>>;

// Direct transform in double: X[k] = 1/sqrt(N) sum x[m] e^(sign 2 pi i k m / N).
cvec Dft(const cvec& x, int sign)
{
    const size_t N = x.size();
    cvec X(N);
    // Each output bin sums all N inputs, O(N^2), which the lengths up to 1024 used here keep
    // affordable.
    for (size_t k = 0; k < N; ++k) {
        std::complex<double> s = 0;
        // k*m is reduced modulo N before scaling so the angle stays below 2 pi; for N = 256 and k
        // = m = 255 the product 65025 becomes 1.
        for (size_t m = 0; m < N; ++m)
            s += x[m] * std::polar(1.0, sign * 2 * kPi * double((k * m) % N) / double(N));
        // The 1/sqrt(N) on both signs makes the two directions exact inverses, the scaling the FFT
        // test expects from FastFourierTransformation either way.
        X[k] = s / std::sqrt(double(N));
    }
    return X;
}

// The filter applied the long way: zero-padded transform, weights w(k) on
// bins k and N - k, inverse transform.
template <class W>
std::vector<float> DirectFilter(const std::vector<float>& in, int N, W w)
{
    // x holds zeros past in.size(), so in.size() must not exceed N; 1000 samples land in 1024
    // bins, the padding the tests expect.
    cvec x(static_cast<size_t>(N));
    for (size_t i = 0; i < in.size(); ++i)
        x[i] = in[i];
    cvec X = Dft(x, +1);
    // Bins k and N - k get the same weight, keeping the spectrum conjugate-symmetric so the
    // inverse is real; bins 0 and N/2 have no separate mirror. For N = 1024, k = 40 also scales
    // bin 984, while k = 512 scales only itself.
    for (int k = 0; k <= N / 2; ++k) {
        X[k] *= w(k);
        if (k > 0 && k < N / 2)
            X[N - k] *= w(k);
    }
    cvec y = Dft(X, -1);
    std::vector<float> out(in.size());
    // Only the first in.size() samples are returned, dropping the padded tail; the imaginary part
    // holds only rounding and is discarded.
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = static_cast<float>(y[i].real());
    return out;
}

// A cosine of bin cycles over N samples; with n == N and an integer bin its energy sits only in
// bins bin and N - bin, so a filter scales it by the single weight w(bin).
std::vector<float> Tone(int n, int N, double bin, double phase = 0.0)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<float>(std::cos(2 * kPi * bin * i / N + phase));
    return v;
}

// Half-cosine taper from 0 at a to 1 at b when rising, the reverse when falling. Example: Ramp(60,
// 40, 81, true) has c = cos(20 pi / 41) = 0.038, weight 0.481.
double Ramp(double k, double a, double b, bool rising)
{
    const double c = std::cos((k - a) * kPi / (b - a));
    return rising ? 0.5 * (1 - c) : 0.5 * (1 + c);
}

// Largest absolute sample difference over a's length; b must be at least as long.
double MaxDiff(const std::vector<float>& a, const std::vector<float>& b)
{
    double d = 0;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max(d, static_cast<double>(std::fabs(a[i] - b[i])));
    return d;
}

TEST(Fft, MatchesDirectTransformAndRoundTrips)
{
    // 1 and 2 are the smallest powers of two; 256 runs many butterfly stages.
    for (int N : {1, 2, 8, 64, 256}) {
        const std::vector<float> r = RandomTrace(N, 3u + N), i = RandomTrace(N, 5u + N);
        // Each sign is checked against the direct transform of the same sign, then undone with the
        // opposite sign.
        for (int dir : {+1, -1}) {
            std::vector<float> re = r, im = i;
            FastFourierTransformation(re.data(), im.data(), N, dir);
            cvec x(static_cast<size_t>(N));
            for (int k = 0; k < N; ++k)
                x[k] = {r[k], i[k]};
            const cvec X = Dft(x, dir);
            for (int k = 0; k < N; ++k) {
                ASSERT_NEAR(re[k], X[k].real(), 2e-5) << "N " << N << " dir " << dir << " k " << k;
                ASSERT_NEAR(im[k], X[k].imag(), 2e-5) << "N " << N << " dir " << dir << " k " << k;
            }
            // The opposite direction must restore the random input to within 1e-5.
            FastFourierTransformation(re.data(), im.data(), N, -dir);
            EXPECT_LT(MaxDiff(re, r), 1e-5) << N;
            EXPECT_LT(MaxDiff(im, i), 1e-5) << N;
        }
    }
}

TEST(Fft, IgnoresLengthsThatAreNotPowersOfTwo)
{
    // Zero, negative and non-power-of-two lengths; the buffers hold only 8 values and none of them
    // may change for any of these lengths.
    for (int N : {0, -8, 3, 6, 12, 1000}) {
        std::vector<float> re(8, 1.5f), im(8, -0.5f);
        FastFourierTransformation(re.data(), im.data(), N, +1);
        EXPECT_EQ(re, std::vector<float>(8, 1.5f)) << N;
        EXPECT_EQ(im, std::vector<float>(8, -0.5f)) << N;
    }
}

// 10, 20, 500, 1000 Hz at 4 ms: N = 1024, bins 40, 81, 2048, 4096. The upper
// corners lie past the last bin (512), so this is a high-pass.
TEST(BandPassFilter, DefaultCornersAreAHighPassFromBin40To81)
{
    // Stop below bin 40, rising taper up to 81, pass above. 10 * 1024 * 0.004 = 40.96 and 20 gives
    // 81.92, taken as bins 40 and 81; the upper corners lie past 512 and never cut.
    auto w = [](int k) { return k < 40 ? 0.0 : k < 81 ? Ramp(k, 40, 81, true) : 1.0; };
    struct Case {
        int bin;
        double weight;
    } cases[] = {{0, 0}, {10, 0}, {39, 0}, {40, 0}, {50, w(50)}, {60, w(60)}, {80, w(80)}, {81, 1}, {200, 1}, {511, 1}};
    for (const Case& c : cases) {
        const std::vector<float> in = Tone(1024, 1024, c.bin);
        // Prefilled with 9 so any output sample left unwritten shows up in the difference.
        std::vector<float> out(1024, 9.0f);
        ASSERT_EQ(BandPassFilter(const_cast<float*>(in.data()), out.data(), 10, 20, 500, 1000, 0.004f, 1024), 0);
        std::vector<float> expected(in);
        for (float& v : expected)
            v = static_cast<float>(v * c.weight);
        EXPECT_LT(MaxDiff(out, expected), 2e-3) << "bin " << c.bin;
    }
    // 1000 samples are padded to 1024 and use the same bins.
    const std::vector<float> in = RandomTrace(1000, 11);
    std::vector<float> out(in);
    // Same buffer as source and destination: the in-place result must match the direct filter of
    // the untouched copy.
    ASSERT_EQ(BandPassFilter(out.data(), out.data(), 10, 20, 500, 1000, 0.004f, 1000), 0);
    EXPECT_LT(MaxDiff(out, DirectFilter(in, 1024, w)), 2e-3);
}

TEST(BandPassFilter, TrapezoidInsideTheBand)
{
    // si 1 ms, 256 samples: e = 0.256, bins 5, 12, 40, 64.
    auto w = [](int k) {
        // Corners times 0.256 give 5.12, 12.8, 40.96 and 64, taken as bins 5, 12, 40 and 64; the
        // falling taper ends at 64, so bins from there on are stopped.
        if (k >= 5 && k < 12)
            return Ramp(k, 5, 12, true);
        if (k >= 40 && k < 64)
            return Ramp(k, 40, 64, false);
        return (k >= 12 && k < 40) ? 1.0 : 0.0;
    };
    // 200 samples, so the filter pads to 256 and DirectFilter is given the same length.
    const std::vector<float> in = RandomTrace(200, 17);
    std::vector<float> out(200);
    ASSERT_EQ(BandPassFilter(const_cast<float*>(in.data()), out.data(), 20, 50, 160, 250, 0.001f, 200), 0);
    EXPECT_LT(MaxDiff(out, DirectFilter(in, 256, w)), 2e-3);
    // Bins 3 and 100 lie outside, 8 and 50 on the tapers, 20 on the flat top.
    for (int bin : {3, 8, 20, 50, 100}) {
        const std::vector<float> tone = Tone(256, 256, bin);
        std::vector<float> o(256);
        ASSERT_EQ(BandPassFilter(const_cast<float*>(tone.data()), o.data(), 20, 50, 160, 250, 0.001f, 256), 0);
        // The tone peaks at 1 in sample 0, so the filtered peak equals the weight itself.
        EXPECT_NEAR(MaxAmp(o.data(), 256), w(bin), 2e-3) << bin;
    }
}

TEST(BandPassFilter, RejectedInputLeavesTheOutput)
{
    // The last case has n = 1, so every corner times 1 * 0.004 stays below 1 and falls in bin 0.
    struct Case {
        float f1, f2, f3, f4, si;
        int n;
    } cases[] = {
        {20, 20.01f, 500, 1000, 0.004f, 1000}, // f1, f2 in one bin
        {10, 20, 20, 1000, 0.004f, 1000},      // g == h
        {10, 20, 500, 500, 0.004f, 1024},      // h == m
        {20, 10, 500, 1000, 0.004f, 1000},     // unordered
        {kNaN, 20, 500, 1000, 0.004f, 1000},
        {10, 20, kNaN, 1000, 0.004f, 1000},
        {10, 20, 1e30f, kInf, 0.004f, 1000},
        {-kInf, 20, 500, 1000, 0.004f, 1000},
        {10, 20, 500, 1000, 0.0f, 1000},
        {10, 20, 500, 1000, -0.004f, 1000},
        {10, 20, 500, 1000, kNaN, 1000},
        {10, 20, 500, 1000, 0.004f, 0},
        {10, 20, 500, 1000, 0.004f, -5},
        {10, 20, 500, 1000, 0.004f, kFilterMaxLength + 1}, // longer than the cap
        {10, 20, 500, 1000, 0.004f, std::numeric_limits<int>::max()},
        {10, 20, 500, 1000, 0.004f, 1}, // all corners in bin 0
    };
    for (const Case& c : cases) {
        // Both buffers hold 1024 samples whatever n says; each case must return -1 with dst still
        // all 7.
        std::vector<float> src(1024, 1.0f), dst(1024, 7.0f);
        EXPECT_EQ(BandPassFilter(src.data(), dst.data(), c.f1, c.f2, c.f3, c.f4, c.si, c.n), -1) << c.f1 << " " << c.n;
        EXPECT_EQ(dst, std::vector<float>(1024, 7.0f));
    }
}

TEST(BandPassFilter, HugeCornersAndTinyTraces)
{
    // Corners far beyond any bin (and the int range) still give a defined
    // filter: here a plain pass, every bin lies inside the flat part.
    std::vector<float> in = RandomTrace(300, 23), out(300);
    // Corners beyond +-1e30 Hz put every bin in the flat part, so the output equals the input.
    ASSERT_EQ(BandPassFilter(in.data(), out.data(), -1e31f, -1e30f, 1e30f, 1e31f, 0.004f, 300), 0);
    EXPECT_LT(MaxDiff(out, in), 1e-5);
    // The rising ramp spans about 3e35 starting at -1e30, so each bin sits about 3e-6 of the way
    // up, where the half-cosine weight is far below 1e-3.
    ASSERT_EQ(BandPassFilter(in.data(), out.data(), -1e30f, 3e35f, 4e35f, 5e35f, 0.004f, 300), 0);
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 1e-3f); // deep in the rising ramp
    // Sample counts 1..3 with corners that fit still work and stay inside.
    for (int n = 1; n <= 3; ++n) {
        std::vector<float> s(static_cast<size_t>(n), 1.0f), d(static_cast<size_t>(n));
        EXPECT_EQ(BandPassFilter(s.data(), d.data(), -2e6f, -1e6f, 1e6f, 2e6f, 1.0f, n), 0) << n;
        for (float v : d)
            EXPECT_NEAR(v, 1.0f, 1e-6f) << n; // every bin passes
    }
}

TEST(LowPassFilter, FlatRampAndStop)
{
    // si 1 ms, 256 samples: e = 0.256, bins 25 and 51.
    auto w = [](int k) { return k < 25 ? 1.0 : k < 51 ? Ramp(k, 25, 51, false) : 0.0; };
    // Both corner bins and their neighbours: 24 passes fully, 25 starts the taper at weight 1, 51
    // is the first stopped bin.
    for (int bin : {0, 10, 24, 25, 30, 40, 50, 51, 100}) {
        const std::vector<float> tone = Tone(256, 256, bin);
        std::vector<float> o(256);
        ASSERT_EQ(LowPassFilter(const_cast<float*>(tone.data()), o.data(), 100, 200, 0.001f, 256), 0);
        std::vector<float> expected(tone);
        for (float& v : expected)
            v = static_cast<float>(v * w(bin));
        EXPECT_LT(MaxDiff(o, expected), 2e-3) << bin;
    }
    // Equal corners, reversed corners and a zero interval are each rejected, and d keeps its 3s
    // through all three calls.
    std::vector<float> s(16, 1.0f), d(16, 3.0f);
    EXPECT_EQ(LowPassFilter(s.data(), d.data(), 200, 200, 0.001f, 16), -1);
    EXPECT_EQ(LowPassFilter(s.data(), d.data(), 200, 100, 0.001f, 16), -1);
    EXPECT_EQ(LowPassFilter(s.data(), d.data(), 100, 200, 0.0f, 16), -1);
    EXPECT_EQ(d, std::vector<float>(16, 3.0f));
}

TEST(BandPass, IntegerIntervalIsScaledByAMillion)
{
    const std::vector<float> in = RandomTrace(64, 29);
    std::vector<float> a(64), b(64);
    // The float call with 2e6 and the integer call with 2 must give bitwise-equal output.
    ASSERT_EQ(BandPassFilter(const_cast<float*>(in.data()), a.data(), 0, 1, 2, 3, 2e6f, 64), 0);
    ASSERT_EQ(BandPass(const_cast<float*>(in.data()), b.data(), 0, 1, 2, 3, 2, 64), 0);
    EXPECT_EQ(a, b);
    std::vector<float> c(64, 5.0f);
    EXPECT_EQ(BandPass(const_cast<float*>(in.data()), c.data(), 10, 20, 500, 1000, 0, 64), -1);
    EXPECT_EQ(c, std::vector<float>(64, 5.0f));
    // An interval whose int product would overflow is still handled: every
    // bin lies inside -2..2 Hz and passes.
    ASSERT_EQ(BandPass(const_cast<float*>(in.data()), c.data(), -3, -2, 2, 3, 5000, 64), 0);
    EXPECT_LT(MaxDiff(c, in), 1e-5);
}

TEST(Spectrum, PercentOfTheLargestBinResampled)
{
    // 64 samples of 15625 us: bins 1 Hz apart, tone in bin 8.
    std::vector<float> tone = Tone(64, 64, 8);
    // With 0..31 and m 32 output j is j Hz; with m 63 it is j/2 Hz, so 7.5 and 8.5 Hz lie halfway
    // to the tone and read 50; -8..40 with 49 outputs puts 8 Hz at index 16.
    struct Case {
        int fmin, fmax, m;
        std::vector<std::pair<int, int>> expected; // index, value; every other 0
    } cases[] = {
        {0, 31, 32, {{8, 100}}},
        {0, 31, 63, {{15, 50}, {16, 100}, {17, 50}}}, // f = j / 2
        {-8, 40, 49, {{16, 100}}},                    // negative and past the last bin: 0
        {8, 8, 1, {{0, 100}}},                        // one frequency: no division by zero
    };
    for (const Case& c : cases) {
        // params carries the sample count, interval and m in and the m results out; it needs at
        // least three entries even when m is 1, and the resize below drops entries past m.
        std::vector<int> params(static_cast<size_t>(std::max(3, c.m)), -1);
        params[0] = 64;
        params[1] = 15625;
        params[2] = c.m;
        ASSERT_EQ(Spectrum(tone.data(), params.data(), c.fmin, c.fmax), 0);
        std::vector<int> expected(static_cast<size_t>(c.m), 0);
        for (auto [i, v] : c.expected)
            expected[i] = v;
        params.resize(static_cast<size_t>(c.m));
        EXPECT_EQ(params, expected) << c.fmin << ".." << c.fmax << " m " << c.m;
    }
}

TEST(Spectrum, EdgeInputs)
{
    // The top bin is read as its own value, never past the amplitudes.
    std::vector<float> top = Tone(64, 64, 31);
    std::vector<int> p{64, 15625, 3};
    ASSERT_EQ(Spectrum(top.data(), p.data(), 30, 32), 0);
    EXPECT_EQ(p, (std::vector<int>{0, 100, 0}));
    // A silent trace and a single sample give zeros.
    std::vector<float> zeros(100, 0.0f);
    std::vector<int> z{100, 4000, 5, 0, 0};
    ASSERT_EQ(Spectrum(zeros.data(), z.data(), 0, 100), 0);
    EXPECT_EQ(z, std::vector<int>(5, 0));
    float one = 3.0f;
    // m is 4, so the fourth entry, 9, is overwritten with 0 as well.
    std::vector<int> o{1, 4000, 4, 9};
    ASSERT_EQ(Spectrum(&one, o.data(), 0, 100), 0);
    EXPECT_EQ(o, std::vector<int>(4, 0));
    // No samples and a null data pointer still succeed with m zeros.
    std::vector<int> none{0, 4000, 3};
    EXPECT_EQ(Spectrum(nullptr, none.data(), 0, 100), 0);
    EXPECT_EQ(none, std::vector<int>(3, 0));
    // Rejected: no interval, too long; params keep their values.
    for (std::vector<int> bad : {std::vector<int>{100, 0, 3}, std::vector<int>{100, -4, 3}, std::vector<int>{40000, 4000, 3}}) {
        const std::vector<int> before = bad;
        // The data buffer is sized from bad[0] so each rejected call has that many samples
        // available.
        std::vector<float> data(static_cast<size_t>(std::max(bad[0], 1)), 1.0f);
        EXPECT_EQ(Spectrum(data.data(), bad.data(), 0, 100), -1);
        EXPECT_EQ(bad, before);
    }
}

TEST(Spectrum1, AmplitudesThenZeros)
{
    // 50 samples padded to 64 leave no whole number of cycles, so only the zeroed upper half is
    // checked for them.
    std::vector<float> tone = Tone(50, 64, 8); // padded to 64
    std::vector<float> full = Tone(64, 64, 8);
    std::vector<float> d(64, -1.0f);
    // A unit cosine of 64 samples splits into bins 8 and 56, each 32 / sqrt(64) = 4 after the
    // transform's scaling; only the lower 32 bins are kept as amplitudes.
    ASSERT_EQ(Spectrum1(full.data(), d.data(), 0.004f, 64), 0);
    for (int k = 0; k < 32; ++k)
        EXPECT_NEAR(d[k], k == 8 ? 4.0f : 0.0f, 1e-4f) << k; // sqrt(64) / 2
    for (int k = 32; k < 64; ++k)
        EXPECT_EQ(d[k], 0.0f) << k;
    std::vector<float> e(50, -1.0f);
    ASSERT_EQ(Spectrum1(tone.data(), e.data(), 0.004f, 50), 0);
    for (int k = 32; k < 50; ++k)
        EXPECT_EQ(e[k], 0.0f);
    // One sample gives amplitude 0; a zero interval, zero count or 40000 samples return -1.
    float one = 2.0f, out = -1.0f;
    ASSERT_EQ(Spectrum1(&one, &out, 0.004f, 1), 0);
    EXPECT_EQ(out, 0.0f);
    EXPECT_EQ(Spectrum1(&one, &out, 0.0f, 1), -1);
    EXPECT_EQ(Spectrum1(&one, &out, 0.004f, 0), -1);
    std::vector<float> big(40000, 1.0f);
    EXPECT_EQ(Spectrum1(big.data(), big.data(), 0.004f, 40000), -1);
}

TEST(Hilbert, CosineGivesConjugateAnalyticSignal)
{
    // With the forward transform's e^(+i) sign, keeping the lower half of the
    // bins yields cos - i sin.
    const std::vector<float> c = Tone(64, 64, 5);
    std::vector<float> re(64), im(64);
    // The analytic signal of a bin-5 cosine: real part unchanged, imaginary part -sin.
    ASSERT_EQ(HilbertTransformation(64, const_cast<float*>(c.data()), re.data(), im.data()), 0);
    for (int i = 0; i < 64; ++i) {
        EXPECT_NEAR(re[i], c[i], 1e-5) << i;
        EXPECT_NEAR(im[i], -std::sin(2 * kPi * 5 * i / 64), 1e-5) << i;
    }
    // Zero length and 40000 samples are rejected.
    EXPECT_EQ(HilbertTransformation(0, const_cast<float*>(c.data()), re.data(), im.data()), -1);
    std::vector<float> big(40000);
    EXPECT_EQ(HilbertTransformation(40000, big.data(), big.data(), big.data()), -1);
}

TEST(PhaseRotate, RotatesTheTone)
{
    const int n = 64;
    // Rotating by +90 degrees turns cos theta into cos(theta - pi/2); 450 and 720 wrap to 90 and
    // 0, -540 to 180.
    struct Case {
        int degrees;
        double phase; // expected output cos(theta + phase)
    } cases[] = {{0, 0}, {90, -kPi / 2}, {180, kPi}, {-90, kPi / 2}, {450, -kPi / 2}, {720, 0}, {-540, kPi}};
    const std::vector<float> c = Tone(n, n, 4);
    for (const Case& cs : cases) {
        std::vector<float> dst(static_cast<size_t>(n), 0.0f);
        // dst[0] carries the count n into the call; the rotated trace then replaces it.
        dst[0] = static_cast<float>(n);
        ASSERT_EQ(PhaseRotate(const_cast<float*>(c.data()), dst.data(), cs.degrees), 0);
        EXPECT_LT(MaxDiff(dst, Tone(n, n, 4, cs.phase)), 2e-3) << cs.degrees;
    }
}

TEST(PhaseRotate, CountFromTheOutputIsChecked)
{
    // Zero, negative, below one once truncated, NaN, infinite and too-large counts are all
    // refused.
    for (float count : {0.0f, -3.0f, 0.5f, kNaN, kInf, 1e10f, 40000.0f}) {
        std::vector<float> src(8, 1.0f), dst(8, 0.0f);
        dst[0] = count;
        EXPECT_EQ(PhaseRotate(src.data(), dst.data(), 30), -1) << count;
        // dst[0] must keep its value; NaN is matched with isnan since NaN never equals itself.
        EXPECT_TRUE(dst[0] == count || (std::isnan(dst[0]) && std::isnan(count)));
        EXPECT_EQ(std::count(dst.begin() + 1, dst.end(), 0.0f), 7);
    }
    // The count is truncated: 3.9 processes 3 samples.
    std::vector<float> src{1, 2, 3, 4}, dst{3.9f, 0, 0, 42};
    ASSERT_EQ(PhaseRotate(src.data(), dst.data(), 0), 0);
    // Only samples 0..2 are written, so dst[3] keeps 42.
    EXPECT_EQ(dst[3], 42.0f);
}

TEST(Convolution, SymmetricFilter)
{
    // Symmetric filter: out[i] = f[0] x[i] + sum of f[j] (x[i-j] + x[i+j]), missing neighbours
    // counting 0. First case, i = 3: 4 + 0.5 * 3 = 5.5; an empty filter gives zeros; a filter
    // longer than the trace adds every sample into each output, 1 + 2 + 3 = 6.
    struct Case {
        std::vector<float> src, filter, expected;
    } cases[] = {
        {{1, 2, 3, 4}, {1, 0.5f}, {2, 4, 6, 5.5f}},
        {{1, 2, 3, 4}, {}, {0, 0, 0, 0}},
        {{1, 2, 3}, {1, 1, 1, 1, 1, 1}, {6, 6, 6}},
        {{2}, {3, 100}, {6}},
    };
    for (Case& c : cases) {
        std::vector<float> dst(c.src.size(), -1.0f);
        EXPECT_EQ(Convolution(c.src.data(), dst.data(), c.filter.data(), static_cast<int>(c.src.size()),
                              static_cast<int>(c.filter.size())),
                  0);
        EXPECT_EQ(dst, c.expected);
        // In place gives the same.
        std::vector<float> in = c.src;
        // The in-place result is held to the same expectation, so outputs already written may not
        // feed later sums.
        Convolution(in.data(), in.data(), c.filter.data(), static_cast<int>(in.size()), static_cast<int>(c.filter.size()));
        EXPECT_EQ(in, c.expected);
    }
}

TEST(Parabolic, SineAndCosine)
{
    // hsin(pi/2) is 1; the bare parabola 4x/pi - 4x^2/pi^2 gives lsin(pi/6) = 2/3 - 1/9 = 5/9.
    EXPECT_NEAR(hsin(static_cast<float>(kPi / 2)), 1.0f, 1e-6f);
    EXPECT_NEAR(lsin(static_cast<float>(kPi / 6)), 5.0f / 9.0f, 1e-6f);
    EXPECT_EQ(hsin(0.0f), 0.0f);
    EXPECT_NEAR(hcos(0.0f), 1.0f, 1e-6f);
    // The cosine is the sine shifted by pi/2.
    EXPECT_NEAR(lcos(static_cast<float>(kPi / 3)), lsin(static_cast<float>(kPi / 2 + kPi / 3)), 1e-6f);
    double worstH = 0, worstL = 0;
    for (int i = -3000; i <= 3000; ++i) {
        const double x = i * 3 * kPi / 3000; // -3 pi .. 3 pi, one reduction
        worstH = std::max({worstH, std::fabs(hsin(float(x)) - std::sin(x)), std::fabs(hcos(float(x)) - std::cos(x))});
        worstL = std::max({worstL, std::fabs(lsin(float(x)) - std::sin(x)), std::fabs(lcos(float(x)) - std::cos(x))});
    }
    // The refined pair stays within 1.2e-3 of the library functions; the bare parabola errs by
    // between 4e-2 and 6e-2.
    EXPECT_LT(worstH, 1.2e-3);
    EXPECT_LT(worstL, 6e-2);
    EXPECT_GT(worstL, 4e-2); // the low-precision one really is the bare parabola
}

} // namespace
