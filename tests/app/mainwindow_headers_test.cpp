// The text-header editor and the binary-header grid of the "File Headers"
// page, driven as a user would, with what reaches the file checked byte by
// byte and by segyio.
#include "windowtest.h"

#include <segyio/segy.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <fcntl.h>
#include <cerrno>
#include <cstring>
#include <unistd.h>

using wt::WindowTest;

namespace {

// 40 lines of 80 ASCII columns.
QByteArray asciiText(const QStringList& lines)
{
    // The header starts as 3200 spaces, so any line past the list and any column past a line's
    // text stays blank. Lines after the 40th and characters after the 80th are dropped. For
    // example, {"C 1"} fills bytes 0-2 and leaves 3-3199 as spaces.
    QByteArray t(3200, ' ');
    for (int i = 0; i < lines.size() && i < 40; ++i) {
        const QByteArray l = lines[i].toLatin1();
        // Line i starts at byte i*80, so the third line starts at byte 160. No terminator is
        // copied, so a line of 80 characters fills its slot exactly.
        memcpy(t.data() + i * 80, l.constData(), std::min<int>(l.size(), 80));
    }
    return t;
}

// Builds the editor text expected for a header: always 40 lines, each ending in "\n", with missing
// lines left empty. An empty list gives QString(40, '\n'), the same blank form the other tests
// compare against.
QString displayOf(const QStringList& lines)
{
    QString s;
    for (int i = 0; i < 40; ++i) s += (i < lines.size() ? lines[i] : QString()) + "\n";
    return s;
}

// Reads the text header through segyio rather than through the window, so a check of what was
// written does not depend on the window's own reading.
QByteArray segyioText(const QString& path)
{
    segy_file* f = segy_open(path.toLocal8Bit().constData(), "rb");
    // A file segyio cannot open gives an empty array, so a later comparison fails instead of
    // crashing.
    if (!f) return QByteArray();
    // One byte more than the header, zero-filled, leaves room for a terminator. Only the 3200
    // header bytes are returned.
    char buf[SEGY_TEXT_HEADER_SIZE + 1] = {};
    const int rc = segy_read_textheader(f, buf);
    segy_close(f);
    return rc == 0 ? QByteArray(buf, SEGY_TEXT_HEADER_SIZE) : QByteArray();
}

// Offsets at which two byte arrays differ.
QList<int> differences(const QByteArray& a, const QByteArray& b)
{
    // The loop runs to the longer length, and every offset past the shorter array's end counts as
    // a difference. So "ab" against "abc" gives {2}, and a file that grew or shrank shows each
    // extra offset.
    QList<int> d;
    for (int i = 0; i < std::max(a.size(), b.size()); ++i)
        if (i >= a.size() || i >= b.size() || a[i] != b[i]) d << i;
    return d;
}

// open() writes the file and builds and shows the window only on its first call, so a second open
// in the same test reuses that window.
class HeadersTest : public WindowTest {
protected:
    // The editor is looked up by object name on every call, so each use finds the window's current
    // editor.
    QPlainTextEdit* edit() { return child<QPlainTextEdit>("TxtHdrEdit"); }
    // Shown by the window (its tab page may be another one).
    bool shown(const char* name) { return !child<QWidget>(name)->isHidden(); }

    // Waiting until the window is exposed lets the simulated keys and clicks that follow reach
    // their widgets. The path is returned for byte comparisons of the file.
    QString open(const fx::Sgy& s, const QString& name = "h.sgy")
    {
        const QString path = writeSgy(name, s);
        if (!win) {
            build();
            win->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(win.get()));
        }
        openFile(path);
        // Page 1 of the info tab holds the text editor and the binary grid that every test here
        // drives.
        child<QTabWidget>("InfoTab")->setCurrentIndex(1);
        return path;
    }

    void clickButton(const char* name)
    {
        // Waiting until idle after the click lets any work the click started finish before the
        // checks run.
        QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton);
        waitIdle();
    }

};

} // namespace

