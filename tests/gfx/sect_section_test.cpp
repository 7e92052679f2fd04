/*
 * Checks the section object in four parts: the sample-to-row map that DoPreset builds, the display
 * settings and what copySettings carries over, the drawing of wiggles, colour bands, the selected
 * trace, time lines and frame, and a real SEG-Y file rendered through a view. MemSrc serves traces
 * from memory and counts the reads of Tt. Bench binds a canvas, hands its geometry to the section,
 * rebuilds the map only while one is pending, and then draws. mapOf turns the map's parallel
 * sample and row arrays into pairs so whole maps can be compared. The canvas geometry must be set
 * before DoPreset and DoDraw run.
 */
#include "gfx_testutil.h"
#include "gfxobjseissect.h"
#include "gfxsrcfile.h"
#include "gfxsrcseis.h"
#include "gfxview.h"
#include "sgyfile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace gfxtest;

namespace {

// Opaque ARGB values, compared bit for bit with raw pixels.
const unsigned kBlack = 0xFF000000u, kRed = 0xFFFF0000u;

// Traces held in memory, positioned and looked up as a file positions them.
class MemSrc : public GfxSrcSeis
{
public:
    // Every trace gets the same samples and 240 zero header bytes; nt, ns and si are the base
    // class's shape.
    MemSrc(int traces, int samples, double interval, float value = 0)
        : data((size_t)traces, std::vector<float>((size_t)samples, value)), hdrs((size_t)traces, std::vector<char>(240))
    {
        nt = traces;
        ns = samples;
        si = interval;
    }
    // Inverts Tp and clamps the result to [0, nt-1]. With pm 1 and po 0, x 3.7 gives 3.7 and x -1
    // gives 0; with pm -1, x -2 gives 2; a single trace always gives 0.
    double Tx(double x) override
    {
        const double t = (x - po) / pm;
        if (t <= 0 || nt <= 1) return 0;
        return std::min(t, nt - 1.0);
    }
    double Tp(int i) override { return i * pm + po; }
    // Trace indices outside [0, nt) give null rather than reading out of range.
    float* Ts(int i) override { return i >= 0 && i < nt ? data[(size_t)i].data() : nullptr; }
    // Only reads in range are counted, so tests can bound how many traces a draw touches; no delay
    // is set, so it stays at Ttr's default.
    Ttr Tt(qint64 i) override
    {
        Ttr t;
        if (i < 0 || i >= nt) return t;
        ++reads;
        t.hdr = hdrs[(size_t)i].data();
        t.smp = data[(size_t)i].data();
        t.ns = ns;
        return t;
    }
    std::vector<std::vector<float>> data;
    std::vector<std::vector<char>> hdrs;
    double pm = 1, po = 0;
    int reads = 0;
};

// A section drawn straight into a canvas with a chosen pixel scale: the
// geometry a view's paint would hand over, without a device in between.
struct Bench {
    Gfx g;
    GfxObjSeisSect sect;
    Bench(int w, int h, double scaleX, double scaleY)
    {
        bind(g, 0, 0, w, h);
        sect.pxScaleX = scaleX;
        sect.pxScaleY = scaleY;
        sect.setWFill(0);
        sect.setDispWig(true);
    }
    // Hands over the canvas as a view's paint would. The map is rebuilt only when NeedPreset says
    // so, so a map already built is reused.
    void draw()
    {
        sect.gfx = &g;
        sect.canvasLeft = g.OriginX(), sect.canvasTop = g.OriginY();
        sect.canvasWidth = g.Width(), sect.canvasHeight = g.Height();
        // Right and bottom lie one past the last column and row.
        sect.canvasRight = sect.canvasLeft + sect.canvasWidth, sect.canvasBottom = sect.canvasTop + sect.canvasHeight;
        if (sect.NeedPreset()) sect.DoPreset();
        sect.DoDraw();
    }
    // Compares colours exactly, so anti-aliased or blended pixels do not count.
    std::set<int> columnsOf(unsigned value) const
    {
        std::set<int> c;
        for (auto p : pixelsOf(g.Image(), value)) c.insert(p.first);
        return c;
    }
};

void geometry(GfxObjSeisSect& s, double x1, double x2, double xs, double y1, double y2, double ys)
{
    s.setX1(x1), s.setX2(x2), s.setXs(xs), s.setY1(y1), s.setY2(y2), s.setYs(ys);
}

std::vector<std::pair<int, int>> mapOf(const GfxObjSeisSect& s)
{
    std::vector<std::pair<int, int>> m;
    for (int k = 0; k < s.MapEntries(); ++k) m.push_back({s.MapSamples()[k], s.MapRows()[k]});
    return m;
}

// ---- the sample-to-row map ------------------------------------------------------

TEST(SectionMap, ZoomedInOneEntryPerSampleZoomedOutOnePerRow)
{
    // 0.125 s per sample at Ys 80 and pxScaleY 1 puts samples 10 rows apart. Sample 0 sits at row
    // 0, each later sample at the row halfway to its own, and the last boundary, sample 5, at row
    // 50.
    MemSrc in(1, 5, 0.125);
    GfxObjSeisSect s;
    s.setSrc(&in);
    geometry(s, 0, 1, 1, 0, 0.625, 80);  // 10 rows per sample
    s.pxScaleY = 1;
    s.DoPreset();
    EXPECT_FALSE(s.NeedPreset());
    EXPECT_EQ(mapOf(s), (std::vector<std::pair<int, int>>{{0, 0}, {1, 5}, {2, 15}, {3, 25}, {4, 35}, {5, 50}}));

    // 1/128 s per sample at Ys 12.8 gives 0.1 rows per sample, so 10 samples share a row. The
    // entry of row r is sample 10r - 5, e.g. sample 25 for row 3.
    MemSrc out(1, 100, 1.0 / 128);
    GfxObjSeisSect z;
    z.setSrc(&out);
    geometry(z, 0, 1, 1, 0, 100.0 / 128, 12.8);  // 10 samples per row
    z.pxScaleY = 1;
    z.DoPreset();
    std::vector<std::pair<int, int>> expect = {{0, 0}};
    for (int r = 1; r <= 10; ++r) expect.push_back({10 * r - 5, r});
    EXPECT_EQ(mapOf(z), expect);

    // Starting before the first sample: the map begins at sample 0, at the
    // row of time To.
    GfxObjSeisSect early;
    early.setSrc(&in);
    geometry(early, 0, 1, 1, -0.25, 0.5, 80);
    early.setYo(2);
    early.pxScaleY = 1;
    early.DoPreset();
    ASSERT_GT(early.MapEntries(), 0);
    EXPECT_EQ(early.MapSamples()[0], 0);
    // py gives the row of a time, so the first entry must be the row of the source's start time (0
    // here), not row 0.
    EXPECT_EQ(early.MapRows()[0], early.py(0.0));
}

// The reference is a Bresenham line from the first to the last sample, keeping its first point and
// each point whose row differs from the one before. Rows 0,0,1,1,2 for samples 0..4 keep (0,0),
// (2,1) and (4,2).
TEST(SectionMap, EqualsTheSteppedLineKeptToOneEntryPerRow)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(0, 1);
    for (int it = 0; it < 500; ++it) {
        const int ns = 1 + (int)(u(rng) * 400);
        const double si = 0.001 + u(rng) * 0.01;
        MemSrc src(1, ns, si);
        src.setTo(u(rng) < 0.3 ? -u(rng) * 0.1 : 0.0);
        GfxObjSeisSect s;
        s.setSrc(&src);
        // Some cases end before they start (y2 < y1), start before the first sample, or end past
        // the last.
        const double y1 = (u(rng) - 0.2) * ns * si, y2 = u(rng) < 0.2 ? y1 - u(rng) : (u(rng) * 1.3) * ns * si;
        geometry(s, 0, 1, 1, y1, y2, 1 + u(rng) * 400);
        s.setYo(u(rng) * 20);
        s.pxScaleY = 0.5 + u(rng) * 4;
        s.DoPreset();

        // sy flips the row direction when the time axis is reversed. l is clamped to the samples,
        // m is not.
        const double To = src.To(), sy = y2 - y1 < 0 ? -1 : 1;
        const int l = std::clamp((int)((y1 - To) / si), 0, ns), m = (int)((y2 - To) / si);
        auto row = [&](int k) { return (int)std::round(((k * si + To - y1) * sy * s.Ys() + s.Yo()) * s.pxScaleY); };
        std::vector<std::pair<int, int>> expect;
        // When both ends fall on the same sample, the map must be empty.
        if (m != l) {
            std::vector<int> xs(std::abs(m - l) + 1), ys(std::abs(m - l) + 1);
            Bresenham(l, row(l), m, row(m), xs.data(), ys.data());
            expect.push_back({xs[0], ys[0]});
            for (size_t k = 1; k < xs.size(); ++k)
                if (ys[k] != ys[k - 1]) expect.push_back({xs[k], ys[k]});
        }
        ASSERT_EQ(mapOf(s), expect) << "case " << it;
    }
}

