// Header-value band: frame, trace ticks, thinned values and their texts.
#include "gfx.h"
#include "gfxobjseishdrs.h"
#include "gfxsrcfile.h"
#include "gfxsrcseis.h"
#include "gfxview.h"
#include "sgyfile.h"

#include <gtest/gtest.h>

#include "vemlortest.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>

namespace {

using vemlortest::App;

// Traces at world x = i * pm + po with header values from a function; counts
// what the band reads.
class FakeSrc : public GfxSrcSeis
{
public:
    using GfxSrcSeis::Th;
    // Trace count returned by Nt; zero or a negative value means no traces.
    int n = 0;
    // Trace i lies at world x i * pm + po; Tp and Tx both use these.
    double pm = 1, po = 0;
    std::function<double(int, const QString&)> value;
    // Every Th call is counted and its index range kept, so tests can check how many traces the
    // band read and how far from the canvas.
    int reads = 0, minRead = INT_MAX, maxRead = INT_MIN;

    int Nt() const override { return n; }
    double Tp(int i) override { return i * pm + po; }
    // Inverse of Tp, clamped to trace indices 0 to n - 1; a pm of 0 maps every x to 0 instead of
    // dividing by zero.
    double Tx(double x) override
    {
        const double t = pm != 0 ? (x - po) / pm : 0;
        return t < 0 ? 0 : (t > n - 1 ? n - 1 : t);
    }
    double Th(int i, QString name) override
    {
        ++reads;
        minRead = std::min(minRead, i);
        maxRead = std::max(maxRead, i);
        // Without a value function every header reads 0.
        return value ? value(i, name) : 0;
    }
};

constexpr QRgb kWhite = 0xFFFFFFFFu;
constexpr QRgb kBlack = 0xFF000000u;

// A band in a view of 1 pixel per millimetre: trace j at pixel
// round(xo + j * spacing).
struct Band {
    GfxView view;
    GfxObjSeisHdrs obj;
    FakeSrc src;
    QRect rect;

    // X1 to X2 span trace indices 0 to nt - 1, with at least one unit so that a lone trace still
    // has a range; Y runs from 0 to 1.
    Band(int nt, double spacing, double xo, QRect r) : rect(r)
    {
        view.pxmmX = view.pxmmY = 1.0;
        src.n = nt;
        obj.setView(&view);
        obj.setSrc(&src);
        obj.setXo(xo);
        obj.setXs(spacing);
        obj.setX1(0);
        obj.setX2(nt > 1 ? nt - 1 : 1);
        obj.setY1(0);
        obj.setY2(1);
    }
    // The viewport is set to rect before each draw, so the image covers only rect and At subtracts
    // its corner.
    const QImage& Paint()
    {
        view.canvas()->SetViewPort(nullptr, &rect);
        obj.Draw();
        return view.canvas()->Image();
    }
    QRgb At(int x, int y) { return view.canvas()->Image().pixel(x - rect.left(), y - rect.top()); }
    std::set<int> BlackColumns(int y)
    {
        std::set<int> s;
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (At(x, y) == kBlack)
                s.insert(x);
        return s;
    }
    // At 1 pixel per millimetre, Xo + j * Xs is already a pixel column; for example, Xo 10 and Xs
    // 8 put trace 5 at 50.
    int Col(int j) { return static_cast<int>(std::round(obj.Xo() + j * obj.Xs())); }
};

// Integral values within int32 print as integers, and -0.0 prints as "0". Anything else takes six
// significant digits, so 2147483648 becomes "2.14748e+09".
TEST(HdrValueText, IntegralInsideIntElseG)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {12.0, "12"},
        {12.5, "12.5"},
        {-3, "-3"},
        {0, "0"},
        {-0.0, "0"},
        {2147483647.0, "2147483647"},
        {-2147483648.0, "-2147483648"},
        {2147483648.0, "2.14748e+09"},
        {-2147483649.0, "-2.14748e+09"},
        {3e9, "3e+09"},
        {1e300, "1e+300"},
        {1e-7, "1e-07"},
        {nan, "nan"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HdrValueText(c.v), QString::fromLatin1(c.text)) << c.v;
}

