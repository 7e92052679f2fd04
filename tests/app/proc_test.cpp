// Processing hook and trace selection: normalisation, AGC and band-pass as
// the section draws the traces, the processing dialog round trip, the
// settings copy read from worker threads, clicks and pointer readout on the
// section, and the View-tab grid choosing a trace.
#include "sectiontest.h"

#include "hdrdef.h"

#include <QSet>
#include <QStyle>
#include <QTabBar>

#include <atomic>
#include <climits>
#include <iterator>
#include <thread>

using st::rgbOf;
using st::SectionTest;

namespace {

// Traces of differing size: trace i peaks at (i + 1) * 3.
double sine(int i, int j)
{
    return (i + 1) * 3 * std::sin(j * 0.21 + i);
}

class ProcTest : public SectionTest {
protected:
    // Whether every trace is drawn with its samples exactly as stored.
    bool drawnRaw(int nt)
    {
        shot();
        SeisFile* f = win->sfile();
        for (int i = 0; i < nt; ++i) {
            const Ttr t = probe.trace(i);
            std::vector<float> drawn(t.smp, t.smp + t.ns);
            const float* raw = f->Rs(i);
            if (!raw || drawn != std::vector<float>(raw, raw + t.ns)) return false;
        }
        return true;
    }
};

} // namespace

TEST_F(ProcTest, NormalisationThenAgcLeaveEveryDrawnTraceWithPeakOne)
{
    show();
    open(fixture("sine.sgy", 12, 400, 4000, sine));
    ASSERT_TRUE(form.ckNorm->isChecked());
    shot();
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(drawnMax(i), 1.0f) << i;
    std::vector<float> normalised(probe.trace(5).smp, probe.trace(5).smp + 400);

    QTest::mouseClick(form.ckAgc, Qt::LeftButton);
    EXPECT_TRUE(form.ckAgc->isChecked());
    EXPECT_FALSE(form.ckNorm->isChecked());
    shot();
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(drawnMax(i), 1.0f) << i;
    // Redrawn from traces processed anew: AGC reshapes the trace.
    EXPECT_NE(std::vector<float>(probe.trace(5).smp, probe.trace(5).smp + 400), normalised);

    QTest::mouseClick(form.ckNorm, Qt::LeftButton);
    EXPECT_FALSE(form.ckAgc->isChecked());
    QTest::mouseClick(form.ckNorm, Qt::LeftButton);  // neither: as stored
    EXPECT_TRUE(drawnRaw(12));
    float peak = 0;
    for (int j = 0; j < 400; ++j) peak = std::max(peak, std::fabs(float(sine(11, j))));
    EXPECT_FLOAT_EQ(drawnMax(11), peak);
}

TEST_F(ProcTest, AgcWindowBelowOneSampleLeavesTracesUnscaled)
{
    show();
    open(fixture("sine.sgy", 12, 400, 4000, sine));
    setParameters({"10", "20", "500", "1000", "1"}, false, true, false);  // 1 ms at 4 ms sampling
    EXPECT_TRUE(form.ckAgc->isChecked());
    EXPECT_FALSE(form.ckNorm->isChecked());
    EXPECT_DOUBLE_EQ(probe.AgcW(), 1.0);
    EXPECT_TRUE(drawnRaw(12));

    setParameters({"10", "20", "500", "1000", "100"}, false, true, false);  // 25 samples
    EXPECT_FALSE(drawnRaw(12));
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(drawnMax(i), 1.0f) << i;
}

TEST_F(ProcTest, BandPassCornersOutOfOrderLeaveTracesUnfiltered)
{
    show();
    open(fixture("sine.sgy", 12, 400, 4000, sine));
    setParameters({"10", "20", "60", "100", "1000"}, true, false, false);
    EXPECT_TRUE(form.ckFilt->isChecked());
    EXPECT_DOUBLE_EQ(probe.F3(), 60.0);
    EXPECT_FALSE(drawnRaw(12));  // ordered corners do filter

    setParameters({"100", "60", "20", "10", "1000"}, true, false, false);
    EXPECT_DOUBLE_EQ(probe.F1(), 100.0);
    EXPECT_TRUE(drawnRaw(12));
}

