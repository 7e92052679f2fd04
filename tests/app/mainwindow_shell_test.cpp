// The main window's form, status bar, progress display, text output, event
// catchers and closing.
#include "windowtest.h"
// The window's generated form, from the application library's build tree
// (named through a macro so that the test program does not try to generate
// it again): its initial states are checked on a bare window.
#define VEMLOR_MAINWINDOW_FORM "vemlorapp_autogen/include/ui_mainwindow.h"
#include VEMLOR_MAINWINDOW_FORM

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>

using wt::WindowTest;

namespace {

// Counts every slot invocation of the window by watching the form's
// signals would need the slots themselves; instead the form is built on a
// bare window whose slots of the same names record each call.
class Recorder : public QMainWindow {
    Q_OBJECT
public:
    QStringList calls;
public slots:
    void on_ckGray_toggled(bool) { calls << "ckGray"; }
    void on_ckNorm_toggled(bool) { calls << "ckNorm"; }
    void on_rbPos_toggled(bool) { calls << "rbPos"; }
    void on_rbDirNorm_toggled(bool) { calls << "rbDirNorm"; }
    void on_InfoTab_currentChanged(int) { calls << "InfoTab"; }
    void on_cbSidx_currentTextChanged(QString) { calls << "cbSidx"; }
    void on_cbSval_editTextChanged(QString) { calls << "cbSval"; }
};

QStringList panelTexts(QStatusBar* bar)
{
    QStringList texts;
    for (QLabel* l : bar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) texts << l->text();
    return texts;
}

// What the status bar shows, read before each call queued to the window is
// delivered: so every state a job's message left is seen, however fast the
// next one follows.
class StatusRecorder : public QObject {
public:
    struct State {
        QString mess;
        int bar;
        bool lime;
        bool barText;
        bool operator==(const State& o) const
        {
            return mess == o.mess && bar == o.bar && lime == o.lime && barText == o.barText;
        }
    };

    explicit StatusRecorder(const wt::WindowForm& f) : form(f) {}

    State now() const
    {
        return {form.msgLabel->text(), form.progBar->value(), form.msgLabel->styleSheet().contains("lime"),
                form.progBar->isTextVisible()};
    }
    // The last state seen with message mess; a failure when there is none.
    State seen(const QString& mess) const
    {
        for (int i = int(states.size()) - 1; i >= 0; --i)
            if (states[i].mess == mess) return states[i];
        ADD_FAILURE() << "the status bar never showed \"" << mess.toStdString() << "\"";
        return {};
    }

    bool eventFilter(QObject* obj, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall) states.append(now());
        return QObject::eventFilter(obj, event);
    }

private:
    const wt::WindowForm& form;
    QList<State> states;
};

} // namespace

