/*
 * Tests the canvas's wiggle, colour-band and velocity-band rasterisers. Small cases pin exact
 * pixels worked out by hand. Random cases draw the same trace on two canvases that share origin,
 * size, trim and palette: one through the fast routine, one through a literal reference. The
 * references, refWiggle and refBand with refPrepare, step every point of each segment with arrays
 * as long as the segment, and differences then has to count zero. The inputs cover NaN, huge
 * amplitudes, delays, empty views and rows far beyond the canvas.
 */
#include "gfx.h"
#include "gfx_testutil.h"
#include "seisfile.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using namespace gfxtest;

namespace {

// The same two colours, once as the int the drawing calls take and once as the raw unsigned value
// pixelsOf compares; both carry the alpha byte.
const int kLine = (int)0xFF000000u, kFill = (int)0xFF0000FFu;
const unsigned kLineRaw = 0xFF000000u, kFillRaw = 0xFF0000FFu;

using Amp = std::function<float(int)>;

// ---- literal references --------------------------------------------------------
// Each point of every segment stepped one by one and written through the
// canvas primitives, with arrays as long as the segment: what the clipped
// rasterisers must reproduce pixel for pixel.

void refWiggle(Gfx& g, int x, const int* s, const int* r, int n, const Amp& amp, int fill, double scale, int clip,
               int fillRgb, int lineRgb)
{
    // A one-point map has no segment, so with n of 1 the loop below would not run either.
    if (n < 1) return;
    // Computed in long long so x plus or minus clip cannot overflow; a trace whose whole reach
    // lies left of column 0 or right of Width draws nothing, as the test with x at -8 and 30
    // checks.
    const long long a = (long long)x - clip - g.OriginX(), b = (long long)x + clip - g.OriginX();
    if ((a < 0 && b < 0) || (a > g.Width() && b > g.Width())) return;
    // A clip of zero or less limits offsets to one pixel each way; in the clip test that keeps
    // every line pixel within columns 9 to 11.
    const int lo = clip > 0 ? -clip : -1, hi = clip > 0 ? clip : 1;
    for (int k = 0; k + 1 < n; ++k) {
        const int d0 = std::clamp(Round(amp(s[k]) * scale), lo, hi);
        const int d1 = std::clamp(Round(amp(s[k + 1]) * scale), lo, hi);
        const long long y0 = r[k] - g.OriginY(), y1 = r[k + 1] - g.OriginY();
        // A segment wholly above or wholly below the canvas is skipped, and so is its fill.
        if ((y0 < 0 && y1 < 0) || (y0 > g.Height() && y1 > g.Height())) continue;
        // A segment on one row is only the span between its two offsets and is never filled
        // (amplitudes 2 and 6 at x 5 give columns 7 to 11).
        if (r[k] == r[k + 1]) {
            g.DrawHLine(r[k], x + d0, x + d1, 1, lineRgb);
            continue;
        }
        // Each segment is oriented top to bottom, so the stepping below always runs down the rows
        // whichever way the map goes.
        const bool down = r[k] < r[k + 1];
        const long long ra = down ? r[k] : r[k + 1], rb = down ? r[k + 1] : r[k];
        const long long da = down ? d0 : d1, db = down ? d1 : d0, D = rb - ra;
        // D plus one offsets for a segment of D rows; in the long-segment test D is 100000, which
        // the reference allocates in full.
        std::vector<long long> off((size_t)D + 1);
        // A one-row step keeps both end offsets exactly, without the fixed-point rounding.
        if (D == 1) {
            off[0] = da, off[1] = db;
        } else if (da == db) {
            std::fill(off.begin(), off.end(), da);
        } else {
            // 16.16 fixed point with a floor shift: for offsets 0 to 4 over D of 4 the step is
            // 65536, giving offsets 0, 1, 2, 3, 4, as the first wiggle test expects.
            const long long step = (db * 65536 - da * 65536) / D;
            for (long long i = 0; i <= D; ++i) off[(size_t)i] = (da * 65536 + i * step) >> 16;
        }
        // Rows ra through rb-1 each get their fill and a line to the next point; row rb is drawn
        // only as the end of that line, so segments that share a row do not draw it twice.
        for (long long i = 0; i < D; ++i) {
            const long long o = off[(size_t)i];
            // Fill runs only when the offset has the sign of fill, so an offset of zero and a fill
            // of zero paint nothing.
            if ((fill < 0 && o < 0) || (fill > 0 && o > 0)) g.DrawHLine((int)(ra + i), x, (int)(x + o), 1, fillRgb);
            g.DrawLine((int)(x + o), (int)(ra + i), (int)(x + off[(size_t)i + 1]), (int)(ra + i + 1), lineRgb);
        }
    }
}

// Colour index: amplitude times gain, rounded, plus 128, clamped to 0..255; 0.5 at gain 128 gives
// 192 and -0.5 gives 64.
int refIndex(float amp, double gain)
{
    return (int)std::clamp<long long>((long long)Round(amp * gain) + 128, 0, 255);
}

// Fills outRows and outIdx for rows lo to hi, each at row minus lo; a row that two segments share
// takes the later segment's value, and a row that no segment reaches keeps what the caller put
// there.
void refPrepare(const int* s, const int* r, int n, const Amp& amp, double gain, int lo, int hi, int* outRows,
                int* outIdx)
{
    for (int j = 0; j + 1 < n; ++j) {
        // Segments wholly outside lo to hi add nothing.
        if ((r[j] < lo && r[j + 1] < lo) || (r[j] > hi && r[j + 1] > hi)) continue;
        const int i0 = refIndex(amp(s[j]), gain), i1 = refIndex(amp(s[j + 1]), gain);
        std::vector<std::pair<long long, long long>> pts;
        if (r[j] == r[j + 1]) {
            pts.push_back({r[j], i0});
        } else {
            const bool down = r[j] < r[j + 1];
            const long long ra = down ? r[j] : r[j + 1], D = std::llabs((long long)r[j + 1] - r[j]);
            const long long ia = down ? i0 : i1, ib = down ? i1 : i0;
            if (D == 1) {
                pts = {{ra, ia}, {ra + 1, ib}};
            } else if (ia == ib) {
                for (long long i = 0; i <= D; ++i) pts.push_back({ra + i, ia});
            } else {
                // The same fixed point as the wiggle, over indices: 128 to 191 across 5 rows steps
                // by 838860, so the rows get 128, 140, 153, 166, 179, 191 rather than ending on
                // 192.
                const long long step = ((ib - ia) * 65536) / D;
                for (long long i = 0; i <= D; ++i) pts.push_back({ra + i, (ia * 65536 + i * step) >> 16});
            }
        }
        // Only rows inside the band are stored, each with its row number, which refBand then reads
        // back.
        for (auto [row, idx] : pts)
            if (row >= lo && row <= hi) outIdx[row - lo] = (int)idx, outRows[row - lo] = (int)row;
    }
}

// Paints each row between the columns of two traces with indices interpolated from the left trace
// to the right one, keeping only the columns from xmin to xmax.
void refBand(Gfx& g, int x1, const int* s1, const int* r1, int c1, Amp a1, int x2, const int* s2, const int* r2,
             int c2, Amp a2, int xmin, int xmax, double gain)
{
    if (c1 < 1 || c2 < 1) return;
    // Columns become canvas-relative; then the traces are ordered left to right, swapping every
    // per-trace argument, so a band given right to left paints the same pixels.
    x1 -= g.OriginX(), x2 -= g.OriginX();
    if (x1 > x2) std::swap(x1, x2), std::swap(s1, s2), std::swap(r1, r2), std::swap(c1, c2), std::swap(a1, a2);
    int lo, hi;
    // The band covers only the rows where both maps' spans, from first to last row, overlap; when
    // they don't overlap nothing is drawn.
    if (!RangeIntersect(r1[0], r1[c1 - 1], r2[0], r2[c2 - 1], lo, hi)) return;
    lo = std::max(lo, g.OriginY()), hi = std::min(hi, g.OriginY() + g.Height());
    if (hi < lo) return;
    const int len = hi - lo + 1;
    // One spare entry each, all zero to start, so rows no segment writes hold 0.
    std::vector<int> rows1(len + 1), idx1(len + 1), rows2(len + 1), idx2(len + 1);
    refPrepare(s1, r1, c1, a1, gain, lo, hi, rows1.data(), idx1.data());
    refPrepare(s2, r2, c2, a2, gain, lo, hi, rows2.data(), idx2.data());
    for (int j = 0; j < len; ++j) {
        // The row is read from the first trace's prepared rows.
        const int row = rows1[j] - g.OriginY();
        if ((x1 < 0 && x2 - 1 < 0) || (x1 > g.Width() && x2 - 1 > g.Width()) || row < 0 || row > g.Height()) continue;
        // Adjacent columns: only the left column is painted, with the left trace's index;
        // amplitude 1 at gain 64 gives 192 there.
        if (x1 == x2 - 1) {
            g.SetPixel(idx1[j], x1, row);
            continue;
        }
        // Both traces on one column: the span runs from the column before to that column, starting
        // from the second trace's index, so the divisor is 1 and never 0; otherwise the right
        // trace's own column is left out.
        const bool same = x1 == x2;
        const int first = same ? x2 - 1 : x1, last = same ? x1 : x2 - 1;
        const long long left = same ? idx2[j] : idx1[j], right = same ? idx1[j] : idx2[j];
        long long acc = left * 65536;
        // Example: 192 to 64 over columns 0 to 3 gives a truncated step of -2796202, and acc
        // shifted down gives 192, 149, 106, 64.
        const long long step = ((right - left) * 65536) / (last - first);
        // Columns outside xmin to xmax are skipped while acc still advances, so the clipping does
        // not shift the gradient.
        for (int c = first; c <= last; ++c, acc += step)
            if (c >= xmin && c <= xmax) g.SetPixel((int)(acc >> 16), c, row);
    }
}

// Parallel arrays: s[k] is the sample drawn at row r[k].
struct Map {
    std::vector<int> s, r;
    int n() const { return (int)s.size(); }
};

// Sample k on row row0 + k * rowStep; a step of 0 puts every sample on one row.
Map straightMap(int samples, int row0, int rowStep)
{
    Map m;
    for (int k = 0; k < samples; ++k) m.s.push_back(k), m.r.push_back(row0 + k * rowStep);
    return m;
}

// A headerless Ttr over the vector's own storage, which must outlive every use; the delay shifts
// which map sample reads which element.
Ttr view(std::vector<float>& samples, int delay)
{
    Ttr t;
    t.smp = samples.data();
    t.ns = (int)samples.size();
    t.dly = delay;
    return t;
}

// ---- wiggles ---------------------------------------------------------------------

TEST(Wiggle, SegmentInterpolatesAndFillsPositiveLobes)
{
    Gfx g;
    bind(g, 0, 0, 16, 8);
    std::vector<float> tr = {0, 4};
    Map m = straightMap(2, 0, 4);  // one segment, 4 rows
    g.DrawWiggleTraceTB(5, m.s.data(), m.r.data(), m.n(), tr.data(), +1, 1.0, 10, kFill, kLine);
    // Offsets 0, 1, 2, 3, 4 on rows 0..4; each row but the last filled from
    // column 5 through its offset (offset 0 is not filled), then the line.
    const Pixels line = {{5, 0}, {6, 1}, {7, 2}, {8, 3}, {9, 4}};
    const Pixels fill = {{5, 1}, {5, 2}, {6, 2}, {5, 3}, {6, 3}, {7, 3}};
    EXPECT_EQ(pixelsOf(g.Image(), kLineRaw), line);
    EXPECT_EQ(pixelsOf(g.Image(), kFillRaw), fill);
}

TEST(Wiggle, FillModesAndOneRowSegments)
{
    // Negative then positive lobes, so fill -1 may paint only left of column 10 and fill +1 only
    // right of it.
    std::vector<float> tr = {-3, -3, 3, 3, 0};
    Map m = straightMap(5, 1, 2);
    for (int fill : {-1, 0, 1}) {
        Gfx g;
        bind(g, 0, 0, 20, 12);
        g.DrawWiggleTraceTB(10, m.s.data(), m.r.data(), m.n(), tr.data(), fill, 1.0, 5, kFill, kLine);
        const Pixels filled = pixelsOf(g.Image(), kFillRaw);
        EXPECT_EQ(filled.empty(), fill == 0) << fill;
        for (auto [x, y] : filled) EXPECT_TRUE(fill < 0 ? x <= 10 : x >= 10) << fill << " at " << x << "," << y;
    }
    // A segment on one row: only the span between its offsets, even with fill.
    Gfx g;
    bind(g, 0, 0, 20, 5);
    std::vector<float> flat = {2, 6};
    int s[] = {0, 1}, r[] = {2, 2};
    g.DrawWiggleTraceTB(5, s, r, 2, flat.data(), +1, 1.0, 10, kFill, kLine);
    EXPECT_EQ(pixelsOf(g.Image(), kLineRaw), (Pixels{{7, 2}, {8, 2}, {9, 2}, {10, 2}, {11, 2}}));
    EXPECT_TRUE(pixelsOf(g.Image(), kFillRaw).empty());
}

TEST(Wiggle, ClipLimitsOffsetsAndATraceOffTheCanvasWritesNothing)
{
    // Amplitudes far past any clip; with clip 0 each offset is limited to one pixel.
    std::vector<float> tr = {100, -100, 100};
    Map m = straightMap(3, 0, 3);
    Gfx g;
    bind(g, 0, 0, 20, 8);
    g.DrawWiggleTraceTB(10, m.s.data(), m.r.data(), 3, tr.data(), 0, 1.0, 0, kFill, kLine);
    const Pixels line = pixelsOf(g.Image(), kLineRaw);
    ASSERT_FALSE(line.empty());
    for (auto [x, y] : line) EXPECT_TRUE(x >= 9 && x <= 11) << x;

    // With clip 5, x at -8 reaches only columns -13 to -3 and x at 30 only 25 to 35, both off the
    // 20-column canvas.
    for (int x : {-8, 30}) {
        Gfx o;
        bind(o, 0, 0, 20, 8);
        o.DrawWiggleTraceTB(x, m.s.data(), m.r.data(), 3, tr.data(), 1, 1.0, 5, kFill, kLine);
        EXPECT_TRUE(nonWhite(o.Image()).empty()) << x;
    }
}

TEST(Wiggle, TraceViewReadsZerosOutsideItsSamples)
{
    std::vector<float> samples = {5, 5, 5};
    Map m = straightMap(8, 0, 1);  // map samples 0..7, trace holds 2..4 (delay 2)
    Gfx g;
    bind(g, 0, 0, 20, 8);
    g.DrawWiggleTraceTB(5, m.s.data(), m.r.data(), m.n(), view(samples, 2), 0, 1.0, 10, kFill, kLine);
    // Map samples 0, 1, 6 and 7 fall outside the delayed trace and read 0 (column 5); samples 2 to
    // 4 read 5 (column 10).
    for (int y : {0, 1, 6, 7}) EXPECT_EQ(raw(g.Image(), 5, y), kLineRaw) << y;
    for (int y : {2, 3, 4}) EXPECT_EQ(raw(g.Image(), 10, y), kLineRaw) << y;

    Gfx e;
    bind(e, 0, 0, 20, 8);
    e.DrawWiggleTraceTB(5, m.s.data(), m.r.data(), m.n(), Ttr(), 0, 1.0, 10, kFill, kLine);
    EXPECT_EQ(pixelsOf(e.Image(), kLineRaw).size(), 8u);  // an empty view draws the zero line
}

TEST(Wiggle, MatchesTheLiteralSteppingOnRandomMaps)
{
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> rowStep(-3, 40), col(-40, 70), clipD(-2, 30), fillD(-1, 1);
    std::uniform_real_distribution<float> ampD(-30, 30);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int it = 0; it < 300; ++it) {
        const int n = 1 + it % 40;
        Map m;
        std::vector<float> tr(n + 5);
        for (float& v : tr) v = ampD(rng);
        // Every seventh case puts NaN and 1e30 on the first samples, which the fast routine must
        // draw as the reference does.
        if (it % 7 == 0) tr[0] = nan, tr[1] = 1e30f;
        int row = col(rng);
        for (int k = 0; k < n; ++k) m.s.push_back(k), m.r.push_back(row), row += rowStep(rng);
        const int x = col(rng), clip = clipD(rng), fill = fillD(rng);
        // A scale of 1e12 drives every offset to the clip limit.
        const double scale = it % 5 == 0 ? 1e12 : 0.7;
        Gfx fast, ref;
        bind(fast, 3, 10, 40, 50);
        bind(ref, 3, 10, 40, 50);
        if (it % 3 == 0) fast.SetTrim(10, 30, 20, 45), ref.SetTrim(10, 30, 20, 45);
        Amp amp = [&](int s) { return tr[s]; };
        fast.DrawWiggleTraceTB(x, m.s.data(), m.r.data(), n, tr.data(), fill, scale, clip, kFill, kLine);
        refWiggle(ref, x, m.s.data(), m.r.data(), n, amp, fill, scale, clip, kFill, kLine);
        ASSERT_EQ(differences(fast.Image(), ref.Image()), 0) << "case " << it;
    }
}