// Sample counts of zero, intervals that are zero, negative or NaN, equal first and last samples,
// and sizes too large for any view must each leave no entry. The two-second bound keeps the huge
// case from stepping through its samples one by one.
TEST(SectionMap, DegenerateGeometriesLeaveTheMapEmpty)
{
    struct Case {
        int ns;
        double si, y2, ys;
    } cases[] = {
        {0, 0.004, 1, 100},
        {100, 0, 1, 100},
        {100, -0.004, 1, 100},
        {100, std::numeric_limits<double>::quiet_NaN(), 1, 100},
        {100, 0.004, 0.0001, 100},  // first and last sample the same
        {100, 1e-9, 1e9, 1e9},      // more samples and rows than any view holds
    };
    for (const Case& c : cases) {
        MemSrc src(3, c.ns, c.si);
        GfxObjSeisSect s;
        s.setSrc(&src);
        geometry(s, 0, 2, 1, 0, c.y2, c.ys);
        s.pxScaleY = 4;
        const auto t0 = std::chrono::steady_clock::now();
        s.DoPreset();
        EXPECT_EQ(s.MapEntries(), 0) << c.ns << " " << c.si << " " << c.y2;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    }
    // Without a source DoPreset leaves the rebuild pending. Invalidating the source asks for a new
    // map once one has been built.
    GfxObjSeisSect none;
    none.DoPreset();
    EXPECT_TRUE(none.NeedPreset()) << "without a source the rebuild stays pending";
    MemSrc src(3, 10, 0.1);
    none.setSrc(&src);
    none.setY2(1.0);
    none.DoPreset();
    EXPECT_FALSE(none.NeedPreset());
    src.Invalidate();
    EXPECT_TRUE(none.NeedPreset());
}

