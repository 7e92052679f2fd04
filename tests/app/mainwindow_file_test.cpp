// Opening files (summary, text header, kinds, failures) and the directory
// list (listing, going down and up, refresh, directory rows).
#include "windowtest.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>

#include <cstring>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

using wt::WindowTest;

namespace {

// A listening Unix socket at path, as long as it lives: a name in the folder
// that exists but that open() refuses.
class UnixSocket {
public:
    explicit UnixSocket(const QString& path)
    {
        const QByteArray p = QFile::encodeName(path);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (p.size() >= int(sizeof addr.sun_path)) return;
        std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~UnixSocket()
    {
        if (fd >= 0) ::close(fd);
    }
    bool ok() const { return fd >= 0; }

private:
    int fd = -1;
};

// While it lives, the calling thread (the window's) is held to the file
// modes even when it runs as root: the capabilities that override read
// permission leave its effective set and come back after.
class NoReadOverride {
public:
    NoReadOverride()
    {
        if (::syscall(SYS_capget, &head, data) != 0) return;
        const __u32 bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        saved = data[0].effective & bits;
        if (!saved) return;
        data[0].effective &= ~bits;
        if (::syscall(SYS_capset, &head, data) != 0) saved = 0;
    }
    ~NoReadOverride()
    {
        if (!saved) return;
        data[0].effective |= saved;
        ::syscall(SYS_capset, &head, data);
    }
    NoReadOverride(const NoReadOverride&) = delete;
    NoReadOverride& operator=(const NoReadOverride&) = delete;

private:
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    __u32 saved = 0;
};

class FileTest : public WindowTest {
protected:
    QStringList summaryLines() { return child<QPlainTextEdit>("InfoTxt")->toPlainText().split('\n'); }

    QStringList rows()
    {
        QStringList names;
        for (int r = 0; r < form.dirGrid->RowCount(); ++r) names << form.dirGrid->Cell(r, 0);
        return names;
    }

    QPoint rowPoint(int row)
    {
        return form.dirGrid->visualRect(form.dirGrid->QTableView::model()->index(row, 0)).center();
    }

    void clickRow(int row)
    {
        QTest::mouseClick(form.dirGrid->viewport(), Qt::LeftButton, Qt::NoModifier, rowPoint(row));
        waitIdle();
    }

    void doubleClickRow(int row)
    {
        // A double click follows the press that selects the row.
        QTest::mouseClick(form.dirGrid->viewport(), Qt::LeftButton, Qt::NoModifier, rowPoint(row));
        QTest::mouseDClick(form.dirGrid->viewport(), Qt::LeftButton, Qt::NoModifier, rowPoint(row));
        waitIdle();
    }

