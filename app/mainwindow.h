// The main window: directory list, file headers, the seismic section and the
// trace-header tables of the one open file, with the dialogs and the
// background jobs that serve them.
#ifndef VEMLOR_MAINWINDOW_H
#define VEMLOR_MAINWINDOW_H

#include <QEvent>
#include <QKeyEvent>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVector>
#include <QWheelEvent>

#include <mutex>
#include <vector>

#include "aboutdialog.h"
#include "axisdialog.h"
#include "cklist.h"
#include "edithdrdialog.h"
#include "gfxobjhsrslab.h"
#include "gfxobjseishdrs.h"
#include "gfxobjseissect.h"
#include "gfxobjtaxis.h"
#include "gfxsrcfile.h"
#include "gfxview.h"
#include "myhugetable.h"
#include "myscrollarea.h"
#include "mystringtable.h"
#include "procparmdialog.h"
#include "saveasdialog.h"
#include "seisfile.h"
#include "seistrexpr.h"
#include "jobs.h"

class QCloseEvent;
class QLabel;
class QMouseEvent;
class QPlainTextEdit;
class QProgressBar;

namespace Ui {
class MainWindow;
}

// Turns wheel events over a watched widget into a signal; the widget itself
// never sees them.
class myEventCatcher : public QObject {
    Q_OBJECT

public:
    myEventCatcher(int tag, QObject* parent) : QObject(parent), tag(tag) {}

    bool eventFilter(QObject* obj, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel) {
            emit whellEvent(tag, static_cast<QWheelEvent*>(event));
            return true;
        }
        return QObject::eventFilter(obj, event);
    }

    int tag;

signals:
    void whellEvent(int tag, QWheelEvent* event);
};

// Reports every key press of a watched widget before the widget handles it.
class myTextEditEventCatcher : public QObject {
    Q_OBJECT

public:
    myTextEditEventCatcher(int tag, QObject* parent) : QObject(parent), tag(tag) {}

    bool eventFilter(QObject* obj, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) emit keyEvent(tag, static_cast<QKeyEvent*>(event));
        return QObject::eventFilter(obj, event);
    }

    int tag;

signals:
    void keyEvent(int tag, QKeyEvent* event);
};

// One entry of the zoom history.
struct zdata {
    int hpos;
    int vpos;
    double zx;
    double zy;
};

// The value grids' first column and the search chooser's first entry: the
// trace's ordinal number, which is no stored header field.
inline const QString kTraceNo = QStringLiteral("Trace#");

// Why a typed value is not written: the field named with its bytes cannot
// hold it (code: the field's value format), and what the field takes.
QString misfitText(const QString& value, const QString& field, const QString& bytes, int code);

class MainWindowProbe;

class MainWindow : public QMainWindow {
    Q_OBJECT
    // The tests' read-only view of what no widget shows.
    friend class MainWindowProbe;

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The open file, or null.
    SeisFile* sfile() const { return src.sfile; }

    // Opens the seismic file at path, its kind recognised by its content as
    // the directory list recognises it.
    int openFile(const QString& path);
    // Lists dir as choosing it in the folder dialog does.
    void openFolder(const QString& dir);
    // The section as the window draws it.
    const GfxObjSeisSect& section() const { return sect; }
    // The Data page's texts: the time in ms of sample row at interval si (s),
    // exact and in fixed notation, and a sample's value.
    static QString trcDatTime(int row, double si);
    static QString trcDatSample(double x);

signals:
    void stop_dirs();
    void stop_find();
    void stop_expu();
    void stop_dlys();

protected:
    // Stops the jobs and saves the settings before the window goes.
    void closeEvent(QCloseEvent* event) override;

private slots:
    // ---- shell
    void x_progr(int pers, QString mess);
    void x_fin(QString mess);
    void on_InfoTab_currentChanged(int index);
    void on_actionAbout_triggered();
    void hdrListDtGridHeaderEvent(int col);

    // ---- file menu
    void on_actionOpen_File_triggered();
    void on_actionSave_As_triggered();
    void on_actionLoad_Text_Header_from_File_triggered();
    void on_actionExport_Text_Header_to_File_triggered();

