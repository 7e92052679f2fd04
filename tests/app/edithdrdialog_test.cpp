// The header definition editor driven as a user would: the grids, the
// editing / changed / unchanged states, Update's checks, new and delete,
// inserting a reference, and Apply into the global definition sets, seen by
// an open file and harmless to a search running in the background.
#include "edithdrdialog.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

#include "../seis/seisfixture.h"
#include "dlgtest.h"
#include "hdrdef.h"
#include "sgyfile.h"
#include "jobs.h"

using namespace dlgtest;

namespace {

// Item texts of the format chooser, in combo order; index 7 selects an expression instead of a
// binary format.
const char* const kFormats[8] = {"Integer 8-bit",     "Integer 16-bit",    "Unsigned Integer 16-bit",
                                 "Integer 32-bit",    "IEEE Float 32-bit", "IEEE Float 64-bit",
                                 "IBM  Float 32-bit", "Expression"};

// Buttons and grid as the user sees them.
struct State {
    // In order: grid enabled, Update shown, Apply shown, Apply usable, Close shown, Close usable,
    // set chooser enabled.
    bool grid, update, apply, applyOn, close, closeOn, set;
    bool operator==(const State& o) const
    {
        return grid == o.grid && update == o.update && apply == o.apply && applyOn == o.applyOn && close == o.close &&
               closeOn == o.closeOn && set == o.set;
    }
};
// Lets gtest print a State when an EXPECT_EQ on states fails.
std::ostream& operator<<(std::ostream& os, const State& s)
{
    return os << "grid " << s.grid << " update " << s.update << " apply " << s.apply << "/" << s.applyOn << " close "
              << s.close << "/" << s.closeOn << " set " << s.set;
}
// Nothing pending: the grid and set chooser work, Update and Apply are hidden, and Close is
// usable.
const State kUnchanged{true, false, false, false, true, true, true};
// Rows differ from the set: Apply is shown and usable, while Close is hidden and the set chooser
// is locked until Apply or Cancel Changes.
const State kChanged{true, false, true, true, false, false, false};
// Fields edited, starting from the unchanged state: the grid is locked, Update is shown, and Close
// is visible but disabled.
const State kEditingFromUnchanged{false, true, false, false, true, false, true};
// Fields edited, starting from the changed state: Apply stays visible but disabled until Update.
const State kEditingFromChanged{false, true, true, false, false, false, false};

// The dialog edits the process-wide TraceHdrsSet, so each test saves sets 1 and 2 and the current
// key, then puts them back. Tests that loop over cases call TearDown and SetUp themselves between
// cases to start from clean sets.
class EditHdrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedKey = TraceHdrsSet.curKey;
        for (int key : {1, 2})
            saved[key] = TraceHdrsSet.sets[key];
        TraceHdrsSet.curKey = 1;
    }
    void TearDown() override
    {
        // The dialog goes first, so that it cannot touch the sets while they are being restored.
        dlg.reset();
        // Back into the same list objects: open files keep pointers to them.
        for (int key : {1, 2}) {
            TraceHdrsSet.sets[key].list = saved[key].list;
            TraceHdrsSet.sets[key].index = saved[key].index;
            TraceHdrsSet.sets[key].kind = saved[key].kind;
        }
        TraceHdrsSet.curKey = savedKey;
    }

    // Adds a definition whose description is its name plus " field". The default origin is 1, a
    // user definition. If append refuses the definition, the test fails.
    static void addDef(int key, const QString& name, int pos, int fmt, const QString& expr = QString(), int origin = 1)
    {
        TrHdrDef d(name, name + " field", fmt, pos, true);
        d.origin = origin;
        d.expr.setExprString(expr);
        ASSERT_TRUE(TraceHdrsSet.sets[key].append(d)) << name.toStdString();
    }
    // Origin 0 marks the built-in definitions, so this returns only the rows that were added or
    // kept by the user.
    static QStringList userNames(int key)
    {
        QStringList out;
        for (const TrHdrDef& d : TraceHdrsSet.sets[key].list)
            if (d.origin != 0)
                out << d.name;
        return out;
    }

    // The spy is attached before show(), so every changedEvent from the first display on is
    // counted.
    void open()
    {
        dlg = buildQuietly<EditHdrDialog>();
        spy = std::make_unique<QSignalSpy>(dlg.get(), &EditHdrDialog::changedEvent);
        showQuietly(dlg.get());
    }
    template <class W>
    W* w(const char* name) { return child<W>(dlg.get(), name); }
    QPushButton* button(const char* name) { return w<QPushButton>(name); }
    QLineEdit* line(const char* name) { return w<QLineEdit>(name); }
    QComboBox* formats() { return w<QComboBox>("cbForm"); }
    QPlainTextEdit* exprEdit() { return w<QPlainTextEdit>("txtExpr"); }
    QString error() { return w<QLabel>("lbErr")->text(); }
    // The state is read from the widgets, not from dialog members, so it reflects exactly what the
    // user could press.
    State state()
    {
        // A hidden button counts as not usable.
        auto usable = [](QPushButton* b) { return !b->isHidden() && b->isEnabled(); };
        return State{dlg->hdrGrid->isEnabled(),       !button("btnUpdate")->isHidden(),
                     !button("btnApply")->isHidden(), usable(button("btnApply")),
                     !button("btnClose")->isHidden(), usable(button("btnClose")),
                     w<QComboBox>("cbSet")->isEnabled()};
    }
    // Tab 0 holds position and format, tab 1 the expression.
    void toTab(int i) { switchTab(w<QTabWidget>("tabMode"), i); }

    std::map<int, TrHdrDefList> saved;
    int savedKey = 1;
    std::unique_ptr<EditHdrDialog> dlg;
    std::unique_ptr<QSignalSpy> spy;
};

