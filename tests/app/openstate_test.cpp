// What the window shows once a file or a search has changed: a new file
// starts with no trace chosen anywhere, so that nothing is written into a
// trace the user never chose; a message goes when what it told is over; the
// Data page shows the index and time of every sample whole.
#include "hdrtest.h"

#include <QFrame>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>

namespace {

constexpr int kCdpByte = 21;

class OpenStateTest : public wt::WindowTest {
protected:
    void SetUp() override
    {
        wt::WindowTest::SetUp();
        dropUserDefs();
    }

    void TearDown() override
    {
        stopAllJobs();
        waitIdle();
        wt::WindowTest::TearDown();
    }

    // A file of nt traces whose CDP is 1000 + 10 x trace number.
    QString cdpFile(const QString& name, int nt)
    {
        fx::Sgy s;
        s.nt = nt;
        s.ns = 20;
        s.header = [](int i, unsigned char* h) { hdrtest::put4(h, kCdpByte, 1000 + 10 * (i + 1)); };
        return writeSgy(name, s);
    }

    MyHugeTable* table(const char* frame) { return child<QFrame>(frame)->findChild<MyHugeTable*>(); }
    MyHugeTable* viewTable() { return table("hdrListDtFrame"); }
    MyHugeTable* changeTable() { return table("hdrElstDtFrame"); }

    // Clicks row r of a value table that shows its first rows.
    void clickRow(MyHugeTable* t, int r)
    {
        QWidget* body = nullptr;
        for (QWidget* c : t->findChildren<QWidget*>())
            if (QString(c->metaObject()->className()) == "MyHtWidget") body = c;
        ASSERT_TRUE(body);
        QTest::mouseClick(body, Qt::LeftButton, Qt::NoModifier, QPoint(20, r * 18 + 9));
        settle();
    }

    // Ticks the header at bytes in the View tab's chooser.
    void tickInView(const QString& bytes)
    {
        auto* chooser = child<QFrame>("hdrListCkFrame")->findChild<MyStringTable*>();
        ASSERT_TRUE(chooser);
        int row = -1;
        for (int r = 0; r < chooser->RowCount() && row < 0; ++r)
            if (chooser->Cell(r, 1) == bytes) row = r;
        ASSERT_GE(row, 0) << "no header at bytes " << bytes.toStdString();
        const QModelIndex idx = chooser->QTableView::model()->index(row, 0);
        chooser->scrollTo(idx);
        QTest::mouseClick(chooser->viewport(), Qt::LeftButton, Qt::NoModifier, chooser->visualRect(idx).center());
        settle();
    }

    void searchTraceNo(int n)
    {
        dlgtest::choose(child<QComboBox>("cbSidx"), 0);
        dlgtest::typeLine(child<QComboBox>("cbSval")->lineEdit(), QString::number(n));
        QTest::mouseClick(child<QPushButton>("btnSbin"), Qt::LeftButton);
        waitIdle();
    }

    void searchBy(const QString& header, const QString& value)
    {
        chooseSearchHeader(header);
        dlgtest::typeLine(child<QComboBox>("cbSval")->lineEdit(), value);
        QTest::mouseClick(child<QPushButton>("btnSfwd"), Qt::LeftButton);
        waitIdle();
    }

    void chooseSearchHeader(const QString& header)
    {
        auto* cb = child<QComboBox>("cbSidx");
        dlgtest::choose(cb, cb->findText(header));
        settle();
    }

    void typeNewValue(const QString& v)
    {
        auto* cb = child<QComboBox>("cbEnval");
        cb->lineEdit()->setFocus();
        cb->lineEdit()->selectAll();
        QTest::keyClick(cb->lineEdit(), Qt::Key_Backspace);
        QTest::keyClicks(cb->lineEdit(), v);
        settle();
    }

    // Clicks the save button of the View tab's Edit row, enabled or not.
    void clickSave()
    {
        QTest::mouseClick(child<QPushButton>("btnUpdTrh"), Qt::LeftButton);
        settle();
    }

    QString traceTab() { return child<QTabWidget>("InfoTab")->tabText(2); }

    QStringList statusTexts()
    {
        QStringList out;
        for (QLabel* l : win->statusBar()->findChildren<QLabel*>()) out << l->text();
        return out;
    }

