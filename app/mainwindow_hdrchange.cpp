// Change tab of the trace-header pane (expressions per header field, the
// rewrite of every trace with its undo) and the single-value editor of the
// View tab.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "util2qt.h"

#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>

#include <cstring>
#include <utility>

void MainWindow::FillHdrElstGrids()
{
    forgetRowHeader();
    TrHdrDefList& defs = TraceHdrsSet.sets[TraceHdrsSet.curKey];
    // The checked names are kept per header set, like the View tab's.
    hdrsElstSet.curKey = TraceHdrsSet.curKey;
    const CkList& names = hdrsElstSet.lists[hdrsElstSet.curKey];
    fillChooser(hdrElstCkGrid, defs, names);
    trcHdrGrid.setRowCount(qMax(int(defs.list.size()) - 1, 0), true);
    trcDatGrid.setRowCount(0, true);
    SetHdrDatElst();
}

void MainWindow::SetHdrDatElst()
{
    SeisFile* f = src.sfile;
    if (!f)
        return;
    forgetRowHeader();
    // The pair being edited follows its header to its new place.
    const QString chosen = exprCol > 1 && exprCol < hdrElstDtGrid.colCount()
                               ? hdrElstDtGrid.colLabel(exprCol - 1)
                               : QString();
    CkList& names = hdrsElstSet.lists[hdrsElstSet.curKey];
    names.clear();
    const QList<int> checked = checkedDefs(hdrElstCkGrid, f);
    hdrElstDtGrid.setColCount(1 + 2 * int(checked.size()));
    hdrElstDtGrid.setRowCount(f->Nt());
    int c = 1;
    int chosenCol = 0;
    for (int j : checked) {
        const QString name = f->THdef(j)->name;
        hdrElstDtGrid.setColLabel(c, name);
        hdrElstDtGrid.setColWidth(c, kValueColWidth);
        hdrElstDtGrid.setColTag(c, j);
        if (!names.contains(name))
            names.append(name);
        auto it = exprMap.constFind(name);
        hdrElstDtGrid.setColLabel(c + 1, it != exprMap.constEnd() ? it->ExprString() : QString());
        hdrElstDtGrid.setColWidth(c + 1, kValueColWidth);
        hdrElstDtGrid.setColTag(c + 1, j);
        if (!chosen.isEmpty() && name == chosen && chosenCol == 0)
            chosenCol = c;
        c += 2;
    }
    // The values, not the expressions' results, are known before the user
    // types: only their columns are widened.
    fitValueColumns(hdrElstDtGrid, 2, &MainWindow::hdrElstDtGridDataEvent);
    choosePair(chosenCol);
}

void MainWindow::hdrElstCkEvent(int, int mode)
{
    if (mode == RowChecked)
        SetHdrDatElst();
}

void MainWindow::on_btnCkNonE_clicked()
{
    hdrElstCkGrid.setColCheck(0, Qt::Unchecked);
    SetHdrDatElst();
}

void MainWindow::hdrElstDtGridDataEvent(qint64 r, int c, QString& v)
{
    if (c == 0) {
        v = HdrValueText(double(r + 1));
        return;
    }
    SeisFile* f = src.sfile;
    if (c % 2 == 1) {
        v = f ? HdrValueText(f->Th(rowHeader(&hdrElstDtGrid, f, r, c), r, hdrElstDtGrid.colTag(c)))
              : HdrValueText(0);
        return;
    }
    ExprCell& e = exprCell;
    e = {f, r, c, false, 0};
    e.ok = exprResult(r, c, e.x);
    v = e.ok ? HdrValueText(e.x) : QString();
}

bool MainWindow::exprResult(qint64 r, int c, double& x)
{
    SeisFile* f = src.sfile;
    auto it = exprMap.find(hdrElstDtGrid.colLabel(c - 1));
    if (!f || it == exprMap.end() || it->Error())
        return false;
    const unsigned char* h = rowHeader(&hdrElstDtGrid, f, r, c);
    if (!h)
        return false;
    SeisTrExpr& e = it.value();
    e.setHdr(h, f->hdrLen, f->swap, r + 1, f->Nt());
    x = e.Evaluate();
    if (e.Error()) {
        // A failure on one trace (a division by zero, say) is not a fault of
        // the text: the next cell tries again.
        e.Parse();
        return false;
    }
    return true;
}

