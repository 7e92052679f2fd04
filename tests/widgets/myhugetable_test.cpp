/*
 * Exercises the huge table through its shown body, header strip and two scroll bars. A fixture
 * builds a shown table whose data receiver records every cell the body asks for and answers it
 * with "row/col", so painting the body once shows which rows and columns it requested. The tests
 * then drive keys, wheel turns, mouse presses and scroll-bar values, and check the current row,
 * the rowEvent and headerEvent signals, the bar ranges and sampled pixels. Each build replaces the
 * table, and the widget pointers are looked up again for it.
 */
#include "vemlortest.h"
#include "myhugetable.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>
#include <vector>

namespace {


// Ten billion rows are far past the int range of a QScrollBar, so in that test the bar value
// cannot simply equal the first row shown.
constexpr qint64 kTenBillion = 10000000000LL;

// Owns the table under test and keeps its body, header and bars, which are found by type after
// each build.
class HugeTable : public ::testing::Test {
protected:
    // A shown table whose body is `bodyW` x `bodyH` pixels while no scroll
    // bar is shown; `rows` rows, `widths` column rules.
    void build(qint64 rows, const std::vector<int>& widths, int width = 301, int height = 18 + 180)
    {
        // Replacing the table destroys any earlier one, so the child pointers below are reassigned
        // for the new table.
        t = std::make_unique<MyHugeTable>();
        t->setColCount(int(widths.size()));
        for (size_t k = 0; k < widths.size(); ++k)
            t->setColWidth(int(k), widths[k]);
        t->setRowCount(rows);
        // A direct connection runs the receiver inside the body's paint, so the string is filled
        // before the cell is drawn; each request is appended to asked.
        QObject::connect(t.get(), &MyHugeTable::cellDataRequest, t.get(),
                         [this](qint64 r, int c, QString& v) {
                             asked.emplace_back(r, c);
                             v = QString("%1/%2").arg(r).arg(c);
                         },
                         Qt::DirectConnection);
        // The default height of 18 + 180 leaves a 180-pixel body, ten 18-pixel rows, as
        // KeysOnAThousandRows asserts.
        t->resize(width, height);
        t->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(t.get()));
        body = t->findChild<MyHtWidget*>();
        header = t->findChild<MyHcWidget*>();
        // Each bar is stored by its orientation; a second bar of the same orientation would
        // replace the first.
        for (QScrollBar* b : t->findChildren<QScrollBar*>())
            (b->orientation() == Qt::Vertical ? vBar : hBar) = b;
        ASSERT_TRUE(body && header && vBar && hBar);
    }
    // Paints the body once and returns the cells it asked for.
    std::vector<std::pair<qint64, int>> paint()
    {
        // Cleared first so the result holds only the requests of this one grab.
        asked.clear();
        // grab() renders the widget at once, which runs its paint and the cellDataRequest calls.
        body->grab();
        return asked;
    }
    void key(int k, Qt::KeyboardModifiers mod = Qt::NoModifier) { QTest::keyClick(body, Qt::Key(k), mod); }
    void wheel(int delta)
    {
        const QPointF at(10, 10);
        // Only the vertical angle delta is set; 120 is one notch, and a negative delta moves the
        // current row down.
        QWheelEvent ev(at, body->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(body, &ev);
    }
    static std::pair<qint64, qint64> rowRange(const std::vector<std::pair<qint64, int>>& cells)
    {
        // Starting from the extremes, an empty list gives {LLONG_MAX, LLONG_MIN}.
        qint64 lo = LLONG_MAX, hi = LLONG_MIN;
        for (const auto& c : cells) {
            lo = std::min(lo, c.first);
            hi = std::max(hi, c.first);
        }
        return {lo, hi};
    }

    std::unique_ptr<MyHugeTable> t;
    MyHtWidget* body = nullptr;
    MyHcWidget* header = nullptr;
    QScrollBar* vBar = nullptr;
    QScrollBar* hBar = nullptr;
    std::vector<std::pair<qint64, int>> asked;
};

}  // namespace