TEST(Wiggle, SegmentsLongerThanAnyWorkArrayAreDrawnInTheirVisibleRows)
{
    std::vector<float> tr = {-20, 20};
    // One segment of 100000 rows, seen through a 20-row canvas at row 50000, must give one line
    // pixel per visible row.
    int s[] = {0, 1}, r[] = {0, 100000};
    Gfx fast, ref;
    bind(fast, 0, 50000, 40, 20);
    bind(ref, 0, 50000, 40, 20);
    fast.DrawWiggleTraceTB(20, s, r, 2, tr.data(), 1, 1.0, 30, kFill, kLine);
    refWiggle(ref, 20, s, r, 2, [&](int k) { return tr[k]; }, 1, 1.0, 30, kFill, kLine);
    EXPECT_EQ(differences(fast.Image(), ref.Image()), 0);
    EXPECT_EQ(pixelsOf(fast.Image(), kLineRaw).size(), 20u);

    int far[] = {-2000000000, 2000000000};  // rows as far as an int reaches
    Gfx g;
    bind(g, 0, 0, 40, 20);
    g.DrawWiggleTraceTB(20, s, far, 2, tr.data(), 1, 1.0, 30, kFill, kLine);
    EXPECT_EQ(pixelsOf(g.Image(), kLineRaw).size(), 20u);
}