// ---- display settings ---------------------------------------------------------------

// The settings as stored, to compare what the setters and copySettings leave.
struct Settings : GfxObjSeis {
    using GfxObjSeis::gc;
    using GfxObjSeis::pal;
    using GfxObjSeis::SLcolor;
    using GfxObjSeis::Tw;
    using GfxObjSeis::WFcolor;
    using GfxObjSeis::WLcolor;
};

// gc is kept as 128 times Gc, so the default Gc of 1 is stored as 128 and setGc(0.5) as 64.
TEST(SectionSettings, DefaultsSettersAndCopyOfAllButTheTraceWidth)
{
    Settings a;
    EXPECT_TRUE(a.DispWig());
    EXPECT_FALSE(a.DispCol());
    EXPECT_EQ(a.SLcolor, 9u);
    EXPECT_DOUBLE_EQ(a.gc, 128.0);
    EXPECT_DOUBLE_EQ(a.Gc(), 1.0);
    EXPECT_DOUBLE_EQ(a.Gw(), 1.0);
    EXPECT_DOUBLE_EQ(a.Tw, 1.0);
    EXPECT_TRUE(a.pal.isEmpty());

    // Settings change the look only: none of them asks for a rebuild.
    Settings b;
    b.DoPreset();
    b.setSLcolor(0xFF00FF00u);
    b.setWLcolor(0xFF0000FFu);
    b.setWFcolor(0xFFFF0000u);
    b.setWFill(-1);
    b.setDispCol(true);
    b.setDispWig(false);
    b.setGw(3);
    b.setGc(0.5);
    b.setTw(5);
    b.setPal({1u, 2u, 3u});
    EXPECT_FALSE(b.NeedPreset());
    EXPECT_DOUBLE_EQ(b.gc, 64.0);

    a.DoPreset();
    a.copySettings(&b);
    EXPECT_FALSE(a.NeedPreset());
    EXPECT_EQ(a.SLcolor, 0xFF00FF00u);
    EXPECT_EQ(a.WLcolor, 0xFF0000FFu);
    EXPECT_EQ(a.WFcolor, 0xFFFF0000u);
    EXPECT_EQ(a.WFill(), -1);
    EXPECT_TRUE(a.DispCol());
    EXPECT_FALSE(a.DispWig());
    EXPECT_DOUBLE_EQ(a.Gw(), 3.0);
    EXPECT_DOUBLE_EQ(a.Gc(), 0.5);
    EXPECT_EQ(a.pal, (QList<unsigned int>{1u, 2u, 3u}));
    EXPECT_DOUBLE_EQ(a.Tw, 1.0) << "the trace width is not copied";

    // With no argument setPal clears the list, which the drawing treats as the grey ramp.
    a.setPal();
    EXPECT_TRUE(a.pal.isEmpty()) << "no colours: the grey ramp";
}