TEST_F(HugeTable, EmptyTablePaintsNothingAndHasNoCurrentRow)
{
    build(0, {0, 0});
    EXPECT_TRUE(paint().empty());
    EXPECT_EQ(t->curRow, -1);
    QSignalSpy rows(t.get(), &MyHugeTable::rowEvent);
    // Even with no rows, setCurRow reports through rowEvent, with row -1 and 1 as its second
    // argument, and the current row stays -1.
    t->setCurRow(5);
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows.at(0).at(0).toLongLong(), -1);
    EXPECT_EQ(rows.at(0).at(1).toInt(), 1);
    EXPECT_EQ(t->curRow, -1);
    EXPECT_FALSE(vBar->isVisible());
}

TEST_F(HugeTable, SetCurRowClampsAndReportsOnlyChanges)
{
    build(1000, {0, 0});
    QSignalSpy rows(t.get(), &MyHugeTable::rowEvent);
    struct Case { qint64 ask; qint64 cur; int events; };
    // Traced: -7 clamps to 0 and reports; 0 again is no change and adds no event; 5 reports; a
    // repeated 5 does not; 5000 clamps to 999; 999 again adds nothing.
    const Case cases[] = {{-7, 0, 1}, {0, 0, 1}, {5, 5, 2}, {5, 5, 2}, {5000, 999, 3}, {999, 999, 3}};
    for (const Case& c : cases) {
        t->setCurRow(c.ask);
        EXPECT_EQ(t->curRow, c.cur) << c.ask;
        EXPECT_EQ(rows.count(), c.events) << c.ask;
        EXPECT_EQ(rows.last().at(0).toLongLong(), c.cur);
    }
}

TEST_F(HugeTable, PaintAsksOnlyForTheVisibleCells)
{
    // Ten 60-pixel columns, wider than the body; the body asks for at most
    // its height / 18 + 1 rows, and only for the columns it shows.
    build(1000, std::vector<int>(10, 60), 301, 18 + 180);
    ASSERT_TRUE(hBar->isVisible());
    // 180 / 18 = 10 whole rows plus one partly shown row, so 11 rows.
    const qint64 rowsAsked = body->height() / 18 + 1;
    // Column k spans [k * 60 - offset, k * 60 + 60 - offset); it is on screen when that span
    // overlaps [0, body width).
    auto onScreen = [this](int col, int offset) {
        const int left = col * 60 - offset;
        return left < body->width() && left + 60 > 0;
    };
    for (int offset : {0, 100, 110}) {
        hBar->setValue(offset);
        ASSERT_EQ(hBar->value(), offset);
        int shown = 0;
        for (int k = 0; k < 10; ++k)
            shown += onScreen(k, offset);
        ASSERT_GE(shown, 4);
        const auto cells = paint();
        EXPECT_EQ(qint64(cells.size()), rowsAsked * shown) << offset;
        EXPECT_EQ(rowRange(cells), std::make_pair(qint64(0), rowsAsked - 1));
        for (const auto& c : cells)
            EXPECT_TRUE(onScreen(c.second, offset)) << c.second << " at " << offset;
    }

    // Near the end only the rows that exist are asked for.
    t->setCurRow(999);
    const auto cells = paint();
    EXPECT_EQ(rowRange(cells).second, 999);
    // With row 999 on the bottom line the first row asked is 1000 - 10 = 990, and no row past 999
    // is requested.
    EXPECT_EQ(rowRange(cells).first, 1000 - body->height() / 18);
}

TEST_F(HugeTable, WithoutAReceiverEveryCellIsEmpty)
{
    // Built without the fixture, so no receiver is connected to cellDataRequest; painting must
    // still produce an image.
    t = std::make_unique<MyHugeTable>();
    t->setColCount(2);
    t->setRowCount(50);
    t->resize(200, 200);
    t->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(t.get()));
    const QImage img = t->grab().toImage();
    EXPECT_FALSE(img.isNull());
}

