// Section display control: zoom and its history, sliders, scale edits, fits,
// zoom window, gain, display modes with the palette, direction, and the delay
// option with its background scan.
#include "sectiontest.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QWheelEvent>

using st::SectionTest;
using st::rgbOf;

namespace {

// Holds the zoom factors together with both scroll positions, because restoring a zoom from the
// history must bring back where the view was scrolled as well as how far it was zoomed.
struct Zoom {
    double zx, zy;
    int h, v;
};

// The zoom as the section view and its scroll bars show it.
Zoom zoomOf(const wt::WindowForm& f)
{
    // Reads only the section view and its scroll area; the header band and the time axis are
    // compared against these values separately in the first test.
    return {f.sectView->zoomX, f.sectView->zoomY, f.sectScroll->horizontalScrollBar()->value(),
            f.sectScroll->verticalScrollBar()->value()};
}

// A section wider and taller than the window: 600 traces of 5000 samples
// at 4 ms (20 s).
double wave(int i, int j)
{
    // The amplitude cycles from 1 to 7 with the trace index, and the phase shifts with both
    // indices, so no trace is blank or identical to its neighbour; for example, i = 8 and j = 0
    // give sin(0.08) * 2.
    return std::sin(j * 0.05 + i * 0.01) * (1 + i % 7);
}

// Where an edit draws its cursor now, after a paint has scrolled its text.
int drawnCursorX(QLineEdit* e)
{
    // grab() forces a paint whose image is thrown away; without it, the cursor rectangle could
    // still reflect the edit's scroll offset from before the last text change.
    e->grab();
    return e->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
}

void wheelAt(QWidget* target, QPoint p, int delta)
{
    // Only angleDelta is set, and 120 is one standard wheel notch in Qt. sendEvent delivers the
    // event synchronously, so its effect can be checked on the next line without settling.
    QWheelEvent e(QPointF(p), target->mapToGlobal(QPointF(p)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
}

} // namespace

TEST_F(SectionTest, ZoomInOutInThenPreviousThreeTimesComesBackInReverseOrder)
{
    show();
    open(fixture("wide.sgy", 600, 5000, 4000, wave));
    // A freshly opened file has no history, so each entry seen later comes from one of the actions
    // below.
    ASSERT_TRUE(probe.zoomHist().isEmpty());

    // seen[0] is the state right after opening; each later entry is the state after one more zoom
    // action.
    std::vector<Zoom> seen{zoomOf(form)};
    // A wheel notch over the section zooms about the pointer, so the
    // positions move off 0.
    wheelAt(form.sectScroll->viewport(), QPoint(300, 120), 120);
    seen.push_back(zoomOf(form));
    QTest::mouseClick(form.zoomOutBtn, Qt::LeftButton);
    seen.push_back(zoomOf(form));
    QTest::mouseClick(form.zoomInBtn, Qt::LeftButton);
    seen.push_back(zoomOf(form));
    // Each of the three actions records one entry, which is the state from before that action.
    ASSERT_EQ(probe.zoomHist().size(), 3);
    EXPECT_GT(seen[1].h, 0);
    EXPECT_GT(seen[1].v, 0);
    // A notch from factor 1 gives 1.24. Zoom out then divides by 1.5, giving about 0.827, and zoom
    // in brings the factor back to 1.24.
    EXPECT_NEAR(seen[1].zx, 1.24, 1e-12);
    EXPECT_NEAR(seen[2].zx, 1.24 / 1.5, 1e-12);
    EXPECT_NEAR(seen[3].zy, 1.24, 1e-12);

    // Previous restores the state recorded before the latest action, so clicking it three times
    // walks back through seen[2], seen[1] and seen[0].
    for (int k = 2; k >= 0; --k) {
        QTest::mouseClick(form.zoomPreBtn, Qt::LeftButton);
        const Zoom z = zoomOf(form);
        EXPECT_DOUBLE_EQ(z.zx, seen[k].zx) << k;
        EXPECT_DOUBLE_EQ(z.zy, seen[k].zy) << k;
        EXPECT_EQ(z.h, seen[k].h) << k;
        EXPECT_EQ(z.v, seen[k].v) << k;
        // The header band and the time axis follow the section.
        EXPECT_DOUBLE_EQ(form.hdrsView->zoomX, z.zx);
        EXPECT_DOUBLE_EQ(form.taxisView->zoomY, z.zy);
        EXPECT_EQ(form.hdrsScroll->horizontalScrollBar()->value(), z.h);
        EXPECT_EQ(form.taxisScroll->verticalScrollBar()->value(), z.v);
    }
    EXPECT_TRUE(probe.zoomHist().isEmpty());
    // Previous with an empty history changes nothing, and the time edit still shows the scale of
    // factor 1.
    QTest::mouseClick(form.zoomPreBtn, Qt::LeftButton);
    const Zoom z = zoomOf(form);
    EXPECT_DOUBLE_EQ(z.zx, seen[0].zx);
    EXPECT_EQ(z.h, seen[0].h);
    EXPECT_EQ(form.edTm->text(), "1");
}

TEST_F(SectionTest, SliderPressAndReleaseAddNothingADragAddsOneEntryPerStep)
{
    show();
    open(fixture("wide.sgy", 600, 5000, 4000, wave));
    QSlider* s = form.TmSlider;
    // At value 0 the handle sits at the centre, so this press grabs the handle rather than paging
    // the slider.
    const QPoint handle = s->rect().center();

    QTest::mousePress(s, Qt::LeftButton, {}, handle);
    QTest::mouseRelease(s, Qt::LeftButton, {}, handle);
    // A press and release without a move changes no value, so it leaves no entry and no zoom
    // change.
    settle();
    EXPECT_TRUE(probe.zoomHist().isEmpty());
    EXPECT_DOUBLE_EQ(form.sectView->zoomY, 1.0);

    // The spy is attached only after the plain click, so it counts just the signals from the drag.
    QSignalSpy steps(s, &QSlider::valueChanged);
    QTest::mousePress(s, Qt::LeftButton, {}, handle);
    std::vector<int> values;
    for (int dx : {10, 25, 40}) {
        const QPoint p = handle + QPoint(dx, 0);
        // The event has no triggering button but the left button held down, which makes it a drag
        // move rather than a press.
        QMouseEvent move(QEvent::MouseMove, QPointF(p), s->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(s, &move);
        values.push_back(s->value());
    }
    // On release the slider springs back to 0, which emits one more valueChanged.
    QTest::mouseRelease(s, Qt::LeftButton, {}, handle + QPoint(40, 0));
    settle();
    ASSERT_GT(values.back(), values.front());
    ASSERT_GT(values.front(), 0);
    EXPECT_EQ(s->value(), 0);
    // One entry per value the drag went through, and one for the spring back
    // to 0 (factor 1 on the scale reached).
    EXPECT_EQ(probe.zoomHist().size(), steps.count());
    // The three moves plus the spring back give four signals, and each signal adds one history
    // entry.
    EXPECT_EQ(steps.count(), 4);
    // The scale is 1 plus the slider value over 100; for example, a value of 30 gives 1.3. The
    // spring back keeps this scale, because it applies factor 1 to it.
    const double reached = 1 + values.back() / 100.0;
    EXPECT_DOUBLE_EQ(form.sectView->zoomY, reached);
    EXPECT_DOUBLE_EQ(form.sectView->zoomX, 1.0);

    // Previous zoom steps back through the intermediate scales.
    const double expected[] = {reached, 1 + values[1] / 100.0, 1 + values[0] / 100.0, 1.0};
    for (double e : expected) {
        QTest::mouseClick(form.zoomPreBtn, Qt::LeftButton);
        EXPECT_DOUBLE_EQ(form.sectView->zoomY, e);
    }
    EXPECT_TRUE(probe.zoomHist().isEmpty());
}

TEST_F(SectionTest, ScaleEditsRefuseTextsThatGiveNoUsableZoom)
{
    VEMLOR_REQUIRE_TESTDATA("small.sgy");
    show();
    open(vemlortest::testDataDir() + "/small.sgy");
    // The trace edit shows 10 divided by zoomX, so factor 1 shows 10, and the time edit shows
    // zoomY directly.
    EXPECT_EQ(form.edTr->text(), "10");
    EXPECT_EQ(form.edTm->text(), "1");

    struct Case {
        QLineEdit* edit;
        const char* text;
    };
    // The refused texts are zero, negative, non-numeric and infinite values, 1e39 (which is beyond
    // the largest float), and an empty trace scale. Each one must leave the zoom, the history and
    // the typed text as they were.
    const Case refused[] = {{form.edTm, "0"}, {form.edTm, "-2"}, {form.edTm, "abc"}, {form.edTm, "inf"},
                            {form.edTm, "1e39"}, {form.edTr, "0"}, {form.edTr, "-5"},
                            {form.edTr, ""}};
    for (const Case& c : refused) {
        typeInto(c.edit, c.text);
        EXPECT_DOUBLE_EQ(form.sectView->zoomX, 1.0) << c.text;
        EXPECT_DOUBLE_EQ(form.sectView->zoomY, 1.0) << c.text;
        EXPECT_TRUE(probe.zoomHist().isEmpty()) << c.text;
        EXPECT_EQ(c.edit->text(), c.text);  // left as typed
    }

    typeInto(form.edTm, "2.5");
    EXPECT_DOUBLE_EQ(form.sectView->zoomY, 2.5);
    EXPECT_EQ(probe.zoomHist().size(), 1);
    // The trace scale 4 gives zoomX = 10 / 4 = 2.5, while zoomY keeps its earlier 2.5.
    typeInto(form.edTr, "4");
    EXPECT_DOUBLE_EQ(form.sectView->zoomX, 2.5);
    EXPECT_DOUBLE_EQ(form.sectView->zoomY, 2.5);
    EXPECT_EQ(form.edTr->text(), "4");
    EXPECT_EQ(form.edTm->text(), "2.5");

    // A wheel notch over the time edit: 1.24 times the scale, the edit itself
    // unchanged but refilled.
    QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(form.edTm, &e);
    // 2.5 * 1.24 = 3.1, and the edit is refilled with that value formatted with %g.
    EXPECT_DOUBLE_EQ(form.sectView->zoomY, 2.5 * 1.24);
    EXPECT_EQ(form.edTm->text(), QString::fromUtf8(Tprintf("%g", 2.5 * 1.24)));

    // A scale far beyond what a widget can be wide: the view stops just
    // below the largest widget size instead of asking for more.
    const int before = warnings().size();
    typeInto(form.edTr, "0.00001");
    // 10 / 0.00001 gives zoomX = 1e6, which is compared as a float because of rounding in the
    // scale text.
    EXPECT_FLOAT_EQ(float(form.sectView->zoomX), 10 / 0.00001f);
    EXPECT_GT(probe.sect().WidthView(), QWIDGETSIZE_MAX);
    // QWIDGETSIZE_MAX is Qt's widget size limit. The section and the header band are both clamped
    // to one pixel below it, while WidthView keeps the unclamped size.
    EXPECT_EQ(form.sectView->width(), QWIDGETSIZE_MAX - 1);
    EXPECT_EQ(form.hdrsView->width(), QWIDGETSIZE_MAX - 1);
    EXPECT_EQ(warnings().size(), before) << warnings().mid(before).join("\n").toStdString();
}

TEST_F(SectionTest, FitsGiveTheSectionTheScrollAreasSizeEvenWhenItIsWiderThanTheWindow)
{
    show();
    open(fixture("wide.sgy", 600, 5000, 4000, wave));
    // This precondition makes the horizontal fit actually shrink the section, so zoomX has to drop
    // below 1.
    ASSERT_GT(form.sectView->width(), form.sectScroll->viewport()->width());

    QTest::mouseClick(form.zoomHallBtn, Qt::LeftButton);
    settle();
    const int vw = form.sectScroll->viewport()->width();
    EXPECT_LT(form.sectView->zoomX, 1.0);
    // The fit targets the viewport width minus 2, with a 2-pixel tolerance for rounding.
    EXPECT_NEAR(form.sectView->width(), vw - 2, 2);
    EXPECT_EQ(form.sectScroll->horizontalScrollBar()->value(), 0);
    // The trace edit is refilled from the new zoomX by the same 10 / zoomX rule, formatted with
    // %g.
    EXPECT_EQ(form.edTr->text(), QString::fromUtf8(Tprintf("%g", 10 / form.sectView->zoomX)));
    EXPECT_DOUBLE_EQ(form.sectView->zoomY, 1.0);
    EXPECT_EQ(probe.zoomHist().size(), 1);

    QTest::mouseClick(form.zoomAllBtn, Qt::LeftButton);
    settle();
    // Fit all is measured against the outer scroll area, not the viewport: the section must not
    // exceed it and must fall short by less than 10 pixels.
    EXPECT_LE(form.sectView->width(), form.sectScroll->width());
    EXPECT_LE(form.sectView->height(), form.sectScroll->height());
    EXPECT_GT(form.sectView->width(), form.sectScroll->width() - 10);
    EXPECT_GT(form.sectView->height(), form.sectScroll->height() - 10);
    // Each fit adds exactly one history entry, so three fits leave three entries.
    EXPECT_EQ(probe.zoomHist().size(), 2);

    QTest::mouseClick(form.zoomVallBtn, Qt::LeftButton);
    settle();
    EXPECT_NEAR(form.sectView->height(), form.sectScroll->viewport()->height() - 2, 2);
    EXPECT_EQ(probe.zoomHist().size(), 3);
}

TEST_F(SectionTest, ZoomWindowZoomsIntoTheDrawnRectangleAndRefusesAnEmptyOne)
{
    show();
    open(fixture("wide.sgy", 600, 5000, 4000, wave));
    QWidget* vp = form.sectScroll->viewport();
    auto drag = [&](QPoint a, QPoint b) {
        // Each drag first arms the zoom-window mode by clicking its button, so the press on the
        // viewport draws a rectangle instead of selecting.
        QTest::mouseClick(form.zoomWinBtn, Qt::LeftButton);
        QTest::mousePress(vp, Qt::LeftButton, {}, a);
        // The move is sent only when the ends differ, so a zero-size drag is a bare press and
        // release.
        if (a != b) {
            QMouseEvent move(QEvent::MouseMove, QPointF(b), vp->mapToGlobal(QPointF(b)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &move);
        }
        QTest::mouseRelease(vp, Qt::LeftButton, {}, b);
        settle();
    };

    drag(QPoint(40, 30), QPoint(40, 30));
    // A rectangle with no extent is refused: the zoom stays at 1 and the history stays empty.
    EXPECT_DOUBLE_EQ(form.sectView->zoomX, 1.0);
    EXPECT_DOUBLE_EQ(form.sectView->zoomY, 1.0);
    EXPECT_TRUE(probe.zoomHist().isEmpty());

    // The corners (40, 30) and (139, 79) are both included, which gives 100 by 50 pixels.
    drag(QPoint(40, 30), QPoint(139, 79));  // 100 x 50 pixels
    const double W = form.sectScroll->width(), H = form.sectScroll->height();
    // The rectangle is stretched to the scroll area's size; for example, W = 800 gives zoomX = 8.
    EXPECT_DOUBLE_EQ(form.sectView->zoomX, W / 100);
    EXPECT_DOUBLE_EQ(form.sectView->zoomY, H / 50);
    // The zoom was 1 before the drag, so viewport pixels equal unzoomed coordinates. The left
    // corner 40 times zoomX, truncated, becomes the new scroll position; for example, 40 * 8 =
    // 320.
    EXPECT_EQ(form.sectScroll->horizontalScrollBar()->value(), Trunc(40 * (W / 100)));
    EXPECT_EQ(form.sectScroll->verticalScrollBar()->value(), Trunc(30 * (H / 50)));
    EXPECT_EQ(probe.zoomHist().size(), 1);
}

TEST_F(SectionTest, AutoGainIsTwoWithNormalisationElseTwoOverTheSelectedTracesPeak)
{
    show();
    // The traces have peaks of i + 1, so trace 4 reaches about 5 and the largest peak is 20.
    open(fixture("gain.sgy", 20, 100, 4000, [](int i, int j) { return (i + 1) * std::sin(j * 0.3); }));
    ASSERT_TRUE(form.ckNorm->isChecked());
    // With normalisation on, auto gain sets both gains to 2, whatever the data.
    QTest::mouseClick(form.autoGainBtn, Qt::LeftButton);
    EXPECT_EQ(form.edGn->text(), "2");
    EXPECT_DOUBLE_EQ(probe.sect().Gw(), 2.0);
    EXPECT_DOUBLE_EQ(probe.sect().Gc(), 2.0);

    QTest::mouseClick(form.ckNorm, Qt::LeftButton);
    ASSERT_FALSE(form.ckNorm->isChecked());
    typeInto(form.edGn, "0.5");
    EXPECT_DOUBLE_EQ(probe.sect().Gw(), 0.5);
    QTest::mouseClick(form.autoGainBtn, Qt::LeftButton);  // no trace selected: the gain stays
    EXPECT_DOUBLE_EQ(probe.sect().Gw(), 0.5);
    EXPECT_EQ(form.edGn->text(), "0.5");

    // The click on trace 4's column selects that trace; its sampled peak lies just under 5 but
    // above 4.
    click(QPoint(column(4), 30));
    const float m = probe.sect().getSelMaxAmp();
    ASSERT_GT(m, 4.0f);
    QTest::mouseClick(form.autoGainBtn, Qt::LeftButton);
    // The gain is 2 over the selected peak, divided in float and then widened; for example, a peak
    // of 5 gives 0.4.
    EXPECT_DOUBLE_EQ(probe.sect().Gw(), double(2.0f / m));
    EXPECT_EQ(form.edGn->text(), QString::fromUtf8(Tprintf("%g", double(2.0f / m))));

    // The gain slider: half travel right is 1.5 times the gain at the press.
    QSlider* g = form.GnSlider;
    const double before = probe.sect().Gw();
    QTest::mousePress(g, Qt::LeftButton, {}, g->rect().center());
    // The slider is moved to half travel while pressed, which applies 1 + 50 / 100 = 1.5 times the
    // gain it had at the press.
    g->setSliderPosition(50);
    EXPECT_DOUBLE_EQ(probe.sect().Gw(), before * 1.5);
    QTest::mouseRelease(g, Qt::LeftButton, {}, g->rect().center());
    // The release springs the slider back to 0 but keeps the gain. Gain changes never touch the
    // zoom history.
    EXPECT_EQ(g->value(), 0);
    EXPECT_DOUBLE_EQ(probe.sect().Gw(), before * 1.5);
    EXPECT_TRUE(probe.zoomHist().isEmpty());
}

TEST_F(SectionTest, GreyAndColourExcludeEachOtherAndColourUsesTheRedWhiteBluePalette)
{
    show();
    // Pairs of equal constant traces -1, 0 and +1: bands of palette indices
    // 0, 128 and 255 between them.
    const double level[] = {-1, -1, 0, 0, 1, 1};
    open(fixture("rwb.sgy", 6, 100, 4000, [&](int i, int) { return level[i]; }));
    ASSERT_EQ(probe.colPal().size(), 256);
    // The ends of the palette must match the pure red and pure blue pixels checked in colour mode
    // below.
    EXPECT_EQ(probe.colPal()[0], 0xFFFF0000u);
    EXPECT_EQ(probe.colPal()[255], 0xFF0000FFu);
    // Index 128 is only near white: blue is full and red and green are at least 250.
    const QColor mid = QColor::fromRgb(probe.colPal()[128]);
    EXPECT_GE(mid.red(), 250);
    EXPECT_GE(mid.green(), 250);
    EXPECT_EQ(mid.blue(), 255);

    // A trace scale of 1 gives zoomX = 10, which widens the columns enough for a midpoint pixel to
    // fall clearly between two traces.
    typeInto(form.edTr, "1");  // 10 mm between traces
    QCheckBox* grey = form.ckGray;
    QCheckBox* colour = form.ckColor;
    // Clicking once and then again if still checked leaves wiggle off, whatever its starting
    // state.
    QTest::mouseClick(form.ckWiggle, Qt::LeftButton);
    if (form.ckWiggle->isChecked()) QTest::mouseClick(form.ckWiggle, Qt::LeftButton);
    if (!colour->isChecked()) QTest::mouseClick(colour, Qt::LeftButton);
    // Checking grey after colour has to uncheck colour, and both modes count as density display.
    if (!grey->isChecked()) QTest::mouseClick(grey, Qt::LeftButton);
    EXPECT_TRUE(grey->isChecked());
    EXPECT_FALSE(colour->isChecked());
    EXPECT_TRUE(probe.sect().DispCol());

    const int y = 4;
    // Halfway between the two traces of band k.
    auto at = [&](const QImage& img, int k) { return rgbOf(img, (column(2 * k) + column(2 * k + 1)) / 2, y); };
    QImage img = shot();
    for (int i = 0; i < 3; ++i) {
        const QColor c = at(img, i);
        // In grey mode every sample pixel has equal red, green and blue.
        EXPECT_EQ(c.red(), c.green()) << i;
        EXPECT_EQ(c.green(), c.blue()) << i;
    }
    // Grey brightens with level: -1 is darkest and +1 is lightest.
    EXPECT_LT(at(img, 0).red(), at(img, 1).red());
    EXPECT_LT(at(img, 1).red(), at(img, 2).red());

    QTest::mouseClick(colour, Qt::LeftButton);
    EXPECT_TRUE(colour->isChecked());
    EXPECT_FALSE(grey->isChecked());
    EXPECT_TRUE(probe.sect().DispCol());
    img = shot();
    EXPECT_EQ(at(img, 0), QColor(255, 0, 0));
    EXPECT_EQ(at(img, 1), QColor::fromRgb(probe.colPal()[128]));
    EXPECT_EQ(at(img, 2), QColor(0, 0, 255));

    QTest::mouseClick(grey, Qt::LeftButton);
    EXPECT_TRUE(grey->isChecked());
    EXPECT_FALSE(colour->isChecked());
    img = shot();
    EXPECT_EQ(at(img, 2).red(), at(img, 2).blue());

    // Unchecking the only density mode turns density off, so the section background shows white.
    QTest::mouseClick(grey, Qt::LeftButton);  // neither: no density at all
    EXPECT_FALSE(probe.sect().DispCol());
    img = shot();
    EXPECT_EQ(at(img, 0), QColor(Qt::white));
}

TEST_F(SectionTest, ReversedDirectionDrawsTheFirstTraceAtTheRight)
{
    show();
    // Only the first of 30 traces carries signal.
    open(fixture("first.sgy", 30, 100, 4000, [](int i, int) { return i == 0 ? 1.0 : 0.0; }));
    // Colour on and wiggle off make trace 0, the only trace with signal, the only strongly blue
    // column.
    if (!form.ckColor->isChecked()) QTest::mouseClick(form.ckColor, Qt::LeftButton);
    if (form.ckWiggle->isChecked()) QTest::mouseClick(form.ckWiggle, Qt::LeftButton);
    const Zoom before = zoomOf(form);

    // Column of the bluest pixel on one row.
    auto bluest = [&] {
        const QImage img = shot();
        // Blue minus red scores blue pixels high and red ones low. The strict comparison keeps the
        // leftmost of equal scores, and a score above 200 requires a clearly blue pixel.
        int best = -1, score = -1;
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = rgbOf(img, x, 3);
            const int s = c.blue() - c.red();
            if (s > score) {
                score = s;
                best = x;
            }
        }
        EXPECT_GT(score, 200);
        return best;
    };
    const int width = form.sectView->width();
    const int normal = bluest();
    EXPECT_LT(normal, width / 10);
    EXPECT_NEAR(normal, column(0), 1);

    QTest::mouseClick(form.rbDirRev, Qt::LeftButton);
    ASSERT_TRUE(form.rbDirRev->isChecked());
    // Reversing runs the axis from 30 down to -1 for both the section and the header band, so
    // trace 0 lands at the right edge.
    EXPECT_DOUBLE_EQ(probe.sect().X1(), 30);
    EXPECT_DOUBLE_EQ(probe.sect().X2(), -1);
    EXPECT_DOUBLE_EQ(probe.hdrs().X1(), 30);
    EXPECT_DOUBLE_EQ(probe.hdrs().X2(), -1);
    const int reversed = bluest();
    EXPECT_GT(reversed, width - width / 10);
    // column(0) follows the direction, so it points to the right-hand column after reversing.
    EXPECT_NEAR(reversed, column(0), 1);
    const Zoom after = zoomOf(form);
    EXPECT_DOUBLE_EQ(after.zx, before.zx);
    EXPECT_DOUBLE_EQ(after.zy, before.zy);
    // Reversing changes neither the zoom, the width nor the history.
    EXPECT_TRUE(probe.zoomHist().isEmpty());
    EXPECT_EQ(form.sectView->width(), width);

    QTest::mouseClick(form.rbDirNorm, Qt::LeftButton);
    EXPECT_EQ(bluest(), normal);
}

TEST_F(SectionTest, UseDelayShiftsTheTimeRangeByTheScannedDelays)
{
    MainWindow* w = show();
    const int delays[] = {0, 12, 7};
    // Each trace's header gets its delay (0, 12 or 7) written through put2; the section has 50
    // samples at 4 ms, which is 0.2 s.
    const QString path = fixture("dly.sgy", 3, 50, 4000, [](int i, int j) { return i + j; },
                                 [&](int i, unsigned char* h) { fx::put2(h, 109, delays[i], 1); });
    open(path);
    EXPECT_DOUBLE_EQ(probe.taxis().Y1(), 0.0);
    EXPECT_DOUBLE_EQ(probe.taxis().Y2(), 0.2);

    // Turning the option on starts a background scan, and waitIdle blocks until it has finished.
    QTest::mouseClick(form.ckDly, Qt::LeftButton);
    ASSERT_TRUE(waitIdle());
    settle();
    EXPECT_DOUBLE_EQ(probe.dlyMin(), 0);
    EXPECT_DOUBLE_EQ(probe.dlyMax(), 12);
    EXPECT_DOUBLE_EQ(probe.taxis().Y1(), 0.0);
    // The delays are in milliseconds: the largest one, 12, extends the end of the time range from
    // 0.2 to 0.212 s.
    EXPECT_DOUBLE_EQ(probe.taxis().Y2(), 0.2 + 0.012);
    EXPECT_DOUBLE_EQ(probe.sect().Y2(), 0.2 + 0.012);
    EXPECT_EQ(w->sfile()->useDelay, 1);
    // The section's height follows the lengthened time axis.
    EXPECT_EQ(form.sectView->height(), probe.taxis().HeightView());

    // Opening again with the option on waits for the scan, then shows the
    // same range.
    open(path);
    EXPECT_DOUBLE_EQ(probe.taxis().Y2(), 0.2 + 0.012);

    // Turning the option off restores the plain range and clears useDelay in the file.
    QTest::mouseClick(form.ckDly, Qt::LeftButton);
    ASSERT_TRUE(waitIdle());
    EXPECT_DOUBLE_EQ(probe.taxis().Y2(), 0.2);
    EXPECT_EQ(w->sfile()->useDelay, 0);

    // A file kind without the field is shown at once, option on or not.
    QTest::mouseClick(form.ckDly, Qt::LeftButton);
    fx::Cst c;
    c.nt = 4;
    w->openFile(writeCst("plain.cst", c));
    // This file kind runs no scan: there is no delay and no job, and the frame is visible
    // immediately.
    EXPECT_FALSE(jobsRunning());
    EXPECT_DOUBLE_EQ(probe.dlyMax(), 0);
    EXPECT_DOUBLE_EQ(probe.taxis().Y2(), w->sfile()->Tmax());
    EXPECT_DOUBLE_EQ(probe.sect().X2(), 4);
    EXPECT_TRUE(form.seisFrame->isVisible());
}

TEST_F(SectionTest, OpeningAnotherFileDuringADelayScanStopsItAndOnlyTheNewRangeIsUsed)
{
    MainWindow* w = show();
    // The option is on before any file opens, so each open below starts a scan.
    QTest::mouseClick(form.ckDly, Qt::LeftButton);
    ASSERT_TRUE(form.ckDly->isChecked());
    // Long enough to be still scanning when the next file opens; delays of
    // 500 to 900 ms.
    const QString big = fixture("big.sgy", 200000, 1, 4000, [](int, int) { return 0.0; },
                                [](int i, unsigned char* h) { fx::put2(h, 109, 500 + i % 401, 1); });
    const QString small = fixture("small.sgy", 3, 50, 4000, [](int i, int j) { return i * j; },
                                  [](int i, unsigned char* h) { fx::put2(h, 109, 3 * i, 1); });
    QStringList debug;
    // The handler is a captureless lambda so that it can convert to a function pointer, which is
    // why it reaches the list through a static pointer rather than a capture. Debug lines are
    // collected, and all other messages go to wt::recordMessage.
    static QStringList* sink = nullptr;
    sink = &debug;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType t, const QMessageLogContext& c, const QString& m) {
        if (t == QtDebugMsg) sink->append(m);
        else wt::recordMessage(t, c, m);
    });

    w->openFile(big);
    EXPECT_TRUE(jobsRunning());
    // The section stays hidden until the scan reports its range.
    EXPECT_FALSE(form.seisFrame->isVisible());  // the set-up waits for the scan
    w->openFile(small);
    ASSERT_TRUE(waitIdle());
    settle();
    // The earlier handler is restored before any assertion, so failure output is not captured into
    // the list.
    qInstallMessageHandler(previous);

    // Only the small file's minimum and maximum, 0 and 6, are reported; the stopped big scan
    // prints nothing.
    EXPECT_EQ(debug, QStringList{"0 6"});
    EXPECT_DOUBLE_EQ(probe.dlyMax(), 6);
    // A maximum delay of 6 ms extends 0.2 s to 0.206 s.
    EXPECT_DOUBLE_EQ(probe.taxis().Y2(), 0.2 + 0.006);
    EXPECT_DOUBLE_EQ(probe.sect().X2(), 3);
    EXPECT_EQ(w->sfile()->Nt(), 3);

    // Switching the option off while a scan runs shows the section without
    // delays at once, and the scan's range never comes in afterwards.
    w->openFile(big);
    ASSERT_TRUE(jobsRunning());
    // Switching the option off during the scan shows the frame at once, without delays.
    QTest::mouseClick(form.ckDly, Qt::LeftButton);
    ASSERT_FALSE(form.ckDly->isChecked());
    EXPECT_TRUE(form.seisFrame->isVisible());
    ASSERT_TRUE(waitIdle());
    settle();
    // Once the cancelled scan has ended, its range has not been applied.
    EXPECT_DOUBLE_EQ(probe.dlyMax(), 0);
    EXPECT_DOUBLE_EQ(probe.taxis().Y2(), w->sfile()->Tmax());
    EXPECT_EQ(w->sfile()->useDelay, 0);
}

TEST_F(SectionTest, AxesDialogSetsTheBandNamesAndTheTimeStep)
{
    // These names are stored under the key read by the header band, so the dialog and both bands
    // pick them up.
    rememberNames("SgyHdrsAx", {"Tarce#", "CDP", "FFID"});
    show();
    open(vemlortest::testDataDir() + "/small.sgy");
    QTest::mouseClick(form.axisBtn, Qt::LeftButton);
    ASSERT_TRUE(form.axisDlg->isVisible());
    EXPECT_EQ(form.axisDlg->axisSet, &probe.hdrsAxSet());
    // The dialog's time step is in milliseconds, while the views use seconds: 50 becomes 0.05.
    EXPECT_EQ(form.axisDlg->timeStep, 100);
    EXPECT_FALSE(form.axisDlg->timeLines);

    auto* step = form.axisDlg->findChild<QComboBox*>("dTCbx");
    auto* lines = form.axisDlg->findChild<QCheckBox*>("ckTimLines");
    auto* ok = form.axisDlg->findChild<QPushButton*>("okButton");
    ASSERT_TRUE(step && lines && ok);
    // The edit text is set directly, so the value goes in as typed without being picked from the
    // list.
    step->setEditText("50");
    QTest::mouseClick(lines, Qt::LeftButton);
    QTest::mouseClick(ok, Qt::LeftButton);
    settle();
    EXPECT_FALSE(form.axisDlg->isVisible());
    EXPECT_EQ(probe.hdrs().HdrList(), QList<QString>({"Tarce#", "CDP", "FFID"}));
    EXPECT_EQ(probe.hlab().HdrList(), probe.hdrs().HdrList());
    const int h = QFontMetrics(form.hlabView->font()).height();
    // Each of the three names takes the font height plus 2, with 4 more for the band; for example,
    // h = 16 gives 58.
    EXPECT_EQ(form.hdrsScroll->height(), (h + 2) * 3 + 4);
    EXPECT_EQ(form.hlabView->height(), (h + 2) * 3 + 4);
    EXPECT_DOUBLE_EQ(probe.taxis().timeStep, 0.05);
    EXPECT_DOUBLE_EQ(probe.sect().timeStep, 0.05);
    EXPECT_TRUE(probe.sect().timeLines);
    // The form's time-lines box mirrors the dialog's setting.
    EXPECT_TRUE(form.ckTimLines->isChecked());
}

// Each scale box shows the number the window writes into it from its first
// digit, and whole: after a fit of a long record and after a six-digit value
// is typed or a wheel notch changes it, in the window at its form size
// (which it keeps).
TEST_F(SectionTest, ScaleBoxesShowTheirWholeNumberFromTheFirstDigit)
{
    MainWindow* w = show();
    // The record has 60000 samples at 1 ms, which is 60 s, so fitting it needs a time scale well
    // below 1.
    open(fixture("long.sgy", 12, 60000, 1000, wave));
    QTest::mouseClick(form.zoomAllBtn, Qt::LeftButton);
    settle();
    // The fit gives scales below 1 of six digits.
    EXPECT_EQ(form.edTr->text().size(), 8) << form.edTr->text().toStdString();
    EXPECT_EQ(form.edTm->text().size(), 8) << form.edTm->text().toStdString();

    QLineEdit* const boxes[] = {form.edTr, form.edTm, form.edGn};
    auto check = [&](const char* after) {
        for (QLineEdit* e : boxes) {
            const std::string what = std::string(after) + ", " + e->objectName().toStdString() + " \"" +
                                     e->text().toStdString() + "\"";
            // A refilled box leaves its cursor at the start, so the first digit is the one shown.
            EXPECT_EQ(e->cursorPosition(), 0) << what;
            // End shows the last digit without scrolling the first away.
            const int start = drawnCursorX(e);
            QTest::keyClick(e, Qt::Key_End);
            const int end = drawnCursorX(e);
            QTest::keyClick(e, Qt::Key_Home);
            // Going End and then Home must return the cursor to the same x, which means End did
            // not scroll the start out of view.
            EXPECT_EQ(drawnCursorX(e), start) << what;
            // The cursor's travel must cover the whole text's advance, within one pixel; if it
            // falls short, the box is too narrow and has cut the text.
            EXPECT_GE(end - start, e->fontMetrics().horizontalAdvance(e->text()) - 1)
                << what << ": cut in a box of " << e->width() << " px";
        }
    };
    check("after the fit");

    typeInto(form.edTr, "0.867257");
    typeInto(form.edTm, "0.283186");
    typeInto(form.edGn, "0.123457");
    // The trace box holds 10 / zoomX, so typing 0.867257 sets zoomX to about 11.53.
    EXPECT_FLOAT_EQ(float(10 / form.sectView->zoomX), 0.867257f);
    EXPECT_FLOAT_EQ(float(form.sectView->zoomY), 0.283186f);
    EXPECT_FLOAT_EQ(float(probe.sect().Gw()), 0.123457f);
    check("typed");

    for (QLineEdit* e : boxes) {
        const QString before = e->text();
        wheelAt(e, e->rect().center(), 120);
        // One notch changes every box's text, so each box is checked after a refill as well as
        // after typing.
        EXPECT_NE(e->text(), before) << e->objectName().toStdString();
    }
    check("after a wheel notch");

    // The room is the layout's, not taken from the neighbours by overlapping.
    const QWidget* rows[][3] = {{form.TrSlider, form.edTr, form.zoomHallBtn},
                                {form.TmSlider, form.edTm, form.zoomVallBtn},
                                {form.GnSlider, form.edGn, form.autoGainBtn}};
    for (const auto& r : rows) {
        // In each row the slider, the edit and the button must not overlap; each widget's right
        // edge lies strictly left of the next one's left edge.
        EXPECT_LT(r[0]->geometry().right(), r[1]->geometry().left()) << r[1]->objectName().toStdString();
        EXPECT_LT(r[1]->geometry().right(), r[2]->geometry().left()) << r[1]->objectName().toStdString();
    }
    EXPECT_GE(form.groupBox_3->width(), form.groupBox_3->minimumSizeHint().width());
    // The window keeps its form width, and its minimum size hint fits within that width, so the
    // boxes got their room from the layout without the window growing.
    EXPECT_EQ(w->width(), 1282);
    EXPECT_LE(w->minimumSizeHint().width(), 1282);
}
