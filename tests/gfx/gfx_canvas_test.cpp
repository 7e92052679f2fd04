/*
 * Checks the drawing library's number helpers, ramps, palette builders, string conversion and the
 * Gfx canvas against expectations computed here. Two local references, a Bresenham stepper over
 * 64-bit coordinates and a literal midpoint circle, produce pixel sets that the canvas must match
 * exactly once the view origin given to bind is subtracted. Each canvas test binds a fresh Gfx to
 * a viewport, draws, then reads the image back through pixelsOf and raw, so no test sees another's
 * drawing. A trim set with SetTrim narrows the box that both the canvas and the reference clip to.
 */
#include "gfx.h"
#include "gfx_testutil.h"

#include <QFontMetrics>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace gfxtest;

namespace {

// Colours are compared as whole 32-bit pixel words, top byte included, so each constant carries
// the opaque alpha that the canvas writes.
const unsigned kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u, kWhite = 0xFFFFFFFFu;

// The textbook stepping, point by point over the whole line, kept to the
// pixels of a box (inclusive, canvas coordinates): the reference that the
// clipped lines of the canvas must reproduce.
Pixels referenceLine(long long x1, long long y1, long long x2, long long y2, int l, int r, int t, int b)
{
    Pixels p;
    auto put = [&](long long x, long long y) {
        if (x >= l && x <= r && y >= t && y <= b) p.insert({(int)x, (int)y});
    };
    // 64-bit deltas keep spans from INT_MIN to INT_MAX from overflowing.
    long long dx = x2 - x1, dy = y2 - y1, sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    // Doubled deltas let the error term start at a half step without fractions.
    long long A = 2 * std::llabs(dx), B = 2 * std::llabs(dy), x = x1, y = y1;
    put(x, y);
    // x-major only when |dy| < |dx|; equal deltas take the y-major branch.
    if (B < A) {
        // Example 0,0 to 4,2: A = 8, B = 4, e = 0, so the first step raises y and gives (1,1),
        // then (2,1), (3,2) and (4,2).
        long long e = B - A / 2;
        while (x != x2) {
            if (e >= 0) y += sy, e -= A;
            x += sx;
            put(x, y);
            e += B;
        }
    } else {
        long long e = A - B / 2;
        while (y != y2) {
            if (e >= 0) x += sx, e -= B;
            y += sy;
            put(x, y);
            e += A;
        }
    }
    return p;
}

// The midpoint circle stepped literally, kept to the canvas.
Pixels referenceCircle(int cx, int cy, int r, int w, int h)
{
    Pixels p;
    auto put = [&](int x, int y) {
        if (x >= 0 && x < w && y >= 0 && y < h) p.insert({x, y});
    };
    // Radius 1 is only the centre pixel; radius 0 runs the loop once with j = r = 0 and also puts
    // only the centre.
    if (r == 1) {
        put(cx, cy);
        return p;
    }
    // d = 3 - 2r is the midpoint decision value; each pass puts eight symmetric points, and r
    // shrinks in place when d is non-negative, ending once j passes r.
    int j = 0, d = 3 - 2 * r;
    while (j <= r) {
        put(cx + j, cy + r), put(cx - j, cy + r), put(cx + j, cy - r), put(cx - j, cy - r);
        put(cx + r, cy + j), put(cx - r, cy + j), put(cx + r, cy - j), put(cx - r, cy - j);
        if (d < 0)
            d += 4 * j + 6;
        else
            d += 4 * (j - r) + 10, r -= 1;
        j += 1;
    }
    return p;
}

// ---- numbers -----------------------------------------------------------------

TEST(Round, HalfAwayFromZeroSaturatedAndDefinedForNaN)
{
    // Halves round away from zero, values past the int range saturate to +-INT_MAX (not INT_MIN),
    // and NaN gives 0; Trunc cuts toward zero with the same saturation.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x;
        int round, trunc;
    } cases[] = {
        {0.0, 0, 0},           {0.5, 1, 0},           {-0.5, -1, 0},
        {-2.5, -3, -2},        {2.4999, 2, 2},        {1.5, 2, 1},
        {3e9, INT_MAX, INT_MAX}, {-3e9, -INT_MAX, -INT_MAX}, {2147483647.0, INT_MAX, INT_MAX},
        {nan, 0, 0},           {inf, INT_MAX, INT_MAX}, {-inf, -INT_MAX, -INT_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Round(c.x), c.round) << c.x;
        EXPECT_EQ(Trunc(c.x), c.trunc) << c.x;
    }
}

