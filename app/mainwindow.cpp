// The window's construction, status display, text output helpers and end.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "appinfo.h"
#include "gfxutil.h"
#include "util2qt.h"

#include <QCloseEvent>
#include <QDir>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMetaType>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QTextCursor>
#include <QUuid>
#include <QVBoxLayout>

#include <cstdarg>
#include <cstdio>

namespace {

// Sets the columns from labels: a negative width, or a column past the widths list, keeps the
// table's own width. With checks, column 0 gets check boxes. The grid then fills frame alone, as
// hostAlone does for the dialogs.
void setUpStringTable(MyStringTable& grid, const QStringList& labels, const QList<int>& widths, bool checks,
                      QWidget* frame)
{
    grid.setRowCount(0, true);
    grid.setColCount(labels.size(), true);
    grid.verticalHeader()->hide();
    for (int c = 0; c < labels.size(); ++c) {
        grid.setColLabel(c, labels[c]);
        if (c < widths.size() && widths[c] >= 0) grid.setColWidth(c, widths[c]);
    }
    if (checks) grid.setColChkbx(0, true);
    auto* box = new QVBoxLayout(frame);
    box->setContentsMargins(1, 1, 1, 1);
    box->setSpacing(1);
    box->addWidget(&grid);
}

// Starts a huge table empty with a single trace-number column 60 wide, laid alone into frame with
// the same margins as setUpStringTable.
void setUpHugeTable(MyHugeTable& grid, QWidget* frame)
{
    grid.setRowCount(0);
    grid.setColCount(1);
    grid.setColLabel(0, kTraceNo);
    grid.setColWidth(0, 60);
    auto* box = new QVBoxLayout(frame);
    box->setContentsMargins(1, 1, 1, 1);
    box->setSpacing(1);
    box->addWidget(&grid);
}

QLabel* panelLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return l;
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), ui(new Ui::MainWindow), procDlg(nullptr), aboutDlg(nullptr), axisDlg(nullptr),
      hdrDlg(nullptr), saveDlg(nullptr), taxisView(nullptr), hdrsView(nullptr), sectView(nullptr),
      hlabView(nullptr), src(nullptr), sect(nullptr), hdrs(nullptr), taxis(nullptr), hlab(nullptr)
{
    // Registering DirList by name lets edir carry the list across threads through a queued
    // connection; DirScanWorker registers it too, so either order of construction works.
    qRegisterMetaType<DirList>("DirList");
    filling = false;
    zoomXAtPress = zoomYAtPress = gainAtPress = 1.0;

    // One name per run: no later run can take an old undo file for its own.
    undoFile = QDir::tempPath() + "/" + QUuid::createUuid().toString() + ".tmp";

    ui->setupUi(this);
    exprCol = 0;

    msgLabel = panelLabel(kAppName, this);
    trcLabel = panelLabel("Trace# ", this);
    timeLabel = panelLabel("Time=", this);
    spareLabel1 = panelLabel("", this);
    spareLabel2 = panelLabel("", this);
    spareLabel3 = panelLabel("", this);
    verLabel = panelLabel(kVersionText, this);
    // Stretch factors share the bar: six fields at 1, the version at 2 and the progress bar at 1
    // make 9 units, so the version field gets 2/9 of the width.
    statusBar()->addPermanentWidget(msgLabel, 1);
    statusBar()->addPermanentWidget(trcLabel, 1);
    statusBar()->addPermanentWidget(timeLabel, 1);
    statusBar()->addPermanentWidget(spareLabel1, 1);
    statusBar()->addPermanentWidget(spareLabel2, 1);
    statusBar()->addPermanentWidget(spareLabel3, 1);
    statusBar()->addPermanentWidget(verLabel, 2);
    progBar = new QProgressBar();
    progBar->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    progBar->setTextVisible(true);
    progBar->setFormat("xxxx%p%");
    progBar->setTextVisible(false);
    statusBar()->addPermanentWidget(progBar, 1);
    // The bar runs from 0 to 100, the percentages the jobs report through x_progr.
    progBar->setValue(0);
    progBar->setMinimum(0);
    progBar->setMaximum(100);

    // F1 to F4 and AgcW start from the values of a default-constructed ProcSettings.
    const ProcSettings first;
    F1 = first.f1;
    F2 = first.f2;
    F3 = first.f3;
    F4 = first.f4;
    AgcW = first.agcW;
    dlyMin = dlyMax = 0;
    {
        // A three-point palette: red at -1, white at 0 and blue at +1.
        unsigned colours[3] = {RGB24(255, 0, 0), RGB24(255, 255, 255), RGB24(0, 0, 255)};
        double values[3] = {-1.0, 0.0, 1.0};
        colPal = CreatePalette24(colours, values, -1.0, 1.0, 3);
    }

    setUpStringTable(dirGrid, {"Name", "Type"}, {-1, 50}, false, ui->dirFrame);
    setUpStringTable(binHdrGrid, {"Value", "Description", "Bytes"}, {70, 0, 65}, false, ui->binHdrFrame);
    setUpStringTable(trcHdrGrid, {"Value", "Description", "Bytes"}, {70, 0, 60}, false, ui->trcHdrFrame);
    // Any 32-bit value reads whole; the widest is the most negative.
    trcHdrGrid.setColWidth(0, std::max(70, trcHdrGrid.colWidthFor(0, QStringLiteral("-2147483648"))));
    setUpStringTable(trcDatGrid, {"Index", "Time", "Sample"}, {80, 80, 0}, false, ui->trcDatFrame);
    // Numbers line up at their last digit.
    for (int c = 0; c < 3; ++c) trcDatGrid.setColAlign(c, Qt::AlignRight | Qt::AlignVCenter);
    fitTrcDatColumns(0, 0);
    // Wherever the page is filled or emptied, the line follows its rows.
    connect(trcDatGrid.QTableView::model(), &QAbstractItemModel::modelReset, this, &MainWindow::tellTrcDatCut);
    setUpStringTable(hdrListCkGrid, {"", "Bytes", "Description"}, {20, 60, 0}, true, ui->hdrListCkFrame);
    setUpHugeTable(hdrListDtGrid, ui->hdrListDtFrame);
    setUpStringTable(hdrElstCkGrid, {"", "Bytes", "Description"}, {20, 60, 0}, true, ui->hdrElstCkFrame);
    setUpHugeTable(hdrElstDtGrid, ui->hdrElstDtFrame);

    sect.setWFcolor(2);
    sect.setWLcolor(2);
    sectView.zoomX = 1.0;
    sectView.Preset();
    sectView.update();
    sectView.zoomY = 1.0;
    sectView.Preset();
    sectView.update();
    // Each drawing object paints into its own view; sect and hdrs read traces from the same src.
    taxis.setView(&taxisView);
    hdrs.setView(&hdrsView);
    sect.setView(&sectView);
    hlab.setView(&hlabView);
    hlab.setTrim(false);
    sect.setSrc(&src);
    hdrs.setSrc(&src);
    taxis.setYo(0);
    taxis.setXo(0);
    taxis.setX1(0);
    taxis.setX2(13.0);
    taxis.setY1(0);
    taxis.setY2(6.0);
    taxis.setYs(10.0);
    taxis.timeStep = 0.1;
    taxis.Update();
    sect.timeStep = 0.1;
    sect.Update();

    hdrsScroll = new MyScrollArea(&hdrsView, 2);
    sectScroll = new MyScrollArea(&sectView, 3);
    taxisScroll = new MyScrollArea(&taxisView, 1);
    // The header strip and its label share the height 63, as the time axis and the label share the
    // width 50 below, so the strips line up with the section.
    hdrsScroll->setFixedHeight(63);
    hlabView.setFixedHeight(63);

    // Each catcher gets its own number, and the gain, time and trace catchers all send wheel turns
    // on their edit to edWhellEvent.
    auto* gnCatcher = new myEventCatcher(1, this);
    ui->edGn->installEventFilter(gnCatcher);
    auto* tmCatcher = new myEventCatcher(2, this);
    ui->edTm->installEventFilter(tmCatcher);
    auto* trCatcher = new myEventCatcher(3, this);
    ui->edTr->installEventFilter(trCatcher);
    auto* keyCatcher = new myTextEditEventCatcher(1, this);
    ui->TxtHdrEdit->installEventFilter(keyCatcher);

    connect(gnCatcher, &myEventCatcher::whellEvent, this, &MainWindow::edWhellEvent);
    connect(tmCatcher, &myEventCatcher::whellEvent, this, &MainWindow::edWhellEvent);
    connect(keyCatcher, &myTextEditEventCatcher::keyEvent, this, &MainWindow::txtEditKeyEvent);
    connect(ui->TxtHdrEdit, &QPlainTextEdit::textChanged, this, &MainWindow::txtEditChanged);
    connect(&binHdrGrid, &MyStringTable::textChanged, this, &MainWindow::binHdrGridChangedEvent);
    connect(trCatcher, &myEventCatcher::whellEvent, this, &MainWindow::edWhellEvent);
    connect(sectScroll, &MyScrollArea::mouseEvent, this, &MainWindow::viewMouseEvent);
    connect(sectScroll, &MyScrollArea::zoomW, this, &MainWindow::winZoom);
    connect(sectScroll, &MyScrollArea::zoomChanged, this, &MainWindow::sclZoom);
    connect(taxisScroll, &MyScrollArea::zoomChanged, this, &MainWindow::sclZoomV);
    connect(hdrsScroll, &MyScrollArea::zoomChanged, this, &MainWindow::sclZoomH);
    connect(&dirGrid, &MyStringTable::rowEvent, this, &MainWindow::dirGridEvent);
    connect(&hdrListCkGrid, &MyStringTable::rowEvent, this, &MainWindow::hdrListCkEvent);
    connect(&hdrElstCkGrid, &MyStringTable::rowEvent, this, &MainWindow::hdrElstCkEvent);
    connect(&hdrListDtGrid, &MyHugeTable::rowEvent, this, &MainWindow::hdrListDtGridEvent);
    connect(&trcDatGrid, &MyStringTable::cellDataRequest, this, &MainWindow::trcDatGridDataEvent);
    connect(&hdrListDtGrid, &MyHugeTable::cellDataRequest, this, &MainWindow::hdrListDtGridDataEvent);
    connect(&hdrElstDtGrid, &MyHugeTable::cellDataRequest, this, &MainWindow::hdrElstDtGridDataEvent);
    connect(&hdrElstDtGrid, &MyHugeTable::cellColorRequest, this, &MainWindow::hdrElstDtGridColorEvent);
    // A row of the Change table chooses its trace as one of the View table
    // does, so that both show the trace the Trace page shows.
    connect(&hdrElstDtGrid, &MyHugeTable::rowEvent, this, &MainWindow::hdrListDtGridEvent);
    connect(&hdrElstDtGrid, &MyHugeTable::headerEvent, this, &MainWindow::hdrElstDtGridHeaderEvent);
    // Each dialog reports its applied changes here; the header editor's changedEvent comes only
    // after the set's definition list has been replaced.
    connect(&procDlg, &ProcParmDialog::changedEvent, this, &MainWindow::procParmEvent);
    connect(&axisDlg, &AxisDialog::changedEvent, this, &MainWindow::axesDlgEvent);
    connect(&hdrDlg, &EditHdrDialog::changedEvent, this, &MainWindow::hdreDlgEvent);
    connect(&hdrListDtGrid, &MyHugeTable::headerEvent, this, &MainWindow::hdrListDtGridHeaderEvent);

    // The axis and header strips show no scroll bars of their own.
    hdrsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hdrsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    taxisScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    taxisScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // A 2x2 grid: header label top left, time axis below it, header strip top right, section below
    // it; with no margins or spacing, the strips meet the section's edges.
    auto* grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    taxisScroll->setFixedWidth(50);
    hlabView.setFixedWidth(50);
    grid->addWidget(&hlabView, 0, 0);
    grid->addWidget(taxisScroll, 1, 0);
    grid->addWidget(hdrsScroll, 0, 1);
    grid->addWidget(sectScroll, 1, 1);
    ui->seisFrame->setLayout(grid);
    ui->seisFrame->setMouseTracking(true);

    // The window's own widgets and dialogs are found by name as the form's
    // are (by the tests, for one).
    const std::pair<QObject*, const char*> named[] = {
        {&dirGrid, "dirGrid"},
        {&binHdrGrid, "binHdrGrid"},
        {&trcHdrGrid, "trcHdrGrid"},
        {&trcDatGrid, "trcDatGrid"},
        {&hdrListCkGrid, "hdrListCkGrid"},
        {&hdrListDtGrid, "hdrListDtGrid"},
        {&hdrElstCkGrid, "hdrElstCkGrid"},
        {&hdrElstDtGrid, "hdrElstDtGrid"},
        {&taxisView, "taxisView"},
        {&hdrsView, "hdrsView"},
        {&sectView, "sectView"},
        {&hlabView, "hlabView"},
        {hdrsScroll, "hdrsScroll"},
        {taxisScroll, "taxisScroll"},
        {sectScroll, "sectScroll"},
        {msgLabel, "msgLabel"},
        {trcLabel, "trcLabel"},
        {timeLabel, "timeLabel"},
        {spareLabel1, "spareLabel1"},
        {spareLabel2, "spareLabel2"},
        {spareLabel3, "spareLabel3"},
        {verLabel, "verLabel"},
        {progBar, "progBar"},
        {&procDlg, "procDlg"},
        {&aboutDlg, "aboutDlg"},
        {&axisDlg, "axisDlg"},
        {&hdrDlg, "hdrDlg"},
        {&saveDlg, "saveDlg"},
    };
    for (const auto& [object, name] : named) object->setObjectName(QLatin1String(name));

    GetRegInfo();

    setWindowTitle(QString(kAppName) + " (" + kDateText + ")");

    checkTxtHdrChange();
    checkBinHdrChange();
    SetSearchControls(true);
    fitSearchChooser();
    fitScaleEdits();
    fitPane(ui->frame_2);
    // Reset and Update show only while a header differs from the file; the
    // pane keeps their room, so that they come up whole and nothing moves.
    for (QWidget* b : {ui->btnTxtRst, ui->btnTxtUpd, ui->btnBinRst, ui->btnBinUpd}) {
        QSizePolicy p = b->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        b->setSizePolicy(p);
    }
    fitPane(ui->HdrBox);
    ui->seisFrame->hide();
}