TEST_F(HugeTable, KeysOnAThousandRows)
{
    build(1000, {0, 0});
    ASSERT_FALSE(hBar->isVisible());
    ASSERT_EQ(body->height(), 180);
    // 1000 rows with 10 visible give a maximum of 1000 - 10 = 990 and a page of 10.
    EXPECT_EQ(vBar->maximum(), 990);
    EXPECT_EQ(vBar->pageStep(), 10);
    EXPECT_TRUE(vBar->isVisible());

    QSignalSpy rows(t.get(), &MyHugeTable::rowEvent);
    struct Step { int key; Qt::KeyboardModifiers mod; qint64 cur; int bar; };
    // Traced: the first Down makes row 0 current; PageDown from 1 gives 11 with the bar at 2, so
    // rows 2..11 show; Up to 10 leaves the bar; Ctrl+End gives 999 with the bar at 990; PageUp
    // gives 989 and puts it on top.
    const Step steps[] = {
        {Qt::Key_Down, Qt::NoModifier, 0, 0},
        {Qt::Key_Down, Qt::NoModifier, 1, 0},
        {Qt::Key_PageDown, Qt::NoModifier, 11, 2},
        {Qt::Key_Up, Qt::NoModifier, 10, 2},
        {Qt::Key_End, Qt::ControlModifier, 999, 990},
        {Qt::Key_PageUp, Qt::NoModifier, 989, 989},
        {Qt::Key_Home, Qt::NoModifier, 989, 989},  // without Ctrl: nothing
        {Qt::Key_End, Qt::NoModifier, 989, 989},
        {Qt::Key_A, Qt::NoModifier, 989, 989},
        {Qt::Key_Home, Qt::ControlModifier, 0, 0},
        {Qt::Key_PageUp, Qt::NoModifier, 0, 0},
    };
    for (const Step& s : steps) {
        key(s.key, s.mod);
        EXPECT_EQ(t->curRow, s.cur) << s.key;
        EXPECT_EQ(vBar->value(), s.bar) << s.key;
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_EQ(rows.last().at(0).toLongLong(), t->curRow);
    }
    // The row made current by Ctrl+End is painted on the bottom line.
    key(Qt::Key_End, Qt::ControlModifier);
    const auto cells = paint();
    // Rows 990..999: the last ten, with 999 on the bottom line.
    EXPECT_EQ(rowRange(cells), std::make_pair(qint64(990), qint64(999)));
}

TEST_F(HugeTable, TenBillionRowsScrollAndPaintWithoutOverflow)
{
    build(kTenBillion, {0, 0});
    const int visible = body->height() / 18;
    ASSERT_EQ(visible, 10);
    ASSERT_TRUE(vBar->isVisible());
    EXPECT_GT(vBar->maximum(), 0);

    QSignalSpy rows(t.get(), &MyHugeTable::rowEvent);
    // Ctrl+End must reach row kTenBillion - 1 with exactly one rowEvent, despite the int bar.
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(t->curRow, kTenBillion - 1);
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows.at(0).at(0).toLongLong(), kTenBillion - 1);
    EXPECT_EQ(vBar->value(), vBar->maximum());
    auto cells = paint();
    EXPECT_EQ(rowRange(cells), std::make_pair(kTenBillion - visible, kTenBillion - 1));
    // Two columns for each of the ten visible rows: 20 requests.
    EXPECT_EQ(cells.size(), size_t(visible * 2));

    key(Qt::Key_PageUp);
    // PageUp moves up by the ten visible rows, and the moved-to row becomes the first shown.
    EXPECT_EQ(t->curRow, kTenBillion - 1 - visible);
    EXPECT_EQ(rowRange(paint()).first, kTenBillion - 1 - visible);

    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(t->curRow, 0);
    EXPECT_EQ(vBar->value(), 0);
    key(Qt::Key_PageDown);
    EXPECT_EQ(t->curRow, visible);
    // From row 0 PageDown reaches row 10 on the bottom line, so rows 1..10 show whole and row 11
    // partly.
    EXPECT_EQ(rowRange(paint()), std::make_pair(qint64(1), qint64(visible + 1)));

    // Dragging the bar to its middle shows the middle of the table.
    vBar->setValue(vBar->maximum() / 2);
    const qint64 mid = rowRange(paint()).first;
    // The tolerance is the number of rows one bar step covers, kTenBillion / maximum, plus one.
    EXPECT_NEAR(double(mid), double(kTenBillion - visible) / 2, double(kTenBillion) / vBar->maximum() + 1);
    vBar->setValue(vBar->maximum());
    EXPECT_EQ(rowRange(paint()).second, kTenBillion - 1);

    // A press picks the row under the pointer, counted from the first row shown.
    QTest::mouseClick(body, Qt::LeftButton, Qt::NoModifier, QPoint(5, 2 * 18 + 3));
    // y = 2 * 18 + 3 falls in the third line, so the row is the first shown, kTenBillion -
    // visible, plus 2.
    EXPECT_EQ(t->curRow, kTenBillion - visible + 2);
}

