// The View tab of the trace-header pane on the real window: the chooser and
// the value table's columns, cell texts, first and last row, and the search
// by header value with its worker.
#include "hdrtest.h"

#include <QAbstractItemView>
#include <QPushButton>
#include <QStyleOptionComboBox>

#include <climits>

using namespace hdrtest;

namespace {

// FFID (bytes 9-12) rises by 2 from 100; CDP (21-24) is 7 on every trace
// but 11 and 12, which hold 8.
void knownValues(int i, unsigned char* h)
{
    put4(h, 9, 100 + 2 * i);
    put4(h, 21, i == 11 || i == 12 ? 8 : 7);
}

class HdrView : public WindowTest {
protected:
    void openKnown(int nt = 50)
    {
        file = sgyFile("known.sgy", nt, 4, knownValues);
        ASSERT_FALSE(file.isEmpty());
        open(file);
        ASSERT_EQ(w->sfile()->Nt(), nt);
    }

    void check(const QString& name) { clickCheck(*form.hdrListCkGrid, rowOf(name)); }

    // Runs one search from the View tab as the user would and waits for its
    // end.
    void search(QAbstractButton* button, const QString& hdr, const QString& sign, const QString& value)
    {
        form.cbSidx->setCurrentText(hdr);
        form.cbSsign->setCurrentText(sign);
        typeInto(form.cbSval, value);
        click(button);
        ASSERT_TRUE(waitFor([&] { return !jobsRunning(w->sfile()) && !form.btnSstop->isEnabled(); }));
        QCoreApplication::processEvents();
    }