void MainWindow::hdrElstDtGridColorEvent(qint64 r, int c, QColor& color)
{
    // A result the field cannot hold stops the rewrite: shown red before.
    SeisFile* f = src.sfile;
    if (c < 2 || c % 2 != 0 || !f)
        return;
    const TrHdrDef* d = f->THdef(hdrElstDtGrid.colTag(c));
    if (!d || !storedField(*d, f->hdrLen))
        return;
    const ExprCell& e = exprCell;
    double x = e.x;
    const bool ok = e.file == f && e.row == r && e.col == c ? e.ok : exprResult(r, c, x);
    if (ok && !fmtHolds(d->fmt, x, true))
        color = Qt::red;
}

void MainWindow::hdrElstDtGridHeaderEvent(int col)
{
    if (col <= 0 || col >= hdrElstDtGrid.colCount())
        return;
    choosePair(col);
}

void MainWindow::choosePair(int col)
{
    filling = true;
    hdrElstDtGrid.setColHdrBgc(-1, Qt::white);
    if (col > 0 && col < hdrElstDtGrid.colCount()) {
        const int vc = 2 * ((col - 1) / 2) + 1;
        const int ec = vc + 1;
        hdrElstDtGrid.setColHdrBgc(vc, Qt::cyan);
        hdrElstDtGrid.setColHdrBgc(ec, Qt::cyan);
        ui->edExpr->setEnabled(true);
        ui->edExpr->setText(hdrElstDtGrid.colLabel(ec));
        exprCol = ec;
    } else {
        exprCol = 0;
        ui->edExpr->setText(QString());
        ui->edExpr->setEnabled(false);
    }
    filling = false;
}

void MainWindow::on_edExpr_textChanged(QString text)
{
    if (filling || exprCol <= 1 || exprCol >= hdrElstDtGrid.colCount())
        return;
    hdrElstDtGrid.setColLabel(exprCol, text);
    const QString name = hdrElstDtGrid.colLabel(exprCol - 1);
    const SeisTrExpr e(text);
    QPalette pal = ui->edExpr->palette();
    pal.setColor(QPalette::All, QPalette::Text, e.Error() ? Qt::red : Qt::black);
    ui->edExpr->setPalette(pal);
    exprMap.insert(name, e);
    forgetRowHeader();
    hdrElstDtGrid.update();
    for (QWidget* w : hdrElstDtGrid.findChildren<QWidget*>())
        w->update();
}

void MainWindow::on_btnHexp_clicked()
{
    SeisFile* f = src.sfile;
    if (!ui->edExpr->isEnabled() || !f)
        return;
    const TrHdrDef* d = f->THdef(hdrElstCkGrid.curRow() + 1);
    if (!d)
        return;
    ui->edExpr->setText(ui->edExpr->text() + QString::asprintf("H(%d,%d)", d->pos, d->fmt));
}

void MainWindow::on_btnNexp_clicked()
{
    if (ui->edExpr->isEnabled())
        ui->edExpr->setText(ui->edExpr->text() + QStringLiteral("N"));
}

void MainWindow::on_btnLexp_clicked()
{
    if (ui->edExpr->isEnabled())
        ui->edExpr->setText(ui->edExpr->text() + QStringLiteral("L"));
}

void MainWindow::on_btnClrExp_clicked()
{
    if (ui->edExpr->isEnabled())
        ui->edExpr->setText(QString());
}

void MainWindow::startExprJob(SeisFile* f, const QMap<QString, SeisTrExpr>& map, int mode)
{
    // An undo writes back where and how its rewrite wrote, whatever the
    // header definitions say now.
    ChangeThExprWorker* w = mode == ChangeThExprWorker::Undo ? new ChangeThExprWorker(f, undoLayout, undoFile)
                                                             : new ChangeThExprWorker(f, map, undoFile, mode);
    if (mode != ChangeThExprWorker::Undo) {
        runLayout = w->layout();
        runOf = idOf(f->fd);
    }
    expuReport = UndoReport();
    connect(w, &ChangeThExprWorker::eundo, this, &MainWindow::x_undo_e);
    expuThread = startJob(expuRun, w, &MainWindow::stop_expu, &MainWindow::x_fin_e);
}

