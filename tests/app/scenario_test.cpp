// Whole sessions of a new user on the real window: a first start on an empty
// settings store, a folder of real seismic files chosen through the folder
// dialog, then reading, selecting, searching, editing, rewriting, saving and
// restarting, all through the widgets. What the window shows is checked, and
// what is on disk afterwards is read back by segyio or compared byte by byte
// with a pristine copy.
#include "hdrtest.h"
#include "sectiontest.h"

#include "hdrdef.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>

#include <segyio/segy.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

using hdrtest::fileBytes;
using hdrtest::segyWord;

// ---- segyio as the reader of record

struct SegyRead {
    // Set true only once segy_traces has counted the traces, then reset by the first trace that
    // fails to read or convert. A reader that sees false cannot tell how many of the stored traces
    // are whole.
    bool ok = false;
    // The sample format code from the binary header, as segy_format returns it.
    // SaveAsOfATraceRange compares it with the code each case expects.
    int format = 0;
    // Samples per trace; small.sgy has 50, which the byte offsets in the tests rely on.
    int ns = 0;
    int nt = 0;
    QString text;                       // the text header in ASCII
    // One vector per trace in file order, already converted to native floats by segy_to_native.
    // Tests can therefore compare them directly with the window's values or with another file's
    // samples.
    std::vector<std::vector<float>> samples;
    std::vector<QByteArray> headers;    // 240 bytes per trace
};

// Reads a whole file through segyio: the binary and text headers first, then the trace start and
// trace size derived from them, then the trace count, and then each trace's samples and 240-byte
// header. Any failure before the trace loop leaves ok false with empty vectors. The file is closed
// on every path after a successful open.
SegyRead readSegy(const QString& path)
{
    SegyRead r;
    const QByteArray p = QFile::encodeName(path);
    segy_file* fp = segy_open(p.constData(), "rb");
    if (!fp) return r;
    char bin[SEGY_BINARY_HEADER_SIZE];
    // One byte longer than the text header and zero-filled, so the buffer stays terminated.
    // fromLatin1 is still given the exact length, so the character count is exactly 3200.
    char text[SEGY_TEXT_HEADER_SIZE + 1] = {};
    if (segy_binheader(fp, bin) == SEGY_OK && segy_read_textheader(fp, text) == SEGY_OK) {
        // Latin-1 maps each byte to one character, so blanked() can later find the control and
        // non-ASCII codes by value.
        r.text = QString::fromLatin1(text, SEGY_TEXT_HEADER_SIZE);
        r.format = segy_format(bin);
        r.ns = segy_samples(bin);
        // The byte offset of the first trace, which segyio derives from the binary header; all
        // later trace reads are positioned from it.
        const long trace0 = segy_trace0(bin);
        // Bytes of sample data per trace for this format and sample count. For small.sgy, 50
        // four-byte IBM samples give 200, to which each trace adds its 240-byte header.
        const int trsize = segy_trsize(r.format, r.ns);
        // segyio derives the trace count from the file's size. If it cannot, ok stays false and no
        // trace is read.
        if (segy_traces(fp, &r.nt, trace0, trsize) == SEGY_OK) {
            r.ok = true;
            // The `r.ok` condition stops the loop at the first failed trace, so later traces are
            // not attempted.
            for (int i = 0; i < r.nt && r.ok; ++i) {
                std::vector<float> s(size_t(r.ns));
                QByteArray h(SEGY_TRACE_HEADER_SIZE, 0);
                // The short-circuit `&&` skips the conversion and the header read once the sample
                // read fails. Conversion must follow the read because the raw samples are in file
                // byte order and format.
                r.ok = segy_readtrace(fp, i, s.data(), trace0, trsize) == SEGY_OK &&
                       segy_to_native(r.format, r.ns, s.data()) == SEGY_OK &&
                       segy_traceheader(fp, i, h.data(), trace0, trsize) == SEGY_OK;
                // Pushed even when this trace failed, so the index in samples and headers still
                // equals the trace number for every trace kept.
                r.samples.push_back(std::move(s));
                r.headers.push_back(h);
            }
        }
    }
    segy_close(fp);
    return r;
}

// Reads one header field at its 1-based byte position; segyio knows the width of each standard
// field. INT_MIN marks a position segyio rejects, so a comparison against it fails visibly. For
// example, word(h, 193) is the crossline word the tests match against XLINE#.
int word(const QByteArray& header, int byte)
{
    int32_t v = 0;
    return segy_get_field(header.constData(), byte, &v) == SEGY_OK ? v : INT_MIN;
}

// A text header with its control and non-ASCII characters blank, as the
// program shows and writes it.
QString blanked(QString text)
{
    // Codes 0–31 and 128 and above become spaces; 127 is kept.
    for (QChar& c : text)
        if (c.unicode() <= 31 || c.unicode() >= 128) c = QLatin1Char(' ');
    return text;
}

// A text header as the editor shows it: 40 lines of 80 characters, blanked,
// trailing blanks cut, each line ended.
QString displayForm(const QString& text)
{
    // Builds exactly 40 lines. mid() past the end of a short text gives empty lines rather than
    // failing.
    QString out;
    for (int l = 0; l < 40; ++l) {
        QString line = blanked(text.mid(l * 80, 80));
        while (line.endsWith(QLatin1Char(' '))) line.chop(1);
        // Every line, the last included, ends in '\n', so the result ends with a newline just as
        // the editor's text is compared.
        out += line + QLatin1Char('\n');
    }
    return out;
}

// "" when a and b hold the same bytes, else where they differ, as cmp -l
// would list them (offset, then both bytes).
QString cmpList(const QByteArray& a, const QByteArray& b, QList<qint64>* offsets = nullptr)
{
    // The listing lines; the offsets list, when given, is filled separately and has no limit.
    QStringList lines;
    // A size difference is reported first. Only the common prefix is compared byte by byte after
    // it.
    if (a.size() != b.size()) lines << QStringLiteral("sizes %1 and %2").arg(a.size()).arg(b.size());
    for (qint64 i = 0; i < qMin(a.size(), b.size()); ++i)
        if (a[i] != b[i]) {
            // Every differing offset is recorded, even beyond the 40 listed lines, so the callers'
            // range checks see all changes.
            if (offsets) offsets->append(i);
            // The text is capped at 40 lines, the size line included, to keep failure messages
            // short. The offsets list above is not capped.
            if (lines.size() < 40)
                lines << QStringLiteral("%1: %2 %3")
                             .arg(i)
                             .arg(uchar(a[i]), 2, 16, QLatin1Char('0'))
                             .arg(uchar(b[i]), 2, 16, QLatin1Char('0'));
        }
    // No lines joins to "", which is what the callers test with isEmpty().
    return lines.join(QLatin1Char('\n'));
}

// Offset of a header byte of trace i of small.sgy (50 IBM samples a trace).
qint64 headerOffset(int trace, int byte) { return 3600 + qint64(trace) * (240 + 4 * 50) + byte - 1; }

// Fixture for whole sessions. Each test gets a data folder the program works on and a pristine
// folder holding identical copies, so any change on disk can be located byte by byte afterwards.
class Scenario : public st::SectionTest {
protected:
    void SetUp() override
    {
        st::SectionTest::SetUp();
        // Names the files the scenarios open directly; the folder's other files are copied along
        // with them.
        VEMLOR_REQUIRE_TESTDATA("small.sgy", "tiny.sgy", "text.sgy");
        // Per-file expectations keyed by file name, read through expectedOf().
        expected = vemlortest::testDataExpected();
        pristine = tmp.path() + "/pristine";
        QDir().mkpath(pristine);
        // Copies of the real files, writable as a user's own files are.
        const QDir src(vemlortest::testDataDir());
        // Each file of the test data folder goes into both folders. A failed copy aborts SetUp, so
        // no test runs with the two folders out of step.
        for (const QString& name : src.entryList(QDir::Files)) {
            for (const QString& dir : {data, pristine}) {
                const QString to = QDir(dir).filePath(name);
                ASSERT_TRUE(QFile::copy(src.filePath(name), to)) << to.toStdString();
                // Owner read and write permission is set on both copies, so edits and rewrites can
                // write into them however the source files were stored.
                QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
            }
        }
    }