// ---- drawing ------------------------------------------------------------------------

TEST(SectionDraw, CloseTracesAreThinnedWithScaleAndClipMultiplied)
{
    // Pixel scale 4 on both axes turns xs into xs * 4 pixels between traces.
    struct Case {
        double xs;  // pixels between traces = xs * 4
        float amp;
        int step;    // every step-th trace is drawn
        int offset;  // its line at the trace column plus this
    } cases[] = {
        {0.25, 1.0f, 4, 4},    // 1 pixel apart: k 4, scale x4
        {0.625, 1.0f, 1, 3},   // 2.5 pixels apart: k 1, offset round(2.5)
        {0.25, 100.0f, 4, 40}, // clip: 10 trace widths (10 px) times k
    };
    for (const Case& c : cases) {
        MemSrc src(40, 20, 0.01, c.amp);
        Bench b(200, 40, 4, 4);
        b.sect.setSrc(&src);
        geometry(b.sect, 0, 39, c.xs, 0, 0.195, 50);  // samples 0..19 on rows 0..39
        b.draw();
        std::set<int> expect;
        // A drawn trace's column is round(j * xs * 4) plus the case's offset. For xs 0.25 and j 8
        // that is 8 + 4 = 12.
        for (int j = 0; j < 40; j += c.step) expect.insert((int)std::lround(j * c.xs * 4) + c.offset);
        EXPECT_EQ(b.columnsOf(kBlack), expect) << c.xs << " " << c.amp;
    }
}

// A lone trace's band is centred on its column, with no neighbour to reach toward.
TEST(SectionDraw, SingleTraceColourBandIsTwoHalfWidthsWide)
{
    MemSrc src(1, 20, 0.01, 0.25f);
    Bench b(100, 40, 4, 4);
    b.sect.setSrc(&src);
    b.sect.setDispWig(false);
    b.sect.setDispCol(true);
    b.sect.setGc(2);
    EXPECT_DOUBLE_EQ(b.sect.Gc(), 2.0);
    b.sect.setTw(1.5);
    geometry(b.sect, -2, 2, 2.5, 0, 0.195, 50);  // the trace at pixel 20
    b.draw();
    // Tw 1.5 times xs 2.5 times the scale 4 is 15 pixels; (int)7.5 gives a half of 7, so the band
    // covers columns 13 to 26.
    const int half = (int)(1.5 * 2.5 * 4 * 0.5);
    std::set<int> cols;
    for (int c = 20 - half; c < 20 + half; ++c) cols.insert(c);
    EXPECT_EQ(b.columnsOf(RGB24(192, 192, 192)), cols) << "amplitude 0.25 at gain 256: index 192";
    ASSERT_GT(b.sect.MapEntries(), 1);
    const int rows = b.sect.MapRows()[b.sect.MapEntries() - 1] + 1;  // the row of the last sample drawn
    // The band fills every row from 0 to the last map row, and nothing else is painted.
    EXPECT_EQ(nonWhite(b.g.Image()).size(), cols.size() * rows);
}

