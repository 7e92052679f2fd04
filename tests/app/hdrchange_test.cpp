// The Change tab of the trace-header pane on the real window: choosing a
// header pair, typing expressions, the rewrite of every trace and its undo;
// and the single-value editor of the View tab.
#include "filesizelimit.h"
#include "hdrtest.h"
#include "jobutil.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

using namespace hdrtest;

// A message that differs shows as text.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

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
        form.hdrsLstTab->setCurrentIndex(1);
    }

    void openValues(int nt = 20)
    {
        file = sgyFile("vals.sgy", nt, 4, values);
        ASSERT_FALSE(file.isEmpty());
        original = fileBytes(file);
        open(file);
        ASSERT_EQ(w->sfile()->Nt(), nt);
    }

    void check(const QString& name) { clickCheck(*form.hdrElstCkGrid, rowOf(name)); }

    // Clicks the header of a column of the value grid.
    void clickHeader(int col)
    {
        MyHcWidget* hc = form.hdrElstDtGrid->findChild<MyHcWidget*>();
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
        ASSERT_TRUE(form.edExpr->isEnabled());
        form.edExpr->selectAll();
        if (text.isEmpty())
            click(form.btnClrExp);
        else
            QTest::keyClicks(form.edExpr, text);
    }

    QStringList column(int c)
    {
        QStringList out;
        for (qint64 r = 0; r < form.hdrElstDtGrid->rowCount; ++r)
            out << cell(*form.hdrElstDtGrid, r, c);
        return out;
    }

    static QStringList blanks(int n)
    {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << QString();
        return out;
    }

    QColor exprColour() const { return form.edExpr->palette().color(QPalette::Active, QPalette::Text); }

    // Presses Update (or Undo) and waits for the end of the job. A question
    // it asks fails the test at once (answered Cancel, so that nothing runs).
    void run(QAbstractButton* b)
    {
        wt::ModalAnswers answers;
        answers.choose = QMessageBox::Cancel;
        click(b);
        ASSERT_EQ(answers.boxes, QStringList()) << "the button asked";
        ASSERT_TRUE(waitFor([&] { return !jobsRunning(w->sfile()) && !probe.exprBusy() && form.HeBox->isEnabled(); }));
        QCoreApplication::processEvents();
    }

    // The edit of CDP 77 into trace 3, a rewrite of CDP as N*3 and a
    // changed first line of the text header, each ready to be written.
    void readyEveryWrite()
    {
        readyCdpEdit(3, "77");
        form.hdrsLstTab->setCurrentIndex(1);
        check("CDP");
        typeExpr(1, "N*3");
        form.InfoTab->setCurrentIndex(1);
        form.tabFhdr->setCurrentIndex(0);
        form.TxtHdrEdit->moveCursor(QTextCursor::Start);
        QTest::keyClicks(form.TxtHdrEdit, "Z");
    }
    // Makes the View tab's Edit row ready to write v into CDP of trace row.
    void readyCdpEdit(int row, const QString& v)
    {
        form.hdrsLstTab->setCurrentIndex(0);
        clickCheck(*form.hdrListCkGrid, rowOf("CDP"));
        form.cbSidx->setCurrentText("CDP");
        form.hdrListDtGrid->setCurCell(row, -1);
        typeInto(form.cbEnval, v);
        ASSERT_TRUE(form.btnUpdTrh->isEnabled());
    }

    // Starts a rewrite of CDP in a sparse file of 300,000 traces, long
    // enough to be stopped while it runs.
    void startLongRewrite()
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
        click(form.btnUpdE);
        ASSERT_TRUE(probe.exprBusy());
    }

    QString file;
    QByteArray original;
};

TEST_F(HdrChange, HeaderClickChoosesThePair)
{
    openValues();
    check("FFID");
    check("CDP");
    EXPECT_EQ(labels(*form.hdrElstDtGrid), QStringList({"Trace#", "FFID", "", "CDP", ""}));
    EXPECT_EQ(form.hdrElstDtGrid->colTag(3), w->sfile()->ThIdx("CDP"));
    EXPECT_EQ(form.hdrElstDtGrid->colTag(4), w->sfile()->ThIdx("CDP"));
    EXPECT_FALSE(form.edExpr->isEnabled());

    clickHeader(0);  // the trace number has no expression
    EXPECT_FALSE(form.edExpr->isEnabled());
    EXPECT_EQ(probe.exprCol(), 0);

    // Either column of a pair chooses it.
    for (int col : {3, 4}) {
        clickHeader(col);
        EXPECT_TRUE(form.edExpr->isEnabled());
        EXPECT_EQ(probe.exprCol(), 4) << col;
    }
    // The chosen pair's headers are cyan, the others white.
    MyHcWidget* hc = form.hdrElstDtGrid->findChild<MyHcWidget*>();
    const QImage img = hc->grab().toImage();
    EXPECT_EQ(QColor(img.pixel(3 * 60 + 56, 2)), QColor(Qt::cyan));
    EXPECT_EQ(QColor(img.pixel(4 * 60 + 56, 2)), QColor(Qt::cyan));
    EXPECT_EQ(QColor(img.pixel(1 * 60 + 56, 2)), QColor(Qt::white));

    clickHeader(1);
    EXPECT_EQ(probe.exprCol(), 2);
    QTest::keyClicks(form.edExpr, "N");
    EXPECT_EQ(form.hdrElstDtGrid->colLabel(2), "N");
    EXPECT_EQ(form.hdrElstDtGrid->colLabel(4), "");
    EXPECT_TRUE(probe.exprMap().contains("FFID"));
    EXPECT_FALSE(probe.exprMap().contains("CDP"));

    // Unchecking a header ahead of the chosen one moves the pair, and the
    // choice follows its header.
    clickHeader(3);
    check("FFID");
    EXPECT_EQ(labels(*form.hdrElstDtGrid), QStringList({"Trace#", "CDP", ""}));
    EXPECT_EQ(probe.exprCol(), 2);
    // Typing now is for CDP, the header shown as chosen.
    QTest::keyClicks(form.edExpr, "L");
    EXPECT_EQ(probe.exprMap().value("CDP").ExprString(), "L");
    EXPECT_EQ(probe.exprMap().value("FFID").ExprString(), "N");
    // The chosen header unchecked: nothing is chosen any more.
    check("CDP");
    EXPECT_EQ(probe.exprCol(), 0);
    EXPECT_FALSE(form.edExpr->isEnabled());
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
    EXPECT_EQ(form.hdrElstDtGrid->colLabel(2), "H(9,4)*2");
    EXPECT_EQ(exprColour(), QColor(Qt::black));

    // One more character breaks it: red, and the column empties at once.
    QTest::keyClicks(form.edExpr, "*");
    EXPECT_EQ(exprColour(), QColor(Qt::red));
    EXPECT_EQ(column(2), blanks(20));
    QTest::keyClick(form.edExpr, Qt::Key_Backspace);
    EXPECT_EQ(exprColour(), QColor(Qt::black));
    EXPECT_EQ(column(2), twice);

    // Cell texts of whole, fractional and huge values.
    struct Case {
        const char* expr;
        const char* first;
    };
    for (const Case& c : {Case{"H(9,4)+2", "12"}, Case{"H(9,4)+2.5", "12.5"}, Case{"H(9,4)*10^19", "1e+20"}}) {
        typeExpr(1, c.expr);
        EXPECT_EQ(cell(*form.hdrElstDtGrid, 0, 2), c.first) << c.expr;
    }
    EXPECT_EQ(cell(*form.hdrElstDtGrid, 19, 0), "20");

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
    run(form.btnUpdE);
    EXPECT_EQ(status(), "Expression error at trace 3");
    EXPECT_FALSE(form.btnUndE->isEnabled());
    EXPECT_FALSE(QFile::exists(probe.undoFile()));
    EXPECT_TRUE(fileBytes(file) == original);
}

