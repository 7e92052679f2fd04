// The main window as its tests see it. WindowForm gives the widgets a user
// sees, found by their object names: those of the form, the window's own
// grids, views, scroll areas and status-bar widgets, and its dialogs (top
// windows of their own). MainWindowProbe reads what no widget shows: the
// drawing objects' parameters, the zoom history, whether a rewrite runs, the
// remembered lists and folders. Nothing here writes the window's state.
#ifndef VEMLOR_TESTS_WINDOWFORM_H
#define VEMLOR_TESTS_WINDOWFORM_H

#include "mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSplitter>
#include <QTabWidget>

#include <gtest/gtest.h>

// (type, object name) of every widget and action of the window's form.
#define VEMLOR_WINDOW_FORM_WIDGETS(X) \
    X(QWidget, centralWidget) \
    X(QSplitter, splitter) \
    X(QGroupBox, dirGroup) \
    X(QFrame, frame_3) \
    X(QWidget, layoutWidget) \
    X(QPushButton, selDirBtn) \
    X(QPushButton, refreshBtn) \
    X(QPushButton, goBackBtn) \
    X(QFrame, dirFrame) \
    X(QGroupBox, HdrBox) \
    X(QTabWidget, InfoTab) \
    X(QWidget, SumPg) \
    X(QPlainTextEdit, InfoTxt) \
    X(QWidget, FileHdrPg) \
    X(QTabWidget, tabFhdr) \
    X(QWidget, TxtHdrTab) \
    X(QPlainTextEdit, TxtHdrEdit) \
    X(QGroupBox, groupBox_5) \
    X(QLabel, txtCol) \
    X(QLabel, txtRow) \
    X(QLabel, txtIns) \
    X(QGroupBox, groupBox_10) \
    X(QPushButton, btnTxtRd) \
    X(QPushButton, btnTxtRdx) \
    X(QPushButton, btnTxtRst) \
    X(QPushButton, btnTxtUpd) \
    X(QWidget, BinHdrTab) \
    X(QCheckBox, ckTrEd) \
    X(QFrame, binHdrFrame) \
    X(QGroupBox, groupBox_11) \
    X(QPushButton, btnBinRst) \
    X(QPushButton, btnBinUpd) \
    X(QWidget, TrcTab) \
    X(QTabWidget, TracePg) \
    X(QWidget, TrcHdrTab) \
    X(QFrame, trcHdrFrame) \
    X(QWidget, TrcDatTab) \
    X(QFrame, trcDatFrame) \
    X(QTabWidget, SeisTab) \
    X(QWidget, HdrsPg) \
    X(QFrame, frame_2) \
    X(QFrame, frame) \
    X(QGroupBox, groupBox) \
    X(QCheckBox, ckWiggle) \
    X(QCheckBox, ckGray) \
    X(QCheckBox, ckColor) \
    X(QCheckBox, ckTimLines) \
    X(QGroupBox, groupBox_2) \
    X(QRadioButton, rbNon) \
    X(QRadioButton, rbPos) \
    X(QRadioButton, rbNeg) \
    X(QGroupBox, groupBox_3) \
    X(QLabel, label) \
    X(QSlider, TrSlider) \
    X(QLineEdit, edTr) \
    X(QPushButton, zoomHallBtn) \
    X(QLabel, label_2) \
    X(QSlider, TmSlider) \
    X(QLineEdit, edTm) \
    X(QPushButton, zoomVallBtn) \
    X(QLabel, label_3) \
    X(QSlider, GnSlider) \
    X(QLineEdit, edGn) \
    X(QPushButton, autoGainBtn) \
    X(QGroupBox, groupBox_4) \
    X(QCheckBox, ckFilt) \
    X(QCheckBox, ckAgc) \
    X(QCheckBox, ckNorm) \
    X(QCheckBox, ckDly) \
    X(QPushButton, procParmBtn) \
    X(QGroupBox, groupBox_13) \
    X(QRadioButton, rbDirNorm) \
    X(QRadioButton, rbDirRev) \
    X(QFrame, frame_8) \
    X(QPushButton, zoomAllBtn) \
    X(QPushButton, zoomWinBtn) \
    X(QPushButton, zoomOutBtn) \
    X(QPushButton, zoomInBtn) \
    X(QPushButton, zoomPreBtn) \
    X(QPushButton, axisBtn) \
    X(QFrame, seisFrame1) \
    X(QFrame, seisFrame) \
    X(QWidget, HdrLstPg) \
    X(QTabWidget, hdrsLstTab) \
    X(QWidget, hdrsViewTab) \
    X(QSplitter, splitter_2) \
    X(QGroupBox, groupBox_6) \
    X(QFrame, frame_4) \
    X(QPushButton, btnCkAll) \
    X(QPushButton, btnCkNon) \
    X(QPushButton, btnEdHdr) \
    X(QFrame, hdrListCkFrame) \
    X(QGroupBox, groupBox_7) \
    X(QFrame, frame_5) \
    X(QGroupBox, groupBox_8) \
    X(QComboBox, cbSidx) \
    X(QComboBox, cbSsign) \
    X(QComboBox, cbSval) \
    X(QPushButton, btnSbin) \
    X(QPushButton, btnSfwd) \
    X(QPushButton, btnSbkw) \
    X(QPushButton, btnSstop) \
    X(QPushButton, btnLastTr) \
    X(QPushButton, btnFirstTr) \
    X(QGroupBox, groupBox_9) \
    X(QLabel, lbElab) \
    X(QLineEdit, edEcval) \
    X(QLabel, label_5) \
    X(QComboBox, cbEnval) \
    X(QPushButton, btnUpdTrh) \
    X(QFrame, hdrListDtFrame) \
    X(QWidget, hdrsEditTab) \
    X(QSplitter, splitter_3) \
    X(QGroupBox, HeBox) \
    X(QFrame, frame_7) \
    X(QPushButton, btnCkNonE) \
    X(QFrame, hdrElstCkFrame) \
    X(QGroupBox, groupBox_12) \
    X(QFrame, frame_6) \
    X(QGroupBox, EcBox) \
    X(QPushButton, btnHexp) \
    X(QPushButton, btnNexp) \
    X(QPushButton, btnLexp) \
    X(QPushButton, btnClrExp) \
    X(QPushButton, btnUpdE) \
    X(QPushButton, btnUndE) \
    X(QPushButton, btnLastTr_2) \
    X(QPushButton, btnFirstTr_2) \
    X(QGroupBox, groupBox_14) \
    X(QLineEdit, edExpr) \
    X(QFrame, hdrElstDtFrame) \
    X(QMenu, menu_File) \
    X(QMenu, menuView) \
    X(QMenu, menuProcessing) \
    X(QMenu, menu_Help) \
    X(QAction, actionOpen_Directory) \
    X(QAction, actionOpen_File) \
    X(QAction, actionSave_As) \
    X(QAction, actionLoad_Text_Header_from_File) \
    X(QAction, actionExport_Text_Header_to_File) \
    X(QAction, actionE_xit) \
    X(QAction, actionAxes_Setup) \
    X(QAction, actionParameters) \
    X(QAction, actionHeader_Editor) \
    X(QAction, actionAbout) \
    X(MyStringTable, dirGrid) \
    X(MyStringTable, binHdrGrid) \
    X(MyStringTable, trcHdrGrid) \
    X(MyStringTable, trcDatGrid) \
    X(MyStringTable, hdrListCkGrid) \
    X(MyHugeTable, hdrListDtGrid) \
    X(MyStringTable, hdrElstCkGrid) \
    X(MyHugeTable, hdrElstDtGrid) \
    X(GfxView, taxisView) \
    X(GfxView, hdrsView) \
    X(GfxView, sectView) \
    X(GfxView, hlabView) \
    X(MyScrollArea, hdrsScroll) \
    X(MyScrollArea, taxisScroll) \
    X(MyScrollArea, sectScroll) \
    X(QLabel, msgLabel) \
    X(QLabel, trcLabel) \
    X(QLabel, timeLabel) \
    X(QLabel, spareLabel1) \
    X(QLabel, spareLabel2) \
    X(QLabel, spareLabel3) \
    X(QLabel, verLabel) \
    X(QProgressBar, progBar)