TEST(Bresenham, StepsOnePointPerXStep)
{
    // One point per x step only: a y-major line skips rows, e.g. 0,0 to 2,5 gives three points,
    // and a line with no x step yields just its far end.
    struct Case {
        int x1, y1, x2, y2;
        std::vector<std::pair<int, int>> points;
    } cases[] = {
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},  // x-major
        {4, 2, 0, 0, {{4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},  // backwards
        {0, 0, 2, 5, {{0, 0}, {1, 2}, {2, 5}}},                  // y-major: one point per x, ends kept
        {3, 3, 3, 3, {{3, 3}}},
        {5, 0, 5, 7, {{5, 7}}},  // no x step: the one point sits at the far end
    };
    for (const Case& c : cases) {
        int xs[16], ys[16];
        const int n = Bresenham(c.x1, c.y1, c.x2, c.y2, xs, ys);
        std::vector<std::pair<int, int>> got;
        for (int k = 0; k < n; ++k) got.push_back({xs[k], ys[k]});
        EXPECT_EQ(got, c.points) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
    }
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> d(-60, 60);
    for (int i = 0; i < 300; ++i) {
        const int x1 = d(rng), y1 = d(rng), x2 = d(rng), y2 = d(rng);
        // With coordinates in -60..60, n = |dx| + 1 is at most 121, so 130 entries hold any
        // result.
        std::vector<int> xs(130), ys(130);
        const int n = Bresenham(x1, y1, x2, y2, xs.data(), ys.data());
        ASSERT_EQ(n, std::abs(x2 - x1) + 1);
        // The last point is the far end every time; the first is the start only when there is more
        // than one point.
        EXPECT_EQ(xs[n - 1], x2);
        EXPECT_EQ(ys[n - 1], y2);
        if (n > 1) {
            EXPECT_EQ(xs[0], x1);
            EXPECT_EQ(ys[0], y1);
        }
        for (int k = 1; k < n; ++k) EXPECT_EQ(std::abs(xs[k] - xs[k - 1]), 1);
    }
}

TEST(Ramps, FixedPointFromTheFirstEndAndWindowed)
{
    int pos[11], val[11], count = 0;
    // One value per coordinate, 10 per step from 0 to 100.
    iRamp(0, 10, 0, 100, pos, val, count);
    ASSERT_EQ(count, 11);
    for (int k = 0; k < 11; ++k) EXPECT_EQ(val[k], 10 * k);
    // Reversed ends: pos runs from the low coordinate, where the value is 100.
    iRamp(10, 0, 0, 100, pos, val, count);  // value 0 at coordinate 10
    ASSERT_EQ(count, 11);
    EXPECT_EQ(pos[0], 0);
    EXPECT_EQ(val[0], 100);
    EXPECT_EQ(val[10], 0);
    // The fixed-point step 65536 / 3 truncates to 21845, so after three steps the sum is 65535 and
    // every integer part is still 0.
    iRamp(0, 3, 0, 1, nullptr, val, count);  // 65536 / 3 truncates
    EXPECT_EQ(std::vector<int>(val, val + 4), (std::vector<int>{0, 0, 0, 0}));

    int out[5] = {-1, -1, -1, -1, -1};
    // Only the window 3..7 of the 0..10 ramp is written, indexed from the window start: coordinate
    // 3 gives 30 in out[0].
    Ramp1A(3, 7, 0, 10, 0, 100, out, count);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(std::vector<int>(out, out + 5), (std::vector<int>{30, 40, 50, 60, 70}));
    // A zero-length ramp at 5 gives one value, the first, at index 5 - 3 = 2.
    Ramp1A(3, 7, 5, 5, 42, 99, out, count);  // zero length: the first value
    EXPECT_EQ(count, 1);
    EXPECT_EQ(out[2], 42);

    float f[4];
    // Ramp from 3 down to -3 with values 6..0, windowed to 0..3: coordinate 3 is the first end
    // with 6, coordinate 0 is halfway with 3.
    Ramp1F(0, 3, 3, -3, 6.0f, 0.0f, f, count);
    EXPECT_EQ(count, 4);
    EXPECT_FLOAT_EQ(f[3], 6.0f);
    EXPECT_FLOAT_EQ(f[0], 3.0f);

    int lo, hi;
    // Ranges may come in either order; 0..10 and 5..20 overlap in 5..10, while 0..4 and 5..9 don't
    // meet.
    EXPECT_TRUE(RangeIntersect(10, 0, 5, 20, lo, hi));
    EXPECT_EQ(lo, 5);
    EXPECT_EQ(hi, 10);
    EXPECT_FALSE(RangeIntersect(0, 4, 5, 9, lo, hi));
}

// ---- palettes --------------------------------------------------------------------

unsigned rgb(int r, int g, int b) { return RGB24(r, g, b); }

TEST(CreatePalette24, InterpolatesBetweenSortedStops)
{
    // Entry 64 lies halfway from red to white: 64 / 128 * 255 = 127.5, truncated to 127 on green
    // and blue.
    unsigned colours[] = {0xFF0000, 0xFFFFFF, 0x0000FF};
    int positions[] = {0, 128, 255};
    unsigned out[256];
    CreatePalette24(colours, positions, out, 3);
    EXPECT_EQ(out[0], rgb(255, 0, 0));
    EXPECT_EQ(out[64], rgb(255, 127, 127));
    EXPECT_EQ(out[128], rgb(255, 255, 255));
    EXPECT_EQ(out[255], rgb(0, 0, 255));
    for (unsigned v : out) EXPECT_EQ(v >> 24, 0xFFu);

    // Stops given in descending order must sort to the same palette.
    unsigned descColours[] = {0x0000FF, 0xFFFFFF, 0xFF0000};
    int descPositions[] = {255, 128, 0};
    unsigned desc[256];
    CreatePalette24(descColours, descPositions, desc, 3);
    EXPECT_TRUE(std::equal(out, out + 256, desc));

    // Two stops share 128: the first is kept and the green one is dropped.
    unsigned dupColours[] = {0xFF0000, 0xFFFFFF, 0x00FF00, 0x0000FF};
    int dupPositions[] = {0, 128, 128, 255};
    unsigned dup[256];
    CreatePalette24(dupColours, dupPositions, dup, 4);
    EXPECT_TRUE(std::equal(out, out + 256, dup)) << "the second stop at 128 must be dropped";

    double values[] = {-1, 0, 1};
    // The value form maps -1..1 onto the 256 entries; its list must equal the position form's
    // array.
    const QList<unsigned int> list = CreatePalette24(colours, values, -1, 1, 3);
    ASSERT_EQ(list.size(), 256);
    EXPECT_TRUE(std::equal(out, out + 256, list.begin()));
    unsigned byValue[256];
    // The array form scales by 255, so value 0 lands at (0 + 1) * 255 / 2 = 127.5, entry 127.
    CreatePalette24(colours, values, -1, 1, byValue, 3);  // factor 255: white at 127
    EXPECT_EQ(byValue[127], rgb(255, 255, 255));
}

TEST(CreatePalette24, DegenerateStopsGiveDefinedPalettes)
{
    unsigned out[256];
    unsigned colours[300];
    int positions[300];
    for (int k = 0; k < 300; ++k) colours[k] = 0x123456, positions[k] = 77;

    // No stops gives the grey ramp i, i, i.
    CreatePalette24(colours, positions, out, 0);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(out[i], rgb(i, i, i));

    colours[0] = 0xABCDEF;
    CreatePalette24(colours, positions, out, 1);
    for (unsigned v : out) EXPECT_EQ(v, 0xFFABCDEFu);

    // Five stops all at 77 keep only the first, so the palette is flat.
    CreatePalette24(colours, positions, out, 5);  // all at one position: the first kept
    for (unsigned v : out) EXPECT_EQ(v, 0xFFABCDEFu);

    // More than 256 stops: only the first 256 count.
    positions[1] = 255, colours[1] = 0x0000FF;
    // Stop 299 lies beyond the first 256 and must not change the result.
    positions[299] = 0, colours[299] = 0x00FF00;
    unsigned first256[256];
    CreatePalette24(colours, positions, first256, 256);
    CreatePalette24(colours, positions, out, 300);
    EXPECT_TRUE(std::equal(out, out + 256, first256));

    // Positions outside 0..255 are held to it.
    unsigned two[] = {0xFF0000, 0x0000FF};
    int wild[] = {-50, 900};
    // -50 and 900 are held to 0 and 255, so both ends carry the pure stop colours.
    CreatePalette24(two, wild, out, 2);
    EXPECT_EQ(out[0], rgb(255, 0, 0));
    EXPECT_EQ(out[255], rgb(0, 0, 255));

    // An empty or undefined value range: one flat colour, the first stop's.
    double values[] = {0.5, 0.7};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Equal, NaN and infinite ranges each give 256 opaque copies of the first stop.
    for (auto range : {std::pair<double, double>{1, 1}, {nan, 1}, {0, std::numeric_limits<double>::infinity()}}) {
        const QList<unsigned int> list = CreatePalette24(two, values, range.first, range.second, 2);
        ASSERT_EQ(list.size(), 256);
        for (unsigned v : list) EXPECT_EQ(v, 0xFFFF0000u);
    }
}

TEST(StringConversion, Q2sCutsAt2047Bytes)
{
    QString s;
    // 1500 two-byte characters make 3000 UTF-8 bytes; q2s keeps 2047 of them, splitting the last
    // character, while q2S keeps all.
    for (int i = 0; i < 1500; ++i) s += QChar(0x00E9);  // two bytes each in UTF-8
    const QByteArray utf8 = s.toUtf8();
    ASSERT_EQ(utf8.size(), 3000);
    const char* c = q2s(s);
    EXPECT_EQ(std::strlen(c), 2047u);
    EXPECT_EQ(std::memcmp(c, utf8.constData(), 2047), 0);
    EXPECT_STREQ(q2s("File name: a.sgy"), "File name: a.sgy");
    EXPECT_EQ(q2S(s), std::string(utf8.constData(), 3000));
}

// ---- canvas ------------------------------------------------------------------------

TEST(Canvas, SameSizeViewPortReusesTheImageAndWhitensIt)
{
    // bind takes the view origin then the size; rebinding at the same size keeps the image buffer
    // and fills it white, while a new width allocates a new RGB32 image.
    Gfx g;
    bind(g, 10, 20, 30, 40);
    EXPECT_EQ(g.Width(), 30);
    EXPECT_EQ(g.Height(), 40);
    EXPECT_EQ(g.OriginX(), 10);
    EXPECT_EQ(g.OriginY(), 20);
    g.FillRect(10, 20, 39, 59, kRed);
    const uchar* before = g.Image().constBits();
    bind(g, 0, 0, 30, 40);
    EXPECT_EQ(g.Image().constBits(), before);
    EXPECT_EQ(pixelsOf(g.Image(), kWhite).size(), 30u * 40u);
    bind(g, 0, 0, 31, 40);
    EXPECT_EQ(g.Image().width(), 31);
    EXPECT_EQ(g.Image().format(), QImage::Format_RGB32);
}

TEST(Canvas, PaletteEntriesAndIndexClamping)
{
    Gfx g;
    // A fresh canvas holds the grey palette i, i, i.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(g.GetPalColor(i), rgb(i, i, i));
    QList<unsigned int> ten;
    for (int i = 0; i < 10; ++i) ten.append(0xFF000000u | (unsigned)(i * 1000));
    g.SetPalette(ten);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(g.GetPalColor(i), ten[i]);
    for (int i = 10; i < 256; ++i) EXPECT_EQ(g.GetPalColor(i), rgb(i, i, i));
    // GetPalColor answers indexes outside 0..255 with entry 0.
    EXPECT_EQ(g.GetPalColor(-1), ten[0]);
    EXPECT_EQ(g.GetPalColor(256), ten[0]);

    bind(g, 0, 0, 4, 1);
    // SetPixel clamps its index instead: -4 draws entry 0, 300 draws entry 255, which is still
    // grey white.
    g.SetPixel(-4, 0, 0);
    g.SetPixel(300, 1, 0);
    g.SetPixel(5, 2, 0);
    EXPECT_EQ(raw(g.Image(), 0, 0), ten[0] | 0xFF000000u);
    EXPECT_EQ(raw(g.Image(), 1, 0), rgb(255, 255, 255));
    EXPECT_EQ(raw(g.Image(), 2, 0), ten[5]);
    // An empty palette brings the grey ramp back.
    g.SetPalette({});
    EXPECT_EQ(g.GetPalColor(3), rgb(3, 3, 3));
}

TEST(Canvas, PixelWritersKeepToCanvasAndTrimAndWriteOpaque)
{
    Gfx g;
    bind(g, 10, 20, 8, 6);
    // mSetPixel takes canvas coordinates and forces the alpha byte opaque.
    g.mSetPixel(0x00123456, 0, 0);  // no alpha given: written opaque
    EXPECT_EQ(raw(g.Image(), 0, 0), 0xFF123456u);
    for (auto [x, y] : {std::pair{-1, 0}, {8, 0}, {0, -1}, {0, 6}}) g.mSetPixel(kRed, x, y);
    EXPECT_TRUE(pixelsOf(g.Image(), kRed).empty());

    // Trim is in view coordinates: x 12..14 and y 22..24 minus the origin 10, 20 give canvas 2..4
    // on both axes.
    g.SetTrim(14, 12, 24, 22);  // view coordinates, either order
    EXPECT_TRUE(g.Trimmed());
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) g.mSetPixel(kRed, x, y);
    Pixels expect;
    for (int y = 2; y <= 4; ++y)
        for (int x = 2; x <= 4; ++x) expect.insert({x, y});
    EXPECT_EQ(pixelsOf(g.Image(), kRed), expect);

    g.ClrTrim();
    EXPECT_FALSE(g.Trimmed());
    g.mSetPixel(kBlue, 7, 5);
    EXPECT_EQ(raw(g.Image(), 7, 5), kBlue);
}