void MainWindow::lockForRewrite(bool lock)
{
    const bool on = !lock;
    ui->HdrBox->setEnabled(on);
    ui->dirGroup->setEnabled(on);
    ui->SeisTab->widget(0)->setEnabled(on);
    ui->hdrsLstTab->widget(0)->setEnabled(on);
    ui->HeBox->setEnabled(on);
    ui->edExpr->setEnabled(on && exprCol > 1);
    hdrElstDtGrid.setEnabled(on);
    setEnabledAllBtns(ui->EcBox, on);
    // Whatever could replace the file or change its headers or definitions
    // under the running job.
    ui->actionOpen_Directory->setEnabled(on);
    ui->actionOpen_File->setEnabled(on);
    ui->actionSave_As->setEnabled(on);
    ui->actionLoad_Text_Header_from_File->setEnabled(on);
    ui->actionAxes_Setup->setEnabled(on);
    ui->menuProcessing->setEnabled(on);
    ui->actionParameters->setEnabled(on);
    ui->actionHeader_Editor->setEnabled(on);
    ui->axisBtn->setEnabled(on);
    ui->btnEdHdr->setEnabled(on);
}

bool MainWindow::updateMap(QMap<QString, SeisTrExpr>& map)
{
    map.clear();
    SeisFile* f = src.sfile;
    if (!f || !f->Active())
        return false;
    // Only the pairs shown for this file are applied: an expression typed
    // for a header unchecked since, or for another file, must not rewrite
    // values the user cannot see.
    bool stored = false;
    for (int c = 2; c < hdrElstDtGrid.colCount(); c += 2) {
        const QString name = hdrElstDtGrid.colLabel(c - 1);
        auto it = exprMap.constFind(name);
        if (it == exprMap.constEnd() || map.contains(name))
            continue;
        const SeisTrExpr fresh(it->ExprString());
        if (fresh.Error())
            continue;
        map.insert(name, fresh);
        const TrHdrDef* d = f->THdef(f->ThIdx(name));
        stored = stored || (d && storedField(*d, f->hdrLen));
    }
    // A run that could write nothing would still end the last one's undo.
    if (map.isEmpty()) {
        ShowProgress(QStringLiteral("Nothing to update: no header shown has a valid expression"), -1);
        return false;
    }
    if (!stored) {
        ShowProgress(QStringLiteral("Nothing to update: no header shown with a valid expression is stored in the "
                                    "trace header"),
                     -1);
        return false;
    }
    return true;
}

void MainWindow::on_btnUpdE_clicked()
{
    if (expuRun.busy()) {
        emit stop_expu();
        return;
    }
    QMap<QString, SeisTrExpr> map;
    if (!updateMap(map) || !mayDropUndo())
        return;
    // The question let events run (a listing that ended may have opened
    // the file again): what is written, and where, is taken afresh.
    if (expuRun.busy() || !updateMap(map))
        return;
    ui->btnUpdE->setIcon(QIcon(QStringLiteral(":/images/stop.png")));
    runMap = map;
    startExprJob(src.sfile, map, ChangeThExprWorker::Update);
    lockForRewrite(true);
    ui->btnUpdE->setEnabled(true);
}

void MainWindow::on_btnUndE_clicked()
{
    SeisFile* f = src.sfile;
    // The undo goes only into the file its rewrite wrote.
    if (expuRun.busy() || !f || !f->Active() || !(idOf(f->fd) == undoOf))
        return;
    startExprJob(f, {}, ChangeThExprWorker::Undo);
    lockForRewrite(true);
}

void MainWindow::x_undo_e(bool begun, int state, qlonglong left)
{
    if (!expuRun.owns(sender()))
        return;
    expuReport = UndoReport{begun, state, left};
}

void MainWindow::x_fin_e(QString mess)
{
    if (!expuRun.owns(sender()))
        return;
    expuRun.settle();
    ui->btnUpdE->setIcon(QIcon(QStringLiteral(":/images/FileSave.png")));
    ShowProgress(mess, -1);
    lockForRewrite(false);
    forgetRowHeader();
    // The worker tells what its undo file holds now. Only a job that began
    // an undo file of its own changes the fields it restores; one that wrote
    // nothing (refused, stopped or failed before its first write) leaves the
    // last undo as it was. An undo that stopped partway keeps the file and
    // Undo, so that a second try after the cause is gone restores the rest.
    const UndoReport end = std::exchange(expuReport, UndoReport());
    if (end.begun) {
        appliedMap = runMap;
        undoLayout = runLayout;
        undoOf = runOf;
    }
    if (end.state == ChangeThExprWorker::UndoNone) {
        ClrUndoE();
    } else if (end.state != ChangeThExprWorker::UndoKept) {
        undoState = end.state;
        undoLeft = end.left;
    }
    ui->btnUndE->setEnabled(undoState != ChangeThExprWorker::UndoNone);
    runMap.clear();
    hdrListDtGrid.update();
    hdrElstDtGrid.update();
}

