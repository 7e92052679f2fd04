// Trace processing on plain float sample arrays: normalisation, automatic
// gain control, FFT based band-pass and low-pass filters, amplitude spectra,
// Hilbert transform, phase rotation and convolution.
//
// Nothing here keeps state between calls: every work array is allocated per
// call, so several threads may process different traces at once. Functions
// that return an int answer 0 on success and -1 on rejected input or when
// memory runs out; on -1 the output array is left as it was.
#ifndef FURLIB_H
#define FURLIB_H

// Longest trace (in samples, rounded up to a power of two) that the band-pass
// and low-pass filters transform. Sample counts come from files, so a bound
// keeps a damaged header from asking for gigabytes of work memory.
constexpr int kFilterMaxLength = 1 << 20;
// Longest transform of the spectra and the Hilbert transform.
constexpr int kSpectrumMaxLength = 32768;

// Largest absolute sample of buf[0..n-1]; 0 for n <= 0. NaN samples never
// count as larger.
float MaxAmp(float* buf, int n);

// buf[i] /= a for i < n; a == 0 zeroes the trace.
void Normalize(float* buf, float a, int n);

// RMS automatic gain control in place. Sample k is divided by the RMS of
// buf[k - win + 1 .. k + win - 1], cut to the trace. The window is clamped
// to at most n/2 - 1 and at least 2 samples; traces of fewer than 2 samples
// are left unchanged. Constant work per sample whatever the window.
void Agc(float* buf, int win, int n);

// Trapezoid band-pass with raised-cosine flanks: zero below f1, ramp f1..f2,
// flat f2..f3, ramp f3..f4, zero from f4 (Hz; si in seconds). src may equal
// dst. -1 when the corners do not map to increasing frequency bins, when
// n <= 0, si <= 0, or the trace is longer than kFilterMaxLength.
int BandPassFilter(float* src, float* dst, float f1, float f2, float f3, float f4, float si, int n);

// Low-pass: flat up to f1, raised-cosine down to zero at f2.
int LowPassFilter(float* src, float* dst, float f1, float f2, float si, int n);

// BandPassFilter with integer corners; the interval passed on is
// si * 1000000.
int BandPass(float* src, float* dst, int f1, int f2, int f3, int f4, int si, int n);

// In-place radix-2 transform of N complex values (re, im), scaled by
// 1/sqrt(N): dir +1 uses e^(+2 pi i k m / N), dir -1 the conjugate, so one
// after the other restores the input. Does nothing unless N is a power of
// two (1 included).
void FastFourierTransformation(float* re, float* im, int N, int dir);

// Amplitude spectrum of data, in percent of its largest bin, resampled at
// params[2] frequencies evenly spread over fmin..fmax. params[0] is the sample
// count, params[1] the interval in microseconds; the results overwrite
// params from its first element (params must hold max(3, params[2]) ints).
int Spectrum(float* data, int* params, int fmin, int fmax);

// Amplitudes of bins 0 .. N/2 - 1 into dst, zeros after, up to n values.
int Spectrum1(float* src, float* dst, float si, int n);

// Analytic signal of src[0..n-1]: real part to re, imaginary part to im.
int HilbertTransformation(int n, float* src, float* re, float* im);

// Constant phase rotation by degrees. The sample count is read from dst[0]
// (a float holding the count).
int PhaseRotate(float* src, float* dst, int degrees);

// Symmetric convolution of src[0..n-1] with filter[0..m-1] (filter[abs(k)]
// weighs src[i + k]); samples outside the trace count as 0.
int Convolution(float* src, float* dst, float* filter, int n, int m);

// Parabolic sine and cosine approximations, low and high precision. One
// period is added or removed, so arguments should lie within -3 pi .. 3 pi.
float lsin(float x);
float lcos(float x);
float hsin(float x);
float hcos(float x);

#endif
