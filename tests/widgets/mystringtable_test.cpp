/*
 * Drives a shown MyStringTable through its setters, the model behind it, mouse and key events and
 * its delegate's painting, and checks what each path stores, signals and draws. The fixture builds
 * a filled, exposed table before each test acts on it. It reads the model through the view's
 * model(), because the table hides that name. rowEvent carries a row and a second number, and the
 * tests pin which number each gesture sends, so changing one shows up here. Some checks wait for
 * queued calls or compare pixels grabbed from the painted viewport.
 */
#include "vemlortest.h"
#include "mystringtable.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {


// A shown table of `rows` x `cols` cells "r<row>c<col>".
class StringTable : public ::testing::Test {
protected:
    // Sets the column count before the row count, then fills every cell with its own coordinates,
    // so a later check can tell where moved text came from: row 3, column 1 holds "r3c1".
    // Assigning t destroys any table from an earlier call, which the width test relies on when it
    // builds once per case.
    void build(int rows, int cols, int width = 300, int height = 200)
    {
        t = std::make_unique<MyStringTable>();
        t->setColCount(cols, true);
        t->setRowCount(rows, true);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                t->setCell(r, c, QString("r%1c%2").arg(r).arg(c));
        t->resize(width, height);
        t->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(t.get()));
    }
    QPoint cellCenter(int row, int col) const
    {
        // visualRect is in viewport coordinates, which are the coordinates mouse events sent to
        // viewport() need.
        return t->visualRect(m()->index(row, col)).center();
    }
    void click(int row, int col)
    {
        QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cellCenter(row, col));
    }
    // An open inline editor is a visible QLineEdit child of the viewport. nullptr means no editor
    // is open, which tests use to see that an edit committed or never started.
    QLineEdit* editor() const
    {
        for (QLineEdit* e : t->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                return e;
        return nullptr;
    }
    // The table's member named after its model hides the view's model().
    QAbstractItemModel* m() const { return static_cast<QTableView*>(t.get())->model(); }
    // An invalid QVariant here means the model gives no value for that role at that cell.
    QVariant modelData(int row, int col, int role) const { return m()->data(m()->index(row, col), role); }

    std::unique_ptr<MyStringTable> t;
};

}  // namespace

// setCell emits textChanged only when the text differs, so setting "a" twice gives one signal and
// "b" gives the second.
TEST_F(StringTable, SetCellSignalsOnlyRealChanges)
{
    build(2, 2);
    QSignalSpy changed(t.get(), &MyStringTable::textChanged);
    t->setCell(0, 0, "a");
    t->setCell(0, 0, "a");
    EXPECT_EQ(changed.count(), 1);
    t->setCell(0, 0, "b");
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(t->Cell(0, 0), "b");
    // The display role stores without comparing and without the signal.
    EXPECT_TRUE(m()->setData(m()->index(0, 0), "c", Qt::DisplayRole));
    EXPECT_EQ(t->Cell(0, 0), "c");
    EXPECT_EQ(changed.count(), 2);
    // A role other than display or edit, and a row past the end, are both refused with false and
    // store nothing.
    EXPECT_FALSE(m()->setData(m()->index(0, 0), "d", Qt::ToolTipRole));
    EXPECT_FALSE(m()->setData(m()->index(5, 0), "d", Qt::EditRole));
    EXPECT_EQ(changed.count(), 2);
}

// Column 1 is made editable, so Return on a selected row there opens an editor instead of
// activating the row. The typed text is committed once.
TEST_F(StringTable, EnterEditsAnEditableColumnAndReportsEachRealChangeOnce)
{
    build(3, 2);
    t->setColEdit(1, true);
    click(1, 1);
    ASSERT_EQ(t->curRow(), 1);
    QSignalSpy rows(t.get(), &MyStringTable::rowEvent);
    QSignalSpy changed(t.get(), &MyStringTable::textChanged);

    QTest::keyClick(t.get(), Qt::Key_Return);
    QLineEdit* ed = editor();
    ASSERT_NE(ed, nullptr);
    ed->selectAll();
    QTest::keyClicks(ed, "new text");
    QTest::keyClick(ed, Qt::Key_Return);
    QCoreApplication::processEvents();  // the editor commits through a queued call
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(t->Cell(1, 1), "new text");
    EXPECT_EQ(changed.count(), 1);

    // Editing again to the same text changes nothing.
    QTest::keyClick(t.get(), Qt::Key_Enter);
    ed = editor();
    ASSERT_NE(ed, nullptr);
    ed->selectAll();
    QTest::keyClicks(ed, "new text");
    QTest::keyClick(ed, Qt::Key_Return);
    QCoreApplication::processEvents();  // the editor commits through a queued call
    EXPECT_EQ(changed.count(), 1);
    // No rowEvent with 2 may appear, since Return was spent on editing rather than on activating
    // the row.
    for (const QList<QVariant>& ev : rows)
        EXPECT_NE(ev.at(1).toInt(), 2);
}