// Traces alternate between -1 and +1 under a red-white-blue palette. Each trace column takes the
// colour of the trace at it, which stretches right toward the next trace.
TEST(SectionDraw, ColourBandsUseThePaletteBetweenTraceColumns)
{
    MemSrc src(6, 20, 0.01);
    for (int i = 0; i < 6; ++i) std::fill(src.data[(size_t)i].begin(), src.data[(size_t)i].end(), i % 2 ? 1.0f : -1.0f);
    Bench b(60, 40, 4, 4);
    b.sect.setSrc(&src);
    b.sect.setDispWig(false);
    b.sect.setDispCol(true);
    unsigned stops[] = {0xFF0000, 0xFFFFFF, 0x0000FF};
    double values[] = {-1, 0, 1};
    b.sect.setPal(CreatePalette24(stops, values, -1, 1, 3));
    geometry(b.sect, 0, 5, 2, 0, 0.195, 50);  // traces 8 pixels apart
    b.draw();
    const int rows = b.sect.MapRows()[b.sect.MapEntries() - 1] + 1;
    EXPECT_GT(rows, 30);
    for (int y = 0; y < rows; ++y) {
        EXPECT_EQ(raw(b.g.Image(), 8, y), 0xFF0000FFu) << "trace 1 is +1: blue";
        EXPECT_EQ(raw(b.g.Image(), 16, y), 0xFFFF0000u) << "trace 2 is -1: red";
    }
    // Column 40 is where the last trace (5 at 8 px each) lies; it stays white.
    for (int y = 0; y < 40; ++y) EXPECT_EQ(raw(b.g.Image(), 40, y), 0xFFFFFFFFu) << "no band right of the last trace";
}

TEST(SectionDraw, SelectedTraceOnlyInsideTheBoxAndInItsColour)
{
    struct Case {
        int sel;
        bool drawn;
    } cases[] = {{2, true}, {-1, false}, {10, false}, {9, false}};
    for (const Case& c : cases) {
        MemSrc src(10, 20, 0.01, 0.5f);
        Bench b(200, 40, 4, 4);
        b.sect.setSrc(&src);
        b.sect.setDispWig(false);
        b.sect.setSLcolor(kRed);
        // 8 pixels per trace; selections outside 0..3, and -1 for none, draw nothing in red.
        geometry(b.sect, 0, 3, 2, 0, 0.195, 50);  // the box holds traces 0..3 only
        b.sect.selTrace = c.sel;
        b.draw();
        const std::set<int> red = b.columnsOf(kRed);
        EXPECT_EQ(!red.empty(), c.drawn) << c.sel;
        if (c.drawn) {
            // Trace 2 is expected at column 2 * 8 + 4.
            EXPECT_EQ(red, (std::set<int>{2 * 8 + 4}));
        }
    }
    // getSelMaxAmp gives the largest absolute sample of the selected trace: 5 from {1, -5, 3, 0,
    // 0}. Without a selection, or outside the traces, it gives 0.
    MemSrc src(3, 5, 0.01);
    src.data[1] = {1, -5, 3, 0, 0};
    GfxObjSeisSect s;
    s.setSrc(&src);
    EXPECT_FLOAT_EQ(s.getSelMaxAmp(), 0.0f);
    s.selTrace = 1;
    EXPECT_FLOAT_EQ(s.getSelMaxAmp(), 5.0f);
    s.selTrace = 3;
    EXPECT_FLOAT_EQ(s.getSelMaxAmp(), 0.0f);
}