// ---- colour bands ----------------------------------------------------------------

TEST(ColourBand, InterpolatesAcrossColumnsAndLeavesTheRightColumn)
{
    Gfx g;
    bind(g, 0, 0, 10, 4);
    std::vector<float> t1(4, 0.5f), t2(4, -0.5f);  // indices 192 and 64 at gain 128
    Map m = straightMap(4, 0, 1);
    g.Draw2ColorTraceTB(0, m.s.data(), m.r.data(), 4, t1.data(), 4, m.s.data(), m.r.data(), 4, t2.data(), 0, 11,
                        128.0, 0);
    for (int y = 0; y < 4; ++y) {
        const int expect[] = {192, 149, 106, 64};
        for (int x = 0; x < 4; ++x) EXPECT_EQ(raw(g.Image(), x, y), RGB24(expect[x], expect[x], expect[x])) << x;
        EXPECT_EQ(raw(g.Image(), 4, y), 0xFFFFFFFFu);
    }
    // Given right to left: the same band.
    Gfx h;
    bind(h, 0, 0, 10, 4);
    h.Draw2ColorTraceTB(4, m.s.data(), m.r.data(), 4, t2.data(), 0, m.s.data(), m.r.data(), 4, t1.data(), 0, 11,
                        128.0, 0);
    EXPECT_EQ(differences(g.Image(), h.Image()), 0);
}