// Only the column's edit flag makes Return edit. Row 2's own cell flag still leaves Return
// activating that row with 2, the same as row 0.
TEST_F(StringTable, EnterOnAColumnThatIsNotEditableActivatesTheRow)
{
    build(3, 2);
    t->setCellEdit(2, 0, true);  // the column decides, not the cell
    for (int row : {0, 2}) {
        click(row, 0);
        QSignalSpy rows(t.get(), &MyStringTable::rowEvent);
        QTest::keyClick(t.get(), Qt::Key_Return);
        ASSERT_EQ(rows.count(), 1) << row;
        EXPECT_EQ(rows.at(0).at(0).toInt(), row);
        EXPECT_EQ(rows.at(0).at(1).toInt(), 2);
        EXPECT_EQ(editor(), nullptr);
    }
    // The cell flag does reach the model's flags for (2,0), compared here as a raw value, while
    // (1,0) stays without ItemIsEditable.
    EXPECT_EQ(int(m()->flags(m()->index(2, 0))), 35);
    EXPECT_EQ(m()->flags(m()->index(1, 0)) & Qt::ItemIsEditable, 0);
}

// A click reports its row with 1 and makes that cell current. A double click reports with 2.
// setCurCell reports exactly once, with 1.
TEST_F(StringTable, ClickAndDoubleClickReportSelectionAndActivation)
{
    build(4, 2);
    QSignalSpy rows(t.get(), &MyStringTable::rowEvent);
    click(2, 1);
    ASSERT_GE(rows.count(), 1);
    EXPECT_EQ(rows.last().at(0).toInt(), 2);
    EXPECT_EQ(rows.last().at(1).toInt(), 1);
    EXPECT_EQ(t->curRow(), 2);
    EXPECT_EQ(t->curCol(), 1);

    rows.clear();
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cellCenter(3, 0));
    ASSERT_GE(rows.count(), 1);
    EXPECT_EQ(rows.last().at(0).toInt(), 3);
    EXPECT_EQ(rows.last().at(1).toInt(), 2);

    rows.clear();
    t->setCurCell(1, 1);
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows.at(0).at(0).toInt(), 1);
    EXPECT_EQ(rows.at(0).at(1).toInt(), 1);
}

// Each step gives the state before a press and the state after it. 0 goes to 2, 2 goes back to 0,
// and a 1 set in code goes to 0. Each press ends with a rowEvent carrying 4, and the model's
// check-state role shows the same number.
TEST_F(StringTable, PressOnACheckBoxCellTogglesItAndReportsMode4)
{
    build(3, 2);
    t->setColChkbx(0, true);
    t->setCheck(2, 0, 1);
    struct Step { int row; int before; int after; };
    const Step steps[] = {{0, 0, 2}, {0, 2, 0}, {2, 1, 0}, {1, 0, 2}};
    for (const Step& s : steps) {
        ASSERT_EQ(t->Check(s.row, 0), s.before);
        QSignalSpy rows(t.get(), &MyStringTable::rowEvent);
        click(s.row, 0);
        EXPECT_EQ(t->Check(s.row, 0), s.after) << s.row;
        EXPECT_EQ(modelData(s.row, 0, Qt::CheckStateRole).toInt(), s.after);
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_EQ(rows.last().at(0).toInt(), s.row);
        EXPECT_EQ(rows.last().at(1).toInt(), 4);
    }
    // A press in a column without check boxes toggles nothing.
    QSignalSpy rows(t.get(), &MyStringTable::rowEvent);
    click(1, 1);
    EXPECT_EQ(t->Check(1, 1), 0);
    EXPECT_FALSE(modelData(1, 1, Qt::CheckStateRole).isValid());
    for (const QList<QVariant>& ev : rows)
        EXPECT_NE(ev.at(1).toInt(), 4);

    // setColCheck writes the same state into every row of the column.
    t->setColCheck(0, 2);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(t->Check(r, 0), 2);
}