    QString file;
};

TEST_F(HdrView, CheckedRowsMakeTheColumnsAndTheSearchHeaders)
{
    openKnown();
    check("CDP");
    check("FFID");
    // Columns follow the chooser's order, not the order of the clicks.
    EXPECT_EQ(labels(*form.hdrListDtGrid), QStringList({"Trace#", "FFID", "CDP"}));
    EXPECT_EQ(items(form.cbSidx), QStringList({"Trace#", "FFID", "CDP"}));
    EXPECT_EQ(form.hdrListDtGrid->colTag(1), w->sfile()->ThIdx("FFID"));
    EXPECT_EQ(form.hdrListDtGrid->colTag(2), w->sfile()->ThIdx("CDP"));
    EXPECT_EQ(probe.hdrsTabSet().lists[1], CkList({"FFID", "CDP"}));

    form.cbSidx->setCurrentText("CDP");
    EXPECT_EQ(form.lbElab->text(), "CDP");
    check("SP");
    EXPECT_EQ(labels(*form.hdrListDtGrid), QStringList({"Trace#", "FFID", "SP", "CDP"}));
    EXPECT_EQ(form.cbSidx->currentText(), "CDP");
    EXPECT_TRUE(form.btnSfwd->isEnabled());

    check("FFID");  // off again
    EXPECT_EQ(labels(*form.hdrListDtGrid), QStringList({"Trace#", "SP", "CDP"}));
    EXPECT_EQ(items(form.cbSidx), QStringList({"Trace#", "SP", "CDP"}));
    EXPECT_EQ(form.cbSidx->currentText(), "CDP");

    // Unchecking the search header itself falls back to the trace number.
    check("CDP");
    EXPECT_EQ(form.cbSidx->currentText(), "Trace#");
    EXPECT_EQ(form.lbElab->text(), "Trace#");
    EXPECT_FALSE(form.btnSfwd->isEnabled());
    EXPECT_FALSE(form.btnSbkw->isEnabled());
    EXPECT_TRUE(form.btnSbin->isEnabled());

    // A file opened later shows the names that were left checked.
    open(sgyFile("other.sgy", 3, 4, knownValues));
    EXPECT_EQ(labels(*form.hdrListDtGrid), QStringList({"Trace#", "SP"}));
    EXPECT_EQ(form.hdrListCkGrid->Check(rowOf("SP"), 0), int(Qt::Checked));
    EXPECT_EQ(form.hdrListCkGrid->Check(rowOf("CDP"), 0), int(Qt::Unchecked));
}

TEST_F(HdrView, CheckAllAndNone)
{
    openKnown();
    const int n = w->sfile()->ThCount();
    ASSERT_EQ(n, 77);
    ASSERT_EQ(form.hdrListCkGrid->RowCount(), 76);
    ASSERT_EQ(form.trcHdrGrid->RowCount(), 76);
    EXPECT_EQ(form.hdrListCkGrid->Cell(rowOf("CDP"), 1), "21-24");
    EXPECT_EQ(form.trcHdrGrid->Cell(rowOf("CDP"), 2), "21-24");
    EXPECT_EQ(form.trcHdrGrid->Cell(rowOf("CDP"), 1), w->sfile()->THdef(w->sfile()->ThIdx("CDP"))->desc);

    click(form.btnCkAll);
    EXPECT_EQ(form.hdrListDtGrid->colCount(), 77);
    EXPECT_EQ(form.cbSidx->count(), 77);
    EXPECT_EQ(form.hdrListDtGrid->colLabel(76), w->sfile()->THdef(76)->name);
    EXPECT_EQ(form.hdrListDtGrid->rowCount, 50);

    click(form.btnCkNon);
    EXPECT_EQ(labels(*form.hdrListDtGrid), QStringList({"Trace#"}));
    EXPECT_EQ(items(form.cbSidx), QStringList({"Trace#"}));
    EXPECT_TRUE(probe.hdrsTabSet().lists[1].isEmpty());
}

TEST_F(HdrView, ValueTexts)
{
    struct Case {
        double x;
        const char* text;
    };
    const Case cases[] = {{12.0, "12"}, {12.5, "12.5"}, {1e20, "1e+20"}, {-7.0, "-7"}, {0.0, "0"},
                          {2147483647.0, "2147483647"}, {2147483648.0, "2.14748e+09"}, {-0.25, "-0.25"}};
    for (const Case& c : cases)
        EXPECT_EQ(HdrValueText(c.x), c.text) << c.x;

    // Without a file every cell answers 0.
    EXPECT_EQ(cell(*form.hdrListDtGrid, 3, 0), "0");

    openKnown();
    check("FFID");
    EXPECT_EQ(cell(*form.hdrListDtGrid, 0, 0), "1");
    EXPECT_EQ(cell(*form.hdrListDtGrid, 0, 1), "100");
    EXPECT_EQ(cell(*form.hdrListDtGrid, 49, 0), "50");
    EXPECT_EQ(cell(*form.hdrListDtGrid, 49, 1), "198");
    // A cell asked again (the next paint) sees a value written meanwhile.
    ASSERT_TRUE(w->sfile()->Wh(49, "FFID", -12));
    EXPECT_EQ(cell(*form.hdrListDtGrid, 49, 1), "-12");
    // The grid paints them without a warning.
    const int before = int(warnings().size());
    form.hdrsLstTab->setCurrentIndex(0);
    form.hdrListDtGrid->grab();
    EXPECT_EQ(warnings().mid(before), QStringList());
}

TEST_F(HdrView, TraceNumberSearchGoesStraightToTheRow)
{
    openKnown();
    ASSERT_EQ(form.cbSidx->currentText(), "Trace#");
    typeInto(form.cbSval, "10");
    click(form.btnSbin);
    EXPECT_FALSE(jobsRunning(w->sfile()));
    EXPECT_EQ(form.hdrListDtGrid->curRow, 9);
    EXPECT_FALSE(form.btnSstop->isEnabled());

    // Past the end: the last row.
    typeInto(form.cbSval, "1e9");
    click(form.btnSbin);
    EXPECT_EQ(form.hdrListDtGrid->curRow, 49);

    // There is no trace 0 or below: nothing is searched and nothing moves.
    for (const char* v : {"0", "-3"}) {
        form.msgLabel->setText("");
        typeInto(form.cbSval, v);
        click(form.btnSbin);
        EXPECT_FALSE(jobsRunning(w->sfile())) << v;
        EXPECT_FALSE(form.btnSstop->isEnabled()) << v;
        EXPECT_EQ(status(), "Trace Not Found") << v;
        EXPECT_EQ(form.hdrListDtGrid->curRow, 49) << v;
    }

    // A value that does not read does nothing at all.
    form.msgLabel->setText("kept");
    typeInto(form.cbSval, "ten");
    click(form.btnSbin);
    EXPECT_EQ(status(), "kept");
    EXPECT_EQ(form.hdrListDtGrid->curRow, 49);
    EXPECT_EQ(form.cbSval->findText("ten"), -1);
}

TEST_F(HdrView, SearchesByHeaderValue)
{
    openKnown();
    check("FFID");
    check("CDP");
    struct Case {
        const char* button;  // btnSbin, btnSfwd or btnSbkw
        const char* hdr;
        const char* sign;
        const char* value;
        qint64 from;   // current row before the search
        qint64 found;  // -1: not found
    };
    const Case cases[] = {
        {"btnSbin", "FFID", "=", "140", 0, 20},
        {"btnSbin", "FFID", "=", "141", 3, -1},  // between two stored values
        {"btnSfwd", "FFID", "=", "160", 5, 30},
        {"btnSfwd", "FFID", "=", "110", 30, -1},  // behind the start
        {"btnSbkw", "FFID", "=", "110", 40, 5},
        {"btnSbkw", "FFID", "=", "110", 5, 5},    // the start trace counts
        {"btnSfwd", "FFID", "+", "6", 10, 13},    // 120 + 6
        {"btnSbkw", "FFID", "-", "4", 10, 8},     // 120 - 4
        {"btnSfwd", "CDP", "=", "8", 0, 11},
        {"btnSbkw", "CDP", "=", "8", 40, 12},
        // The sign is handed to the search as shown: "≠" finds the nearest
        // trace whose value differs.
        {"btnSfwd", "CDP", "\u2260", "7", 2, 11},
        {"btnSbkw", "CDP", "\u2260", "7", 40, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + c.hdr + " " + c.sign + " " + c.value);
        form.hdrListDtGrid->setCurCell(c.from, -1);
        form.msgLabel->setText("old");
        QAbstractButton* b = w->findChild<QPushButton*>(c.button);
        ASSERT_NE(b, nullptr);
        form.cbSidx->setCurrentText(c.hdr);
        form.cbSsign->setCurrentText(QString::fromUtf8(c.sign));
        typeInto(form.cbSval, c.value);
        click(b);
        // While it runs only the stop button is on.
        EXPECT_TRUE(form.btnSstop->isEnabled());
        EXPECT_FALSE(form.btnSbin->isEnabled());
        EXPECT_FALSE(form.btnSfwd->isEnabled());
        EXPECT_FALSE(form.btnSbkw->isEnabled());
        ASSERT_TRUE(waitFor([&] { return !form.btnSstop->isEnabled(); }));
        EXPECT_TRUE(form.btnSbin->isEnabled());
        EXPECT_TRUE(form.btnSfwd->isEnabled());
        if (c.found >= 0) {
            EXPECT_EQ(form.hdrListDtGrid->curRow, c.found);
            EXPECT_EQ(status(), "");
        } else {
            EXPECT_EQ(form.hdrListDtGrid->curRow, c.from);
            EXPECT_EQ(status(), "Trace Not Found");
        }
    }
}

TEST_F(HdrView, StoppedSearch)
{
    // One million traces, the only hit on the last one: a forward search
    // that is not stopped ends there.
    const long long nt = 1000000;
    const QString big = path("big.sgy");
    ASSERT_TRUE(writeSparseSgy(big, nt, 1, {nt - 1}, [](long long, unsigned char* h) { put4(h, 9, 5); }));
    open(big);
    ASSERT_EQ(w->sfile()->Nt(), nt);
    check("FFID");
    form.cbSidx->setCurrentText("FFID");
    typeInto(form.cbSval, "5");
    click(form.btnSfwd);
    ASSERT_TRUE(form.btnSstop->isEnabled());
    click(form.btnSstop);
    ASSERT_TRUE(waitFor([&] { return !form.btnSstop->isEnabled(); }));
    EXPECT_EQ(status(), "Trace Not Found");
    EXPECT_EQ(form.hdrListDtGrid->curRow, -1);
    EXPECT_TRUE(form.btnSfwd->isEnabled());

    // The bisection of a file whose first and last values differ finds it.
    click(form.btnSbin);
    ASSERT_TRUE(waitFor([&] { return !form.btnSstop->isEnabled(); }));
    EXPECT_EQ(form.hdrListDtGrid->curRow, nt - 1);
}

TEST_F(HdrView, SearchedValuesAreKeptOnce)
{
    openKnown();
    check("FFID");
    form.cbSidx->setCurrentText("FFID");
    const QStringList before = items(form.cbSval);
    ASSERT_EQ(before, QStringList({"1"}));
    for (const char* v : {"140", "1", "140", "160"}) {
        typeInto(form.cbSval, v);
        click(form.btnSbin);
        ASSERT_TRUE(waitFor([&] { return !form.btnSstop->isEnabled(); }));
    }
    EXPECT_EQ(items(form.cbSval), QStringList({"1", "140", "160"}));
}

TEST_F(HdrView, FirstAndLastRow)
{
    file = sgyFile("long.sgy", 5000, 2, [](int, unsigned char*) {});
    open(file);
    click(form.btnLastTr);
    EXPECT_EQ(form.hdrListDtGrid->curRow, 4999);
    click(form.btnFirstTr);
    EXPECT_EQ(form.hdrListDtGrid->curRow, 0);
}

// Every name the chooser offers is shown whole in the box, and its list opens
// wide enough for the widest, in the window at its form size (which it keeps).
TEST_F(HdrView, SearchChooserShowsWholeNames)
{
    EXPECT_EQ(w->size(), QSize(1282, 702));
    for (const bool cst : {false, true}) {
        const char* name = cst ? "CST" : "SEG-Y";
        if (cst)
            open(writeCst("known.cst", fx::Cst()));
        else
            openKnown();
        click(form.btnCkAll);
        QCoreApplication::processEvents();
        QComboBox* cb = form.cbSidx;
        ASSERT_EQ(cb->count(), w->sfile()->ThCount()) << name;
        QStringList cut;
        for (int i = 0; i < cb->count(); ++i) {
            cb->setCurrentIndex(i);
            QStyleOptionComboBox opt;
            opt.initFrom(cb);
            opt.editable = cb->isEditable();
            opt.frame = cb->hasFrame();
            opt.currentText = cb->currentText();
            const QRect field = cb->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, cb);
            const int text = cb->fontMetrics().horizontalAdvance(cb->currentText());
            if (text > field.width())
                cut << QString("%1 (%2 of %3 px)").arg(cb->currentText()).arg(text).arg(field.width());
        }
        EXPECT_EQ(cut, QStringList()) << name << ": names cut in a box of " << cb->width() << " px";
        cb->showPopup();
        ASSERT_TRUE(waitFor([cb] { return cb->view()->isVisible(); }, 2000)) << "the list did not open";
        EXPECT_GE(cb->view()->viewport()->width(), cb->view()->sizeHintForColumn(0)) << name;
        cb->hidePopup();
        EXPECT_EQ(w->width(), 1282) << name;
        EXPECT_LE(w->minimumSizeHint().width(), 1282) << name;
    }
}

} // namespace

