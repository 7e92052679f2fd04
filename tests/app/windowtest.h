// What the main-window tests share: a fixture that gives each test a private,
// empty settings store and a folder of its own, builds the window with every
// Qt warning recorded (a warning while it is built fails the test), writes
// small seismic files, opens them through the window, answers the window's
// modal dialogs and waits for its background jobs.
#ifndef VEMLOR_TESTS_WINDOWTEST_H
#define VEMLOR_TESTS_WINDOWTEST_H

#include "vemlortest.h"

#include "../seis/seisfixture.h"

#include "mainwindow.h"
#include "windowform.h"
#include "util2.h"
#include "jobs.h"

#include "dlgtest.h"
#include "modalanswer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <functional>
#include <memory>

namespace wt {

// Every Qt message of warning level or worse, from any thread.
struct MessageLog {
    QMutex mutex;
    QStringList warnings;
    QtMessageHandler previous = nullptr;
};

inline MessageLog& messageLog()
{
    static MessageLog log;
    return log;
}

inline void recordMessage(QtMsgType type, const QMessageLogContext& ctx, const QString& text)
{
    MessageLog& log = messageLog();
    if (type != QtDebugMsg && type != QtInfoMsg) {
        QMutexLocker lock(&log.mutex);
        log.warnings.append(text);
    }
    if (log.previous && type != QtDebugMsg) log.previous(type, ctx, text);
}

// Answers the modal dialogs the window opens while an action runs: file
// dialogs take the queued paths in order ("" or none left: cancel); message
// boxes are recorded as "title|text|buttons" (then "|" and their second
// text when they have one) and dismissed with `choose` where they have that
// button, else Discard (an overwrite question is answered Yes without being
// recorded). The title of every file dialog is recorded too.
class ModalAnswers {
public:
    QStringList files;
    QStringList boxes;
    QStringList fileDialogs;
    QMessageBox::StandardButton choose = QMessageBox::Discard;

private:
    bool answer(QWidget* w, bool first)
    {
        if (auto* fd = qobject_cast<QFileDialog*>(w)) {
            if (first) fileDialogs.append(fd->windowTitle());
            // A folder is gone into, as a user's choice of it does; the dialog
            // stays open for the next answer.
            const bool wentIn = !filePath.isEmpty() && QFileInfo(filePath).isDir() &&
                                QDir::cleanPath(fd->directory().absolutePath()) ==
                                    QDir::cleanPath(QFileInfo(filePath).absoluteFilePath());
            if (first || wentIn) filePath = files.isEmpty() ? QString() : files.takeFirst();
            if (filePath.isEmpty()) {
                fd->reject();
                return true;
            }
            fd->selectFile(filePath);
            // QFileDialog::accept, the OK button's path; from a later event,
            // so that a question it asks is answered by the timer too.
            QTimer::singleShot(0, fd, [fd = QPointer<QFileDialog>(fd)] {
                if (fd) static_cast<QDialog*>(fd.data())->accept();
            });
            return true;
        }
        if (auto* mb = qobject_cast<QMessageBox*>(w)) {
            if (QAbstractButton* yes = mb->button(QMessageBox::Yes)) {
                yes->click();
                return true;
            }
            if (first)
                boxes.append(mb->windowTitle() + "|" + mb->text() + "|" + QString::number(mb->buttons().size()) +
                             (mb->button(QMessageBox::Discard) ? " Discard" : "") +
                             (mb->informativeText().isEmpty() ? QString() : "|" + mb->informativeText()));
            if (QAbstractButton* b = mb->button(choose))
                b->click();
            else if (QAbstractButton* b = mb->button(QMessageBox::Discard))
                b->click();
            else
                mb->reject();
            return true;
        }
        return false;
    }