// Home moves from (2,2) to row 0, column 0 and reports it with 1. End moves to the last row, 4,
// also in column 0.
TEST_F(StringTable, HomeAndEndGoToTheFirstColumnOfTheFirstAndLastRow)
{
    build(5, 3);
    click(2, 2);
    QSignalSpy rows(t.get(), &MyStringTable::rowEvent);
    QTest::keyClick(t.get(), Qt::Key_Home);
    EXPECT_EQ(t->curRow(), 0);
    EXPECT_EQ(t->curCol(), 0);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.last().at(0).toInt(), 0);
    EXPECT_EQ(rows.last().at(1).toInt(), 1);
    QTest::keyClick(t.get(), Qt::Key_End);
    EXPECT_EQ(t->curRow(), 4);
    EXPECT_EQ(t->curCol(), 0);
    EXPECT_EQ(rows.last().at(0).toInt(), 4);
}

TEST_F(StringTable, ColumnWidthsFollowTheWidthRuleAtResize)
{
    // Each case holds the rule set per column, the table width and the section sizes expected
    // after the resize.
    struct Case { QVector<int> rules; int tableWidth; QVector<int> expected; };
    // Positive rules are kept as they are. In {60,0} at 300, the 0 column takes the remaining 240.
    // In {200,0} at 205, only 5 remains, yet that column gets 10. In {0,0,0} at 301, each column
    // gets 100 and the spare pixel is dropped. In {50,-4,0} at 250, the -4 column shares the
    // remaining 200 like a 0 column. In {80,90} at 100, both columns keep their rules even though
    // the table is narrower.
    const Case cases[] = {
        {{60, 0}, 300, {60, 240}},
        {{200, 0}, 205, {200, 10}},
        {{0, 0, 0}, 301, {100, 100, 100}},
        {{50, -4, 0}, 250, {50, 100, 100}},
        {{80, 90}, 100, {80, 90}},
    };
    for (const Case& c : cases) {
        build(2, c.rules.size(), 400, 150);
        // The width rule divides the width of the cell area.
        t->verticalHeader()->hide();
        t->setFrameShape(QFrame::NoFrame);
        for (int k = 0; k < c.rules.size(); ++k)
            t->setColWidth(k, c.rules[k]);
        // ColWidth gives back the rule as set, not the painted size.
        EXPECT_EQ(t->ColWidth(0), c.rules[0]);
        t->resize(c.tableWidth, 150);
        for (int k = 0; k < c.expected.size(); ++k)
            EXPECT_EQ(t->horizontalHeader()->sectionSize(k), c.expected[k])
                << "table " << c.tableWidth << " column " << k;
    }
    // Row sections stay at the default of 18, and the size hint is fixed whatever the columns.
    EXPECT_EQ(t->verticalHeader()->sectionSize(0), 18);
    EXPECT_EQ(t->sizeHint(), QSize(200, 100));
}

TEST_F(StringTable, OutOfRangeAccessGivesDefaultsAndChangesNothing)
{
    build(2, 2);
    QSignalSpy changed(t.get(), &MyStringTable::textChanged);
    // The points hold (row, column) pairs: negative, one past the end, and far past the end.
    const QPoint outside[] = {{-1, 0}, {0, -1}, {2, 0}, {0, 2}, {100000, 100000}};
    for (const QPoint& p : outside) {
        const int r = p.x(), c = p.y();
        t->setCell(r, c, "x");
        t->setData(r, c, "x");
        t->setTag(r, c, 9);
        t->setCheck(r, c, 2);
        t->setCellColor(r, c, Qt::red);
        t->setCellEdit(r, c, true);
        t->setImgName(r, c, "x.png");
        t->setImgIcon(r, c, QIcon());
        t->setIndexWidget(r, c, nullptr);
        // Out of range, each getter gives a default: an empty string, tag -1, check 4, an invalid
        // colour, false, an empty name and a null icon.
        EXPECT_EQ(t->Cell(r, c), "");
        EXPECT_EQ(t->Data(r, c), "");
        EXPECT_EQ(t->Tag(r, c), -1);
        EXPECT_EQ(t->Check(r, c), 4);
        EXPECT_FALSE(t->CellColor(r, c).isValid());
        EXPECT_FALSE(t->CellEdit(r, c));
        EXPECT_EQ(t->ImgName(r, c), "");
        EXPECT_TRUE(t->ImgIcon(r, c).isNull());
        EXPECT_FALSE(modelData(r, c, Qt::DisplayRole).isValid());
    }
    for (int c : {-1, 2, 50}) {
        t->setColLabel(c, "L");
        t->setColWidth(c, 5);
        t->setColChkbx(c, true);
        t->setColEdit(c, true);
        t->setColCheck(c, 2);
        EXPECT_EQ(t->ColLabel(c), "");
        EXPECT_EQ(t->ColWidth(c), 0);
        EXPECT_FALSE(t->ColChkbx(c));
        EXPECT_FALSE(t->ColEdit(c));
        t->setRowLabel(c, "R");
        t->setRowColor(c, Qt::red);
        t->setRowTextc(c, Qt::red);
        // delRow with a row outside 0..1 removes nothing, which the row count of 2 below confirms.
        t->delRow(c, true);
    }
    EXPECT_FALSE(m()->setHeaderData(2, Qt::Horizontal, "x", Qt::DisplayRole));
    EXPECT_FALSE(m()->setHeaderData(-1, Qt::Vertical, "x", Qt::DisplayRole));
    EXPECT_FALSE(m()->setHeaderData(0, Qt::Horizontal, "x", Qt::ToolTipRole));
    EXPECT_EQ(t->RowCount(), 2);
    EXPECT_EQ(changed.count(), 0);
    // The cells inside the table still hold their built text, with the in-range defaults of tag 0
    // and check 0.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(t->Cell(r, c), QString("r%1c%2").arg(r).arg(c));
            EXPECT_EQ(t->Tag(r, c), 0);
            EXPECT_EQ(t->Check(r, c), 0);
        }
}