    // The first byte at which two files differ, -1 for none.
    static qsizetype firstDifference(const QByteArray& a, const QByteArray& b)
    {
        const qsizetype n = std::min(a.size(), b.size());
        for (qsizetype k = 0; k < n; ++k)
            if (a[k] != b[k]) return k;
        return a.size() == b.size() ? -1 : n;
    }

    // The file's bytes with the CDP word of trace i replaced by v.
    static QByteArray withCdp(QByteArray bytes, int i, int v)
    {
        const qsizetype at = 3600 + qsizetype(i) * (240 + 4 * 20) + kCdpByte - 1;
        for (int k = 0; k < 4; ++k) bytes[at + k] = char((unsigned(v) >> (24 - 8 * k)) & 0xff);
        return bytes;
    }
};

TEST_F(OpenStateTest, AnotherFileStartsWithNoTraceChosenAndTheEditWritesOnlyAChosenTrace)
{
    const QString first = cdpFile("first.sgy", 40);
    const QString second = cdpFile("second.sgy", 4);
    MainWindow* w = buildIn(data);
    ASSERT_TRUE(w);
    dlgtest::switchTab(child<QTabWidget>("SeisTab"), 1);
    ASSERT_TRUE(openThroughMenu(first).isEmpty());
    tickInView("21-24");
    // Trace 31 of the first file chosen, and a row of its Change table.
    searchTraceNo(31);
    chooseSearchHeader("CDP");
    ASSERT_EQ(viewTable()->curRow, 30);
    ASSERT_EQ(traceTab(), "Trace# 31");
    ASSERT_EQ(child<QLineEdit>("edEcval")->text(), "1310");
    dlgtest::switchTab(child<QTabWidget>("hdrsLstTab"), 1);
    QTest::mouseClick(child<QPushButton>("btnLastTr_2"), Qt::LeftButton);
    ASSERT_EQ(changeTable()->curRow, 39);
    dlgtest::switchTab(child<QTabWidget>("hdrsLstTab"), 0);

    ASSERT_TRUE(openThroughMenu(second).isEmpty());
    const QByteArray before = hdrtest::fileBytes(second);
    EXPECT_EQ(viewTable()->rowCount, 4);
    EXPECT_EQ(viewTable()->curRow, -1);
    EXPECT_EQ(changeTable()->curRow, -1);
    EXPECT_EQ(traceTab(), "Trace");
    EXPECT_EQ(child<QLabel>("lbElab")->text(), "CDP");
    EXPECT_EQ(child<QLineEdit>("edEcval")->text(), "");
    EXPECT_FALSE(child<QPushButton>("btnUpdTrh")->isEnabled());
    typeNewValue("55");
    EXPECT_EQ(child<QLineEdit>("edEcval")->text(), "");
    EXPECT_FALSE(child<QPushButton>("btnUpdTrh")->isEnabled());
    clickSave();
    EXPECT_EQ(firstDifference(hdrtest::fileBytes(second), before), -1) << "a value was written into a trace no one chose";

    // A row chosen: every page shows that trace, and the value goes there.
    clickRow(viewTable(), 1);
    EXPECT_EQ(viewTable()->curRow, 1);
    EXPECT_EQ(changeTable()->curRow, 1);
    EXPECT_EQ(traceTab(), "Trace# 2");
    EXPECT_EQ(child<QLineEdit>("edEcval")->text(), "1020");
    EXPECT_TRUE(child<QPushButton>("btnUpdTrh")->isEnabled());
    clickSave();
    EXPECT_EQ(firstDifference(hdrtest::fileBytes(second), withCdp(before, 1, 55)), -1);
    EXPECT_EQ(hdrtest::segyWord(second, 1, kCdpByte), 55);
}

TEST_F(OpenStateTest, ASelectionClearedOnTheSectionLeavesNothingToWrite)
{
    const QString file = cdpFile("four.sgy", 4);
    MainWindow* w = buildIn(data);
    ASSERT_TRUE(w);
    ASSERT_TRUE(openThroughMenu(file).isEmpty());
    const QByteArray before = hdrtest::fileBytes(file);
    dlgtest::switchTab(child<QTabWidget>("SeisTab"), 1);
    tickInView("21-24");
    chooseSearchHeader("CDP");
    clickRow(viewTable(), 2);
    ASSERT_EQ(traceTab(), "Trace# 3");
    typeNewValue("77");
    ASSERT_TRUE(child<QPushButton>("btnUpdTrh")->isEnabled());

    // A click on the section right of its last trace chooses none.
    dlgtest::switchTab(child<QTabWidget>("SeisTab"), 0);
    QWidget* view = nullptr;
    for (MyScrollArea* a : child<QFrame>("seisFrame")->findChildren<MyScrollArea*>())
        if (!view || a->viewport()->width() * a->viewport()->height() > view->width() * view->height())
            view = a->viewport();
    ASSERT_TRUE(view);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(view->width() - 2, view->height() / 2));
    settle();
    dlgtest::switchTab(child<QTabWidget>("SeisTab"), 1);
    EXPECT_EQ(traceTab(), "Trace");
    EXPECT_EQ(viewTable()->curRow, -1);
    EXPECT_EQ(changeTable()->curRow, -1);
    EXPECT_EQ(child<QLineEdit>("edEcval")->text(), "");
    EXPECT_FALSE(child<QPushButton>("btnUpdTrh")->isEnabled());
    clickSave();
    EXPECT_EQ(firstDifference(hdrtest::fileBytes(file), before), -1);
}