TEST_F(HeadersTest, DisplayFormOfControlAndHighBytes)
{
    fx::Sgy s;
    QByteArray t = asciiText({"C 1 CLIENT\tNAME   ", "C 2\r", "", "C 4 end"});
    t[9] = char(0xC1);  // column 10
    // The last column of the 40th line holds a control byte that must not show up in the editor.
    t[80 * 39 + 79] = char(0x07);
    s.text = t;
    open(s);
    EXPECT_EQ(edit()->toPlainText(), displayOf({"C 1 CLIEN  NAME", "C 2", "", "C 4 end"}));
    // A freshly loaded header has no pending change, and the cursor starts at column 1, row 1.
    EXPECT_FALSE(shown("btnTxtRst"));
    EXPECT_FALSE(shown("btnTxtUpd"));
    EXPECT_EQ(child<QLabel>("txtCol")->text(), "Col=1");
    EXPECT_EQ(child<QLabel>("txtRow")->text(), "Row=1");
}

TEST_F(HeadersTest, TypingShowsResetAndUpdateAndInsertToggles)
{
    open(fx::Sgy());  // an all-blank EBCDIC header: 40 empty lines
    EXPECT_EQ(edit()->toPlainText(), QString(40, '\n'));
    edit()->setFocus();
    // One typed key makes the text differ from the loaded header and moves the cursor from column
    // 1 to column 2.
    QTest::keyClick(edit(), Qt::Key_Z);
    EXPECT_TRUE(shown("btnTxtRst"));
    EXPECT_TRUE(shown("btnTxtUpd"));
    EXPECT_EQ(child<QLabel>("txtCol")->text(), "Col=2");
    // After the backspace the text equals the loaded header again. Update hides again, so the
    // buttons follow the comparison with the loaded header, not the keypresses.
    QTest::keyClick(edit(), Qt::Key_Backspace);
    EXPECT_FALSE(shown("btnTxtUpd"));

    // Each press of Insert flips overwrite mode and its label, so two presses return to INS.
    QTest::keyClick(edit(), Qt::Key_Insert);
    EXPECT_EQ(child<QLabel>("txtIns")->text(), "OVR");
    EXPECT_TRUE(edit()->overwriteMode());
    QTest::keyClick(edit(), Qt::Key_Insert);
    EXPECT_EQ(child<QLabel>("txtIns")->text(), "INS");

    QTest::keyClicks(edit(), "abc");
    // Reset brings back the loaded header in full and hides itself again.
    clickButton("btnTxtRst");
    EXPECT_EQ(edit()->toPlainText(), QString(40, '\n'));
    EXPECT_FALSE(shown("btnTxtRst"));
}

TEST_F(HeadersTest, UpdateWritesOnlyTheChangedLine)
{
    fx::Sgy s;
    // EBCDIC bytes without an ASCII form on line 3, a byte 0x20 at the end.
    QByteArray t(3200, char(0x40));
    t[80 * 2 + 5] = char(0x04);
    t[80 * 2 + 6] = char(0xFF);
    // Byte 3199 is the last byte of the header.
    t[3199] = char(0x20);
    s.text = t;
    const QString path = open(s);
    // This snapshot holds the file as it was opened; every later comparison is against it.
    const QByteArray before = fx::readFile(path);

    edit()->setFocus();
    // Starting at the top in insert mode puts the typed text at the start of the empty first line.
    edit()->moveCursor(QTextCursor::Start);
    QTest::keyClicks(edit(), "C 1 HELLO");
    clickButton("btnTxtUpd");
    EXPECT_FALSE(shown("btnTxtUpd"));

    const QByteArray after = fx::readFile(path);
    for (int off : differences(before, after)) EXPECT_LT(off, 80) << off;
    // At least one byte differs, so the update actually wrote something.
    EXPECT_FALSE(differences(before, after).isEmpty());
    EXPECT_EQ(segyioText(path).left(80), asciiText({"C 1 HELLO"}).left(80));
    EXPECT_EQ(after[3199], char(0x20));
    // Bytes 160-239, the third line, are unchanged byte for byte.
    EXPECT_EQ(after.mid(160, 80), before.mid(160, 80));

    // Reset shows what was written.
    QTest::keyClicks(edit(), "!");
    // Reset after the update shows the text just written, so a successful update becomes the new
    // reference that Reset returns to.
    clickButton("btnTxtRst");
    EXPECT_TRUE(edit()->toPlainText().startsWith("C 1 HELLO\n"));
}

