/*
 * Free numeric helpers for the display; none share state except q2s, which reuses one static
 * buffer. Round and Trunc turn doubles into saturated ints, and Bresenham and the ramps step
 * integer coordinates, the ramps in 16.16 fixed point (Ramp1F in float). The palette builders turn
 * colour stops into 256-entry tables: stops given as values are first mapped to positions, then
 * passed to the position overload.
 */
#include "gfxutil.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

int Round(double x)
{
    if (x == 0) return 0;
    if (x > 2147483647.0) return 2147483647;
    if (x < -2147483647.0) return -2147483647;
    if (x > 0) return (int)std::trunc(x + 0.5);
    if (x < 0) return (int)std::trunc(x - 0.5);
    // NaN fails every comparison above, so only NaN reaches this return.
    return 0;  // NaN
}

int Trunc(double x)
{
    if (x >= 2147483647.0) return 2147483647;
    if (x <= -2147483647.0) return -2147483647;
    // x == x is false only for NaN; the saturation tests above keep the cast in range.
    if (x == x) return (int)x;
    return 0;  // NaN
}

int Bresenham(int x1, int y1, int x2, int y2, int* xs, int* ys)
{
    int64_t x = x1, y = y1;
    const int64_t dx = (int64_t)x2 - x1, dy = (int64_t)y2 - y1;
    const int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const int64_t A = 2 * std::llabs(dx), B = 2 * std::llabs(dy);
    xs[0] = x1;
    ys[0] = y1;
    // Flat lines (|dy| < |dx|) step x on every iteration and y whenever the error term is at least
    // 0, writing one point per x step: (0,0) to (4,1) starts with e -2, moves y on the second step
    // and writes (1,0) (2,1) (3,1) (4,1).
    if (B < A) {
        int64_t e = B - A / 2;
        int k = 1;
        while (x != x2) {
            if (e >= 0) {
                y += sy;
                e -= A;
            }
            x += sx;
            xs[k] = (int)x;
            ys[k] = (int)y;
            ++k;
            e += B;
        }
        return k;
    }
    // Here B >= A, so equal rows mean dx and dy are both 0: the single start point.
    if (y1 == y2) {
        xs[0] = x1;
        ys[0] = y2;
        return 1;
    }
    // Steep lines step y on every iteration but record a point only when x moves, which keeps one
    // point per x step.
    int64_t e = A - B / 2;
    int count = 1;
    while (y != y2) {
        bool moved = false;
        if (e >= 0) {
            x += sx;
            e -= B;
            moved = true;
        }
        y += sy;
        if (moved) {
            xs[count] = (int)x;
            ys[count] = (int)y;
            ++count;
        }
        e += A;
    }
    // The last point takes the end row y2, since the final x move can come several rows before y
    // reaches y2; with dx 0 this replaces the start point, leaving the single point (x1, y2).
    xs[count - 1] = (int)x;
    ys[count - 1] = y2;
    return count;
}

namespace {

// Value at coordinate c of a 16.16 ramp anchored at a.
inline int rampAt(int64_t a, int64_t c, int64_t va, int64_t step)
{
    // Shifting right by 16 drops the fraction and rounds down: a 0, va 0 and step 163840 (10 over
    // 4 coordinates) give 2 at c 1 and 5 at c 2.
    return (int)((va * 65536 + std::llabs(c - a) * step) >> 16);
}

inline int64_t rampStep(int a, int b, int va, int vb)
{
    const int64_t len = std::llabs((int64_t)b - a);
    // A zero-length ramp gets step 0, so its one coordinate takes va; the division truncates
    // toward zero.
    return len ? (((int64_t)vb - va) * 65536) / len : 0;
}

}  // namespace

void iRamp(int a, int b, int va, int vb, int* pos, int* val, int& count)
{
    const int64_t step = rampStep(a, b, va, vb);
    const int64_t lo = std::min(a, b), hi = std::max(a, b);
    count = 0;
    // Values are measured by distance from a, so when a > b the lowest coordinate, b, gets about
    // vb while the output still runs lowest first.
    for (int64_t c = lo; c <= hi; ++c, ++count) {
        if (pos) pos[count] = (int)c;
        val[count] = rampAt(a, c, va, step);
    }
}

void Ramp1A(int lo, int hi, int a, int b, int va, int vb, int* out, int& count)
{
    const int64_t step = rampStep(a, b, va, vb);
    // The ramp is clipped to [lo, hi]; with no overlap from exceeds to and count stays 0.
    const int64_t from = std::max<int64_t>(std::min(a, b), lo), to = std::min<int64_t>(std::max(a, b), hi);
    count = 0;
    for (int64_t c = from; c <= to; ++c, ++count)
        out[c - lo] = rampAt(a, c, va, step);
}

void Ramp1F(int lo, int hi, int a, int b, float va, float vb, float* out, int& count)
{
    const int64_t len = std::llabs((int64_t)b - a);
    // A zero-length ramp gives step 0, so its only value is va.
    const float step = len ? (vb - va) / (float)len : 0.0f;
    const int64_t from = std::max<int64_t>(std::min(a, b), lo), to = std::min<int64_t>(std::max(a, b), hi);
    count = 0;
    for (int64_t c = from; c <= to; ++c, ++count)
        out[c - lo] = va + step * (float)std::llabs(c - a);
}