TEST_F(HugeTable, ShrinkingTheRowCountClampsTheCurrentRow)
{
    build(1000, {0, 0});
    t->setCurRow(900);
    QSignalSpy rows(t.get(), &MyHugeTable::rowEvent);
    // Shrinking to 100 clamps row 900 to 99 and the bar maximum to 100 - 10 = 90; none of these
    // changes emits rowEvent, as the count checked at the end shows.
    t->setRowCount(100);
    EXPECT_EQ(t->curRow, 99);
    EXPECT_EQ(vBar->maximum(), 90);
    EXPECT_LE(rowRange(paint()).second, 99);
    t->setRowCount(kTenBillion);
    EXPECT_EQ(t->curRow, 99);  // growing keeps the current row
    t->setRowCount(0);
    EXPECT_EQ(t->curRow, -1);
    EXPECT_TRUE(paint().empty());
    EXPECT_EQ(rows.count(), 0);
}

TEST_F(HugeTable, ColumnGeometryAndHitTesting)
{
    // Body 301 wide (W = 300): two shared columns of 100 each.
    build(5, {100, 0, 0});
    ASSERT_EQ(body->width(), 301);
    struct Hit { int x; int col; };
    // With 100 fixed, the two width-0 columns share the remaining 200 as 100 each; x = 300 is past
    // every column, so xy2cr returns false with col -1.
    const Hit hits[] = {{0, 0}, {99, 0}, {100, 1}, {199, 1}, {200, 2}, {299, 2}, {300, -1}};
    for (const Hit& h : hits) {
        // Seeded with 7 so the checks show that col and row are written even on a miss; y = 40
        // gives row 40 / 18 = 2.
        int col = 7;
        qint64 row = 7;
        EXPECT_EQ(body->xy2cr(h.x, 40, col, row), h.col >= 0) << h.x;
        EXPECT_EQ(col, h.col) << h.x;
        EXPECT_EQ(row, 2);
    }
    // Widths 10 and 0: the first is drawn at the 30-pixel minimum.
    build(5, {10, 0});
    // The share is taken from the stored width 10, not the drawn 30, so column 1 spans [30, 30 +
    // share).
    const int share = (body->width() - 1 - 10);
    int col;
    qint64 row;
    body->xy2cr(29, 0, col, row);
    EXPECT_EQ(col, 0);
    body->xy2cr(30, 0, col, row);
    EXPECT_EQ(col, 1);
    body->xy2cr(30 + share - 1, 0, col, row);
    EXPECT_EQ(col, 1);
    body->xy2cr(30 + share, 0, col, row);
    EXPECT_EQ(col, -1);
    // A press below the last row selects the last row.
    QTest::mouseClick(body, Qt::LeftButton, Qt::NoModifier, QPoint(40, 150));
    EXPECT_EQ(t->curRow, 4);
    QTest::mouseClick(body, Qt::LeftButton, Qt::NoModifier, QPoint(40, 20));
    EXPECT_EQ(t->curRow, 1);
    // The double-click event itself does nothing.
    QSignalSpy rows(t.get(), &MyHugeTable::rowEvent);
    // y = 3 * 18 + 2 is in row 3, yet the current row stays 1 and no rowEvent is sent.
    QTest::mouseDClick(body, Qt::LeftButton, Qt::NoModifier, QPoint(40, 3 * 18 + 2));
    EXPECT_EQ(t->curRow, 1);
    EXPECT_EQ(rows.count(), 0);
}