TEST_F(HdrChange, CheckedNamesAreKeptPerHeaderSet)
{
    openValues();
    check("FFID");
    ASSERT_EQ(labels(*form.hdrElstDtGrid), QStringList({"Trace#", "FFID", ""}));
    fx::Cst c;
    open(writeCst("one.cst", c));
    ASSERT_EQ(TraceHdrsSet.curKey, 2);
    for (int r = 0; r < form.hdrElstCkGrid->RowCount(); ++r)
        EXPECT_EQ(form.hdrElstCkGrid->Check(r, 0), int(Qt::Unchecked)) << r;
    open(file);
    EXPECT_EQ(form.hdrElstCkGrid->Check(rowOf("FFID"), 0), int(Qt::Checked));
    EXPECT_EQ(labels(*form.hdrElstDtGrid), QStringList({"Trace#", "FFID", ""}));
}

TEST_F(HdrChange, ExpressionButtons)
{
    openValues();
    check("FFID");
    // Without a chosen pair the buttons do nothing.
    clickRow(*form.hdrElstCkGrid, rowOf("CDP"));
    click(form.btnHexp);
    EXPECT_EQ(form.edExpr->text(), "");
    EXPECT_FALSE(probe.exprMap().contains("FFID"));

    clickHeader(1);
    clickRow(*form.hdrElstCkGrid, rowOf("CDP"));
    click(form.btnHexp);
    EXPECT_EQ(form.edExpr->text(), "H(21,4)");
    click(form.btnNexp);
    click(form.btnLexp);
    EXPECT_EQ(form.edExpr->text(), "H(21,4)NL");
    EXPECT_EQ(exprColour(), QColor(Qt::red));
    click(form.btnClrExp);
    EXPECT_EQ(form.edExpr->text(), "");
    ASSERT_TRUE(probe.exprMap().contains("FFID"));
    EXPECT_EQ(probe.exprMap().value("FFID").ExprString(), "");
    click(form.btnNexp);
    EXPECT_EQ(cell(*form.hdrElstDtGrid, 6, 2), "7");
}