    void TearDown() override
    {
        // Background jobs are stopped and the event loop drained before the grab and the base
        // TearDown, so nothing still runs against the files or the window.
        stopAllJobs();
        waitIdle();
        // VEMLOR_SCENARIO_SHOTS=DIR keeps a picture of the window as each
        // scenario leaves it, for a look at the pages the scenarios reach.
        const QString shots = qEnvironmentVariable("VEMLOR_SCENARIO_SHOTS");
        // Only when the variable names a folder and a window still exists.
        if (!shots.isEmpty() && win) {
            QDir().mkpath(shots);
            settle();
            // Each picture is named after the test that produced it, so a later test does not
            // overwrite it.
            win->grab().save(QDir(shots).filePath(
                QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".png"));
        }
        st::SectionTest::TearDown();
        dropUserDefs();
    }

    // ---- the user's gestures

    // A click where the user clicks: a check box or radio button on its
    // indicator (its label may end well before the widget does).
    static void click(QAbstractButton* b)
    {
        // ASSERT in a void helper ends only the helper. The caller goes on, but the test is
        // already marked failed.
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << b->objectName().toStdString();
        // Plain buttons are clicked at their centre.
        QPoint at = b->rect().center();
        if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))
            at = QPoint(b->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b) / 2 + 1, b->height() / 2);
        // Recorded before the click so the toggle check below has something to compare against.
        const bool was = b->isChecked();
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, at);
        settle();
        // Radio buttons are excluded because clicking one that is already checked leaves it
        // checked; every other checkable button must change state.
        if (b->isCheckable() && !qobject_cast<QRadioButton*>(b)) {
            EXPECT_NE(b->isChecked(), was) << b->objectName().toStdString() << " did not toggle";
        }
    }

    static void clickTab(QTabWidget* tabs, const QString& text)
    {
        // The tab is found by its visible text and clicked on the tab bar, as a user would.
        // Setting the index directly would bypass the bar's own handling.
        QTabBar* bar = tabs->tabBar();
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabText(i) == text) {
                QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
                settle();
                // Confirms the click reached the tab and the widget did not refuse the change.
                ASSERT_EQ(tabs->currentIndex(), i) << text.toStdString();
                return;
            }
        // Reached only when no tab has this text.
        FAIL() << "no tab " << text.toStdString();
    }

    static void clickCell(MyStringTable& grid, int row, int col)
    {
        // Catches the -1 that a failed row lookup by a caller would pass in.
        ASSERT_GE(row, 0);
        // The cast reaches QTableView's model() for building the index whose on-screen rectangle
        // is clicked.
        const QModelIndex idx = static_cast<QTableView&>(grid).model()->index(row, col);
        // Scrolled into view first, because visualRect of an off-screen row lies outside the
        // viewport and the click would miss.
        grid.scrollTo(idx);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, grid.visualRect(idx).center());
        settle();
    }

    static void choose(QComboBox* cb, const QString& text)
    {
        // findText matches the whole text exactly, and a miss gives -1.
        const int i = cb->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        // setCurrentIndex emits the same index-change signals as a pick from the popup, so the
        // program reacts as it would to the user.
        cb->setCurrentIndex(i);  // what picking it from the list does
        settle();
    }

    // Types into the editable combo's own line edit.
    static void typeCombo(QComboBox* cb, const QString& text) { typeLine(cb->lineEdit(), text); }

    // ---- the window


    // First start: the window as built, shown at the form's size.
    void start()
    {
        // The window is built with the fixture's empty settings store and then shown.
        build(false);
        ASSERT_TRUE(showAtFormSize(win.get()));
        // Waits for the window's start-up work to finish, such as the listing of its start folder.
        waitIdle();
    }

    // The data folder chosen with the folder button's dialog.
    void chooseFolder(const QString& dir)
    {
        // The folder dialog opened by the button is answered with dir.
        withAnswers({dir}, [&] { QTest::mouseClick(form.selDirBtn, Qt::LeftButton); });
        // The listing is made in the background, so the job is waited for before the grid is read.
        waitIdle();
        settle();
    }

    QStringList listing()
    {
        QStringList out;
        // Column 0 of the folder grid holds the entry names in displayed order.
        for (int r = 0; r < form.dirGrid->RowCount(); ++r) out << form.dirGrid->Cell(r, 0);
        return out;
    }

    // A click on the row of a directory entry.
    void clickEntry(const QString& name)
    {
        // The row is looked up by name, so the test does not depend on the listing order.
        const int row = listing().indexOf(name);
        ASSERT_GE(row, 0) << name.toStdString() << " is not listed";
        clickCell(*form.dirGrid, row, 0);
        // Opening a file runs as a job, so it is awaited before the window is inspected.
        waitIdle();
        settle();
    }

    // Every test built on this one relies on small.sgy having 25 traces of 50 samples. The asserts
    // stop such a test early if the file was not opened that way.
    void openSmall()
    {
        start();
        chooseFolder(data);
        clickEntry("small.sgy");
        ASSERT_NE(win->sfile(), nullptr);
        // 25 is the trace count the fixed loops and row checks in the tests use.
        ASSERT_EQ(win->sfile()->Nt(), 25);
    }

    // The working copy the program opens and may change.
    QString path(const QString& name) const { return QDir(data).filePath(name); }
    // The untouched twin that on-disk changes are measured against.
    QString copyOf(const QString& name) const { return QDir(pristine).filePath(name); }

    // Chooser row of a definition of the open file.
    int chooserRow(const QString& name) const { return win->sfile()->ThIdx(name) - 1; }

    // The check box of a definition in a chooser.
    void tick(MyStringTable& grid, const QString& name)
    {
        // Chooser rows start at definition 1, so a row is one less than the definition's index.
        const int row = chooserRow(name);
        ASSERT_GE(row, 0) << name.toStdString();
        clickCell(grid, row, 0);
    }

    // The section clicked at the middle of trace i.
    void clickTrace(int i)
    {
        // The Seismic tab is made current first, so the section view is visible and the click
        // lands on it.
        clickTab(form.SeisTab, "Seismic");
        // column(i) gives the x of trace i, and half the view's height keeps the click inside the
        // drawn section.
        st::SectionTest::click(QPoint(column(i), form.sectView->height() / 2));
        // The selection spreads to other views asynchronously, so the event loop is drained before
        // callers check it.
        waitIdle();
    }

    QString status() const { return form.msgLabel->text(); }

    // Presses a search button and waits for the search's end.
    void search(QAbstractButton* b)
    {
        // A search may run as a job, so the wait follows the click before the result is read.
        click(b);
        waitIdle();
        settle();
    }

    void runRewrite(QAbstractButton* b)
    {
        click(b);
        // All three conditions must hold: no job left, the expression evaluator idle, and the
        // header controls enabled again. Only then has the rewrite, or the undo, finished and the
        // grids been refreshed.
        ASSERT_TRUE(waitFor([&] { return !jobsRunning() && !probe.exprBusy() && form.HeBox->isEnabled(); }));
        settle();
    }

    // Split on newlines, so tests can index single lines; index 9, for example, is the trace count
    // line.
    QStringList summaryLines() const { return form.InfoTxt->toPlainText().split('\n'); }

    // A file without expectations gives an empty object; EveryListedFileAgreesWithSegyio asserts
    // against that.
    QJsonObject expectedOf(const QString& file) const { return expected.value(file).toObject(); }

    // Every file of the data folder has the bytes of its pristine copy, and
    // the folder holds nothing else.
    void expectDataUntouched(const QStringList& except = {})
    {
        // The file lists must match too. Any file the program left in the data folder fails the
        // check, because the pristine folder has no copy of it.
        QStringList names = QDir(data).entryList(QDir::Files);
        QStringList copies = QDir(pristine).entryList(QDir::Files);
        EXPECT_EQ(names, copies);
        for (const QString& n : names) {
            // Files in except skip only the byte comparison; they still count in the list
            // comparison above.
            if (except.contains(n)) continue;
            const QString diff = cmpList(fileBytes(copyOf(n)), fileBytes(path(n)));
            EXPECT_TRUE(diff.isEmpty()) << n.toStdString() << " changed:\n" << diff.toStdString();
        }
    }

    // Filled in SetUp from the test data's expectations.
    QJsonObject expected;
    // The folder of untouched copies, inside the fixture's temporary folder.
    QString pristine;
};

