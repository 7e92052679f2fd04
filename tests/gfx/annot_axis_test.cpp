// Time axis and header-name column.
#include "gfx.h"
#include "gfxobjhsrslab.h"
#include "gfxobjtaxis.h"
#include "gfxview.h"

#include <gtest/gtest.h>

#include "vemlortest.h"

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace {

using vemlortest::App;

constexpr QRgb kWhite = 0xFFFFFFFFu;
constexpr QRgb kBlack = 0xFF000000u;

// Draws obj linked to a view of 1 pixel per millimetre into the canvas
// rectangle r.
struct Scene {
    GfxView view;
    QRect rect;
    explicit Scene(QRect r) : rect(r) { view.pxmmX = view.pxmmY = 1.0; }
    const QImage& Paint(GfxObj& obj)
    {
        view.canvas()->SetViewPort(nullptr, &rect);
        obj.Draw();
        return view.canvas()->Image();
    }
    QRgb At(int x, int y) { return view.canvas()->Image().pixel(x - rect.left(), y - rect.top()); }
    std::set<int> BlackRows(int x)
    {
        std::set<int> s;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            if (At(x, y) == kBlack)
                s.insert(y);
        return s;
    }
};

int TextHeight()
{
    Gfx g;
    return g.GetTextHeight();
}

// An axis of rowsPerStep pixels per time step of 0.1 s from Y1 = y1.
struct Axis {
    Scene scene;
    GfxObjTAxis obj;
    Axis(QRect r, double rowsPerStep, double y1 = 0, double y2 = 50) : scene(r)
    {
        obj.setView(&scene.view);
        obj.setYs(rowsPerStep / 0.1);
        obj.setY1(y1);
        obj.setY2(y2);
    }
    void Paint() { scene.Paint(obj); }
};

// First and last rows that the glyphs of text cover when drawn alone with
// their baseline on row 0.
std::pair<int, int> InkRows(const QString& text)
{
    Gfx g;
    QRect r(0, -40, 200, 80);
    g.SetViewPort(nullptr, &r);
    g.DrawText(0, 0, text, 0, 0, 11, false);
    int top = INT_MAX, bottom = INT_MIN;
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
            if (g.Image().pixel(x, y) != kWhite) {
                top = std::min(top, y + r.top());
                bottom = std::max(bottom, y + r.top());
            }
    return {top, bottom};
}

// The labels as the axis must show them: each text right-aligned 8 pixels
// from the edge with its baseline on the given row, compared with the same
// texts drawn alone (and the axis' bottom frame line on frameRow, if any).
void ExpectTexts(Scene& s, const std::vector<std::pair<int, QString>>& baselines, int frameRow = INT_MIN)
{
    Gfx ref;
    QRect r = s.rect;
    ref.SetViewPort(nullptr, &r);
    const int w = s.rect.width();
    for (auto& [y, text] : baselines)
        ref.DrawText((w - 8) - ref.GetTextWidth(text), y, text, 0, 0, 11, false);
    if (frameRow != INT_MIN)
        ref.DrawLine(0, frameRow, w, frameRow, 0);
    int ink = 0;
    for (int y = s.rect.top(); y <= s.rect.bottom(); ++y)
        for (int x = 0; x < w - 8; ++x) {
            const QRgb want = ref.Image().pixel(x, y - s.rect.top());
            ASSERT_EQ(s.At(x, y), want) << x << "," << y;
            ink += want != kWhite && y != frameRow;
        }
    if (!baselines.empty()) {
        EXPECT_GT(ink, 0);
    }
}

// Labels centred on their rows: text t ms with its baseline th/2 - 2 below;
// one whose glyphs would reach above the axis' first row axisTop stands
// right below it.
void ExpectLabels(Scene& s, const std::vector<std::pair<int, QString>>& labels, int axisTop = INT_MIN)
{
    const int th = TextHeight();
    std::vector<std::pair<int, QString>> baselines;
    for (auto& [row, text] : labels) {
        const int inkTop = InkRows(text).first;
        baselines.push_back({std::max(row + th / 2 - 2, axisTop - inkTop), text});
    }
    ExpectTexts(s, baselines);
}

TEST(TimeAxis, ExtentFillsTheViewWidth)
{
    App();
    Axis a(QRect(0, 0, 80, 100), 10);
    a.scene.view.zoomX = 2;
    a.obj.setXo(3);
    a.obj.setXs(0.25);
    a.obj.setX1(7);
    a.obj.setX2(100);
    a.Paint();
    EXPECT_EQ(a.obj.X1(), 0.0);
    EXPECT_DOUBLE_EQ(a.obj.X2(), 7 + (80 / 2.0 - 3) / 0.25);
    a.obj.setX2(-100); // mirrored: the column counts the other way
    a.Paint();
    EXPECT_DOUBLE_EQ(a.obj.X2(), 7 - (80 / 2.0 - 3) / 0.25);
}

TEST(TimeAxis, LabelStrideIsTheSmallestAboveTheTextHeight)
{
    App();
    const int th = TextHeight();
    ASSERT_GE(th, 4);
    struct Case {
        int dpx;
        int m;
    } cases[] = {{th + 1, 1}, {th, 2}, {th - 1, 2}, {th / 2, 3}, {1, th + 1}};
    for (const Case& c : cases) {
        const int w = 80, h = 160;
        Axis a(QRect(0, 0, w, h), c.dpx);
        a.Paint();
        std::set<int> ticks{}, longTicks{};
        std::vector<std::pair<int, QString>> labels;
        // Labels just below the canvas still reach into it with their text.
        for (int i = 0; i * c.dpx < h + th; ++i) {
            const int row = i * c.dpx;
            if (row < h)
                ticks.insert(row);
            if (i % c.m == 0) {
                if (row < h)
                    longTicks.insert(row);
                labels.push_back({row, QString::number(i * 100)});
            }
        }
        EXPECT_EQ(a.scene.BlackRows(w - 2), ticks) << "dpx " << c.dpx;
        EXPECT_EQ(a.scene.BlackRows(w - 5), longTicks) << "dpx " << c.dpx;
        ExpectLabels(a.scene, labels, 0);
        for (int y = 0; y < h; ++y)
            EXPECT_EQ(a.scene.At(w - 1, y), kBlack); // the frame's right edge
    }
}

TEST(TimeAxis, TenPixelStepsUnderA14PixelTextLabelEverySecondTick)
{
    App();
    // The stride depends only on the ratio: 10 pixels per step against a text
    // height of 14 behaves like 5 against 7.
    const int th = TextHeight();
    const int dpx = th * 10 / 14;
    if (dpx * 2 <= th || dpx > th)
        GTEST_SKIP() << "text height " << th << " has no 10:14 step";
    Axis a(QRect(0, 0, 80, 6 * dpx + 1), dpx); // the next label's text is below it
    a.Paint();
    ExpectLabels(a.scene, {{0, "0"}, {2 * dpx, "200"}, {4 * dpx, "400"}, {6 * dpx, "600"}}, 0);
}

TEST(TimeAxis, StartsAtY1NotAtAMultipleOfTheStep)
{
    App();
    const int th = TextHeight(), dpx = th + 2;
    Axis a(QRect(0, 0, 80, 3 * dpx + 1), dpx, 0.05);
    a.Paint();
    EXPECT_EQ(a.scene.BlackRows(77), (std::set<int>{0, dpx, 2 * dpx, 3 * dpx}));
    ExpectLabels(a.scene, {{0, "50"}, {dpx, "150"}, {2 * dpx, "250"}, {3 * dpx, "350"}}, 0);
}

TEST(TimeAxis, DegenerateStepsDrawOnlyTheFrame)
{
    App();
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double step, y1, y2;
    } cases[] = {
        {"zero step", 0, 0, 50},       {"negative step", -0.1, 0, 50}, {"NaN step", nan, 0, 50},
        {"infinite step", inf, 0, 50}, {"step of 0 pixels", 1e-6, 0, 50}, {"Y2 below Y1", 0.1, 50, 0},
    };
    for (const Case& c : cases) {
        Axis a(QRect(0, 0, 60, 80), 10, c.y1, c.y2);
        a.obj.timeStep = c.step;
        a.Paint();
        int stray = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 59; ++x)
                stray += a.scene.At(x, y) != kWhite;
        EXPECT_EQ(stray, 0) << c.what;
    }
}