TEST(Canvas, NothingIsWrittenWithoutAnImage)
{
    Gfx g;
    // A default Gfx has no image and a 0 by 0 binding leaves it null; every call here must draw
    // nothing.
    g.mSetPixel(kRed, 0, 0);
    g.DrawLine(-5, -5, 50, 50, kRed);
    g.FillRect(0, 0, 100, 100, kRed);
    g.DrawText(5, 5, "x", 0, 0, 11, true);
    bind(g, 0, 0, 0, 0);
    g.FillRect(0, 0, 100, 100, kRed);
    EXPECT_TRUE(g.Image().isNull());
}

// ---- primitives ----------------------------------------------------------------------

TEST(Primitives, LinesMatchTheTextbookSteppingWhateverTheirReach)
{
    std::mt19937 rng(11);
    const int W = 40, H = 30, OX = 7, OY = 5;
    // Spans of 60, 3000 and 400000 around a 40 by 30 canvas give lines that are mostly visible,
    // mostly clipped, and far beyond the canvas.
    struct Reach {
        int span, lines;
    } reaches[] = {{60, 6000}, {3000, 300}, {400000, 12}};
    for (const Reach& reach : reaches) {
        std::uniform_int_distribution<int> d(-reach.span, reach.span);
        for (int i = 0; i < reach.lines; ++i) {
            // Every third line is drawn with a trim box of canvas 5..30 by 3..20.
            const bool trimmed = i % 3 == 0;
            const int x1 = d(rng) + 20, y1 = d(rng) + 15, x2 = d(rng) + 20, y2 = d(rng) + 15;
            Gfx g;
            bind(g, OX, OY, W, H);
            int l = 0, r = W - 1, t = 0, b = H - 1;
            if (trimmed) {
                g.SetTrim(OX + 5, OX + 30, OY + 3, OY + 20);
                l = 5, r = 30, t = 3, b = 20;
            }
            g.DrawLine(x1, y1, x2, y2, kRed);
            // The reference works in canvas coordinates, so the origin is subtracted from both
            // ends.
            ASSERT_EQ(pixelsOf(g.Image(), kRed), referenceLine(x1 - OX, y1 - OY, x2 - OX, y2 - OY, l, r, t, b))
                << x1 << "," << y1 << " -> " << x2 << "," << y2 << (trimmed ? " trimmed" : "");
        }
    }
}