// ---------------------------------------------------------------------------

TEST_F(Scenario, FirstStartAndChoosingTheDataFolder)
{
    // Built but not yet shown, so the labels are read as they are before the event loop first
    // runs.
    build(false);
    // Before the event loop runs, as the user first sees it.
    EXPECT_EQ(win->windowTitle(), "Tarnwick (Mar 12 2021)");
    QStringList bar;
    for (QLabel* l : {form.msgLabel, form.trcLabel, form.timeLabel, form.spareLabel1, form.spareLabel2,
                      form.spareLabel3, form.verLabel})
        bar << l->text();
    // The status bar's labels in left-to-right order.
    EXPECT_EQ(bar, QStringList({"Tarnwick", "Trace# ", "Time=", "", "", "", "3.0 alpha.37"}));
    EXPECT_FALSE(form.seisFrame->isVisible());
    ASSERT_TRUE(showAtFormSize(win.get()));
    waitIdle();
    // An empty status after the wait means the start folder's listing has finished.
    EXPECT_EQ(status(), "");  // the listing of the start folder is done

    chooseFolder(data);
    // The window keeps the chosen folder.
    EXPECT_EQ(probe.DataDir(), data);
    // Folders first, then the recognised files by name; the text-only file,
    // the notes and the expectations are not seismic files.
    const QStringList files = {"..",
                               "f3-lsb.sgy",     "f3.sgy",         "Format1lsb.sgy", "Format1msb.sgy", "Format2lsb.sgy",
                               "Format2msb.sgy", "Format3lsb.sgy", "Format3msb.sgy", "Format5lsb.sgy", "Format5msb.sgy",
                               "Format8lsb.sgy", "Format8msb.sgy", "small-lsb.sgy",  "small-lsb.su",   "small.sgy",
                               "small.su",       "tiny.sgy"};
    // The order ignores case: "f3.sgy" comes before "Format1lsb.sgy", whereas a case-sensitive
    // order would put every "F" name before the lower-case ones.
    EXPECT_EQ(listing(), files);
    QStringList types;
    for (int r = 0; r < form.dirGrid->RowCount(); ++r) types << form.dirGrid->Cell(r, 1);
    EXPECT_EQ(types.count("DIR"), 1);
    EXPECT_EQ(types.count("SU"), 2);
    // Of the 18 rows, one is the ".." folder and two are SU files, which leaves 15 SEG-Y rows.
    EXPECT_EQ(types.count("SEG-Y"), files.size() - 3);
    EXPECT_EQ(types.value(files.indexOf("small.su")), "SU");
    // The ".." row is current: a folder row, so nothing is shown.
    EXPECT_EQ(form.dirGrid->curRow(), 0);
    EXPECT_EQ(win->windowTitle(), "Dir: " + data);
    EXPECT_EQ(form.InfoTxt->toPlainText(), "");
    EXPECT_EQ(win->sfile(), nullptr);
    EXPECT_EQ(status(), "");
    // Choosing a folder must not write anything into it.
    expectDataUntouched();
}

