// View tab of the trace-header pane: the header chooser, the value table of
// every trace, the search by header value and the way to the header editor.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QLabel>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QThread>

#include <algorithm>
#include <cmath>

void MainWindow::fillChooser(MyStringTable& grid, const TrHdrDefList& defs, const CkList& names)
{
    const int rows = qMax(int(defs.list.size()) - 1, 0);
    grid.setRowCount(rows, true);
    for (int k = 1; k <= rows; ++k) {
        const TrHdrDef& d = defs.list.at(k);
        grid.setCell(k - 1, 2, d.desc);
        grid.setCell(k - 1, 1, d.bytesStr());
        grid.setCheck(k - 1, 0, names.contains(d.name) ? Qt::Checked : Qt::Unchecked);
    }
}

QList<int> MainWindow::checkedDefs(const MyStringTable& grid, SeisFile* f)
{
    QList<int> out;
    for (int r = 0; r < grid.RowCount(); ++r)
        if (grid.Check(r, 0) == Qt::Checked && f->THdef(r + 1))
            out.append(r + 1);
    return out;
}

QThread* MainWindow::startJob(JobRun& run, Worker* w, void (MainWindow::*stopSignal)(),
                              void (MainWindow::*fin)(QString))
{
    emit (this->*stopSignal)();
    run.start(w);
    return ::startJob(w, this, stopSignal, &MainWindow::x_progr, fin);
}

const unsigned char* MainWindow::rowHeader(const MyHugeTable* grid, SeisFile* f, qint64 r, int c)
{
    RowHeader& h = rowHdr;
    if (h.grid != grid || h.file != f || h.row != r || c <= h.col) {
        h.grid = grid;
        h.file = f;
        h.row = r;
        h.bytes.clear();
        unsigned char* buf = nullptr;
        const int got = f->PeekRawTrace(buf, r, true);
        if (buf && got >= f->hdrLen && f->hdrLen > 0)
            h.bytes = QByteArray(reinterpret_cast<const char*>(buf), f->hdrLen);
        delete[] buf;
    }
    h.col = c;
    return h.bytes.isEmpty() ? nullptr : reinterpret_cast<const unsigned char*>(h.bytes.constData());
}

void MainWindow::forgetRowHeader()
{
    rowHdr = RowHeader();
    exprCell = ExprCell();
}

void MainWindow::fitValueColumns(MyHugeTable& grid, int step, void (MainWindow::*text)(qint64, int, QString&))
{
    // The first page of rows, also while the grid has not been shown yet
    // and has no height of its own.
    const qint64 rows = std::min<qint64>(grid.rowCount, std::max(grid.visibleRows(), 50));
    QVector<int> widths(grid.colCount(), kValueColWidth);
    for (qint64 r = 0; r < rows; ++r)
        for (int c = 1; c < grid.colCount(); c += step) {
            QString v;
            (this->*text)(r, c, v);
            widths[c] = std::max(widths[c], grid.colWidthFor(v));
        }
    forgetRowHeader();
    for (int c = 1; c < grid.colCount(); c += step) grid.setColWidth(c, widths[c]);
}

void MainWindow::FillHdrListGrids()
{
    forgetRowHeader();
    TrHdrDefList& defs = TraceHdrsSet.sets[TraceHdrsSet.curKey];
    const int rows = qMax(int(defs.list.size()) - 1, 0);
    fillChooser(hdrListCkGrid, defs, hdrsTabSet.lists[hdrsTabSet.curKey]);
    trcHdrGrid.setRowCount(rows, true);
    trcDatGrid.setRowCount(0, true);
    for (int k = 1; k <= rows; ++k) {
        const TrHdrDef& d = defs.list.at(k);
        trcHdrGrid.setCell(k - 1, 1, d.desc);
        trcHdrGrid.setCell(k - 1, 2, d.bytesStr());
        trcHdrGrid.setCell(k - 1, 0, QString());
    }
    SetHdrDatList();
}

