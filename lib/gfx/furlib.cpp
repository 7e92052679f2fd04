#include "furlib.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr double kPi = 3.141592653589793;

// Smallest power of two >= n (1 for n == 1), or -1 when n <= 0 or it would
// exceed maxN.
int TransformLength(int n, int maxN)
{
    if (n <= 0)
        return -1;
    if (n == 1)
        return 1;
    long long N = 2;
    while (N < n)
        N *= 2;
    return N > maxN ? -1 : static_cast<int>(N);
}

// Frequency bin of f for bin scale e (= N * si), truncated like the single
// precision product it is. Corners come straight from the user or a file:
// a NaN or infinite product has no bin (false). Bins are kept in double, so
// that even a corner far beyond the int range compares exactly.
bool FrequencyBin(float f, float e, double& bin)
{
    const float v = f * e;
    if (!std::isfinite(v))
        return false;
    bin = std::trunc(static_cast<double>(v));
    return true;
}

// Raised-cosine ramp weight at bin k of the ramp a..b (a < b): 0 at a,
// rising to 1 at b when rising, the reverse otherwise.
float RampWeight(double k, double a, double b, bool rising)
{
    const float q = static_cast<float>((k - a) * kPi / (b - a));
    const float c = hcos(q);
    return rising ? 0.5f * (1.0f - c) : 0.5f * (1.0f + c);
}

// The two transform arrays of one filter or spectrum call, freed on scope
// exit whatever path the call takes.
struct Work {
    float* re = nullptr;
    float* im = nullptr;
    float* extra = nullptr;
    ~Work()
    {
        std::free(re);
        std::free(im);
        std::free(extra);
    }
    // re and im of N floats: src[0..n-1] in re, zeros everywhere else.
    bool Load(const float* src, int n, int N)
    {
        re = static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(N)));
        im = static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(N)));
        if (!re || !im)
            return false;
        const int c = n < N ? (n > 0 ? n : 0) : N;
        if (c > 0)
            std::memcpy(re, src, sizeof(float) * static_cast<size_t>(c));
        if (N > c)
            std::memset(re + c, 0, sizeof(float) * static_cast<size_t>(N - c));
        std::memset(im, 0, sizeof(float) * static_cast<size_t>(N));
        return true;
    }
};

// Weight w(k) of bin k for k = 0 .. N/2, applied to bin k and its mirror
// N - k; bin 0 and bin N/2 are weighted once.
template <class W>
void WeightBins(float* re, float* im, int N, W w)
{
    const int half = N / 2;
    for (int k = 0; k <= half; ++k) {
        const float f = w(k);
        if (k < half || k == 0) {
            re[k] *= f;
            im[k] *= f;
        }
        if (k > 0) {
            re[N - k] *= f;
            im[N - k] *= f;
        }
    }
}

// Twiddle factors of one transform size: cos and sin of pi * k / (N / 2)
// for k < N / 2, the angles of the forward direction. Stage L uses entry
// j * (N / 2L) for its j-th factor, the very angle pi * j / L, so a table
// gives the same factors as computing each one where it is needed; the
// filters build it once for their two transforms.
struct Twiddles {
    float* c = nullptr;
    float* s = nullptr;
    int half = 0;
    Twiddles() = default;
    Twiddles(const Twiddles&) = delete;
    Twiddles& operator=(const Twiddles&) = delete;
    ~Twiddles()
    {
        std::free(c);
        std::free(s);
    }
    // False when there is no memory; the transform then computes each factor.
    bool Make(int N)
    {
        half = N / 2;
        if (half < 1)
            return true;
        c = static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(half)));
        s = static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(half)));
        if (!c || !s) {
            std::free(c);
            std::free(s);
            c = s = nullptr;
            return false;
        }
        for (int k = 0; k < half; ++k) {
            const float a = static_cast<float>(kPi * k / half);
            c[k] = std::cos(a);
            s[k] = std::sin(a);
        }
        return true;
    }
};