TEST_F(Scenario, OpeningSmallShowsItsHeadersSectionAndValues)
{
    openSmall();
    const QString file = path("small.sgy");
    const SegyRead seg = readSegy(file);
    ASSERT_TRUE(seg.ok);
    const QJsonObject exp = expectedOf("small.sgy");
    // The expectations agree with the 25 traces openSmall already checked, so the fixed counts
    // below hold.
    ASSERT_EQ(exp.value("traces").toInt(), 25);

    EXPECT_EQ(win->windowTitle(), file);
    // The format's name is taken from the program's own list, so only the layout and the code are
    // checked here.
    const QString fmt1 = win->sfile()->fmtNames.value(0);
    EXPECT_EQ(summaryLines(), QStringList({"Summary Information", "------------------------------", "File name:", file,
                                           "File type: SEG-Y", "", "Text header encoding: EBCDIC",
                                           "Byte order: Big endian", "", "# Traces            : 25",
                                           "# Samples           : 50", "", "Sample Format       : 1 - " + fmt1,
                                           QString("Sample Interval (") + QChar(0x3bc) + "s): " +
                                               QString::number(exp.value("bin_interval_us").toInt()),
                                           ""}));

    // File Headers: the text as segyio reads it, nothing to reset or update.
    clickTab(form.InfoTab, "File Headers");
    clickTab(form.tabFhdr, "Text Header");
    // The editor text must equal segyio's reading of the header, put through the same blanking and
    // trimming the program applies.
    EXPECT_EQ(form.TxtHdrEdit->toPlainText(), displayForm(seg.text));
    EXPECT_FALSE(form.btnTxtUpd->isVisible());
    // The binary header: each field segyio knows has the value it reads.
    clickTab(form.tabFhdr, "Bin Header");
    // 31 fields is the layout the loop below walks.
    ASSERT_EQ(form.binHdrGrid->RowCount(), 31);
    {
        const QByteArray p = QFile::encodeName(file);
        segy_file* fp = segy_open(p.constData(), "rb");
        ASSERT_NE(fp, nullptr);
        char bin[SEGY_BINARY_HEADER_SIZE];
        ASSERT_EQ(segy_binheader(fp, bin), SEGY_OK);
        segy_close(fp);
        int compared = 0;
        for (int r = 0; r < 31; ++r) {
            // Column 2 holds a byte range such as "27-28", and the number before the dash is the
            // field's first byte.
            const int first = form.binHdrGrid->Cell(r, 2).section('-', 0, 0).toInt();
            int32_t v = 0;
            // segy_get_bfield takes the absolute file offset, which is 3200 plus the field's
            // 1-based position. "27-28" thus becomes 3227, the CDP fold field. Fields segyio does
            // not know are skipped.
            if (segy_get_bfield(bin, 3200 + first, &v) != SEGY_OK) continue;
            bool whole = false;
            form.binHdrGrid->Cell(r, 0).toInt(&whole);
            if (!whole) continue;  // the revision shows as major.minor
            EXPECT_EQ(form.binHdrGrid->Cell(r, 0), QString::number(v)) << form.binHdrGrid->Cell(r, 1).toStdString();
            ++compared;
        }
        // A floor on the number compared, so the skips above cannot quietly empty the check.
        EXPECT_GE(compared, 25);
    }
    // Only opening the file must not leave a change pending.
    EXPECT_FALSE(form.btnBinUpd->isVisible());

    // The section: shown, in colour, drawn from the first trace to the
    // last; at the start zoom 200 ms are only a few pixels high, so the user
    // fits it to the window first.
    clickTab(form.SeisTab, "Seismic");
    EXPECT_TRUE(form.seisFrame->isVisible());
    EXPECT_TRUE(form.ckColor->isChecked());
    // The same pixel checks are run at the start zoom and again after fitting the section to the
    // window.
    for (bool fitted : {false, true}) {
        SCOPED_TRACE(fitted ? "fitted" : "start zoom");
        if (fitted) {
            QTest::mouseClick(form.zoomAllBtn, Qt::LeftButton);
            settle();
            // After zoom-all, the view must fill more than three quarters of the scroll area in
            // each direction.
            EXPECT_GT(form.sectView->width(), form.sectScroll->width() * 3 / 4);
            EXPECT_GT(form.sectView->height(), form.sectScroll->height() * 3 / 4);
        }
        const QImage img = shot();
        const QRgb white = qRgb(255, 255, 255);
        ASSERT_GT(column(0), 0);
        ASSERT_LE(column(24), img.width());
        // About 16 evenly spaced pixel rows are sampled rather than every row.
        for (int y = 0; y < img.height(); y += qMax(1, img.height() / 16)) {
            EXPECT_EQ(img.pixel(column(0) - 1, y), white) << "left of the first trace, row " << y;
            // Any white pixel between the first and last trace counts as a gap. break reports only
            // the first gap in each sampled row.
            for (int x = column(0); x < column(24); ++x)
                if (img.pixel(x, y) == white) {
                    ADD_FAILURE() << "nothing drawn at " << x << "," << y << " between the traces";
                    break;
                }
        }
    }

    // Trace Headers > View: the words expected.json lists, one column each.
    clickTab(form.SeisTab, "Trace Headers");
    clickTab(form.hdrsLstTab, "View");
    // Keyed by trace number, then by 1-based byte position, each holding that word's expected
    // value.
    const QJsonObject words = exp.value("trace_header_words").toObject();
    // CDP is ticked first; byte 21, its word, is skipped in the loop so it is not ticked a second
    // time, which would untick it.
    tick(*form.hdrListCkGrid, "CDP");
    QStringList names = {"CDP"};
    for (const QString& key : words.value("0").toObject().keys()) {
        const int pos = key.toInt();
        if (pos == 21) continue;
        QString name;
        // Definition 0 is not searched; definitions start at 1, as in chooserRow().
        for (int d = 1; d < win->sfile()->ThCount() && name.isEmpty(); ++d)
            if (win->sfile()->THdef(d)->pos == pos) name = win->sfile()->THdef(d)->name;
        ASSERT_FALSE(name.isEmpty()) << "no field at byte " << pos;
        tick(*form.hdrListCkGrid, name);
        names << name;
    }
    // One more column than ticked names, for the leading trace number column.
    ASSERT_EQ(labels(*form.hdrListDtGrid).size(), names.size() + 1);
    EXPECT_EQ(form.hdrListDtGrid->rowCount, 25);
    // Column 0 is the trace number, so the loop starts at column 1.
    for (int c = 1; c < form.hdrListDtGrid->colCount(); ++c) {
        const QString name = form.hdrListDtGrid->colLabel(c);
        ASSERT_TRUE(names.contains(name)) << name.toStdString();
        const QString key = QString::number(win->sfile()->THdef(win->sfile()->ThIdx(name))->pos);
        // Only the traces the expectations list are compared here; all 25 are checked below for
        // one word.
        for (const QString& trace : words.keys())
            EXPECT_EQ(cell(*form.hdrListDtGrid, trace.toInt(), c),
                      QString::number(words.value(trace).toObject().value(key).toInt()))
                << name.toStdString() << " of trace " << trace.toStdString();
    }
    // Every trace of the View tab agrees with segyio, not only those three.
    const int xl = labels(*form.hdrListDtGrid).indexOf("XLINE#");
    ASSERT_GT(xl, 0);
    // Column 0 shows 1-based trace numbers, so row 0 shows "1".
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(cell(*form.hdrListDtGrid, i, 0), QString::number(i + 1));
        EXPECT_EQ(cell(*form.hdrListDtGrid, i, xl), QString::number(word(seg.headers[size_t(i)], 193))) << i;
    }
    expectDataUntouched();
}

// Every real file the folder lists, opened by its row: the summary, and the
// traces expected.json describes, chosen by trace number, show its samples
// and header words.
TEST_F(Scenario, EveryListedFileAgreesWithSegyio)
{
    start();
    chooseFolder(data);
    // The View tab is made current once, before files are opened, so each opened file fills that
    // page.
    clickTab(form.SeisTab, "Trace Headers");
    clickTab(form.hdrsLstTab, "View");
    int files = 0;
    for (const QString& name : listing()) {
        // The folder row opens no file.
        if (name == "..") continue;
        SCOPED_TRACE(name.toStdString());
        const QJsonObject exp = expectedOf(name);
        // Every listed file needs its expectations, or the checks below would pass vacuously.
        ASSERT_FALSE(exp.isEmpty());
        clickEntry(name);
        ASSERT_NE(win->sfile(), nullptr);
        ++files;
        const QStringList lines = summaryLines();
        EXPECT_TRUE(lines.contains(QString("# Traces            : %1").arg(exp.value("traces").toInt())));
        EXPECT_TRUE(lines.contains(exp.value("byte_order") == "big" ? "Byte order: Big endian"
                                                                    : "Byte order: Little endian"));
        // Only files whose expectations name a binary format code get the format and sample
        // interval lines checked.
        if (exp.contains("bin_format")) {
            // A substring filter; exactly one line may show this format code.
            EXPECT_TRUE(lines.filter(QString("Sample Format       : %1 - ").arg(exp.value("bin_format").toInt())).size() == 1);
            EXPECT_TRUE(lines.contains(QString("Sample Interval (") + QChar(0x3bc) + "s): " +
                                       QString::number(exp.value("bin_interval_us").toInt())));
        }
        const QJsonObject samples = exp.value("samples").toObject();
        const QJsonObject words = exp.value("trace_header_words").toObject();
        ASSERT_FALSE(samples.isEmpty());
        for (const QString& trace : samples.keys()) {
            // Reselected on each pass, because the search field could otherwise be left on another
            // choice.
            choose(form.cbSidx, "Trace#");
            // The search takes 1-based trace numbers while selTrace is 0-based. Key "0", for
            // example, types "1" and expects trace 0.
            typeCombo(form.cbSval, QString::number(trace.toInt() + 1));
            search(form.btnSbin);
            ASSERT_EQ(probe.sect().selTrace, trace.toInt());
            const QJsonObject s = samples.value(trace).toObject();
            for (const QString& k : s.keys())
                EXPECT_EQ(form.trcDatGrid->Cell(k.toInt(), 2), wt::sampleText(s.value(k).toDouble()))
                    << "trace " << trace.toStdString() << " sample " << k.toStdString();
            const QJsonObject w = words.value(trace).toObject();
            for (const QString& pos : w.keys()) {
                // The trace header grid lists definitions from 1 onward, so definition d sits in
                // row d - 1.
                int row = -1;
                for (int d = 1; d < win->sfile()->ThCount() && row < 0; ++d)
                    if (win->sfile()->THdef(d)->pos == pos.toInt()) row = d - 1;
                ASSERT_GE(row, 0) << pos.toStdString();
                EXPECT_EQ(form.trcHdrGrid->Cell(row, 0), QString::number(w.value(pos).toInt()))
                    << "trace " << trace.toStdString() << " byte " << pos.toStdString();
            }
        }
    }
    // The folder's 18 rows minus "..".
    EXPECT_EQ(files, 17);
    expectDataUntouched();
}