TEST_F(ProcTest, ClickOnATraceSelectsItAndFillsTheTraceTabAClickPastTheLastClearsIt)
{
    // A fractional header value: an IEEE float at bytes 233-236.
    TraceHdrsSet.sets[1].append(TrHdrDef("FRACT", "Fraction", 14, 233, true));
    MainWindow* w = show();
    open(fixture("sel.sgy", 8, 50, 4000, [](int i, int j) { return (i + 1) * 100 + j * 0.25; },
                 [](int i, unsigned char* h) {
                     fx::put4(h, 21, 1000 + i, 1);
                     fx::put4(h, 233, fx::floatBits(2.5f + i), 1);
                 }));
    if (form.ckColor->isChecked()) QTest::mouseClick(form.ckColor, Qt::LeftButton);
    if (form.ckGray->isChecked()) QTest::mouseClick(form.ckGray, Qt::LeftButton);
    if (!form.ckWiggle->isChecked()) QTest::mouseClick(form.ckWiggle, Qt::LeftButton);
    typeInto(form.edTr, "1");
    typeInto(form.edTm, "20");
    ASSERT_FALSE(probe.sect().DispCol());

    // Columns that hold a pure blue pixel.
    auto blueColumns = [&] {
        const QImage img = shot();
        std::vector<int> cols;
        for (int x = 0; x < img.width(); ++x)
            for (int y = 0; y < img.height(); ++y)
                if (rgbOf(img, x, y) == QColor(0, 0, 255)) {
                    cols.push_back(x);
                    break;
                }
        return cols;
    };
    EXPECT_TRUE(blueColumns().empty());

    click(QPoint(column(3) + 4, 30));
    EXPECT_EQ(probe.sect().selTrace, 3);
    const std::vector<int> blue = blueColumns();
    ASSERT_FALSE(blue.empty());
    const int spacing = column(4) - column(3);
    for (int x : blue) {
        EXPECT_GE(x, column(3));
        EXPECT_LE(x, column(3) + spacing + 2);
    }
    const QString title = QString("Trace# %1").arg(int(w->sfile()->Th(3LL, 0)));
    EXPECT_EQ(form.trcLabel->text(), title);
    EXPECT_EQ(form.InfoTab->tabText(2), title);
    EXPECT_EQ(form.hdrListDtGrid->curRow, 3);

    const TrHdrDefList& defs = TraceHdrsSet.sets[1];
    ASSERT_EQ(form.trcHdrGrid->RowCount(), defs.list.size() - 1);
    int checked = 0;
    for (int r = 0; r < form.trcHdrGrid->RowCount(); ++r) {
        const QString name = defs.list[r + 1].name;
        if (name == "CDP") {
            EXPECT_EQ(form.trcHdrGrid->Cell(r, 0), "1003");
            ++checked;
        } else if (name == "FRACT") {
            EXPECT_EQ(form.trcHdrGrid->Cell(r, 0), "5.5");
            ++checked;
        }
    }
    EXPECT_EQ(checked, 2);
    ASSERT_EQ(form.trcDatGrid->RowCount(), 50);
    EXPECT_EQ(form.trcDatGrid->Cell(0, 0), "0");
    EXPECT_EQ(form.trcDatGrid->Cell(7, 0), "7");
    EXPECT_EQ(form.trcDatGrid->Cell(7, 1), "28");
    EXPECT_EQ(form.trcDatGrid->Cell(0, 2), "400.00");
    EXPECT_EQ(form.trcDatGrid->Cell(7, 2), "401.75");
    EXPECT_EQ(form.trcDatGrid->Cell(49, 2), "412.25");

    // Past the last trace, still on the view, then beyond the view.
    const QPoint pastLast(column(7) + spacing * 3 / 4, 30);
    ASSERT_LT(pastLast.x(), form.sectView->width());
    click(pastLast);
    EXPECT_EQ(probe.sect().selTrace, -1);
    EXPECT_TRUE(blueColumns().empty());
    for (int r = 0; r < form.trcHdrGrid->RowCount(); ++r) EXPECT_EQ(form.trcHdrGrid->Cell(r, 0), "") << r;
    EXPECT_EQ(form.InfoTab->tabText(2), "Trace");
    EXPECT_EQ(form.trcLabel->text(), title);  // kept
    EXPECT_EQ(form.trcDatGrid->Cell(7, 2), "401.75");

    click(QPoint(column(2), 30));
    EXPECT_EQ(probe.sect().selTrace, 2);
    typeInto(form.edTr, "10");  // the view is now narrower than its scroll area
    QWidget* vp = form.sectScroll->viewport();
    const QPoint beyond = form.sectView->geometry().topRight() + QPoint(20, 10);
    ASSERT_LT(beyond.x(), vp->width());
    QTest::mouseClick(vp, Qt::LeftButton, {}, beyond);
    settle();
    EXPECT_EQ(probe.sect().selTrace, -1);
}