    int row(const QString& name) { return rows().indexOf(name); }
};

} // namespace

TEST_F(FileTest, SummaryOfARealSegyFile)
{
    VEMLOR_REQUIRE_TESTDATA("small.sgy");
    const QString path = QDir(data).filePath("small.sgy");
    ASSERT_TRUE(QFile::copy(QDir(vemlortest::testDataDir()).filePath("small.sgy"), path));
    build();
    openFile(path);
    ASSERT_NE(win->sfile(), nullptr);
    const QString fmt1 = win->sfile()->fmtNames.value(0);
    EXPECT_FALSE(fmt1.isEmpty());
    EXPECT_EQ(summaryLines(), QStringList({"Summary Information", "------------------------------", "File name:", path,
                                           "File type: SEG-Y", "", "Text header encoding: EBCDIC",
                                           "Byte order: Big endian", "", "# Traces            : 25",
                                           "# Samples           : 50", "", "Sample Format       : 1 - " + fmt1,
                                           QString("Sample Interval (") + QChar(0x3bc) + "s): 4000", ""}));
    EXPECT_EQ(win->windowTitle(), path);
    EXPECT_EQ(child<QTabWidget>("InfoTab")->tabText(2), "Trace");
    EXPECT_EQ(probe.src().sfile, win->sfile());
    EXPECT_EQ(probe.src().Nt(), 25);
    EXPECT_EQ(TraceHdrsSet.curKey, 1);
    EXPECT_EQ(probe.hdrsAxSet().curKey, 1);
}

TEST_F(FileTest, SummaryOfSuAndOfSurplusBytes)
{
    VEMLOR_REQUIRE_TESTDATA("small-lsb.su");
    const QString su = QDir(data).filePath("small-lsb.su");
    ASSERT_TRUE(QFile::copy(QDir(vemlortest::testDataDir()).filePath("small-lsb.su"), su));
    fx::Sgy s;
    s.nt = 3;
    s.ns = 8;
    s.fmt = 5;
    s.siUs = 2000;
    s.flag = 0;
    s.text = QByteArray(3200, 'A');
    s.junk = 12;
    const QString junk = writeSgy("junk.sgy", s);
    build();

    openFile(su);
    QStringList lines = summaryLines();
    ASSERT_GE(lines.size(), 13) << lines.join("\n").toStdString();
    EXPECT_EQ(lines.mid(4, 3), QStringList({"File type: SU", "Byte order: Little endian", ""}));
    EXPECT_EQ(lines[7], "# Traces            : 25");
    // Its traces give no sample interval: they are drawn at 4 ms.
    EXPECT_EQ(lines.mid(lines.size() - 4),
              QStringList({QString("Sample Interval (") + QChar(0x3bc) + "s): 4000", "",
                           "No sample interval in the file:", QString("4000 ") + QChar(0x3bc) + "s is assumed"}));
    EXPECT_TRUE(lines.filter("encoding").isEmpty());

    // Only the menu opens a file with surplus bytes.
    EXPECT_TRUE(openThroughMenu(junk).isEmpty());
    lines = summaryLines();
    EXPECT_EQ(lines.mid(4, 4), QStringList({"File type: SEG-Y", "", "Text header encoding: ASCII", "Byte order: Little endian"}));
    EXPECT_EQ(lines.mid(9, 2), QStringList({"# Traces            : 3", "# Samples           : 8"}));
    EXPECT_EQ(lines.mid(12), QStringList({"Sample Format       : 5 - " + win->sfile()->fmtNames.value(4),
                                          QString("Sample Interval (") + QChar(0x3bc) + "s): 2000", "",
                                          "Warning: 12 junk bytes at the end of file"}));
}

// The interval shows as stored, in whole microseconds; the 16-bit word is
// read unsigned.
TEST_F(FileTest, SummaryShowsTheIntervalAsStored)
{
    build();
    const struct {
        int stored, shown;
    } cases[] = {{1001, 1001}, {251, 251}, {65535, 65535}, {-2000, 63536}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        fx::Sgy s;
        s.fmt = 5;
        s.ns = 4;
        s.siUs = c.stored;
        openFile(writeSgy(QString("si%1.sgy").arg(c.stored), s));
        ASSERT_NE(win->sfile(), nullptr);
        EXPECT_TRUE(summaryLines().contains(QString("Sample Interval (") + QChar(0x3bc) + "s): " +
                                            QString::number(c.shown)))
            << summaryLines().join("\n").toStdString();
    }
}

// A SEG-Y file whose binary header gives no interval is listed and opened
// by both roads, at its first trace header's interval or at 4 ms, and the
// Summary says which.
TEST_F(FileTest, SegyWithoutABinaryHeaderInterval)
{
    fx::Sgy s;
    s.fmt = 5;
    s.siUs = 0;
    s.header = [](int, unsigned char* h) { fx::put2(h, 117, 2000, 1); };
    writeSgy("trace.sgy", s);
    s.header = [](int, unsigned char*) {};
    const QString none = writeSgy("none.sgy", s);
    buildIn(data);
    ASSERT_GE(row("trace.sgy"), 0) << rows().join(" ").toStdString();
    ASSERT_GE(row("none.sgy"), 0) << rows().join(" ").toStdString();
    const QString mu = QString(QChar(0x3bc)) + "s";

    clickRow(row("trace.sgy"));
    ASSERT_NE(win->sfile(), nullptr);
    EXPECT_EQ(win->sfile()->Nt(), 3);
    QStringList lines = summaryLines();
    EXPECT_EQ(lines.mid(lines.size() - 5), QStringList({"Sample Interval (" + mu + "): 2000", "",
                                                        "Sample interval from the first", "trace header (the binary",
                                                        "header gives none)"}));

    EXPECT_TRUE(openThroughMenu(none).isEmpty());
    ASSERT_NE(win->sfile(), nullptr);
    EXPECT_EQ(win->sfile()->Nt(), 3);
    lines = summaryLines();
    EXPECT_EQ(lines.mid(lines.size() - 4), QStringList({"Sample Interval (" + mu + "): 4000", "",
                                                        "No sample interval in the file:", "4000 " + mu + " is assumed"}));
}

// The summary gives the extended text headers that are skipped, and says
// when their count cannot be followed, before a warning of surplus bytes;
// however long its last line, it opens at its first line and column.
TEST_F(FileTest, SummaryTellsOfExtendedTextHeaders)
{
    const struct {
        int count, records, junk;
        QStringList lines;
    } cases[] = {
        {0, 0, 0, {}},
        {1, 1, 0, {"1 extended text header is", "skipped and not shown"}},
        {2, 2, 0, {"2 extended text headers are", "skipped and not shown"}},
        {3, 3, 12,
         {"3 extended text headers are", "skipped and not shown", "Warning: 12 junk bytes at the end of file"}},
        {40, 0, 0, {"Warning: extended text header", "count (40) is ignored: the", "traces start at byte 3601"}},
        {-32768, 0, 0,
         {"Warning: extended text header", "count (-32768) is ignored: the", "traces start at byte 3601"}},
    };
    buildIn(data);
    auto* info = child<QPlainTextEdit>("InfoTxt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        fx::Sgy s;
        s.nt = 4;
        s.junk = c.junk;
        s.extCount = c.count;
        for (int k = 0; k < c.records; ++k) s.ext.append("C 1 EXTENDED");
        const QString path = write(QString("ext%1.sgy").arg(c.count), fx::build(s));
        openFile(path);
        ASSERT_NE(win->sfile(), nullptr);
        const QStringList lines = summaryLines();
        const int interval = int(lines.indexOf(QString("Sample Interval (") + QChar(0x3bc) + "s): 4000"));
        ASSERT_GE(interval, 0) << lines.join("\n").toStdString();
        // A blank line, then the notes, the last without a line end.
        const QStringList expected = QStringList({""}) + c.lines;
        EXPECT_EQ(lines.mid(interval + 1).join("\n").toStdString(), expected.join("\n").toStdString());
        // Our notes read whole in the pane; the junk warning keeps its
        // established text.
        const int room = info->viewport()->width() - 2 * int(info->document()->documentMargin());
        for (const QString& line : c.lines) {
            if (line.contains("junk bytes")) continue;
            EXPECT_LE(info->fontMetrics().horizontalAdvance(line), room) << line.toStdString();
        }
        EXPECT_EQ(win->sfile()->Nt(), 4);
        EXPECT_EQ(info->horizontalScrollBar()->value(), 0);
        EXPECT_EQ(info->verticalScrollBar()->value(), 0);
        EXPECT_EQ(info->textCursor().position(), 0);
    }
    // The longest line is wider than the pane at the form size: the view
    // would have followed the cursor to its end.
    EXPECT_GT(info->horizontalScrollBar()->maximum(), 0);
}

TEST_F(FileTest, AnUnknownFileLeavesThePreviousOneOpen)
{
    const QString odd = writeSgy("odd.sgy", fx::Sgy());
    const QString garbage = write("garbage.bin", QByteArray(5000, 'q'));
    build();
    openFile(odd);
    SeisFile* before = win->sfile();
    ASSERT_NE(before, nullptr);

    const QStringList boxes = openThroughMenu(garbage);
    EXPECT_EQ(boxes, QStringList({"Error|Unknown format for seismic file: " + garbage + "|1 Discard"}));
    EXPECT_EQ(win->sfile(), before);
    EXPECT_EQ(win->windowTitle(), "");
    EXPECT_EQ(probe.seisFileName(), odd);

    // A cancelled dialog changes nothing.
    win->setWindowTitle("kept");
    EXPECT_TRUE(trigger("actionOpen_File", {""}).isEmpty());
    EXPECT_EQ(win->windowTitle(), "kept");
}

// Files that cannot be read are refused with the system's reason, files that
// are read but are not seismic as of unknown format; a folder is never taken
// as a file. The open file stays open.
TEST_F(FileTest, AFileThatCannotBeReadSaysWhy)
{
    const QString odd = writeSgy("odd.sgy", fx::Sgy());
    const QString locked = writeSgy("locked.sgy", fx::Sgy());
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    const QString socket = QDir(data).filePath("socket.sgy");
    UnixSocket sock(socket);
    ASSERT_TRUE(sock.ok()) << socket.toStdString();
    const QString garbage = write("garbage.sgy", QByteArray(5000, 'q'));
    const QString folder = QDir(data).filePath("folder.sgy");
    ASSERT_TRUE(QDir().mkpath(folder));
    build();
    openFile(odd);
    SeisFile* before = win->sfile();
    ASSERT_NE(before, nullptr);

    // The message box shown ("" for none).
    const auto tryOpen = [&](const QString& path, const QString& box) {
        EXPECT_EQ(openThroughMenu(path).join("\n").toStdString(), box.toStdString());
        EXPECT_EQ(win->sfile(), before) << path.toStdString();
        EXPECT_EQ(probe.seisFileName(), odd) << path.toStdString();
    };
    tryOpen(socket, "Error|Cannot open file: " + socket + ": No such device or address|1 Discard");
    tryOpen(garbage, "Error|Unknown format for seismic file: " + garbage + "|1 Discard");
    tryOpen(folder, "");

    // Root reads whatever the mode bits say; without its override the
    // locked file is as unreadable for it as for anyone.
    NoReadOverride asUser;
    const int fd = ::open(QFile::encodeName(locked).constData(), O_RDONLY);
    if (fd >= 0) {
        ::close(fd);
        GTEST_SKIP() << "this user reads a file of mode 000 and cannot give up doing so";
    }
    tryOpen(locked, "Error|Cannot open file: " + locked + ": Permission denied|1 Discard");
}

TEST_F(FileTest, SuHidesTheFileHeadersPage)
{
    fx::Sgy s;
    const QString sgy = writeSgy("a.sgy", s);
    const QString su = writeSu("b.su", fx::Su());
    build();
    QTabWidget* tabs = child<QTabWidget>("InfoTab");
    openFile(sgy);
    tabs->setCurrentIndex(1);
    openFile(su);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_FALSE(tabs->isTabEnabled(1));
    openFile(sgy);
    EXPECT_TRUE(tabs->isTabEnabled(1));
    EXPECT_EQ(tabs->currentIndex(), 0);
}

TEST_F(FileTest, CstFileUsesTheCstDefinitions)
{
    const QString cst = writeCst("c.cst", fx::Cst());
    build();
    openFile(cst);
    ASSERT_NE(win->sfile(), nullptr);
    EXPECT_EQ(summaryLines()[4], "File type: CST");
    EXPECT_EQ(TraceHdrsSet.curKey, 2);
    EXPECT_EQ(probe.hdrsTabSet().curKey, 2);
    EXPECT_EQ(probe.hdrsAxSet().curKey, 2);
}

TEST_F(FileTest, OpenFileListsItsFolderWithoutOpeningItAgain)
{
    QDir().mkpath(data + "/other");
    fx::Sgy s;
    const QString path = write("other/x.sgy", fx::build(s));
    writeSgy("other/y.sgy", s);
    build();
    openThroughMenu(path);
    EXPECT_EQ(fileDialogs, QStringList({"Open File"}));
    SeisFile* opened = win->sfile();
    ASSERT_NE(opened, nullptr);
    opened->setObjectName("first");
    waitIdle();
    EXPECT_EQ(probe.DataDir(), data + "/other");
    const int r = row("x.sgy");
    ASSERT_GE(r, 0);
    EXPECT_EQ(form.dirGrid->curRow(), r);
    EXPECT_EQ(win->sfile()->objectName(), "first");
    EXPECT_EQ(win->windowTitle(), path);

    // Refresh opens the current file again.
    QTest::mousePress(child<QPushButton>("refreshBtn"), Qt::LeftButton);
    QTest::mouseRelease(child<QPushButton>("refreshBtn"), Qt::LeftButton);
    waitIdle();
    ASSERT_NE(win->sfile(), nullptr);
    EXPECT_NE(win->sfile()->objectName(), "first");
    EXPECT_EQ(form.dirGrid->curRow(), row("x.sgy"));
}

// Files of every newer sample format are listed, open from their rows with
// all their traces, and the Summary names their formats; Open File opens
// them alike. A code-6 file that holds only bytes says so.
TEST_F(FileTest, EverySampleFormatIsListedOpenedAndNamed)
{
    const struct {
        QString file;
        int fmt;
        bool bytes6;
        int nt;
        QString name;
    } cases[] = {
        {"f06.sgy", 6, false, 5, "IEEE Float (64 bit)"},
        {"f07.sgy", 7, false, 5, "Integer   (24 bit)"},
        {"f09.sgy", 9, false, 5, "Integer   (64 bit)"},
        {"f10.sgy", 10, false, 5, "Unsigned Integer (32 bit)"},
        {"f11.sgy", 11, false, 5, "Unsigned Integer (16 bit)"},
        {"f12.sgy", 12, false, 5, "Unsigned Integer (64 bit)"},
        {"f15.sgy", 15, false, 5, "Unsigned Integer (24 bit)"},
        {"f16.sgy", 16, false, 5, "Unsigned Integer (8 bit)"},
        {"old6.sgy", 6, true, 4, "Integer   (8 bit) - Non standard"},
    };
    for (const auto& c : cases) {
        fx::Sgy s;
        s.fmt = c.fmt;
        s.bytes6 = c.bytes6;
        s.nt = c.nt;
        writeSgy(c.file, s);
    }
    buildIn(data);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString line = QString("Sample Format       : %1 - %2").arg(c.fmt).arg(c.name);
        const int r = row(c.file);
        ASSERT_GE(r, 0) << rows().join(" ").toStdString();
        EXPECT_EQ(form.dirGrid->Cell(r, 1), "SEG-Y");
        clickRow(r);
        ASSERT_NE(win->sfile(), nullptr);
        EXPECT_EQ(win->sfile()->Nt(), c.nt);
        EXPECT_EQ(win->sfile()->Jnk(), 0);
        EXPECT_TRUE(summaryLines().contains(line)) << summaryLines().join("\n").toStdString();
        EXPECT_TRUE(openThroughMenu(QDir(data).filePath(c.file)).isEmpty());
        ASSERT_NE(win->sfile(), nullptr);
        EXPECT_EQ(win->sfile()->Nt(), c.nt);
        EXPECT_TRUE(summaryLines().contains(line));
    }
}