TEST_F(HdrChange, UpdateThenUndoRestoresTheFile)
{
    openValues();
    check("FFID");
    check("CDP");
    typeExpr(3, "H(21,4)+1000");
    typeExpr(1, "");  // a cleared expression keeps FFID as it is
    ASSERT_FALSE(form.btnUndE->isEnabled());

    click(form.btnUpdE);
    // Everything that could change the file or its definitions is locked.
    EXPECT_TRUE(probe.exprBusy());
    for (QWidget* locked : std::initializer_list<QWidget*>{form.HdrBox, form.dirGroup, form.SeisTab->widget(0),
                                                           form.hdrsLstTab->widget(0), form.HeBox, form.edExpr,
                                                           form.hdrElstDtGrid, form.btnHexp, form.btnUndE,
                                                           form.btnEdHdr, form.axisBtn, form.menuProcessing})
        EXPECT_FALSE(locked->isEnabled()) << locked->objectName().toStdString();
    for (QAction* a : {form.actionOpen_Directory, form.actionOpen_File, form.actionSave_As,
                       form.actionLoad_Text_Header_from_File, form.actionHeader_Editor, form.actionParameters,
                       form.actionAxes_Setup})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(form.btnUpdE->isEnabled());  // now the stop button

    ASSERT_TRUE(waitFor([&] { return !jobsRunning(w->sfile()) && !probe.exprBusy(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(status(), "");
    EXPECT_TRUE(form.btnUndE->isEnabled());
    EXPECT_TRUE(form.HeBox->isEnabled());
    EXPECT_TRUE(form.actionOpen_File->isEnabled());
    EXPECT_TRUE(form.menuProcessing->isEnabled());
    EXPECT_TRUE(QFile::exists(probe.undoFile()));
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(segyWord(file, i, 21), i + 1001) << i;
        EXPECT_EQ(segyWord(file, i, 9), 10 * (i + 1)) << i;
        EXPECT_EQ(segyWord(file, i, 17), 500 - i) << i;
    }
    EXPECT_EQ(cell(*form.hdrElstDtGrid, 4, 3), "1005");
    EXPECT_EQ(probe.appliedMap().keys(), QStringList({"CDP"}));

    // Undo cannot be stopped: every button of the strip is off meanwhile.
    click(form.btnUndE);
    EXPECT_FALSE(form.btnUpdE->isEnabled());
    EXPECT_FALSE(form.actionOpen_File->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !jobsRunning(w->sfile()) && form.HeBox->isEnabled(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(status(), "Undone");
    EXPECT_FALSE(form.btnUndE->isEnabled());
    EXPECT_TRUE(form.btnUpdE->isEnabled());
    EXPECT_FALSE(QFile::exists(probe.undoFile()));
    EXPECT_TRUE(fileBytes(file) == original);
    EXPECT_EQ(cell(*form.hdrElstDtGrid, 4, 3), "5");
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
    ASSERT_EQ(labels(*form.hdrElstDtGrid), QStringList({"Trace#", "SP", "H(17,4)*2"}));
    run(form.btnUpdE);
    EXPECT_EQ(status(), "");
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(segyWord(file, i, 17), 2 * (500 - i)) << i;
        EXPECT_EQ(segyWord(file, i, 9), 10 * (i + 1)) << i;
        EXPECT_EQ(segyWord(file, i, 21), i + 1) << i;
    }
    EXPECT_EQ(probe.appliedMap().keys(), QStringList({"SP"}));
    run(form.btnUndE);
    EXPECT_TRUE(fileBytes(file) == original);
}

TEST_F(HdrChange, UpdatePressedAgainStopsAndRestores)
{
    ASSERT_NO_FATAL_FAILURE(startLongRewrite());
    click(form.btnUpdE);  // the stop button now
    ASSERT_TRUE(waitFor([&] { return !jobsRunning(w->sfile()) && !probe.exprBusy(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(status(), "Undone");
    EXPECT_FALSE(form.btnUndE->isEnabled());
    EXPECT_FALSE(QFile::exists(probe.undoFile()));
    EXPECT_TRUE(fileBytes(file) == original);
    EXPECT_TRUE(form.HdrBox->isEnabled());
    EXPECT_TRUE(form.actionOpen_File->isEnabled());
}

// Closing the window while a rewrite runs stops it and waits for its undo:
// the file is given back, nothing is asked, and the window closes.
TEST_F(HdrChange, ClosingDuringARewriteUndoesItAndCloses)
{
    ASSERT_NO_FATAL_FAILURE(startLongRewrite());
    EXPECT_EQ(withAnswers({}, [&] { w->close(); }), QStringList());
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(jobsRunning());
    EXPECT_EQ(status(), "Undone");
    EXPECT_TRUE(fileBytes(file) == original);
    EXPECT_FALSE(QFile::exists(probe.undoFile()));
}

TEST_F(HdrChange, SingleValueEditor)
{
    openValues();
    form.hdrsLstTab->setCurrentIndex(0);
    // The trace number cannot be written.
    form.hdrListDtGrid->setCurCell(3, -1);
    EXPECT_EQ(form.lbElab->text(), "Trace#");
    EXPECT_FALSE(form.cbEnval->isEnabled());
    EXPECT_FALSE(form.btnUpdTrh->isEnabled());

    clickCheck(*form.hdrListCkGrid, rowOf("CDP"));
    form.cbSidx->setCurrentText("CDP");
    EXPECT_EQ(form.lbElab->text(), "CDP");
    EXPECT_TRUE(form.cbEnval->isEnabled());
    EXPECT_EQ(form.edEcval->text(), "4");
    typeInto(form.cbEnval, "4");
    EXPECT_FALSE(form.btnUpdTrh->isEnabled());  // no change
    typeInto(form.cbEnval, "x");
    EXPECT_FALSE(form.btnUpdTrh->isEnabled());
    typeInto(form.cbEnval, "77");
    ASSERT_TRUE(form.btnUpdTrh->isEnabled());
    click(form.btnUpdTrh);
    EXPECT_EQ(segyWord(file, 3, 21), 77);
    EXPECT_EQ(segyWord(file, 2, 21), 3);
    EXPECT_EQ(segyWord(file, 4, 21), 5);
    EXPECT_EQ(form.edEcval->text(), "77");
    EXPECT_EQ(form.hdrListDtGrid->curRow, 3);
    EXPECT_EQ(cell(*form.hdrListDtGrid, 3, 1), "77");
    EXPECT_EQ(w->sfile()->Th(3, "CDP"), 77.0);  // nothing stale in the cache
    EXPECT_FALSE(form.btnUpdTrh->isEnabled());

    form.hdrListDtGrid->setCurCell(5, -1);
    EXPECT_EQ(form.edEcval->text(), "6");
    typeInto(form.cbEnval, "77");
    click(form.btnUpdTrh);
    EXPECT_EQ(segyWord(file, 5, 21), 77);
    EXPECT_EQ(items(form.cbEnval), QStringList({"77"}));
}

TEST_F(HdrChange, SingleValueWriteFailureSaysSo)
{
    openValues();
    readyCdpEdit(3, "77");
    // The file shrinks under the window: the trace is gone.
    ASSERT_TRUE(QFile::resize(file, 3600));

    const QStringList boxes = withAnswers({}, [&] { click(form.btnUpdTrh); });
    EXPECT_EQ(boxes, QStringList({"Error|Cannot Update Trace Header|1 Discard|" + jobutil::changedFileText()}));
    EXPECT_EQ(fileBytes(file).size(), 3600);
    EXPECT_EQ(form.cbEnval->findText("77"), -1);
}

// Another program removes the open file, or renames a new file over it:
// the edit, the rewrite and both header updates are refused with the reason,
// and neither the old file nor the new one changes.
class HdrChangeGone : public HdrChange {
protected:
    void refused(bool replaced);
};

void HdrChangeGone::refused(bool replaced)
{
    openValues();
    // Every edit made ready while the file is still there.
    readyEveryWrite();
    ASSERT_FALSE(form.btnTxtUpd->isHidden());
    editBinCell(binRow("1-4"), "4321");
    ASSERT_FALSE(form.btnBinUpd->isHidden());

    const int old = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    ASSERT_GE(old, 0);
    QByteArray other = original;
    other[3600 + 240] = 'x';
    if (replaced) {
        const QString tmp = write("new.tmp", other);
        ASSERT_EQ(::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(file).constData()), 0);
    } else {
        ASSERT_TRUE(QFile::remove(file));
    }

    const QString why = jobutil::changedFileText();
    EXPECT_EQ(withAnswers({}, [&] { click(form.btnUpdTrh); }),
              QStringList({"Error|Cannot Update Trace Header|1 Discard|" + why}));
    EXPECT_EQ(withAnswers({}, [&] { click(form.btnTxtUpd); }),
              QStringList({"Error|Cannot Update Text Hdr|1 Discard|" + why}));
    EXPECT_FALSE(form.btnTxtUpd->isHidden());
    form.tabFhdr->setCurrentIndex(1);
    EXPECT_EQ(withAnswers({}, [&] { click(form.btnBinUpd); }),
              QStringList({"Error|Cannot Update Bin Hdr|1 Discard|" + why}));
    EXPECT_FALSE(form.btnBinUpd->isHidden());
    run(form.btnUpdE);
    EXPECT_EQ(status(), why);
    EXPECT_FALSE(form.btnUndE->isEnabled());

    QByteArray was(original.size(), 0);
    EXPECT_EQ(::pread(old, was.data(), size_t(was.size()), 0), was.size());
    ::close(old);
    EXPECT_TRUE(was == original);
    EXPECT_EQ(QFile::exists(file), replaced);
    EXPECT_TRUE(fileBytes(file) == (replaced ? other : QByteArray()));
    // What the window shows of the file is what it held.
    EXPECT_EQ(w->sfile()->hed.val(0), 0);
    EXPECT_EQ(w->sfile()->Th(3, "CDP"), 4.0);
}

TEST_F(HdrChangeGone, AFileRemovedIsNotWrittenAndTheWindowSaysSo) { refused(false); }
TEST_F(HdrChangeGone, AFileReplacedIsNotWrittenAndTheWindowSaysSo) { refused(true); }

// The system refuses every write (here a file-size limit of 0 stands
// in for a read-only mount or a full disk): the edit, both header updates and
// the rewrite say so with the system's reason, and the file stays as it was.
TEST_F(HdrChange, AWriteTheSystemRefusesGivesItsReason)
{
    openValues();
    readyEveryWrite();
    editBinCell(binRow("1-4"), "4321");

    FileSizeLimit lim(0);
    const QString why = QString::fromLocal8Bit(std::strerror(EFBIG));
    const QStringList edit = withAnswers({}, [&] { click(form.btnUpdTrh); });
    const QStringList txt = withAnswers({}, [&] { click(form.btnTxtUpd); });
    form.tabFhdr->setCurrentIndex(1);
    const QStringList bin = withAnswers({}, [&] { click(form.btnBinUpd); });
    run(form.btnUpdE);
    const QString rewrite = status();
    lim.lift();

    EXPECT_EQ(edit, QStringList({"Error|Cannot Update Trace Header|1 Discard|" + why}));
    EXPECT_EQ(txt, QStringList({"Error|Cannot Update Text Hdr|1 Discard|" + why}));
    EXPECT_EQ(bin, QStringList({"Error|Cannot Update Bin Hdr|1 Discard|" + why}));
    // The undo records go first, so the undo file is the first write refused.
    EXPECT_TRUE(rewrite.startsWith("Cannot write undo file: ") && rewrite.endsWith(": " + why)) << qPrintable(rewrite);
    EXPECT_FALSE(form.btnUndE->isEnabled());
    EXPECT_TRUE(fileBytes(file) == original);
}

// An undo that a file-size limit at the middle of the file stops partway
// says where and why, and keeps the undo file and Undo: a second Undo once
// the limit is gone gives the file back byte for byte.
TEST_F(HdrChange, AnUndoStoppedPartwayCanBeTriedAgain)
{
    openValues(300);
    check("CDP");
    typeExpr(1, "N*7");
    run(form.btnUpdE);
    ASSERT_EQ(status(), "");
    ASSERT_TRUE(form.btnUndE->isEnabled());
    const int traceSize = 240 + 4 * 4;
    {
        FileSizeLimit lim(3600 + 150 * traceSize);
        run(form.btnUndE);
    }
    EXPECT_EQ(status(), "Undo stopped at trace 151: " + QString::fromLocal8Bit(std::strerror(EFBIG)));
    for (int i : {0, 149})
        EXPECT_EQ(segyWord(file, i, 21), i + 1) << i;
    for (int i : {150, 299})
        EXPECT_EQ(segyWord(file, i, 21), 7 * (i + 1)) << i;
    EXPECT_TRUE(QFile::exists(probe.undoFile()));
    EXPECT_TRUE(form.btnUndE->isEnabled());

    run(form.btnUndE);
    EXPECT_EQ(status(), "Undone");
    EXPECT_TRUE(fileBytes(file) == original);
    EXPECT_FALSE(QFile::exists(probe.undoFile()));
    EXPECT_FALSE(form.btnUndE->isEnabled());
}

// The window's own edit of an SU file's first trace changes the bytes the
// listing recognised it by: its row still opens the file with every trace.
TEST_F(HdrChange, AnSuFileEditedInItsFirstTraceOpensAgainWithItsTraces)
{
    fx::Su su;
    su.nt = 6;
    su.header = [](int i, unsigned char* h) { fx::put4(h, 21, i + 1, 1); };
    const QString a = writeSu("a.su", su);
    sgyFile("b.sgy", 3, 4, values);
    ASSERT_TRUE(openThroughMenu(a).isEmpty());
    ASSERT_EQ(w->sfile()->Nt(), 6);
    readyCdpEdit(0, "77");
    click(form.btnUpdTrh);
    ASSERT_EQ(fx::get4(fileBytes(a).constData(), 21, 1), 77);

    ASSERT_TRUE(openRow("b.sgy").isEmpty());
    EXPECT_EQ(w->sfile()->Nt(), 3);
    EXPECT_TRUE(openRow("a.su").isEmpty());
    EXPECT_EQ(w->windowTitle(), a);
    EXPECT_EQ(w->sfile()->Nt(), 6);
    EXPECT_TRUE(form.InfoTxt->toPlainText().contains("# Traces            : 6\n"));
    EXPECT_EQ(form.hdrListDtGrid->rowCount, 6);
    EXPECT_EQ(w->sfile()->Th(0, "CDP"), 77.0);
    EXPECT_EQ(w->sfile()->Th(5, "CDP"), 6.0);
}

TEST_F(HdrChange, SmallActions)
{
    click(form.btnEdHdr);
    EXPECT_TRUE(form.hdrDlg->isVisible());
    form.hdrDlg->hide();
    form.actionHeader_Editor->trigger();
    EXPECT_TRUE(form.hdrDlg->isVisible());
    form.hdrDlg->hide();
    form.actionAbout->trigger();
    EXPECT_TRUE(form.aboutDlg->isVisible());
    form.aboutDlg->hide();

    // Save As needs an open file.
    form.actionSave_As->trigger();
    EXPECT_FALSE(form.saveDlg->isVisible());
    trigger("actionExport_Text_Header_to_File", {path("header.txt")});
    EXPECT_EQ(fileDialogs, QStringList());
    EXPECT_FALSE(QFile::exists(path("header.txt")));
    openValues(3);
    form.actionSave_As->trigger();
    EXPECT_TRUE(form.saveDlg->isVisible());
    EXPECT_EQ(form.saveDlg->sfile, w->sfile());
    EXPECT_EQ(form.saveDlg->saveDir, &probe.SaveDir());
    form.saveDlg->hide();
}

} // namespace

// A folder row closes the file shown before: its undo file goes, nothing of
// it stays on show, and nothing that acts on a file reaches it.
TEST_F(HdrChange, AFolderRowClosesTheFileAndNothingActsOnIt)
{
    ASSERT_TRUE(showAtFormSize(w));
    QDir().mkpath(path("sub"));
    openValues();
    // The folder listed with the file's row current, as opening it through
    // the menu leaves it.
    openThroughMenu(path("vals.sgy"));
    ASSERT_NE(w->sfile(), nullptr);
    // A rewrite to undo, and a value typed for trace 4 of the View tab.
    check("CDP");
    typeExpr(1, "N*2");
    run(form.btnUpdE);
    ASSERT_TRUE(form.btnUndE->isEnabled());
    ASSERT_TRUE(QFile::exists(probe.undoFile()));
    const QByteArray rewritten = fileBytes(file);
    ASSERT_NE(rewritten, original);
    form.hdrsLstTab->setCurrentIndex(0);
    clickCheck(*form.hdrListCkGrid, rowOf("FFID"));
    form.cbSidx->setCurrentText("FFID");
    form.hdrListDtGrid->setCurCell(3, -1);
    typeInto(form.cbEnval, "4242");
    ASSERT_TRUE(form.btnUpdTrh->isEnabled());
    ASSERT_EQ(form.trcLabel->text(), "Trace# 4");

    ASSERT_TRUE(openRow("sub").isEmpty());
    EXPECT_EQ(w->windowTitle(), "Dir: " + data);
    EXPECT_EQ(w->sfile(), nullptr);
    EXPECT_FALSE(QFile::exists(probe.undoFile()));
    EXPECT_FALSE(form.btnUndE->isEnabled());

    // Nothing of the file is shown.
    EXPECT_FALSE(form.seisFrame->isVisible());
    EXPECT_EQ(form.trcLabel->text(), "Trace# ");
    EXPECT_EQ(form.InfoTab->tabText(2), "Trace");
    for (int r = 0; r < form.trcHdrGrid->RowCount(); ++r) EXPECT_EQ(form.trcHdrGrid->Cell(r, 0), "") << r;
    EXPECT_EQ(form.trcDatGrid->RowCount(), 0);
    EXPECT_EQ(form.binHdrGrid->RowCount(), 0);
    EXPECT_EQ(form.hdrListDtGrid->rowCount, 0);
    EXPECT_EQ(form.hdrElstDtGrid->rowCount, 0);
    EXPECT_EQ(form.edEcval->text(), "");
    EXPECT_EQ(form.cbEnval->currentText(), "");
    EXPECT_FALSE(form.btnUpdTrh->isEnabled());

    // Every way of acting on a file does nothing.
    typeInto(form.cbEnval, "4242");
    EXPECT_FALSE(form.btnUpdTrh->isEnabled());
    click(form.btnUpdTrh);
    for (QPushButton* b : {form.zoomHallBtn, form.zoomVallBtn, form.zoomAllBtn, form.zoomInBtn, form.zoomOutBtn}) {
        QTest::mousePress(b, Qt::LeftButton);
        QTest::mouseRelease(b, Qt::LeftButton);
    }
    settle();
    EXPECT_FALSE(form.seisFrame->isVisible());
    form.actionSave_As->trigger();
    EXPECT_FALSE(form.saveDlg->isVisible());
    trigger("actionExport_Text_Header_to_File", {path("header.txt")});
    EXPECT_EQ(fileDialogs, QStringList());
    EXPECT_FALSE(QFile::exists(path("header.txt")));
    form.hdrsLstTab->setCurrentIndex(1);
    click(form.btnUpdE);
    click(form.btnUndE);
    form.cbSidx->setCurrentText("FFID");
    click(form.btnSfwd);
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
    form.hdrsLstTab->setCurrentIndex(0);
    clickCheck(*form.hdrListCkGrid, rowOf("CDP"));
    form.cbSidx->setCurrentText("CDP");
    form.hdrListDtGrid->setCurCell(5, -1);
    typeInto(form.cbEnval, "77");
    click(form.btnUpdTrh);
    ASSERT_EQ(segyWord(file, 5, 21), 77);
    const QByteArray first = fileBytes(file);
    form.hdrListDtGrid->setCurCell(3, -1);
    typeInto(form.cbEnval, "999");
    ASSERT_TRUE(form.btnUpdTrh->isEnabled());

    const QString next = sgyFile("next.sgy", 8, 4, values);
    const QByteArray second = fileBytes(next);
    open(next);
    ASSERT_EQ(w->sfile()->Nt(), 8);
    EXPECT_EQ(form.cbEnval->currentText(), "");
    EXPECT_EQ(items(form.cbEnval), QStringList({"77"}));
    form.cbSidx->setCurrentText("CDP");
    form.hdrListDtGrid->setCurCell(3, -1);
    EXPECT_EQ(form.edEcval->text(), "4");
    EXPECT_FALSE(form.btnUpdTrh->isEnabled());
    click(form.btnUpdTrh);
    EXPECT_EQ(fileBytes(file), first);
    EXPECT_EQ(fileBytes(next), second);
}

namespace {

// An undo that stopped partway is never thrown away unasked: the same file
// opened again keeps it, and everything else that would end it asks first.
class UnfinishedUndo : public HdrChange {
protected:
    static constexpr int kTraceSize = 240 + 4 * 4;

    // A rewrite of CDP (N*7) of 300 traces whose undo a file-size limit
    // stopped at trace 151, with the folder listed and the file's row
    // current; another file and a folder are listed beside it.
    void leaveUnfinishedUndo()
    {
        QDir().mkpath(path("sub"));
        other = sgyFile("other.sgy", 5, 4, values);
        openValues(300);
        ASSERT_TRUE(openThroughMenu(file).isEmpty());
        check("CDP");
        typeExpr(1, "N*7");
        run(form.btnUpdE);
        ASSERT_EQ(status(), "");
        {
            FileSizeLimit lim(3600 + 150 * kTraceSize);
            run(form.btnUndE);
        }
        ASSERT_TRUE(status().startsWith("Undo stopped at trace 151: ")) << qPrintable(status());
        halfway = fileBytes(file);
        ASSERT_NE(halfway, original);
        opened = w->sfile();
    }

    int fileRow() const
    {
        for (int r = 0; r < form.dirGrid->RowCount(); ++r)
            if (form.dirGrid->Cell(r, 0) == "vals.sgy") return r;
        return -1;
    }

    // The undo and Undo are still there, and Undo then restores the file.
    void undoStillFinishes()
    {
        EXPECT_TRUE(QFile::exists(probe.undoFile()));
        ASSERT_TRUE(form.btnUndE->isEnabled());
        run(form.btnUndE);
        EXPECT_EQ(status(), "Undone");
        EXPECT_TRUE(fileBytes(file) == original);
        EXPECT_FALSE(QFile::exists(probe.undoFile()));
        EXPECT_FALSE(form.btnUndE->isEnabled());
    }

    const QString question = "Unfinished Undo|The undo of the last header rewrite stopped partway: 150 traces still "
                             "hold rewritten values.\nDiscard the undo and go on?|2 Discard";
    QString other;
    QByteArray halfway;
    SeisFile* opened = nullptr;
};

TEST_F(UnfinishedUndo, EveryActionThatWouldEndItAsksFirst)
{
    struct Case {
        const char* name;
        std::function<QStringList(QMessageBox::StandardButton)> act;
    };
    const Case cases[] = {
        {"a row of another file", [this](auto b) { return openRow("other.sgy", b); }},
        {"a row of a folder", [this](auto b) { return openRow("sub", b); }},
        {"Open File of another file", [this](auto b) { return openThroughMenu(other, b); }},
        {"a new rewrite", [this](auto b) { return withAnswers({}, [&] { click(form.btnUpdE); }, b); }},
        {"closing the window", [this](auto b) { return withAnswers({}, [&] { w->close(); }, b); }},
    };
    for (const Case& c : cases) {
        for (const auto answer : {QMessageBox::Cancel, QMessageBox::Discard}) {
            SCOPED_TRACE(testing::Message() << c.name << (answer == QMessageBox::Cancel ? ", Cancel" : ", Discard"));
            TearDown();
            SetUp();
            leaveUnfinishedUndo();
            if (HasFatalFailure()) return;
            EXPECT_EQ(c.act(answer), QStringList({question}));
            waitIdle();
            const bool closing = std::string(c.name) == "closing the window";
            if (answer == QMessageBox::Cancel) {
                // Nothing happened: the file is open, unchanged, with its undo.
                EXPECT_TRUE(w->isVisible());
                EXPECT_EQ(w->sfile(), opened);
                EXPECT_EQ(probe.seisFileName(), file);
                EXPECT_EQ(w->windowTitle(), file);
                EXPECT_EQ(form.dirGrid->curRow(), fileRow());
                EXPECT_TRUE(fileBytes(file) == halfway);
                undoStillFinishes();
                continue;
            }
            EXPECT_FALSE(QFile::exists(probe.undoFile()) && !form.btnUndE->isEnabled());
            if (closing) {
                EXPECT_FALSE(w->isVisible());
                EXPECT_FALSE(QFile::exists(probe.undoFile()));
            } else if (std::string(c.name) == "a new rewrite") {
                // The new rewrite ran, and its own undo gives back what it found.
                EXPECT_EQ(status(), "");
                EXPECT_TRUE(form.btnUndE->isEnabled());
                run(form.btnUndE);
                EXPECT_EQ(status(), "Undone");
                EXPECT_TRUE(fileBytes(file) == halfway);
            } else {
                EXPECT_TRUE(w->sfile() ? probe.seisFileName() == other : probe.seisFileName() == file);
                EXPECT_FALSE(QFile::exists(probe.undoFile()));
                EXPECT_FALSE(form.btnUndE->isEnabled());
                EXPECT_TRUE(fileBytes(file) == halfway);
            }
        }
    }
}

// The same file opened again, through the menu, by a fresh listing of its
// row, or by its row after another row's question was cancelled, keeps the
// undo: no question, and Undo finishes it.
TEST_F(UnfinishedUndo, TheSameFileOpenedAgainKeepsIt)
{
    const char* ways[] = {"menu", "refresh", "row"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        TearDown();
        SetUp();
        leaveUnfinishedUndo();
        if (HasFatalFailure()) return;
        QStringList boxes;
        if (std::string(way) == "menu") {
            boxes = openThroughMenu(file);
        } else if (std::string(way) == "refresh") {
            boxes = withAnswers({}, [&] { QTest::mouseClick(form.refreshBtn, Qt::LeftButton); });
        } else {
            EXPECT_EQ(openRow("other.sgy", QMessageBox::Cancel), QStringList({question}));
            // Another file's row current, as a cancelled question leaves
            // none; then the file's own.
            form.dirGrid->setCurCell(-1, 0);
            boxes = openRow("vals.sgy");
        }
        EXPECT_EQ(boxes, QStringList());
        EXPECT_EQ(probe.seisFileName(), file);
        ASSERT_NE(w->sfile(), nullptr);
        EXPECT_EQ(w->sfile()->Nt(), 300);
        undoStillFinishes();
    }
}

// After another program changed the file's size, every undo stops at trace
// 1 and asks for the file to be opened again. Opened again, the undo
// restores every trace the file still has and says where it had to stop.
TEST_F(UnfinishedUndo, AfterAnotherProgramChangedTheSizeTheFileOpenedAgainIsRestored)
{
    for (const bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "cut to 200 traces" : "grown by 100 bytes");
        TearDown();
        SetUp();
        openValues(300);
        check("CDP");
        typeExpr(1, "N*7");
        run(form.btnUpdE);
        ASSERT_EQ(status(), "");
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(cut ? f.resize(3600 + 200 * kTraceSize)
                            : f.seek(f.size()) && f.write(QByteArray(100, 'z')) == 100);
        }
        run(form.btnUndE);
        EXPECT_EQ(status(), "Undo stopped at trace 1: " + jobutil::changedFileText());
        ASSERT_TRUE(form.btnUndE->isEnabled());
        EXPECT_EQ(openThroughMenu(file), QStringList());
        run(form.btnUndE);
        if (cut) {
            EXPECT_EQ(status(), "Undo stopped at trace 201: the file has 200 traces now");
            EXPECT_TRUE(fileBytes(file) == original.left(3600 + 200 * kTraceSize));
            EXPECT_TRUE(form.btnUndE->isEnabled());
            EXPECT_TRUE(QFile::exists(probe.undoFile()));
            // What is left is of traces the file no longer has: another file
            // asks nothing.
            EXPECT_EQ(openThroughMenu(sgyFile("next.sgy", 3, 4, values)), QStringList());
        } else {
            EXPECT_EQ(status(), "Undone");
            EXPECT_TRUE(fileBytes(file) == original + QByteArray(100, 'z'));
            EXPECT_FALSE(form.btnUndE->isEnabled());
        }
    }
}

// A rewrite that writes nothing leaves the last rewrite's undo as it was:
// with no valid expression the button starts nothing; one refused because
// another program cut the file keeps the undo file and its fields.
TEST_F(UnfinishedUndo, ARewriteThatWritesNothingLeavesTheLastUndo)
{
    openValues(20);
    check("CDP");
    check("SP");
    typeExpr(1, "N*7");  // SP
    typeExpr(3, "N*3");  // CDP
    // CDP alone is rewritten.
    typeExpr(1, "");
    run(form.btnUpdE);
    ASSERT_EQ(status(), "");
    ASSERT_EQ(probe.appliedMap().keys(), QStringList({"CDP"}));
    const QByteArray rewritten = fileBytes(file);
    const QByteArray records = fileBytes(probe.undoFile());
    ASSERT_EQ(records.size(), 20 * 8);

    // Only an invalid expression: nothing starts, and the status says why.
    typeExpr(3, "");
    typeExpr(1, "N*(");
    click(form.btnUpdE);
    EXPECT_FALSE(probe.exprBusy());
    EXPECT_EQ(status(), "Nothing to update: no header shown has a valid expression");
    EXPECT_TRUE(fileBytes(probe.undoFile()) == records);
    EXPECT_TRUE(form.btnUndE->isEnabled());

    // A rewrite of SP refused: the file is shorter than when it was opened.
    typeExpr(1, "N*7");
    ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), rewritten.size() - kTraceSize), 0);
    run(form.btnUpdE);
    EXPECT_EQ(status(), jobutil::changedFileText());
    EXPECT_TRUE(fileBytes(probe.undoFile()) == records);
    EXPECT_TRUE(form.btnUndE->isEnabled());
    EXPECT_EQ(probe.appliedMap().keys(), QStringList({"CDP"}));

    // Made whole again, the undo takes CDP back and leaves SP alone.
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_EQ(f.write(rewritten), rewritten.size());
    }
    run(form.btnUndE);
    EXPECT_EQ(status(), "Undone");
    EXPECT_TRUE(fileBytes(file) == original);
}

} // namespace