// Pins the layout, labels, colours, icons and initial state of a freshly shown dialog against the
// dialog's form.
TEST_F(EditHdrTest, FormAsBuilt)
{
    open();
    EXPECT_EQ(dlg->windowTitle(), "Dialog");
    EXPECT_EQ(dlg->size(), QSize(726, 618));
    QComboBox* cb = formats();
    ASSERT_EQ(cb->count(), 8);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(cb->itemText(k), kFormats[k]);
    EXPECT_TRUE(cb->isEditable());
    QComboBox* sets = w<QComboBox>("cbSet");
    ASSERT_EQ(sets->count(), 2);
    EXPECT_EQ(sets->itemText(0), "SEG-Y / SU");
    EXPECT_EQ(sets->itemText(1), "CST");
    EXPECT_FALSE(sets->isEditable());
    for (MyStringTable* g : {dlg->hdrGrid, dlg->insGrid}) {
        EXPECT_EQ(g->ColCount(), 2);
        EXPECT_EQ(g->ColLabel(0), "Name");
        EXPECT_EQ(g->ColLabel(1), "Description");
        EXPECT_EQ(g->ColWidth(0), 65);
        // Column 1 reports width 0 while column 0 is fixed at 65.
        EXPECT_EQ(g->ColWidth(1), 0);
        EXPECT_TRUE(g->verticalHeader()->isHidden());
    }
    EXPECT_EQ(dlg->hdrGrid->parentWidget()->objectName(), "hdrsBox");
    EXPECT_EQ(dlg->insGrid->parentWidget()->objectName(), "frmHdrs");
    EXPECT_EQ(w<QGroupBox>("hdrsBox")->title(), "Select Header");
    EXPECT_EQ(w<QTabWidget>("tabMode")->tabText(0), "Position / Format");
    EXPECT_EQ(w<QTabWidget>("tabMode")->tabText(1), "Expressioin");
    QLabel* err = w<QLabel>("lbErr");
    EXPECT_EQ(err->text(), "");
    EXPECT_EQ(err->palette().color(QPalette::Active, QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(err->palette().color(QPalette::Inactive, QPalette::WindowText), QColor(255, 0, 0));
    // Errors show red when the label is enabled and grey when it is disabled.
    EXPECT_EQ(err->palette().color(QPalette::Disabled, QPalette::WindowText), QColor(120, 120, 120));
    EXPECT_EQ(button("btnAddItem")->size(), QSize(25, 25));
    EXPECT_EQ(button("btnAddItem")->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(button("btnApply")->text(), "Apply Changes");
    EXPECT_EQ(button("btnDiscard")->text(), "Cancel Changes");
    // Reset stays hidden until there is an edit to undo.
    EXPECT_TRUE(button("btnReset")->isHidden());
    EXPECT_EQ(state(), kUnchanged);
    EXPECT_EQ(dlg->curSet, 1);
    EXPECT_TRUE(showsIcon(button("btnAddItem"), ":/images/add_item.png"));
    EXPECT_TRUE(showsIcon(button("btnDelItem"), ":/images/delete_item.png"));
    EXPECT_TRUE(showsIcon(button("insBtn"), ":/images/ToLeft.png"));
    EXPECT_FALSE(button("btnAddItem")->autoDefault());
    EXPECT_FALSE(button("insBtn")->autoDefault());
}

// The upper grid lists only the non-built-in rows of the current set. Tag(row, 0) holds the
// position, Tag(row, 1) the format code, and Data(row, 1) the expression.
TEST_F(EditHdrTest, ShowFillsBothGridsFromTheSetInUse)
{
    addDef(1, "u1", 181, 4);
    addDef(1, "s1", 185, 14, QString(), 2);
    addDef(1, "e1", 1, -1, "H(21,4)+1");
    addDef(2, "c1", 250, 2);
    open();
    EXPECT_EQ(column0(dlg->hdrGrid), QStringList({"u1", "s1", "e1"}));
    EXPECT_EQ(dlg->hdrGrid->Tag(1, 0), 185);
    EXPECT_EQ(dlg->hdrGrid->Tag(1, 1), 14);
    EXPECT_EQ(dlg->hdrGrid->Cell(1, 1), "s1 field");
    EXPECT_EQ(dlg->hdrGrid->Data(2, 1), "H(21,4)+1");
    EXPECT_EQ(dlg->hdrGrid->Data(0, 1), "");
    // The insert grid holds just the built-ins: the set's size minus the three rows added above.
    const int builtins = int(TraceHdrsSet.sets[1].list.size()) - 3;
    EXPECT_EQ(dlg->insGrid->RowCount(), builtins);
    EXPECT_EQ(dlg->insGrid->Cell(0, 0), TraceHdrsSet.sets[1].list[0].name);

    // A row is loaded into the fields.
    clickRow(dlg->hdrGrid, 1);
    EXPECT_EQ(line("edName")->text(), "s1");
    EXPECT_EQ(line("edDesc")->text(), "s1 field");
    EXPECT_EQ(line("edPos")->text(), "185");
    // Format code 14 loads as combo index 4.
    EXPECT_EQ(formats()->currentIndex(), 4);
    clickRow(dlg->hdrGrid, 2);
    // An expression row, with format code -1, loads as index 7, "Expression".
    EXPECT_EQ(formats()->currentIndex(), 7);
    EXPECT_EQ(exprEdit()->toPlainText(), "H(21,4)+1");
    EXPECT_EQ(state(), kUnchanged);

    // Show reads TraceHdrsSet.curKey again, so switching the key between showings switches both
    // grids to set 2.
    dlg->close();
    TraceHdrsSet.curKey = 2;
    dlg->show();
    EXPECT_EQ(dlg->curSet, 2);
    EXPECT_EQ(w<QComboBox>("cbSet")->currentIndex(), 1);
    EXPECT_EQ(column0(dlg->hdrGrid), QStringList({"c1"}));
    EXPECT_EQ(dlg->insGrid->RowCount(), int(TraceHdrsSet.sets[2].list.size()) - 1);
    // The user's own choice of set.
    choose(w<QComboBox>("cbSet"), 0);
    EXPECT_EQ(dlg->curSet, 1);
    EXPECT_EQ(column0(dlg->hdrGrid), QStringList({"u1", "s1", "e1"}));
}

TEST_F(EditHdrTest, NewDefinitionTakesTheFirstFreeName)
{
    // The new name is "new" followed by the lowest number not yet used by a row. "new1" and "new3"
    // give "new2". The check is case-sensitive, so "New1" does not block "new1".
    struct Case {
        QStringList present;
        const char* expected;
    } cases[] = {{{}, "new1"}, {{"new1", "new3"}, "new2"}, {{"new2"}, "new1"}, {{"new1", "new2"}, "new3"},
                 {{"New1"}, "new1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Resets the global sets between cases.
        TearDown();
        SetUp();
        for (const QString& n : c.present)
            addDef(1, n, 1, 2);
        open();
        click(button("btnAddItem"));
        const int row = dlg->hdrGrid->RowCount() - 1;
        EXPECT_EQ(row, c.present.size());
        EXPECT_EQ(dlg->hdrGrid->Cell(row, 0), c.expected);
        EXPECT_EQ(dlg->hdrGrid->Cell(row, 1), c.expected);
        // A new row starts at position 1 with format code 2, which is "Integer 16-bit".
        EXPECT_EQ(dlg->hdrGrid->Tag(row, 0), 1);
        EXPECT_EQ(dlg->hdrGrid->Tag(row, 1), 2);
        EXPECT_EQ(dlg->hdrGrid->Data(row, 1), "");
        EXPECT_EQ(dlg->hdrGrid->curRow(), row);
        EXPECT_EQ(line("edName")->text(), c.expected);
        EXPECT_EQ(line("edPos")->text(), "1");
        EXPECT_EQ(formats()->currentText(), "Integer 16-bit");
        EXPECT_EQ(state(), kChanged);
        EXPECT_EQ(userNames(1), c.present); // nothing reaches the set before Apply
    }
}

// Row 1 ("x") of the set is edited and Update pressed.
TEST_F(EditHdrTest, UpdateChecksNamePositionAndExpression)
{
    // Position limits follow pos + size - 1 <= record length. Set 1's record is 240 bytes: a
    // 4-byte field may start at 237 but not 238, and an 8-byte one at 233. Set 2's record is 256
    // bytes: 253 and 249. An expression counts as size -1, so it may start as far as 242 in set 1
    // and 258 in set 2.
    const int kKeep = -2; // leave the format chooser as loaded
    // format is a combo index; storedFmt is the code Update writes, for example index 3 becomes
    // code 4, index 5 code 18 and index 0 code 1.
    struct Case {
        int set;
        const char* name;
        const char* pos;
        int format;
        const char* expr; // nullptr: not touched
        const char* message;
        const char* storedName = "";
        int storedFmt = 0;
        const char* storedExpr = "";
    } cases[] = {
        {1, "x", "237", 3, nullptr, "", "x", 4, ""},
        {1, "x", "238", 3, nullptr, "Illegal Position value"},
        {1, "x", "233", 5, nullptr, "", "x", 18, ""},
        {1, "x", "234", 5, nullptr, "Illegal Position value"},
        {1, "x", "240", 0, nullptr, "", "x", 1, ""},
        {1, "x", "241", 0, nullptr, "Illegal Position value"},
        {2, "x", "253", 3, nullptr, "", "x", 4, ""},
        {2, "x", "254", 3, nullptr, "Illegal Position value"},
        {2, "x", "249", 5, nullptr, "", "x", 18, ""},
        {2, "x", "250", 5, nullptr, "Illegal Position value"},
        {1, "x", "242", 7, nullptr, "", "x", -1, ""},
        {1, "x", "243", 7, nullptr, "Illegal Position value"},
        {2, "x", "258", 7, nullptr, "", "x", -1, ""},
        {2, "x", "259", 7, nullptr, "Illegal Position value"},
        {1, "x", "0", 3, nullptr, "Illegal Position value"},
        {1, "x", "-4", 3, nullptr, "Illegal Position value"},
        {1, "x", "12a", 3, nullptr, "Illegal Position value"},
        {1, "x", "", 3, nullptr, "Illegal Position value"},
        {1, "x", "99999999999", 7, nullptr, "Illegal Position value"},
        {1, "cdp", "5", 3, nullptr, "Duplicate item name"},
        {1, "CDP", "5", 3, nullptr, "", "CDP", 4, ""},
        {1, " y ", "5", 3, nullptr, "", "y", 4, ""},
        {1, "", "5", 3, nullptr, "", "", 4, ""},
        {1, "x", "5", kKeep, "H(1,4)+", "Bad expression"},
        {1, "x", "5", kKeep, " H(1,4)*2 ", "", "x", -1, "H(1,4)*2"},
        {1, "x", "5", kKeep, "", "", "x", 4, ""},
    };
    // Names are compared with the grid's rows case-sensitively, so "cdp" clashes but "CDP" passes
    // Update. Names and expressions are trimmed, and an empty name is accepted at this stage. An
    // empty expression keeps the row's own format code 4.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "set " << c.set << " name '" << c.name << "' pos '" << c.pos << "' format "
                                        << c.format << " expr " << (c.expr ? c.expr : "-"));
        TearDown();
        SetUp();
        // Row 0 is "cdp"; row 1, "x" at position 9 with code 4, is the row that gets edited.
        addDef(c.set, "cdp", 1, 2);
        addDef(c.set, "x", 9, 4);
        TraceHdrsSet.curKey = c.set;
        open();
        clickRow(dlg->hdrGrid, 1);
        typeLine(line("edName"), c.name);
        typeLine(line("edPos"), c.pos);
        if (c.format != kKeep)
            choose(formats(), c.format);
        if (c.expr) {
            toTab(1);
            typeText(exprEdit(), c.expr);
        }
        // All typing must have entered the editing state before Update is pressed.
        ASSERT_EQ(state(), kEditingFromUnchanged);
        click(button("btnUpdate"));
        EXPECT_EQ(error(), c.message);
        // On a rejection the grid row keeps its old values and the dialog stays in editing, so the
        // user can correct the fields.
        if (*c.message) {
            EXPECT_EQ(column0(dlg->hdrGrid), QStringList({"cdp", "x"}));
            EXPECT_EQ(dlg->hdrGrid->Tag(1, 0), 9);
            EXPECT_EQ(dlg->hdrGrid->Tag(1, 1), 4);
            EXPECT_EQ(state(), kEditingFromUnchanged);
            continue;
        }
        EXPECT_EQ(dlg->hdrGrid->Cell(1, 0), c.storedName);
        // The position is stored as a number: "237" becomes Tag 237.
        EXPECT_EQ(dlg->hdrGrid->Tag(1, 0), QString(c.pos).toLong());
        EXPECT_EQ(dlg->hdrGrid->Tag(1, 1), c.storedFmt);
        EXPECT_EQ(dlg->hdrGrid->Data(1, 1), c.storedExpr);
        EXPECT_EQ(state(), kChanged);
    }
}

// An unknown code 3 selects no combo item (index -1) and is stored as -1. Its size counts as -1,
// so position 242 fits the 240-byte record: 242 - 1 - 1 = 240.
TEST_F(EditHdrTest, RowWithoutAKnownFormatCountsSizeMinusOne)
{
    addDef(1, "odd", 10, 3); // a code none of the seven, as the settings may hold
    open();
    clickRow(dlg->hdrGrid, 0);
    EXPECT_EQ(formats()->currentIndex(), -1);
    typeLine(line("edPos"), "242");
    click(button("btnUpdate"));
    EXPECT_EQ(error(), "");
    EXPECT_EQ(dlg->hdrGrid->Tag(0, 0), 242);
    EXPECT_EQ(dlg->hdrGrid->Tag(0, 1), -1);
}

TEST_F(EditHdrTest, DeleteMovesToTheNextRow)
{
    struct Case {
        int rows, del;
        QStringList left;
        int current;
    } cases[] = {
        {5, 2, {"a", "b", "d", "e"}, 3},
        {5, 3, {"a", "b", "c", "e"}, 3},
        {5, 4, {"a", "b", "c", "d"}, 3},
        {5, 0, {"b", "c", "d", "e"}, 1},
        {1, 0, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, delete " << c.del);
        TearDown();
        SetUp();
        const QStringList names({"a", "b", "c", "d", "e"});
        for (int k = 0; k < c.rows; ++k)
            addDef(1, names[k], 1 + k, 2);
        open();
        clickRow(dlg->hdrGrid, c.del);
        click(button("btnDelItem"));
        EXPECT_EQ(column0(dlg->hdrGrid), c.left);
        EXPECT_EQ(dlg->hdrGrid->curRow(), c.current);
        if (c.current >= 0) {
            EXPECT_EQ(line("edName")->text(), c.left[c.current]);
        }
        EXPECT_EQ(state(), kChanged);
        // Delete without a current row does nothing more.
        if (c.current < 0) {
            click(button("btnDelItem"));
            EXPECT_EQ(dlg->hdrGrid->RowCount(), 0);
        }
    }
}

// insBtn inserts "H(pos,fmt)" built from the chosen built-in at the text cursor. With the cursor
// moved Home before "+1", FFID at position 9, format 4, gives "H(9,4)+1".
TEST_F(EditHdrTest, InsertReferenceAtTheCursor)
{
    addDef(1, "e", 1, 2);
    open();
    clickRow(dlg->hdrGrid, 0);
    EXPECT_EQ(w<QGroupBox>("hdrsBox")->title(), "Select Header");
    toTab(1);
    EXPECT_EQ(w<QGroupBox>("hdrsBox")->title(), "Insert Header to expression");
    typeText(exprEdit(), "+1");
    QTest::keyClick(exprEdit(), Qt::Key_Home);
    const int row = column0(dlg->insGrid).indexOf("FFID");
    ASSERT_GE(row, 0);
    ASSERT_EQ(dlg->insGrid->Tag(row, 0), 9);
    ASSERT_EQ(dlg->insGrid->Tag(row, 1), 4);
    clickRow(dlg->insGrid, row);
    click(button("insBtn"));
    EXPECT_EQ(exprEdit()->toPlainText(), "H(9,4)+1");
    // Any non-empty expression switches the format chooser to "Expression".
    EXPECT_EQ(formats()->currentIndex(), 7);
    EXPECT_EQ(error(), "");
    EXPECT_EQ(state(), kEditingFromUnchanged);
    click(button("btnUpdate"));
    EXPECT_EQ(dlg->hdrGrid->Data(0, 1), "H(9,4)+1");
    EXPECT_EQ(dlg->hdrGrid->Tag(0, 1), -1);
    toTab(0);
    // Back on tab 0 the group box title is different from the one shown before the switch.
    EXPECT_EQ(w<QGroupBox>("hdrsBox")->title(), "Select Header to edit");
}

// The expression is checked on every keystroke. The partial "H(1," is already flagged, and the
// error clears once it is complete. Emptying the text restores the row's own code 2, which is
// combo index 1.
TEST_F(EditHdrTest, BadExpressionShowsWhileTyping)
{
    addDef(1, "e", 1, 2);
    open();
    clickRow(dlg->hdrGrid, 0);
    toTab(1);
    QTest::keyClicks(exprEdit(), "H(1,");
    EXPECT_EQ(error(), "Bad expression");
    EXPECT_EQ(formats()->currentIndex(), 7);
    QTest::keyClicks(exprEdit(), "4)");
    EXPECT_EQ(error(), "");
    // Emptied again: the row's own format comes back.
    typeText(exprEdit(), "");
    EXPECT_EQ(formats()->currentIndex(), 1);
    EXPECT_EQ(state(), kEditingFromUnchanged);
}

// The states as the user walks through them.
TEST_F(EditHdrTest, StatesOfTheButtons)
{
    addDef(1, "u1", 181, 4);
    addDef(1, "u2", 185, 4);
    open();
    // Each step runs in order against the state left by the steps before it. Reset returns the
    // fields to the loaded row. Typing with no current row is ignored. Cancel Changes reverts the
    // grid to the set, undoing the "u9" rename and the format update.
    struct Step {
        const char* what;
        std::function<void()> act;
        State expected;
    };
    const std::vector<Step> steps = {
        {"typing without a current row", [&] { typeLine(line("edName"), "zz"); }, kUnchanged},
        {"row chosen", [&] { clickRow(dlg->hdrGrid, 0); }, kUnchanged},
        {"description typed", [&] { QTest::keyClicks(line("edDesc"), "!"); }, kEditingFromUnchanged},
        {"reset", [&] { click(button("btnReset")); }, kUnchanged},
        {"format chosen alone", [&] { choose(formats(), 1); }, kEditingFromUnchanged},
        {"update", [&] { click(button("btnUpdate")); }, kChanged},
        {"position typed", [&] { typeLine(line("edPos"), "7"); }, kEditingFromChanged},
        {"reset", [&] { click(button("btnReset")); }, kChanged},
        {"name typed", [&] { typeLine(line("edName"), "u9"); }, kEditingFromChanged},
        {"new while editing", [&] { click(button("btnAddItem")); }, kEditingFromChanged},
        {"update", [&] { click(button("btnUpdate")); }, kChanged},
        {"cancel changes", [&] { click(button("btnDiscard")); }, kUnchanged},
        {"new", [&] { click(button("btnAddItem")); }, kChanged},
        {"apply", [&] { click(button("btnApply")); }, kUnchanged},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(state(), s.expected) << s.what;
    }
    // Only the final Apply emits changedEvent.
    EXPECT_EQ(spy->count(), 1);
    // Cancel Changes took back the updates before it.
    EXPECT_EQ(userNames(1), QStringList({"u1", "u2", "new1"}));
    EXPECT_EQ(TraceHdrsSet.sets[1].list[TraceHdrsSet.sets[1].index["u1"]].fmt, 4);
    EXPECT_EQ(TraceHdrsSet.sets[1].list[TraceHdrsSet.sets[1].index["u1"]].pos, 181);
}

// A format chosen alone is taken by Update and Apply.
TEST_F(EditHdrTest, FormatChangeAloneIsKept)
{
    // Choosing a format alone enters editing; Update then stores combo index 4 as code 14, and
    // Apply carries it into the set.
    addDef(1, "u1", 181, 4);
    open();
    clickRow(dlg->hdrGrid, 0);
    choose(formats(), 4);
    ASSERT_FALSE(button("btnUpdate")->isHidden());
    click(button("btnUpdate"));
    click(button("btnApply"));
    const TrHdrDefList& l = TraceHdrsSet.sets[1];
    EXPECT_EQ(l.list[l.index["u1"]].fmt, 14);
}

// Delete removes the current row even when its fields were edited. It loads the next row, and the
// dialog stays in editing, now counted from the changed state.
TEST_F(EditHdrTest, DeleteInTheEditingStateLoadsTheNextRowAndStaysEditing)
{
    addDef(1, "u1", 181, 4);
    addDef(1, "u2", 185, 2);
    open();
    clickRow(dlg->hdrGrid, 0);
    typeLine(line("edName"), "typed");
    click(button("btnDelItem"));
    EXPECT_EQ(column0(dlg->hdrGrid), QStringList({"u2"}));
    EXPECT_EQ(line("edName")->text(), "u2");
    EXPECT_EQ(line("edPos")->text(), "185");
    EXPECT_EQ(state(), kEditingFromChanged);
}

// Reshowing keeps a current row above 0. With row 0 current, no row is loaded after reshowing: the
// name field keeps stale text, and typing into it does not start editing. Closing with unapplied
// rows reloads the grid from the set but keeps the changed state until Cancel Changes.
TEST_F(EditHdrTest, ShowAgainKeepsARowAboveZeroAndTheChangedState)
{
    addDef(1, "u1", 181, 4);
    addDef(1, "u2", 185, 2);
    open();
    clickRow(dlg->hdrGrid, 1);
    dlg->close();
    dlg->show();
    EXPECT_EQ(dlg->hdrGrid->curRow(), 1);
    EXPECT_EQ(line("edName")->text(), "u2");
    clickRow(dlg->hdrGrid, 0);
    dlg->close();
    dlg->show();
    // No row is loaded: typing changes nothing.
    EXPECT_NE(line("edName")->text(), "");
    QTest::keyClicks(line("edName"), "q");
    EXPECT_EQ(state(), kUnchanged);
    EXPECT_EQ(column0(dlg->hdrGrid), QStringList({"u1", "u2"}));

    // Closed by the title bar with changes not applied: the set's rows come
    // back, the changed state stays.
    click(button("btnAddItem"));
    dlg->close();
    EXPECT_FALSE(dlg->isVisible());
    dlg->show();
    EXPECT_EQ(column0(dlg->hdrGrid), QStringList({"u1", "u2"}));
    EXPECT_EQ(state(), kChanged);
    click(button("btnDiscard"));
    EXPECT_EQ(state(), kUnchanged);
    click(button("btnClose"));
    EXPECT_FALSE(dlg->isVisible());
    // No Apply happened, so no changedEvent was emitted.
    EXPECT_EQ(spy->count(), 0);
}

// Apply writes the built-ins first in their order, followed by the grid's rows in grid order. Rows
// with a blank name or a built-in's name ("CDP") are dropped, and the built-in CDP keeps position
// 21 and code 4. Every kept user row gets origin 1, even s1, which had origin 2. The index is
// rebuilt to match the list.
TEST_F(EditHdrTest, ApplyRebuildsTheSetBuiltInsFirstDroppingBlankAndTakenNames)
{
    addDef(1, "s1", 181, 4, QString(), 2);
    addDef(1, "u1", 185, 2);
    TrHdrDefList* const target = &TraceHdrsSet.sets[1];
    QStringList builtins;
    for (const TrHdrDef& d : target->list)
        if (d.origin == 0)
            builtins << d.name;
    open();
    // A row named like a built-in, a blank row and an expression row.
    struct Row {
        const char* name;
        const char* expr;
    } rows[] = {{"CDP", nullptr}, {"", nullptr}, {"e1", "H(21,4)*2"}};
    for (const Row& r : rows) {
        click(button("btnAddItem"));
        typeLine(line("edName"), r.name);
        if (r.expr) {
            toTab(1);
            typeText(exprEdit(), r.expr);
            toTab(0);
        }
        click(button("btnUpdate"));
        ASSERT_EQ(error(), "");
    }
    EXPECT_EQ(column0(dlg->hdrGrid), QStringList({"s1", "u1", "CDP", "", "e1"}));
    click(button("btnApply"));
    EXPECT_EQ(spy->count(), 1);
    EXPECT_EQ(state(), kUnchanged);

    // The same TrHdrDefList object is refilled, not replaced, so pointers held by open files see
    // the new definitions.
    ASSERT_EQ(&TraceHdrsSet.sets[1], target);
    QStringList names;
    for (const TrHdrDef& d : target->list)
        names << d.name;
    EXPECT_EQ(names, builtins + QStringList({"s1", "u1", "e1"}));
    EXPECT_EQ(target->kind, 1);
    ASSERT_EQ(target->index.size(), target->list.size());
    for (int k = 0; k < target->list.size(); ++k) {
        const TrHdrDef& d = target->list[k];
        EXPECT_EQ(target->index.value(d.name, -1), k);
        EXPECT_EQ(d.origin, k < builtins.size() ? 0 : 1) << d.name.toStdString();
    }
    const TrHdrDef& cdp = target->list[target->index["CDP"]];
    EXPECT_EQ(cdp.pos, 21);
    EXPECT_EQ(cdp.fmt, 4);
    const TrHdrDef& e1 = target->list[target->index["e1"]];
    EXPECT_EQ(e1.expr.ExprString(), "H(21,4)*2");
    EXPECT_FALSE(e1.expr.Error());
    EXPECT_EQ(e1.fmt, -1);
    const TrHdrDef& s1 = target->list[target->index["s1"]];
    EXPECT_EQ(s1.pos, 181);
    EXPECT_EQ(s1.desc, "s1 field");
    // The other set is untouched.
    EXPECT_EQ(TraceHdrsSet.sets[2].list.size(), saved[2].list.size());

    // Apply without changes does nothing.
    click(button("btnApply"));
    EXPECT_EQ(spy->count(), 1);
}

// A SEG-Y file of nt traces of one sample: CDP (bytes 21-24) = 100 * (i + 1),
// bytes 1-4 = i + 1.
std::string writeSgy(const QTemporaryDir& dir, int nt)
{
    fx::Sgy s;
    s.fmt = 5;
    s.ns = 1;
    s.nt = nt;
    s.header = [](int i, unsigned char* h) { fx::put4(h, 21, 100 * (i + 1), 1); };
    // Writes f.sgy into dir; the callers treat an empty returned path as failure.
    return fx::writeFile(dir.filePath("f.sgy"), fx::build(s));
}

// Definitions applied after the file was opened are resolved through the shared set without
// reopening the file. "twice" for trace i gives 200(i + 1) + i + 1, for example 603 for trace 2.
TEST_F(EditHdrTest, AppliedFieldsGiveAnOpenFilesValues)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = writeSgy(dir, 3);
    ASSERT_FALSE(path.empty());
    SgyFile file;
    file.Open(path);
    ASSERT_EQ(file.Nt(), 3);
    EXPECT_LT(file.ThIdx("mycdp"), 0);

    open();
    click(button("btnAddItem"));
    typeLine(line("edName"), "mycdp");
    typeLine(line("edPos"), "21");
    choose(formats(), 3);
    click(button("btnUpdate"));
    click(button("btnAddItem"));
    typeLine(line("edName"), "twice");
    toTab(1);
    typeText(exprEdit(), "H(21,4)*2+N");
    click(button("btnUpdate"));
    ASSERT_EQ(error(), "");
    click(button("btnApply"));

    ASSERT_GE(file.ThIdx("mycdp"), 0);
    ASSERT_GE(file.ThIdx("twice"), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(file.Th(i, "mycdp"), 100.0 * (i + 1)) << i;
        EXPECT_EQ(file.Th(i, "twice"), 200.0 * (i + 1) + i + 1) << i;
        EXPECT_EQ(file.Th(i, "CDP"), 100.0 * (i + 1)) << i;
    }
}

// A search started before Apply goes on with the definitions it started
// with, however often the set is replaced meanwhile.
TEST_F(EditHdrTest, ApplyWhileASearchRuns)
{
    // Sixty thousand traces keep the search busy long enough for several Applies to land while it
    // runs.
    const int nt = 60000;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = writeSgy(dir, nt);
    ASSERT_FALSE(path.empty());
    addDef(1, "mine", 21, 4); // = CDP
    SgyFile file;
    file.Open(path);
    ASSERT_EQ(file.Nt(), nt);

    open();
    clickRow(dlg->hdrGrid, 0);

    // The value sought occurs only in the last trace, so finding nt - 1 shows the search read
    // position 21 throughout.
    const double wanted = 100.0 * nt; // the last trace's CDP
    std::atomic<bool> running{false};
    std::atomic<bool> ended{false};
    int found = -2;
    QString end = "none";
    QObject receiver;
    auto* worker = new TraceFindWorker(&file, 0, "mine", wanted, ">", "=");
    // A direct connection sets the flag in the worker's thread, without waiting for the main event
    // loop.
    QObject::connect(worker, &Worker::eprogr, worker, [&](int pers, QString) { if (pers >= 1) running = true; },
                     Qt::DirectConnection);
    // These handlers live in the main thread and run only while events are processed, in qWaitFor
    // or processEvents.
    QObject::connect(worker, &TraceFindWorker::efind, &receiver, [&](int i) { found = i; });
    QObject::connect(worker, &Worker::efin, &receiver, [&](QString rc) {
        end = rc;
        ended = true;
    });
    QPointer<QThread> thread = startJob(worker);
    // The loop starts once the search has reported progress, or has already ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return running.load() || ended.load(); }, 20000));

    // Move the field between bytes 1 and 21 and apply, again and again, while
    // the search reads it.
    int applies = 0, appliedWhileRunning = 0;
    // Between 2 and 200 Applies run, stopping once the search has ended. Even k moves the field to
    // 1, odd k to 21.
    for (int k = 0; k < 200 && (k < 2 || !ended); ++k) {
        const bool wasRunning = !ended;
        typeLine(line("edPos"), k % 2 ? "21" : "1");
        click(button("btnUpdate"));
        click(button("btnApply"));
        ++applies;
        appliedWhileRunning += wasRunning ? 1 : 0;
        // After Apply no row is loaded, so row 0 is chosen again for the next edit.
        clickRow(dlg->hdrGrid, 0);
        QCoreApplication::processEvents();
    }
    // QPointer turns null once the job's thread object has been deleted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.load() && thread.isNull(); }, 60000));
    stopJobsUsing(&file);
    // Each Apply in the loop emitted exactly one changedEvent.
    EXPECT_EQ(spy->count(), applies);
    EXPECT_EQ(end, "");
    EXPECT_EQ(found, nt - 1);
    std::cout << "applied " << appliedWhileRunning << " of " << applies << " times while the search ran\n";

    // Read with the old bytes 1-4 no trace would hold the value searched for.
    // The open file itself sees the last change applied.
    const TrHdrDef& mine = TraceHdrsSet.sets[1].list[TraceHdrsSet.sets[1].index["mine"]];
    // The set ends with whichever position was applied last. At position 1, writeSgy's layout puts
    // nt in the last trace; at 21, that trace holds the CDP value sought.
    const double expectLast = mine.pos == 1 ? double(nt) : wanted;
    EXPECT_EQ(file.Th(nt - 1, "mine"), expectLast);
}

} // namespace
