// The Save As dialog driven as a user would: its form, the limits it fills,
// red fields with "Parameter error", a save through the file dialog, and the
// Save button that stops a running save.
#include "jobstest.h"
#include "modalanswer.h"

#include "mystringtable.h"
#include "saveasdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <unistd.h>

namespace {

// Builds an in-memory SEG-Y file with nt traces of 5 samples each, in format code 5 (IEEE float).
// Each trace header gets 500 + 7 * i written as a four-byte value at byte 21, so trace 0 holds 500
// and trace 2 holds 514. That is the CDP field, which gives the tests a second selection header
// besides the trace number.
QByteArray file(int nt)
{
    fx::Sgy s;
    s.nt = nt;
    s.ns = 5;
    s.fmt = 5;
    s.header = [](int i, unsigned char* h) { fx::put4(h, 21, 500 + 7 * i, 1); };
    return fx::build(s);
}

// Reads slowly, so that a save is still running when the next click comes.
class SlowFile : public SgyFile {
public:
    // Sleeps 2 ms before each trace read. A 400-trace file therefore takes at least 0.8 s to save,
    // which leaves time for a second click on Save while the save runs.
    int ReadRawTrace(unsigned char*& buf, long long i, bool hdrOnly) override
    {
        ::usleep(2000);
        return SgyFile::ReadRawTrace(buf, i, hdrOnly);
    }
};

// QIcon cannot be compared directly, so icons are compared as 16x16 images rendered from them.
QImage img(const QIcon& i) { return i.pixmap(QSize(16, 16)).toImage(); }

// Global rather than a fixture member because the answering lambda captures only the path. Tests
// reset it before counting dialogs.
int fileDialogsSeen = 0;

class SaveAsDialogTest : public jobs::JobTest {
protected:
    // Looks up a named child of the dialog. It uses EXPECT rather than ASSERT, so a missing child
    // is reported with its name and null is returned.
    template <class T>
    T* w(const char* name)
    {
        T* c = dlg.findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // The file and the folder must be set before show(), because showing is what fills the header
    // list and the limits. The folder is passed by pointer, so the dialog can change the fixture's
    // saveDir after a save.
    void showWith(SeisFile* f)
    {
        dlg.sfile = f;
        dlg.saveDir = &saveDir;
        dlg.show();
    }
    // On the check box's indicator, or the middle of a button.
    void click(const char* name)
    {
        QAbstractButton* b = w<QAbstractButton>(name);
        // A check box is clicked at x = 6, halfway down, where its indicator sits. Other buttons
        // are clicked at their centre.
        const QPoint at = qobject_cast<QCheckBox*>(b) ? QPoint(6, b->height() / 2) : b->rect().center();
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, at);
    }
    // Answers the next file dialog with path (cancels it when path is empty),
    // again until it has closed.
    void answerFileDialog(const QString& path)
    {
        // The answerer is kept in a member so it stays alive until the test ends. Assigning a new
        // one replaces the old one. Windows that are not file dialogs get false and are left
        // alone. The title and filter are checked only on the first sighting of each dialog, so
        // fileDialogsSeen counts dialogs, not retries.
        answerer = std::make_unique<ModalAnswerer>([path](QWidget* w, bool first) {
            auto* d = qobject_cast<QFileDialog*>(w);
            if (!d) return false;
            if (first) {
                ++fileDialogsSeen;
                EXPECT_EQ(d->windowTitle(), "Save File As");
                EXPECT_EQ(d->nameFilters(), QStringList{"SEG-Y File (*.sgy)"});
            }
            if (path.isEmpty()) {
                d->reject();
            } else {
                d->selectFile(path);
                // A direct invocation makes accept() run at once, with the chosen file already
                // selected.
                QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
            }
            return true;
        });
    }
    // Waits until the running save has ended.
    bool waitIdle(int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        // While a save runs, the Save button shows the stop icon. Polling until the save icon is
        // back tells when the save has ended.
        while (img(w<QToolButton>("btnSave")->icon()) != img(QIcon(":/images/FileSave.png"))) {
            if (t.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // After the icon is back, twenty more rounds deliver leftover events and deferred
        // deletions, so whatever the save used is gone before the test reads the output.
        for (int k = 0; k < 20; ++k) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return true;
    }
    // Starts as the path of dir, and the dialog may overwrite it through the pointer given in
    // showWith.
    QString saveDir = dir.path();
    SaveAsDialog dlg;
    std::unique_ptr<ModalAnswerer> answerer;
};

QtMessageHandler previous = nullptr;
QStringList warnings;
// Keeps every message above info level (warnings, criticals, fatals) and still forwards each one
// to the handler that was installed before.
void collect(QtMsgType t, const QMessageLogContext& c, const QString& m)
{
    if (t != QtDebugMsg && t != QtInfoMsg)
        warnings << m;
    if (previous)
        previous(t, c, m);
}

// The handler is installed only around construction, so any warning Qt prints while the form is
// built fails the test.
TEST(SaveAsDialogForm, BuiltAsDesignedWithoutWarnings)
{
    warnings.clear();
    previous = qInstallMessageHandler(collect);
    SaveAsDialog d;
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
    EXPECT_EQ(d.objectName(), "SaveAsDialog");
    EXPECT_EQ(d.windowTitle(), "Save File As");
    EXPECT_EQ(d.size(), QSize(661, 550));
    EXPECT_TRUE(d.isModal());

    struct Text {
        const char* name;
        const char* text;
    };
    for (const Text& t : {Text{"label_2", "By:"}, {"label_3", "Min:"}, {"label_4", "Max:"}, {"label_5", "Step:"},
                          {"label_6", "Min:"}, {"label_7", "Max:"}, {"label_8", "Format:"}}) {
        auto* l = d.findChild<QLabel*>(t.name);
        ASSERT_NE(l, nullptr) << t.name;
        EXPECT_EQ(l->text(), t.text);
        EXPECT_EQ(l->font().pointSize(), 8) << t.name;
    }
    for (const Text& t : {Text{"btnTrMin", "Min"}, {"btnTrMax", "Max"}, {"btnTrStp", "Every Trace"},
                          {"btnTmMin", "Min"}, {"btnTmMax", "Max"}}) {
        auto* b = d.findChild<QToolButton*>(t.name);
        ASSERT_NE(b, nullptr) << t.name;
        EXPECT_EQ(b->text(), t.text);
        EXPECT_FALSE(b->isEnabled()) << t.name;
    }
    for (const Text& t : {Text{"ckTrAll", "All Traces"}, {"ckTmAll", "Whole trace"}, {"ckRev", "Reversal order"},
                          {"ckProc", "Apply Processing"}}) {
        auto* c = d.findChild<QCheckBox*>(t.name);
        ASSERT_NE(c, nullptr) << t.name;
        EXPECT_EQ(c->text(), t.text);
        // Only the names whose third letter is T, ckTrAll and ckTmAll, must start checked. ckRev
        // and ckProc start unchecked.
        EXPECT_EQ(c->isChecked(), t.name[2] == 'T') << t.name;
    }
    for (const Text& t : {Text{"groupBox_3", "Trace"}, {"groupBox_4", "Time"}, {"hdrBox", "Trace Headers"},
                          {"groupBox", ""}, {"groupBox_5", ""}, {"groupBox_6", ""}, {"EcBox", ""}}) {
        auto* g = d.findChild<QGroupBox*>(t.name);
        ASSERT_NE(g, nullptr) << t.name;
        EXPECT_EQ(g->title(), t.text);
    }
    EXPECT_EQ(d.findChild<QGroupBox*>("groupBox")->maximumWidth(), 350);
    auto* tabs = d.findChild<QTabWidget*>("tabNumExp");
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(tabs->tabText(0), "By Number");
    EXPECT_EQ(tabs->tabText(1), "By Expression");
    EXPECT_EQ(tabs->widget(0)->objectName(), "tab");
    EXPECT_EQ(tabs->widget(1)->objectName(), "tab_2");
    auto* fmt = d.findChild<QComboBox*>("cbFormat");
    ASSERT_NE(fmt, nullptr);
    ASSERT_EQ(fmt->count(), 2);
    EXPECT_EQ(fmt->itemText(0), "IEEE 32 Float");
    EXPECT_EQ(fmt->itemText(1), "IBM 32 Float");
    EXPECT_FALSE(d.findChild<QLineEdit*>("edIdx")->isEnabled());
    EXPECT_FALSE(d.findChild<QLineEdit*>("edMess")->isEnabled());
    EXPECT_EQ(d.findChild<QProgressBar*>("progressBar")->value(), 0);
    EXPECT_EQ(d.findChild<QSplitter*>("splitter")->orientation(), Qt::Horizontal);
    EXPECT_NE(d.findChild<QPlainTextEdit*>("txtExp"), nullptr);

    // The stop icon must exist in the resources, because the Save button switches to it during a
    // save.
    ASSERT_TRUE(QFile::exists(":/images/stop.png"));
    struct Icon {
        const char* name;
        const char* image;
    };
    for (const Icon& i : {Icon{"btnHexp", ":/images/Hexp.png"}, {"btnNexp", ":/images/Nexp.png"},
                          {"btnLexp", ":/images/Lexp.png"}, {"btnClrExp", ":/images/delete_item.png"}}) {
        auto* b = d.findChild<QPushButton*>(i.name);
        ASSERT_NE(b, nullptr) << i.name;
        EXPECT_EQ(b->text(), "");
        EXPECT_EQ(b->minimumSize(), QSize(25, 25));
        EXPECT_EQ(b->maximumSize(), QSize(25, 25));
        EXPECT_EQ(img(b->icon()), img(QIcon(i.image))) << i.name;
    }
    auto* save = d.findChild<QToolButton*>("btnSave");
    auto* close = d.findChild<QToolButton*>("btnClose");
    ASSERT_TRUE(save && close);
    EXPECT_EQ(save->text(), "Save");
    EXPECT_EQ(close->text(), "Close");
    EXPECT_EQ(save->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(img(save->icon()), img(QIcon(":/images/FileSave.png")));
    EXPECT_EQ(img(close->icon()), img(QIcon(":/images/delete_item.png")));
    auto* list = d.findChild<MyStringTable*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ColCount(), 2);
    EXPECT_EQ(list->ColLabel(0), "Name");
    EXPECT_EQ(list->ColLabel(1), "Description");
}

TEST_F(SaveAsDialogTest, ShowFillsTheHeaderListAndTheLimits)
{
    // With 30 traces the trace limits become 1 to 30 and the step becomes 0. The maximum field is
    // disabled while All Traces is checked.
    auto f = open(write(file(30)));
    showWith(f.get());
    auto* list = dlg.findChild<MyStringTable*>();
    EXPECT_EQ(list->RowCount(), f->ThCount());
    EXPECT_EQ(list->Cell(0, 0), "Trace #");
    EXPECT_EQ(w<QLineEdit>("edIdx")->text(), "Trace #");
    EXPECT_EQ(w<QLineEdit>("edTrMin")->text(), "1");
    EXPECT_EQ(w<QLineEdit>("edTrMax")->text(), "30");
    EXPECT_EQ(w<QLineEdit>("edTrStp")->text(), "0");
    EXPECT_EQ(w<QLineEdit>("edTmMin")->text(), "0");
    EXPECT_EQ(w<QLineEdit>("edTmMax")->text(), "20");
    EXPECT_FALSE(w<QLineEdit>("edTrMax")->isEnabled());

    // Unchecking All Traces enables the limit fields and the buttons that refill them from the
    // file.
    click("ckTrAll");
    EXPECT_TRUE(w<QLineEdit>("edTrMax")->isEnabled());
    EXPECT_TRUE(w<QToolButton>("btnTrStp")->isEnabled());
    QLineEdit* mx = w<QLineEdit>("edTrMax");
    mx->clear();
    click("btnTrMax");
    EXPECT_EQ(mx->text(), "30");
    click("ckTmAll");
    EXPECT_TRUE(w<QToolButton>("btnTmMax")->isEnabled());
    w<QLineEdit>("edTmMax")->clear();
    click("btnTmMax");
    EXPECT_EQ(w<QLineEdit>("edTmMax")->text(), "20");

    // Choosing a row of the list names the selection header.
    const int cdp = f->ThIdx("CDP");
    // The value must be above 0 because row 0 is "Trace #", the default selection header.
    ASSERT_GT(cdp, 0);
    list->setCurCell(cdp, 0);
    EXPECT_EQ(w<QLineEdit>("edIdx")->text(), "CDP");
    dlg.close();
}

TEST_F(SaveAsDialogTest, FieldThatIsNotANumberTurnsRed)
{
    auto f = open(write(file(30)));
    showWith(f.get());
    click("ckTrAll");
    QLineEdit* st = w<QLineEdit>("edTrStp");
    st->clear();
    // "abc" is not a number, so Save must stop at the check. It shows the message, turns only this
    // field red and opens no file dialog.
    QTest::keyClicks(st, "abc");
    fileDialogsSeen = 0;
    // Set to cancel, so that any file dialog that opened by mistake would still close and be
    // counted.
    answerFileDialog("");
    click("btnSave");
    EXPECT_EQ(w<QLineEdit>("edMess")->text(), "Parameter error");
    EXPECT_EQ(st->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_EQ(w<QLineEdit>("edTrMin")->palette().color(QPalette::Text), QColor(Qt::black));
    // Gives a file dialog posted by the click time to appear before the count is checked against
    // zero.
    QTest::qWait(50);
    EXPECT_EQ(fileDialogsSeen, 0);

    st->clear();
    QTest::keyClicks(st, "5");
    // With a valid step, exactly one file dialog opens. The answer cancels it, the red colour and
    // the message clear, and nothing is written.
    click("btnSave");  // the file dialog is cancelled
    EXPECT_EQ(fileDialogsSeen, 1);
    EXPECT_EQ(st->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(w<QLineEdit>("edMess")->text(), "");
    EXPECT_FALSE(QFileInfo::exists(path("o.sgy")));
    dlg.close();
}

TEST_F(SaveAsDialogTest, AllTracesWhateverTheSelectionHeader)
{
    auto f = open(write(file(30)));
    // The dialog opens in another folder than the one of the file chosen.
    saveDir = path("elsewhere");
    QDir().mkpath(saveDir);
    showWith(f.get());
    dlg.findChild<MyStringTable*>()->setCurCell(f->ThIdx("CDP"), 0);
    ASSERT_EQ(w<QLineEdit>("edIdx")->text(), "CDP");
    w<QComboBox>("cbFormat")->setCurrentIndex(1);
    const QString out = path("all.sgy");
    answerFileDialog(out);
    click("btnSave");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(w<QLineEdit>("edMess")->text(), "");
    const QByteArray o = readAll(out);
    // 3200-byte text header plus 400-byte binary header, then 30 traces of 240 header bytes and 5
    // four-byte samples. That is 3600 + 30 * 260 = 11400 bytes. All 30 traces are written even
    // though CDP is the selection header, because All Traces is checked.
    EXPECT_EQ(o.size(), 3600 + 30 * (240 + 20));
    EXPECT_EQ(fx::get2(o.constData() + 3200, 25, 1), 1);
    EXPECT_EQ(saveDir, QFileInfo(out).absolutePath());
    dlg.close();
}

TEST_F(SaveAsDialogTest, SaveButtonStopsTheRunningSave)
{
    // 400 slow traces keep the save running long enough to be stopped.
    auto f = open<SlowFile>(write(file(400)));
    showWith(f.get());
    const QString out = path("part.sgy");
    answerFileDialog(out);
    click("btnSave");
    QToolButton* save = w<QToolButton>("btnSave");
    // The icon switches to stop as soon as the save starts, before any trace is saved.
    EXPECT_EQ(img(save->icon()), img(QIcon(":/images/stop.png")));
    // Stopped once traces are saved (the output is written in large pieces,
    // so the progress bar tells it first), however slowly the save starts.
    QProgressBar* bar = w<QProgressBar>("progressBar");
    QElapsedTimer t;
    t.start();
    // Waits for progress rather than for file size, because the output is written in large pieces.
    while (bar->value() < 1) {
        ASSERT_LT(t.elapsed(), 30000) << "no trace saved";
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    click("btnSave");  // now the stop button
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(w<QLineEdit>("edMess")->text(), "");
    // Stopping resets the progress bar and leaves no error message.
    EXPECT_EQ(bar->value(), 0);
    const qint64 size = QFileInfo(out).size();
    EXPECT_GT(size, 3600);
    EXPECT_LT(size, 3600 + 400 * 260);
    // The file holds the 3600-byte headers and only whole traces. For example, 50 traces give 3600
    // + 50 * 260 = 16600 bytes.
    EXPECT_EQ((size - 3600) % 260, 0);
    dlg.close();
}

} // namespace