TEST_F(WindowTest, FormStartsInItsInitialStatesWithoutRunningSlots)
{
    Recorder rec;
    Ui::MainWindow form;
    form.setupUi(&rec);
    EXPECT_TRUE(rec.calls.isEmpty()) << rec.calls.join(",").toStdString();

    EXPECT_EQ(form.InfoTab->currentIndex(), 0);
    EXPECT_EQ(form.tabFhdr->currentIndex(), 1);
    EXPECT_EQ(form.tabFhdr->tabText(1), "Bin Header");
    EXPECT_EQ(form.TracePg->currentIndex(), 0);
    EXPECT_EQ(form.SeisTab->currentIndex(), 0);
    EXPECT_EQ(form.hdrsLstTab->currentIndex(), 0);
    for (QAbstractButton* on : {static_cast<QAbstractButton*>(form.ckGray), static_cast<QAbstractButton*>(form.ckNorm),
                                static_cast<QAbstractButton*>(form.rbPos), static_cast<QAbstractButton*>(form.rbDirNorm)})
        EXPECT_TRUE(on->isChecked()) << on->objectName().toStdString();
    for (QAbstractButton* off : {static_cast<QAbstractButton*>(form.ckWiggle), static_cast<QAbstractButton*>(form.ckColor),
                                 static_cast<QAbstractButton*>(form.ckFilt), static_cast<QAbstractButton*>(form.ckAgc),
                                 static_cast<QAbstractButton*>(form.ckDly), static_cast<QAbstractButton*>(form.ckTrEd),
                                 static_cast<QAbstractButton*>(form.rbDirRev)})
        EXPECT_FALSE(off->isChecked()) << off->objectName().toStdString();
    for (QWidget* w : {static_cast<QWidget*>(form.btnSstop), static_cast<QWidget*>(form.btnUndE),
                       static_cast<QWidget*>(form.edEcval), static_cast<QWidget*>(form.edExpr)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(form.btnUpdE->isEnabled());

    QStringList signs;
    for (int i = 0; i < form.cbSsign->count(); ++i) signs << form.cbSsign->itemText(i);
    EXPECT_EQ(signs, QStringList({"=", QString(QChar(0x2260)), "+", "-"}));
    ASSERT_EQ(form.cbSidx->count(), 1);
    EXPECT_EQ(form.cbSidx->itemText(0), "Trace#");
    EXPECT_TRUE(form.cbSval->isEditable());
    EXPECT_EQ(form.cbSval->itemText(0), "1");
    EXPECT_EQ(form.cbEnval->count(), 0);

    EXPECT_EQ(rec.size(), QSize(1282, 702));
    EXPECT_EQ(rec.windowTitle(), "Quillomar");
    QStringList menus;
    for (QAction* a : form.menuBar->actions()) menus << a->text();
    EXPECT_EQ(menus, QStringList({"&File", "View", "Tools", "&Help"}));
    QStringList file;
    for (QAction* a : form.menu_File->actions()) file << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(file, QStringList({"Open &Directory", "Open File", "-", "Save As", "-", "Load Text Header from File",
                                 "Export Text Header to File", "-", "E&xit"}));
    EXPECT_EQ(form.btnCkNon->toolTip(), "Uncheck All");
    EXPECT_EQ(form.btnEdHdr->toolTip(), "Header Description Editor");
    EXPECT_EQ(form.groupBox_2->title(), "Wggle Fill");
    int actions = 0;
    for (QAction* a : rec.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        if (a->objectName().startsWith("action")) ++actions;
    EXPECT_EQ(actions, 10);
}

TEST_F(WindowTest, BuildsWithoutWarningsAndShowsTitleAndStatusBar)
{
    const QStringList paths = QCoreApplication::libraryPaths();
    MainWindow* w = build(false);
    // Plug-ins come from Qt's own folders only, never from relative ones.
    EXPECT_EQ(QCoreApplication::libraryPaths(), paths);
    EXPECT_EQ(w->windowTitle(), "Tarnwick (Mar 12 2021)");
    EXPECT_EQ(panelTexts(w->statusBar()),
              QStringList({"Tarnwick", "Trace# ", "Time=", "", "", "", "3.0 alpha.37"}));
    EXPECT_FALSE(form.progBar->isTextVisible());
    EXPECT_EQ(form.progBar->value(), 0);
    EXPECT_FALSE(child<QFrame>("seisFrame")->isVisibleTo(w));
    EXPECT_EQ(probe.undoFile().size(), QDir::tempPath().size() + 1 + 38 + 4);
    waitIdle();

    // Every by-name slot found its signal: none of Qt's "No matching signal"
    // complaints while building, and a second window is built alike.
    MainWindow second;
    EXPECT_TRUE(warnings().filter("No matching signal").isEmpty());
    EXPECT_NE(MainWindowProbe(&second).undoFile(), probe.undoFile());
}

TEST_F(WindowTest, ShowProgressCases)
{
    MainWindow* w = build();
    StatusRecorder rec(form);
    w->installEventFilter(&rec);

    // A folder scan reports its progress with its message: the bar shows the
    // percent and the message is marked; its end clears both.
    for (int i = 0; i < 8; ++i) writeSgy(QString("s%1.sgy").arg(i), fx::Sgy());
    w->openFolder(data);
    ASSERT_TRUE(waitIdle());
    const StatusRecorder::State scanning = rec.seen("Scanning directory...");
    EXPECT_GT(scanning.bar, 0);
    EXPECT_LE(scanning.bar, 100);
    EXPECT_TRUE(scanning.lime);
    EXPECT_FALSE(scanning.barText);
    EXPECT_EQ(rec.now(), (StatusRecorder::State{"", 0, false, false}));

    // A search for a value no trace holds reports its progress, then ends
    // with a message of its own that is not marked and an empty bar.
    fx::Sgy s;
    s.nt = 400;
    openFile(writeSgy("many.sgy", s));
    form.SeisTab->setCurrentWidget(form.HdrLstPg);
    form.hdrsLstTab->setCurrentWidget(form.hdrsViewTab);
    // CDP ticked in the view's chooser, then chosen to search in.
    const QModelIndex tick = static_cast<QTableView*>(form.hdrListCkGrid)->model()->index(w->sfile()->ThIdx("CDP") - 1, 0);
    form.hdrListCkGrid->scrollTo(tick);
    QTest::mouseClick(form.hdrListCkGrid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      form.hdrListCkGrid->visualRect(tick).center());
    const int cdp = form.cbSidx->findText("CDP");
    ASSERT_GE(cdp, 0);
    form.cbSidx->setCurrentIndex(cdp);
    form.cbSval->lineEdit()->selectAll();
    QTest::keyClicks(form.cbSval->lineEdit(), "123456789");
    QTest::mouseClick(form.btnSfwd, Qt::LeftButton);
    ASSERT_TRUE(waitIdle());
    const StatusRecorder::State searching = rec.seen("Searching...");
    EXPECT_GT(searching.bar, 0);
    EXPECT_TRUE(searching.lime);
    EXPECT_EQ(rec.now(), (StatusRecorder::State{"Trace Not Found", 0, false, false}));
    w->removeEventFilter(&rec);
}

TEST_F(WindowTest, XprintfKeepsAtMost2046Characters)
{
    // The summary names the open file in one piece of text: a path longer
    // than the piece's 2046 characters is cut there, and the summary goes on.
    QString dir = data;
    const QString part(200, 'd');
    while (dir.size() < 2100) dir += "/" + part;
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString path = writeSgy(dir.mid(data.size() + 1) + "/f.sgy", fx::Sgy());
    build();
    openFile(path);
    ASSERT_NE(win->sfile(), nullptr);
    const QString text = form.InfoTxt->toPlainText();
    const QString head = "File name:\n";
    const int at = int(text.indexOf(head));
    ASSERT_GE(at, 0);
    EXPECT_EQ(text.mid(at, 2046 + 10), (head + path).left(2046) + "File type:");

    // UTF-8 text is shown as such.
    const QString mu = writeSgy(QString("%1.sgy").arg(QChar(0x3bc)), fx::Sgy());
    openFile(mu);
    EXPECT_TRUE(form.InfoTxt->toPlainText().contains("File name:\n" + mu + "\n"));
    EXPECT_TRUE(form.InfoTxt->toPlainText().contains(QString("Sample Interval (") + QChar(0x3bc) + "s): 4000"));
}

TEST_F(WindowTest, WheelOverScaleEditsIsCaughtAndKeysReachTheTextEditor)
{
    build();
    QLineEdit* edGn = child<QLineEdit>("edGn");
    edGn->setText("1.5");
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSignalSpy spy(win->findChildren<myEventCatcher*>().first(), &myEventCatcher::whellEvent);
    for (myEventCatcher* c : win->findChildren<myEventCatcher*>())
        if (c->tag == 1) {
            QSignalSpy tagged(c, &myEventCatcher::whellEvent);
            EXPECT_TRUE(QApplication::sendEvent(edGn, &wheel));
            ASSERT_EQ(tagged.size(), 1);
            EXPECT_EQ(tagged[0][0].toInt(), 1);
        }
    EXPECT_EQ(win->findChildren<myEventCatcher*>().size(), 3);

    QPlainTextEdit* t = child<QPlainTextEdit>("TxtHdrEdit");
    auto* keys = win->findChild<myTextEditEventCatcher*>();
    ASSERT_NE(keys, nullptr);
    QSignalSpy keySpy(keys, &myTextEditEventCatcher::keyEvent);
    t->setFocus();
    QTest::keyClicks(t, "ab");
    EXPECT_EQ(keySpy.size(), 2);
    EXPECT_TRUE(t->toPlainText().startsWith("ab"));
}

TEST_F(WindowTest, ExitClosesLikeTheCloseButton)
{
    MainWindow* w = build();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->openFolder(data);
    waitIdle();
    child<QAction>("actionE_xit")->trigger();
    EXPECT_FALSE(w->isVisible());
    // The close handling ran: the settings hold what the window had.
    QSettings s("Drovak", "Tarnwick");
    EXPECT_EQ(s.value("DataDir").toString(), data);
}

TEST_F(WindowTest, ClosingWaitsForRunningJobsAndRemovesTheUndoFile)
{
    fx::Sgy big;
    big.nt = 20000;
    big.ns = 4;
    const QString path = writeSgy("big.sgy", big);
    MainWindow* w = build();
    w->openFile(path);
    waitIdle();
    ASSERT_NE(w->sfile(), nullptr);
    const QString undo = probe.undoFile();
    ASSERT_FALSE(fx::writeFile(undo, "undo records").empty());

    // A search through every trace and a scan of the folder run at close.
    startLongSearch(w->sfile());
    w->openFolder(data);
    w->close();
    EXPECT_FALSE(jobsRunning());
    win.reset();
    EXPECT_FALSE(QFile::exists(undo));
    waitIdle();
}

#include "mainwindow_shell_test.moc"