TEST_F(OpenStateTest, AFoundSearchClearsTraceNotFoundAndAnotherFileOrFolderClearsTheMessages)
{
    const QString one = cdpFile("one.sgy", 10);
    const QString two = cdpFile("two.sgy", 10);
    QDir().mkpath(data + "/sub");
    MainWindow* w = buildIn(data);
    ASSERT_TRUE(w);
    dlgtest::switchTab(child<QTabWidget>("SeisTab"), 1);
    ASSERT_TRUE(openThroughMenu(one).isEmpty());
    tickInView("21-24");
    const QString notFound = "Trace Not Found";

    // Trace number 0, then a trace number found.
    searchTraceNo(0);
    ASSERT_TRUE(statusTexts().contains(notFound));
    searchTraceNo(4);
    EXPECT_EQ(traceTab(), "Trace# 4");
    EXPECT_FALSE(statusTexts().contains(notFound)) << statusTexts().join("|").toStdString();

    // A value in no trace, then one found by the search job.
    searchBy("CDP", "5");
    ASSERT_TRUE(statusTexts().contains(notFound));
    searchBy("CDP", "1090");
    EXPECT_EQ(traceTab(), "Trace# 9");
    EXPECT_FALSE(statusTexts().contains(notFound));

    // Another file, through the menu and through its row in the listing.
    searchBy("CDP", "5");
    ASSERT_TRUE(statusTexts().contains(notFound));
    ASSERT_TRUE(openThroughMenu(two).isEmpty());
    EXPECT_FALSE(statusTexts().contains(notFound));
    searchBy("CDP", "5");
    ASSERT_TRUE(statusTexts().contains(notFound));
    auto* dirs = child<QFrame>("dirFrame")->findChild<MyStringTable*>();
    ASSERT_TRUE(dirs);
    int oneRow = -1, subRow = -1;
    for (int r = 0; r < dirs->RowCount(); ++r) {
        if (dirs->Cell(r, 0) == "one.sgy") oneRow = r;
        if (dirs->Cell(r, 0) == "sub") subRow = r;
    }
    ASSERT_GE(oneRow, 0);
    ASSERT_GE(subRow, 0);
    dlgtest::clickRow(dirs, oneRow);
    waitIdle();
    EXPECT_EQ(w->windowTitle(), one);
    EXPECT_FALSE(statusTexts().contains(notFound));

    // A folder row, and a folder gone into.
    searchBy("CDP", "5");
    ASSERT_TRUE(statusTexts().contains(notFound));
    dlgtest::clickRow(dirs, subRow);
    waitIdle();
    EXPECT_FALSE(statusTexts().contains(notFound));
    dlgtest::clickRow(dirs, oneRow);
    waitIdle();
    searchBy("CDP", "5");
    ASSERT_TRUE(statusTexts().contains(notFound));
    const QModelIndex sub = dirs->QTableView::model()->index(subRow, 0);
    QTest::mouseDClick(dirs->viewport(), Qt::LeftButton, Qt::NoModifier, dirs->visualRect(sub).center());
    waitIdle();
    EXPECT_FALSE(statusTexts().contains(notFound));
}

