// The grids' current row can be taken away, and a column sized for a text
// shows it whole, to the fraction of a pixel its font lays it out in.
#include "vemlortest.h"
#include "myhugetable.h"
#include "mystringtable.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

TEST(HugeTableCurrentRow, ClearedItReportsRowMinusOneOnceAndTheKeysStartAgainAtTheFirstRow)
{
    vemlortest::App();
    auto t = std::make_unique<MyHugeTable>();
    t->setColCount(2);
    t->setRowCount(10);
    t->resize(200, 200);
    t->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(t.get()));
    QSignalSpy rows(t.get(), &MyHugeTable::rowEvent);
    t->setCurCell(6, 1);
    ASSERT_EQ(t->curRow, 6);

    t->clearCurRow();
    EXPECT_EQ(t->curRow, -1);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(1).at(0).toLongLong(), -1);
    EXPECT_EQ(rows.at(1).at(1).toInt(), int(RowSelected));
    t->clearCurRow();
    EXPECT_EQ(rows.size(), 2) << "no row was current: nothing to report";
    // A shorter table keeps no row current either.
    t->setRowCount(3);
    EXPECT_EQ(t->curRow, -1);

    auto* body = t->findChild<MyHtWidget*>();
    ASSERT_TRUE(body);
    QTest::keyClick(body, Qt::Key_Down);
    EXPECT_EQ(t->curRow, 0);
}

TEST(StringTableColumnWidth, ATextOfAFractionalWidthGetsItsWholeRoom)
{
    vemlortest::App();
    MyStringTable grid;
    grid.setColCount(2, true);
    const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    const QFontMetricsF fm(grid.font());
    for (const QString& text : {QStringLiteral("59999"), QStringLiteral("262136"), QStringLiteral("24999.8"),
                                QStringLiteral("1"), QStringLiteral("Allow to edit")}) {
        // The grid line takes the last pixel; the rest less the margins is
        // the room the cell draws its text in without eliding it.
        const int room = grid.colWidthFor(0, text) - 1 - 2 * margin;
        EXPECT_GE(qreal(room), fm.horizontalAdvance(text)) << text.toStdString();
        EXPECT_LT(qreal(room), fm.horizontalAdvance(text) + 1) << text.toStdString() << ": wider than it needs";
    }
}

} // namespace