    QString filePath;
    ModalAnswerer answerer{[this](QWidget* w, bool first) { return answer(w, first); }};
};

// A sample as the Trace > Data page shows it: two decimals from 1 on (and
// for 0), six significant digits below, so that no small value reads as 0.
inline QString sampleText(double v)
{
    return std::fabs(v) >= 1 || v == 0 ? QString::asprintf("%.2f", v) : QString::number(v, 'g', 6);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vemlortest::App();
        ASSERT_TRUE(tmp.isValid());
        config = tmp.path() + "/config";
        data = tmp.path() + "/data";
        QDir().mkpath(config);
        QDir().mkpath(data);
        useSettingsIn(config);
        // Fresh settings start in the home folder, and a file dialog with no
        // folder remembered in the working folder: both of the test's own.
        savedHome = qgetenv("HOME");
        savedCwd = QDir::currentPath();
        QDir().mkpath(tmp.path() + "/home");
        qputenv("HOME", (tmp.path() + "/home").toLocal8Bit());
        QDir::setCurrent(tmp.path() + "/home");
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            QDir().mkpath(tmp.path() + "/runtime");
            QFile::setPermissions(tmp.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv("XDG_RUNTIME_DIR", (tmp.path() + "/runtime").toLocal8Bit());
        }
        {
            QMutexLocker lock(&messageLog().mutex);
            messageLog().warnings.clear();
        }
        messageLog().previous = qInstallMessageHandler(recordMessage);
    }

    void TearDown() override
    {
        closeWindow();
        qInstallMessageHandler(messageLog().previous);
        messageLog().previous = nullptr;
        qputenv("HOME", savedHome);
        QDir::setCurrent(savedCwd);
    }

    // Settings of organisation "Drovak", application "Tarnwick" live in dir.
    static void useSettingsIn(const QString& dir)
    {
        for (auto scope : {QSettings::UserScope, QSettings::SystemScope}) {
            QSettings::setPath(QSettings::NativeFormat, scope, dir);
            QSettings::setPath(QSettings::IniFormat, scope, dir);
        }
        qputenv("XDG_CONFIG_HOME", dir.toLocal8Bit());
    }

    // Leaves a header list in the settings as the window writes one (array
    // "SgyHdrsTab", "SgyHdrsAx"...), for the next window built to read.
    static void rememberNames(const char* array, const QStringList& names)
    {
        QSettings s("Drovak", "Tarnwick");
        s.remove(array);
        s.beginWriteArray(array);
        for (int i = 0; i < names.size(); ++i) {
            s.setArrayIndex(i);
            s.setValue("ck", names[i]);
        }
        s.endArray();
    }

    QStringList warnings()
    {
        QMutexLocker lock(&messageLog().mutex);
        return messageLog().warnings;
    }

    // Builds the window (data directory as left in the settings) and fails
    // on any warning while it is built; waits for the first listing.
    MainWindow* build(bool wait = true)
    {
        const int before = warnings().size();
        win = std::make_unique<MainWindow>();
        form = WindowForm(win.get());
        probe = MainWindowProbe(win.get());
        const QStringList all = warnings();
        EXPECT_EQ(all.size(), before) << "warnings while the window was built:\n"
                                      << all.mid(before).join("\n").toStdString();
        if (wait) waitIdle();
        return win.get();
    }

    // Builds the window with dir as the remembered data directory and shows
    // it at its form size, its first listing done.
    MainWindow* buildIn(const QString& dir)
    {
        {
            QSettings s("Drovak", "Tarnwick");
            s.setValue("DataDir", dir);
        }
        MainWindow* w = build();
        EXPECT_TRUE(showAtFormSize(w));
        waitIdle();
        return w;
    }

    // Shows w at 1282 x 702, the form's own size; whether it was exposed
    // within the bound.
    static bool showAtFormSize(QWidget* w)
    {
        w->resize(1282, 702);
        w->show();
        return QTest::qWaitForWindowExposed(w);
    }

    // Lets what has been posted so far run.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // Replaces the text of a line edit by typing, as a user would, and lets
    // what the typing set off run.
    static void typeLine(QLineEdit* e, const QString& text)
    {
        dlgtest::typeLine(e, text);
        settle();
    }

