// Zoom scroll area driven with real wheel, mouse and key events.
#include "myscrollarea.h"

#include <gtest/gtest.h>

#include "vemlortest.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QRubberBand>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace {

using vemlortest::App;

// The spies below carry event pointers across signals.
[[maybe_unused]] const int kEventMetaTypes = (qRegisterMetaType<QMouseEvent*>(), qRegisterMetaType<QKeyEvent*>(), 0);

// Fixture that builds a fresh MyScrollArea for each case and counts what it emits. Tests that loop
// over cases call Make once per case, so every case starts from a new area, new content and empty
// spies.
class ScrollArea : public ::testing::Test
{
protected:
    // `axes` is the bit mask the area is built with. The wheel cases below show that 1 lets the
    // vertical axis take part and 2 the horizontal one.
    void Make(int axes)
    {
        App();
        content = new QWidget;
        content->setFixedSize(1000, 800);
        // The area is shown at 200×150 over 1000×800 content. The two ASSERT_GT checks then
        // confirm each bar has more than 300 to travel, which the pan and clamp cases rely on.
        area = std::make_unique<MyScrollArea>(content, axes);
        area->resize(200, 150);
        area->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(area.get()));
        ASSERT_GT(area->horizontalScrollBar()->maximum(), 300);
        ASSERT_GT(area->verticalScrollBar()->maximum(), 300);
        // The spies are made after the window is exposed, so anything the area emits while it is
        // being set up and shown is not counted.
        zoom = std::make_unique<QSignalSpy>(area.get(), &MyScrollArea::zoomChanged);
        window = std::make_unique<QSignalSpy>(area.get(), &MyScrollArea::zoomW);
        mouse = std::make_unique<QSignalSpy>(area.get(), &MyScrollArea::mouseEvent);
        keys = std::make_unique<QSignalSpy>(area.get(), &MyScrollArea::keyEvent);
    }

    // Bars set without reports, then the spies emptied.
    void SetBars(int h, int v)
    {
        area->horizontalScrollBar()->setValue(h);
        area->verticalScrollBar()->setValue(v);
        // Only the zoom spy is cleared. The mouse and key counts checked in the tests still start
        // at zero because Make has just created those spies.
        zoom->clear();
    }

    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held)
    {
        // The event goes straight to the viewport, the widget the area's mouse handling reads. Its
        // global position is mapped from the viewport so that both coordinates agree.
        QMouseEvent e(type, QPointF(p), QPointF(area->viewport()->mapToGlobal(p)), button, held, Qt::NoModifier);
        QApplication::sendEvent(area->viewport(), &e);
    }
    void Press(QPoint p, Qt::MouseButton b) { Mouse(QEvent::MouseButtonPress, p, b, b); }
    void Move(QPoint p, Qt::MouseButtons held) { Mouse(QEvent::MouseMove, p, Qt::NoButton, held); }
    // A release reports the released button but no buttons still held, matching a single-button
    // gesture.
    void Release(QPoint p, Qt::MouseButton b) { Mouse(QEvent::MouseButtonRelease, p, b, Qt::NoButton); }

    // Delivered as the window system would (spontaneous), so that a widget
    // that ignores it passes it on to its parent.
    void Wheel(QWidget* target, QPoint p, QPoint angle)
    {
        // The pixel delta is left empty and only the angle delta is set. The factors the area
        // reports therefore come from `angle` alone.
        QWheelEvent e(QPointF(p), QPointF(target->mapToGlobal(p)), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&e);
        // `notify` is called rather than `sendEvent` so that QApplication's own propagation runs.
        // A wheel event that the target ignores then climbs to its parents.
        QApplication::instance()->notify(target, &e);
    }

    // Each zoomChanged report is {x factor, y factor, x, y}. Pan and scroll-bar reports use 0.0
    // for both factors.
    QList<QVariant> Zoom(int i) const { return zoom->at(i); }

    QWidget* content = nullptr;
    std::unique_ptr<MyScrollArea> area;
    std::unique_ptr<QSignalSpy> zoom, window, mouse, keys;
};