TEST(ColourBand, AdjacentColumnsPaintOnePixelOfTheLeftTrace)
{
    Gfx g;
    bind(g, 0, 0, 6, 3);
    std::vector<float> t1(3, 1.0f), t2(3, -1.0f);
    Map m = straightMap(3, 0, 1);
    // Amplitudes 1 and -1 at gain 64 give indices 192 and 64; the columns 2 and 3 are adjacent, so
    // only the left column appears.
    g.Draw2ColorTraceTB(2, m.s.data(), m.r.data(), 3, t1.data(), 3, m.s.data(), m.r.data(), 3, t2.data(), 0, 7, 64.0,
                        0);
    Pixels col;
    for (int y = 0; y < 3; ++y) col.insert({2, y});
    EXPECT_EQ(pixelsOf(g.Image(), RGB24(192, 192, 192)), col);
    EXPECT_EQ(nonWhite(g.Image()).size(), 3u);
}

TEST(ColourBand, PreparedIndicesAreClampedAndDefinedForNaN)
{
    Gfx g;
    std::vector<float> tr = {0.25f, std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f};
    int s[] = {0, 1, 2, 3}, r[] = {0, 1, 2, 5};
    int rows[6] = {}, idx[6] = {};
    g.PrepareColorTrace(s, r, 4, tr.data(), 256.0, 0, 5, rows, idx);
    // 0.25 at gain 256 gives 192 and the clamps give 255 and 0, with 85 and 170 interpolated on
    // rows 3 and 4; the test pins NaN to index 128.
    EXPECT_EQ(std::vector<int>(idx, idx + 6), (std::vector<int>{192, 128, 255, 170, 85, 0}));
    EXPECT_EQ(std::vector<int>(rows, rows + 6), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    int rows2[6] = {}, idx2[6] = {};
    std::vector<float> held = {0.25f, 0.25f};
    int sd[] = {0, 1}, rd[] = {0, 5};
    // Sample 0 lies before the delay and reads 0, index 128; the rows then step up toward 192 and
    // stop at 191 through truncation.
    g.PrepareColorTrace(sd, rd, 2, view(held, 1), 256.0, 0, 5, rows2, idx2);  // sample 0 before the delay
    EXPECT_EQ(std::vector<int>(idx2, idx2 + 6), (std::vector<int>{128, 140, 153, 166, 179, 191}));
}

TEST(ColourBand, MatchesTheLiteralSteppingOnRandomBands)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> rowStep(0, 25), col(-30, 60), edge(-5, 50);
    std::uniform_real_distribution<float> ampD(-2, 2);
    QList<unsigned int> colours;
    for (unsigned i = 0; i < 256; ++i) colours.append(0xFF000000u | (i << 16) | ((255 - i) << 8) | (i * 7 % 256));
    for (int it = 0; it < 400; ++it) {
        const int n1 = 1 + it % 30, n2 = 1 + (it * 7) % 30;
        Map m1, m2;
        std::vector<float> t1(64), t2(64);
        for (float& v : t1) v = ampD(rng);
        for (float& v : t2) v = ampD(rng);
        int row = col(rng);
        // Every fourth case the first map's rows run upward, which exercises the reorientation of
        // segments.
        for (int k = 0; k < n1; ++k) m1.s.push_back(k), m1.r.push_back(row), row += rowStep(rng) * (it % 4 ? 1 : -1);
        row = col(rng);
        for (int k = 0; k < n2; ++k) m2.s.push_back(k), m2.r.push_back(row), row += rowStep(rng);
        // Every ninth case puts both traces on one column and every eleventh (not also ninth) on
        // adjacent columns, the two special paths in refBand.
        int x1 = col(rng), x2 = it % 9 == 0 ? x1 : (it % 11 == 0 ? x1 + 1 : col(rng));
        const int xmin = edge(rng), xmax = edge(rng);
        Gfx fast, ref;
        bind(fast, 4, 6, 40, 45);
        bind(ref, 4, 6, 40, 45);
        fast.SetPalette(colours), ref.SetPalette(colours);
        if (it % 3 == 0) fast.SetTrim(8, 30, 10, 40), ref.SetTrim(8, 30, 10, 40);
        fast.Draw2ColorTraceTB(x1, m1.s.data(), m1.r.data(), n1, t1.data(), x2, m2.s.data(), m2.r.data(), n2,
                               t2.data(), xmin, xmax, 96.0, 0);
        refBand(ref, x1, m1.s.data(), m1.r.data(), n1, [&](int s) { return t1[s]; }, x2, m2.s.data(), m2.r.data(), n2,
                [&](int s) { return t2[s]; }, xmin, xmax, 96.0);
        ASSERT_EQ(differences(fast.Image(), ref.Image()), 0) << "case " << it;
    }
}

