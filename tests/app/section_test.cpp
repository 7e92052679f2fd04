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

struct Zoom {
    double zx, zy;
    int h, v;
};

Zoom zoomOf(MainWindow* w)
{
    Zoom z;
    w->GetZoom(z.zx, z.zy, z.h, z.v);
    return z;
}

// A section wider and taller than the window: 600 traces of 5000 samples
// at 4 ms (20 s).
double wave(int i, int j)
{
    return std::sin(j * 0.05 + i * 0.01) * (1 + i % 7);
}

// Where an edit draws its cursor now, after a paint has scrolled its text.
int drawnCursorX(QLineEdit* e)
{
    e->grab();
    return e->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
}

void wheelAt(QWidget* target, QPoint p, int delta)
{
    QWheelEvent e(QPointF(p), target->mapToGlobal(QPointF(p)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
}

} // namespace

TEST_F(SectionTest, ZoomInOutInThenPreviousThreeTimesComesBackInReverseOrder)
{
    MainWindow* w = show();
    open(fixture("wide.sgy", 600, 5000, 4000, wave));
    ASSERT_TRUE(w->zoomHist.isEmpty());

    std::vector<Zoom> seen{zoomOf(w)};
    // A wheel notch over the section zooms about the pointer, so the
    // positions move off 0.
    wheelAt(w->sectScroll->viewport(), QPoint(300, 120), 120);
    seen.push_back(zoomOf(w));
    QTest::mouseClick(w->ui->zoomOutBtn, Qt::LeftButton);
    seen.push_back(zoomOf(w));
    QTest::mouseClick(w->ui->zoomInBtn, Qt::LeftButton);
    seen.push_back(zoomOf(w));
    ASSERT_EQ(w->zoomHist.size(), 3);
    EXPECT_GT(seen[1].h, 0);
    EXPECT_GT(seen[1].v, 0);
    EXPECT_NEAR(seen[1].zx, 1.24, 1e-12);
    EXPECT_NEAR(seen[2].zx, 1.24 / 1.5, 1e-12);
    EXPECT_NEAR(seen[3].zy, 1.24, 1e-12);

    for (int k = 2; k >= 0; --k) {
        QTest::mouseClick(w->ui->zoomPreBtn, Qt::LeftButton);
        const Zoom z = zoomOf(w);
        EXPECT_DOUBLE_EQ(z.zx, seen[k].zx) << k;
        EXPECT_DOUBLE_EQ(z.zy, seen[k].zy) << k;
        EXPECT_EQ(z.h, seen[k].h) << k;
        EXPECT_EQ(z.v, seen[k].v) << k;
        // The header band and the time axis follow the section.
        EXPECT_DOUBLE_EQ(w->hdrsView.zoomX, z.zx);
        EXPECT_DOUBLE_EQ(w->taxisView.zoomY, z.zy);
        EXPECT_EQ(w->hdrsScroll->horizontalScrollBar()->value(), z.h);
        EXPECT_EQ(w->taxisScroll->verticalScrollBar()->value(), z.v);
    }
    EXPECT_TRUE(w->zoomHist.isEmpty());
    QTest::mouseClick(w->ui->zoomPreBtn, Qt::LeftButton);
    const Zoom z = zoomOf(w);
    EXPECT_DOUBLE_EQ(z.zx, seen[0].zx);
    EXPECT_EQ(z.h, seen[0].h);
    EXPECT_EQ(w->ui->edTm->text(), "1");
}

TEST_F(SectionTest, SliderPressAndReleaseAddNothingADragAddsOneEntryPerStep)
{
    MainWindow* w = show();
    open(fixture("wide.sgy", 600, 5000, 4000, wave));
    QSlider* s = w->ui->TmSlider;
    const QPoint handle = s->rect().center();

    QTest::mousePress(s, Qt::LeftButton, {}, handle);
    QTest::mouseRelease(s, Qt::LeftButton, {}, handle);
    settle();
    EXPECT_TRUE(w->zoomHist.isEmpty());
    EXPECT_DOUBLE_EQ(w->sectView.zoomY, 1.0);

    QSignalSpy steps(s, &QSlider::valueChanged);
    QTest::mousePress(s, Qt::LeftButton, {}, handle);
    std::vector<int> values;
    for (int dx : {10, 25, 40}) {
        const QPoint p = handle + QPoint(dx, 0);
        QMouseEvent move(QEvent::MouseMove, QPointF(p), s->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(s, &move);
        values.push_back(s->value());
    }
    QTest::mouseRelease(s, Qt::LeftButton, {}, handle + QPoint(40, 0));
    settle();
    ASSERT_GT(values.back(), values.front());
    ASSERT_GT(values.front(), 0);
    EXPECT_EQ(s->value(), 0);
    // One entry per value the drag went through, and one for the spring back
    // to 0 (factor 1 on the scale reached).
    EXPECT_EQ(w->zoomHist.size(), steps.count());
    EXPECT_EQ(steps.count(), 4);
    const double reached = 1 + values.back() / 100.0;
    EXPECT_DOUBLE_EQ(w->sectView.zoomY, reached);
    EXPECT_DOUBLE_EQ(w->sectView.zoomX, 1.0);

    // Previous zoom steps back through the intermediate scales.
    const double expected[] = {reached, 1 + values[1] / 100.0, 1 + values[0] / 100.0, 1.0};
    for (double e : expected) {
        QTest::mouseClick(w->ui->zoomPreBtn, Qt::LeftButton);
        EXPECT_DOUBLE_EQ(w->sectView.zoomY, e);
    }
    EXPECT_TRUE(w->zoomHist.isEmpty());
}

TEST_F(SectionTest, ScaleEditsRefuseTextsThatGiveNoUsableZoom)
{
    VEMLOR_REQUIRE_TESTDATA("small.sgy");
    MainWindow* w = show();
    open(vemlortest::testDataDir() + "/small.sgy");
    EXPECT_EQ(w->ui->edTr->text(), "10");
    EXPECT_EQ(w->ui->edTm->text(), "1");

    struct Case {
        QLineEdit* edit;
        const char* text;
    };
    const Case refused[] = {{w->ui->edTm, "0"}, {w->ui->edTm, "-2"}, {w->ui->edTm, "abc"}, {w->ui->edTm, "inf"},
                            {w->ui->edTm, "1e39"}, {w->ui->edTr, "0"}, {w->ui->edTr, "-5"},
                            {w->ui->edTr, ""}};
    for (const Case& c : refused) {
        typeInto(c.edit, c.text);
        EXPECT_DOUBLE_EQ(w->sectView.zoomX, 1.0) << c.text;
        EXPECT_DOUBLE_EQ(w->sectView.zoomY, 1.0) << c.text;
        EXPECT_TRUE(w->zoomHist.isEmpty()) << c.text;
        EXPECT_EQ(c.edit->text(), c.text);  // left as typed
    }

    typeInto(w->ui->edTm, "2.5");
    EXPECT_DOUBLE_EQ(w->sectView.zoomY, 2.5);
    EXPECT_EQ(w->zoomHist.size(), 1);
    typeInto(w->ui->edTr, "4");
    EXPECT_DOUBLE_EQ(w->sectView.zoomX, 2.5);
    EXPECT_DOUBLE_EQ(w->sectView.zoomY, 2.5);
    EXPECT_EQ(w->ui->edTr->text(), "4");
    EXPECT_EQ(w->ui->edTm->text(), "2.5");

    // A wheel notch over the time edit: 1.24 times the scale, the edit itself
    // unchanged but refilled.
    QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w->ui->edTm, &e);
    EXPECT_DOUBLE_EQ(w->sectView.zoomY, 2.5 * 1.24);
    EXPECT_EQ(w->ui->edTm->text(), QString::fromUtf8(Tprintf("%g", 2.5 * 1.24)));

    // A scale far beyond what a widget can be wide: the view stops just
    // below the largest widget size instead of asking for more.
    const int before = warnings().size();
    typeInto(w->ui->edTr, "0.00001");
    EXPECT_FLOAT_EQ(float(w->sectView.zoomX), 10 / 0.00001f);
    EXPECT_GT(w->sect.WidthView(), QWIDGETSIZE_MAX);
    EXPECT_EQ(w->sectView.width(), QWIDGETSIZE_MAX - 1);
    EXPECT_EQ(w->hdrsView.width(), QWIDGETSIZE_MAX - 1);
    EXPECT_EQ(warnings().size(), before) << warnings().mid(before).join("\n").toStdString();
}

TEST_F(SectionTest, FitsGiveTheSectionTheScrollAreasSizeEvenWhenItIsWiderThanTheWindow)
{
    MainWindow* w = show();
    open(fixture("wide.sgy", 600, 5000, 4000, wave));
    ASSERT_GT(w->sectView.width(), w->sectScroll->viewport()->width());

    QTest::mouseClick(w->ui->zoomHallBtn, Qt::LeftButton);
    settle();
    const int vw = w->sectScroll->viewport()->width();
    EXPECT_LT(w->sectView.zoomX, 1.0);
    EXPECT_NEAR(w->sectView.width(), vw - 2, 2);
    EXPECT_EQ(w->sectScroll->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(w->ui->edTr->text(), QString::fromUtf8(Tprintf("%g", 10 / w->sectView.zoomX)));
    EXPECT_DOUBLE_EQ(w->sectView.zoomY, 1.0);
    EXPECT_EQ(w->zoomHist.size(), 1);

    QTest::mouseClick(w->ui->zoomAllBtn, Qt::LeftButton);
    settle();
    EXPECT_LE(w->sectView.width(), w->sectScroll->width());
    EXPECT_LE(w->sectView.height(), w->sectScroll->height());
    EXPECT_GT(w->sectView.width(), w->sectScroll->width() - 10);
    EXPECT_GT(w->sectView.height(), w->sectScroll->height() - 10);
    EXPECT_EQ(w->zoomHist.size(), 2);

    QTest::mouseClick(w->ui->zoomVallBtn, Qt::LeftButton);
    settle();
    EXPECT_NEAR(w->sectView.height(), w->sectScroll->viewport()->height() - 2, 2);
    EXPECT_EQ(w->zoomHist.size(), 3);
}

TEST_F(SectionTest, ZoomWindowZoomsIntoTheDrawnRectangleAndRefusesAnEmptyOne)
{
    MainWindow* w = show();
    open(fixture("wide.sgy", 600, 5000, 4000, wave));
    QWidget* vp = w->sectScroll->viewport();
    auto drag = [&](QPoint a, QPoint b) {
        QTest::mouseClick(w->ui->zoomWinBtn, Qt::LeftButton);
        QTest::mousePress(vp, Qt::LeftButton, {}, a);
        if (a != b) {
            QMouseEvent move(QEvent::MouseMove, QPointF(b), vp->mapToGlobal(QPointF(b)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &move);
        }
        QTest::mouseRelease(vp, Qt::LeftButton, {}, b);
        settle();
    };

    drag(QPoint(40, 30), QPoint(40, 30));
    EXPECT_DOUBLE_EQ(w->sectView.zoomX, 1.0);
    EXPECT_DOUBLE_EQ(w->sectView.zoomY, 1.0);
    EXPECT_TRUE(w->zoomHist.isEmpty());

    drag(QPoint(40, 30), QPoint(139, 79));  // 100 x 50 pixels
    const double W = w->sectScroll->width(), H = w->sectScroll->height();
    EXPECT_DOUBLE_EQ(w->sectView.zoomX, W / 100);
    EXPECT_DOUBLE_EQ(w->sectView.zoomY, H / 50);
    EXPECT_EQ(w->sectScroll->horizontalScrollBar()->value(), Trunc(40 * (W / 100)));
    EXPECT_EQ(w->sectScroll->verticalScrollBar()->value(), Trunc(30 * (H / 50)));
    EXPECT_EQ(w->zoomHist.size(), 1);
}

TEST_F(SectionTest, AutoGainIsTwoWithNormalisationElseTwoOverTheSelectedTracesPeak)
{
    MainWindow* w = show();
    open(fixture("gain.sgy", 20, 100, 4000, [](int i, int j) { return (i + 1) * std::sin(j * 0.3); }));
    ASSERT_TRUE(w->ui->ckNorm->isChecked());
    QTest::mouseClick(w->ui->autoGainBtn, Qt::LeftButton);
    EXPECT_EQ(w->ui->edGn->text(), "2");
    EXPECT_DOUBLE_EQ(w->sect.Gw(), 2.0);
    EXPECT_DOUBLE_EQ(w->sect.Gc(), 2.0);

    QTest::mouseClick(w->ui->ckNorm, Qt::LeftButton);
    ASSERT_FALSE(w->ui->ckNorm->isChecked());
    typeInto(w->ui->edGn, "0.5");
    EXPECT_DOUBLE_EQ(w->sect.Gw(), 0.5);
    QTest::mouseClick(w->ui->autoGainBtn, Qt::LeftButton);  // no trace selected: the gain stays
    EXPECT_DOUBLE_EQ(w->sect.Gw(), 0.5);
    EXPECT_EQ(w->ui->edGn->text(), "0.5");

    w->SelectTrace(4);
    const float m = w->sect.getSelMaxAmp();
    ASSERT_GT(m, 4.0f);
    QTest::mouseClick(w->ui->autoGainBtn, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(w->sect.Gw(), double(2.0f / m));
    EXPECT_EQ(w->ui->edGn->text(), QString::fromUtf8(Tprintf("%g", double(2.0f / m))));

    // The gain slider: half travel right is 1.5 times the gain at the press.
    QSlider* g = w->ui->GnSlider;
    const double before = w->sect.Gw();
    QTest::mousePress(g, Qt::LeftButton, {}, g->rect().center());
    g->setSliderPosition(50);
    EXPECT_DOUBLE_EQ(w->sect.Gw(), before * 1.5);
    QTest::mouseRelease(g, Qt::LeftButton, {}, g->rect().center());
    EXPECT_EQ(g->value(), 0);
    EXPECT_DOUBLE_EQ(w->sect.Gw(), before * 1.5);
    EXPECT_TRUE(w->zoomHist.isEmpty());
}

TEST_F(SectionTest, GreyAndColourExcludeEachOtherAndColourUsesTheRedWhiteBluePalette)
{
    MainWindow* w = show();
    // Pairs of equal constant traces -1, 0 and +1: bands of palette indices
    // 0, 128 and 255 between them.
    const double level[] = {-1, -1, 0, 0, 1, 1};
    open(fixture("rwb.sgy", 6, 100, 4000, [&](int i, int) { return level[i]; }));
    ASSERT_EQ(w->colPal.size(), 256);
    EXPECT_EQ(w->colPal[0], 0xFFFF0000u);
    EXPECT_EQ(w->colPal[255], 0xFF0000FFu);
    const QColor mid = QColor::fromRgb(w->colPal[128]);
    EXPECT_GE(mid.red(), 250);
    EXPECT_GE(mid.green(), 250);
    EXPECT_EQ(mid.blue(), 255);

    typeInto(w->ui->edTr, "1");  // 10 mm between traces
    QCheckBox* grey = w->ui->ckGray;
    QCheckBox* colour = w->ui->ckColor;
    QTest::mouseClick(w->ui->ckWiggle, Qt::LeftButton);
    if (w->ui->ckWiggle->isChecked()) QTest::mouseClick(w->ui->ckWiggle, Qt::LeftButton);
    if (!colour->isChecked()) QTest::mouseClick(colour, Qt::LeftButton);
    if (!grey->isChecked()) QTest::mouseClick(grey, Qt::LeftButton);
    EXPECT_TRUE(grey->isChecked());
    EXPECT_FALSE(colour->isChecked());
    EXPECT_TRUE(w->sect.DispCol());

    const int y = 4;
    // Halfway between the two traces of band k.
    auto at = [&](const QImage& img, int k) { return rgbOf(img, (column(2 * k) + column(2 * k + 1)) / 2, y); };
    QImage img = shot();
    for (int i = 0; i < 3; ++i) {
        const QColor c = at(img, i);
        EXPECT_EQ(c.red(), c.green()) << i;
        EXPECT_EQ(c.green(), c.blue()) << i;
    }
    EXPECT_LT(at(img, 0).red(), at(img, 1).red());
    EXPECT_LT(at(img, 1).red(), at(img, 2).red());

    QTest::mouseClick(colour, Qt::LeftButton);
    EXPECT_TRUE(colour->isChecked());
    EXPECT_FALSE(grey->isChecked());
    EXPECT_TRUE(w->sect.DispCol());
    img = shot();
    EXPECT_EQ(at(img, 0), QColor(255, 0, 0));
    EXPECT_EQ(at(img, 1), QColor::fromRgb(w->colPal[128]));
    EXPECT_EQ(at(img, 2), QColor(0, 0, 255));

    QTest::mouseClick(grey, Qt::LeftButton);
    EXPECT_TRUE(grey->isChecked());
    EXPECT_FALSE(colour->isChecked());
    img = shot();
    EXPECT_EQ(at(img, 2).red(), at(img, 2).blue());

    QTest::mouseClick(grey, Qt::LeftButton);  // neither: no density at all
    EXPECT_FALSE(w->sect.DispCol());
    img = shot();
    EXPECT_EQ(at(img, 0), QColor(Qt::white));
}

TEST_F(SectionTest, ReversedDirectionDrawsTheFirstTraceAtTheRight)
{
    MainWindow* w = show();
    // Only the first of 30 traces carries signal.
    open(fixture("first.sgy", 30, 100, 4000, [](int i, int) { return i == 0 ? 1.0 : 0.0; }));
    if (!w->ui->ckColor->isChecked()) QTest::mouseClick(w->ui->ckColor, Qt::LeftButton);
    if (w->ui->ckWiggle->isChecked()) QTest::mouseClick(w->ui->ckWiggle, Qt::LeftButton);
    const Zoom before = zoomOf(w);

    // Column of the bluest pixel on one row.
    auto bluest = [&] {
        const QImage img = shot();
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
    const int width = w->sectView.width();
    const int normal = bluest();
    EXPECT_LT(normal, width / 10);
    EXPECT_NEAR(normal, column(0), 1);

    QTest::mouseClick(w->ui->rbDirRev, Qt::LeftButton);
    ASSERT_TRUE(w->ui->rbDirRev->isChecked());
    EXPECT_DOUBLE_EQ(w->sect.X1(), 30);
    EXPECT_DOUBLE_EQ(w->sect.X2(), -1);
    EXPECT_DOUBLE_EQ(w->hdrs.X1(), 30);
    EXPECT_DOUBLE_EQ(w->hdrs.X2(), -1);
    const int reversed = bluest();
    EXPECT_GT(reversed, width - width / 10);
    EXPECT_NEAR(reversed, column(0), 1);
    const Zoom after = zoomOf(w);
    EXPECT_DOUBLE_EQ(after.zx, before.zx);
    EXPECT_DOUBLE_EQ(after.zy, before.zy);
    EXPECT_TRUE(w->zoomHist.isEmpty());
    EXPECT_EQ(w->sectView.width(), width);

    QTest::mouseClick(w->ui->rbDirNorm, Qt::LeftButton);
    EXPECT_EQ(bluest(), normal);
}

TEST_F(SectionTest, UseDelayShiftsTheTimeRangeByTheScannedDelays)
{
    MainWindow* w = show();
    const int delays[] = {0, 12, 7};
    const QString path = fixture("dly.sgy", 3, 50, 4000, [](int i, int j) { return i + j; },
                                 [&](int i, unsigned char* h) { fx::put2(h, 109, delays[i], 1); });
    open(path);
    EXPECT_DOUBLE_EQ(w->taxis.Y1(), 0.0);
    EXPECT_DOUBLE_EQ(w->taxis.Y2(), 0.2);

    QTest::mouseClick(w->ui->ckDly, Qt::LeftButton);
    ASSERT_TRUE(waitIdle());
    settle();
    EXPECT_DOUBLE_EQ(w->dlyMin, 0);
    EXPECT_DOUBLE_EQ(w->dlyMax, 12);
    EXPECT_DOUBLE_EQ(w->taxis.Y1(), 0.0);
    EXPECT_DOUBLE_EQ(w->taxis.Y2(), 0.2 + 0.012);
    EXPECT_DOUBLE_EQ(w->sect.Y2(), 0.2 + 0.012);
    EXPECT_EQ(w->src.sfile->useDelay, 1);
    EXPECT_EQ(w->sectView.height(), w->taxis.HeightView());

    // Opening again with the option on waits for the scan, then shows the
    // same range.
    open(path);
    EXPECT_DOUBLE_EQ(w->taxis.Y2(), 0.2 + 0.012);

    QTest::mouseClick(w->ui->ckDly, Qt::LeftButton);
    ASSERT_TRUE(waitIdle());
    EXPECT_DOUBLE_EQ(w->taxis.Y2(), 0.2);
    EXPECT_EQ(w->src.sfile->useDelay, 0);

    // A file kind without the field is shown at once, option on or not.
    QTest::mouseClick(w->ui->ckDly, Qt::LeftButton);
    fx::Cst c;
    c.nt = 4;
    w->seisFileName = writeCst("plain.cst", c);
    w->OpenSeisFile(3);
    EXPECT_FALSE(jobsRunning());
    EXPECT_DOUBLE_EQ(w->dlyMax, 0);
    EXPECT_DOUBLE_EQ(w->taxis.Y2(), w->src.sfile->Tmax());
    EXPECT_DOUBLE_EQ(w->sect.X2(), 4);
    EXPECT_TRUE(w->ui->seisFrame->isVisible());
}

TEST_F(SectionTest, OpeningAnotherFileDuringADelayScanStopsItAndOnlyTheNewRangeIsUsed)
{
    MainWindow* w = show();
    QTest::mouseClick(w->ui->ckDly, Qt::LeftButton);
    ASSERT_TRUE(w->ui->ckDly->isChecked());
    // Long enough to be still scanning when the next file opens; delays of
    // 500 to 900 ms.
    const QString big = fixture("big.sgy", 200000, 1, 4000, [](int, int) { return 0.0; },
                                [](int i, unsigned char* h) { fx::put2(h, 109, 500 + i % 401, 1); });
    const QString small = fixture("small.sgy", 3, 50, 4000, [](int i, int j) { return i * j; },
                                  [](int i, unsigned char* h) { fx::put2(h, 109, 3 * i, 1); });
    QStringList debug;
    static QStringList* sink = nullptr;
    sink = &debug;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType t, const QMessageLogContext& c, const QString& m) {
        if (t == QtDebugMsg) sink->append(m);
        else wt::recordMessage(t, c, m);
    });

    w->seisFileName = big;
    w->OpenSeisFile(1);
    EXPECT_TRUE(jobsRunning());
    EXPECT_FALSE(w->ui->seisFrame->isVisible());  // the set-up waits for the scan
    w->seisFileName = small;
    w->OpenSeisFile(1);
    ASSERT_TRUE(waitIdle());
    settle();
    qInstallMessageHandler(previous);

    EXPECT_EQ(debug, QStringList{"0 6"});
    EXPECT_DOUBLE_EQ(w->dlyMax, 6);
    EXPECT_DOUBLE_EQ(w->taxis.Y2(), 0.2 + 0.006);
    EXPECT_DOUBLE_EQ(w->sect.X2(), 3);
    EXPECT_EQ(w->src.sfile->Nt(), 3);

    // Switching the option off while a scan runs shows the section without
    // delays at once, and the scan's range never comes in afterwards.
    w->seisFileName = big;
    w->OpenSeisFile(1);
    ASSERT_TRUE(jobsRunning());
    QTest::mouseClick(w->ui->ckDly, Qt::LeftButton);
    ASSERT_FALSE(w->ui->ckDly->isChecked());
    EXPECT_TRUE(w->ui->seisFrame->isVisible());
    ASSERT_TRUE(waitIdle());
    settle();
    EXPECT_DOUBLE_EQ(w->dlyMax, 0);
    EXPECT_DOUBLE_EQ(w->taxis.Y2(), w->src.sfile->Tmax());
    EXPECT_EQ(w->src.sfile->useDelay, 0);
}

TEST_F(SectionTest, AxesDialogSetsTheBandNamesAndTheTimeStep)
{
    MainWindow* w = show();
    open(vemlortest::testDataDir() + "/small.sgy");
    w->hdrsAxSet.lists[w->hdrsAxSet.curKey] = CkList{"Tarce#", "CDP", "FFID"};
    QTest::mouseClick(w->ui->axisBtn, Qt::LeftButton);
    ASSERT_TRUE(w->axisDlg.isVisible());
    EXPECT_EQ(w->axisDlg.axisSet, &w->hdrsAxSet);
    EXPECT_EQ(w->axisDlg.timeStep, 100);
    EXPECT_FALSE(w->axisDlg.timeLines);

    auto* step = w->axisDlg.findChild<QComboBox*>("dTCbx");
    auto* lines = w->axisDlg.findChild<QCheckBox*>("ckTimLines");
    auto* ok = w->axisDlg.findChild<QPushButton*>("okButton");
    ASSERT_TRUE(step && lines && ok);
    step->setEditText("50");
    QTest::mouseClick(lines, Qt::LeftButton);
    QTest::mouseClick(ok, Qt::LeftButton);
    settle();
    EXPECT_FALSE(w->axisDlg.isVisible());
    EXPECT_EQ(w->hdrs.HdrList(), QList<QString>({"Tarce#", "CDP", "FFID"}));
    EXPECT_EQ(w->hlab.HdrList(), w->hdrs.HdrList());
    const int h = QFontMetrics(w->hlabView.font()).height();
    EXPECT_EQ(w->hdrsScroll->height(), (h + 2) * 3 + 4);
    EXPECT_EQ(w->hlabView.height(), (h + 2) * 3 + 4);
    EXPECT_DOUBLE_EQ(w->taxis.timeStep, 0.05);
    EXPECT_DOUBLE_EQ(w->sect.timeStep, 0.05);
    EXPECT_TRUE(w->sect.timeLines);
    EXPECT_TRUE(w->ui->ckTimLines->isChecked());
}

// Each scale box shows the number the window writes into it from its first
// digit, and whole: after a fit of a long record and after a six-digit value
// is typed or a wheel notch changes it, in the window at its form size
// (which it keeps).
TEST_F(SectionTest, ScaleBoxesShowTheirWholeNumberFromTheFirstDigit)
{
    MainWindow* w = show();
    open(fixture("long.sgy", 12, 60000, 1000, wave));
    QTest::mouseClick(w->ui->zoomAllBtn, Qt::LeftButton);
    settle();
    // The fit gives scales below 1 of six digits.
    EXPECT_EQ(w->ui->edTr->text().size(), 8) << w->ui->edTr->text().toStdString();
    EXPECT_EQ(w->ui->edTm->text().size(), 8) << w->ui->edTm->text().toStdString();

    QLineEdit* const boxes[] = {w->ui->edTr, w->ui->edTm, w->ui->edGn};
    auto check = [&](const char* after) {
        for (QLineEdit* e : boxes) {
            const std::string what = std::string(after) + ", " + e->objectName().toStdString() + " \"" +
                                     e->text().toStdString() + "\"";
            EXPECT_EQ(e->cursorPosition(), 0) << what;
            // End shows the last digit without scrolling the first away.
            const int start = drawnCursorX(e);
            QTest::keyClick(e, Qt::Key_End);
            const int end = drawnCursorX(e);
            QTest::keyClick(e, Qt::Key_Home);
            EXPECT_EQ(drawnCursorX(e), start) << what;
            EXPECT_GE(end - start, e->fontMetrics().horizontalAdvance(e->text()) - 1)
                << what << ": cut in a box of " << e->width() << " px";
        }
    };
    check("after the fit");

    typeInto(w->ui->edTr, "0.867257");
    typeInto(w->ui->edTm, "0.283186");
    typeInto(w->ui->edGn, "0.123457");
    EXPECT_FLOAT_EQ(float(10 / w->sectView.zoomX), 0.867257f);
    EXPECT_FLOAT_EQ(float(w->sectView.zoomY), 0.283186f);
    EXPECT_FLOAT_EQ(float(w->sect.Gw()), 0.123457f);
    check("typed");

    for (QLineEdit* e : boxes) {
        const QString before = e->text();
        wheelAt(e, e->rect().center(), 120);
        EXPECT_NE(e->text(), before) << e->objectName().toStdString();
    }
    check("after a wheel notch");

    // The room is the layout's, not taken from the neighbours by overlapping.
    const QWidget* rows[][3] = {{w->ui->TrSlider, w->ui->edTr, w->ui->zoomHallBtn},
                                {w->ui->TmSlider, w->ui->edTm, w->ui->zoomVallBtn},
                                {w->ui->GnSlider, w->ui->edGn, w->ui->autoGainBtn}};
    for (const auto& r : rows) {
        EXPECT_LT(r[0]->geometry().right(), r[1]->geometry().left()) << r[1]->objectName().toStdString();
        EXPECT_LT(r[1]->geometry().right(), r[2]->geometry().left()) << r[1]->objectName().toStdString();
    }
    EXPECT_GE(w->ui->groupBox_3->width(), w->ui->groupBox_3->minimumSizeHint().width());
    EXPECT_EQ(w->width(), 1282);
    EXPECT_LE(w->minimumSizeHint().width(), 1282);
}