TEST(Primitives, HugeLinesCostOnlyTheirVisiblePart)
{
    Gfx g;
    bind(g, 0, 0, 20, 10);
    // Row 3 in red, then two diagonals of slope 1 through (0,0); the green one's deltas exceed 32
    // bits.
    g.DrawLine(-2000000000, 3, 2000000000, 3, kRed);
    g.DrawLine(-1000000000, -1000000000, 1000000000, 1000000000, kBlue);
    g.DrawLine(INT_MIN, INT_MIN, INT_MAX, INT_MAX, kGreen);  // deltas beyond 32 bits
    Pixels row, diag;
    for (int x = 0; x < 20; ++x) row.insert({x, 3});
    for (int i = 0; i < 10; ++i) diag.insert({i, i});
    // (3,3), where the row meets the diagonals, is left out of both comparisons.
    row.erase({3, 3});
    EXPECT_EQ(pixelsOf(g.Image(), kRed), row);
    diag.erase({3, 3});
    // Blue and green fall on the same diagonal, so their union is compared.
    Pixels blueOrGreen = pixelsOf(g.Image(), kBlue);
    for (auto p : pixelsOf(g.Image(), kGreen)) blueOrGreen.insert(p);
    blueOrGreen.erase({3, 3});
    EXPECT_EQ(blueOrGreen, diag);
}

