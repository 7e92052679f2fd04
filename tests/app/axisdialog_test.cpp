// The axes dialog driven as a user would: choosing, removing and ordering
// header names, the step box and the time-lines switch, and the three
// buttons, against the remembered lists it edits.
#include "axisdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>

#include "dlgtest.h"
#include "hdrdef.h"

using namespace dlgtest;

namespace {

// Names of the definitions for the global header set's current key, in definition order; tests
// compare the available grid against this list.
QStringList defNames()
{
    QStringList out;
    for (const TrHdrDef& d : TraceHdrsSet.listFor(TraceHdrsSet.curKey)->list)
        out << d.name;
    return out;
}

// Copy of names with each occurrence of every gone name removed, order kept.
QStringList without(QStringList names, const QStringList& gone)
{
    for (const QString& g : gone)
        names.removeAll(g);
    return names;
}

class AxisDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The global key is set before the dialog is built, and the dialog then edits the
        // fixture's own set. Each test therefore starts with key 1, step 100, time lines off and
        // no stored lists.
        TraceHdrsSet.curKey = 1;
        dlg = buildQuietly<AxisDialog>();
        set.curKey = 1;
        dlg->axisSet = &set;
        dlg->timeStep = 100;
        dlg->timeLines = false;
        // The spy counts changedEvent emissions for each test's assertions.
        spy = std::make_unique<QSignalSpy>(dlg.get(), &AxisDialog::changedEvent);
    }
    QPushButton* button(const char* name) { return child<QPushButton>(dlg.get(), name); }
    QComboBox* stepBox() { return child<QComboBox>(dlg.get(), "dTCbx"); }
    QCheckBox* linesBox() { return child<QCheckBox>(dlg.get(), "ckTimLines"); }
    void toTimeTab() { switchTab(child<QTabWidget>(dlg.get(), "tabWidget"), 1); }
    void toHeaderTab() { switchTab(child<QTabWidget>(dlg.get(), "tabWidget"), 0); }
    // Clicks the available row of a name; false when it is not offered.
    bool pickAvailable(const QString& name)
    {
        const int row = column0(dlg->aviGrid).indexOf(name);
        if (row < 0)
            return false;
        clickRow(dlg->aviGrid, row);
        // Success also needs the click to have made that row current.
        return dlg->aviGrid->curRow() == row;
    }

    CkListSet set;
    std::unique_ptr<AxisDialog> dlg;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(AxisDialogTest, FormAsBuilt)
{
    EXPECT_EQ(dlg->windowTitle(), "Axes Setup");
    EXPECT_EQ(dlg->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dlg->size(), QSize(698, 478));
    QStringList items;
    for (int k = 0; k < stepBox()->count(); ++k)
        items << stepBox()->itemText(k);
    EXPECT_EQ(items, QStringList({"10", "20", "25", "50", "100", "200", "500", "1000", "2000", "5000", "New Item"}));
    EXPECT_EQ(stepBox()->currentIndex(), 4);
    EXPECT_TRUE(stepBox()->isEditable());
    EXPECT_EQ(linesBox()->text(), "Show time lines");
    EXPECT_EQ(button("addBtn")->geometry(), QRect(10, 40, 25, 25));
    EXPECT_EQ(button("downBtn")->geometry(), QRect(10, 170, 25, 25));
    EXPECT_EQ(child<QGroupBox>(dlg.get(), "selHdrsBox")->title(), "Selected Headers");
    EXPECT_EQ(child<QGroupBox>(dlg.get(), "selHdrsBox")->maximumWidth(), 120);
    EXPECT_EQ(child<QGroupBox>(dlg.get(), "aviHdrsBox")->title(), "Available Headers");
    QTabWidget* tabs = child<QTabWidget>(dlg.get(), "tabWidget");
    EXPECT_EQ(tabs->tabText(0), "Header Axis");
    EXPECT_EQ(tabs->tabText(1), "Time Axis");
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(dlg->selGrid->ColCount(), 1);
    EXPECT_EQ(dlg->aviGrid->ColCount(), 2);
    EXPECT_EQ(dlg->aviGrid->ColWidth(0), 80);
    EXPECT_TRUE(dlg->selGrid->horizontalHeader()->isHidden());
    EXPECT_TRUE(dlg->aviGrid->verticalHeader()->isHidden());
    EXPECT_EQ(dlg->selGrid->parentWidget()->objectName(), "selHdrsBox");
    EXPECT_EQ(dlg->aviGrid->parentWidget()->objectName(), "aviHdrsBox");
    // Each button is paired with the base name of the resource image it must show.
    const char* const icons[5][2] = {{"addBtn", "ToLeft"}, {"delBtn", "ToRight"}, {"dellAllBtn", "ToLeftAll"},
                                     {"upBtn", "ToUp"},    {"downBtn", "ToDn"}};
    for (const auto& i : icons)
        EXPECT_TRUE(showsIcon(button(i[0]), QString(":/images/%1.png").arg(i[1]))) << i[0];
    showQuietly(dlg.get());
}