namespace {

// What the undo says in the status bar is what it did: a write cut short
// inside a field by a file-size limit is taken back without a false stop,
// and an undo file that cannot be read is never "Undone".
TEST_F(UnfinishedUndo, TheStatusBarSaysWhatTheUndoDid)
{
    openValues(20);
    check("CDP");
    // Every byte of the new CDP differs from the old one.
    typeExpr(1, "N+16908288");
    {
        // Two bytes into CDP (bytes 21-24) of trace 11.
        FileSizeLimit lim(3600 + 10 * kTraceSize + 20 + 2);
        run(form.btnUpdE);
    }
    EXPECT_EQ(status(), "Update error at trace 11: " + QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_TRUE(fileBytes(file) == original);
    EXPECT_FALSE(QFile::exists(probe.undoFile()));
    EXPECT_FALSE(form.btnUndE->isEnabled());

    run(form.btnUpdE);
    ASSERT_EQ(status(), "");
    // Another program puts a folder where the undo file was.
    ASSERT_TRUE(QFile::remove(probe.undoFile()));
    ASSERT_TRUE(QDir().mkdir(probe.undoFile()));
    ASSERT_FALSE(fx::writeFile(probe.undoFile() + "/entry", QByteArray(100, 'x')).empty());
    run(form.btnUndE);
    EXPECT_EQ(status(),
              "Undo stopped at trace 1: Cannot read undo file: " + QString::fromLocal8Bit(std::strerror(EISDIR)));
    EXPECT_TRUE(form.btnUndE->isEnabled());
    EXPECT_NE(fileBytes(file), original);
    // Unfinished: another file, and closing the window, ask.
    EXPECT_EQ(openThroughMenu(sgyFile("next.sgy", 3, 4, values), QMessageBox::Cancel).value(0).section('|', 0, 0),
              "Unfinished Undo");
    EXPECT_EQ(probe.seisFileName(), file);
    ASSERT_TRUE(QDir(probe.undoFile()).removeRecursively());
    EXPECT_EQ(withAnswers({}, [&] { w->close(); }).value(0).section('|', 0, 0), "Unfinished Undo");
    EXPECT_FALSE(w->isVisible());
}

} // namespace

namespace {

// Between a rewrite and its Undo: what the user does meanwhile in the header
// editor, the directory list and the questions never makes the undo write
// other bytes, lose what it restores, or run on a file object gone.
class UndoBetween : public UnfinishedUndo {
protected:
    void TearDown() override
    {
        UnfinishedUndo::TearDown();
        // The fields of the user's own are in the settings the window left,
        // which the next case's window would read.
        dropUserDefs();
        QDir(config).removeRecursively();
    }