TEST_F(HeadersTest, UpdateOfAnUnwritableFileIsReported)
{
    const QString path = open(fx::Sgy());
    const QByteArray before = fx::readFile(path);
    // Marking the file object read-only makes the update refuse to write.
    win->sfile()->readOnly = 1;
    edit()->setFocus();
    QTest::keyClicks(edit(), "Q");
    // No answers are queued; the only box expected is the error, which is dismissed by its Discard
    // button.
    QStringList boxes = withAnswers({}, [this] { clickButton("btnTxtUpd"); });
    EXPECT_EQ(boxes, QStringList({"Error|Cannot Update Text Hdr|1 Discard"}));
    // Update stays shown, so the typed change is still pending, and the file's bytes are
    // untouched.
    EXPECT_TRUE(shown("btnTxtUpd"));
    EXPECT_EQ(fx::readFile(path), before);
}

TEST_F(HeadersTest, ExportThenLoadLeavesTheEditorEqual)
{
    fx::Sgy s;
    s.text = asciiText({"C 1 first line", "C 2   second   ", "", "C 4"});
    open(s);
    const QString txt = data + "/hdr.txt";
    // The old file is longer than any export. The exported bytes are compared as a whole below, so
    // any of the old 'o' bytes left behind would make the check fail.
    write("hdr.txt", QByteArray(9000, 'o'));  // a longer old file
    QStringList boxes = trigger("actionExport_Text_Header_to_File", {txt});
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_EQ(fileDialogs, QStringList({"Export Text Header to File"}));
    const QByteArray exported = fx::readFile(txt);
    // Exported lines lose their trailing blanks, so "C 2   second   " becomes "C 2   second", and
    // the file holds exactly 40 newline-ended lines.
    EXPECT_EQ(QString::fromLatin1(exported), displayOf({"C 1 first line", "C 2   second", "", "C 4"}));
    EXPECT_EQ(exported.count('\n'), 40);
    // The export remembers the folder it wrote to.
    EXPECT_EQ(probe.TxtHdrDir(), data);

    // Loading the exported file makes the editor equal to it, and since that is also the header's
    // own text, neither Reset nor Update shows.
    EXPECT_TRUE(trigger("actionLoad_Text_Header_from_File", {txt}).isEmpty());
    EXPECT_EQ(fileDialogs, QStringList({"Load Text Header from File"}));
    EXPECT_EQ(probe.txtHdrFile(), txt);
    EXPECT_EQ(edit()->toPlainText(), QString::fromLatin1(exported));
    EXPECT_FALSE(shown("btnTxtRst"));
    EXPECT_FALSE(shown("btnTxtUpd"));
}

TEST_F(HeadersTest, LoadingCutsLongLinesAndStopsAfter40)
{
    open(fx::Sgy());
    QByteArray file;
    file += QByteArray(80, 'a') + "\n";
    file += QByteArray(80, 'b') + QByteArray(5, 'c') + "\r\n";
    file += "tab\there\n";
    for (int i = 0; i < 45; ++i) file += "L" + QByteArray::number(i) + "\n";
    write("long.txt", file);
    // The second load button does nothing before a file was chosen.
    clickButton("btnTxtRdx");
    EXPECT_EQ(edit()->toPlainText(), QString(40, '\n'));

    // The "From File" button opens a dialog that is answered with long.txt; no message box is
    // expected.
    EXPECT_TRUE(withAnswers({data + "/long.txt"}, [this] { clickButton("btnTxtRd"); }).isEmpty());
    const QStringList lines = edit()->toPlainText().split('\n');
    // Splitting 40 newline-ended lines gives 41 parts, the last one empty.
    ASSERT_EQ(lines.size(), 41);
    EXPECT_EQ(lines[0], QString(80, 'a'));
    EXPECT_EQ(lines[1], QString(80, 'b'));
    // The five characters past column 80 go on the next editor line, and the CR is gone.
    EXPECT_EQ(lines[2], "ccccc");
    // The tab becomes a single space.
    EXPECT_EQ(lines[3], "tab here");
    EXPECT_EQ(lines[4], "L0");
    EXPECT_EQ(lines[39], "L35");
    // The loaded text differs from the file's header, so it shows as a pending update.
    EXPECT_TRUE(shown("btnTxtUpd"));

    // Loaded again after the file changed.
    write("long.txt", "again\n");
    // The second button reads the remembered file from disk again, so it picks up the new one-line
    // content, which stays one line and is not padded to 40.
    clickButton("btnTxtRdx");
    EXPECT_EQ(edit()->toPlainText(), "again\n");
}