TEST_F(Scenario, ClickingTheSectionSelectsATrace)
{
    openSmall();
    const SegyRead seg = readSegy(path("small.sgy"));
    ASSERT_TRUE(seg.ok);
    const QJsonObject samples = expectedOf("small.sgy").value("samples").toObject();

    struct Case {
        int trace;
    };
    // Two traces from different parts of the section, 3 and 12.
    for (const Case c : {Case{3}, Case{12}}) {
        SCOPED_TRACE(c.trace);
        clickTrace(c.trace);
        EXPECT_EQ(probe.sect().selTrace, c.trace);
        // The label shows the 1-based number: trace 3 shows "Trace# 4".
        const QString label = QString("Trace# %1").arg(c.trace + 1);
        EXPECT_EQ(form.trcLabel->text(), label);
        // The trace's information tab is titled with the same label.
        clickTab(form.InfoTab, label);
        clickTab(form.TracePg, "Data");
        ASSERT_EQ(form.trcDatGrid->RowCount(), 50);
        const std::vector<float>& s = seg.samples[size_t(c.trace)];
        for (int k = 0; k < 50; ++k) {
            // Column 0 is the sample index, and column 1 is four times that index: sample 10 shows
            // 40.
            EXPECT_EQ(form.trcDatGrid->Cell(k, 0), QString::number(k));
            EXPECT_EQ(form.trcDatGrid->Cell(k, 1), QString::number(k * 4));
            EXPECT_EQ(form.trcDatGrid->Cell(k, 2), wt::sampleText(s[size_t(k)])) << k;
        }
        // The middle trace also against expected.json.
        const QJsonObject e = samples.value(QString::number(c.trace)).toObject();
        for (const QString& k : e.keys())
            EXPECT_EQ(form.trcDatGrid->Cell(k.toInt(), 2), wt::sampleText(e.value(k).toDouble())) << k.toStdString();
        // The header tab: every stored 32-bit word as segyio reads it.
        clickTab(form.TracePg, "Header");
        for (int r = 0; r < form.trcHdrGrid->RowCount(); ++r) {
            const TrHdrDef* d = win->sfile()->THdef(r + 1);
            if (d->fmt != 4) continue;
            EXPECT_EQ(form.trcHdrGrid->Cell(r, 0), QString::number(word(seg.headers[size_t(c.trace)], d->pos)))
                << d->name.toStdString();
        }
        // The View tab follows.
        EXPECT_EQ(form.hdrListDtGrid->curRow, c.trace);
    }
    expectDataUntouched();
}

TEST_F(Scenario, SearchAndSingleValueEdit)
{
    openSmall();
    clickTab(form.SeisTab, "Trace Headers");
    clickTab(form.hdrsLstTab, "View");
    // These two columns must be shown so the edit below can be checked in the grid.
    tick(*form.hdrListCkGrid, "INLINE#");
    tick(*form.hdrListCkGrid, "XLINE#");
    const SegyRead seg = readSegy(path("small.sgy"));
    ASSERT_TRUE(seg.ok);

    // Trace number 4 by the trace-number search.
    choose(form.cbSidx, "Trace#");
    typeCombo(form.cbSval, "4");
    search(form.btnSbin);
    // Trace number 4 is row 3, because rows count from 0.
    EXPECT_EQ(form.hdrListDtGrid->curRow, 3);
    EXPECT_EQ(form.trcLabel->text(), "Trace# 4");

    // Forwards from there to the next crossline 22.
    choose(form.cbSidx, "XLINE#");
    choose(form.cbSsign, "=");
    typeCombo(form.cbSval, "22");
    EXPECT_TRUE(form.btnSfwd->isEnabled());
    search(form.btnSfwd);
    const int fwd = int(form.hdrListDtGrid->curRow);
    int first22 = -1;
    // The expected hit is computed from segyio's headers, starting at row 3 itself, which is where
    // the forward search began.
    for (int i = 3; i < 25 && first22 < 0; ++i)
        if (word(seg.headers[size_t(i)], 193) == 22) first22 = i;
    EXPECT_EQ(fwd, first22);
    EXPECT_EQ(probe.sect().selTrace, fwd);
    // A successful search leaves the status empty.
    EXPECT_EQ(status(), "");

    // A value no trace has: the message, and the row stays.
    typeCombo(form.cbSval, "99");
    // The forward search runs from the same row with a value no trace holds.
    search(form.btnSfwd);
    EXPECT_EQ(status(), "Trace Not Found");
    // A failed search leaves the selection where it was.
    EXPECT_EQ(form.hdrListDtGrid->curRow, fwd);

    // Bisection over the inline numbers, which rise through the file.
    choose(form.cbSidx, "INLINE#");
    typeCombo(form.cbSval, "4");
    search(form.btnSbin);
    const int bis = int(form.hdrListDtGrid->curRow);
    ASSERT_GE(bis, 0);
    // Bisection may land on any trace with inline 4, not necessarily the first, so the found row
    // is checked against segyio rather than a fixed row.
    EXPECT_EQ(word(seg.headers[size_t(bis)], 189), 4);
    EXPECT_EQ(status(), "");
    // The single-value editor follows the search: it shows the searched field and the found
    // trace's current value.
    EXPECT_EQ(form.lbElab->text(), "INLINE#");
    EXPECT_EQ(form.edEcval->text(), "4");
    // The values searched for are kept.
    QStringList kept;
    for (int i = 0; i < form.cbSval->count(); ++i) kept << form.cbSval->itemText(i);
    // The history holds every searched value, the failed one included.
    EXPECT_TRUE(kept.contains("22") && kept.contains("4") && kept.contains("99")) << kept.join(",").toStdString();

    // One value written with the single-value editor.
    choose(form.cbSidx, "XLINE#");
    EXPECT_EQ(form.lbElab->text(), "XLINE#");
    const int before = word(seg.headers[size_t(bis)], 193);
    EXPECT_EQ(form.edEcval->text(), QString::number(before));
    typeCombo(form.cbEnval, "777");
    click(form.btnUpdTrh);
    EXPECT_EQ(form.edEcval->text(), "777");
    // The View grid shows the written value.
    EXPECT_EQ(cell(*form.hdrListDtGrid, bis, labels(*form.hdrListDtGrid).indexOf("XLINE#")), "777");
    // The file holds the written value.
    EXPECT_EQ(segyWord(path("small.sgy"), bis, 193), 777);
    // On disk exactly that word changed.
    QList<qint64> offsets;
    const QString diff = cmpList(fileBytes(copyOf("small.sgy")), fileBytes(path("small.sgy")), &offsets);
    ASSERT_FALSE(offsets.isEmpty());
    for (qint64 o : offsets)
        EXPECT_TRUE(o >= headerOffset(bis, 193) && o < headerOffset(bis, 193) + 4) << "bytes differ:\n"
                                                                                   << diff.toStdString();
    // small.sgy is left out of the byte check because its change was verified above.
    expectDataUntouched({"small.sgy"});
}