    // The header editor as a user works it: edit, then Apply Changes.
    void inEditor(const std::function<void(EditHdrDialog&)>& edit)
    {
        trigger("actionHeader_Editor");
        EditHdrDialog& ed = *form.hdrDlg;
        ASSERT_TRUE(ed.isVisible());
        edit(ed);
        click(ed.findChild<QPushButton*>("btnApply"));
        click(ed.findChild<QPushButton*>("btnClose"));
        settle();
    }
    static void pick(EditHdrDialog& ed, const QString& name)
    {
        for (int r = 0; r < ed.hdrGrid->RowCount(); ++r)
            if (ed.hdrGrid->Cell(r, 0) == name) {
                dlgtest::clickRow(ed.hdrGrid, r);
                return;
            }
        ADD_FAILURE() << name.toStdString() << " is not in the editor";
    }
    // A field of the user's own: stored at pos as a 32-bit integer, or
    // computed from expr.
    void define(const QString& name, int pos, const QString& expr = QString())
    {
        inEditor([&](EditHdrDialog& ed) {
            click(ed.findChild<QPushButton*>("btnAddItem"));
            typeLine(ed.findChild<QLineEdit*>("edName"), name);
            if (expr.isEmpty()) {
                typeLine(ed.findChild<QLineEdit*>("edPos"), QString::number(pos));
                auto* cb = ed.findChild<QComboBox*>("cbForm");
                cb->setCurrentIndex(cb->findText("Integer 32-bit"));
            } else {
                dlgtest::typeText(ed.findChild<QPlainTextEdit*>("txtExpr"), expr);
            }
            click(ed.findChild<QPushButton*>("btnUpdate"));
        });
        ASSERT_GE(w->sfile()->ThIdx(name), 0) << name.toStdString();
    }
    // The value column of a ticked field in the Change grid.
    int valueCol(const QString& name) const { return int(labels(*form.hdrElstDtGrid).indexOf(name)); }
};

// The undo writes back the bytes and the format its rewrite wrote: a field
// moved, deleted or made computed in the header editor since changes
// nothing of what Undo restores.
TEST_F(UndoBetween, TheUndoWritesWhereItsRewriteWrote)
{
    const std::pair<const char*, std::function<void(EditHdrDialog&)>> cases[] = {
        {"moved onto SP",
         [](EditHdrDialog& ed) {
             pick(ed, "MYF");
             typeLine(ed.findChild<QLineEdit*>("edPos"), "17");
             click(ed.findChild<QPushButton*>("btnUpdate"));
         }},
        {"deleted",
         [](EditHdrDialog& ed) {
             pick(ed, "MYF");
             click(ed.findChild<QPushButton*>("btnDelItem"));
         }},
        {"made computed",
         [](EditHdrDialog& ed) {
             pick(ed, "MYF");
             dlgtest::typeText(ed.findChild<QPlainTextEdit*>("txtExpr"), "N");
             click(ed.findChild<QPushButton*>("btnUpdate"));
         }},
    };
    for (const auto& [name, edit] : cases) {
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        openValues(20);
        define("MYF", 181);
        if (HasFatalFailure()) return;
        check("MYF");
        typeExpr(valueCol("MYF"), "N+1000");
        run(form.btnUpdE);
        ASSERT_EQ(status(), "");
        ASSERT_EQ(segyWord(file, 3, 181), 1004);
        inEditor(edit);
        run(form.btnUndE);
        EXPECT_EQ(status(), "Undone");
        EXPECT_TRUE(fileBytes(file) == original);
        EXPECT_FALSE(form.btnUndE->isEnabled());
    }
}

// A rewrite that leaves the file as it found it (it has no stored field to
// write, its first write is refused, or it fails and undoes all it wrote)
// keeps the last rewrite's undo file, and Undo then restores that rewrite.
TEST_F(UndoBetween, ARewriteThatLeavesTheFileAsItWasKeepsTheLastUndo)
{
    struct Case {
        const char* name;
        const char* field;
        const char* expr;
        long long limit;  // a file-size limit, 0 none
        QString said;
    };
    const Case cases[] = {
        {"only a computed field", "TWICE", "N", 0,
         "Nothing to update: no header shown with a valid expression is stored in the trace header"},
        {"its first write refused", "SP", "N", 3600 + 16,
         "Update error at trace 1: " + QString::fromLocal8Bit(std::strerror(EFBIG))},
        // 290 * 7400000 fits 32 bits, 291 * 7400000 does not: a batch is
        // written before it fails.
        {"failing at trace 291 and undone", "SP", "N*7400000", 0, "Value out of range at trace 291: SP takes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        openValues(300);
        define("TWICE", 0, "H(21,4)*2");
        if (HasFatalFailure()) return;
        check("CDP");
        typeExpr(1, "N*3");
        run(form.btnUpdE);
        ASSERT_EQ(status(), "");
        const QByteArray rewritten = fileBytes(file);
        const QByteArray records = fileBytes(probe.undoFile());
        ASSERT_EQ(records.size(), 300 * 8);

        typeExpr(1, "");
        check(c.field);
        typeExpr(valueCol(c.field), c.expr);
        {
            std::unique_ptr<FileSizeLimit> lim(c.limit ? new FileSizeLimit(c.limit) : nullptr);
            run(form.btnUpdE);
        }
        EXPECT_TRUE(status().startsWith(c.said)) << qPrintable(status());
        EXPECT_TRUE(fileBytes(file) == rewritten);
        EXPECT_TRUE(fileBytes(probe.undoFile()) == records);
        EXPECT_FALSE(QFile::exists(ChangeThExprWorker::keptPath(probe.undoFile())));
        EXPECT_EQ(probe.appliedMap().keys(), QStringList({"CDP"}));
        ASSERT_TRUE(form.btnUndE->isEnabled());
        run(form.btnUndE);
        EXPECT_EQ(status(), "Undone");
        EXPECT_TRUE(fileBytes(file) == original);
    }
}

// A listing that ends while the question is open (Refresh pressed just
// before) opens nothing under it: after Discard the action takes the
// window as it is then, the rewrite writes the open file, and another
// file's row opens that file.
TEST_F(UndoBetween, AListingEndingUnderTheQuestionMovesNothing)
{
    for (const bool rewrite : {true, false}) {
        SCOPED_TRACE(rewrite ? "a new rewrite" : "a row of another file");
        TearDown();
        SetUp();
        leaveUnfinishedUndo();
        if (HasFatalFailure()) return;
        QStringList boxes;
        // A mark in the list that the listing's arrival overwrites: nothing
        // runs the events between Refresh and the question, so what the
        // listing sends arrives inside the question's own event loop. The
        // question is answered Discard only once it has.
        const int marked = fileRow();
        ASSERT_GE(marked, 0);
        form.dirGrid->setCell(marked, 1, "mark");
        const auto listed = [&] { return form.dirGrid->Cell(marked, 1) != "mark"; };
        bool listedUnder = false;
        QElapsedTimer since;
        since.start();
        int idleTicks = 0;
        QList<QMessageBox*> seen;
        ModalAnswerer answerer([&](QWidget* d, bool) {
            auto* mb = qobject_cast<QMessageBox*>(d);
            if (!mb) return false;
            if (!seen.contains(mb)) {
                seen << mb;
                boxes << mb->windowTitle();
            }
            idleTicks = jobsRunning() || !listed() ? 0 : idleTicks + 1;
            if (idleTicks < 4 && since.elapsed() < 10000) return false;
            listedUnder = listed();
            mb->button(QMessageBox::Discard)->click();
            return true;
        });
        QTest::mouseClick(form.refreshBtn, Qt::LeftButton);
        ASSERT_FALSE(listed());
        if (rewrite) {
            click(form.btnUpdE);
        } else {
            int row = -1;
            for (int r = 0; r < form.dirGrid->RowCount(); ++r)
                if (form.dirGrid->Cell(r, 0) == "other.sgy") row = r;
            ASSERT_GE(row, 0);
            dlgtest::clickRow(form.dirGrid, row);
        }
        ASSERT_TRUE(waitIdle());
        ASSERT_TRUE(waitFor([&] { return !probe.exprBusy(); }));
        settle();
        EXPECT_EQ(boxes, QStringList({"Unfinished Undo"}));
        EXPECT_TRUE(listedUnder) << "the listing never arrived";
        if (rewrite) {
            EXPECT_EQ(status(), "");
            EXPECT_EQ(probe.seisFileName(), file);
            for (int i : {0, 149, 150, 299})
                EXPECT_EQ(segyWord(file, i, 21), 7 * (i + 1)) << i;
            EXPECT_EQ(form.dirGrid->curRow(), fileRow());
        } else {
            EXPECT_EQ(probe.seisFileName(), other);
            ASSERT_NE(w->sfile(), nullptr);
            EXPECT_EQ(w->sfile()->Nt(), 5);
            EXPECT_EQ(form.dirGrid->Cell(form.dirGrid->curRow(), 0), "other.sgy");
            EXPECT_TRUE(fileBytes(file) == halfway);
        }
    }
}

// The undo belongs to the file (its device and inode), not to the object
// that had it open: one failed open of the file, emptied by another program
// for a moment, leaves it to be finished once the file is whole again.
TEST_F(UndoBetween, AFailedOpenOfTheSameFileLeavesItsUndo)
{
    leaveUnfinishedUndo();
    if (HasFatalFailure()) return;
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(0));
    }
    form.dirGrid->setCurCell(-1, 0);
    const QStringList boxes = openRow("vals.sgy");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Error|")) << qPrintable(boxes[0]);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_EQ(f.write(halfway), halfway.size());
    }
    EXPECT_EQ(openThroughMenu(file), QStringList());
    undoStillFinishes();
}