TEST(Primitives, WideLinesAndEdges)
{
    Gfx g;
    bind(g, 0, 0, 20, 20);
    g.DrawLine(2, 10, 12, 10, kRed, 3, kBlue);  // across y: rows 9..11, edges 8 and 12
    // Width 1 gives exactly the 7 pixels of rows 2..8 in green.
    g.DrawLine(16, 2, 16, 8, kGreen, 1, -1);
    for (int x = 2; x <= 12; ++x) {
        EXPECT_EQ(raw(g.Image(), x, 8), kBlue);
        for (int y = 9; y <= 11; ++y) EXPECT_EQ(raw(g.Image(), x, y), kRed);
        EXPECT_EQ(raw(g.Image(), x, 12), kBlue);
    }
    // 11 columns times 3 rows.
    EXPECT_EQ(pixelsOf(g.Image(), kRed).size(), 33u);
    EXPECT_EQ(pixelsOf(g.Image(), kGreen).size(), 7u);

    Gfx v;
    bind(v, 0, 0, 20, 20);
    v.DrawLine(10, 2, 11, 12, kRed, 2, kBlue);  // steep: offsets in x, -1..1 (integer halves)
    const Pixels red = pixelsOf(v.Image(), kRed);
    // Width 2 covers offsets -1..1, three pixels on each of the 11 rows.
    EXPECT_EQ(red.size(), 33u);
    EXPECT_TRUE(red.count({9, 2}) && red.count({11, 2}) && red.count({12, 12}));
    EXPECT_TRUE(pixelsOf(v.Image(), kBlue).count({8, 2}) && pixelsOf(v.Image(), kBlue).count({12, 2}));

    Gfx p;
    bind(p, 0, 0, 20, 20);
    int xs[] = {1, 10, 10}, ys[] = {1, 1, 9}, cols[] = {(int)kRed, (int)kBlue};
    // One colour per segment; the first segment's 10 pixels lose the shared corner to the second,
    // leaving 9 each.
    p.DrawPLine(xs, ys, cols, 3, 1);
    EXPECT_EQ(pixelsOf(p.Image(), kRed).size(), 9u);  // the shared corner goes to the second segment
    EXPECT_EQ(pixelsOf(p.Image(), kBlue).size(), 9u);
}

