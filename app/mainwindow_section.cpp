// Section display control: setting the four drawing views up for the open
// file, sizing them, zoom with its history, gain, display modes, direction,
// the axes dialog and the delay option.
#include "mainwindow.h"

#include "ui_mainwindow.h"

#include "gfxutil.h"
#include "util2.h"

#include <QDebug>
#include <QFontMetrics>
#include <QScrollBar>
#include <QStyleOptionFrame>
#include <QWheelEvent>

#include <cmath>

namespace {

// Relative sliders: value v of -100..100 scales the reference taken at the
// press; the full travel doubles or halves it.
double SliderFactor(int v)
{
    return v > 0 ? 1.0 + v / 100.0 : 1.0 / (1.0 - v / 100.0);
}

// A number typed into one of the scale edits, read in single precision.
bool ReadNumber(const QString& text, float& value)
{
    bool ok = false;
    const float v = text.trimmed().toFloat(&ok);
    if (!ok || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// A scale must stay a finite factor above 0: 0 would read as "keep", a
// negative one would mirror the section and infinity would break the layout.
bool ReadScale(const QString& text, float& value)
{
    return ReadNumber(text, value) && value > 0;
}

// Sizes handed to setFixedWidth/Height: a widget cannot be larger than
// QWIDGETSIZE_MAX (which as a minimum size reads as none), and far
// zoomed-in sections would ask for more.
const long long kLargestView = QWIDGETSIZE_MAX - 1;

int WidgetSize(long long n)
{
    if (n < 0) return 0;
    return int(n > kLargestView ? kLargestView : n);
}

QString Fmt(const char* fmt, double v)
{
    return QString::fromUtf8(Tprintf(fmt, v));
}

// A line edit scrolls its text to keep the cursor in view, and setText puts
// the cursor after the last digit: a number wider than the box would show
// its end. From the start the leading digits, which matter most, are seen.
void ShowNumber(QLineEdit* e, double v)
{
    e->setText(Fmt("%g", v));
    e->setCursorPosition(0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up and sizes

int MainWindow::InitSeisView()
{
    SeisFile* sf = src.sfile;
    // Whatever range a scan still running finds, this set-up supersedes it.
    dlyRun.settle();
    if (!sf) return 0;
    sf->useDelay = ui->ckDly->isChecked() ? 1 : 0;
    ui->ckTrEd->setChecked(false);
    sect.selTrace = -1;
    sect.Update();
    sect.setXs(1);
    sect.setYs(10);
    hdrs.setXs(1);
    hdrs.setYs(10);
    const CkList names = hdrsAxSet.lists[hdrsAxSet.curKey];
    hdrs.setHdrList(names);
    hlab.setHdrList(names);
    const double nt = sf->Nt();
    const bool rev = ui->rbDirRev->isChecked();
    sect.setX1(rev ? nt : -1);
    sect.setX2(rev ? -1 : nt);
    hdrs.setX1(rev ? nt : -1);
    hdrs.setX2(rev ? -1 : nt);
    const double y1 = sf->Tmin() + dlyMin / 1000, y2 = sf->Tmax() + dlyMax / 1000;
    sect.setY1(y1);
    sect.setY2(y2);
    taxis.setY1(y1);
    taxis.setY2(y2);
    sect.setTrim(true);
    ArrangeSections();
    FillBinHdrGrid();
    FillHdrListGrids();
    FillHdrElstGrids();
    SetSearchControls(true);
    return 0;
}

// Height of the header band and of its labels for n header names.
static int BandHeight(const QWidget& labels, int n)
{
    const int h = QFontMetrics(labels.font()).height();
    return WidgetSize((long long)(h + 2) * n + 4);
}

void MainWindow::ArrangeSections()
{
    ui->seisFrame->setVisible(true);
    const int h = WidgetSize(taxis.HeightView());
    sectView.setFixedHeight(h);
    taxisView.setFixedHeight(h);
    const int band = BandHeight(hlabView, int(hdrsAxSet.lists[hdrsAxSet.curKey].size()));
    hdrsScroll->setFixedHeight(band);
    hlabView.setFixedHeight(band);
    sect.setXo(0);
    hdrs.setXo(0);
    const int w = WidgetSize((long long)sect.WidthView() + 1);
    sectView.setFixedWidth(w);
    hdrsView.setFixedWidth(w);
}

int MainWindow::allSectWidth()
{
    return Trunc(sect.WidthPix() + 1.0);
}

void MainWindow::FillEdits()
{
    ShowNumber(ui->edTr, 10 / sectView.zoomX);
    ShowNumber(ui->edTm, sectView.zoomY);
    ShowNumber(ui->edGn, sect.Gw());
}

void MainWindow::fitScaleEdits()
{
    for (QLineEdit* e : {ui->edTr, ui->edTm, ui->edGn}) {
        // The widest of the scales %g writes without an exponent (six digits
        // below 1), the 2 px a line edit keeps on each side of its text and
        // the cursor's pixel after it.
        const QMargins tm = e->textMargins();
        const int text = e->fontMetrics().horizontalAdvance(QStringLiteral("0.888888")) + 2 * 2 + 1 + tm.left() +
                         tm.right();
        QStyleOptionFrame opt;
        opt.initFrom(e);
        opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
        opt.midLineWidth = 0;
        opt.state |= QStyle::State_Sunken;
        const QSize box =
            e->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(text, e->fontMetrics().height()), e);
        e->setMinimumWidth(box.width());
    }
}

void MainWindow::fitPane(QWidget* pane)
{
    // The pane's own minimum stands for its contents in the splitter: below
    // what they need, they are laid over themselves (the scale edits over
    // the sliders) or cut (the buttons of the headers) instead of the other
    // panes giving way. Before the window is shown the layouts below the
    // pane are only brought up to date when asked; the minimum is set now,
    // so that the window's own is right when it first shows (changing it
    // later makes the platform resize a window already on screen). The
    // pages of its tab widgets not shown yet are hidden, and what their
    // layouts keep of their contents' sizes is refreshed first.
    const QList<QWidget*> below = pane->findChildren<QWidget*>();
    for (auto w = below.crbegin(); w != below.crend(); ++w) {
        (*w)->updateGeometry();
        if ((*w)->layout()) (*w)->layout()->invalidate();
    }
    for (auto w = below.crbegin(); w != below.crend(); ++w)
        if ((*w)->layout()) (*w)->layout()->activate();
    if (pane->layout()) pane->layout()->activate();
    pane->setMinimumWidth(qMax(pane->minimumWidth(), pane->minimumSizeHint().width()));
}

void MainWindow::FillControls()
{
    ui->ckWiggle->setChecked(sect.DispWig());
    const bool col = sect.DispCol();
    ui->ckColor->setChecked(col);
    if (col) {
        ui->ckGray->setChecked(false);
        ui->ckColor->setChecked(true);
    } else {
        ui->ckGray->setChecked(false);
        ui->ckColor->setChecked(false);
    }
    const int fill = sect.WFill();
    ui->rbNeg->setChecked(fill == -1);
    ui->rbNon->setChecked(fill == 0);
    ui->rbPos->setChecked(fill == 1);
    ui->ckTimLines->setChecked(sect.timeLines);
    // The settings restore ends here: from now on the processing hook works
    // with the restored switches and numbers.
    StoreProcSettings();
}

// ---------------------------------------------------------------------------
// Zoom

void MainWindow::GetZoom(double& zx, double& zy, int& h, int& v)
{
    zx = sectView.zoomX;
    zy = sectView.zoomY;
    h = sectScroll->horizontalScrollBar()->value();
    v = sectScroll->verticalScrollBar()->value();
}

void MainWindow::SetZoom(double zx, double zy, int h, int v, bool push)
{
    // Without a file there is no section to zoom: showing the frame again
    // would draw what no longer is.
    if (!src.sfile) return;
    double ozx, ozy;
    int oh, ov;
    GetZoom(ozx, ozy, oh, ov);
    // 0 keeps the axis as it is; so does anything that is no usable factor.
    if (!(zx > 0) || !std::isfinite(zx)) {
        zx = ozx;
        h = oh;
    }
    if (!(zy > 0) || !std::isfinite(zy)) {
        zy = ozy;
        v = ov;
    }
    if (push) zoomHist.append(zdata{oh, ov, ozx, ozy});
    sectView.zoomX = zx;
    sectView.zoomY = zy;
    hdrsView.zoomX = zx;
    taxisView.zoomY = zy;
    sectView.Preset();
    hdrsView.Preset();
    taxisView.Preset();
    sectScroll->setHscroll(h);
    sectScroll->setVscroll(v);
    hdrsScroll->setHscroll(h);
    taxisScroll->setVscroll(v);
    ArrangeSections();
    // Set again in the new scroll ranges: a position beyond the old range
    // (going back to a larger zoom, a zoom about a point near the far edge)
    // was clamped above.
    sectScroll->setHscroll(h);
    sectScroll->setVscroll(v);
    hdrsScroll->setHscroll(sectScroll->horizontalScrollBar()->value());
    taxisScroll->setVscroll(sectScroll->verticalScrollBar()->value());
    FillEdits();
}

void MainWindow::SetZoomC(double zx, double zy, int xc, int yc)
{
    double ozx, ozy;
    int h, v;
    GetZoom(ozx, ozy, h, v);
    const int nh = Trunc((h + xc) / ozx * zx) - xc;
    const int nv = Trunc((v + yc) / ozy * zy) - yc;
    SetZoom(zx, zy, nh, nv, true);
}

void MainWindow::on_zoomInBtn_pressed()
{
    SetZoomC(sectView.zoomX * 1.5, sectView.zoomY * 1.5, 0, 0);
}

void MainWindow::on_zoomOutBtn_pressed()
{
    SetZoomC(sectView.zoomX / 1.5, sectView.zoomY / 1.5, 0, 0);
}

void MainWindow::sclZoom(double fx, double fy, int x, int y)
{
    SetZoomC(fx * sectView.zoomX, fy * sectView.zoomY, x, y);
}

void MainWindow::sclZoomH(double fx, double, int x, int y)
{
    sclZoom(fx, 1.0, x, y);
}

void MainWindow::sclZoomV(double, double fy, int x, int y)
{
    sclZoom(1.0, fy, x, y);
}

void MainWindow::on_TmSlider_sliderPressed()
{
    zoomXAtPress = sectView.zoomX;
    zoomYAtPress = sectView.zoomY;
}

void MainWindow::on_TmSlider_valueChanged(int v)
{
    SetZoomC(zoomXAtPress, zoomYAtPress * SliderFactor(v), 0, 0);
}

void MainWindow::on_TmSlider_sliderReleased()
{
    zoomXAtPress = sectView.zoomX;
    zoomYAtPress = sectView.zoomY;
    ui->TmSlider->setValue(0);
}

void MainWindow::on_TrSlider_sliderPressed()
{
    zoomXAtPress = sectView.zoomX;
    zoomYAtPress = sectView.zoomY;
}

void MainWindow::on_TrSlider_valueChanged(int v)
{
    SetZoomC(zoomXAtPress * SliderFactor(v), zoomYAtPress, 0, 0);
}

void MainWindow::on_TrSlider_sliderReleased()
{
    zoomXAtPress = sectView.zoomX;
    zoomYAtPress = sectView.zoomY;
    ui->TrSlider->setValue(0);
}

void MainWindow::on_edTm_editingFinished()
{
    float v;
    if (ReadScale(ui->edTm->text(), v)) SetZoomC(sectView.zoomX, v, 0, 0);
}

void MainWindow::on_edTr_editingFinished()
{
    float v;
    if (ReadScale(ui->edTr->text(), v)) SetZoomC(10 / v, sectView.zoomY, 0, 0);
}

void MainWindow::edWhellEvent(int tag, QWheelEvent* event)
{
    if (!event || tag < 1 || tag > 3) return;
    const QPoint a = event->angleDelta();
    const int d = a.y() != 0 ? a.y() : a.x();
    double f = 1 + std::abs(d) * (tag == 1 ? 0.01 : 0.002);
    if (d < 0) f = 1 / f;
    if (tag == 1) {
        setGain(f * sect.Gw());
        FillEdits();
    } else if (tag == 2) {
        SetZoomC(sectView.zoomX, f * sectView.zoomY, 0, 0);
    } else {
        SetZoomC(f * sectView.zoomX, sectView.zoomY, 0, 0);
    }
}

void MainWindow::on_zoomAllBtn_pressed()
{
    const int W = sectScroll->width() - 2, H = sectScroll->height() - 2;
    const int a = allSectWidth();
    const double b = taxis.HeightPix();
    if (a == 0 || b == 0) return;
    SetZoom(double(W) / a, H / b, 0, 0, true);
}

void MainWindow::on_zoomHallBtn_pressed()
{
    const int W = sectScroll->viewport()->width() - 2;
    const int a = allSectWidth();
    if (a == 0) return;
    double zx, zy;
    int h, v;
    GetZoom(zx, zy, h, v);
    SetZoom(double(W) / a, zy, 0, v, true);
}

void MainWindow::on_zoomVallBtn_pressed()
{
    const int H = sectScroll->viewport()->height() - 2;
    const double b = taxis.HeightPix();
    if (b == 0) return;
    double zx, zy;
    int h, v;
    GetZoom(zx, zy, h, v);
    SetZoom(zx, H / b, h, 0, true);
}

void MainWindow::on_zoomWinBtn_pressed()
{
    sectScroll->setZoomW(1);
}

void MainWindow::winZoom(QRect r)
{
    if (r.width() <= 0 || r.height() <= 0) return;
    const int W = sectScroll->width(), H = sectScroll->height();
    double zx, zy;
    int h, v;
    GetZoom(zx, zy, h, v);
    const double nzx = double(W) / r.width() * zx, nzy = double(H) / r.height() * zy;
    const int nh = Trunc((r.left() + h) / zx * nzx), nv = Trunc((r.top() + v) / zy * nzy);
    SetZoom(nzx, nzy, nh, nv, true);
}

void MainWindow::on_zoomPreBtn_pressed()
{
    if (zoomHist.isEmpty()) return;
    const zdata z = zoomHist.takeLast();
    SetZoom(z.zx, z.zy, z.hpos, z.vpos, false);
}

// ---------------------------------------------------------------------------
// Gain

void MainWindow::setGain(double g)
{
    sect.setGw(g);
    sect.setGc(g);
}

void MainWindow::on_GnSlider_sliderPressed()
{
    gainAtPress = sect.Gw();
}

void MainWindow::on_GnSlider_valueChanged(int v)
{
    setGain(gainAtPress * SliderFactor(v));
    FillEdits();
}

void MainWindow::on_GnSlider_sliderReleased()
{
    gainAtPress = sect.Gw();
    ui->GnSlider->setValue(0);
}

void MainWindow::on_edGn_editingFinished()
{
    float v;
    if (!ReadNumber(ui->edGn->text(), v)) return;
    setGain(v);
    FillEdits();
}

void MainWindow::on_autoGainBtn_clicked()
{
    if (ui->ckNorm->isChecked() || ui->ckAgc->isChecked()) {
        setGain(2);
    } else if (sect.selTrace >= 0) {
        const float m = sect.getSelMaxAmp();
        if (m != 0) setGain(2.0f / m);
    }
    FillEdits();
}

// ---------------------------------------------------------------------------
// Display modes and direction

void MainWindow::on_ckWiggle_toggled(bool on)
{
    sect.setDispWig(on);
}

void MainWindow::on_rbNon_toggled(bool on)
{
    if (on) sect.setWFill(0);
}

void MainWindow::on_rbPos_toggled(bool on)
{
    if (on) sect.setWFill(1);
}

void MainWindow::on_rbNeg_toggled(bool on)
{
    if (on) sect.setWFill(-1);
}

void MainWindow::on_ckGray_toggled(bool on)
{
    if (on && ui->ckColor->isChecked()) ui->ckColor->setChecked(false);
    sect.setDispCol(on);
    sect.setPal(ui->ckColor->isChecked() ? colPal : QList<unsigned int>());
}

void MainWindow::on_ckColor_toggled(bool on)
{
    if (on && ui->ckGray->isChecked()) ui->ckGray->setChecked(false);
    sect.setDispCol(on);
    sect.setPal(ui->ckColor->isChecked() ? colPal : QList<unsigned int>());
}

void MainWindow::on_ckTimLines_toggled(bool on)
{
    sect.timeLines = on;
    sect.Update();
}

void MainWindow::on_rbDirRev_toggled(bool on)
{
    SeisFile* sf = src.sfile;
    if (!on || !sf) return;
    const double nt = sf->Nt();
    sect.setX1(nt);
    sect.setX2(-1);
    hdrs.setX1(nt);
    hdrs.setX2(-1);
}

void MainWindow::on_rbDirNorm_toggled(bool on)
{
    SeisFile* sf = src.sfile;
    if (!on || !sf) return;
    const double nt = sf->Nt();
    sect.setX1(-1);
    sect.setX2(nt);
    hdrs.setX1(-1);
    hdrs.setX2(nt);
}

// ---------------------------------------------------------------------------
// Axes dialog

void MainWindow::on_axisBtn_pressed()
{
    axisDlg.axisSet = &hdrsAxSet;
    axisDlg.timeStep = Trunc(1000 * taxis.timeStep);
    axisDlg.timeLines = sect.timeLines;
    axisDlg.show();
}

void MainWindow::on_actionAxes_Setup_triggered()
{
    on_axisBtn_pressed();
}

void MainWindow::axesDlgEvent()
{
    const CkList names = hdrsAxSet.lists[hdrsAxSet.curKey];
    hdrs.setHdrList(names);
    hlab.setHdrList(names);
    const int band = BandHeight(hlabView, int(names.size()));
    hdrsScroll->setFixedHeight(band);
    hlabView.setFixedHeight(band);
    const double step = axisDlg.timeStep / 1000.0;
    taxis.timeStep = step;
    taxis.Update();
    sect.timeStep = step;
    sect.Update();
    sect.timeLines = axisDlg.timeLines;
    sect.Update();
    ui->ckTimLines->setChecked(axisDlg.timeLines);
}

// ---------------------------------------------------------------------------
// Delay option

void MainWindow::on_ckDly_toggled(bool on)
{
    SeisFile* sf = src.sfile;
    if (!sf) return;
    dlyMin = dlyMax = 0;
    if (on && sf->ThIdx("DELRECT") >= 0) {
        ScanDelay();
    } else {
        // A scan still running is of no use any more.
        emit stop_dlys();
        InitSeisView();
    }
}

int MainWindow::ScanDelay()
{
    emit stop_dlys();
    dlyRun.settle();
    dlyMin = dlyMax = 0;
    SeisFile* sf = src.sfile;
    if (!sf || sf->ThIdx("DELRECT") < 0) return 0;
    DelayScanWorker* worker = new DelayScanWorker(sf);
    connect(worker, &DelayScanWorker::edelay, this, &MainWindow::x_delay);
    startJob(dlyRun, worker, &MainWindow::stop_dlys, &MainWindow::x_fin);
    return 0;
}

void MainWindow::x_delay(int dmin, int dmax)
{
    if (!dlyRun.awaited(sender())) return;
    qDebug().noquote() << dmin << dmax;
    dlyMin = dmin;
    dlyMax = dmax;
    InitSeisView();
}
