// The Change tab of the trace-header pane on the real window: choosing a
// header pair, typing expressions, the rewrite of every trace and its undo;
// and the single-value editor of the View tab.
#include "hdrtest.h"

#include <QMenu>

using namespace hdrtest;

namespace {

// FFID (bytes 9-12) = 10 (i + 1), CDP (21-24) = i + 1, SP (17-20) = 500 - i.
void values(int i, unsigned char* h)
{
    put4(h, 9, 10 * (i + 1));
    put4(h, 17, 500 - i);
    put4(h, 21, i + 1);
}

class HdrChange : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ui->hdrsLstTab->setCurrentIndex(1);
    }

    void openValues(int nt = 20)
    {
        file = sgyFile("vals.sgy", nt, 4, values);
        ASSERT_FALSE(file.isEmpty());
        original = fileBytes(file);
        open(file);
        ASSERT_EQ(w->sfile()->Nt(), nt);
    }

    void check(const QString& name) { clickCheck(w->hdrElstCkGrid, rowOf(name)); }

    // Clicks the header of a column of the value grid.
    void clickHeader(int col)
    {
        MyHcWidget* hc = w->hdrElstDtGrid.findChild<MyHcWidget*>();
        ASSERT_NE(hc, nullptr);
        int x = 0;
        for (int c = 0; c < col; ++c)
            x += 60;
        QTest::mouseClick(hc, Qt::LeftButton, Qt::NoModifier, QPoint(x + 30, hc->height() / 2));
    }

    // Chooses the pair of a header and types its expression.
    void typeExpr(int valueCol, const QString& text)
    {
        clickHeader(valueCol);
        ASSERT_TRUE(ui->edExpr->isEnabled());
        ui->edExpr->selectAll();
        if (text.isEmpty())
            click(ui->btnClrExp);
        else
            QTest::keyClicks(ui->edExpr, text);
    }

    QStringList column(int c)
    {
        QStringList out;
        for (qint64 r = 0; r < w->hdrElstDtGrid.rowCount; ++r)
            out << cell(w->hdrElstDtGrid, r, c);
        return out;
    }

    static QStringList blanks(int n)
    {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << QString();
        return out;
    }

    QColor exprColour() const { return ui->edExpr->palette().color(QPalette::Active, QPalette::Text); }

    // Presses Update (or Undo) and waits for the end of the job.
    void run(QAbstractButton* b)
    {
        click(b);
        ASSERT_TRUE(waitFor([&] { return !jobsRunning(w->sfile()) && !w->exprBusy && ui->HeBox->isEnabled(); }));
        QCoreApplication::processEvents();
    }

    QString file;
    QByteArray original;
};

TEST_F(HdrChange, HeaderClickChoosesThePair)
{
    openValues();
    check("FFID");
    check("CDP");
    EXPECT_EQ(labels(w->hdrElstDtGrid), QStringList({"Trace#", "FFID", "", "CDP", ""}));
    EXPECT_EQ(w->hdrElstDtGrid.colTag(3), w->sfile()->ThIdx("CDP"));
    EXPECT_EQ(w->hdrElstDtGrid.colTag(4), w->sfile()->ThIdx("CDP"));
    EXPECT_FALSE(ui->edExpr->isEnabled());

    clickHeader(0);  // the trace number has no expression
    EXPECT_FALSE(ui->edExpr->isEnabled());
    EXPECT_EQ(w->exprCol, 0);

    // Either column of a pair chooses it.
    for (int col : {3, 4}) {
        clickHeader(col);
        EXPECT_TRUE(ui->edExpr->isEnabled());
        EXPECT_EQ(w->exprCol, 4) << col;
    }
    // The chosen pair's headers are cyan, the others white.
    MyHcWidget* hc = w->hdrElstDtGrid.findChild<MyHcWidget*>();
    const QImage img = hc->grab().toImage();
    EXPECT_EQ(QColor(img.pixel(3 * 60 + 56, 2)), QColor(Qt::cyan));
    EXPECT_EQ(QColor(img.pixel(4 * 60 + 56, 2)), QColor(Qt::cyan));
    EXPECT_EQ(QColor(img.pixel(1 * 60 + 56, 2)), QColor(Qt::white));

    clickHeader(1);
    EXPECT_EQ(w->exprCol, 2);
    QTest::keyClicks(ui->edExpr, "N");
    EXPECT_EQ(w->hdrElstDtGrid.colLabel(2), "N");
    EXPECT_EQ(w->hdrElstDtGrid.colLabel(4), "");
    EXPECT_TRUE(w->exprMap.contains("FFID"));
    EXPECT_FALSE(w->exprMap.contains("CDP"));

    // Unchecking a header ahead of the chosen one moves the pair, and the
    // choice follows its header.
    clickHeader(3);
    check("FFID");
    EXPECT_EQ(labels(w->hdrElstDtGrid), QStringList({"Trace#", "CDP", ""}));
    EXPECT_EQ(w->exprCol, 2);
    // Typing now is for CDP, the header shown as chosen.
    QTest::keyClicks(ui->edExpr, "L");
    EXPECT_EQ(w->exprMap.value("CDP").ExprString(), "L");
    EXPECT_EQ(w->exprMap.value("FFID").ExprString(), "N");
    // The chosen header unchecked: nothing is chosen any more.
    check("CDP");
    EXPECT_EQ(w->exprCol, 0);
    EXPECT_FALSE(ui->edExpr->isEnabled());
}