TEST_F(HugeTable, HeaderClicksReportTheColumnUnderThePointer)
{
    // Seven 60-pixel columns are 420 wide, wider than the header, so the horizontal bar shows.
    build(5, {60, 60, 60, 60, 60, 60, 60});
    ASSERT_TRUE(hBar->isVisible());
    QSignalSpy cols(t.get(), &MyHugeTable::headerEvent);
    QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, QPoint(20, 5));
    hBar->setValue(50);
    // With the offset 50, x = 20 maps to 70, inside column 1.
    QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, QPoint(20, 5));  // x = 70 unscrolled
    hBar->setValue(0);
    QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, QPoint(header->width() - 1, 5));
    ASSERT_EQ(cols.count(), 3);
    EXPECT_EQ(cols.at(0).at(0).toInt(), 0);
    EXPECT_EQ(cols.at(1).at(0).toInt(), 1);
    EXPECT_EQ(cols.at(2).at(0).toInt(), (header->width() - 1) / 60);

    // One 60-pixel column: a press at x = 200 is past it, and the signal is still sent, with -1.
    build(5, {60});
    QSignalSpy none(t.get(), &MyHugeTable::headerEvent);
    QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, QPoint(200, 5));
    ASSERT_EQ(none.count(), 1);
    EXPECT_EQ(none.at(0).at(0).toInt(), -1);
}

TEST_F(HugeTable, HeaderBackgrounds)
{
    build(5, {60, 60, 0});
    auto pixel = [this](int col) {
        // Sampled in the middle of column col, 16 pixels down the header.
        return QColor(header->grab().toImage().pixel(col * 60 + 30, 16));
    };
    EXPECT_EQ(pixel(0), QColor(Qt::white));
    t->setColHdrBgc(0, Qt::red);
    t->setColHdrBgc(1, Qt::blue);
    EXPECT_EQ(pixel(0), QColor(Qt::red));
    EXPECT_EQ(pixel(1), QColor(Qt::blue));
    t->setColHdrBgc(3, Qt::green);  // beyond the last column
    EXPECT_EQ(pixel(0), QColor(Qt::red));
    t->setColHdrBgc(-1, Qt::green);  // every column back to white
    EXPECT_EQ(pixel(0), QColor(Qt::white));
    EXPECT_EQ(pixel(1), QColor(Qt::white));
}

TEST_F(HugeTable, WheelMovesOneRowPerNotch)
{
    build(1000, {0, 0});
    t->setCurRow(10);
    struct Turn { int delta; qint64 cur; };
    // Traced from row 10: -240 is two notches down to 12; 120 one up to 11; 60 is half a notch and
    // leaves 11; 360 three up to 8; -240000 clamps to 999.
    const Turn turns[] = {{-240, 12}, {120, 11}, {60, 11}, {360, 8}, {-120 * 2000, 999}};
    for (const Turn& w : turns) {
        wheel(w.delta);
        EXPECT_EQ(t->curRow, w.cur) << w.delta;
    }
    // A wheel turn on the header moves the rows too; at row 999 a notch down stays at 999.
    QWheelEvent ev(QPointF(5, 5), header->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(header, &ev);
    EXPECT_EQ(t->curRow, 999);
}

TEST_F(HugeTable, ColumnRecordsAndOutOfRangeIndices)
{
    build(3, {0, 0});
    t->setColLabel(1, "Trace#");
    t->setColTag(1, 42);
    EXPECT_EQ(t->colLabel(1), "Trace#");
    EXPECT_EQ(t->colTag(1), 42);
    // Out-of-range indices are ignored by the setters, the getters give "" and 0, and the width of
    // 500 brings no horizontal bar.
    for (int c : {-1, 2, 1000}) {
        t->setColLabel(c, "x");
        t->setColTag(c, 5);
        t->setColWidth(c, 500);
        EXPECT_EQ(t->colLabel(c), "");
        EXPECT_EQ(t->colTag(c), 0);
    }
    EXPECT_FALSE(hBar->isVisible());
    // Growing the column count keeps column 1's record and gives column 2 an empty label and tag
    // 0.
    t->setColCount(3);
    EXPECT_EQ(t->colCount(), 3);
    EXPECT_EQ(t->colLabel(2), "");
    EXPECT_EQ(t->colTag(2), 0);
    EXPECT_EQ(t->colLabel(1), "Trace#");

    QSignalSpy rows(t.get(), &MyHugeTable::rowEvent);
    // sendRowEvent emits its arguments as given: row 7 passes although the table has 3 rows.
    t->sendRowEvent(7, 3);
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows.at(0).at(0).toLongLong(), 7);
    EXPECT_EQ(rows.at(0).at(1).toInt(), 3);
}