void MainWindow::SetHdrDatList()
{
    SeisFile* f = src.sfile;
    if (!f)
        return;
    forgetRowHeader();
    const QString prev = ui->cbSidx->currentText();
    CkList& names = hdrsTabSet.lists[hdrsTabSet.curKey];
    names.clear();
    ui->cbSidx->clear();
    ui->cbSidx->addItem(kTraceNo);

    const QList<int> checked = checkedDefs(hdrListCkGrid, f);
    hdrListDtGrid.setColCount(1 + int(checked.size()));
    hdrListDtGrid.setRowCount(f->Nt());
    int c = 1;
    for (int j : checked) {
        const QString name = f->THdef(j)->name;
        hdrListDtGrid.setColLabel(c, name);
        hdrListDtGrid.setColWidth(c, kValueColWidth);
        hdrListDtGrid.setColTag(c, j);
        if (!names.contains(name))
            names.append(name);
        ui->cbSidx->addItem(name);
        ++c;
    }
    fitValueColumns(hdrListDtGrid, 1, &MainWindow::hdrListDtGridDataEvent);
    const int idx = ui->cbSidx->findText(prev, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ui->cbSidx->setCurrentIndex(idx > 0 ? idx : 0);
    // The list opens as wide as its longest name, past the box's own width
    // (a name of the user's own may be longer than any the box was sized for).
    QAbstractItemView* list = ui->cbSidx->view();
    list->setMinimumWidth(list->sizeHintForColumn(0) + list->verticalScrollBar()->sizeHint().width() +
                          2 * list->frameWidth());
}

void MainWindow::fitSearchChooser()
{
    QComboBox* cb = ui->cbSidx;
    int text = cb->fontMetrics().horizontalAdvance(kTraceNo);
    for (int kind : {1, 2})
        for (const TrHdrDef& d : TrHdrDefList(kind).list)
            text = qMax(text, cb->fontMetrics().horizontalAdvance(d.name));
    QStyleOptionComboBox opt;
    opt.initFrom(cb);
    opt.editable = cb->isEditable();
    opt.frame = cb->hasFrame();
    const QSize box = cb->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(text, cb->fontMetrics().height()), cb);
    cb->setMinimumWidth(box.width());

    // The Edit row's label names the search field: as wide as the longest
    // built-in name, to the fraction of a pixel, but not narrower than the
    // form made it.
    QLabel* name = ui->lbElab;
    const QFontMetricsF fm(name->font());
    qreal most = fm.horizontalAdvance(kTraceNo);
    for (int kind : {1, 2})
        for (const TrHdrDef& d : TrHdrDefList(kind).list) most = std::max(most, fm.horizontalAdvance(d.name));
    const QMargins m = name->contentsMargins();
    const int width = int(std::ceil(most)) + 2 * (name->margin() + name->frameWidth()) + m.left() + m.right();
    name->setMinimumWidth(width);
    name->setMaximumWidth(std::max(name->maximumWidth(), width));
}

void MainWindow::hdrListCkEvent(int, int mode)
{
    if (mode == RowChecked)
        SetHdrDatList();
}

void MainWindow::on_btnCkAll_clicked()
{
    hdrListCkGrid.setColCheck(0, Qt::Checked);
    SetHdrDatList();
}

void MainWindow::on_btnCkNon_clicked()
{
    hdrListCkGrid.setColCheck(0, Qt::Unchecked);
    SetHdrDatList();
}

void MainWindow::hdreDlgEvent()
{
    FillHdrListGrids();
    FillHdrElstGrids();
}

void MainWindow::on_btnEdHdr_clicked() { hdrDlg.show(); }

void MainWindow::on_actionHeader_Editor_triggered() { hdrDlg.show(); }