TEST_F(Scenario, FileHeaderEditsChangeOnlyTheirBytes)
{
    openSmall();
    const QString file = path("small.sgy");
    clickTab(form.InfoTab, "File Headers");

    // A word typed at the end of the text header's fifth line.
    clickTab(form.tabFhdr, "Text Header");
    QPlainTextEdit* edit = form.TxtHdrEdit;
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 4; ++i) QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_End);
    EXPECT_EQ(form.txtRow->text(), "Row=5");
    // A space and five letters.
    QTest::keyClicks(edit, " HELLO");
    settle();
    ASSERT_TRUE(form.btnTxtUpd->isVisible());
    // Writing the header clears the pending state, and with it the button.
    click(form.btnTxtUpd);
    EXPECT_FALSE(form.btnTxtUpd->isVisible());
    const QString line5 = readSegy(file).text.mid(4 * 80, 80);
    // The line read back is "C 5" followed by the typed text.
    EXPECT_EQ(line5.trimmed().toStdString(), "C 5 HELLO");
    QList<qint64> offsets;
    QString diff = cmpList(fileBytes(copyOf("small.sgy")), fileBytes(file), &offsets);
    ASSERT_FALSE(offsets.isEmpty());
    for (qint64 o : offsets)
        EXPECT_TRUE(o >= 4 * 80 + 4 && o < 4 * 80 + 9) << "bytes differ:\n" << diff.toStdString();

    // The CDP fold of the binary header, typed into its cell.
    clickTab(form.tabFhdr, "Bin Header");
    int fold = -1;
    for (int r = 0; r < form.binHdrGrid->RowCount(); ++r)
        if (form.binHdrGrid->Cell(r, 1).contains("CDP fold")) fold = r;
    ASSERT_GE(fold, 0);
    // Bytes 27–28 of the binary header are file offsets 3226 and 3227.
    ASSERT_EQ(form.binHdrGrid->Cell(fold, 2), "27-28");
    const QModelIndex idx = static_cast<QTableView&>(*form.binHdrGrid).model()->index(fold, 0);
    // A click selects the cell, a double click opens its editor.
    clickCell(*form.binHdrGrid, fold, 0);
    QTest::mouseDClick(form.binHdrGrid->viewport(), Qt::LeftButton, Qt::NoModifier,
                       form.binHdrGrid->visualRect(idx).center());
    settle();
    QLineEdit* editor = nullptr;
    // The cell editor is the grid's visible line edit child; if several are visible, the last one
    // found is taken.
    for (QLineEdit* e : form.binHdrGrid->findChildren<QLineEdit*>())
        if (e->isVisible()) editor = e;
    ASSERT_NE(editor, nullptr) << "no cell editor";
    // The old value is replaced rather than appended to, and Return commits it.
    editor->selectAll();
    QTest::keyClicks(editor, "7");
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
    EXPECT_EQ(form.binHdrGrid->Cell(fold, 0), "7");
    ASSERT_TRUE(form.btnBinUpd->isVisible());
    // While a header change is pending the folder grid is disabled, so no other file can be
    // opened.
    EXPECT_FALSE(form.dirGrid->isEnabled());  // no other file while a change is pending
    click(form.btnBinUpd);
    EXPECT_FALSE(form.btnBinUpd->isVisible());
    EXPECT_TRUE(form.dirGrid->isEnabled());
    {
        const QByteArray p = QFile::encodeName(file);
        segy_file* fp = segy_open(p.constData(), "rb");
        ASSERT_NE(fp, nullptr);
        char bin[SEGY_BINARY_HEADER_SIZE];
        int32_t v = 0;
        EXPECT_EQ(segy_binheader(fp, bin), SEGY_OK);
        // segyio must read the new fold, 7.
        EXPECT_EQ(segy_get_bfield(bin, SEGY_BIN_ENSEMBLE_FOLD, &v), SEGY_OK);
        EXPECT_EQ(v, 7);
        segy_close(fp);
    }
    offsets.clear();
    diff = cmpList(fileBytes(copyOf("small.sgy")), fileBytes(file), &offsets);
    for (qint64 o : offsets)
        EXPECT_TRUE((o >= 4 * 80 + 4 && o < 4 * 80 + 9) || (o >= 3226 && o < 3228)) << "bytes differ:\n"
                                                                                    << diff.toStdString();
    // At least the low byte must have changed.
    EXPECT_TRUE(offsets.contains(3227));
    expectDataUntouched({"small.sgy"});
}

TEST_F(Scenario, RewriteByExpressionAndUndo)
{
    openSmall();
    clickTab(form.SeisTab, "Trace Headers");
    clickTab(form.hdrsLstTab, "Change");
    tick(*form.hdrElstCkGrid, "CDP");
    // Trace number, CDP, and an unlabelled column that shows the expression's results.
    ASSERT_EQ(labels(*form.hdrElstDtGrid), QStringList({"Trace#", "CDP", ""}));
    // A click on the CDP header chooses it for an expression.
    MyHcWidget* hc = form.hdrElstDtGrid->findChild<MyHcWidget*>();
    ASSERT_NE(hc, nullptr);
    QTest::mouseClick(hc, Qt::LeftButton, Qt::NoModifier, QPoint(60 + 30, hc->height() / 2));
    // Clicking the header chose CDP as the target, which enables the expression field.
    ASSERT_TRUE(form.edExpr->isEnabled());
    form.edExpr->setFocus();
    // Inline times 1000 plus crossline; inline 4 with crossline 22, for example, gives 4022.
    QTest::keyClicks(form.edExpr, "H(189,4)*1000+H(193,4)");
    settle();
    const SegyRead seg = readSegy(path("small.sgy"));
    ASSERT_TRUE(seg.ok);
    for (int i = 0; i < 25; ++i) {
        const int want = word(seg.headers[size_t(i)], 189) * 1000 + word(seg.headers[size_t(i)], 193);
        // Column 2 previews the result for each trace before anything is written.
        EXPECT_EQ(cell(*form.hdrElstDtGrid, i, 2), QString::number(want)) << i;
    }

    // The results are written into the CDP word of each trace.
    runRewrite(form.btnUpdE);
    EXPECT_EQ(status(), "");
    ASSERT_TRUE(form.btnUndE->isEnabled());
    // The undo file is kept while undo is possible.
    EXPECT_TRUE(QFile::exists(probe.undoFile()));
    const SegyRead after = readSegy(path("small.sgy"));
    ASSERT_TRUE(after.ok);
    for (int i = 0; i < 25; ++i) {
        const QByteArray& h = after.headers[size_t(i)];
        EXPECT_EQ(word(h, 21), word(h, 189) * 1000 + word(h, 193)) << i;
        EXPECT_EQ(cell(*form.hdrElstDtGrid, i, 1), QString::number(word(h, 21))) << i;
        // Samples must come through the header rewrite unchanged.
        EXPECT_EQ(after.samples[size_t(i)], seg.samples[size_t(i)]) << i;
    }
    // Only CDP words changed.
    QList<qint64> offsets;
    const QString diff = cmpList(fileBytes(copyOf("small.sgy")), fileBytes(path("small.sgy")), &offsets);
    ASSERT_FALSE(offsets.isEmpty());
    for (qint64 o : offsets) {
        // Each trace of small.sgy takes 440 bytes (240 of header, 200 of samples), and offsets 20
        // to 23 within a trace are the CDP word at byte 21. Offset 3620, for example, gives 20.
        const qint64 inTrace = (o - 3600) % 440;
        EXPECT_TRUE(o >= 3600 && inTrace >= 20 && inTrace < 24) << "bytes differ:\n" << diff.toStdString();
    }

    // Undo runs as a job like the rewrite, and is awaited the same way.
    runRewrite(form.btnUndE);
    EXPECT_EQ(status(), "Undone");
    EXPECT_FALSE(form.btnUndE->isEnabled());
    // The undo file is removed once used, so the data folder again matches the pristine one.
    EXPECT_FALSE(QFile::exists(probe.undoFile()));
    expectDataUntouched();
    // The grid shows the restored CDP, here at row 7.
    EXPECT_EQ(cell(*form.hdrElstDtGrid, 7, 1), QString::number(word(seg.headers[7], 21)));
}