TEST_F(HeadersTest, AFileThatCannotBeReadLeavesTheEditorAsItWas)
{
    open(fx::Sgy());
    // The two cases are a file that was removed and a folder created at the same path.
    for (const QString& bad : {data + "/missing.txt", data + "/adir.txt"}) {
        // Loaded once through "From File", then gone or a folder in its place.
        write(QFileInfo(bad).fileName(), "x\n");
        // Choosing the file through the dialog once makes the window remember it for the second
        // button.
        withAnswers({bad}, [this] { clickButton("btnTxtRd"); });
        ASSERT_EQ(probe.txtHdrFile(), bad);
        ASSERT_TRUE(QFile::remove(bad));
        if (bad.endsWith("adir.txt")) QDir().mkpath(bad);
        // Known text is put in the editor, so any change made by the failed reload would show.
        edit()->setPlainText("keep me\n");
        // The reload reports the path in an error box and leaves the editor as it was.
        QStringList boxes = withAnswers({}, [this] { clickButton("btnTxtRdx"); });
        EXPECT_EQ(boxes, QStringList({"Error|Cannot open text file: " + bad + "|1 Discard"}));
        EXPECT_EQ(edit()->toPlainText(), "keep me\n");
    }
}

TEST_F(HeadersTest, ExportThatCannotBeWrittenIsReported)
{
    open(fx::Sgy());
    // The name typed into a folder that does not exist (the dialog starts in
    // the home folder), then a file where no file can be made even by the
    // superuser (a folder of sub-folders only, which the dialog lists without
    // reading any file); between them a folder chosen where the file should
    // be, which the dialog goes into as into every folder, writing nothing.
    const QString missing = tmp.path() + "/home/nofolder/hdr.txt";
    // A file name under /proc/sys, where creating the file fails.
    const QString proc = "/proc/sys/vemlor-hdr.txt";
    // A folder with a file-like name, to be chosen where the file should go.
    const QString taken = data + "/taken.txt";
    QDir().mkpath(taken);
    const struct {
        QStringList answers;
        QString bad;
    } cases[] = {{{"nofolder/hdr.txt"}, missing}, {{taken, QString()}, QString()}, {{proc}, proc}};
    for (const auto& c : cases) {
        const QStringList boxes = trigger("actionExport_Text_Header_to_File", c.answers);
        // The check in each pass finds only the one export dialog, so fileDialogs holds just the
        // current trigger's dialogs.
        EXPECT_EQ(fileDialogs, QStringList({"Export Text Header to File"}));
        if (c.bad.isEmpty()) {
            EXPECT_EQ(boxes, QStringList());
            continue;
        }
        EXPECT_EQ(boxes, QStringList({"Error|Cannot create text file: " + c.bad + "|1 Discard"}))
            << boxes.join(";").toStdString();
        // A failed export leaves no file behind.
        EXPECT_FALSE(QFileInfo::exists(c.bad));
    }
    // The export does not create the missing folder.
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/home/nofolder"));
    EXPECT_TRUE(QFileInfo(taken).isDir());
    // The chosen folder is still empty.
    EXPECT_EQ(QDir(taken).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    // The data folder still holds only the opened file, so no export landed there under any name.
    EXPECT_EQ(QDir(data).entryList(QDir::Files), QStringList({"h.sgy"}));
}

TEST_F(HeadersTest, BinaryGridColoursAndPermissions)
{
    open(fx::Sgy());
    // The grid has 31 rows, one per field of the binary header.
    ASSERT_EQ(form.binHdrGrid->RowCount(), 31);
    QCheckBox* all = child<QCheckBox>("ckTrEd");
    // These four fields are locked by default: the file object marks them not editable, and the
    // grid shows them light grey and read-only. binRow finds a row by its byte-range text.
    for (const char* bytes : {"17-18", "21-22", "25-26", "305-306"}) {
        const int r = binRow(bytes);
        ASSERT_GE(r, 0) << bytes;
        EXPECT_FALSE(win->sfile()->hed.edit(r));
        EXPECT_EQ(form.binHdrGrid->CellColor(r, 0), QColor(Qt::lightGray)) << bytes;
        EXPECT_FALSE(form.binHdrGrid->CellEdit(r, 0));
    }
    // The job number field is open to editing and has no colour of its own; the default QColor is
    // invalid.
    const int jobId = binRow("1-4");
    ASSERT_GE(jobId, 0);
    EXPECT_TRUE(form.binHdrGrid->CellEdit(jobId, 0));
    EXPECT_FALSE(form.binHdrGrid->CellColor(jobId, 0).isValid());

    // Ticking ckTrEd unlocks every field, and a locked row turns red and editable. Unticking it
    // restores the grey, read-only state.
    all->click();
    const int r = binRow("17-18");
    EXPECT_EQ(form.binHdrGrid->CellColor(r, 0), QColor(Qt::red));
    EXPECT_TRUE(form.binHdrGrid->CellEdit(r, 0));
    all->click();
    EXPECT_EQ(form.binHdrGrid->CellColor(r, 0), QColor(Qt::lightGray));
    EXPECT_FALSE(form.binHdrGrid->CellEdit(r, 0));
}

TEST_F(HeadersTest, BinaryChangeBlocksTheDirectoryListUntilWrittenOrReset)
{
    const QString path = open(fx::Sgy());
    const int r = binRow("1-4");
    ASSERT_GE(r, 0);
    // A valid change shows Update and Reset and disables the directory list, so no other file can
    // be chosen while the change is pending.
    editBinCell(r, "4321");
    EXPECT_TRUE(shown("btnBinUpd"));
    EXPECT_TRUE(shown("btnBinRst"));
    EXPECT_FALSE(form.dirGrid->isEnabled());
    // Text that is not a number counts as no pending change: Update hides and the directory list
    // is enabled again.
    editBinCell(r, "12x");
    EXPECT_FALSE(shown("btnBinUpd"));
    EXPECT_TRUE(form.dirGrid->isEnabled());
    editBinCell(r, "4321");
    // Reset puts back 0, the value the file holds.
    clickButton("btnBinRst");
    EXPECT_EQ(form.binHdrGrid->Cell(r, 0), "0");
    EXPECT_FALSE(shown("btnBinUpd"));
    EXPECT_TRUE(form.dirGrid->isEnabled());

    const QByteArray before = fx::readFile(path);
    // The pending change is made again, this time to be written.
    editBinCell(r, "4321");
    clickButton("btnBinUpd");
    EXPECT_FALSE(shown("btnBinUpd"));
    EXPECT_TRUE(form.dirGrid->isEnabled());
    const QByteArray after = fx::readFile(path);
    // 4321 = 0x10E1 big-endian in bytes 3201-3204: only 3203 and 3204 change.
    EXPECT_EQ(differences(before, after), QList<int>({3202, 3203}));
    // Bytes 3201-3204 read back as 4321.
    EXPECT_EQ(fx::get4(after.constData(), 3201, 1), 4321);
}

// Another program changed the format code and the revision of the open
// file: an update of the job number writes that field alone, and the grid
// then shows the header as the file holds it.
TEST_F(HeadersTest, BinaryUpdateKeepsAndShowsWhatAnotherProgramWrote)
{
    const QString path = open(fx::Sgy());
    // Writes behind the window's back, at 0-based offsets. Offset 3224 covers bytes 3225-3226, the
    // format code, set to 5. Offset 3500 is byte 3501, the revision, set to 2.
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const unsigned char format[2] = {0, 5}, rev = 2;
    ASSERT_EQ(::pwrite(fd, format, 2, 3224), 2);
    ASSERT_EQ(::pwrite(fd, &rev, 1, 3500), 1);
    ::close(fd);
    // want is the file as the other program left it, with only the job number put into bytes
    // 3201-3204. The update must produce exactly this.
    QByteArray want = fx::readFile(path);
    fx::put4(reinterpret_cast<unsigned char*>(want.data()), 3201, 4321, 1);

    editBinCell(binRow("1-4"), "4321");
    EXPECT_TRUE(withAnswers({}, [this] { clickButton("btnBinUpd"); }).isEmpty());
    EXPECT_TRUE(fx::readFile(path) == want);
    // After the write the grid is read from the file again, showing format 5 and revision "2.0".
    EXPECT_EQ(form.binHdrGrid->Cell(binRow("25-26"), 0), "5");
    EXPECT_EQ(form.binHdrGrid->Cell(binRow("301-302"), 0), "2.0");
    EXPECT_EQ(form.binHdrGrid->Cell(binRow("1-4"), 0), "4321");
    EXPECT_FALSE(shown("btnBinUpd"));
    EXPECT_TRUE(form.dirGrid->isEnabled());
}

TEST_F(HeadersTest, BinaryUpdateOfAFileThatRefusesTheWriteIsReported)
{
    const QString path = open(fx::Sgy());
    const QByteArray before = fx::readFile(path);
    // The file object's descriptor becomes one that cannot write.
    SeisFile* f = win->sfile();
    // dup2 makes the file object's descriptor number refer to a read-only open of the same file,
    // so its write fails with EBADF. The extra descriptor is then closed.
    const int ro = ::open(path.toLocal8Bit().constData(), O_RDONLY);
    ASSERT_GE(ro, 0);
    ::dup2(ro, f->fd);
    ::close(ro);
    const int r = binRow("1-4");
    editBinCell(r, "77");
    QStringList boxes = withAnswers({}, [this] { clickButton("btnBinUpd"); });
    // With the system's reason.
    EXPECT_EQ(boxes, QStringList({"Error|Cannot Update Bin Hdr|1 Discard|" + QString::fromLocal8Bit(std::strerror(EBADF))}));
    // The failed write leaves every byte of the file unchanged.
    EXPECT_EQ(fx::readFile(path), before);
    // Still pending: the file object kept its old values.
    EXPECT_TRUE(shown("btnBinUpd"));
    EXPECT_FALSE(form.dirGrid->isEnabled());
    // The file object still holds 0 for the field, so a failed write does not take on the edited
    // value.
    EXPECT_EQ(f->hed.val(r), 0);
}

// The window's own write changes the bytes the listing recognised the file
// by: its row still opens the file with every trace.
TEST_F(HeadersTest, BinaryUpdateThenAnotherFileAndBackShowsTheTraces)
{
    fx::Sgy s;
    // Five traces in a.sgy, so reopening it later can be checked by its trace count.
    s.nt = 5;
    const QString a = writeSgy("a.sgy", s);
    writeSgy("b.sgy", fx::Sgy());
    // The window is built on the data folder, and openRow opens a file through its row in the
    // directory list. An empty result means no message box.
    buildIn(data);
    ASSERT_TRUE(openRow("a.sgy").isEmpty());
    ASSERT_EQ(win->sfile()->Nt(), 5);
    child<QTabWidget>("InfoTab")->setCurrentIndex(1);
    // The update rewrites bytes 3201-3204 of a.sgy, part of the bytes the listing first saw.
    editBinCell(binRow("1-4"), "4321");
    ASSERT_TRUE(shown("btnBinUpd"));
    EXPECT_TRUE(withAnswers({}, [this] { clickButton("btnBinUpd"); }).isEmpty());
    ASSERT_EQ(fx::get4(fx::readFile(a).constData(), 3201, 1), 4321);

    ASSERT_TRUE(openRow("b.sgy").isEmpty());
    EXPECT_EQ(win->windowTitle(), QDir(data).filePath("b.sgy"));
    // Back on a.sgy, the title, trace count, summary, binary grid and header list all show the
    // file as it now is.
    EXPECT_TRUE(openRow("a.sgy").isEmpty());
    EXPECT_EQ(win->windowTitle(), a);
    EXPECT_EQ(win->sfile()->Nt(), 5);
    EXPECT_TRUE(form.InfoTxt->toPlainText().contains("# Traces            : 5\n"));
    EXPECT_EQ(form.binHdrGrid->Cell(binRow("1-4"), 0), "4321");
    EXPECT_EQ(form.hdrListDtGrid->rowCount, 5);
}