    // ---- directory browser
    void x_dir(DirList dlist);
    void dirGridEvent(int row, int mode);
    void on_selDirBtn_pressed();
    void on_refreshBtn_pressed();
    void on_actionOpen_Directory_triggered();

    // ---- text and binary header editors
    void txtEditChanged();
    void txtEditKeyEvent(int tag, QKeyEvent* event);
    void on_TxtHdrEdit_cursorPositionChanged();
    void on_btnTxtRd_clicked();
    void on_btnTxtRdx_clicked();
    void on_btnTxtRst_clicked();
    void on_btnTxtUpd_clicked();
    void binHdrGridChangedEvent();
    void on_ckTrEd_toggled(bool on);
    void on_btnBinRst_clicked();
    void on_btnBinUpd_clicked();

    // ---- section display control
    void sclZoom(double fx, double fy, int x, int y);
    void sclZoomH(double fx, double fy, int x, int y);
    void sclZoomV(double fx, double fy, int x, int y);
    void winZoom(QRect r);
    void edWhellEvent(int tag, QWheelEvent* event);
    void axesDlgEvent();
    void x_delay(int dmin, int dmax);
    void on_actionAxes_Setup_triggered();
    void on_ckWiggle_toggled(bool on);
    void on_ckGray_toggled(bool on);
    void on_ckColor_toggled(bool on);
    void on_ckTimLines_toggled(bool on);
    void on_rbNon_toggled(bool on);
    void on_rbPos_toggled(bool on);
    void on_rbNeg_toggled(bool on);
    void on_rbDirNorm_toggled(bool on);
    void on_rbDirRev_toggled(bool on);
    void on_TrSlider_sliderPressed();
    void on_TrSlider_valueChanged(int v);
    void on_TrSlider_sliderReleased();
    void on_TmSlider_sliderPressed();
    void on_TmSlider_valueChanged(int v);
    void on_TmSlider_sliderReleased();
    void on_GnSlider_sliderPressed();
    void on_GnSlider_valueChanged(int v);
    void on_GnSlider_sliderReleased();
    void on_edTr_editingFinished();
    void on_edTm_editingFinished();
    void on_edGn_editingFinished();
    void on_zoomHallBtn_pressed();
    void on_zoomVallBtn_pressed();
    void on_autoGainBtn_clicked();
    void on_ckDly_toggled(bool on);
    void on_zoomAllBtn_pressed();
    void on_zoomWinBtn_pressed();
    void on_zoomOutBtn_pressed();
    void on_zoomInBtn_pressed();
    void on_zoomPreBtn_pressed();
    void on_axisBtn_pressed();

    // ---- processing hook and trace selection
    void execProc(SeisFile* sf, int ns, double si, float* smp);
    void on_procParmBtn_pressed();
    void on_actionParameters_triggered();
    void procParmEvent();
    void on_ckFilt_toggled(bool on);
    void on_ckAgc_toggled(bool on);
    void on_ckNorm_toggled(bool on);
    void viewMouseEvent(QMouseEvent* event);
    void hdrListDtGridEvent(qint64 row, int mode);
    void trcDatGridDataEvent(int row, int col, QString& text);

    // ---- trace header view and search
    void hdrListCkEvent(int row, int mode);
    void on_btnCkAll_clicked();
    void on_btnCkNon_clicked();
    void hdreDlgEvent();
    void on_btnEdHdr_clicked();
    void on_actionHeader_Editor_triggered();
    void hdrListDtGridDataEvent(qint64 r, int c, QString& v);
    void on_btnFirstTr_clicked();
    void on_btnLastTr_clicked();
    void on_btnSbin_clicked();
    void on_btnSfwd_clicked();
    void on_btnSbkw_clicked();
    void on_btnSstop_clicked();
    void x_find(int tridx);
    void x_find_fin(QString mess);
    // The search header changed (Qt 6 reports the new text through
    // currentTextChanged).
    void on_cbSidx_currentTextChanged(QString text);
    void on_cbSval_editTextChanged(QString text);