TEST_F(AxisDialogTest, KeyWithoutListGetsAnEmptyOneAndEveryDefinitionIsOffered)
{
    ASSERT_FALSE(set.lists.contains(1));
    dlg->show();
    ASSERT_TRUE(set.lists.contains(1));
    EXPECT_TRUE(set.lists[1].isEmpty());
    EXPECT_EQ(dlg->selGrid->RowCount(), 0);
    EXPECT_EQ(column0(dlg->aviGrid), defNames());
    const TrHdrDefList* defs = TraceHdrsSet.listFor(1);
    // Column 1 of the available grid carries each definition's description; row 6 is one sample of
    // that.
    EXPECT_EQ(dlg->aviGrid->Cell(6, 1), defs->list[6].desc);
    EXPECT_EQ(stepBox()->currentText(), "100");
}

// A stored name with no definition stays in the selected grid and is stored back on Apply, while
// an Apply with nothing changed emits nothing.
TEST_F(AxisDialogTest, RememberedNameWithoutDefinitionStaysAndIsStoredAgain)
{
    set.lists[1] = CkList({"CDP", "NOSUCH", "FFID"});
    dlg->show();
    EXPECT_EQ(column0(dlg->selGrid), QStringList({"CDP", "NOSUCH", "FFID"}));
    EXPECT_EQ(column0(dlg->aviGrid), without(defNames(), {"CDP", "FFID"}));
    click(button("applyButton"));
    EXPECT_EQ(spy->count(), 0); // nothing changed yet
    ASSERT_TRUE(pickAvailable("SP"));
    click(button("addBtn"));
    click(button("applyButton"));
    EXPECT_EQ(spy->count(), 1);
    EXPECT_EQ(set.lists[1], QStringList({"CDP", "NOSUCH", "FFID", "SP"}));
}

// Names taken out of the selected grid go back into the available grid at their definition-order
// place, not at its end.
TEST_F(AxisDialogTest, RemovedNameReturnsToItsPlaceInDefinitionOrder)
{
    dlg->show();
    const QStringList all = defNames();
    ASSERT_TRUE(pickAvailable("CDP"));
    click(button("addBtn"));
    ASSERT_TRUE(pickAvailable("FFID"));
    click(button("addBtn"));
    EXPECT_EQ(column0(dlg->selGrid), QStringList({"CDP", "FFID"}));
    EXPECT_EQ(column0(dlg->aviGrid), without(all, {"CDP", "FFID"}));
    clickRow(dlg->selGrid, 0);
    click(button("delBtn"));
    EXPECT_EQ(column0(dlg->selGrid), QStringList({"FFID"}));
    EXPECT_EQ(column0(dlg->aviGrid), without(all, {"FFID"}));
    click(button("dellAllBtn"));
    EXPECT_EQ(dlg->selGrid->RowCount(), 0);
    EXPECT_EQ(column0(dlg->aviGrid), all);
    // Nothing is stored before Apply.
    EXPECT_TRUE(set.lists[1].isEmpty());
    click(button("okButton"));
    EXPECT_EQ(spy->count(), 1);
    // OK after Delete All stores the empty list and emits once.
    EXPECT_TRUE(set.lists[1].isEmpty());
    EXPECT_FALSE(dlg->isVisible());
}

// Each case shows the same three-name list, makes one row current or none, presses one button,
// then checks the order, the current row and whether OK signals. A move that cannot happen leaves
// everything as it was and signals nothing.
TEST_F(AxisDialogTest, UpAndDownMoveTheCurrentRowOnlyWhereTheyCan)
{
    struct Case {
        int row; // -1: no current row
        const char* btn;
        QStringList order;
        int current;
        bool changes;
    } cases[] = {
        {0, "upBtn", {"SP", "CDP", "FFID"}, 0, false},
        {2, "downBtn", {"SP", "CDP", "FFID"}, 2, false},
        {-1, "upBtn", {"SP", "CDP", "FFID"}, -1, false},
        {-1, "downBtn", {"SP", "CDP", "FFID"}, -1, false},
        {1, "upBtn", {"CDP", "SP", "FFID"}, 0, true},
        {1, "downBtn", {"SP", "FFID", "CDP"}, 2, true},
        {0, "downBtn", {"CDP", "SP", "FFID"}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << c.btn);
        set.lists[1] = CkList({"SP", "CDP", "FFID"});
        dlg->show();
        spy->clear();
        if (c.row >= 0)
            clickRow(dlg->selGrid, c.row);
        click(button(c.btn));
        EXPECT_EQ(column0(dlg->selGrid), c.order);
        EXPECT_EQ(dlg->selGrid->curRow(), c.current);
        click(button("okButton"));
        EXPECT_EQ(spy->count(), c.changes ? 1 : 0);
        EXPECT_EQ(set.lists[1], c.order);
    }
}