// The Data page of the Trace tab, hidden or shown while traces are selected
// and files opened: once shown it always holds the selected trace of the
// open file, in the rows it draws and in every row.
TEST_F(ProcTest, DataPageShowsTheTraceSelectedWhileItWasHiddenOrShown)
{
    show();
    MyStringTable& page = *form.trcDatGrid;
    const QAbstractItemModel* model = static_cast<QTableView&>(page).model();
    // Samples exact in float; each trace its own.
    auto longSample = [](int i, int j) { return (i + 1) * 1000 + j * 0.25; };
    auto shortSample = [](int i, int j) { return (i + 1) * 10 - j * 0.5; };

    auto showData = [&](bool data) {
        for (QTabBar* bar : {form.InfoTab->tabBar(), form.TracePg->tabBar()}) {
            const int i = bar == form.InfoTab->tabBar() ? 2 : data ? 1 : 0;
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
        }
        settle();
        ASSERT_EQ(page.isVisible(), data);
    };
    // "" when the page holds trace i (ns samples at msPer ms) in every row,
    // and the rows in its view say the same; else the first row that
    // does not.
    auto holds = [&](int i, int ns, int msPer, const std::function<double(int, int)>& sample) -> std::string {
        if (page.RowCount() != ns || model->rowCount() != ns) return "rows " + std::to_string(page.RowCount());
        auto differs = [&](int r, bool drawn) {
            const QString want[3] = {QString::number(r), QString::number(r * msPer), wt::sampleText(sample(i, r))};
            for (int c = 0; c < 3; ++c) {
                const QString got = drawn ? model->data(model->index(r, c), Qt::DisplayRole).toString() : page.Cell(r, c);
                if (got != want[c]) return (drawn ? "drawn row " : "row ") + std::to_string(r) + ": " + got.toStdString();
            }
            return std::string();
        };
        for (int r = 0; r < ns; ++r)
            if (const std::string d = differs(r, false); !d.empty()) return d;
        if (!page.isVisible()) return "";
        const int first = page.rowAt(0), last = page.rowAt(page.viewport()->height() - 1);
        if (first < 0) return "no row drawn";
        for (int r = first; r <= (last < 0 ? ns - 1 : last); ++r)
            if (const std::string d = differs(r, true); !d.empty()) return d;
        return "";
    };

    open(fixture("long.sgy", 3, 2000, 4000, longSample));
    ASSERT_FALSE(page.isVisible());
    click(QPoint(column(1), 30));
    ASSERT_EQ(probe.sect().selTrace, 1);
    showData(true);
    EXPECT_EQ(holds(1, 2000, 4, longSample), "");

    // Selected while shown, the view scrolled to the last rows first: it
    // stays there, showing them of the new trace.
    page.verticalScrollBar()->setValue(page.verticalScrollBar()->maximum());
    settle();
    const int top = page.rowAt(0);
    ASSERT_GT(top, 1900);
    click(QPoint(column(2), 30));
    ASSERT_EQ(probe.sect().selTrace, 2);
    EXPECT_EQ(page.rowAt(0), top);
    EXPECT_EQ(holds(2, 2000, 4, longSample), "");

    // Selected while hidden, then shown again.
    showData(false);
    click(QPoint(column(0), 30));
    ASSERT_EQ(probe.sect().selTrace, 0);
    showData(true);
    EXPECT_EQ(holds(0, 2000, 4, longSample), "");

    // Another file, shorter and sampled at 2 ms: empty until a trace is
    // selected, then that trace, shown or hidden when it was.
    open(fixture("short.sgy", 3, 40, 2000, shortSample));
    EXPECT_EQ(page.RowCount(), 0);
    EXPECT_EQ(model->rowCount(), 0);
    click(QPoint(column(2), 30));
    EXPECT_EQ(holds(2, 40, 2, shortSample), "");
    showData(false);
    click(QPoint(column(1), 30));
    showData(true);
    EXPECT_EQ(holds(1, 40, 2, shortSample), "");
}