    // ---- trace header change
    void hdrElstCkEvent(int row, int mode);
    void on_btnCkNonE_clicked();
    void hdrElstDtGridDataEvent(qint64 r, int c, QString& v);
    void hdrElstDtGridColorEvent(qint64 r, int c, QColor& color);
    void hdrElstDtGridHeaderEvent(int col);
    void on_edExpr_textChanged(QString text);
    void on_btnHexp_clicked();
    void on_btnNexp_clicked();
    void on_btnLexp_clicked();
    void on_btnClrExp_clicked();
    void on_btnUpdE_clicked();
    void on_btnUndE_clicked();
    void x_fin_e(QString mess);
    void x_undo_e(bool begun, int state, qlonglong left);
    void on_btnFirstTr_2_clicked();
    void on_btnLastTr_2_clicked();
    void on_cbEnval_editTextChanged(QString text);
    void on_btnUpdTrh_clicked();

private:
    // ---- members, in construction order
    Ui::MainWindow* ui;
    int exprCol;
    QProgressBar* progBar;
    QLabel* msgLabel;
    QLabel* trcLabel;
    QLabel* timeLabel;
    QLabel* spareLabel1;
    QLabel* spareLabel2;
    QLabel* spareLabel3;
    QLabel* verLabel;
    ProcParmDialog procDlg;
    AboutDialog aboutDlg;
    AxisDialog axisDlg;
    EditHdrDialog hdrDlg;
    SaveAsDialog saveDlg;
    DirList dirList;
    QVector<zdata> zoomHist;
    QList<unsigned int> colPal;
    QString selName;
    QString undoFile;
    double F1, F2, F3, F4;
    double AgcW;
    double dlyMin, dlyMax;
    bool filling;
    double zoomXAtPress, zoomYAtPress, gainAtPress;
    GfxView taxisView;
    GfxView hdrsView;
    GfxView sectView;
    GfxView hlabView;
    MyScrollArea* hdrsScroll;
    MyScrollArea* taxisScroll;
    MyScrollArea* sectScroll;
    GfxSrcFile src;
    GfxObjSeisSect sect;
    GfxObjSeisHdrs hdrs;
    GfxObjTAxis taxis;
    GfxObjHsrsLab hlab;
    MyStringTable dirGrid;
    MyStringTable binHdrGrid;
    MyStringTable trcHdrGrid;
    MyStringTable trcDatGrid;
    std::vector<float> trcDatSmp;  // the selected trace as the Data page shows it
    static constexpr int kMaxDataRows = 1 << 19;
    double trcDatSi = 0;
    // The samples of the trace the page lists, and the line below the grid
    // that tells when it lists only the first of them.
    int trcDatNs = 0;
    void tellTrcDatCut();
    // The trace length and interval the Data page's Index and Time columns
    // were last sized for.
    struct {
        int ns = -1;
        double si = -1;
    } trcDatFit;
    MyStringTable hdrListCkGrid;
    MyHugeTable hdrListDtGrid;
    MyStringTable hdrElstCkGrid;
    MyHugeTable hdrElstDtGrid;
    CkListSet hdrsElstSet;
    CkListSet hdrsTabSet;
    CkListSet hdrsAxSet;
    QString TxtHdrDir;
    QString txtHdrFile;
    QString SaveDir;
    QString DataDir;
    QString seisFileName;
    QMap<QString, SeisTrExpr> exprMap;
    QMap<QString, SeisTrExpr> appliedMap;

    // The current run of each kind of job: the directory scan, the delay
    // scan (busy while the display waits for its range), the trace search
    // and the header rewrite or its undo (busy until it ends).
    JobRun dirRun;
    JobRun dlyRun;
    JobRun findRun;
    JobRun expuRun;