TEST_F(HdrChange, TypedExpressionFillsItsColumn)
{
    openValues();
    check("CDP");
    check("FFID");
    typeExpr(1, "H(9,4)*2");
    QStringList twice, ffid;
    for (int i = 0; i < 20; ++i) {
        twice << QString::number(20 * (i + 1));
        ffid << QString::number(10 * (i + 1));
    }
    EXPECT_EQ(column(2), twice);
    EXPECT_EQ(column(1), ffid);
    EXPECT_EQ(column(4), blanks(20));  // CDP has no expression
    EXPECT_EQ(w->hdrElstDtGrid.colLabel(2), "H(9,4)*2");
    EXPECT_EQ(exprColour(), QColor(Qt::black));

    // One more character breaks it: red, and the column empties at once.
    QTest::keyClicks(ui->edExpr, "*");
    EXPECT_EQ(exprColour(), QColor(Qt::red));
    EXPECT_EQ(column(2), blanks(20));
    QTest::keyClick(ui->edExpr, Qt::Key_Backspace);
    EXPECT_EQ(exprColour(), QColor(Qt::black));
    EXPECT_EQ(column(2), twice);

    // Cell texts of whole, fractional and huge values.
    struct Case {
        const char* expr;
        const char* first;
    };
    for (const Case& c : {Case{"H(9,4)+2", "12"}, Case{"H(9,4)+2.5", "12.5"}, Case{"H(9,4)*10^19", "1e+20"}}) {
        typeExpr(1, c.expr);
        EXPECT_EQ(cell(w->hdrElstDtGrid, 0, 2), c.first) << c.expr;
    }
    EXPECT_EQ(cell(w->hdrElstDtGrid, 19, 0), "20");

    // A value that fails on one trace (CDP 3 divides by zero) leaves only
    // that cell empty.
    typeExpr(1, "100/(H(21,4)-3)");
    EXPECT_EQ(exprColour(), QColor(Qt::black));
    EXPECT_EQ(column(2).mid(0, 5), QStringList({"-50", "-100", "", "100", "50"}));
}

TEST_F(HdrChange, AnUpdateFailingOnATraceIsTakenBack)
{
    openValues();
    check("FFID");
    typeExpr(1, "100/(H(21,4)-3)");
    run(ui->btnUpdE);
    EXPECT_EQ(status(), "Expression error at trace 3");
    EXPECT_FALSE(ui->btnUndE->isEnabled());
    EXPECT_FALSE(QFile::exists(w->undoFile));
    EXPECT_TRUE(fileBytes(file) == original);
}

TEST_F(HdrChange, CheckedNamesAreKeptPerHeaderSet)
{
    openValues();
    check("FFID");
    ASSERT_EQ(labels(w->hdrElstDtGrid), QStringList({"Trace#", "FFID", ""}));
    fx::Cst c;
    open(writeCst("one.cst", c));
    ASSERT_EQ(TraceHdrsSet.curKey, 2);
    for (int r = 0; r < w->hdrElstCkGrid.RowCount(); ++r)
        EXPECT_EQ(w->hdrElstCkGrid.Check(r, 0), int(Qt::Unchecked)) << r;
    open(file);
    EXPECT_EQ(w->hdrElstCkGrid.Check(rowOf("FFID"), 0), int(Qt::Checked));
    EXPECT_EQ(labels(w->hdrElstDtGrid), QStringList({"Trace#", "FFID", ""}));
}