TEST(Primitives, SpansRectanglesAndFills)
{
    Gfx g;
    bind(g, 100, 200, 20, 20);
    // Row, two columns, width: width 0 still draws one row, here canvas row 5, columns 3..12.
    g.DrawHLine(205, 112, 103, 0, kRed);  // one row, columns in either order
    g.DrawHLine(212, 101, 104, 3, kBlue);  // rows 211..213
    g.DrawVLine(118, 202, 204, 1, kGreen);
    Pixels red, blue, green;
    for (int x = 3; x <= 12; ++x) red.insert({x, 5});
    for (int y = 11; y <= 13; ++y)
        for (int x = 1; x <= 4; ++x) blue.insert({x, y});
    for (int y = 2; y <= 4; ++y) green.insert({18, y});
    EXPECT_EQ(pixelsOf(g.Image(), kRed), red);
    EXPECT_EQ(pixelsOf(g.Image(), kBlue), blue);
    EXPECT_EQ(pixelsOf(g.Image(), kGreen), green);

    Gfx r;
    bind(r, 0, 0, 10, 10);
    r.DrawRect(2, 3, 6, 8, kRed);
    // A 5 by 6 outline: two rows of 5 and two columns of 4 between them; the inside stays white.
    EXPECT_EQ(pixelsOf(r.Image(), kRed).size(), 2u * 5 + 2u * 4);
    EXPECT_EQ(raw(r.Image(), 4, 5), kWhite);
    // Reversed corners at the int extremes fill the whole 10 by 10 canvas.
    r.FillRect(INT_MIN + 1, INT_MAX, INT_MAX, INT_MIN + 1, kBlue);  // the whole canvas, at once
    EXPECT_EQ(pixelsOf(r.Image(), kBlue).size(), 100u);
    // A width of INT_MAX covers every row.
    r.DrawHLine(5, 0, 9, INT_MAX, kGreen);
    EXPECT_EQ(pixelsOf(r.Image(), kGreen).size(), 100u);
}