// Starting at Y1 0.05 with a step of 0.1, lines fall at 0.05, 0.15, 0.25, 0.35 and 0.45: five
// fully black rows across the canvas.
TEST(SectionDraw, TimeLinesFromTheFirstTimeEveryStep)
{
    MemSrc src(4, 100, 0.01);
    Bench b(50, 300, 4, 4);
    b.sect.setSrc(&src);
    b.sect.setDispWig(false);
    geometry(b.sect, 0, 3, 1, 0.05, 0.5, 150);
    b.sect.timeLines = true;
    b.draw();
    std::set<int> expect;
    for (double t = 0.05; t <= 0.5; t += 0.1) expect.insert((int)b.sect.py(t));
    std::set<int> rows;
    for (int y = 0; y < 300; ++y) {
        int n = 0;
        for (int x = 0; x < 50; ++x) n += raw(b.g.Image(), x, y) == kBlack;
        if (n == 50) rows.insert(y);
    }
    EXPECT_EQ(rows, expect);
    EXPECT_EQ(expect.size(), 5u);

    // A step that is zero, negative, vanishingly small or NaN must draw no line at all rather than
    // loop or flood the canvas.
    for (double step : {0.0, -0.1, 1e-300, std::numeric_limits<double>::quiet_NaN()}) {
        Bench n(50, 300, 4, 4);
        n.sect.setSrc(&src);
        n.sect.setDispWig(false);
        geometry(n.sect, 0, 3, 1, 0.05, 0.5, 150);
        n.sect.timeLines = true;
        n.sect.timeStep = step;
        n.draw();
        EXPECT_TRUE(nonWhite(n.g.Image()).empty()) << step;
    }
    Bench r(50, 300, 4, 4);
    r.sect.setSrc(&src);
    r.sect.setDispWig(false);
    geometry(r.sect, 0, 3, 1, 0.5, 0.05, 150);
    r.sect.timeLines = true;
    r.draw();
    EXPECT_TRUE(nonWhite(r.g.Image()).empty()) << "Y2 < Y1: no time lines";
}