TEST(Band, ExtentFollowsTheView)
{
    App();
    Band b(10, 5, 0, QRect(0, 0, 100, 100));
    b.view.zoomY = 2;
    b.obj.setYo(2);
    b.obj.setYs(0.5);
    b.obj.setY1(3);
    b.obj.setY2(10);
    b.Paint();
    // After drawing, Y2 reaches the canvas bottom: 100 pixels at zoom 2 are 50 mm; minus Yo 2 that
    // is 48, and over Ys 0.5 that is 96 past the old Y1 of 3, so 99.
    EXPECT_EQ(b.obj.Y1(), 0.0);
    EXPECT_DOUBLE_EQ(b.obj.Y2(), 3 + (100 / 2.0 - 2) / 0.5);
    b.obj.setY2(-5); // mirrored: the row counts the other way
    b.Paint();
    // With Y2 below Y1 the count runs downwards: 3 - 96 = -93.
    EXPECT_DOUBLE_EQ(b.obj.Y2(), 3 - (100 / 2.0 - 2) / 0.5);
}

// Traces about 6 pixels apart with room for a 9-digit value of about 10
// spacings: a tick at every trace, a value at every 10th.
TEST(Band, TicksAtEveryTraceValuesAtEveryTenth)
{
    App();
    Gfx probe;
    const int tw = probe.GetTextWidth(QStringLiteral("123456789"));
    // A 9-digit text then spans 10.5 spacings.
    const double spacing = tw / 10.5;
    // The expected tick at every trace holds only with a spacing above 2 pixels.
    ASSERT_GT(spacing, 2.0) << "needs k1 = 1";
    const int h = 60;
    // Trace 0 sits at pixel 10, and the canvas runs 40 pixels past the traces' extent.
    Band b(40, spacing, 10, QRect(0, 0, static_cast<int>(40 * spacing) + 40, h));
    b.obj.setHdrList({"A", "B"});
    // A values carry a half so that their texts take the non-integral form, e.g. 1000.5 for trace
    // 10; B values are the trace index.
    b.src.value = [](int j, const QString& name) { return name == "A" ? j * 100 + 0.5 : double(j); };
    b.Paint();
    const int th = b.view.canvas()->GetTextHeight();
    const int a = b.Col(0), right = b.Col(39);

    // Frame: bottom row from a to b, right column at b - 1.
    for (int x = a; x <= right; ++x)
        EXPECT_EQ(b.At(x, h - 1), kBlack) << x;
    EXPECT_EQ(b.At(a - 1, h - 1), kWhite);
    for (int y = 0; y < h; ++y)
        EXPECT_EQ(b.At(right - 1, y), kBlack) << y;

    // The right frame column crosses every row, so both sets include it.
    std::set<int> ticks{right - 1}, values{right - 1};
    for (int j = 0; j < 40; ++j) {
        ticks.insert(b.Col(j));
        if (j % 10 == 0)
            values.insert(b.Col(j));
    }
    // Trace ticks fill the three rows just above the bottom frame row h - 1.
    for (int y = h - 4; y < h - 1; ++y)
        EXPECT_EQ(b.BlackColumns(y), ticks) << "trace ticks, row " << y;
    // The last name, B, has its baseline 8 rows above the bottom, and each earlier name sits th +
    // 2 rows higher.
    const int yB = h - 8, yA = h - 8 - (th + 2);
    EXPECT_EQ(b.BlackColumns(yB + 2), values) << "value ticks of the bottom row";
    EXPECT_EQ(b.BlackColumns(yA + 4), values) << "value ticks of the row above";

    // The texts, where they fit strictly inside the band: trace 0 sits on its
    // left edge, so only its tick shows.
    Gfx ref;
    QRect r = b.rect;
    ref.SetViewPort(nullptr, &r);
    struct Text {
        int x, y;
        QString s;
    };
    std::vector<Text> texts;
    // Traces 10, 20 and 30 carry texts centred on their columns in both rows.
    for (int j = 10; j < 40; j += 10) {
        for (auto [y, s] : {std::pair{yB, QString::number(j)}, std::pair{yA, QString::number(j * 100) + ".5"}}) {
            const int w = ref.GetTextWidth(s), x = b.Col(j);
            // Each expected text must lie strictly between the band's ends, or the band would
            // leave it out.
            ASSERT_TRUE(x - w / 2 > a && x + w / 2 < right);
            texts.push_back({x - w / 2, y, s});
            ref.DrawText(x - w / 2, y, s, 0, 0, 11, true);
        }
    }
    int inked = 0;
    // Only rows from t.y - th + 3 up to just above the baseline are compared.
    for (const Text& t : texts) {
        const int w = ref.GetTextWidth(t.s);
        // Rows clear of the other row's ticks.
        for (int y = t.y - th + 3; y < t.y; ++y)
            for (int x = t.x; x < t.x + w; ++x) {
                const QRgb want = ref.Image().pixel(x, y);
                ASSERT_EQ(b.At(x, y), want) << t.s.toStdString() << " at " << x << "," << y;
                inked += want != kWhite;
            }
    }
    // Guards against the comparison passing on two blank areas.
    EXPECT_GT(inked, 20) << "the texts left ink";
    // Nothing was written for trace 0 above its tick.
    const int w0 = ref.GetTextWidth("0");
    for (int y = yB - th; y < yB; ++y)
        for (int x = a - w0; x < a + w0; ++x)
            if (x != a) {
                EXPECT_EQ(b.At(x, y), kWhite) << x << "," << y;
            }
}