TEST_F(OpenStateTest, ASearchStoppedByOpeningAnotherFileSaysNothingOfTheNext)
{
    // Enough traces that the search still runs when the next file opens.
    const QString big = QDir(data).filePath("big.sgy");
    ASSERT_TRUE(hdrtest::writeSparseSgy(big, 3000000, 1, {0}, [](long long, unsigned char* h) {
        hdrtest::put4(h, kCdpByte, 7);
    }));
    const QString small = cdpFile("small.sgy", 4);
    MainWindow* w = buildIn(data);
    ASSERT_TRUE(w);
    dlgtest::switchTab(child<QTabWidget>("SeisTab"), 1);
    ASSERT_TRUE(openThroughMenu(big).isEmpty());
    tickInView("21-24");
    chooseSearchHeader("CDP");
    dlgtest::typeLine(child<QComboBox>("cbSval")->lineEdit(), "5");
    QTest::mouseClick(child<QPushButton>("btnSfwd"), Qt::LeftButton);
    ASSERT_TRUE(child<QPushButton>("btnSstop")->isEnabled()) << "the search did not start";
    // The next file chosen in the listing, which is not made again.
    auto* dirs = child<QFrame>("dirFrame")->findChild<MyStringTable*>();
    ASSERT_TRUE(dirs);
    const int row = dlgtest::column0(dirs).indexOf("small.sgy");
    ASSERT_GE(row, 0);
    ASSERT_TRUE(jobsRunning()) << "the search ended before the next file opened";
    dlgtest::clickRow(dirs, row);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(w->windowTitle(), small);
    EXPECT_FALSE(statusTexts().contains("Trace Not Found")) << statusTexts().join("|").toStdString();
    EXPECT_FALSE(child<QPushButton>("btnSstop")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("btnSfwd")->isEnabled());
}

// The Data page of one trace, long or of an interval under 0.1 ms, scrolled
// to its last row: its Index and Time cells hold their texts whole, the time
// exact, and lie inside the page.
class DataPageTest : public OpenStateTest,
                     public ::testing::WithParamInterface<std::tuple<int, int, bool, const char*>> {};

TEST_P(DataPageTest, TheLastRowsIndexAndTimeReadWhole)
{
    const auto [ns, siUs, longWord, lastTime] = GetParam();
    fx::Sgy s;
    s.nt = 2;
    s.ns = ns;
    s.siUs = siUs;
    s.nsInLongWord = longWord;
    s.sample = [](int, int j) { return double(j % 7) - 3; };
    const QString file = writeSgy(QString("long%1.sgy").arg(ns), s);
    MainWindow* w = buildIn(data);
    ASSERT_TRUE(w);
    ASSERT_TRUE(openThroughMenu(file).isEmpty());
    dlgtest::switchTab(child<QTabWidget>("SeisTab"), 1);
    clickRow(viewTable(), 0);
    ASSERT_EQ(traceTab(), "Trace# 1");

    dlgtest::switchTab(child<QTabWidget>("InfoTab"), 2);
    dlgtest::switchTab(child<QTabWidget>("TracePg"), 1);
    auto* grid = child<QFrame>("trcDatFrame")->findChild<MyStringTable*>();
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->QTableView::model()->rowCount(), ns);
    settle();
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    settle();
    const int last = ns - 1;
    // The item view draws a text in its cell less this margin on either side
    // and elides one whose laid-out width, fractions of a pixel included,
    // exceeds that.
    const QFontMetricsF fm(grid->font());
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    const QString texts[] = {QString::number(last), lastTime};
    for (int c = 0; c < 2; ++c) {
        const QModelIndex idx = grid->QTableView::model()->index(last, c);
        const QString text = idx.data().toString();
        EXPECT_EQ(text, texts[c]);
        const QRect cell = grid->visualRect(idx);
        EXPECT_TRUE(grid->viewport()->rect().contains(cell)) << "column " << c << " at " << cell.x() << "+"
                                                              << cell.width() << " outside the page";
        EXPECT_LE(fm.horizontalAdvance(text), cell.width() - 2 * margin)
            << "column " << c << " \"" << text.toStdString() << "\" in " << cell.width() << " px";
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, DataPageTest,
                         ::testing::Values(std::make_tuple(60000, 1000, false, "59999"),
                                           std::make_tuple(65535, 4000, false, "262136"),
                                           std::make_tuple(65535, 125, false, "8191.75"),
                                           std::make_tuple(100000, 250, true, "24999.75"),
                                           std::make_tuple(2, 50, false, "0.05"),
                                           std::make_tuple(2, 10, false, "0.01"),
                                           std::make_tuple(2, 1, false, "0.001")));

} // namespace