MainWindow::~MainWindow()
{
    // Nothing may run through the file objects or the window once it goes.
    stopAllJobs();
    delete ui;
    ui = nullptr;
    // Removes this run's undo file; its name is unique to the run, so no other run's file is
    // touched.
    unlink_q(undoFile);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A header rewrite ends first, with the undo of what it changed, so
    // that the user is asked about an undo it left unfinished. Its end
    // message and what it says of the undo file are taken here.
    if (expuRun.busy()) {
        emit stop_expu();
        // Waiting lets the rewrite finish its undo; sendPostedEvents then delivers the worker's
        // queued slot calls (QEvent::MetaCall) to this window at once, so the end message and undo
        // state are in place before mayDropUndo asks.
        if (expuThread)
            expuThread->wait();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
    // A refusal to drop the undo keeps the window open.
    if (!mayDropUndo()) {
        event->ignore();
        return;
    }
    if (undoState == ChangeThExprWorker::UndoPartial)
        ClrUndoE();
    // Scans, searches and Save As end before the window goes.
    emit stop_dirs();
    emit stop_dlys();
    emit stop_find();
    emit stop_expu();
    stopAllJobs();
    SaveRegInfo();
    QMainWindow::closeEvent(event);
}

void MainWindow::ShowProgress(QString mess, int pers)
{
    // Any progress display clears listingShown; only x_progr sets it again, and only for the
    // directory scan.
    listingShown = false;
    // A negative percentage ends the display: the bar goes to 0 and the label loses its colour.
    // Any other value shows on the bar, with a lime message background unless the message is
    // empty.
    if (pers < 0) {
        progBar->setValue(0);
        msgLabel->setStyleSheet("");
    } else {
        progBar->setValue(pers);
        msgLabel->setStyleSheet(mess.isEmpty() ? QString() : QString("QLabel { background-color : lime; color : black; }"));
    }
    msgLabel->setText(mess);
}

void MainWindow::x_progr(int pers, QString mess)
{
    const QObject* s = sender();
    // Only senders owned by one of the four job runs are shown; progress from any other sender is
    // dropped.
    if (!(dirRun.owns(s) || dlyRun.owns(s) || findRun.owns(s) || expuRun.owns(s))) return;
    ShowProgress(mess, pers);
    // Records that the status shows a running directory scan's message: a worker of dirRun, a
    // percentage of 0 or more and a non-empty text.
    listingShown = qobject_cast<const Worker*>(s) && dirRun.owns(s) && pers >= 0 && !mess.isEmpty();
}

// The end of a directory or a delay scan.
void MainWindow::x_fin(QString mess)
{
    const QObject* s = sender();
    // Only directory and delay scans end here; the ends of searches and header rewrites are not
    // taken.
    if (dirRun.owns(s) || dlyRun.owns(s)) ShowProgress(mess, -1);
}

void MainWindow::xprint(QPlainTextEdit* edit, QString text)
{
    // The cursor goes to the end before and after the insert, so text appends and the view follows
    // it wherever the user clicked.
    edit->moveCursor(QTextCursor::End);
    edit->insertPlainText(text);
    edit->moveCursor(QTextCursor::End);
}

int MainWindow::xprintf(QPlainTextEdit* edit, const char* fmt, ...)
{
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    // At most 2046 characters plus the terminator are written; n is the length the whole text
    // would have had, so it can exceed what was printed.
    const int n = vsnprintf(buf, 2047, fmt, ap);
    va_end(ap);
    xprint(edit, QString::fromUtf8(buf));
    return n;
}

void MainWindow::on_InfoTab_currentChanged(int) {}

void MainWindow::on_actionAbout_triggered() { aboutDlg.show(); }

void MainWindow::hdrListDtGridHeaderEvent(int) {}