// Every per-row and per-cell value is set from the row number so a moved row can be traced. After
// deleting row 1, new row 1 must hold everything of old row 2: label "L2", tag 200+c, check 0 and
// edit true.
TEST_F(StringTable, DelRowMovesWholeRowsUp)
{
    build(4, 2);
    for (int r = 0; r < 4; ++r) {
        t->setRowLabel(r, QString("L%1").arg(r));
        m()->setHeaderData(r, Qt::Vertical, QColor(r * 10, 0, 0), Qt::BackgroundRole);
        t->setRowTextc(r, QColor(0, r * 10, 0));
        for (int c = 0; c < 2; ++c) {
            t->setData(r, c, QString("d%1%2").arg(r).arg(c));
            t->setTag(r, c, 100 * r + c);
            t->setCheck(r, c, r % 2 ? 2 : 0);
            t->setCellColor(r, c, QColor(0, 0, r * 10 + c));
            t->setCellEdit(r, c, r == 2);
            t->setImgName(r, c, r == 3 ? "icon.png" : "");
        }
    }
    t->delRow(1, true);
    ASSERT_EQ(t->RowCount(), 3);
    const int from[] = {0, 2, 3};
    for (int r = 0; r < 3; ++r) {
        const int f = from[r];
        EXPECT_EQ(m()->headerData(r, Qt::Vertical, Qt::DisplayRole).toString(), QString("L%1").arg(f));
        EXPECT_EQ(m()->headerData(r, Qt::Vertical, Qt::BackgroundRole).value<QColor>(), QColor(f * 10, 0, 0));
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(t->Cell(r, c), QString("r%1c%2").arg(f).arg(c));
            EXPECT_EQ(t->Data(r, c), QString("d%1%2").arg(f).arg(c));
            EXPECT_EQ(t->Tag(r, c), 100 * f + c);
            EXPECT_EQ(t->Check(r, c), f % 2 ? 2 : 0);
            EXPECT_EQ(t->CellColor(r, c), QColor(0, 0, f * 10 + c));
            EXPECT_EQ(t->CellEdit(r, c), f == 2);
            EXPECT_EQ(t->ImgName(r, c), f == 3 ? "icon.png" : "");
        }
    }
    // The old last row is now out of range, so it reads as empty.
    EXPECT_EQ(t->Cell(3, 0), "");
}