TEST(Primitives, CirclesByMidpointStepping)
{
    for (int radius : {0, 1, 2, 5, 9, 30}) {
        Gfx g;
        // Centre 15, 14 in view coordinates is 12, 10 on the canvas; radius 30 runs off it and is
        // clipped.
        bind(g, 3, 4, 25, 21);
        g.DrawCircle(15, 14, radius, kRed);
        EXPECT_EQ(pixelsOf(g.Image(), kRed), referenceCircle(12, 10, radius, 25, 21)) << radius;
    }
    Gfx g;
    bind(g, 0, 0, 30, 30);
    g.DrawCircle(15, 15, 6, kRed, 3, kBlue);  // circles 5, 6, 7; edges 4 and 8
    Pixels red = referenceCircle(15, 15, 6, 30, 30);
    for (auto p : referenceCircle(15, 15, 5, 30, 30)) red.insert(p);
    for (auto p : referenceCircle(15, 15, 7, 30, 30)) red.insert(p);
    EXPECT_EQ(pixelsOf(g.Image(), kRed), red);
    // The edge circles at radius 8 and 4 are checked at one point each straight below the centre.
    EXPECT_EQ(pixelsOf(g.Image(), kBlue).count({15, 15 + 8}), 1u);
    EXPECT_EQ(pixelsOf(g.Image(), kBlue).count({15, 15 + 4}), 1u);

    Gfx f;
    bind(f, 0, 0, 30, 30);
    f.FillCircle(15, 15, 6, kRed);
    const Pixels disc = pixelsOf(f.Image(), kRed);
    for (auto p : referenceCircle(15, 15, 6, 30, 30)) EXPECT_TRUE(disc.count(p));
    // The disc must contain the outline and centre and reach no pixel farther than radius 7.
    for (auto [x, y] : disc) EXPECT_LE((x - 15) * (x - 15) + (y - 15) * (y - 15), 7 * 7);
    EXPECT_TRUE(disc.count({15, 15}));

    Gfx off;
    bind(off, 0, 0, 10, 10);
    // Both circles lie wholly off the canvas.
    off.DrawCircle(-100, 5, 50, kRed);
    off.FillCircle(5, 200, 100, kRed);
    EXPECT_TRUE(pixelsOf(off.Image(), kRed).empty());
}