// The cases run in sequence on one dialog, so the count accumulates. A case adds an event exactly
// when its timeLines differs from the previous case's: false to true emits, true to true does not.
TEST_F(AxisDialogTest, OkRightAfterShowSignalsOnlyWhenTheTimeLinesBoxChanged)
{
    struct Case {
        bool timeLines;
        int events;
    } cases[] = {{false, 0}, {true, 1}, {true, 0}, {false, 1}};
    int total = 0;
    for (const Case& c : cases) {
        dlg->timeLines = c.timeLines;
        dlg->show();
        click(button("okButton"));
        total += c.events;
        EXPECT_EQ(spy->count(), total) << c.timeLines;
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_EQ(dlg->timeLines, c.timeLines);
    }
}

// Each Apply after the change emits, so a second Apply signals again and the dialog stays open.
TEST_F(AxisDialogTest, ApplyTwiceAfterOneChangeSignalsTwice)
{
    dlg->show();
    toTimeTab();
    click(linesBox());
    EXPECT_TRUE(dlg->timeLines);
    click(button("applyButton"));
    click(button("applyButton"));
    EXPECT_EQ(spy->count(), 2);
    EXPECT_TRUE(dlg->isVisible());
}

// Zero, negative and empty texts leave the step at 100. Choosing item 10, the New Item entry, also
// leaves it at 100, while item 9 gives 5000.
TEST_F(AxisDialogTest, StepBoxTakesWholeNumbersAboveZeroOnly)
{
    struct Case {
        const char* typed; // nullptr: choose item `item` from the list
        int item;
        int step;
    } cases[] = {
        {"250", -1, 250}, {nullptr, 10, 100}, {nullptr, 9, 5000}, {"0", -1, 100}, {"-4", -1, 100},
        {"", -1, 100},    {"20", -1, 20},
        // Every change of the text counts: on the way to these the texts "12"
        // and "1" read, the full texts then do not.
        {"12.5", -1, 12}, {"1e3", -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "chosen");
        dlg->timeStep = 100;
        dlg->show();
        toTimeTab();
        spy->clear();
        if (c.typed)
            typeLine(stepBox()->lineEdit(), c.typed);
        else
            choose(stepBox(), c.item);
        EXPECT_EQ(dlg->timeStep, c.step);
        click(button("applyButton"));
        // Apply emits only when the step ended up away from the starting 100.
        EXPECT_EQ(spy->count(), c.step != 100 ? 1 : 0);
        click(button("closeButton"));
        toHeaderTab();
    }
}

// Close throws away both the added name and the typed step. The next show rebuilds from the stored
// list and timeStep, and changed is clear again.
TEST_F(AxisDialogTest, CloseAfterEditsStoresNothingAndShowStartsOver)
{
    set.lists[1] = CkList({"CDP"});
    dlg->show();
    ASSERT_TRUE(pickAvailable("SP"));
    click(button("addBtn"));
    toTimeTab();
    typeLine(stepBox()->lineEdit(), "500");
    click(button("closeButton"));
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(spy->count(), 0);
    EXPECT_EQ(set.lists[1], QStringList({"CDP"}));
    dlg->timeStep = 100;
    dlg->show();
    EXPECT_EQ(column0(dlg->selGrid), QStringList({"CDP"}));
    EXPECT_EQ(stepBox()->currentText(), "100");
    EXPECT_FALSE(dlg->changed);
}

// Only the list under the set's curKey is edited; the list of key 1 is left as it was.
TEST_F(AxisDialogTest, EditsTheListOfTheSetsCurrentKey)
{
    set.lists[1] = CkList({"CDP"});
    set.lists[2] = CkList({"W-01"});
    set.curKey = 2;
    dlg->show();
    EXPECT_EQ(column0(dlg->selGrid), QStringList({"W-01"}));
    ASSERT_TRUE(pickAvailable("FFID"));
    click(button("addBtn"));
    click(button("okButton"));
    EXPECT_EQ(set.lists[2], QStringList({"W-01", "FFID"}));
    EXPECT_EQ(set.lists[1], QStringList({"CDP"}));
}

} // namespace