// In every case the band has nothing to place or read, so it must draw only its frame and never
// call Th. Col uses the band's own Xo and Xs, so the frame lies where it otherwise would.
TEST(Band, FrameOnlyWithoutTracesOrSpacing)
{
    App();
    struct Case {
        const char* what;
        int nt;
        double pm;
        bool source;
    } cases[] = {
        {"no source", 10, 1, false},
        {"no traces", 0, 1, true},
        {"negative count", -4, 1, true},
        {"all traces in one column", 10, 0, true},
        {"NaN positions", 10, std::numeric_limits<double>::quiet_NaN(), true},
    };
    for (const Case& c : cases) {
        Band b(10, 6, 10, QRect(0, 0, 100, 40));
        b.src.n = c.nt;
        b.src.pm = c.pm;
        b.obj.setHdrList({"A"});
        if (!c.source)
            b.obj.setSrc(nullptr);
        b.Paint();
        const int a = b.Col(0), right = b.Col(9);
        int stray = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 100; ++x) {
                // The frame is the bottom row from a to right, plus column right - 1 in every row.
                const bool frame = (y == 39 && x >= a && x <= right) || x == right - 1;
                if (!frame && b.At(x, y) != kWhite)
                    ++stray;
            }
        EXPECT_EQ(stray, 0) << c.what;
        EXPECT_EQ(b.At(right - 1, 5), kBlack) << c.what;
        EXPECT_EQ(b.src.reads, 0) << c.what;
    }
}

TEST(Band, EmptyListDrawsTicksButNoValues)
{
    App();
    Band b(20, 8, 10, QRect(0, 0, 200, 50));
    b.Paint();
    const int right = b.Col(19);
    // Row 47 is among the tick rows, 46 to 48 of this 50-row canvas; every row above 46 is white
    // apart from the frame column.
    EXPECT_EQ(b.At(b.Col(5), 47), kBlack);
    for (int y = 0; y < 46; ++y)
        for (int x = 0; x < 200; ++x)
            if (x != right - 1) {
                ASSERT_EQ(b.At(x, y), kWhite) << x << "," << y;
            }
    EXPECT_EQ(b.src.reads, 0);
}

// A million traces 1/64 pixel apart, seen through a canvas far from the
// origin: only the traces near the canvas are read, one per stride.
TEST(Band, ReadsOnlyTracesNearTheCanvas)
{
    App();
    const double spacing = 1.0 / 64;
    // Trace j lies at pixel j / 64, so the canvas from 3000 to 3300 covers traces 192000 to
    // 211200.
    Band b(1000000, spacing, 0, QRect(3000, 0, 300, 50));
    b.obj.setHdrList({"A", "B"});
    b.src.value = [](int j, const QString&) { return double(j); };
    b.Paint();
    const int tw = b.view.canvas()->GetTextWidth(QStringLiteral("123456789"));
    // k2 is the number of traces one 9-digit text spans; reads are bounded in these strides.
    const int k2 = static_cast<int>(tw / spacing);
    const int first = static_cast<int>(3000 / spacing), last = static_cast<int>(3300 / spacing);
    EXPECT_GT(b.src.reads, 0);
    // Two names, each read at most once per stride across the canvas, plus 22 strides to spare.
    EXPECT_LE(b.src.reads, 2 * ((last - first) / k2 + 22));
    // No read may lie more than 11 strides beyond either edge of the canvas.
    EXPECT_GE(b.src.minRead, first - 11 * k2);
    EXPECT_LE(b.src.maxRead, last + 11 * k2);
    // Ticks thinned to 4 pixels: k1 = 256 traces.
    const std::set<int> cols = b.BlackColumns(48);
    ASSERT_GT(cols.size(), 60u);
    for (auto it = std::next(cols.begin()); it != cols.end(); ++it)
        EXPECT_EQ(*it - *std::prev(it), 4);
}