TEST(Primitives, RampLinesRunThroughThePalette)
{
    Gfx g;
    bind(g, 0, 0, 12, 6);
    // With the grey palette each pixel's grey equals its index: x = 10 gets 0, x = 0 gets 100, x =
    // 2 gets 80.
    g.DrawRampLine(10, 1, 0, 1, 0, 100);  // index 0 at the first end, whichever way it runs
    for (int x = 0; x <= 10; ++x) EXPECT_EQ(raw(g.Image(), x, 1), rgb(100 - 10 * x, 100 - 10 * x, 100 - 10 * x));
    // Indexes 200 to 400 over 10 pixels step 20: x = 2 gets 240, x = 10 reaches 400 and is held to
    // 255; width 2 spans rows 2..4.
    g.DrawRampLine(0, 3, 10, 3, 200, 400, 2);  // clamped to 255; rows 2..4
    EXPECT_EQ(raw(g.Image(), 0, 2), rgb(200, 200, 200));
    EXPECT_EQ(raw(g.Image(), 10, 4), rgb(255, 255, 255));
    EXPECT_EQ(raw(g.Image(), 2, 4), rgb(240, 240, 240));
    // Four billion pixels long: no table of that many entries, and a step
    // that truncates to 0, so the whole visible part keeps the first index.
    g.DrawRampLine(-2000000000, 5, 2000000000, 5, 0, 255);
    for (int x = 0; x < 12; ++x) EXPECT_EQ(raw(g.Image(), x, 5), rgb(0, 0, 0));
}

TEST(Primitives, TextGoesThroughThePainterWithBoxAndTrim)
{
    Gfx g;
    bind(g, 50, 50, 80, 40);
    g.FillRect(50, 50, 129, 89, kRed);
    // View 60, 80 is canvas 10, 30; the box checked below ends on the row just above that y.
    g.DrawText(60, 80, "Wg", 0xFF000000, 0, 14, true);
    QFont f;
    f.setPixelSize(14);
    f.setStyleHint(QFont::TypeWriter);
    const QFontMetrics fm(f);
    // The box is rebuilt from the same pixel size and typewriter hint: one font height tall above
    // y, one advance of "Wg" wide.
    const QRect box(QPoint(10, 30 - fm.height()), QPoint(10 + fm.horizontalAdvance("Wg") - 1, 29));
    int dark = 0, red = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const unsigned v = raw(g.Image(), x, y);
            if (v == kRed) ++red;
            if (qGray(v) < 100) ++dark;
        }
    EXPECT_EQ(red, 0) << "the box is white behind the text";
    EXPECT_GT(dark, 5);
    // Every pixel, text and box included, must stay opaque.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) EXPECT_EQ(raw(g.Image(), x, y) >> 24, 0xFFu);

    Gfx t;
    bind(t, 0, 0, 80, 40);
    t.SetTrim(0, 5, 0, 5);
    t.ClrTrim();  // the painter clip stays
    t.DrawText(20, 30, "Wg", 0xFF000000, 0, 14, false);
    // Text at 20, 30 lies outside the 0..5 clip that the painter keeps, so nothing appears.
    EXPECT_EQ(nonWhite(t.Image()).size(), 0u);
    EXPECT_GT(t.GetTextHeight(), 0);
    // Metrics still work with nothing drawn.
    EXPECT_GT(t.GetTextWidth("123456789"), t.GetTextWidth("1"));
}

}  // namespace