// Growing adds cells with tag 0 and check 0 and keeps the old text. Shrinking to one column drops
// column 1, and an empty table leaves no current row, -1.
TEST_F(StringTable, ResizingRowsAndColumnsKeepsEveryRowFull)
{
    build(2, 2);
    t->setColCount(3, true);
    t->setRowCount(4, true);
    EXPECT_EQ(m()->rowCount(), 4);
    EXPECT_EQ(m()->columnCount(), 3);
    EXPECT_EQ(t->Cell(1, 1), "r1c1");
    for (int r = 0; r < 4; ++r) {
        t->setCell(r, 2, "z");
        EXPECT_EQ(t->Cell(r, 2), "z");
        EXPECT_EQ(t->Check(r, 2), 0);
        EXPECT_EQ(t->Tag(r, 2), 0);
    }
    t->setColCount(1, true);
    EXPECT_EQ(t->Cell(0, 1), "");
    EXPECT_EQ(t->Cell(1, 0), "r1c0");
    EXPECT_EQ(t->Cell(3, 0), "");
    t->setRowCount(0, true);
    EXPECT_EQ(m()->rowCount(), 0);
    EXPECT_EQ(t->curRow(), -1);
}

TEST_F(StringTable, HeaderColoursLabelsAndPresses)
{
    build(2, 3);
    const QColor c(10, 200, 30);
    // Column -1 colours every column with the colour as given.
    t->setColLabBg(-1, c);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(m()->headerData(k, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(), c);
    // A single column's colour comes back with alpha 128, so Qt::blue reads as half-transparent
    // blue.
    t->setColLabBg(1, Qt::blue);
    QColor half(Qt::blue);
    half.setAlpha(128);
    EXPECT_EQ(m()->headerData(1, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(), half);
    // Column 3 is past the last column, so column 2 keeps the colour set for all columns.
    t->setColLabBg(3, Qt::red);
    EXPECT_EQ(m()->headerData(2, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(), c);

    // An opaque colour covers the painted section.
    QHeaderView* h = t->horizontalHeader();
    // The pixel 3 pixels into section 0, at mid height, must be the opaque colour itself, not the
    // style sheet's grey.
    const QImage img = h->viewport()->grab().toImage();
    const int x0 = h->sectionViewportPosition(0) + 3;
    EXPECT_EQ(QColor(img.pixel(x0, img.height() / 2)), c);

    t->setColLabel(2, "Bytes");
    EXPECT_EQ(t->ColLabel(2), "Bytes");
    EXPECT_EQ(m()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Bytes");

    // A press and release on section 2 emits hHeaderEvent once, carrying that section's index.
    QSignalSpy presses(t.get(), &MyStringTable::hHeaderEvent);
    const QPoint p(h->sectionViewportPosition(2) + 4, h->height() / 2);
    QTest::mousePress(h->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    ASSERT_EQ(presses.count(), 1);
    EXPECT_EQ(presses.at(0).at(0).toInt(), 2);
}

// setImgIcon records the name "__ICON__". Clearing the name removes the decoration although the
// icon was set. A file name alone gives a decoration.
TEST_F(StringTable, IconsShowOnlyWithANonEmptyName)
{
    build(2, 2);
    QPixmap pm(8, 8);
    pm.fill(Qt::red);
    t->setImgIcon(0, 0, QIcon(pm));
    EXPECT_EQ(t->ImgName(0, 0), "__ICON__");
    EXPECT_TRUE(modelData(0, 0, Qt::DecorationRole).isValid());
    EXPECT_FALSE(t->ImgIcon(0, 0).isNull());

    t->setImgName(0, 0, "");
    EXPECT_EQ(t->ImgName(0, 0), "");
    EXPECT_FALSE(modelData(0, 0, Qt::DecorationRole).isValid());

    t->setImgName(1, 1, "some.png");
    EXPECT_EQ(t->ImgName(1, 1), "some.png");
    EXPECT_TRUE(modelData(1, 1, Qt::DecorationRole).isValid());
}

// With a direct connection, the owner writes the text through the reference before Cell or the
// display role returns it. A row past the end still gives an empty string.
TEST_F(StringTable, OwnerCanAnswerCellTexts)
{
    build(2, 2);
    QObject owner;
    QObject::connect(t.get(), &MyStringTable::cellDataRequest, &owner,
                     [](int r, int c, QString& v) { v = QString("ask %1 %2").arg(r).arg(c); },
                     Qt::DirectConnection);
    EXPECT_EQ(t->Cell(1, 0), "ask 1 0");
    EXPECT_EQ(modelData(0, 1, Qt::DisplayRole).toString(), "ask 0 1");
    EXPECT_EQ(t->Cell(2, 0), "");
}

// A row colour shows in each of the row's cells and in their background role. Row 1 has none, so
// its role is invalid.
TEST_F(StringTable, CellColoursAndSelectionColourPaint)
{
    build(3, 2);
    t->setRowColor(0, Qt::yellow);
    EXPECT_EQ(t->CellColor(0, 1), QColor(Qt::yellow));
    EXPECT_EQ(modelData(0, 1, Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));
    EXPECT_FALSE(modelData(1, 1, Qt::BackgroundRole).isValid());

    t->setSelColor(QColor(0, 0, 255));
    EXPECT_EQ(t->SelColor(), QColor(0, 0, 255));
    click(2, 0);
    QImage img = t->viewport()->grab().toImage();
    // A click on (2,0) selects the whole row, so the opaque selection colour fills the centre of
    // (2,1). Row 0, which is not selected, keeps its yellow.
    const QPoint sel = cellCenter(2, 1);
    EXPECT_EQ(QColor(img.pixel(sel)), QColor(0, 0, 255));
    const QRect yellowCell = t->visualRect(m()->index(0, 1));
    EXPECT_EQ(QColor(img.pixel(yellowCell.left() + 2, yellowCell.center().y())), QColor(Qt::yellow));
    t->setHideFoc(true);
    EXPECT_TRUE(t->HideFoc());
}

// Covers what construction sets up: a clickable, fixed-size custom header, rows 18 high,
// single-row selection, a grey header style sheet, and a model and delegate owned by the table.
TEST_F(StringTable, BuiltWithFixedHeaderSectionsAndSingleRowSelection)
{
    build(3, 2);
    QHeaderView* h = t->horizontalHeader();
    EXPECT_NE(qobject_cast<MyHeaderView*>(h), nullptr);
    EXPECT_TRUE(h->sectionsClickable());
    EXPECT_EQ(h->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_EQ(h->minimumSectionSize(), 1);
    EXPECT_FALSE(h->highlightSections());
    EXPECT_EQ(h->defaultAlignment(), Qt::AlignLeft);
    EXPECT_EQ(t->verticalHeader()->defaultSectionSize(), 18);
    EXPECT_FALSE(t->wordWrap());
    EXPECT_EQ(t->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(t->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(t->styleSheet(), "QHeaderView::section { background-color:lightgrey }");
    EXPECT_NE(qobject_cast<MyStringTableDelegate*>(t->itemDelegate()), nullptr);
    EXPECT_EQ(m()->parent(), t.get());
    EXPECT_EQ(t->itemDelegate()->parent(), t.get());
    EXPECT_FALSE(t->SelColor().isValid());
    EXPECT_FALSE(t->HideFoc());

    // Keys act only on a selected row: without one, Return activates nothing.
    ASSERT_FALSE(t->selectionModel()->hasSelection());
    QSignalSpy rows(t.get(), &MyStringTable::rowEvent);
    QTest::keyClick(t.get(), Qt::Key_Return);
    EXPECT_EQ(rows.count(), 0);
    click(1, 0);
    rows.clear();
    QTest::keyClick(t.get(), Qt::Key_Return);
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows.at(0).at(1).toInt(), 2);
}

TEST_F(StringTable, DelegateTintsTheSelectionAndCanHideTheFocusFrame)
{
    build(2, 1);
    QAbstractItemDelegate* d = t->itemDelegate();
    const QModelIndex idx = m()->index(0, 0);
    t->setCell(0, 0, "");
    // Paints the single, emptied cell with the table's delegate into a white 60x18 image, so only
    // the state flags differ between renders.
    auto render = [&](QStyle::State state) {
        QImage img(60, 18, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        QStyleOptionViewItem opt;
        opt.initFrom(t->viewport());
        opt.rect = QRect(0, 0, 60, 18);
        opt.state = state | QStyle::State_Enabled | QStyle::State_Active;
        opt.widget = t.get();
        d->paint(&p, opt, idx);
        p.end();
        return img;
    };
    const QStyle::State focus = QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
    const QImage plain = render(QStyle::State_None);
    const QImage focused = render(focus);
    // The focus flags make the style draw a focus frame. Once setHideFoc is on, painting with
    // focus must match the plain image exactly.
    ASSERT_NE(plain, focused);  // the style draws a focus frame
    t->setHideFoc(true);
    EXPECT_EQ(render(focus), plain);
    t->setHideFoc(false);

    // A translucent selection colour is laid over the unselected look.
    t->setSelColor(QColor(255, 0, 0, 128));
    const QImage tinted = render(QStyle::State_Selected);
    const QColor px(tinted.pixel(30, 9));
    EXPECT_EQ(px.red(), 255);
    EXPECT_NEAR(px.green(), 127, 2);
    EXPECT_NEAR(px.blue(), 127, 2);
}