// An undo file that is there but cannot be opened now is kept, with Undo,
// and the status bar says why; one that is gone ends the undo, and then
// nothing asks about it.
TEST_F(UndoBetween, WhatTheUndoFileAllows)
{
    leaveUnfinishedUndo();
    if (HasFatalFailure()) return;
    const QString u = probe.undoFile();
    ASSERT_TRUE(QFile::rename(u, u + ".real"));
    ASSERT_TRUE(QFile::link(u + ".real", u));
    run(form.btnUndE);
    EXPECT_EQ(status(), "Undo stopped at trace 1: Cannot read undo file: " + QString::fromLocal8Bit(std::strerror(ELOOP)));
    EXPECT_TRUE(QFileInfo(u).isSymLink());
    EXPECT_TRUE(form.btnUndE->isEnabled());
    EXPECT_TRUE(fileBytes(file) == halfway);
    EXPECT_EQ(openThroughMenu(other, QMessageBox::Cancel).value(0).section('|', 0, 0), "Unfinished Undo");
    ASSERT_TRUE(QFile::remove(u));
    ASSERT_TRUE(QFile::rename(u + ".real", u));
    undoStillFinishes();

    TearDown();
    SetUp();
    leaveUnfinishedUndo();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(QFile::remove(probe.undoFile()));
    run(form.btnUndE);
    EXPECT_EQ(status(), "Undo error");
    EXPECT_FALSE(form.btnUndE->isEnabled());
    EXPECT_EQ(openThroughMenu(other), QStringList());
    EXPECT_EQ(probe.seisFileName(), other);
}