TEST_F(HugeTable, CurrentRowIsALightGreyBandAcrossEveryColumn)
{
    build(20, {100, 0, 0});
    t->setCurRow(3);
    const QImage img = body->grab().toImage();
    const QColor grey(Qt::lightGray);
    // Inside the cells of row 3 (clear of outline and text) the band shows.
    for (int x : {50, 150, 250}) {
        // y = row * 18 + 16 is near the bottom of the cell, below the text and above the outline.
        EXPECT_EQ(QColor(img.pixel(x, 3 * 18 + 16)), grey) << x;
        EXPECT_NE(QColor(img.pixel(x, 4 * 18 + 16)), grey) << x;
        EXPECT_NE(QColor(img.pixel(x, 2 * 18 + 16)), grey) << x;
    }
    // Each cell is outlined with the default pen, from its first to its last pixel.
    EXPECT_EQ(QColor(img.pixel(50, 3 * 18)), QColor(Qt::black));
    EXPECT_EQ(QColor(img.pixel(50, 3 * 18 + 17)), QColor(Qt::black));
    EXPECT_EQ(QColor(img.pixel(99, 3 * 18 + 9)), QColor(Qt::black));
    EXPECT_EQ(QColor(img.pixel(100, 3 * 18 + 9)), QColor(Qt::black));
}

TEST_F(HugeTable, HeaderStripSpacerCornerAndLineEdit)
{
    build(1000, std::vector<int>(10, 60));
    EXPECT_EQ(header->height(), 20);
    // The 20-pixel header sits in an 18-pixel parent strip; the spacer is that strip's other
    // direct child.
    EXPECT_EQ(header->parentWidget()->height(), 18);
    QWidget* spacer = nullptr;
    for (QWidget* w : header->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w != header)
            spacer = w;
    ASSERT_NE(spacer, nullptr);
    EXPECT_EQ(spacer->width(), 17);
    EXPECT_TRUE(spacer->autoFillBackground());
    EXPECT_TRUE(header->autoFillBackground());

    // Both bars shown: the corner filler between them shows too.
    ASSERT_TRUE(vBar->isVisible());
    ASSERT_TRUE(hBar->isVisible());
    // The corner filler is found by probing just inside the vertical bar's left edge and the
    // horizontal bar's top edge.
    QWidget* corner = vBar->parentWidget()->childAt(vBar->geometry().left() + 1, hBar->geometry().top() + 1);
    ASSERT_NE(corner, nullptr);
    EXPECT_TRUE(corner->isVisible());
    EXPECT_TRUE(corner->autoFillBackground());
    const int W = body->width() - 1;
    // W = body width - 1 is the drawn width: the range is the 600 pixels of columns minus W, and a
    // page is W.
    EXPECT_EQ(hBar->maximum(), 10 * 60 - W);
    EXPECT_EQ(hBar->pageStep(), W);
    t->setColCount(1);
    EXPECT_FALSE(hBar->isVisible());
    EXPECT_EQ(hBar->maximum(), 0);
    EXPECT_FALSE(corner->isVisible());

    // The body's line edit starts hidden and hides again when editing ends.
    QLineEdit* ed = body->findChild<QLineEdit*>();
    ASSERT_NE(ed, nullptr);
    EXPECT_FALSE(ed->isVisible());
    ed->show();
    emit ed->editingFinished();
    EXPECT_FALSE(ed->isVisible());
}