// A trace longer than the Data page lists: its last rows read their exact
// times, each its own, in a column that holds them, and the line below the
// grid tells how many of how many samples are listed; a trace listed whole
// has no such line.
TEST_F(ProcTest, DataPageOfALongTraceTellsItListsTheFirstSamplesAtExactTimes)
{
    const int listed = 1 << 19;
    const int ns = listed + 1000;
    const struct {
        int siUs;
        const char *prev, *last;  // times of the last two rows listed
    } cases[] = {
        {4000, "2097144", "2097148"},
        {250, "131071.5", "131071.75"},
        {125, "65535.75", "65535.875"},
    };
    show();
    MyStringTable& page = *form.trcDatGrid;
    auto* cut = child<QLabel>("trcDatCut");
    ASSERT_NE(cut, nullptr);
    const QFontMetricsF fm(page.font());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.siUs);
        fx::Sgy s;
        s.fmt = 5;
        s.nt = 2;
        s.ns = ns;
        s.siUs = c.siUs;
        s.revision = 2;
        s.nsInWideWord = true;
        s.ns16 = 0;
        open(writeSgy(QString("long%1.sgy").arg(c.siUs), s));
        click(QPoint(column(1), 30));
        ASSERT_EQ(probe.sect().selTrace, 1);
        ASSERT_EQ(page.RowCount(), listed);
        EXPECT_EQ(page.Cell(listed - 2, 1), c.prev);
        EXPECT_EQ(page.Cell(listed - 1, 1), c.last);
        QSet<QString> times;
        for (int r = listed - 2000; r < listed; ++r) times.insert(page.Cell(r, 1));
        EXPECT_EQ(times.size(), 2000);
        EXPECT_LE(fm.horizontalAdvance(c.last), page.columnWidth(1));
        EXPECT_FALSE(cut->isHidden());
        EXPECT_EQ(cut->text(), QString("%1 of %2 samples listed").arg(listed).arg(ns));
    }
    open(fixture("short.sgy", 3, 40, 250, [](int, int j) { return j; }));
    click(QPoint(column(0), 30));
    ASSERT_EQ(page.RowCount(), 40);
    EXPECT_EQ(page.Cell(39, 1), "9.75");
    EXPECT_TRUE(cut->isHidden());
    EXPECT_EQ(cut->text(), "");
}

