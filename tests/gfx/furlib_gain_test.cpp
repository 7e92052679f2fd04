// Peak, normalisation and automatic gain control.
#include "furlib.h"
#include "furlib_testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Direct AGC: every sample divided by the RMS of its whole window, the
// window cut to the trace.
std::vector<float> DirectAgc(const std::vector<float>& in, int win)
{
    // The window for sample k runs from k - win + 1 to k + win - 1, 2 win - 1 samples cut at the
    // trace ends; with win 2 and n 4, k = 0 uses samples 0..1 and k = 1 uses 0..2.
    const int n = static_cast<int>(in.size());
    std::vector<float> out(in.size());
    for (int k = 0; k < n; ++k) {
        const int lo = std::max(0, k - win + 1);
        const int hi = std::min(n - 1, k + win - 1);
        double s = 0;
        for (int i = lo; i <= hi; ++i)
            s += static_cast<double>(in[i]) * in[i];
        const double ms = s / (hi - lo + 1);
        // A window of zeros has mean square 0 and gives 0 rather than a division by zero.
        out[k] = ms <= 0 ? 0.0f : static_cast<float>(in[k] / std::sqrt(ms));
    }
    return out;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(MaxAmp, Table)
{
    // NaN samples are skipped, so a trace of only NaN gives 0; -inf counts by its magnitude.
    struct Case {
        std::vector<float> v;
        float expected;
    } cases[] = {
        {{}, 0.0f},
        {{1.0f, -3.0f, 2.0f}, 3.0f},
        {{kNaN, 2.0f}, 2.0f},
        {{-1.0f, kNaN}, 1.0f},
        {{kNaN}, 0.0f},
        {{-kInf, 5.0f}, kInf},
        {{0.0f, -0.0f}, 0.0f},
    };
    for (auto& c : cases)
        EXPECT_EQ(MaxAmp(c.v.data(), static_cast<int>(c.v.size())), c.expected) << c.v.size();
    // Zero and negative counts return 0.
    float one = -7.0f;
    EXPECT_EQ(MaxAmp(&one, 0), 0.0f);
    EXPECT_EQ(MaxAmp(&one, -4), 0.0f);
}

TEST(Normalize, DividesOrZeroes)
{
    std::vector<float> v{2.0f, -4.0f, 1.0f};
    // Divides by the given value; a zero divisor zeroes every sample, NaN and infinity included,
    // and the count limits how many are touched.
    Normalize(v.data(), 4.0f, 3);
    EXPECT_EQ(v, (std::vector<float>{0.5f, -1.0f, 0.25f}));
    std::vector<float> z{2.0f, kNaN, -kInf};
    Normalize(z.data(), 0.0f, 3);
    EXPECT_EQ(z, (std::vector<float>{0.0f, 0.0f, 0.0f}));
    std::vector<float> partial{2.0f, 2.0f};
    Normalize(partial.data(), 2.0f, 1);
    EXPECT_EQ(partial, (std::vector<float>{1.0f, 2.0f}));
}

TEST(Agc, MatchesDirectWindowsAfterClamping)
{
    // used is the window the table expects after clamping, at most n/2 - 1 and at least 2: n =
    // 1500 holds 1000 to 749, n = 7 holds 3 to 2, and win 1, 0 or -3 rise to 2.
    struct Case {
        int n, win, used;
    } cases[] = {
        {1500, 1000, 749}, {1500, 1, 2},  {1500, 250, 250}, {1000, 499, 499}, {1000, 500, 499},
        {4, 2, 2},         {4, 100, 2},   {2, 5, 2},        {3, 1, 2},        {5, 0, 2},
        {5, -3, 2},        {7, 3, 2},     {64, 31, 31},     {64, 32, 31},
    };
    for (const Case& c : cases) {
        const std::vector<float> in = RandomTrace(c.n, static_cast<unsigned>(c.n * 31 + c.win));
        std::vector<float> buf = in;
        // Agc works in place; in stays the untouched input for the reference.
        Agc(buf.data(), c.win, c.n);
        const std::vector<float> expected = DirectAgc(in, c.used);
        for (int k = 0; k < c.n; ++k)
            ASSERT_NEAR(buf[k], expected[k], 1e-4f * std::max(1.0f, std::fabs(expected[k])))
                << "n " << c.n << " win " << c.win << " k " << k;
        // For long traces a window one shorter differs by more than 1e-3, so a near miss in the
        // clamp can't pass.
        if (c.n >= 64) {
            // The effective window really is the clamped one: a window one
            // sample shorter gives a different trace.
            const std::vector<float> other = DirectAgc(in, c.used - 1);
            double diff = 0;
            for (int k = 0; k < c.n; ++k)
                diff = std::max(diff, static_cast<double>(std::fabs(other[k] - buf[k])));
            EXPECT_GT(diff, 1e-3) << "n " << c.n << " win " << c.win;
        }
    }
}

// Which samples take part in the window of each output sample, found by
// disturbing one input sample at a time.
std::vector<std::vector<int>> Windows(int n, int win)
{
    // Distinct positive samples 1, 1.25, 1.5 and so on, so tripling one changes every output whose
    // window holds it.
    std::vector<float> base(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        base[i] = 1.0f + 0.25f * i;
    std::vector<float> ref = base;
    Agc(ref.data(), win, n);
    std::vector<std::vector<int>> w(static_cast<size_t>(n));
    // Sample i is listed for output i unconditionally.
    for (int i = 0; i < n; ++i) {
        std::vector<float> t = base;
        t[i] *= 3.0f;
        Agc(t.data(), win, n);
        for (int k = 0; k < n; ++k)
            if (k == i || t[k] != ref[k])
                w[k].push_back(i);
    }
    return w;
}

TEST(Agc, WindowsStayInsideAndIncludeTheLastSample)
{
    // win 1 is raised to 2, so each window holds the sample and its two neighbours, cut at the
    // ends.
    struct Case {
        int n, win;
        std::vector<std::vector<int>> windows;
    } cases[] = {
        {2, 1, {{0, 1}, {0, 1}}},
        {3, 1, {{0, 1}, {0, 1, 2}, {1, 2}}},
        {4, 2, {{0, 1}, {0, 1, 2}, {1, 2, 3}, {2, 3}}},
        {6, 2, {{0, 1}, {0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 5}, {4, 5}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Windows(c.n, c.win), c.windows) << "n " << c.n;
}

TEST(Agc, ShortAndSilentTraces)
{
    std::vector<float> one{5.0f};
    // A single sample is left as it was rather than scaled.
    Agc(one.data(), 10, 1);
    EXPECT_EQ(one[0], 5.0f);
    float untouched = 3.0f;
    // Zero and negative counts touch nothing.
    Agc(&untouched, 10, 0);
    Agc(&untouched, 10, -2);
    EXPECT_EQ(untouched, 3.0f);

    std::vector<float> zeros(300, 0.0f);
    Agc(zeros.data(), 50, 300);
    EXPECT_EQ(zeros, std::vector<float>(300, 0.0f));

    // Loud start, silent rest: the running sum must come back to silence.
    std::vector<float> tail(200, 0.0f);
    for (int i = 0; i < 20; ++i)
        tail[i] = 1e3f * (i + 1);
    // Window 10 reaches 9 samples each side, so outputs from 29 on see only the silent tail and
    // must be exactly 0, not NaN; the check starts at 40.
    Agc(tail.data(), 10, 200);
    for (int k = 40; k < 200; ++k)
        EXPECT_EQ(tail[k], 0.0f) << k;
    // A constant trace comes out as ones.
    std::vector<float> flat(50, -2.5f);
    // Every window of a constant trace has RMS 2.5, so each sample becomes -1.
    Agc(flat.data(), 7, 50);
    for (float v : flat)
        EXPECT_NEAR(v, -1.0f, 1e-6f);
}

TEST(Agc, NonFiniteSampleTouchesOnlyItsWindows)
{
    for (float bad : {kNaN, kInf}) {
        std::vector<float> buf = RandomTrace(100, 7);
        for (float& v : buf)
            v += 2.0f; // no zero samples
        // Samples lie in 1..3, so any zero or non-finite output outside 46..54 (window 5 reaches 4
        // each side) would come from the bad sample.
        buf[50] = bad;
        Agc(buf.data(), 5, 100);
        // Inside the window NaN spreads NaN; infinity makes the RMS infinite, giving 0 for finite
        // samples and NaN for the infinite one.
        for (int k = 0; k < 100; ++k) {
            const bool inWindow = k >= 46 && k <= 54;
            if (!inWindow)
                EXPECT_TRUE(std::isfinite(buf[k]) && buf[k] != 0.0f) << k;
            else if (std::isnan(bad) || k == 50)
                EXPECT_TRUE(std::isnan(buf[k])) << k;
            else
                EXPECT_EQ(buf[k], 0.0f) << k; // finite / infinite RMS
        }
    }
}

} // namespace