    // Starts a search through every trace of f (the value is in none) the
    // way the window starts its jobs; stop_find stops it. Returns once it
    // runs.
    void startLongSearch(SeisFile* f)
    {
        auto* job = new TraceFindWorker(f, 0, "CDP", 123456789.0, ">", "=");
        QObject::connect(win.get(), &MainWindow::stop_find, job, &Worker::stop, Qt::DirectConnection);
        startJob(job);
        EXPECT_TRUE(waitFor([f] { return jobsRunning(f); }, 2000));
    }

    // Closes the window as the user would (runs its close handling and saves
    // the settings), then destroys it.
    void closeWindow()
    {
        if (!win) return;
        {
            // A question the close asks is answered (Discard) so that no test
            // hangs on it; a test that leaves one to ask closes the window
            // itself.
            ModalAnswers answers;
            win->close();
            EXPECT_EQ(answers.boxes, QStringList()) << "closing the window asked";
        }
        win.reset();
        QCoreApplication::processEvents();
    }

    // Processes events until no background job is running and what they sent
    // has arrived.
    static bool waitIdle(int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (!jobsRunning()) {
                for (int i = 0; i < 5; ++i) {
                    QCoreApplication::sendPostedEvents();
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                    QTest::qWait(2);
                }
                if (!jobsRunning()) return true;
            }
            QTest::qWait(2);
        }
        return false;
    }

    static bool waitFor(const std::function<bool()>& pred, int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (!pred()) {
            if (t.elapsed() > ms) return false;
            QTest::qWait(5);
        }
        return true;
    }

    template <class W>
    W* child(const char* name)
    {
        W* w = win ? win->findChild<W*>(name) : nullptr;
        EXPECT_NE(w, nullptr) << "no " << name;
        return w;
    }

    // Text a value grid draws in a cell: what it asks the window for while
    // it paints.
    static QString cell(MyHugeTable& grid, qint64 r, int c)
    {
        QString v;
        emit grid.cellDataRequest(r, c, v);
        return v;
    }

    static QStringList labels(const MyHugeTable& grid)
    {
        QStringList out;
        for (int c = 0; c < grid.colCount(); ++c) out << grid.colLabel(c);
        return out;
    }

    // Triggers an action or clicks a button with dialogs answered by the
    // given paths; returns the message boxes shown. The titles of the file
    // dialogs shown are left in fileDialogs.
    QStringList withAnswers(const QStringList& files, const std::function<void()>& act,
                            QMessageBox::StandardButton choose = QMessageBox::Discard)
    {
        ModalAnswers answers;
        answers.files = files;
        answers.choose = choose;
        act();
        waitIdle();
        fileDialogs = answers.fileDialogs;
        return answers.boxes;
    }

    QStringList trigger(const char* action, const QStringList& files = {},
                        QMessageBox::StandardButton choose = QMessageBox::Discard)
    {
        QAction* a = child<QAction>(action);
        return withAnswers(
            files,
            [a] {
                if (a) a->trigger();
            },
            choose);
    }

    // The processing dialog as the user fills it: the five numbers and the
    // three switches, then OK.
    void setParameters(const QStringList& numbers, bool filt, bool agc, bool norm)
    {
        QTest::mouseClick(form.procParmBtn, Qt::LeftButton);
        ASSERT_TRUE(form.procDlg->isVisible());
        const char* edits[] = {"edF1", "edF2", "edF3", "edF4", "edAgcw"};
        for (int k = 0; k < 5; ++k) {
            auto* e = form.procDlg->findChild<QLineEdit*>(edits[k]);
            ASSERT_NE(e, nullptr);
            e->selectAll();
            QTest::keyClick(e, Qt::Key_Backspace);
            QTest::keyClicks(e, numbers[k]);
        }
        const std::pair<const char*, bool> boxes[] = {{"ckFilt", filt}, {"ckAgc", agc}, {"ckNorm", norm}};
        for (const auto& [name, on] : boxes) {
            auto* b = form.procDlg->findChild<QCheckBox*>(name);
            ASSERT_NE(b, nullptr);
            if (b->isChecked() != on) QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
        }
        QTest::mouseClick(form.procDlg->findChild<QPushButton*>("okButton"), Qt::LeftButton);
        settle();
    }

    // The header definitions as a new run of the program has them: the
    // built-in ones only (settings and the header editor add to the global
    // sets, which outlive a window).
    static void dropUserDefs()
    {
        for (int k = 1; k <= 2; ++k) {
            TrHdrDefList& set = TraceHdrsSet.sets[k];
            TrHdrDefList fresh;
            for (const TrHdrDef& d : std::as_const(set.list))
                if (d.origin == 0) fresh.append(d);
            set.list = fresh.list;
            set.index = fresh.index;
        }
    }

    // ---- small seismic files
    QString writeSgy(const QString& name, const fx::Sgy& s) { return write(name, fx::build(s)); }
    QString writeSu(const QString& name, const fx::Su& s) { return write(name, fx::build(s)); }
    QString writeCst(const QString& name, const fx::Cst& c) { return write(name, fx::build(c)); }
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(data).filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_FALSE(fx::writeFile(path, bytes).empty()) << path.toStdString();
        return path;
    }

    // Kind as Open File recognises it: 1 SEG-Y, 2 SU, 3 CST, 0 none.
    static int kindOf(const QString& path)
    {
        const QByteArray p = path.toLocal8Bit();
        int flag = 0, framed = 0, junk = 0;
        if (is_cst_f(p.constData())) return 3;
        if (is_su_f(p.constData(), flag)) return 2;
        if (is_segy_f(p.constData(), flag, framed, junk) != 0) return 1;
        return 0;
    }

    // Opens a file the way a directory-row selection does.
    void openFile(const QString& path)
    {
        win->openFile(path);
        waitIdle();
    }

    // Opens a file through File > Open File; returns the boxes shown.
    QStringList openThroughMenu(const QString& path, QMessageBox::StandardButton choose = QMessageBox::Discard)
    {
        return trigger("actionOpen_File", {path}, choose);
    }

    // Clicks the row of the directory list named name (the listing of the
    // data directory as it was made); returns the boxes shown.
    QStringList openRow(const QString& name, QMessageBox::StandardButton choose = QMessageBox::Discard)
    {
        int row = -1;
        for (int r = 0; r < form.dirGrid->RowCount() && row < 0; ++r)
            if (form.dirGrid->Cell(r, 0) == name) row = r;
        EXPECT_GE(row, 0) << name.toStdString() << " is not listed";
        if (row < 0) return {"not listed"};
        return withAnswers({}, [&] { dlgtest::clickRow(form.dirGrid, row); }, choose);
    }

    // Types text into the value cell of a row of the binary-header grid as a
    // user does: the cell's editor opens, takes the text and is closed with
    // Enter.
    void editBinCell(int row, const QString& text)
    {
        MyStringTable& grid = *form.binHdrGrid;
        child<QTabWidget>("tabFhdr")->setCurrentIndex(1);
        const QModelIndex idx = grid.QTableView::model()->index(row, 0);
        ASSERT_TRUE(grid.QTableView::model()->flags(idx) & Qt::ItemIsEditable);
        grid.setCurrentIndex(idx);
        grid.edit(idx);
        QCoreApplication::processEvents();
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        ASSERT_EQ(grid.Cell(row, 0), text);
    }

    // The row of the binary-header grid of a byte range ("1-4"), -1 for none.
    int binRow(const QString& bytes)
    {
        for (int r = 0; r < form.binHdrGrid->RowCount(); ++r)
            if (form.binHdrGrid->Cell(r, 2) == bytes) return r;
        return -1;
    }

    QTemporaryDir tmp;
    QByteArray savedHome;
    QString savedCwd;
    QString config;
    QString data;
    std::unique_ptr<MainWindow> win;
    // The widgets and the state of the window built last.
    WindowForm form;
    MainWindowProbe probe;
    QStringList fileDialogs;
};

} // namespace wt

#endif