TEST_F(ProcTest, PointerReadoutShowsTimeInWholeMillisecondsAndTheTraceUnderIt)
{
    MainWindow* w = show();
    open(fixture("sel.sgy", 8, 50, 4000, sine));
    typeInto(form.edTr, "1");
    typeInto(form.edTm, "20");
    // Row r of the view lies at r / (pixels per millimetre x zoom x 10 mm/s)
    // seconds; the readout rounds it to whole milliseconds.
    auto ms = [&](int r) { return Round(1000.0 * r / (form.sectView->pxmmY * form.sectView->zoomY * 10)); };
    mouse(QEvent::MouseMove, QPoint(column(5) + 2, 28));
    EXPECT_EQ(form.timeLabel->text(), QString("Time= %1").arg(ms(28)));
    EXPECT_EQ(form.trcLabel->text(), QString("Trace# %1").arg(int(w->sfile()->Th(5LL, 0))));
    mouse(QEvent::MouseMove, QPoint(column(0) - (column(1) - column(0)) * 3 / 4, 77));
    EXPECT_EQ(form.trcLabel->text(), "Trace# ");
    EXPECT_EQ(form.timeLabel->text(), QString("Time= %1").arg(ms(77)));
    EXPECT_NE(ms(28), ms(77));
    EXPECT_EQ(probe.sect().selTrace, -1);  // moving selects nothing
}

// The trace, the time and a message about the old file leave the status bar
// when another file is opened, from the directory list or the File menu.
TEST_F(ProcTest, OpeningAnotherFileClearsTheOldFilesStatus)
{
    MainWindow* w = show();
    const QString first = fixture("first.sgy", 8, 50, 4000, sine);
    const QString second = fixture("second.sgy", 3, 20, 2000, sine);
    for (const bool byMenu : {false, true}) {
        const char* how = byMenu ? "File > Open File" : "the directory list";
        open(first);
        click(QPoint(column(3), 30));
        mouse(QEvent::MouseMove, QPoint(column(3), 30));
        ASSERT_EQ(probe.sect().selTrace, 3) << how;
        ASSERT_EQ(form.trcLabel->text(), QString("Trace# %1").arg(int(w->sfile()->Th(3LL, 0)))) << how;
        ASSERT_NE(form.timeLabel->text(), "Time=") << how;
        // A trace-number search that finds nothing says so in the status bar.
        form.SeisTab->setCurrentIndex(1);
        form.cbSval->lineEdit()->selectAll();
        QTest::keyClicks(form.cbSval->lineEdit(), "0");
        QTest::mouseClick(form.btnSbin, Qt::LeftButton);
        ASSERT_EQ(form.msgLabel->text(), "Trace Not Found") << how;
        form.SeisTab->setCurrentIndex(0);

        if (byMenu)
            EXPECT_TRUE(openThroughMenu(second).isEmpty());
        else
            open(second);
        ASSERT_EQ(probe.seisFileName(), second) << how;
        EXPECT_EQ(form.trcLabel->text().toStdString(), "Trace# ") << how;
        EXPECT_EQ(form.timeLabel->text().toStdString(), "Time=") << how;
        EXPECT_EQ(form.msgLabel->text().toStdString(), "") << how;
    }
}