// The radix-2 transform; tw (for this N, or null) supplies the factors.
void Transform(float* re, float* im, int N, int dir, const Twiddles* tw)
{
    const float s = static_cast<float>(std::sqrt(1.0 / N));

    // Bit-reversal permutation; each element is scaled exactly once, when
    // the pair it belongs to is first met.
    for (int j = 0, r = 0; j < N; ++j) {
        if (r > j) {
            std::swap(re[j], re[r]);
            std::swap(im[j], im[r]);
            re[r] *= s;
            im[r] *= s;
        }
        if (r >= j) {
            re[j] *= s;
            im[j] *= s;
        }
        // r := bit-reversed j + 1
        int bit = N >> 1;
        while (bit > 0 && (r & bit)) {
            r ^= bit;
            bit >>= 1;
        }
        r |= bit;
    }

    const bool table = tw && tw->c && tw->half == N / 2;
    const double sign = dir < 0 ? -1.0 : 1.0;
    for (int L = 1; L < N; L *= 2) {
        const int step = 2 * L;
        const int stride = table ? (N / 2) / L : 0;
        for (int j = 0; j < L; ++j) {
            float c, sn;
            if (table) {
                c = tw->c[j * stride];
                sn = dir < 0 ? -tw->s[j * stride] : tw->s[j * stride];
            } else {
                const float a = static_cast<float>(kPi * sign * j / L);
                c = std::cos(a);
                sn = std::sin(a);
            }
            for (int p = j; p + L < N; p += step) {
                const int q = p + L;
                const float tr = re[q] * c - im[q] * sn;
                const float ti = re[q] * sn + im[q] * c;
                re[q] = re[p] - tr;
                im[q] = im[p] - ti;
                re[p] += tr;
                im[p] += ti;
            }
        }
    }
}

// Transform length of a call on src and dst of n samples at interval si;
// -1 when an argument is unusable or n needs more than maxN.
int CheckedLength(const float* src, const float* dst, int n, float si, int maxN)
{
    if (!src || !dst || n <= 0 || !(si > 0.0f))
        return -1;
    return TransformLength(n, maxN);
}

// src[0..n-1], zeros up to N, transformed forward into w, shaped in place by
// shape(re, im) and transformed back; false when there is no memory.
template <class Shape>
bool ShapeSpectrum(Work& w, const float* src, int n, int N, Shape shape)
{
    if (!w.Load(src, n, N))
        return false;
    Twiddles tw;
    tw.Make(N);
    Transform(w.re, w.im, N, +1, &tw);
    shape(w.re, w.im);
    Transform(w.re, w.im, N, -1, &tw);
    return true;
}

// src filtered by the bin weights w(k) (see WeightBins) into dst[0..n-1];
// -1 when there is no memory.
template <class W>
int FilterBins(const float* src, float* dst, int n, int N, W weight)
{
    Work w;
    if (!ShapeSpectrum(w, src, n, N, [&](float* re, float* im) { WeightBins(re, im, N, weight); }))
        return -1;
    std::memcpy(dst, w.re, sizeof(float) * static_cast<size_t>(n));
    return 0;
}

double ReduceAngle(double x)
{
    if (x < -3.14159265)
        x += 6.28318531;
    else if (x > 3.14159265)
        x -= 6.28318531;
    return x;
}

double ParabolaSine(double x)
{
    return x >= 0 ? 1.27323954 * x - 0.405284735 * x * x : 1.27323954 * x + 0.405284735 * x * x;
}

double CosineArgument(float x)
{
    double r = static_cast<float>(ReduceAngle(x));
    r += 1.57079632;
    if (r > 3.14159265)
        r -= 6.28318531;
    return static_cast<float>(r);
}

float Refine(float y)
{
    const double d = y;
    return static_cast<float>(0.225 * (d * std::fabs(d) - d) + d);
}

} // namespace

float MaxAmp(float* buf, int n)
{
    float m = 0.0f;
    if (!buf)
        return m;
    for (int i = 0; i < n; ++i) {
        const float a = std::fabs(buf[i]);
        if (a > m)
            m = a;
    }
    return m;
}

void Normalize(float* buf, float a, int n)
{
    if (!buf || n <= 0)
        return;
    if (a == 0.0f) {
        std::memset(buf, 0, sizeof(float) * static_cast<size_t>(n));
        return;
    }
    for (int i = 0; i < n; ++i)
        buf[i] /= a;
}