TEST(TimeAxis, BottomFrameAtTheEndOfTheAxis)
{
    App();
    Axis a(QRect(0, 0, 60, 80), 10, 0, 0.55); // ends at row 55
    a.Paint();
    for (int x = 0; x < 60; ++x)
        EXPECT_EQ(a.scene.At(x, 54), kBlack) << x;
    std::set<int> edge;
    for (int y = 0; y <= 55; ++y)
        edge.insert(y);
    EXPECT_EQ(a.scene.BlackRows(59), edge) << "the right edge runs from row 0 to row 55";
    // Ticks stop at the last step inside the axis.
    EXPECT_EQ(a.scene.BlackRows(58), (std::set<int>{0, 10, 20, 30, 40, 50, 54}));
}

// The labels at the ends of the axis are moved in just far enough for their
// glyphs to lie wholly inside it, above the bottom frame line; a moved label
// that would then run into its neighbour, or that the axis cannot hold at
// all, is left out. Every other label stays centred on its tick.
TEST(TimeAxis, EndLabelsLieWhollyInsideTheAxis)
{
    App();
    const int th = TextHeight();
    const auto [inkTop, inkBottom] = InkRows("0");
    ASSERT_LT(inkTop, 0);
    ASSERT_LT(th, 25);
    const int inkRows = inkBottom - inkTop + 1;
    ASSERT_LE(inkRows, th);
    ASSERT_GT(2 * inkRows + 1, th) << "a one-step axis of th + 1 rows holds only one label";
    // The last label of an axis ending one row short of its glyphs' foot.
    const int past = th / 2 - 2 + inkBottom + 1;
    ASSERT_GT(past, 0);
    enum Place { Centred, ToTop, ToBottom };
    struct Label {
        QString text;
        int row;
        Place place;
    };
    struct Case {
        const char* what;
        int dpx, rows; // pixels per step of 0.1 s; the axis' length
        std::vector<Label> labels;
    } cases[] = {
        {"ending on a label",
         25,
         100,
         {{"0", 0, ToTop}, {"100", 25, Centred}, {"200", 50, Centred}, {"300", 75, Centred}, {"400", 100, ToBottom}}},
        {"ending just past a label",
         25,
         100 + past,
         {{"0", 0, ToTop}, {"100", 25, Centred}, {"200", 50, Centred}, {"300", 75, Centred}, {"400", 100, ToBottom}}},
        {"one step", th + 1, th + 1, {{"0", 0, ToTop}}},
        {"shorter than a label", 10, inkRows, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int b = c.rows;
        Axis a(QRect(0, -12, 80, b + 25), c.dpx, 0, c.rows / (10.0 * c.dpx));
        a.Paint();
        std::vector<std::pair<int, QString>> baselines;
        for (const Label& l : c.labels) {
            const auto [top, bottom] = InkRows(l.text);
            const int y = l.place == ToTop      ? -top
                          : l.place == ToBottom ? (b - 2) - bottom
                                                : l.row + th / 2 - 2;
            if (l.place == ToTop) {
                EXPECT_GT(y, l.row + th / 2 - 2) << l.text.toStdString() << " is moved down";
            } else if (l.place == ToBottom) {
                EXPECT_LT(y, l.row + th / 2 - 2) << l.text.toStdString() << " is moved up";
            }
            baselines.push_back({y, l.text});
        }
        ExpectTexts(a.scene, baselines, b - 1);
    }
}

// Fine steps over a long axis cost only the exposed rows.
TEST(TimeAxis, LongAxesAndFineStepsStayBounded)
{
    App();
    const int th = TextHeight();
    const auto start = std::chrono::steady_clock::now();
    {
        // One pixel per step of 1e-12 s over a million seconds, seen deep
        // down the axis.
        Axis a(QRect(0, 1000000, 80, 120), 1);
        a.obj.timeStep = 1e-12;
        a.obj.setYs(1e12);
        a.obj.setY2(1e6);
        a.Paint();
        std::set<int> all;
        for (int y = 1000000; y < 1000120; ++y)
            all.insert(y);
        EXPECT_EQ(a.scene.BlackRows(78), all);
        std::vector<std::pair<int, QString>> labels;
        size_t inside = 0;
        for (int y = 1000000 - 2 * th; y < 1000120 + 2 * th; ++y)
            if (y % (th + 1) == 0) {
                labels.push_back({y, "0"});
                inside += y >= 1000000 && y < 1000120;
            }
        EXPECT_EQ(a.scene.BlackRows(75).size(), inside);
        ExpectLabels(a.scene, labels);
    }
    {
        // A millionth of a pixel per step, which the rounded step still
        // counts as one pixel: every row carries a tick, and labels that would
        // pile up a million to a row are left out.
        Axis a(QRect(0, 0, 80, 120), 1);
        a.obj.timeStep = 1e-3;
        a.obj.setYs(1e-3);
        a.obj.setYo(0.4999995);
        a.obj.setY2(1e9);
        a.Paint();
        std::set<int> all;
        for (int y = 0; y < 120; ++y)
            all.insert(y);
        EXPECT_EQ(a.scene.BlackRows(78), all);
        EXPECT_TRUE(a.scene.BlackRows(74).empty());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "no walk over every step";
}

TEST(HeaderLabels, NamesBottomUpInAFrame)
{
    App();
    GfxView view;
    view.setFixedSize(120, 90);
    view.pxmmX = view.pxmmY = 1;
    GfxObjHsrsLab obj;
    obj.setView(&view);
    obj.setX2(120);
    obj.setY2(90);
    obj.setHdrList({"FFID", "Trace#", "CDP"});
    QRect r(0, 0, 120, 90);
    view.canvas()->SetViewPort(nullptr, &r);
    obj.Draw();

    Gfx ref;
    ref.SetViewPort(nullptr, &r);
    const int th = ref.GetTextHeight(), H = 90;
    ref.DrawText(2, H - 9, "CDP", 0, 0, 11, true);
    ref.DrawText(2, H - 9 - (th + 2), "Trace#", 0, 0, 11, true);
    ref.DrawText(2, H - 9 - 2 * (th + 2), "FFID", 0, 0, 11, true);
    ref.DrawRect(0, 0, 119, 89, 0);
    EXPECT_EQ(view.canvas()->Image(), ref.Image());
    int ink = 0;
    for (int y = H - 9 - th; y < H - 9; ++y)
        for (int x = 2; x < 40; ++x)
            ink += ref.Image().pixel(x, y) != kWhite;
    EXPECT_GT(ink, 10) << "the last name is on the lowest baseline";

    // Without names only the frame.
    obj.setHdrList({});
    view.canvas()->SetViewPort(nullptr, &r);
    obj.Draw();
    Gfx frame;
    frame.SetViewPort(nullptr, &r);
    frame.DrawRect(0, 0, 119, 89, 0);
    EXPECT_EQ(view.canvas()->Image(), frame.Image());
    // Without a view nothing is drawn (and nothing breaks).
    obj.setView(nullptr);
    obj.Draw();
}

} // namespace