// (type, object name) of the window's dialogs.
#define VEMLOR_WINDOW_DIALOGS(X) \
    X(ProcParmDialog, procDlg) \
    X(AboutDialog, aboutDlg) \
    X(AxisDialog, axisDlg) \
    X(EditHdrDialog, hdrDlg) \
    X(SaveAsDialog, saveDlg)

namespace wt {

struct WindowForm {
#define VEMLOR_FORM_MEMBER(T, name) T* name = nullptr;
    VEMLOR_WINDOW_FORM_WIDGETS(VEMLOR_FORM_MEMBER)
    VEMLOR_WINDOW_DIALOGS(VEMLOR_FORM_MEMBER)
#undef VEMLOR_FORM_MEMBER

    WindowForm() = default;
    // Every name is looked up; a missing one fails the test that asked.
    explicit WindowForm(MainWindow* w)
    {
#define VEMLOR_FORM_FIND(T, name) name = inWindow<T>(w, #name);
        VEMLOR_WINDOW_FORM_WIDGETS(VEMLOR_FORM_FIND)
#undef VEMLOR_FORM_FIND
#define VEMLOR_FORM_FIND(T, name) name = topLevel<T>(#name);
        VEMLOR_WINDOW_DIALOGS(VEMLOR_FORM_FIND)
#undef VEMLOR_FORM_FIND
    }