// One double click on a folder's row asks once; after Cancel the window
// stays in its folder with the file and its undo.
TEST_F(UndoBetween, ADoubleClickOnAFolderAsksOnce)
{
    leaveUnfinishedUndo();
    if (HasFatalFailure()) return;
    const QString folder = probe.DataDir();
    int row = -1;
    for (int r = 0; r < form.dirGrid->RowCount(); ++r)
        if (form.dirGrid->Cell(r, 0) == "sub") row = r;
    ASSERT_GE(row, 0);
    const QPoint at = form.dirGrid->visualRect(form.dirGrid->QTableView::model()->index(row, 0)).center();
    const QStringList boxes = withAnswers(
        {}, [&] { QTest::mouseDClick(form.dirGrid->viewport(), Qt::LeftButton, Qt::NoModifier, at); },
        QMessageBox::Cancel);
    EXPECT_EQ(boxes, QStringList({question}));
    EXPECT_EQ(probe.DataDir(), folder);
    EXPECT_EQ(w->sfile(), opened);
    EXPECT_EQ(form.dirGrid->curRow(), fileRow());
    undoStillFinishes();
}

// Closing while a rewrite runs takes the rewrite's end before it asks: one
// whose own undo could not finish (another program cut the file under it)
// is asked about, and Cancel keeps the window.
TEST_F(UndoBetween, ClosingDuringARewriteAsksAboutTheUndoItLeft)
{
    ASSERT_NO_FATAL_FAILURE(startLongRewrite());
    // Its first batch is written: trace 1's CDP was 0.
    ASSERT_TRUE(waitFor([&] { return segyWord(file, 0, 21) == 1; }, 20000));
    ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), original.size() / 2), 0);
    const QStringList boxes = withAnswers({}, [&] { w->close(); }, QMessageBox::Cancel);
    EXPECT_EQ(boxes.value(0).section('|', 0, 0), "Unfinished Undo");
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(form.btnUndE->isEnabled());
    EXPECT_EQ(withAnswers({}, [&] { w->close(); }).value(0).section('|', 0, 0), "Unfinished Undo");
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(QFile::exists(probe.undoFile()));
}

} // namespace