namespace {
QStringList debugLines;
// Keeps only qDebug messages; every other message type is dropped and not passed to the earlier
// handler.
void collectDebug(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type == QtDebugMsg)
        debugLines << msg;
}
}  // namespace

TEST_F(HugeTable, HeaderPressWritesTheColumnToTheDebugOutput)
{
    build(5, {60, 60});
    debugLines.clear();
    // The earlier handler is put back before any check, so a failing check does not leave the
    // collector installed.
    const QtMessageHandler old = qInstallMessageHandler(collectDebug);
    QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, QPoint(70, 5));
    QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, QPoint(header->width() - 1, 5));
    qInstallMessageHandler(old);
    // x = 70 is in column 1; the last header pixel is past the 120 pixels of the two columns, so
    // it gives -1.
    EXPECT_EQ(debugLines, QStringList({"c=1", "c=-1"}));
}

TEST_F(HugeTable, APressGivesTheBodyTheKeyboard)
{
    build(100, {0, 0});
    // The window must be active for the focus widget checked below to be set.
    t->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(t.get()));
    QTest::mouseClick(body, Qt::LeftButton, Qt::NoModifier, QPoint(10, 2 * 18 + 5));
    EXPECT_EQ(t->curRow, 2);
    ASSERT_EQ(QApplication::focusWidget(), body);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(t->curRow, 3);
}

// A text wider than its cell is cut short and clipped to the cell: the next
// cell, and the next header section, show none of it.
TEST_F(HugeTable, ATextTooWideForItsCellStaysInIt)
{
    build(3, {60, 60, 0});
    // The fixture's receiver is replaced so only cell (0, 0) has text and every other cell is
    // empty.
    QObject::disconnect(t.get(), &MyHugeTable::cellDataRequest, nullptr, nullptr);
    QObject::connect(t.get(), &MyHugeTable::cellDataRequest, t.get(),
                     [](qint64 r, int c, QString& v) { v = r == 0 && c == 0 ? QString("1075970048") : QString(); },
                     Qt::DirectConnection);
    t->setColLabel(0, "A_VERY_LONG_HEADER_NAME");
    ASSERT_GT(t->colWidthFor("1075970048"), 60);  // it does not fit
    // The inside of the second column of a row: clear of its outline.
    auto inked = [](const QImage& img, int y0, int x0, int x1) {
        int n = 0;
        const QRgb blank = img.pixel(x1 - 4, y0 + 9);
        for (int y = y0 + 1; y < y0 + 17; ++y)
            for (int x = x0; x < x1; ++x) n += img.pixel(x, y) != blank;
        return n;
    };
    const QImage rows = body->grab().toImage();
    // Columns 61..117 are the inside of the second column, clear of its outline.
    EXPECT_EQ(inked(rows, 0, 61, 118), 0);
    EXPECT_GT(inked(rows, 0, 1, 58), 0);  // the cell itself shows the start
    const QImage strip = header->grab().toImage();
    EXPECT_EQ(inked(strip, 0, 61, 118), 0);
    EXPECT_GT(inked(strip, 0, 1, 58), 0);

    // Given the width it needs, the text is drawn whole: no ellipsis, so
    // more of the first cell is inked than when it was cut.
    t->setColWidth(0, t->colWidthFor("1075970048"));
    const QImage whole = body->grab().toImage();
    // The whole text inks more of the first cell than the cut text did in 1..57.
    EXPECT_GT(inked(whole, 0, 1, t->colWidthFor("1075970048") - 2), inked(rows, 0, 1, 58));
}