    template <class T>
    static T* inWindow(MainWindow* w, const char* name)
    {
        T* found = w ? w->findChild<T*>(QString::fromLatin1(name)) : nullptr;
        if (!found)
            ADD_FAILURE() << "the window has no " << T::staticMetaObject.className() << " named \"" << name << "\"";
        return found;
    }

    // The dialogs have no parent: the newest top window of the name is the
    // one of the window built last.
    template <class T>
    static T* topLevel(const char* name)
    {
        T* found = nullptr;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->objectName() == QLatin1String(name))
                if (auto* d = qobject_cast<T*>(t)) found = d;
        if (!found)
            ADD_FAILURE() << "no " << T::staticMetaObject.className() << " window named \"" << name << "\"";
        return found;
    }
};

} // namespace wt

// Read-only view of the window's state that no widget shows; the window
// names it as a friend.
class MainWindowProbe {
public:
    explicit MainWindowProbe(const MainWindow* w = nullptr) : w(w) {}

    // The drawing objects and their parameters (zoom, gains, display mode,
    // the selected trace, the time step).
    const GfxObjSeisSect& sect() const { return w->sect; }
    const GfxObjSeisHdrs& hdrs() const { return w->hdrs; }
    const GfxObjTAxis& taxis() const { return w->taxis; }
    const GfxObjHsrsLab& hlab() const { return w->hlab; }
    const GfxSrcFile& src() const { return w->src; }
    const QList<unsigned int>& colPal() const { return w->colPal; }
    // Trace i as the section draws it, processed, read from the open file as
    // the section's source reads it. Reading it fills the file's trace cache
    // as drawing does; nothing the window shows changes.
    Ttr trace(qint64 i) const { return w->sfile() ? w->sfile()->Tt(i) : Ttr(); }
    const QVector<zdata>& zoomHist() const { return w->zoomHist; }
    double dlyMin() const { return w->dlyMin; }
    double dlyMax() const { return w->dlyMax; }
    bool greyDisplay() const { return w->greyDisplay; }

    // The processing parameters.
    double F1() const { return w->F1; }
    double F2() const { return w->F2; }
    double F3() const { return w->F3; }
    double F4() const { return w->F4; }
    double AgcW() const { return w->AgcW; }

    // The open file's name, the folders and files remembered.
    const QString& seisFileName() const { return w->seisFileName; }
    const QString& DataDir() const { return w->DataDir; }
    const QString& SaveDir() const { return w->SaveDir; }
    const QString& TxtHdrDir() const { return w->TxtHdrDir; }
    const QString& txtHdrFile() const { return w->txtHdrFile; }
    const QString& undoFile() const { return w->undoFile; }

    // The ticked header lists and the expressions of the Change page.
    const CkListSet& hdrsAxSet() const { return w->hdrsAxSet; }
    const CkListSet& hdrsTabSet() const { return w->hdrsTabSet; }
    const CkListSet& hdrsElstSet() const { return w->hdrsElstSet; }
    const QMap<QString, SeisTrExpr>& exprMap() const { return w->exprMap; }
    const QMap<QString, SeisTrExpr>& appliedMap() const { return w->appliedMap; }
    int exprCol() const { return w->exprCol; }
    // A header rewrite or its undo runs.
    bool exprBusy() const { return w->expuRun.busy(); }

private:
    const MainWindow* w;
};

#endif