TEST_F(ProcTest, ChoosingAViewTabRowCentresTheSectionOnThatTrace)
{
    show();
    open(fixture("rows.sgy", 200, 50, 4000, sine));
    typeInto(form.edTr, "1");
    const double zx = form.sectView->zoomX;

    QTabBar* tabs = form.SeisTab->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_EQ(form.SeisTab->currentIndex(), 1);
    settle();
    auto* body = form.hdrListDtGrid->findChild<MyHtWidget*>();
    ASSERT_NE(body, nullptr);
    int col = -1;
    qint64 row = -1;
    QPoint at;
    for (int y = 2; y < body->height() && row < 10; y += 3) {
        at = QPoint(20, y);
        body->xy2cr(at.x(), at.y(), col, row);
    }
    ASSERT_GE(row, 10);
    body->setFocus();  // the scale edit has lost the focus (and reported so) before the click
    settle();
    const int entries = probe.zoomHist().size();
    QTest::mouseClick(body, Qt::LeftButton, {}, at);
    settle();
    EXPECT_EQ(probe.zoomHist().size(), entries + 1);
    const int afterChoice = probe.zoomHist().size();
    EXPECT_EQ(probe.sect().selTrace, int(row));
    EXPECT_EQ(form.hdrListDtGrid->curRow, row);

    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    settle();
    const int W = form.sectScroll->width();
    const int px = Trunc((double(row) + 1) * form.sectView->pxmmX * zx);
    ASSERT_GT(px - W / 2, 0);
    EXPECT_EQ(form.sectScroll->horizontalScrollBar()->value(), px - W / 2);
    EXPECT_EQ(form.hdrsScroll->horizontalScrollBar()->value(), px - W / 2);
    EXPECT_DOUBLE_EQ(form.sectView->zoomX, zx);

    // Back through the entry the choice pushed (and any scroll reports of
    // the page being shown again).
    for (int k = 0; k < 100 && probe.zoomHist().size() >= afterChoice; ++k)
        QTest::mouseClick(form.zoomPreBtn, Qt::LeftButton);
    EXPECT_EQ(form.sectScroll->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(probe.sect().selTrace, int(row));
}

// The hook runs in whichever thread reads a trace into its record; here a
// reader thread and trace searches read through the cache while the user
// flips the switches (each flip empties the cache). Filter or not, AGC or
// normalisation is always on, so every trace must come out with peak 1.
TEST_F(ProcTest, WorkerThreadsReadTheSwitchesSafelyWhileTheyChange)
{
    MainWindow* w = show();
    const int nt = 3000;
    open(fixture("many.sgy", nt, 200, 4000, sine));
    SeisFile* f = w->sfile();
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, bad{0};
    std::thread reader([&] {
        while (!done.load()) {
            for (int i = 0; i < nt && !done.load(); i += 7) {
                const Ttr t = f->Tt(i);
                if (!t.smp || MaxAmp(t.smp, t.ns) != 1.0f) bad.fetch_add(1);
                reads.fetch_add(1);
            }
        }
    });
    int searches = 0;
    for (int flip = 0; flip < 60; ++flip) {
        // Switching one of AGC and normalisation on switches the other off.
        QTest::mouseClick(form.ckAgc->isChecked() ? form.ckNorm : form.ckAgc, Qt::LeftButton);
        if (flip % 3 == 0) QTest::mouseClick(form.ckFilt, Qt::LeftButton);
        EXPECT_NE(form.ckAgc->isChecked(), form.ckNorm->isChecked());
        if (flip % 10 == 0) {
            startJob(new TraceFindWorker(f, (flip * 37) % nt, "CDP", -1, ">", "="));
            ++searches;
        }
        shot();
        QTest::qWait(2);
    }
    done = true;
    reader.join();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(searches, 6);
    EXPECT_GT(reads.load(), 1000);
    EXPECT_EQ(bad.load(), 0);
    shot();
    for (int i = 0; i < nt; i += 97) EXPECT_FLOAT_EQ(drawnMax(i), 1.0f) << i;
}

// An SU file whose traces give an interval of 0 is drawn and listed at 4 ms.
TEST_F(ProcTest, SuFileWithoutAnIntervalIsDrawnAndListedAtFourMilliseconds)
{
    VEMLOR_REQUIRE_TESTDATA("small.su");
    const QString su = QDir(data).filePath("small.su");
    ASSERT_TRUE(QFile::copy(QDir(vemlortest::testDataDir()).filePath("small.su"), su));
    MainWindow* w = show();
    open(su);
    ASSERT_EQ(w->sfile()->Nt(), 25);
    ASSERT_EQ(w->sfile()->hed.val(5), 0);
    QTest::mouseClick(form.zoomAllBtn, Qt::LeftButton);
    settle();
    ASSERT_GT(form.sectView->height(), form.sectScroll->height() - 10);
    // The traces cover the section: most of its middle row is not blank.
    const QImage img = shot();
    const int y = img.height() / 2;
    int inked = 0;
    for (int x = 0; x < img.width(); ++x) inked += rgbOf(img, x, y) != QColor(Qt::white);
    EXPECT_GT(inked, img.width() / 10);

    click(QPoint(column(3), y));
    ASSERT_EQ(probe.sect().selTrace, 3);
    const MyStringTable& page = *form.trcDatGrid;
    ASSERT_EQ(page.RowCount(), 50);
    for (int r : {0, 1, 49}) EXPECT_EQ(page.Cell(r, 1), QString::number(4 * r)) << r;
}

// At the window's design size the Data page shows every sample whole in its
// column, however large, and no small sample as 0.00; a header value of any
// 32-bit integer reads whole on the Header page.
TEST_F(ProcTest, TracePagesShowEveryValueWhole)
{
    const struct {
        double sample;
        const char* text;
    } cases[] = {
        {1234567.75, "1234567.75"}, {-9876.54, "-9876.54"}, {4.17e-6, "4.17e-06"}, {0, "0.00"},
        {-12345678, "-12345678.00"}, {-0.5, "-0.5"},     {1, "1.00"},
    };
    const int ns = int(std::size(cases));
    MainWindow* w = show();
    open(fixture("values.sgy", 2, ns, 4000, [&](int, int j) { return cases[j].sample; },
                 [](int i, unsigned char* h) { fx::put4(h, 21, i == 0 ? INT_MIN : 1075970048, 1); }));
    click(QPoint(column(0), 30));
    ASSERT_EQ(probe.sect().selTrace, 0);
    for (QTabBar* bar : {form.InfoTab->tabBar(), form.TracePg->tabBar()})
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(bar == form.InfoTab->tabBar() ? 2 : 1).center());
    settle();

    MyStringTable& page = *form.trcDatGrid;
    ASSERT_TRUE(page.isVisible());
    ASSERT_EQ(page.RowCount(), ns);
    const QAbstractItemModel* model = static_cast<QTableView&>(page).model();
    // What a column shows of its cells: its width within the view, less the
    // item view's margins on both sides of the text.
    auto room = [](MyStringTable& g, int c) {
        const int left = g.columnViewportPosition(c);
        const int right = std::min(left + g.columnWidth(c), g.viewport()->width());
        const int margin = g.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &g) + 1;
        return right - left - 2 * margin - 1;
    };
    const QFontMetrics fm = page.fontMetrics();
    for (int r = 0; r < ns; ++r) {
        SCOPED_TRACE(cases[r].text);
        const QString texts[3] = {QString::number(r), QString::number(r * 4), cases[r].text};
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(model->data(model->index(r, c), Qt::DisplayRole).toString(), texts[c]);
            EXPECT_LE(fm.horizontalAdvance(texts[c]), room(page, c)) << "column " << c;
            EXPECT_TRUE(model->data(model->index(r, c), Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
        }
    }
    // Index and Time take what their texts need, not a fixed share.
    EXPECT_LT(page.columnWidth(0), 80);
    EXPECT_LT(page.columnWidth(1), 80);

    // The Header page: the most negative 32-bit value, and a ten-digit one.
    QTabBar* traceTabs = form.TracePg->tabBar();
    QTest::mouseClick(traceTabs, Qt::LeftButton, {}, traceTabs->tabRect(0).center());
    settle();
    ASSERT_TRUE(form.trcHdrGrid->isVisible());
    const int cdp = w->sfile()->ThIdx("CDP") - 1;
    ASSERT_GE(cdp, 0);
    for (int trace : {0, 1}) {
        click(QPoint(column(trace), 30));
        const QString v = form.trcHdrGrid->Cell(cdp, 0);
        EXPECT_EQ(v, trace == 0 ? "-2147483648" : "1075970048");
        EXPECT_LE(form.trcHdrGrid->fontMetrics().horizontalAdvance(v), room(*form.trcHdrGrid, 0));
    }
}
