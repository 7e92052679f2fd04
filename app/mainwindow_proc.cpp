// Processing hook and trace selection: every trace entering the trace cache
// is filtered, gain-controlled or normalised in place; one trace at a time is
// selected, marked in the section and shown in the Trace tab.
#include "mainwindow.h"

#include "ui_mainwindow.h"

#include "furlib.h"
#include "gfxobjseishdrs.h"
#include "gfxutil.h"
#include "util2.h"

#include <QColor>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>
#include <climits>
#include <cmath>

// ---------------------------------------------------------------------------
// Processing hook

void MainWindow::StoreProcSettings()
{
    ProcSettings p;
    p.filt = ui->ckFilt->isChecked();
    p.agc = ui->ckAgc->isChecked();
    p.norm = ui->ckNorm->isChecked();
    p.f1 = F1;
    p.f2 = F2;
    p.f3 = F3;
    p.f4 = F4;
    p.agcW = AgcW;
    std::lock_guard<std::mutex> lock(procMutex);
    procCopy = p;
}

MainWindow::ProcSettings MainWindow::LoadProcSettings() const
{
    std::lock_guard<std::mutex> lock(procMutex);
    return procCopy;
}

// Runs in the thread that read the trace (the GUI thread or a worker), so it
// touches nothing but the samples and the settings copy.
void MainWindow::execProc(SeisFile*, int ns, double si, float* smp)
{
    if (!smp || ns <= 0) return;
    const ProcSettings p = LoadProcSettings();
    if (p.filt) BandPassFilter(smp, smp, float(p.f1), float(p.f2), float(p.f3), float(p.f4), float(si), ns);
    if (p.agc) {
        const int w = std::min(Round(0.001 * p.agcW / si), ns);
        if (w <= 0) return;
        Normalize(smp, MaxAmp(smp, ns), ns);
        Agc(smp, w, ns);
        Normalize(smp, MaxAmp(smp, ns), ns);
    } else if (p.norm) {
        Normalize(smp, MaxAmp(smp, ns), ns);
    }
}

void MainWindow::ResetSrc()
{
    StoreProcSettings();
    SeisFile* sf = src.sfile;
    if (!sf) return;
    sf->cache.Reset();
    sf->Invalidate();
}

void MainWindow::on_ckFilt_toggled(bool)
{
    ResetSrc();
}

void MainWindow::on_ckAgc_toggled(bool on)
{
    if (on && ui->ckNorm->isChecked()) ui->ckNorm->setChecked(false);
    ResetSrc();
}

void MainWindow::on_ckNorm_toggled(bool on)
{
    if (on && ui->ckAgc->isChecked()) ui->ckAgc->setChecked(false);
    ResetSrc();
}

void MainWindow::on_procParmBtn_pressed()
{
    procDlg.F1 = F1;
    procDlg.F2 = F2;
    procDlg.F3 = F3;
    procDlg.F4 = F4;
    procDlg.agcWin = AgcW;
    procDlg.useAgc = ui->ckAgc->isChecked();
    procDlg.useNorm = ui->ckNorm->isChecked();
    procDlg.useFilter = ui->ckFilt->isChecked();
    procDlg.show();
}

void MainWindow::on_actionParameters_triggered()
{
    on_procParmBtn_pressed();
}

void MainWindow::procParmEvent()
{
    F1 = procDlg.F1;
    F2 = procDlg.F2;
    F3 = procDlg.F3;
    F4 = procDlg.F4;
    AgcW = procDlg.agcWin;
    ui->ckAgc->setChecked(procDlg.useAgc);
    ui->ckNorm->setChecked(procDlg.useNorm);
    ui->ckFilt->setChecked(procDlg.useFilter);
    ResetSrc();
}

// ---------------------------------------------------------------------------
// Trace selection

void MainWindow::SelectTrace(int idx)
{
    SeisFile* sf = src.sfile;
    if (!sf || idx < 0 || idx >= sf->Nt()) {
        sect.selTrace = -1;
        sect.Update();
        for (int r = 0; r < trcHdrGrid.RowCount(); ++r) trcHdrGrid.setCell(r, 0, QString(""));
        ui->InfoTab->setTabText(2, QStringLiteral("Trace"));
        // No row of either value table may stand for a trace: the Edit row
        // writes into the View table's current one.
        filling = true;
        hdrListDtGrid.clearCurRow();
        hdrElstDtGrid.clearCurRow();
        filling = false;
        SetTrEdCurVal();
        return;
    }
    const QString title = QString::fromUtf8(Tprintf("Trace# %d", Trunc(sf->Th((long long)idx, 0))));
    trcLabel->setText(title);
    ui->InfoTab->setTabText(2, title);
    sect.setSLcolor(QColor(0, 0, 255).rgb());
    sect.selTrace = idx;
    sect.Update();
    for (int r = 0; r < trcHdrGrid.RowCount(); ++r)
        trcHdrGrid.setCell(r, 0, HdrValueText(sf->Th((long long)idx, r + 1)));
    // A long record has tens of thousands of samples: the Data page keeps a
    // copy of the trace and makes a row's texts only when they are asked for
    // (the rows it draws), so a selection costs the copy, shown page or not.
    // The reset has the view read its rows anew.
    const float* s = sf->Rs(idx);
    // Without samples (a trace too long to hold) the page has no rows; a
    // grid row costs more than a sample, so a long trace lists its first
    // kMaxDataRows.
    const int ns = s ? std::min(std::max(sf->Ns(), 0), kMaxDataRows) : 0;
    if (s)
        trcDatSmp.assign(s, s + ns);
    else
        trcDatSmp.clear();
    trcDatSi = sf->Si();
    trcDatNs = s ? sf->Ns() : 0;
    fitTrcDatColumns(ns, trcDatSi);
    trcDatGrid.setRowCount(ns, true);
    filling = true;
    hdrListDtGrid.setCurRow(idx);
    hdrElstDtGrid.setCurRow(idx);
    filling = false;
    SetTrEdCurVal();
}