// The area hosts the given content without a frame, with no parent, and tracks the mouse on itself
// and its viewport.
TEST_F(ScrollArea, Construction)
{
    Make(3);
    EXPECT_EQ(area->widget(), content);
    EXPECT_EQ(area->frameStyle(), 0);
    EXPECT_TRUE(area->hasMouseTracking());
    EXPECT_TRUE(area->viewport()->hasMouseTracking());
    EXPECT_EQ(area->parent(), nullptr);
}

// Each 120 of angle scales by 0.24 and a negative angle gives the reciprocal. For example, 240
// gives 1 + 2 × 0.24 = 1.48, and −60 gives 1 / 1.12. An axis outside the mask reports 1.0. A
// horizontal angle zooms the same way, and a zero angle still gives one report.
TEST_F(ScrollArea, WheelFactorsReachOnlyTheAreasAxes)
{
    struct Case {
        int axes;
        QPoint angle;
        double zx, zy;
    } cases[] = {
        {1, {0, 120}, 1.0, 1.24},
        {3, {0, -120}, 1 / 1.24, 1 / 1.24},
        {2, {0, 240}, 1.48, 1.0},
        {2, {0, -60}, 1 / 1.12, 1.0},
        {0, {0, 120}, 1.0, 1.0},
        {3, {120, 0}, 1.24, 1.24}, // horizontal wheel
        {3, {0, 0}, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        Make(c.axes);
        SetBars(100, 50);
        // (37, 21) is in viewport coordinates and comes back unchanged as the report's position.
        Wheel(area->viewport(), {37, 21}, c.angle);
        ASSERT_EQ(zoom->count(), 1) << c.axes;
        EXPECT_NEAR(Zoom(0)[0].toDouble(), c.zx, 1e-12) << c.axes;
        EXPECT_NEAR(Zoom(0)[1].toDouble(), c.zy, 1e-12) << c.axes;
        EXPECT_EQ(Zoom(0)[2].toInt(), 37);
        EXPECT_EQ(Zoom(0)[3].toInt(), 21);
        // The wheel never scrolls.
        EXPECT_EQ(area->horizontalScrollBar()->value(), 100);
        EXPECT_EQ(area->verticalScrollBar()->value(), 50);
    }
}

// The content is scrolled by (100, 50), so a point at (140, 70) in the content is at (40, 20) in
// the viewport.
TEST_F(ScrollArea, WheelOverTheHostedViewReachesTheAreaInViewportCoordinates)
{
    Make(3);
    SetBars(100, 50);
    Wheel(content, {140, 70}, {0, 120}); // the view ignores it, the viewport takes it
    ASSERT_EQ(zoom->count(), 1);
    EXPECT_EQ(Zoom(0)[2].toInt(), 40);
    EXPECT_EQ(Zoom(0)[3].toInt(), 20);
}

// The bars move against the drag: dragging 30 pixels right takes the horizontal bar from 100 to
// 70. The bars are read back after the move because the last case depends on the bar's own
// maximum.
TEST_F(ScrollArea, RightDragPansTheAxesThatTakePart)
{
    struct Case {
        int axes;
        QPoint to;   // from (50, 50), bars from (100, 100)
        int h, v;    // bars after the drag; -1: at the bar's maximum
        int rx, ry;  // the scroll report; -2: the bar's value
    } cases[] = {
        {2, {80, 50}, 70, 0, 70, -1}, // a bar whose axis takes no part is held at 0
        {1, {50, 30}, 0, 120, -1, 120},
        {3, {20, 90}, 130, 60, 130, 60},
        {3, {-2000, 50}, -1, 100, -2, -2}, // clamped by the bar
    };
    for (const Case& c : cases) {
        Make(c.axes);
        SetBars(100, 100);
        Press({50, 50}, Qt::RightButton);
        EXPECT_EQ(area->cursor().shape(), Qt::OpenHandCursor);
        Move(c.to, Qt::RightButton);
        ASSERT_EQ(zoom->count(), 1) << "one report per move, the bars' own signals stay silent";
        const int h = area->horizontalScrollBar()->value(), v = area->verticalScrollBar()->value();
        EXPECT_EQ(h, c.h == -1 ? area->horizontalScrollBar()->maximum() : c.h) << c.axes;
        EXPECT_EQ(v, c.v) << c.axes;
        // An axis that takes no part is reported as −1. When both axes take part, both bar values
        // are reported, including one that did not move.
        EXPECT_EQ(Zoom(0), (QList<QVariant>{0.0, 0.0, c.rx == -2 ? h : c.rx, c.ry == -2 ? v : c.ry})) << c.axes;
        Release(c.to, Qt::RightButton);
        EXPECT_EQ(area->cursor().shape(), Qt::ArrowCursor);
        // Presses, moves and releases of a pan are still forwarded as mouseEvent, one each.
        EXPECT_EQ(mouse->count(), 3); // press, move, release
        // After the release a move is a plain move again.
        Move(c.to + QPoint(5, 5), Qt::NoButton);
        EXPECT_EQ(zoom->count(), 1);
        EXPECT_EQ(mouse->count(), 4);
    }
}

// Each move pans by its distance from the previous move, not from the press. The steps 50→60→70→80
// therefore give 90, 80 and 70.
TEST_F(ScrollArea, DragInStepsReportsEachStep)
{
    Make(2);
    SetBars(100, 0);
    Press({50, 50}, Qt::RightButton);
    for (int x : {60, 70, 80})
        Move({x, 50}, Qt::RightButton);
    ASSERT_EQ(zoom->count(), 3);
    EXPECT_EQ(Zoom(0)[2].toInt(), 90);
    EXPECT_EQ(Zoom(1)[2].toInt(), 80);
    EXPECT_EQ(Zoom(2)[2].toInt(), 70);
    EXPECT_EQ(area->horizontalScrollBar()->value(), 70);
}

// With no axes, a right press sets no cursor at all and the drag scrolls nothing. The mouse events
// are still forwarded.
TEST_F(ScrollArea, NoAxesNoPanning)
{
    Make(0);
    SetBars(100, 100);
    Press({50, 50}, Qt::RightButton);
    EXPECT_FALSE(area->testAttribute(Qt::WA_SetCursor));
    Move({90, 90}, Qt::RightButton);
    EXPECT_FALSE(area->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(zoom->count(), 0);
    EXPECT_EQ(area->horizontalScrollBar()->value(), 100);
    EXPECT_EQ(area->verticalScrollBar()->value(), 100);
    Release({90, 90}, Qt::RightButton);
    EXPECT_EQ(mouse->count(), 3);
    EXPECT_EQ(area->cursor().shape(), Qt::ArrowCursor);
}

// Only the right button pans. A left drag is forwarded and leaves both the bars and the zoom
// reports alone.
TEST_F(ScrollArea, LeftDragDoesNotPan)
{
    Make(3);
    SetBars(100, 100);
    Press({50, 50}, Qt::LeftButton);
    Move({90, 90}, Qt::LeftButton);
    Release({90, 90}, Qt::LeftButton);
    EXPECT_EQ(zoom->count(), 0);
    EXPECT_EQ(mouse->count(), 3);
    EXPECT_EQ(area->horizontalScrollBar()->value(), 100);
}

// Moving a bar through its own action is reported once, with that bar's new value and −1 for the
// other. The first report comes from the horizontal bar, the second from the vertical one.
TEST_F(ScrollArea, MovedScrollBarsAreReported)
{
    Make(3);
    area->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    const int h = area->horizontalScrollBar()->value();
    ASSERT_GT(h, 0);
    area->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    const int v = area->verticalScrollBar()->value();
    ASSERT_GT(v, 0);
    ASSERT_EQ(zoom->count(), 2);
    EXPECT_EQ(Zoom(0), (QList<QVariant>{0.0, 0.0, h, -1}));
    EXPECT_EQ(Zoom(1), (QList<QVariant>{0.0, 0.0, -1, v}));
}

// setHscroll and setVscroll emit no report. A bar whose axis takes no part ends at 0, not at the 7
// or 9 it held before.
TEST_F(ScrollArea, SetScrollHoldsBarsOfAxesThatTakeNoPart)
{
    struct Case {
        int axes, h, v;
    } cases[] = {{0, 0, 0}, {1, 0, 40}, {2, 40, 0}, {3, 40, 40}};
    for (const Case& c : cases) {
        Make(c.axes);
        SetBars(7, 9);
        area->setHscroll(40);
        area->setVscroll(40);
        EXPECT_EQ(area->horizontalScrollBar()->value(), c.h) << c.axes;
        EXPECT_EQ(area->verticalScrollBar()->value(), c.v) << c.axes;
        EXPECT_EQ(zoom->count(), 0);
    }
}

// setZoomW(1) gives a bitmap cursor with its hot spot at (10, 8) and a hidden rectangle band. The
// band appears on the press and follows the drag.
TEST_F(ScrollArea, ZoomWindowReportsTheNormalizedRectangle)
{
    Make(3);
    area->setZoomW(1);
    EXPECT_EQ(area->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(area->cursor().hotSpot(), QPoint(10, 8));
    EXPECT_FALSE(area->cursor().pixmap().isNull());
    auto* band = area->findChild<QRubberBand*>();
    ASSERT_NE(band, nullptr);
    EXPECT_FALSE(band->isVisible());
    EXPECT_EQ(band->shape(), QRubberBand::Rectangle);

    Press({100, 80}, Qt::LeftButton);
    EXPECT_TRUE(band->isVisible());
    Move({60, 50}, Qt::LeftButton);
    // The band spans both corners inclusively: from (60, 50) to (100, 80) is 41 × 31.
    EXPECT_EQ(band->geometry(), QRect(60, 50, 41, 31));
    EXPECT_EQ(mouse->count(), 0);
    Release({60, 50}, Qt::LeftButton);
    ASSERT_EQ(window->count(), 1);
    EXPECT_EQ(window->at(0)[0].toRect(), QRect(QPoint(60, 50), QPoint(100, 80)));
    EXPECT_EQ(mouse->count(), 1);
    EXPECT_EQ(zoom->count(), 0);

    // One-shot: back to normal mode with the arrow cursor and no band.
    EXPECT_EQ(area->cursor().shape(), Qt::ArrowCursor);
    // The mode lasts one rectangle. Afterwards the band is gone and left clicks are forwarded as
    // usual, so one press and one release bring the count from 1 to 3.
    EXPECT_EQ(area->findChild<QRubberBand*>(), nullptr);
    Press({10, 10}, Qt::LeftButton);
    Release({20, 20}, Qt::LeftButton);
    EXPECT_EQ(window->count(), 1);
    EXPECT_EQ(mouse->count(), 3);
}

// A press and release on the same point report an empty rectangle, unlike the 1 × 1 rectangle that
// QRect(p, p) would give.
TEST_F(ScrollArea, ZoomWindowOfZeroSizeIsReportedEmpty)
{
    Make(3);
    area->setZoomW(1);
    Press({30, 30}, Qt::LeftButton);
    Release({30, 30}, Qt::LeftButton);
    ASSERT_EQ(window->count(), 1);
    EXPECT_TRUE(window->at(0)[0].toRect().isEmpty());
}

// A right press leaves the mode, restores the arrow cursor and removes the band. The press itself
// is neither forwarded nor reported as a window.
TEST_F(ScrollArea, RightPressCancelsZoomWindow)
{
    Make(3);
    area->setZoomW(1);
    Press({30, 30}, Qt::RightButton);
    EXPECT_EQ(area->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(area->findChild<QRubberBand*>(), nullptr);
    EXPECT_EQ(mouse->count(), 0);
    EXPECT_EQ(window->count(), 0);
}

TEST_F(ScrollArea, LeavingZoomWindowRestoresTheCursor)
{
    Make(3);
    area->setZoomW(1);
    // Entering the mode while already in it creates no second band.
    area->setZoomW(1); // already in the mode: one band only
    EXPECT_EQ(area->findChildren<QRubberBand*>().size(), 1);
    area->setZoomW(0);
    EXPECT_EQ(area->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(area->findChild<QRubberBand*>(), nullptr);
    Press({10, 10}, Qt::LeftButton);
    EXPECT_EQ(mouse->count(), 1);
}

// The mode waits for its own left press. A right pan begun before the mode does not end the mode,
// and its later move and release are neither forwarded, panned nor reported.
TEST_F(ScrollArea, ReleaseWithoutPressInZoomWindowEmitsNothing)
{
    Make(3);
    SetBars(100, 100);
    Press({50, 50}, Qt::RightButton); // a pan begun before the mode
    area->setZoomW(1);
    Move({40, 40}, Qt::RightButton);
    Release({40, 40}, Qt::RightButton);
    EXPECT_EQ(window->count(), 0);
    EXPECT_EQ(mouse->count(), 1); // the press only
    EXPECT_EQ(zoom->count(), 0);
    // The mode is still waiting for its own press.
    EXPECT_EQ(area->cursor().shape(), Qt::BitmapCursor);
    Press({10, 10}, Qt::LeftButton);
    Move({30, 40}, Qt::LeftButton);
    Release({30, 40}, Qt::LeftButton);
    ASSERT_EQ(window->count(), 1);
    // From (10, 10) to (30, 40) inclusive is 21 × 31.
    EXPECT_EQ(window->at(0)[0].toRect(), QRect(10, 10, 21, 31));
}

// A move with no button held gives one mouseEvent per move and no zoom report.
TEST_F(ScrollArea, PlainMovesAreReported)
{
    Make(3);
    for (int i = 0; i < 4; ++i)
        Move({10 + i, 20}, Qt::NoButton);
    ASSERT_EQ(mouse->count(), 4);
    EXPECT_EQ(zoom->count(), 0);
}

TEST_F(ScrollArea, KeysAreForwardedAndDoNotScroll)
{
    Make(3);
    SetBars(100, 100);
    struct Seen {
        int key = 0;
    } seen;
    // The lambda records the key of each forwarded event, so every key is checked as it arrives.
    QObject::connect(area.get(), &MyScrollArea::keyEvent, [&](QKeyEvent* e) { seen.key = e->key(); });
    for (Qt::Key k : {Qt::Key_Right, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_A}) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        // Keys go to the area itself. Arrow and page keys are forwarded and leave both bars where
        // they were.
        QApplication::sendEvent(area.get(), &e);
        EXPECT_EQ(seen.key, k);
    }
    EXPECT_EQ(keys->count(), 4);
    EXPECT_EQ(area->horizontalScrollBar()->value(), 100);
    EXPECT_EQ(area->verticalScrollBar()->value(), 100);
    EXPECT_EQ(zoom->count(), 0);
}

// emitZoomChanged passes its four arguments through unchanged, negative position included.
TEST_F(ScrollArea, EmitZoomChangedPassesItsArguments)
{
    Make(3);
    area->emitZoomChanged(1.5, 0.5, 3, -4);
    ASSERT_EQ(zoom->count(), 1);
    EXPECT_EQ(Zoom(0), (QList<QVariant>{1.5, 0.5, 3, -4}));
}

} // namespace