TEST_F(FileTest, DirectoryListingDownAndUp)
{
    QDir().mkpath(data + "/a");
    QDir().mkpath(data + "/b");
    writeSgy("m.sgy", fx::Sgy());
    writeSu("n.su", fx::Su());
    writeSgy("b/inner.sgy", fx::Sgy());
    write("notes.txt", "hello");
    buildIn(data);
    EXPECT_EQ(rows(), QStringList({"..", "a", "b", "m.sgy", "n.su"}));
    EXPECT_EQ(form.dirGrid->Cell(0, 1), "DIR");
    EXPECT_EQ(form.dirGrid->Cell(3, 1), "SEG-Y");
    EXPECT_EQ(form.dirGrid->Cell(4, 1), "SU");
    EXPECT_EQ(form.dirGrid->Tag(3, 0), 1);
    EXPECT_EQ(form.dirGrid->Tag(4, 1), 2);
    EXPECT_EQ(form.dirGrid->curRow(), 0);
    EXPECT_EQ(win->windowTitle(), "Dir: " + data);

    doubleClickRow(row("b"));
    EXPECT_EQ(probe.DataDir(), data + "/b");
    EXPECT_EQ(rows(), QStringList({"..", "inner.sgy"}));
    EXPECT_EQ(form.dirGrid->curRow(), 0);
    EXPECT_EQ(win->windowTitle(), "Dir: " + data + "/b");

    clickRow(1);
    EXPECT_EQ(probe.seisFileName(), data + "/b/inner.sgy");
    EXPECT_EQ(win->windowTitle(), data + "/b/inner.sgy");
    ASSERT_NE(win->sfile(), nullptr);

    doubleClickRow(0);
    EXPECT_EQ(probe.DataDir(), data);
    EXPECT_EQ(form.dirGrid->curRow(), row("b"));

    // Refresh keeps the same row current.
    QTest::mousePress(child<QPushButton>("refreshBtn"), Qt::LeftButton);
    waitIdle();
    EXPECT_EQ(form.dirGrid->curRow(), row("b"));
}