void Agc(float* buf, int win, int n)
{
    if (!buf || n < 2)
        return;
    if (win >= n / 2)
        win = n / 2 - 1;
    if (win < 2)
        win = 2;
    float* out = static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(n)));
    if (!out)
        return;

    // Running sum of squares over the window [lo, hi] of the current sample.
    // Non-finite samples are counted apart: subtracting an infinity or a NaN
    // back out of a running sum would poison every later window, whereas
    // only the windows that contain such a sample should see it.
    double sum = 0.0;
    int nans = 0, infs = 0;
    auto add = [&](float v, int sign) {
        if (std::isnan(v))
            nans += sign;
        else if (std::isinf(v))
            infs += sign;
        else
            sum += sign * (static_cast<double>(v) * v);
    };

    const int last = n - 1;
    int lo = 0;
    int hi = win - 1 < last ? win - 1 : last;
    for (int i = 0; i <= hi; ++i)
        add(buf[i], +1);
    for (int k = 0; k < n; ++k) {
        if (k > 0) {
            if (k + win - 1 <= last) {
                ++hi;
                add(buf[hi], +1);
            }
            if (k - win >= 0) {
                add(buf[lo], -1);
                ++lo;
            }
        }
        double ms;
        if (nans > 0)
            ms = NAN;
        else if (infs > 0)
            ms = INFINITY;
        else
            ms = sum / (hi - lo + 1);
        // A mean square that rounding of the running sum pushed to or
        // below zero belongs to a silent window.
        out[k] = ms <= 0.0 ? 0.0f : static_cast<float>(buf[k] / std::sqrt(ms));
    }
    std::memcpy(buf, out, sizeof(float) * static_cast<size_t>(n));
    std::free(out);
}

int BandPassFilter(float* src, float* dst, float f1, float f2, float f3, float f4, float si, int n)
{
    const int N = CheckedLength(src, dst, n, si, kFilterMaxLength);
    if (N < 0)
        return -1;
    const float e = static_cast<float>(N) * si;
    double l, g, h, m;
    if (!FrequencyBin(f2, e, g) || !FrequencyBin(f3, e, h) || !FrequencyBin(f1, e, l) || !FrequencyBin(f4, e, m))
        return -1;
    if (!(g < h) || !(l < g) || !(h < m))
        return -1;

    return FilterBins(src, dst, n, N, [&](double k) {
        if (k >= l && k < g)
            return RampWeight(k, l, g, true);
        if (k >= h && k < m)
            return RampWeight(k, h, m, false);
        return (k >= g && k < h) ? 1.0f : 0.0f;
    });
}

int LowPassFilter(float* src, float* dst, float f1, float f2, float si, int n)
{
    const int N = CheckedLength(src, dst, n, si, kFilterMaxLength);
    if (N < 0)
        return -1;
    const float scale = static_cast<float>(N) * si;
    double e, f;
    if (!FrequencyBin(f1, scale, e) || !FrequencyBin(f2, scale, f) || !(e < f))
        return -1;

    return FilterBins(src, dst, n, N, [&](double k) {
        if (k < e)
            return 1.0f;
        if (k < f)
            return RampWeight(k, e, f, false);
        return 0.0f;
    });
}

int BandPass(float* src, float* dst, int f1, int f2, int f3, int f4, int si, int n)
{
    // The product is formed in float: an int product would overflow for any
    // interval above 2147.
    return BandPassFilter(src, dst, static_cast<float>(f1), static_cast<float>(f2), static_cast<float>(f3),
                          static_cast<float>(f4), static_cast<float>(si) * 1000000.0f, n);
}

void FastFourierTransformation(float* re, float* im, int N, int dir)
{
    if (!re || !im || N <= 0 || (N & (N - 1)) != 0)
        return;
    Twiddles tw;
    tw.Make(N);
    Transform(re, im, N, dir, &tw);
}

int Spectrum(float* data, int* params, int fmin, int fmax)
{
    if (!params)
        return -1;
    const int n = params[0];
    const int interval = params[1];
    const int m = params[2];
    // Without a positive interval there is no bin width to resample by.
    if (interval <= 0 || (n > 0 && !data))
        return -1;
    const int N = n < 2 ? 1 : TransformLength(n, kSpectrumMaxLength);
    if (N < 0)
        return -1;
    const int half = N / 2;

    Work w;
    if (!w.Load(data, n, N))
        return -1;
    w.extra = static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(half > 0 ? half : 1)));
    if (!w.extra)
        return -1;
    float* a = w.extra;
    FastFourierTransformation(w.re, w.im, N, +1);
    float amax = 0.0f;
    for (int k = 0; k < half; ++k) {
        a[k] = std::sqrt(w.re[k] * w.re[k] + w.im[k] * w.im[k]);
        if (a[k] > amax)
            amax = a[k];
    }
    // A silent trace has no largest bin to scale to: it stays all zeros.
    if (amax > 0.0f && std::isfinite(amax))
        for (int k = 0; k < half; ++k)
            a[k] = static_cast<float>(a[k] * 100.0 / amax); // exact 100 at the peak

    const double g = 1.0 / (static_cast<double>(N) * interval / 1e6);
    for (int j = 0; j < m; ++j) {
        const double f = m > 1 ? fmin + j * (static_cast<double>(fmax) - fmin) / (m - 1) : fmin;
        const double hq = f / g;
        if (!(hq > -1.0) || hq >= half) {
            params[j] = 0;
            continue;
        }
        const int h = static_cast<int>(hq);
        const double v = h + 1 < half ? a[h] + (f - h * g) * (a[h + 1] - a[h]) / g : a[h];
        params[j] = std::isfinite(v) ? static_cast<int>(v) : 0;
    }
    return 0;
}