// The value columns of both grids open as wide as the values of the first
// rows need, and never narrower than before.
TEST_F(HdrView, ValueColumnsOpenAsWideAsTheirFirstValues)
{
    ASSERT_TRUE(showAtFormSize(w));
    file = sgyFile("wide.sgy", 30, 4, [](int i, unsigned char* h) {
        put4(h, 9, 100 + i);
        put4(h, 21, 1075970048 + i);
    });
    open(file);
    check("FFID");
    check("CDP");
    MyHugeTable& view = *form.hdrListDtGrid;
    ASSERT_EQ(labels(view), QStringList({"Trace#", "FFID", "CDP"}));
    EXPECT_EQ(view.colWidth(1), 60);
    EXPECT_GT(view.colWidth(2), 60);
    EXPECT_GE(view.colWidth(2), view.colWidthFor(cell(view, 29, 2)));

    form.hdrsLstTab->setCurrentIndex(1);
    clickCheck(*form.hdrElstCkGrid, rowOf("CDP"));
    MyHugeTable& change = *form.hdrElstDtGrid;
    ASSERT_EQ(change.colCount(), 3);
    EXPECT_GE(change.colWidth(1), change.colWidthFor(cell(change, 29, 1)));
    EXPECT_EQ(change.colWidth(2), 60);  // no expression yet
}