bool RangeIntersect(int a1, int b1, int a2, int b2, int& lo, int& hi)
{
    // Each range is ordered before intersecting: [5, 1] and [3, 9] give lo 3 and hi 5.
    lo = std::max(std::min(a1, b1), std::min(a2, b2));
    hi = std::min(std::max(a1, b1), std::max(a2, b2));
    return hi >= lo;
}

unsigned RGB24(int r, int g, int b)
{
    // Alpha 255 sits in the top byte, then red, green and blue: RGB24(255, 128, 0) is 0xFFFF8000.
    return (255u << 24) | ((unsigned)r << 16) | ((unsigned)g << 8) | (unsigned)b;
}

void CreatePalette24(unsigned* colours, int* positions, unsigned* out, int n)
{
    if (n > 256) n = 256;
    // With no stops the table is a grey ramp, with index i in every channel.
    if (n < 1) {
        for (unsigned i = 0; i < 256; ++i) out[i] = RGB24(i, i, i);
        return;
    }
    unsigned col[256];
    int pos[256];
    for (int k = 0; k < n; ++k) {
        col[k] = colours[k];
        // Positions are clamped to the table, so a stop at 300 lands on 255.
        pos[k] = std::clamp(positions[k], 0, 255);
    }
    // Bubble sort: stable, and n is small.
    for (int i = 0; i < n - 1; ++i)
        for (int k = 0; k < n - 1 - i; ++k)
            if (pos[k] > pos[k + 1]) {
                std::swap(pos[k], pos[k + 1]);
                std::swap(col[k], col[k + 1]);
            }
    // After the sort, stops at the same position are adjacent; only the first of each is kept,
    // which leaves pos strictly increasing.
    int kept = 1;
    for (int k = 1; k < n; ++k)
        if (pos[k] > pos[kept - 1]) {
            pos[kept] = pos[k];
            col[kept] = col[k];
            ++kept;
        }
    if (kept < 2) {
        // With only one distinct position, its colour, forced opaque, fills all 256 entries.
        const unsigned c = col[0] | 0xFF000000u;
        for (int i = 0; i < 256; ++i) out[i] = c;
        return;
    }
    const int m = kept - 1;
    // The outer stops move to the ends so the segments cover entries 0 to 255: stops at 40 and 200
    // become 0 and 255.
    pos[0] = 0;
    pos[m] = 255;
    for (int i = 1; i <= m; ++i) {
        const int p = pos[i - 1], q = pos[i];
        const unsigned a = col[i - 1], b = col[i];
        if (p == q) {
            out[p] = a;
            continue;
        }
        const double span = q - p;
        int c[3];
        for (int t = p; t <= q; ++t) {
            for (int ch = 0; ch < 3; ++ch) {
                const int shift = 16 - 8 * ch;
                const double ac = (a >> shift) & 0xFF, bc = (b >> shift) & 0xFF;
                // Each channel is interpolated on its own and truncated: black at 0 to white at
                // 255 gives 128 at entry 128.
                c[ch] = (int)std::trunc(ac + ((bc - ac) / span) * (t - p));
            }
            out[t] = RGB24(c[0], c[1], c[2]);
        }
    }
}

namespace {

// Stop positions from values over [vmin, vmax] scaled by factor; an empty or
// undefined range puts every stop at 0 (one flat colour).
void valuePositions(const double* values, double vmin, double vmax, double factor, int* pos, int n)
{
    const double range = vmax - vmin;
    const bool usable = std::isfinite(range) && range != 0;
    for (int k = 0; k < n; ++k) {
        // For values over 0 .. 10, the value 5 lands on 127 with factor 255 and on 128 with factor
        // 256.
        const double t = usable ? (values[k] - vmin) / range * factor : 0.0;
        const int p = Trunc(t);
        pos[k] = p < 0 ? 0 : (p > 255 ? 255 : p);
    }
}

}  // namespace

void CreatePalette24(unsigned* colours, double* values, double vmin, double vmax, unsigned* out, int n)
{
    if (n > 256) n = 256;
    int pos[256];
    // A negative n maps no stops, and the position overload then falls back to the grey ramp.
    valuePositions(values, vmin, vmax, 255.0, pos, std::max(n, 0));
    CreatePalette24(colours, pos, out, n);
}

QList<unsigned int> CreatePalette24(unsigned* colours, double* values, double vmin, double vmax, int n)
{
    if (n > 256) n = 256;
    int pos[256];
    // With factor 256, vmax maps to 256, which is clamped to 255.
    valuePositions(values, vmin, vmax, 256.0, pos, std::max(n, 0));
    unsigned table[256];
    CreatePalette24(colours, pos, table, n);
    QList<unsigned int> list;
    list.reserve(256);
    // The list always has 256 entries, whatever n is.
    for (unsigned v : table) list.append(v);
    return list;
}

const char* q2s(QString str)
{
    static char s[2048];
    const QByteArray b = str.toUtf8();
    // At most 2047 bytes are copied, so the terminator always fits.
    const size_t n = std::min<size_t>((size_t)b.size(), sizeof s - 1);
    std::memcpy(s, b.constData(), n);
    s[n] = 0;
    return s;
}

std::string q2S(QString s)
{
    const QByteArray b = s.toUtf8();
    // The explicit size keeps any bytes after an embedded zero.
    return std::string(b.constData(), (size_t)b.size());
}