TEST(ColourBand, OneSegmentMapsAndSegmentsPastTheScratchArrays)
{
    std::vector<float> t1 = {1, -1}, t2 = {-1, 1};
    int s[] = {0, 1}, r[] = {0, 30000};
    Gfx fast, ref;
    bind(fast, 0, 14000, 12, 20);
    bind(ref, 0, 14000, 12, 20);
    // Rows 14000 to 14019 lie inside one 30000-row segment; the columns 1 to 8 are painted and
    // column 9 is left out, so 8 times 20 pixels.
    fast.Draw2ColorTraceTB(1, s, r, 2, t1.data(), 9, s, r, 2, t2.data(), 0, 13, 100.0, 0);
    refBand(ref, 1, s, r, 2, [&](int k) { return t1[k]; }, 9, s, r, 2, [&](int k) { return t2[k]; }, 0, 13, 100.0);
    EXPECT_EQ(differences(fast.Image(), ref.Image()), 0);
    EXPECT_EQ(nonWhite(fast.Image()).size(), 8u * 20u);
}

TEST(VelocityBand, ValuesRunLinearlyBetweenTheTraces)
{
    Gfx g;
    bind(g, 0, 0, 8, 4);
    int r1[] = {0, 3}, r2[] = {1, 3};
    float v1[] = {10, 10}, v2[] = {50, 50};
    g.Draw2VelTraceTB(1, 2, r1, v1, 5, 2, r2, v2, 0, 7, 0, 3);
    EXPECT_EQ(raw(g.Image(), 1, 0), 0xFFFFFFFFu) << "row 0 has no value on the second trace";
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 5; ++x) {
            const int v = 10 + 10 * (x - 1);
            EXPECT_EQ(raw(g.Image(), x, y), RGB24(v, v, v)) << x << "," << y;
        }
    float out[4];
    g.PrepareVelTrace(0, 3, 2, r2, v2, out);
    // A comparison that fails both for NaN and for negative values, so the test accepts either as
    // having no value on row 0.
    EXPECT_FALSE(out[0] >= 0);
    EXPECT_FLOAT_EQ(out[2], 50.0f);
}

}  // namespace