TEST_F(Scenario, SaveAsOfATraceRange)
{
    openSmall();
    const SegyRead src = readSegy(path("small.sgy"));
    ASSERT_TRUE(src.ok);
    // min and max are 1-based trace numbers. A step below 2 takes every trace in the range,
    // otherwise only numbers divisible by it. format is the combo entry and code the format number
    // the written file must carry.
    struct Case {
        const char* name;
        int min, max, step;
        bool reversed;
        const char* format;
        int code;
    };
    const Case cases[] = {
        {"rev-ibm.sgy", 5, 12, 0, true, "IBM 32 Float", 1},
        {"rev-ieee.sgy", 5, 12, 0, true, "IEEE 32 Float", 5},
        {"step-ieee.sgy", 10, 20, 5, false, "IEEE 32 Float", 5},
        {"all-ibm.sgy", 1, 25, 0, false, "IBM 32 Float", 1},
    };
    const QString outDir = tmp.path() + "/out";
    QDir().mkpath(outDir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opens the save dialog the way the menu does.
        trigger("actionSave_As");
        SaveAsDialog& dlg = *form.saveDlg;
        ASSERT_TRUE(dlg.isVisible());
        auto* all = dlg.findChild<QCheckBox*>("ckTrAll");
        auto* rev = dlg.findChild<QCheckBox*>("ckRev");
        auto* fmt = dlg.findChild<QComboBox*>("cbFormat");
        auto* mess = dlg.findChild<QLineEdit*>("edMess");
        ASSERT_TRUE(all && rev && fmt && mess);
        // Unchecking "all" is what makes the range fields take effect.
        if (all->isChecked()) click(all);
        typeLine(dlg.findChild<QLineEdit*>("edTrMin"), QString::number(c.min));
        typeLine(dlg.findChild<QLineEdit*>("edTrMax"), QString::number(c.max));
        typeLine(dlg.findChild<QLineEdit*>("edTrStp"), QString::number(c.step));
        // Clicked only when its state differs from the case's, since each click toggles.
        if (rev->isChecked() != c.reversed) click(rev);
        choose(fmt, c.format);
        const QString out = outDir + "/" + c.name;
        // The file dialog opened by the save button is answered with out.
        withAnswers({out}, [&] { QTest::mouseClick(dlg.findChild<QToolButton*>("btnSave"), Qt::LeftButton); });
        ASSERT_TRUE(waitFor([&] { return !jobsRunning(); }));
        settle();
        // An empty message line means the save reported no error.
        EXPECT_EQ(mess->text(), "");
        click(dlg.findChild<QToolButton*>("btnClose"));
        EXPECT_FALSE(dlg.isVisible());
        // The folder of the last save is remembered.
        EXPECT_EQ(probe.SaveDir(), outDir);

        std::vector<int> want;
        for (int n = c.min; n <= c.max; ++n)
            if (c.step < 2 || n % c.step == 0) want.push_back(n - 1);
        // rev-ibm lists indices 11 down to 4.
        if (c.reversed) std::reverse(want.begin(), want.end());
        const SegyRead got = readSegy(out);
        ASSERT_TRUE(got.ok);
        EXPECT_EQ(got.format, c.code);
        EXPECT_EQ(got.ns, 50);
        ASSERT_EQ(got.nt, int(want.size()));
        // The copy carries the source's text header, blanked as the program writes it.
        EXPECT_EQ(got.text.toStdString(), blanked(src.text).toStdString());
        // The header plus 440 bytes per trace and nothing more. all-ibm, for example, gives 3600 +
        // 25*440 = 14600.
        EXPECT_EQ(QFileInfo(out).size(), 3600 + qint64(want.size()) * (240 + 4 * 50));
        for (size_t k = 0; k < want.size(); ++k) {
            const size_t i = size_t(want[k]);
            EXPECT_EQ(word(got.headers[k], 189), word(src.headers[i], 189)) << k;
            EXPECT_EQ(word(got.headers[k], 193), word(src.headers[i], 193)) << k;
            // After conversion to native floats the samples must match the source exactly, whether
            // written in IBM or IEEE format.
            EXPECT_EQ(got.samples[k], src.samples[i]) << "trace " << k << " from " << i;
        }
    }
    expectDataUntouched();
}