    // ---- shell
    void ShowProgress(QString mess, int pers);
    // The message label shows the progress of the running directory listing.
    bool listingShown = false;
    void xprint(QPlainTextEdit* edit, QString text);
    int xprintf(QPlainTextEdit* edit, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

    // ---- settings
    void GetRegInfo();
    void SaveRegInfo();

    // ---- file opening and summary
    // layout: as recognition found it (the listing's row, Open File's
    // answer), handed on to the file so that it is not recognised again;
    // null to let the file recognise itself.
    int OpenSeisFile(int kind, const SeisLayout* layout = nullptr);
    // Stops and waits for the jobs of the open file, deletes its undo file
    // (unless keepUndo: the same file opens again) and the file object;
    // afterwards no file is open.
    void closeSeisFile(bool keepUndo = false);
    // Whether path names the file open now (the same device and inode).
    bool isOpenFile(const QString& path) const;
    // Whether path names the file the undo belongs to, as it was identified
    // when its rewrite began (the same device and inode), whatever became
    // of the object that had it open then.
    bool isUndoFile(const QString& path) const;
    // A write into the open file was refused: the box "Error" saying what
    // was not written, and, when another program changed the file, why.
    void writeFailed(const QString& what);
    void Clear();
    // Text header of file f in display form (40 lines, each ended by "\n");
    // "" for null.
    static QString txtHdrDisplay(const SeisFile* f);

    // ---- directory browser
    void ChangeDataDir(QString dir, QString selName);
    void FillDirGrid(DirList dlist);

    // ---- text and binary header editors
    void checkTxtHdrChange();
    void loadTxtHdr();
    void exportTxtHdr(QString path);
    void FillBinHdrGrid();
    int checkBinHdrChange();
    // The editors hold what the program wrote into them for the open file;
    // false after Clear until a file is shown again.
    bool hdrsShown = false;
    // A file opened through the menu, whose row the next listing makes
    // current without opening it again.
    QString keepOpen;
    // The variable-density display restored from the settings uses the grey
    // ramp (FillControls then checks Gray, else Color).
    bool greyDisplay = false;

    // ---- section display control
    int InitSeisView();
    void ArrangeSections();
    void FillEdits();
    // The scale edits wide enough to show a six-digit scale whole.
    void fitScaleEdits();
    // A pane of the splitter (the Seismic page, the headers) at least as
    // wide as its contents need.
    void fitPane(QWidget* pane);
    void FillControls();
    void SetZoom(double zx, double zy, int h, int v, bool push);
    void SetZoomC(double zx, double zy, int xc, int yc);
    void GetZoom(double& zx, double& zy, int& h, int& v);
    int allSectWidth();
    int ScanDelay();

    // ---- processing hook and trace selection
    void ResetSrc();
    void SelectTrace(int idx);
    // Index and Time as wide as their texts for ns samples at si need.
    void fitTrcDatColumns(int ns, double si);

    // ---- section display and processing: helpers and state
    // Wiggle gain and colour gain together.
    void setGain(double g);
    // The processing switches and numbers as execProc reads them, from
    // whatever thread fills the trace cache. The GUI thread writes them
    // (StoreProcSettings) whenever a switch or a number changes; execProc
    // takes a copy under procMutex and never looks at a widget. The values
    // here are also a first run's.
    struct ProcSettings {
        bool filt = false, agc = false, norm = true;
        double f1 = 10, f2 = 20, f3 = 500, f4 = 1000, agcW = 1000;
    };
    void StoreProcSettings();
    ProcSettings LoadProcSettings() const;
    mutable std::mutex procMutex;
    ProcSettings procCopy;

    // ---- trace header view and search
    void FillHdrListGrids();
    void SetHdrDatList();
    void SetSearchControls(bool idle);
    // The search chooser and the Edit row's label wide enough to show the
    // longest built-in name whole.
    void fitSearchChooser();
    void FindTrace(QString dir);
    void SaveSval();

    // ---- trace header change
    void FillHdrElstGrids();
    void SetHdrDatElst();
    void ClrUndoE();
    void setEnabledAllBtns(QWidget* w, bool on);
    void SetTrEdCurVal();

    // ---- trace header view and change: helpers and state
    // The stored header of trace r for cell c of a value grid. The cells of
    // a row arrive left to right while the grid paints, so one header-only
    // read serves the whole row; a column at or left of the last one asked
    // starts a new pass and reads again. Null when the header cannot be read.
    const unsigned char* rowHeader(const MyHugeTable* grid, SeisFile* f, qint64 r, int c);
    void forgetRowHeader();
    // The width a value column of the header grids is given at least.
    static constexpr int kValueColWidth = 60;
    // Widens every step-th column of grid from 1 on to the widest text that
    // text gives for the first rows it shows (at least kValueColWidth).
    void fitValueColumns(MyHugeTable& grid, int step, void (MainWindow::*text)(qint64, int, QString&));
    struct RowHeader {
        const MyHugeTable* grid = nullptr;
        SeisFile* file = nullptr;
        qint64 row = -1;
        int col = -1;
        QByteArray bytes;
    } rowHdr;
    // Locks (or frees) everything that could replace the file, change its
    // headers or the header definitions while a rewrite or undo runs.
    void lockForRewrite(bool lock);
    void startExprJob(SeisFile* f, const QMap<QString, SeisTrExpr>& map, int mode);
    QMap<QString, SeisTrExpr> runMap;  // what the running update applies
    // A file by its device and inode (set false: none).
    struct FileId {
        bool set = false;
        quint64 dev = 0, ino = 0;
        bool operator==(const FileId& o) const { return set && o.set && dev == o.dev && ino == o.ino; }
    };
    // The file open on fd, or named by path (none when there is none).
    static FileId idOf(int fd);
    static FileId idOf(const QString& path);
    // The fields the running update writes and its file; once it has begun
    // an undo file of its own, the fields and the file the undo restores.
    ChangeThExprWorker::Layout runLayout, undoLayout;
    FileId runOf, undoOf;
    // The shown pairs with a valid expression, for the open file (false,
    // and the status bar says why, when there are none to write).
    bool updateMap(QMap<QString, SeisTrExpr>& map);
    QPointer<QThread> expuThread;
    // What the running job said of the undo file (eundo), taken at its end;
    // a job that said nothing left it as it was.
    struct UndoReport {
        bool begun = false;
        int state = ChangeThExprWorker::UndoKept;
        qlonglong left = 0;
    } expuReport;
    // What the undo file holds (UndoNone, UndoWhole or UndoPartial), and
    // for a partial undo how many traces it has still to restore.
    int undoState = ChangeThExprWorker::UndoNone;
    qlonglong undoLeft = 0;
    // Whether the user lets an undo that stopped partway go (asked only
    // when it has traces of the file left to restore): true to go on with
    // what would end it. The row of the directory list stays as it is
    // while the question is open (asking); what a listing ending meanwhile
    // would have chosen (rowWhileAsking) gives way to the open file's row.
    // rowAsks: asked for a row, whose event puts the row right itself.
    bool mayDropUndo(bool rowAsks = false);
    bool asking = false;
    bool rowWhileAsking = false;
    // The row whose question was just answered Cancel: the rest of the same
    // click or double click asks nothing and opens nothing.
    QString refusedRow;
    // Makes the open file's row of the directory list current again after
    // the user kept it open, without opening anything.
    void showOpenFileRow();
    bool restoringRow = false;
    // Chooses the Change-grid pair whose either column is col (none for 0).
    void choosePair(int col);
    // The result of the expression of column c (an expression column of
    // hdrElstDtGrid) for trace r; false when there is none.
    bool exprResult(qint64 r, int c, double& x);
    // The last expression cell answered for its text: the grid asks its
    // colour right after, which then needs no second read and evaluation.
    struct ExprCell {
        const SeisFile* file = nullptr;
        qint64 row = -1;
        int col = -1;
        bool ok = false;
        double x = 0;
    } exprCell;
    // Chooser rows from the current definitions: row r for definition r + 1,
    // checked when its name is in names.
    static void fillChooser(MyStringTable& grid, const TrHdrDefList& defs, const CkList& names);
    // Definition indexes of the checked chooser rows that the file has.
    static QList<int> checkedDefs(const MyStringTable& grid, SeisFile* f);
    // Starts w on a thread of its own as the current run of its kind: the
    // common start of every job of the window. The run before is stopped and
    // superseded; w's progress goes to x_progr, its end to fin and the stop
    // signal to its stop(). Result signals are connected by the caller before.
    QThread* startJob(JobRun& run, Worker* w, void (MainWindow::*stopSignal)(), void (MainWindow::*fin)(QString));
};

#endif