TEST_F(FileTest, DirectoryRowClearsTheDisplayAndNothingCanBeWritten)
{
    fx::Sgy s;
    s.text = QByteArray(3200, 'T');
    const QString path = writeSgy("m.sgy", s);
    buildIn(data);
    clickRow(row("m.sgy"));
    ASSERT_NE(win->sfile(), nullptr);
    const QByteArray before = fx::readFile(path);
    EXPECT_FALSE(child<QPlainTextEdit>("TxtHdrEdit")->toPlainText().isEmpty());

    clickRow(row(".."));
    EXPECT_EQ(win->windowTitle(), "Dir: " + data);
    EXPECT_TRUE(child<QPlainTextEdit>("InfoTxt")->toPlainText().isEmpty());
    QPlainTextEdit* edit = child<QPlainTextEdit>("TxtHdrEdit");
    EXPECT_TRUE(edit->toPlainText().isEmpty());
    EXPECT_FALSE(child<QFrame>("seisFrame")->isVisible());
    EXPECT_TRUE(child<QPushButton>("btnTxtUpd")->isHidden());
    EXPECT_TRUE(child<QPushButton>("btnBinUpd")->isHidden());
    EXPECT_EQ(form.binHdrGrid->RowCount(), 0);
    EXPECT_EQ(win->sfile(), nullptr);  // a file not shown is not open

    edit->setFocus();
    QTest::keyClicks(edit, "x");
    EXPECT_TRUE(child<QPushButton>("btnTxtUpd")->isHidden());
    // The hidden buttons' own click, which no mouse can give them.
    child<QPushButton>("btnTxtUpd")->click();
    child<QPushButton>("btnBinUpd")->click();
    EXPECT_EQ(fx::readFile(path), before);

    // The file shown again can be edited.
    clickRow(row("m.sgy"));
    QTest::keyClicks(edit, "x");
    EXPECT_FALSE(child<QPushButton>("btnTxtUpd")->isHidden());
}

TEST_F(FileTest, ReplacingAFileWhileJobsUseItWaitsForThem)
{
    fx::Sgy big;
    big.nt = 20000;
    big.ns = 4;
    const QString first = writeSgy("big.sgy", big);
    const QString second = writeSgy("small.sgy", fx::Sgy());
    build();
    openFile(first);
    ASSERT_NE(win->sfile(), nullptr);
    // A search that runs through every trace, then the next file.
    startLongSearch(win->sfile());
    openFile(second);
    EXPECT_FALSE(jobsRunning());
    EXPECT_EQ(probe.seisFileName(), second);
}