TEST_F(Scenario, SettingsComeBackAfterARestart)
{
    openSmall();
    // Wiggles only, unfilled; filter and AGC on.
    clickTab(form.SeisTab, "Seismic");
    // Wiggle on, colour off, no fill, filter on, AGC on; each click() checks that its box toggled.
    click(form.ckWiggle);
    click(form.ckColor);
    click(form.rbNon);
    click(form.ckFilt);
    click(form.ckAgc);
    // Normalisation was not touched and stays off.
    EXPECT_FALSE(form.ckNorm->isChecked());
    EXPECT_TRUE(probe.sect().DispWig());
    EXPECT_FALSE(probe.sect().DispCol());

    // The header band gets the inline number through the axes dialog.
    QTest::mouseClick(form.axisBtn, Qt::LeftButton);
    settle();
    ASSERT_TRUE(form.axisDlg->isVisible());
    // Looked up by name among the available headers; a missing entry leaves -1, which clickCell
    // rejects.
    int avail = -1;
    for (int r = 0; r < form.axisDlg->aviGrid->RowCount(); ++r)
        if (form.axisDlg->aviGrid->Cell(r, 0) == "INLINE#") avail = r;
    clickCell(*form.axisDlg->aviGrid, avail, 0);
    QTest::mouseClick(form.axisDlg->findChild<QPushButton*>("addBtn"), Qt::LeftButton);
    QTest::mouseClick(form.axisDlg->findChild<QPushButton*>("okButton"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(form.axisDlg->isVisible());
    // List 1 of the axis settings is the header band.
    const QStringList band = probe.hdrsAxSet().lists.value(1);
    EXPECT_TRUE(band.contains("INLINE#")) << band.join(",").toStdString();

    // A field of my own in the header editor: the inline number again.
    clickTab(form.SeisTab, "Trace Headers");
    clickTab(form.hdrsLstTab, "View");
    click(form.btnEdHdr);
    EditHdrDialog& ed = *form.hdrDlg;
    ASSERT_TRUE(ed.isVisible());
    click(ed.findChild<QPushButton*>("btnAddItem"));
    typeLine(ed.findChild<QLineEdit*>("edName"), "MYIL");
    typeLine(ed.findChild<QLineEdit*>("edDesc"), "My inline");
    // A second definition of the inline word at byte 189.
    typeLine(ed.findChild<QLineEdit*>("edPos"), "189");
    choose(ed.findChild<QComboBox*>("cbForm"), "Integer 32-bit");
    click(ed.findChild<QPushButton*>("btnUpdate"));
    click(ed.findChild<QPushButton*>("btnApply"));
    click(ed.findChild<QPushButton*>("btnClose"));
    EXPECT_FALSE(ed.isVisible());
    // The new definition now belongs to the open file.
    ASSERT_GE(chooserRow("MYIL"), 0);
    tick(*form.hdrListCkGrid, "CDP");
    tick(*form.hdrListCkGrid, "MYIL");
    // CDP and MYIL were ticked in that order, and the columns follow it.
    EXPECT_EQ(labels(*form.hdrListDtGrid), QStringList({"Trace#", "CDP", "MYIL"}));

    // File > Exit.
    trigger("actionE_xit");
    EXPECT_FALSE(win->isVisible());
    // The window is destroyed before its configuration file is read.
    win.reset();
    const QString conf = config + "/Drovak/Tarnwick.conf";
    ASSERT_TRUE(QFileInfo::exists(conf));
    // The stored settings hold the chosen data folder.
    EXPECT_TRUE(fileBytes(conf).contains(("DataDir=" + data).toUtf8()));
    expectDataUntouched();

    // The next run.
    dropUserDefs();
    // Started again with the same settings store.
    start();
    EXPECT_EQ(probe.DataDir(), data);
    EXPECT_TRUE(listing().contains("small.sgy"));
    EXPECT_TRUE(form.ckWiggle->isChecked());
    EXPECT_FALSE(form.ckColor->isChecked());
    EXPECT_FALSE(form.ckGray->isChecked());
    EXPECT_TRUE(form.rbNon->isChecked());
    EXPECT_TRUE(form.ckFilt->isChecked());
    EXPECT_TRUE(form.ckAgc->isChecked());
    EXPECT_FALSE(form.ckNorm->isChecked());
    EXPECT_TRUE(probe.sect().DispWig());
    EXPECT_FALSE(probe.sect().DispCol());
    // The band comes back exactly as it was saved.
    EXPECT_EQ(probe.hdrsAxSet().lists.value(1), band);

    clickEntry("small.sgy");
    ASSERT_NE(win->sfile(), nullptr);
    clickTab(form.SeisTab, "Trace Headers");
    // The restored column list shows even before any tick.
    EXPECT_EQ(labels(*form.hdrListDtGrid), QStringList({"Trace#", "CDP", "MYIL"}));
    const int mine = win->sfile()->ThIdx("MYIL");
    // ThIdx must find the restored definition.
    ASSERT_GE(mine, 0);
    EXPECT_EQ(win->sfile()->THdef(mine)->desc, "My inline");
    EXPECT_EQ(win->sfile()->THdef(mine)->origin, 2);
    // MYIL's column shows the inline word at byte 189 of each trace.
    for (int i = 0; i < 25; ++i) EXPECT_EQ(cell(*form.hdrListDtGrid, i, 2), QString::number(segyWord(path("small.sgy"), i, 189))) << i;
    // The header list in use equals the band chosen earlier.
    EXPECT_EQ(QStringList(probe.hdrs().HdrList()), band);
}

TEST_F(Scenario, TruncatedAndGarbageFiles)
{
    const QByteArray small = fileBytes(copyOf("small.sgy"));
    QByteArray garbage(8000, 0);
    // A fixed seed gives the same bytes on every run.
    QRandomGenerator rng(19);
    for (char& b : garbage) b = char(rng.bounded(256));
    struct Bad {
        const char* name;
        QByteArray bytes;
    };
    const Bad bad[] = {
        {"cut.sgy", small.left(3600 + 5 * 440 + 100)},  // surplus bytes after trace 5
        {"short.sgy", small.left(2000)},                // not even the headers
        {"empty.sgy", QByteArray()},
        {"garbage.sgy", garbage},
        {"gone.sgy", fileBytes(copyOf("tiny.sgy"))},    // listed, then cut under the window
    };
    QStringList kinds;
    for (const Bad& b : bad) {
        // Written into both folders, so the data folder and the pristine folder stay alike for
        // expectDataUntouched().
        for (const QString& dir : {data, pristine}) {
            QFile f(QDir(dir).filePath(b.name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(b.bytes);
        }
    }
    start();
    chooseFolder(data);
    // Listed as the directory scan's recognisers say: only files without
    // surplus bytes are SEG-Y here.
    for (const Bad& b : bad) {
        const QByteArray p = QFile::encodeName(path(b.name));
        int flag = 0, framed = 0, junk = 0;
        // The same recognisers the folder scan uses decide which rows to expect; the fixed checks
        // below then pin the outcome down.
        const bool seis = is_cst_f(p.constData()) || is_segy_f(p.constData(), flag, framed, junk) == 1 ||
                          is_su_f(p.constData(), flag);
        EXPECT_EQ(listing().contains(b.name), seis) << b.name;
    }
    EXPECT_FALSE(listing().contains("cut.sgy"));
    EXPECT_FALSE(listing().contains("short.sgy"));
    EXPECT_FALSE(listing().contains("empty.sgy"));
    EXPECT_TRUE(listing().contains("gone.sgy"));

    // The menu opens a file with surplus bytes, and says so.
    EXPECT_EQ(openThroughMenu(path("cut.sgy")), QStringList());
    EXPECT_EQ(summaryLines().value(9), "# Traces            : 5");
    // The 100 bytes left over after trace 5 are reported.
    EXPECT_EQ(summaryLines().last(), "Warning: 100 junk bytes at the end of file");
    EXPECT_EQ(win->sfile()->Nt(), 5);
    // Trace 4 is the last of the five that can be selected.
    clickTrace(4);
    EXPECT_EQ(probe.sect().selTrace, 4);

    // Files that are no seismic files at all.
    for (const char* name : {"short.sgy", "empty.sgy", "garbage.sgy"}) {
        // Only files whose kind is 0 are expected to get the unknown-format error.
        if (wt::WindowTest::kindOf(path(name)) != 0) continue;
        EXPECT_EQ(openThroughMenu(path(name)),
                  QStringList({"Error|Unknown format for seismic file: " + path(name) + "|1 Discard"}))
            << name;
        // A failed open leaves the file opened before in place.
        EXPECT_EQ(win->sfile()->Nt(), 5) << "the open file stays";
    }

    // A listed file that shrinks before it is opened: a summary of no traces,
    // and the words Open File has for a file that is no seismic file.
    QFile::resize(path("gone.sgy"), 3600);
    QFile::resize(copyOf("gone.sgy"), 3600);
    // Opening it from the folder row gives the same error that the menu gives.
    EXPECT_EQ(withAnswers({}, [&] { clickEntry("gone.sgy"); }),
              QStringList({"Error|Unknown format for seismic file: " + path("gone.sgy") + "|1 Discard"}));
    // The file still opens, holding no traces.
    ASSERT_NE(win->sfile(), nullptr);
    EXPECT_EQ(win->sfile()->Nt(), 0);
    EXPECT_TRUE(summaryLines().contains("# Traces            : 0")) << form.InfoTxt->toPlainText().toStdString();
    // The controls of an empty file do nothing harmful.
    clickTab(form.SeisTab, "Seismic");
    // Zoom and gain controls used on an empty section.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(form.zoomAllBtn), static_cast<QAbstractButton*>(form.zoomInBtn),
                               static_cast<QAbstractButton*>(form.autoGainBtn)})
        QTest::mouseClick(b, Qt::LeftButton);
    clickTab(form.SeisTab, "Trace Headers");
    clickTab(form.hdrsLstTab, "View");
    // Jumping to the last trace and searching on a file with no traces.
    click(form.btnLastTr);
    typeCombo(form.cbSval, "3");
    search(form.btnSbin);
    // The View grid stays without rows.
    EXPECT_EQ(form.hdrListDtGrid->rowCount, 0);
    clickTab(form.hdrsLstTab, "Change");
    // A rewrite pressed with nothing to rewrite.
    QTest::mouseClick(form.btnUpdE, Qt::LeftButton);
    // The rewrite, if one started, has finished before the files are compared.
    ASSERT_TRUE(waitFor([&] { return !jobsRunning() && !probe.exprBusy(); }));
    settle();
    // Every file, the bad ones included, must still match its twin.
    expectDataUntouched();
}

} // namespace