int Spectrum1(float* src, float* dst, float si, int n)
{
    const int N = CheckedLength(src, dst, n, si, kSpectrumMaxLength);
    if (N < 0)
        return -1;
    Work w;
    if (!w.Load(src, n, N))
        return -1;
    FastFourierTransformation(w.re, w.im, N, +1);
    const int half = N / 2;
    for (int k = 0; k < half; ++k)
        dst[k] = std::sqrt(w.re[k] * w.re[k] + w.im[k] * w.im[k]);
    for (int k = half; k < n; ++k)
        dst[k] = 0.0f;
    return 0;
}

int HilbertTransformation(int n, float* src, float* re, float* im)
{
    if (n <= 0 || !src || !re || !im)
        return -1;
    const int N = TransformLength(n, kSpectrumMaxLength);
    if (N < 0)
        return -1;
    Work w;
    const bool done = ShapeSpectrum(w, src, n, N, [N](float* r, float* i) {
        const int half = N / 2;
        for (int k = 0; k < half; ++k) {
            r[k] *= 2.0f;
            i[k] *= 2.0f;
        }
        for (int k = half; k < N; ++k) {
            r[k] = 0.0f;
            i[k] = 0.0f;
        }
    });
    if (!done)
        return -1;
    std::memcpy(re, w.re, sizeof(float) * static_cast<size_t>(n));
    std::memcpy(im, w.im, sizeof(float) * static_cast<size_t>(n));
    return 0;
}

int PhaseRotate(float* src, float* dst, int degrees)
{
    if (!src || !dst)
        return -1;
    // The count travels in a float: test its range before converting it.
    const float count = dst[0];
    if (!(count >= 1.0f) || count > static_cast<float>(kSpectrumMaxLength))
        return -1;
    const int n = static_cast<int>(count);
    // Whole turns change nothing; folding them off keeps the rotated phase
    // within the range the parabolic cosine reduces correctly.
    int d = degrees % 360;
    if (d > 180)
        d -= 360;
    else if (d <= -180)
        d += 360;
    const float r = static_cast<float>(d / 180.0 * kPi);

    Work w;
    w.re = static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(n)));
    w.im = static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(n)));
    if (!w.re || !w.im || HilbertTransformation(n, src, w.re, w.im) != 0)
        return -1;
    for (int i = 0; i < n; ++i) {
        const float amp = std::sqrt(w.re[i] * w.re[i] + w.im[i] * w.im[i]);
        dst[i] = amp * hcos(std::atan2(w.im[i], w.re[i]) + r);
    }
    return 0;
}

int Convolution(float* src, float* dst, float* filter, int n, int m)
{
    if (n <= 0)
        return 0;
    if (!src || !dst || (m > 0 && !filter))
        return -1;
    float* tmp = static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(n)));
    if (!tmp)
        return -1;
    const long long reach = m > 0 ? m - 1LL : -1LL;
    for (long long i = 0; i < n; ++i) {
        const long long k1 = -reach > -i ? -reach : -i;
        const long long k2 = reach < n - 1 - i ? reach : n - 1 - i;
        double sum = 0.0;
        for (long long k = k1; k <= k2; ++k)
            sum += static_cast<double>(src[i + k]) * filter[k < 0 ? -k : k];
        tmp[i] = static_cast<float>(sum);
    }
    std::memcpy(dst, tmp, sizeof(float) * static_cast<size_t>(n));
    std::free(tmp);
    return 0;
}

float lsin(float x)
{
    return static_cast<float>(ParabolaSine(static_cast<float>(ReduceAngle(x))));
}

float hsin(float x)
{
    return Refine(lsin(x));
}

float lcos(float x)
{
    return static_cast<float>(ParabolaSine(CosineArgument(x)));
}

float hcos(float x)
{
    return Refine(lcos(x));
}