void MainWindow::hdrListDtGridDataEvent(qint64 r, int c, QString& v)
{
    SeisFile* f = src.sfile;
    if (!f) {
        v = QStringLiteral("0");
        return;
    }
    // Traces the table shows are rarely in the trace cache: reading their
    // headers alone spares a whole trace read and its processing per row.
    v = HdrValueText(f->Th(rowHeader(&hdrListDtGrid, f, r, c), r, hdrListDtGrid.colTag(c)));
}

void MainWindow::on_btnFirstTr_clicked() { hdrListDtGrid.setCurCell(0, -1); }

void MainWindow::on_btnLastTr_clicked() { hdrListDtGrid.setCurCell(hdrListDtGrid.rowCount - 1, -1); }

void MainWindow::SetSearchControls(bool idle)
{
    const QString h = ui->cbSidx->currentText();
    ui->lbElab->setText(h);
    SetTrEdCurVal();
    if (idle) {
        const bool byNumber = h == kTraceNo;
        ui->btnSfwd->setEnabled(!byNumber);
        ui->btnSbkw->setEnabled(!byNumber);
        ui->btnSbin->setEnabled(true);
        ui->btnSstop->setEnabled(false);
    } else {
        ui->btnSfwd->setEnabled(false);
        ui->btnSbkw->setEnabled(false);
        ui->btnSbin->setEnabled(false);
        ui->btnSstop->setEnabled(true);
    }
}

void MainWindow::on_btnSbin_clicked() { FindTrace(QStringLiteral("=")); }
void MainWindow::on_btnSfwd_clicked() { FindTrace(QStringLiteral(">")); }
void MainWindow::on_btnSbkw_clicked() { FindTrace(QStringLiteral("<")); }

void MainWindow::FindTrace(QString dir)
{
    const QString h = ui->cbSidx->currentText();
    const QString s = ui->cbSval->currentText();
    const QString sign = ui->cbSsign->currentText();
    bool ok = false;
    const double value = s.trimmed().toDouble(&ok);
    if (!ok)
        return;
    SaveSval();

    if (h == kTraceNo) {
        // Trace numbers start at 1: there is no trace to go to below that.
        if (!(value > 0)) {
            ShowProgress(QStringLiteral("Trace Not Found"), -1);
            return;
        }
        const double row = std::min(value - 1, double(hdrListDtGrid.rowCount));
        hdrListDtGrid.setCurCell(qint64(row), -1);
        if (hdrListDtGrid.curRow >= 0) ShowProgress(QString(), -1);
        return;
    }

    SeisFile* f = src.sfile;
    if (!f)
        return;
    const qint64 start = hdrListDtGrid.curRow;
    SetSearchControls(false);
    TraceFindWorker* w = new TraceFindWorker(f, start, h, value, dir, sign);
    connect(w, &TraceFindWorker::efind, this, &MainWindow::x_find);
    startJob(findRun, w, &MainWindow::stop_find, &MainWindow::x_find_fin);
}

void MainWindow::SaveSval()
{
    const QString t = ui->cbSval->currentText();
    if (ui->cbSval->findText(t, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        ui->cbSval->addItem(t);
}

void MainWindow::on_btnSstop_clicked() { emit stop_find(); }

void MainWindow::x_find(int tridx)
{
    // A search stopped when its file was closed names a trace of that file,
    // not of the one open now (whose object may even lie at the same
    // address): closing the file settled its run.
    if (!findRun.awaited(sender()))
        return;
    hdrListDtGrid.setCurCell(tridx, -1);
    ShowProgress(QString(), -1);
}

void MainWindow::x_find_fin(QString mess)
{
    if (!findRun.owns(sender()))
        return;
    // Its "not found" told of the file it searched, if that was closed since.
    const bool awaited = findRun.awaited(sender());
    findRun.settle();
    SetSearchControls(true);
    if (awaited) ShowProgress(mess, -1);
}

void MainWindow::on_cbSidx_currentTextChanged(QString) { SetSearchControls(true); }

void MainWindow::on_cbSval_editTextChanged(QString) {}