QString MainWindow::trcDatTime(int row, double si)
{
    // Six significant digits would give neighbouring rows of a long trace
    // the same text, and a product of floats drifts from the exact time: the
    // time is counted in whole nanoseconds (every interval a file stores is
    // whole microseconds) and written with the decimals it needs.
    const long long t = row * std::llround(si * 1e9);
    QString text = QString::number(t / 1000000);
    if (const long long frac = t % 1000000) {
        QString decimals = QString::number(frac).rightJustified(6, QLatin1Char('0'));
        while (decimals.endsWith(QLatin1Char('0'))) decimals.chop(1);
        text += QLatin1Char('.') + decimals;
    }
    return text;
}

void MainWindow::tellTrcDatCut()
{
    const int listed = trcDatGrid.RowCount();
    const bool cut = listed > 0 && listed < trcDatNs;
    ui->trcDatCut->setText(cut ? QStringLiteral("%1 of %2 samples listed").arg(listed).arg(trcDatNs) : QString());
    ui->trcDatCut->setVisible(cut);
}

QString MainWindow::trcDatSample(double x)
{
    // Two decimals show a value of 1 or more to three digits at least; a
    // smaller one would read as 0.00, so it shows its own six.
    if (std::fabs(x) >= 1 || x == 0) return QString::fromUtf8(Tprintf("%.2f", x));
    return QString::number(x, 'g', 6);
}

void MainWindow::fitTrcDatColumns(int ns, double si)
{
    if (ns == trcDatFit.ns && si == trcDatFit.si) return;
    trcDatFit.ns = ns;
    trcDatFit.si = si;
    // The widest time is not always the last one ("1999.75" against "2000"),
    // so the rows' times are measured, once for each length and interval:
    // all of them, or of a very long trace its first and its last rows,
    // which hold the shortest and the longest times of every pattern.
    // Widths are compared with their fractions: the grid elides a text that
    // is a fraction of a pixel too wide.
    const QFontMetricsF fm(trcDatGrid.font());
    struct Widest {
        QString text;
        qreal width = -1;
    } widest, widestIndex;
    const auto consider = [&fm](Widest& w, const QString& t) {
        const qreal x = fm.horizontalAdvance(t);
        if (x > w.width) w = {t, x};
    };
    constexpr int kEnds = 1 << 16;
    for (int r = 0; r < ns; r = r == kEnds - 1 && ns > 2 * kEnds ? ns - kEnds : r + 1)
        consider(widest, trcDatTime(r, si));
    // Any index with as many digits as the last one: in a font whose digits
    // differ in width the last is not always the widest.
    const int digits = int(QString::number(std::max(ns - 1, 0)).size());
    for (char d = '0'; d <= '9'; ++d) consider(widestIndex, QString(digits, QLatin1Char(d)));
    trcDatGrid.setColWidth(0, trcDatGrid.colWidthFor(0, widestIndex.text));
    trcDatGrid.setColWidth(1, trcDatGrid.colWidthFor(1, widest.text));
}

void MainWindow::trcDatGridDataEvent(int row, int col, QString& text)
{
    if (row < 0 || size_t(row) >= trcDatSmp.size()) return;
    if (col == 0)
        text = QString::number(row);
    else if (col == 1)
        text = trcDatTime(row, trcDatSi);
    else if (col == 2)
        text = trcDatSample(double(trcDatSmp[size_t(row)]));
}

void MainWindow::viewMouseEvent(QMouseEvent* event)
{
    if (!event) return;
    const QEvent::Type type = event->type();
    const bool press = type == QEvent::MouseButtonPress && event->button() == Qt::LeftButton;
    if (type != QEvent::MouseMove && !press) return;
    // The scroll area reports viewport positions; the view sits at its own
    // (scrolled) place in the viewport.
    const QPointF p = event->position() - QPointF(sectView.pos());
    const double scaleX = sectView.pxmmX * sectView.zoomX, scaleY = sectView.pxmmY * sectView.zoomY;
    const double x = sect.X1() + sect.sx() * (p.x() / scaleX - sect.Xo()) / sect.Xs();
    const double y = sect.Y1() + sect.sy() * (p.y() / scaleY - sect.Yo()) / sect.Ys();
    SeisFile* sf = src.sfile;
    const int nt = sf ? sf->Nt() : 0;
    if (press) {
        if (p.x() < 0 || p.x() > sect.WidthView())
            SelectTrace(-1);
        else
            SelectTrace(Round(x));
        return;
    }
    const int t = Round(1000 * y);
    const int n = Round(x);
    timeLabel->setText(QString::fromUtf8(Tprintf("Time= %g", double(t))));
    if (n >= 0 && n < nt)
        trcLabel->setText(QString::fromUtf8(Tprintf("Trace# %d", Trunc(sf->Th((long long)n, 0)))));
    else
        trcLabel->setText(QString::fromUtf8(Tprintf("Trace# ")));
}

void MainWindow::hdrListDtGridEvent(qint64 row, int mode)
{
    if (mode != RowSelected || filling) return;
    const int idx = row < 0 ? -1 : int(std::min<qint64>(row, INT_MAX));
    SelectTrace(idx);
    const double scaleX = sectView.pxmmX * sectView.zoomX;
    const int px = Trunc(((double(row) - sect.X1()) * sect.sx() * sect.Xs() + sect.Xo()) * scaleX);
    const int W = sectScroll->width();
    double zx, zy;
    int h, v;
    GetZoom(zx, zy, h, v);
    SetZoom(zx, zy, px - W / 2, v, true);
}