void MainWindow::ClrUndoE()
{
    forgetRowHeader();
    unlink_q(undoFile);
    undoState = ChangeThExprWorker::UndoNone;
    undoLeft = 0;
    undoLayout = ChangeThExprWorker::Layout();
    undoOf = FileId();
    ui->btnUndE->setEnabled(false);
}

bool MainWindow::mayDropUndo(bool rowAsks)
{
    // Records left only of traces past the end of the file as it is now
    // hold nothing of it.
    if (undoState != ChangeThExprWorker::UndoPartial || undoLeft <= 0)
        return true;
    const QString traces = undoLeft == 1 ? QStringLiteral("1 trace still holds")
                                         : QStringLiteral("%1 traces still hold").arg(undoLeft);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Unfinished Undo"),
                    QStringLiteral("The undo of the last header rewrite stopped partway: %1 rewritten values.\n"
                                   "Discard the undo and go on?")
                        .arg(traces),
                    QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Cancel);
    asking = true;
    rowWhileAsking = false;
    const bool drop = box.exec() == QMessageBox::Discard;
    asking = false;
    if (rowWhileAsking && !rowAsks)
        showOpenFileRow();
    return drop;
}

void MainWindow::setEnabledAllBtns(QWidget* w, bool on)
{
    if (!w)
        return;
    for (QWidget* c : w->findChildren<QWidget*>()) {
        const char* cls = c->metaObject()->className();
        if (std::strcmp(cls, QPushButton::staticMetaObject.className()) == 0 ||
            std::strcmp(cls, QToolButton::staticMetaObject.className()) == 0)
            c->setEnabled(on);
    }
}

void MainWindow::on_btnFirstTr_2_clicked() { hdrElstDtGrid.setCurCell(0, -1); }

void MainWindow::on_btnLastTr_2_clicked() { hdrElstDtGrid.setCurCell(hdrElstDtGrid.rowCount - 1, -1); }

void MainWindow::SetTrEdCurVal()
{
    const QString name = ui->lbElab->text();
    const qint64 row = hdrListDtGrid.curRow;
    const bool byNumber = name == kTraceNo;
    if (byNumber) {
        ui->cbEnval->setEnabled(false);
        ui->btnUpdTrh->setEnabled(false);
    } else {
        ui->cbEnval->setEnabled(true);
    }
    SeisFile* f = src.sfile;
    if (f && f->Active() && row >= 0 && row < f->Nt()) {
        const double cur = f->Rh(row, name);
        ui->edEcval->setText(QString::number(cur, 'g', 6));
        if (!byNumber) {
            bool ok = false;
            const double v = ui->cbEnval->currentText().trimmed().toDouble(&ok);
            ui->btnUpdTrh->setEnabled(ok && v != cur);
        }
    } else {
        ui->edEcval->setText(QString());
        ui->btnUpdTrh->setEnabled(false);
    }
}

void MainWindow::on_cbEnval_editTextChanged(QString) { SetTrEdCurVal(); }

void MainWindow::on_btnUpdTrh_clicked()
{
    const QString text = ui->cbEnval->currentText();
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok)
        return;
    const QString name = ui->lbElab->text();
    const qint64 row = hdrListDtGrid.curRow;
    SeisFile* f = src.sfile;
    if (!f || !f->Active() || row < 0 || row >= f->Nt())
        return;
    // The field would store another value: the text stays to be corrected.
    const TrHdrDef* d = f->THdef(f->ThIdx(name));
    if (d && validCode(d->fmt) && !fmtHolds(d->fmt, v)) {
        QMessageBox::critical(this, QStringLiteral("Error"), misfitText(text.trimmed(), name, d->bytesStr(), d->fmt),
                              QMessageBox::Discard);
        return;
    }
    if (!f->Wh(row, name, v)) {
        writeFailed(QStringLiteral("Cannot Update Trace Header"));
        return;
    }
    SetTrEdCurVal();
    f->cache.Reset();
    f->Invalidate();
    SetHdrDatList();
    SelectTrace(int(row));
    if (ui->cbEnval->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        ui->cbEnval->addItem(text);
}
