/*
 * Tests GfxView and GfxObj together. It covers the mapping between world units and pixels, and how
 * the view paints its linked objects in layer order inside each object's trimmed pixel box. It
 * also covers when a paint runs DoPreset again, and how the links among view, object and seismic
 * source behave whichever side is destroyed first. Probe counts its presets and draws and records
 * the canvas extent and trim state it was drawn with. The local paint helper renders one rectangle
 * of the view into an image, as an exposure would.
 */
#include "gfx_testutil.h"
#include "gfxobj.h"
#include "gfxsrcseis.h"
#include "gfxview.h"

#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace gfxtest;

namespace {

// Records what the view's paint hands to it.
class Probe : public GfxObj
{
public:
    // n labels this probe's entries in a shared log, so the draw order of several objects can be
    // read back; parent lets a view own the probe as a QObject.
    explicit Probe(std::string n = "", std::vector<std::string>* l = nullptr, QObject* parent = nullptr)
        : GfxObj(parent), name(std::move(n)), log(l)
    {
    }
    void DoPreset() override
    {
        ++presets;
        // The base preset still runs, so the mapping is rebuilt and NeedPreset clears.
        GfxObj::DoPreset();
    }
    void DoDraw() override
    {
        ++draws;
        if (log) log->push_back(name);
        trimmed = gfx->Trimmed();
        // The order is left, right, width, top, bottom, height, which is the order the expected
        // vectors use.
        extent = {canvasLeft, canvasRight, canvasWidth, canvasTop, canvasBottom, canvasHeight};
        // Fills far past any canvas with opaque red, so the red area that survives shows exactly
        // the clip the view applied.
        if (fillAll) gfx->FillRect(-100000, -100000, 100000, 100000, (int)0xFFFF0000u);
    }
    std::string name;
    std::vector<std::string>* log;
    int presets = 0, draws = 0;
    bool trimmed = false, fillAll = false;
    std::vector<int> extent;
};

// Paints the rectangle r of the view into an image, as an exposure would.
QImage paint(GfxView& v, const QRect& r)
{
    QImage img(r.size(), QImage::Format_RGB32);
    // The image starts black; render places r's top-left corner at image pixel (0,0).
    img.fill(0u);
    v.render(&img, QPoint(), QRegion(r), QWidget::RenderFlags());
    return img;
}

TEST(Mapping, WorldToPixelRoundsHalfAwayFromZero)
{
    GfxObj o;
    o.setX1(0);
    o.setX2(13);
    o.pxScaleX = 4;
    // At 4 pixels per unit from X1 0: 2.5 gives exactly 10, 2.6 gives 10.4 and so 10, and 2.625
    // gives 10.5, which rounds up to 11.
    EXPECT_EQ(o.px(2.5), 10);
    EXPECT_EQ(o.px(2.6), 10);
    EXPECT_EQ(o.px(2.625), 11);
    EXPECT_DOUBLE_EQ(o.wx(10), 2.5);

    GfxObj m;  // mirrored: X1 sits at the offset, larger x move left
    m.setX1(10);
    m.setX2(0);
    m.setXo(5);
    m.pxScaleX = 2;
    // Mirrored, the pixel is (Xo + X1 - x) * scale: px(10) = 5*2 = 10, px(9) = 12, px(0) = 30.
    EXPECT_EQ(m.px(10), 10);
    EXPECT_EQ(m.px(9), 12);
    EXPECT_EQ(m.px(0), 30);
    EXPECT_DOUBLE_EQ(m.wx(12), 9);

    GfxObj y;
    y.setY1(0.5);
    y.setY2(1.5);
    y.setYs(100);
    y.setYo(3);
    y.pxScaleY = 0.5;
    EXPECT_EQ(y.py(0.5), 2);  // 1.5 rounds away from zero
    // The Y scale per unit is Ys times pxScaleY, which is 50 here: 1.5 + 0.5*50 = 26.5, which
    // rounds to 27, and wy maps 26.5 back to 1.0.
    EXPECT_EQ(y.py(1.0), 27);
    EXPECT_DOUBLE_EQ(y.wy(26.5), 1.0);
}

TEST(Mapping, WorldRectangleSizes)
{
    GfxView v;
    GfxObj o;
    o.setX1(0);
    o.setX2(-10);
    o.setXs(2);
    o.setY1(1);
    o.setY2(3);
    o.setYs(4);
    // The sizes use the absolute span, so X2 below X1 still gives 10*2 = 20 mm, and Y gives 2*4 =
    // 8 mm.
    EXPECT_DOUBLE_EQ(o.WidthMM(), 20);
    EXPECT_DOUBLE_EQ(o.HeightMM(), 8);
    // Without a view there is no pixel density, so the pixel sizes are 0.
    EXPECT_EQ(o.WidthPix(), 0);
    EXPECT_EQ(o.WidthView(), 0);
    o.setView(&v);
    v.zoomX = 2.0;
    v.zoomY = 0.5;
    // WidthPix uses only pxmm, while WidthView multiplies in the zoom and truncates to an int.
    EXPECT_DOUBLE_EQ(o.WidthPix(), 20 * v.pxmmX);
    EXPECT_DOUBLE_EQ(o.HeightPix(), 8 * v.pxmmY);
    EXPECT_EQ(o.WidthView(), (int)(v.pxmmX * 2.0 * 20));
    EXPECT_EQ(o.HeightView(), (int)(v.pxmmY * 0.5 * 8));
}

TEST(View, PixelsPerMillimetreFromTheLogicalDpi)
{
    GfxView v;
    EXPECT_EQ(v.size(), QSize(5000, 5000));
    EXPECT_TRUE(v.hasMouseTracking());
    // pxmm is the logical DPI divided by 25.5; at 96 DPI that gives about 3.7647.
    EXPECT_DOUBLE_EQ(v.pxmmX, v.logicalDpiX() / 25.5);
    if (v.logicalDpiX() == 96) {
        EXPECT_NEAR(v.pxmmX, 3.7647, 1e-4);
    }
    // After a render into an image, pxmmY is expected to match an image's logical DPI.
    paint(v, QRect(0, 0, 4, 4));
    QImage probe(1, 1, QImage::Format_RGB32);
    EXPECT_DOUBLE_EQ(v.pxmmY, probe.logicalDpiY() / 25.5);
}

TEST(View, PaintsLayersInOrderInsideEachObjectsBox)
{
    GfxView v;
    std::vector<std::string> log;
    Probe top("top", &log), bottom("bottom", &log);
    top.setLayer(1);
    top.setView(&v);
    bottom.setView(&v);
    bottom.setView(&v);  // linking again keeps one link
    EXPECT_EQ(v.Links().size(), 2);
    QSignalSpy before(&v, &GfxView::OnPrevDraw), after(&v, &GfxView::OnPostDraw);
    // top sits at layer 1 and bottom keeps its initial layer, so bottom is drawn first; right is
    // left plus width and bottom is top plus height of the painted region.
    paint(v, QRect(10, 20, 60, 40));
    EXPECT_EQ(log, (std::vector<std::string>{"bottom", "top"}));
    EXPECT_EQ(before.count(), 1);
    EXPECT_EQ(after.count(), 1);
    EXPECT_EQ(top.extent, (std::vector<int>{10, 70, 60, 20, 60, 40}));
    // The trim is on while the object draws and is off again once the paint is done.
    EXPECT_TRUE(top.trimmed);
    EXPECT_FALSE(v.canvas()->Trimmed()) << "trim ends with each object";

    // The object's pixel box is its trim: X 0..20 from 10 mm, Y 0..5 from 0.
    Probe box;
    box.fillAll = true;
    box.setX1(0);
    box.setX2(20);
    box.setXo(10);
    box.setY1(0);
    box.setY2(5);
    box.setYs(2);
    GfxView w;
    box.setView(&w);
    const QImage img = paint(w, QRect(0, 0, 150, 60));
    const double kx = w.pxmmX, ky = w.pxmmY;
    // The box runs from 10 to 30 mm in X and from 0 to 5*2 = 10 mm in Y; its edges are rounded to
    // pixels, kept inclusive, and clipped to the 150x60 image.
    const int left = (int)std::lround(10 * kx), right = (int)std::lround(30 * kx), low = (int)std::lround(10 * ky);
    Pixels expect;
    for (int y = 0; y <= std::min(low, 59); ++y)
        for (int x = left; x <= std::min(right, 149); ++x) expect.insert({x, y});
    EXPECT_EQ(pixelsOf(img, 0xFFFF0000u), expect);
    // With the trim off, the fill covers every pixel of the render.
    box.setTrim(false);
    EXPECT_EQ(pixelsOf(paint(w, QRect(0, 0, 150, 60)), 0xFFFF0000u).size(), 150u * 60u);
}

TEST(View, UpdateRepaintsWithoutRebuildingAndGeometryRebuilds)
{
    GfxView v;
    Probe p;
    p.setView(&v);
    paint(v, QRect(0, 0, 8, 8));
    EXPECT_EQ(p.presets, 1);
    EXPECT_FALSE(p.NeedPreset());
    // Update only asks for a redraw, so the next paint draws again without a preset.
    p.Update();
    paint(v, QRect(0, 0, 8, 8));
    EXPECT_EQ(p.presets, 1);
    EXPECT_EQ(p.draws, 2);
    // A change of geometry marks the object stale, so the next paint presets it.
    p.setY1(0.25);
    EXPECT_TRUE(p.NeedPreset());
    paint(v, QRect(0, 0, 8, 8));
    EXPECT_EQ(p.presets, 2);
    v.zoomX = 3;
    // Preset sets pxScaleX from pxmmX times the zoom before any paint; after that paint, three
    // presets have run in all.
    v.Preset();
    EXPECT_DOUBLE_EQ(p.pxScaleX, v.pxmmX * 3);
    paint(v, QRect(0, 0, 8, 8));
    EXPECT_EQ(p.presets, 3);
}

TEST(Links, DestroyingTheViewFirstDetachesEveryObject)
{
    auto v = std::make_unique<GfxView>();
    Probe a, b;
    a.setView(v.get());
    b.setView(v.get());
    // The view's QObject destructor deletes this probe, which QPointer then shows as null.
    auto child = new Probe("", nullptr, v.get());  // owned by the view as a QObject
    QPointer<QObject> watch(child);
    child->setView(v.get());
    v.reset();
    EXPECT_EQ(a.View(), nullptr);
    EXPECT_EQ(b.View(), nullptr);
    EXPECT_TRUE(watch.isNull());
    a.Draw();  // without a view: nothing, and no access to the dead one
    a.Preset();
    EXPECT_EQ(a.draws, 0);
}

TEST(Links, DestroyingAnObjectFirstUnlinksItFromViewAndSource)
{
    GfxView v;
    GfxSrcSeis src;
    auto a = std::make_unique<GfxObjSeis>();
    Probe b;
    a->setView(&v);
    a->setSrc(&src);
    b.setView(&v);
    b.setSrc(&src);
    EXPECT_EQ(a->SeisSrc(), &src);
    EXPECT_EQ(src.Links().size(), 2);
    // The object's destructor removes it from both lists, and the next paint draws only b.
    a.reset();
    EXPECT_EQ(v.Links(), QList<GfxObj*>{&b});
    EXPECT_EQ(src.Links(), QList<GfxObj*>{&b});
    paint(v, QRect(0, 0, 4, 4));
    EXPECT_EQ(b.draws, 1);
}

TEST(Links, DestroyingTheSourceFirstLeavesObjectsWithoutOne)
{
    auto src = std::make_unique<GfxSrcSeis>();
    GfxObjSeis a, b;
    a.setSrc(src.get());
    b.setSrc(src.get());
    src.reset();
    EXPECT_EQ(a.Src(), nullptr);
    EXPECT_EQ(a.SeisSrc(), nullptr);
    EXPECT_EQ(b.SeisSrc(), nullptr);
    // Detaching an object that has already lost its source.
    a.setSrc(nullptr);
}

TEST(View, MouseAndWheelAreReportedAndPassOnToTheParent)
{
    // The view sits in a scroll area, so events the view passes on have a viewport to reach; the
    // window must be exposed before clicks and grabs.
    QScrollArea area;
    area.resize(200, 150);
    auto* view = new GfxView;
    area.setWidget(view);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));

    struct Counter : QObject {
        int presses = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::MouseButtonPress) ++presses;
            // Returning false lets the event carry on to its target.
            return false;
        }
    } counter;
    area.viewport()->installEventFilter(&counter);
    QSignalSpy mouse(view, &GfxView::mouseEvent), wheel(view, &GfxView::wheel_Event);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
    EXPECT_EQ(mouse.count(), 1);
    // The view reports the click but leaves it unaccepted, so the press still reaches the
    // viewport's filter.
    EXPECT_EQ(counter.presses, 1) << "the press goes on to the viewport";
    // One vertical wheel notch of 120, sent straight to the view.
    QWheelEvent we(QPointF(30, 40), view->mapToGlobal(QPointF(30, 40)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &we);
    EXPECT_EQ(wheel.count(), 1);
    EXPECT_FALSE(we.isAccepted()) << "left for the parent";

    // A real exposure through the scroll area paints the canvas: red where
    // the object fills, white elsewhere.
    Probe p;
    p.fillAll = true;
    p.setTrim(false);
    p.setView(view);
    // The grab paints through the scroll area for real; viewport pixel (10,10) lies over the view
    // at the unscrolled origin.
    const QImage shot = area.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(raw(shot, 10, 10), 0xFFFF0000u);
}

}  // namespace