TEST(Band, PaintedThroughTheView)
{
    App();
    GfxView view;
    view.setFixedSize(200, 40);
    GfxObjSeisHdrs obj;
    FakeSrc src;
    src.n = 10;
    obj.setView(&view);
    obj.setSrc(&src);
    // Paper geometry in millimetres of the view's own resolution: trace 0 at
    // pixel 8, 16 pixels per trace.
    const double pxmm = view.logicalDpiX() / 25.5;
    // The band's geometry is in millimetres, so pixel positions are divided by the view's own
    // pixels per millimetre.
    obj.setXo(8 / pxmm);
    obj.setXs(16 / pxmm);
    obj.setX1(0);
    obj.setX2(9);
    obj.setY2(1);
    QImage img(200, 40, QImage::Format_RGB32);
    view.render(&img);
    // Rendering must leave the view's pxmmX equal to the value derived from its DPI.
    EXPECT_DOUBLE_EQ(view.pxmmX, pxmm);
    for (int j = 0; j < 10; ++j)
        EXPECT_EQ(img.pixel(8 + 16 * j, 38), kBlack) << j;
    // The frame's right column is one pixel left of the last trace, at 151.
    EXPECT_EQ(img.pixel(8 + 16 * 9 - 1, 10), kBlack);
    EXPECT_EQ(img.pixel(4, 39), kWhite); // left of the band
    EXPECT_EQ(img.pixel(8 + 16 * 9 + 3, 39), kWhite);
}

// The inline and crossline numbers of a real file, read through the file
// source, against what an independent reader found in it.
TEST(Band, RealFileValues)
{
    App();
    VEMLOR_REQUIRE_TESTDATA("small.sgy");
    const QString data = vemlortest::testDataDir();
    // Expected header words per trace index, keyed by 1-based byte position; 189 and 193 hold the
    // inline and crossline numbers.
    const QJsonObject words = vemlortest::testDataExpected()["small.sgy"].toObject()["trace_header_words"].toObject();
    ASSERT_FALSE(words.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath("small.sgy");
    // The band reads a copy of the file in a temporary directory.
    ASSERT_TRUE(QFile::copy(data + "/small.sgy", copy));
    auto file = std::make_unique<SgyFile>();
    file->name = copy.toStdString();
    file->setActive(true);
    ASSERT_EQ(file->Nt(), 25);

    GfxView view;
    view.pxmmX = view.pxmmY = 1.0;
    GfxSrcFile src;
    src.setSfile(file.get());
    GfxObjSeisHdrs band;
    band.setView(&view);
    band.setSrc(&src);
    band.setHdrList({"INLINE#", "XLINE#"});
    Gfx ref;
    const int tw = ref.GetTextWidth(QStringLiteral("123456789")), th = ref.GetTextHeight();
    // At tw + 6 pixels per trace every value fits, so every trace shows its text.
    const double spacing = tw + 6; // a value at every trace
    band.setXs(spacing);
    // With X1 at -0.5, trace j lands at (j + 0.5) * spacing, which puts trace 0 half a spacing in
    // from the left edge.
    band.setX1(-0.5);
    band.setX2(24.5);
    band.setY2(1);
    // 26 spacings hold the 25 traces with half a spacing at each end.
    QRect r(0, 0, static_cast<int>(26 * spacing), 60);
    view.canvas()->SetViewPort(nullptr, &r);
    band.Draw();
    ref.SetViewPort(nullptr, &r);
    const QImage& img = view.canvas()->Image();

    int checked = 0;
    for (const QString& trace : words.keys()) {
        const int j = trace.toInt();
        const QJsonObject w = words[trace].toObject();
        const int x = static_cast<int>(std::round((j + 0.5) * spacing));
        // XLINE#, the last name, sits on the bottom baseline 52, and INLINE# th + 2 rows above it.
        for (auto [y, key] : {std::pair{60 - 8, "193"}, std::pair{60 - 8 - (th + 2), "189"}}) {
            const QString text = QString::number(w[key].toInt());
            const int width = ref.GetTextWidth(text);
            ref.DrawText(x - width / 2, y, text, 0, 0, 11, true);
            for (int yy = y - th + 3; yy < y; ++yy)
                for (int xx = x - width / 2; xx < x - width / 2 + width; ++xx)
                    ASSERT_EQ(img.pixel(xx, yy), ref.Image().pixel(xx, yy))
                        << "trace " << j << " byte " << key << " at " << xx << "," << yy;
            ++checked;
        }
    }
    // Two values for each of the three expected traces.
    EXPECT_EQ(checked, 6);
    // Detaches the source from the file before the locals are destroyed.
    src.setSfile(nullptr);
}

} // namespace