// Without a source only the box is drawn. X 0..5 at xs 2 and scale 4 is 40 pixels, shifted by Xo 1
// (4 px), hence columns 4 to 44; 0.1 s at Ys 50 and scale 4 gives rows 0 to 20.
TEST(SectionDraw, FrameOnlyWithoutTracesAndNothingForDegenerateScales)
{
    Bench b(60, 40, 4, 4);
    geometry(b.sect, 0, 5, 2, 0, 0.1, 50);
    b.sect.setXo(1);
    b.draw();
    Pixels frame;
    for (int x = 4; x <= 44; ++x) frame.insert({x, 0}), frame.insert({x, 20});
    for (int y = 0; y <= 20; ++y) frame.insert({4, y}), frame.insert({44, y});
    EXPECT_EQ(pixelsOf(b.g.Image(), kBlack), frame);

    MemSrc src(5, 20, 0.01, 1.0f);
    // A bad pixel scale, or a bad Xs, leaves the canvas wholly white, frame included.
    for (double bad : {0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        Bench d(60, 40, bad, 4);
        d.sect.setSrc(&src);
        d.sect.setDispCol(true);
        d.sect.timeLines = true;
        geometry(d.sect, 0, 4, 2, 0, 0.2, 50);
        d.draw();
        EXPECT_TRUE(nonWhite(d.g.Image()).empty()) << bad;
        Bench e(60, 40, 4, 4);
        e.sect.setSrc(&src);
        geometry(e.sect, 0, 4, bad, 0, 0.2, 50);
        e.draw();
        EXPECT_TRUE(nonWhite(e.g.Image()).empty()) << bad;
    }
}

// At 8 pixels per trace a 100-pixel canvas shows about 13 of the 5000 traces, so reads must stay
// far below the trace count.
TEST(SectionDraw, ReadsOnlyTheTracesNearTheCanvas)
{
    MemSrc src(5000, 10, 0.01, 0.1f);
    Bench b(100, 40, 4, 4);
    b.sect.setSrc(&src);
    b.sect.setDispCol(true);
    geometry(b.sect, 0, 4999, 2, 0, 0.1, 50);  // 8 pixels per trace: about 13 on the canvas
    b.draw();
    EXPECT_GT(src.reads, 10);
    EXPECT_LT(src.reads, 3 * 40);
}

// ---- a real file through a view ----------------------------------------------------

class RealSection : public ::testing::Test
{
protected:
    // The test file is copied into a temporary directory and opened from there; the shape checks
    // make sure it is the expected 25 by 50 file.
    void SetUp() override
    {
        VEMLOR_REQUIRE_TESTDATA("small.sgy");
        const QString data = vemlortest::testDataDir();
        ASSERT_TRUE(dir.isValid());
        const QString copy = dir.filePath("small.sgy");
        ASSERT_TRUE(QFile::copy(data + "/small.sgy", copy));
        file = std::make_unique<SgyFile>();
        file->name = copy.toStdString();
        file->setActive(true);
        ASSERT_EQ(file->Nt(), 25);
        ASSERT_EQ(file->Ns(), 50);
        src.setSfile(file.get());
        sect.setSrc(&src);
        sect.setView(&view);
        // Traces 3 mm apart, 0.2 s of samples over 60 mm, 5 mm margins.
        geometry(sect, -0.5, 24.5, 3, 0, 0.2, 300);
        sect.setXo(5);
        sect.setYo(5);
        sect.setWFill(0);
        sect.setWLcolor(kBlack);
        sect.setWFcolor(kBlack);
    }
    // Renders the view with a 40-pixel margin and saves the image under the current directory for
    // inspection.
    QImage render(const QString& name)
    {
        const QRect r(0, 0, sect.WidthView() + 40, sect.HeightView() + 40);
        QImage img(r.size(), QImage::Format_RGB32);
        view.render(&img, QPoint(), QRegion(r), QWidget::RenderFlags());
        EXPECT_TRUE(img.save(QDir::current().filePath(name))) << name.toStdString();
        return img;
    }
    // Amplitude of trace j at map entry e.
    float amp(int j, int e) { return src.Tt(j).smp[sect.MapSamples()[e]]; }

    QTemporaryDir dir;
    std::unique_ptr<SgyFile> file;
    GfxSrcFile src;
    GfxObjSeisSect sect;
    GfxView view;
};

TEST_F(RealSection, WigglesLeaveTheTraceColumnByTheirAmplitude)
{
    const QImage img = render("sect_small_wiggle.png");
    ASSERT_GT(sect.MapEntries(), 40);
    // A wiggle leaves its column by amplitude times Gw, the trace width and the pixel spacing of a
    // trace. It is clipped at 10 trace widths in pixels.
    const double wscale = sect.Gw() * 1.0 * 3 * sect.pxScaleX;
    const int clip = (int)(3 * 1.0 * sect.pxScaleX * 10.0);
    const int left = (int)sect.px(-0.5), right = (int)sect.px(24.5);
    int checked = 0;
    for (int j : {0, 7, 12, 24})
        for (int e = 0; e + 1 < sect.MapEntries(); e += 5) {
            const int x = (int)sect.px(src.Tp(j)), y = sect.MapRows()[e];
            const int d = std::clamp(Round(amp(j, e) * wscale), -clip, clip);
            if (x + d < left || x + d > right) continue;  // outside the section's box
            EXPECT_EQ(raw(img, x + d, y), kBlack) << "trace " << j << " entry " << e;
            ++checked;
        }
    EXPECT_GE(checked, 20);
    // The corner lies in the margin, outside the section.
    EXPECT_EQ(raw(img, 2, 2), 0xFFFFFFFFu);
}

TEST_F(RealSection, GreyAndColourDensityTakeTheLeftTracesIndexAtItsColumn)
{
    sect.setDispWig(false);
    sect.setDispCol(true);
    sect.setGc(0.1);
    for (bool colour : {false, true}) {
        QList<unsigned int> pal;
        if (colour) {
            unsigned stops[] = {0xFF0000, 0xFFFFFF, 0x0000FF};
            double values[] = {-1, 0, 1};
            pal = CreatePalette24(stops, values, -1, 1, 3);
        }
        sect.setPal(pal);
        const QImage img = render(colour ? "sect_small_colour.png" : "sect_small_grey.png");
        int checked = 0, distinct = 0;
        std::set<unsigned> seen;
        for (int j : {0, 5, 13, 23})
            for (int e = 0; e + 1 < sect.MapEntries(); e += 3) {
                const int x = (int)sect.px(src.Tp(j)), y = sect.MapRows()[e];
                // index = clamp(round(amp * 12.8) + 128, 0, 255); an amplitude of 5 gives 64 + 128
                // = 192, and -20 gives 0.
                const int idx = std::clamp(Round(amp(j, e) * (0.1 * 128.0)) + 128, 0, 255);
                const unsigned expect = (colour ? pal[idx] : RGB24(idx, idx, idx)) | 0xFF000000u;
                EXPECT_EQ(raw(img, x, y), expect) << "trace " << j << " entry " << e;
                seen.insert(expect);
                ++checked;
            }
        distinct = (int)seen.size();
        EXPECT_GT(checked, 50);
        EXPECT_GE(distinct, 4) << "each of the four traces has its own level";
    }
}

}  // namespace