TEST_F(HdrChange, ExpressionButtons)
{
    openValues();
    check("FFID");
    // Without a chosen pair the buttons do nothing.
    clickRow(w->hdrElstCkGrid, rowOf("CDP"));
    click(ui->btnHexp);
    EXPECT_EQ(ui->edExpr->text(), "");
    EXPECT_FALSE(w->exprMap.contains("FFID"));

    clickHeader(1);
    clickRow(w->hdrElstCkGrid, rowOf("CDP"));
    click(ui->btnHexp);
    EXPECT_EQ(ui->edExpr->text(), "H(21,4)");
    click(ui->btnNexp);
    click(ui->btnLexp);
    EXPECT_EQ(ui->edExpr->text(), "H(21,4)NL");
    EXPECT_EQ(exprColour(), QColor(Qt::red));
    click(ui->btnClrExp);
    EXPECT_EQ(ui->edExpr->text(), "");
    ASSERT_TRUE(w->exprMap.contains("FFID"));
    EXPECT_EQ(w->exprMap.value("FFID").ExprString(), "");
    click(ui->btnNexp);
    EXPECT_EQ(cell(w->hdrElstDtGrid, 6, 2), "7");
}

TEST_F(HdrChange, UpdateThenUndoRestoresTheFile)
{
    openValues();
    check("FFID");
    check("CDP");
    typeExpr(3, "H(21,4)+1000");
    typeExpr(1, "");  // a cleared expression keeps FFID as it is
    ASSERT_FALSE(ui->btnUndE->isEnabled());

    click(ui->btnUpdE);
    // Everything that could change the file or its definitions is locked.
    EXPECT_TRUE(w->exprBusy);
    for (QWidget* locked : std::initializer_list<QWidget*>{ui->HdrBox, ui->dirGroup, ui->SeisTab->widget(0),
                                                           ui->hdrsLstTab->widget(0), ui->HeBox, ui->edExpr,
                                                           &w->hdrElstDtGrid, ui->btnHexp, ui->btnUndE,
                                                           ui->btnEdHdr, ui->axisBtn, ui->menuProcessing})
        EXPECT_FALSE(locked->isEnabled()) << locked->objectName().toStdString();
    for (QAction* a : {ui->actionOpen_Directory, ui->actionOpen_File, ui->actionSave_As,
                       ui->actionLoad_Text_Header_from_File, ui->actionHeader_Editor, ui->actionParameters,
                       ui->actionAxes_Setup})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(ui->btnUpdE->isEnabled());  // now the stop button

    ASSERT_TRUE(waitFor([&] { return !jobsRunning(w->sfile()) && !w->exprBusy; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(status(), "");
    EXPECT_TRUE(ui->btnUndE->isEnabled());
    EXPECT_TRUE(ui->HeBox->isEnabled());
    EXPECT_TRUE(ui->actionOpen_File->isEnabled());
    EXPECT_TRUE(ui->menuProcessing->isEnabled());
    EXPECT_TRUE(QFile::exists(w->undoFile));
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(segyWord(file, i, 21), i + 1001) << i;
        EXPECT_EQ(segyWord(file, i, 9), 10 * (i + 1)) << i;
        EXPECT_EQ(segyWord(file, i, 17), 500 - i) << i;
    }
    EXPECT_EQ(cell(w->hdrElstDtGrid, 4, 3), "1005");
    EXPECT_EQ(w->appliedMap.keys(), QStringList({"CDP"}));

    // Undo cannot be stopped: every button of the strip is off meanwhile.
    click(ui->btnUndE);
    EXPECT_FALSE(ui->btnUpdE->isEnabled());
    EXPECT_FALSE(ui->actionOpen_File->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !jobsRunning(w->sfile()) && ui->HeBox->isEnabled(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(status(), "Undone");
    EXPECT_FALSE(ui->btnUndE->isEnabled());
    EXPECT_TRUE(ui->btnUpdE->isEnabled());
    EXPECT_FALSE(QFile::exists(w->undoFile));
    EXPECT_TRUE(fileBytes(file) == original);
    EXPECT_EQ(cell(w->hdrElstDtGrid, 4, 3), "5");
}

TEST_F(HdrChange, OnlyShownPairsAreApplied)
{
    openValues();
    check("FFID");
    check("SP");
    check("CDP");
    typeExpr(1, "0");       // FFID
    typeExpr(3, "H(17,4)*2");  // SP, kept shown
    typeExpr(5, "7");       // CDP
    check("FFID");          // FFID and CDP unchecked since
    check("CDP");
    ASSERT_EQ(labels(w->hdrElstDtGrid), QStringList({"Trace#", "SP", "H(17,4)*2"}));
    run(ui->btnUpdE);
    EXPECT_EQ(status(), "");
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(segyWord(file, i, 17), 2 * (500 - i)) << i;
        EXPECT_EQ(segyWord(file, i, 9), 10 * (i + 1)) << i;
        EXPECT_EQ(segyWord(file, i, 21), i + 1) << i;
    }
    EXPECT_EQ(w->appliedMap.keys(), QStringList({"SP"}));
    run(ui->btnUndE);
    EXPECT_TRUE(fileBytes(file) == original);
}

TEST_F(HdrChange, UpdatePressedAgainStopsAndRestores)
{
    const long long nt = 300000;
    file = path("big.sgy");
    QList<long long> all;
    for (long long i = 0; i < nt; i += 1000)
        all << i;
    ASSERT_TRUE(writeSparseSgy(file, nt, 1, all, [](long long i, unsigned char* h) { put4(h, 21, int(i)); }));
    original = fileBytes(file);
    open(file);
    ASSERT_EQ(w->sfile()->Nt(), nt);
    check("CDP");
    typeExpr(1, "H(21,4)+1");
    click(ui->btnUpdE);
    ASSERT_TRUE(w->exprBusy);
    click(ui->btnUpdE);  // the stop button now
    ASSERT_TRUE(waitFor([&] { return !jobsRunning(w->sfile()) && !w->exprBusy; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(status(), "Undone");
    EXPECT_FALSE(ui->btnUndE->isEnabled());
    EXPECT_FALSE(QFile::exists(w->undoFile));
    EXPECT_TRUE(fileBytes(file) == original);
    EXPECT_TRUE(ui->HdrBox->isEnabled());
    EXPECT_TRUE(ui->actionOpen_File->isEnabled());
}

TEST_F(HdrChange, SingleValueEditor)
{
    openValues();
    ui->hdrsLstTab->setCurrentIndex(0);
    // The trace number cannot be written.
    w->hdrListDtGrid.setCurCell(3, -1);
    EXPECT_EQ(ui->lbElab->text(), "Trace#");
    EXPECT_FALSE(ui->cbEnval->isEnabled());
    EXPECT_FALSE(ui->btnUpdTrh->isEnabled());

    clickCheck(w->hdrListCkGrid, rowOf("CDP"));
    ui->cbSidx->setCurrentText("CDP");
    EXPECT_EQ(ui->lbElab->text(), "CDP");
    EXPECT_TRUE(ui->cbEnval->isEnabled());
    EXPECT_EQ(ui->edEcval->text(), "4");
    typeInto(ui->cbEnval, "4");
    EXPECT_FALSE(ui->btnUpdTrh->isEnabled());  // no change
    typeInto(ui->cbEnval, "x");
    EXPECT_FALSE(ui->btnUpdTrh->isEnabled());
    typeInto(ui->cbEnval, "77");
    ASSERT_TRUE(ui->btnUpdTrh->isEnabled());
    click(ui->btnUpdTrh);
    EXPECT_EQ(segyWord(file, 3, 21), 77);
    EXPECT_EQ(segyWord(file, 2, 21), 3);
    EXPECT_EQ(segyWord(file, 4, 21), 5);
    EXPECT_EQ(ui->edEcval->text(), "77");
    EXPECT_EQ(w->hdrListDtGrid.curRow, 3);
    EXPECT_EQ(cell(w->hdrListDtGrid, 3, 1), "77");
    EXPECT_EQ(w->sfile()->Th(3, "CDP"), 77.0);  // nothing stale in the cache
    EXPECT_FALSE(ui->btnUpdTrh->isEnabled());

    w->hdrListDtGrid.setCurCell(5, -1);
    EXPECT_EQ(ui->edEcval->text(), "6");
    typeInto(ui->cbEnval, "77");
    click(ui->btnUpdTrh);
    EXPECT_EQ(segyWord(file, 5, 21), 77);
    EXPECT_EQ(items(ui->cbEnval), QStringList({"77"}));
}

TEST_F(HdrChange, SingleValueWriteFailureSaysSo)
{
    openValues();
    ui->hdrsLstTab->setCurrentIndex(0);
    clickCheck(w->hdrListCkGrid, rowOf("CDP"));
    ui->cbSidx->setCurrentText("CDP");
    w->hdrListDtGrid.setCurCell(3, -1);
    typeInto(ui->cbEnval, "77");
    ASSERT_TRUE(ui->btnUpdTrh->isEnabled());
    // The file shrinks under the window: the trace is gone.
    ASSERT_TRUE(QFile::resize(file, 3600));

    const QStringList boxes = withAnswers({}, [&] { click(ui->btnUpdTrh); });
    EXPECT_EQ(boxes, QStringList({"Error|Cannot Update Trace Header|1 Discard"}));
    EXPECT_EQ(fileBytes(file).size(), 3600);
    EXPECT_EQ(ui->cbEnval->findText("77"), -1);
}

TEST_F(HdrChange, SmallActions)
{
    click(ui->btnEdHdr);
    EXPECT_TRUE(w->hdrDlg.isVisible());
    w->hdrDlg.hide();
    ui->actionHeader_Editor->trigger();
    EXPECT_TRUE(w->hdrDlg.isVisible());
    w->hdrDlg.hide();
    ui->actionAbout->trigger();
    EXPECT_TRUE(w->aboutDlg.isVisible());
    w->aboutDlg.hide();

    // Save As needs an open file.
    ui->actionSave_As->trigger();
    EXPECT_FALSE(w->saveDlg.isVisible());
    trigger("actionExport_Text_Header_to_File", {path("header.txt")});
    EXPECT_EQ(fileDialogs, QStringList());
    EXPECT_FALSE(QFile::exists(path("header.txt")));
    openValues(3);
    ui->actionSave_As->trigger();
    EXPECT_TRUE(w->saveDlg.isVisible());
    EXPECT_EQ(w->saveDlg.sfile, w->sfile());
    EXPECT_EQ(w->saveDlg.saveDir, &w->SaveDir);
    w->saveDlg.hide();
}

} // namespace

// A folder row closes the file shown before: its undo file goes, nothing of
// it stays on show, and nothing that acts on a file reaches it.
TEST_F(HdrChange, AFolderRowClosesTheFileAndNothingActsOnIt)
{
    ASSERT_TRUE(showAtFormSize(w));
    QDir().mkpath(path("sub"));
    openValues();
    w->ChangeDataDir(data, "vals.sgy");
    waitIdle();
    ASSERT_NE(w->sfile(), nullptr);
    // A rewrite to undo, and a value typed for trace 4 of the View tab.
    check("CDP");
    typeExpr(1, "N*2");
    run(ui->btnUpdE);
    ASSERT_TRUE(ui->btnUndE->isEnabled());
    ASSERT_TRUE(QFile::exists(w->undoFile));
    const QByteArray rewritten = fileBytes(file);
    ASSERT_NE(rewritten, original);
    ui->hdrsLstTab->setCurrentIndex(0);
    clickCheck(w->hdrListCkGrid, rowOf("FFID"));
    ui->cbSidx->setCurrentText("FFID");
    w->hdrListDtGrid.setCurCell(3, -1);
    typeInto(ui->cbEnval, "4242");
    ASSERT_TRUE(ui->btnUpdTrh->isEnabled());
    ASSERT_EQ(w->trcLabel->text(), "Trace# 4");

    const int folder = [&] {
        for (int r = 0; r < w->dirGrid.RowCount(); ++r)
            if (w->dirGrid.Cell(r, 0) == "sub") return r;
        return -1;
    }();
    ASSERT_GE(folder, 0);
    QTest::mouseClick(w->dirGrid.viewport(), Qt::LeftButton, Qt::NoModifier,
                      w->dirGrid.visualRect(w->dirGrid.QTableView::model()->index(folder, 0)).center());
    waitIdle();
    EXPECT_EQ(w->windowTitle(), "Dir: " + data);
    EXPECT_EQ(w->sfile(), nullptr);
    EXPECT_FALSE(QFile::exists(w->undoFile));
    EXPECT_FALSE(ui->btnUndE->isEnabled());

    // Nothing of the file is shown.
    EXPECT_FALSE(ui->seisFrame->isVisible());
    EXPECT_EQ(w->trcLabel->text(), "Trace# ");
    EXPECT_EQ(ui->InfoTab->tabText(2), "Trace");
    for (int r = 0; r < w->trcHdrGrid.RowCount(); ++r) EXPECT_EQ(w->trcHdrGrid.Cell(r, 0), "") << r;
    EXPECT_EQ(w->trcDatGrid.RowCount(), 0);
    EXPECT_EQ(w->binHdrGrid.RowCount(), 0);
    EXPECT_EQ(w->hdrListDtGrid.rowCount, 0);
    EXPECT_EQ(w->hdrElstDtGrid.rowCount, 0);
    EXPECT_EQ(ui->edEcval->text(), "");
    EXPECT_EQ(ui->cbEnval->currentText(), "");
    EXPECT_FALSE(ui->btnUpdTrh->isEnabled());

    // Every way of acting on a file does nothing.
    typeInto(ui->cbEnval, "4242");
    EXPECT_FALSE(ui->btnUpdTrh->isEnabled());
    w->on_btnUpdTrh_clicked();
    for (QPushButton* b : {ui->zoomHallBtn, ui->zoomVallBtn, ui->zoomAllBtn, ui->zoomInBtn, ui->zoomOutBtn}) {
        QTest::mousePress(b, Qt::LeftButton);
        QTest::mouseRelease(b, Qt::LeftButton);
    }
    settle();
    EXPECT_FALSE(ui->seisFrame->isVisible());
    ui->actionSave_As->trigger();
    EXPECT_FALSE(w->saveDlg.isVisible());
    trigger("actionExport_Text_Header_to_File", {path("header.txt")});
    EXPECT_EQ(fileDialogs, QStringList());
    EXPECT_FALSE(QFile::exists(path("header.txt")));
    ui->hdrsLstTab->setCurrentIndex(1);
    click(ui->btnUpdE);
    w->on_btnUndE_clicked();
    ui->cbSidx->setCurrentText("FFID");
    click(ui->btnSfwd);
    waitIdle();
    EXPECT_FALSE(jobsRunning());
    EXPECT_EQ(fileBytes(file), rewritten);
}

// A value typed for one file is no value for the next: opening another file
// empties the box (the values written before stay listed) and leaves its
// button off until the user types again.
TEST_F(HdrChange, AValueTypedForOneFileIsNotOfferedForTheNext)
{
    ASSERT_TRUE(showAtFormSize(w));
    openValues();
    ui->hdrsLstTab->setCurrentIndex(0);
    clickCheck(w->hdrListCkGrid, rowOf("CDP"));
    ui->cbSidx->setCurrentText("CDP");
    w->hdrListDtGrid.setCurCell(5, -1);
    typeInto(ui->cbEnval, "77");
    click(ui->btnUpdTrh);
    ASSERT_EQ(segyWord(file, 5, 21), 77);
    const QByteArray first = fileBytes(file);
    w->hdrListDtGrid.setCurCell(3, -1);
    typeInto(ui->cbEnval, "999");
    ASSERT_TRUE(ui->btnUpdTrh->isEnabled());

    const QString next = sgyFile("next.sgy", 8, 4, values);
    const QByteArray second = fileBytes(next);
    open(next);
    ASSERT_EQ(w->sfile()->Nt(), 8);
    EXPECT_EQ(ui->cbEnval->currentText(), "");
    EXPECT_EQ(items(ui->cbEnval), QStringList({"77"}));
    ui->cbSidx->setCurrentText("CDP");
    w->hdrListDtGrid.setCurCell(3, -1);
    EXPECT_EQ(ui->edEcval->text(), "4");
    EXPECT_FALSE(ui->btnUpdTrh->isEnabled());
    click(ui->btnUpdTrh);
    EXPECT_EQ(fileBytes(file), first);
    EXPECT_EQ(fileBytes(next), second);
}
