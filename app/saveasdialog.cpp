/*
 * This dialog exports the open SeisFile. It lists the file's header definitions, fills the time
 * and trace limits from the file, and reads them back as integers. It then hands them, with the
 * chosen header and output path, to a SaveAsWorker started through startJob. While the job runs,
 * the save button shows a stop icon and a second press emits stop(). x_progr and x_fin carry the
 * job's progress and final message back, and x_fin resets the button and the progress bar.
 * Destroying the dialog during a run also emits stop().
 */
#include "saveasdialog.h"

#include "ui_saveasdialog.h"

#include "hdrdef.h"
#include "mystringtable.h"
#include "seisfile.h"
#include "jobs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QPalette>

SaveAsDialog::SaveAsDialog(QWidget* parent) : QDialog(parent), ui(new Ui::SaveAsDialog)
{
    ui->setupUi(this);
    hdrList = new MyStringTable(ui->hdrBox);
    ui->hdrBox->layout()->addWidget(hdrList);
    hdrList->setRowCount(0, false);
    hdrList->setColCount(2, true);
    hdrList->verticalHeader()->hide();
    hdrList->setColLabel(0, QStringLiteral("Name"));
    hdrList->setColLabel(1, QStringLiteral("Description"));
    hdrList->setColWidth(0, 60);
    hdrList->setColWidth(1, 0);
    connect(hdrList, &MyStringTable::rowEvent, this, &SaveAsDialog::hdrListEvent);
}

SaveAsDialog::~SaveAsDialog()
{
    if (running)
        emit stop();
    delete ui;
}

void SaveAsDialog::show()
{
    // The dialog is shown first, then filled. Both fills tolerate a null sfile, which leaves the
    // list empty and the limit texts unchanged.
    QDialog::show();
    FillHdrListGrid();
    FillLimits();
}

void SaveAsDialog::FillHdrListGrid()
{
    // A null sfile gives 0 rows.
    const int n = sfile ? sfile->ThCount() : 0;
    hdrList->setRowCount(n, false);
    for (int r = 0; r < n; ++r) {
        const TrHdrDef* d = sfile->THdef(r);
        hdrList->setCell(r, 0, d ? d->name : QString());
        hdrList->setCell(r, 1, d ? d->desc : QString());
    }
    hdrList->setRowCount(n, true);
}

// Seconds become whole milliseconds, truncated toward zero: 1.2345 s gives "1234".
QString SaveAsDialog::tmText(double seconds) const { return QString::number(qint64(seconds * 1000)); }

void SaveAsDialog::FillLimits()
{
    // An empty index field takes the first header name, cell (0,0).
    if (ui->edIdx->text().isEmpty())
        ui->edIdx->setText(hdrList->Cell(0, 0));
    const bool tmAll = ui->ckTmAll->isChecked();
    // With "all times" checked, the fields take the file's full time range and are disabled.
    // Unchecked, they are enabled and keep their text.
    if (tmAll && sfile) {
        ui->edTmMin->setText(tmText(sfile->Tmin()));
        ui->edTmMax->setText(tmText(sfile->Tmax()));
    }
    for (QWidget* w : {static_cast<QWidget*>(ui->edTmMin), static_cast<QWidget*>(ui->edTmMax),
                       static_cast<QWidget*>(ui->btnTmMin), static_cast<QWidget*>(ui->btnTmMax)})
        w->setEnabled(!tmAll);
    const bool trAll = ui->ckTrAll->isChecked();
    if (trAll && sfile) {
        // The trace range becomes 1 to Nt with step 0. The worker treats any step below 2 as every
        // trace.
        ui->edTrMin->setText(QStringLiteral("1"));
        ui->edTrMax->setText(QString::number(sfile->Nt()));
        ui->edTrStp->setText(QStringLiteral("0"));
    }
    for (QWidget* w : {static_cast<QWidget*>(ui->edTrMin), static_cast<QWidget*>(ui->edTrMax),
                       static_cast<QWidget*>(ui->edTrStp), static_cast<QWidget*>(ui->btnTrMin),
                       static_cast<QWidget*>(ui->btnTrMax), static_cast<QWidget*>(ui->btnTrStp)})
        w->setEnabled(!trAll);
}

void SaveAsDialog::on_ckTrAll_clicked() { FillLimits(); }
void SaveAsDialog::on_ckTmAll_clicked() { FillLimits(); }
void SaveAsDialog::on_btnTrMin_clicked() { ui->edTrMin->setText(QStringLiteral("1")); }

void SaveAsDialog::on_btnTrMax_clicked()
{
    if (sfile)
        ui->edTrMax->setText(QString::number(sfile->Nt()));
}

void SaveAsDialog::on_btnTrStp_clicked() { ui->edTrStp->setText(QStringLiteral("0")); }

void SaveAsDialog::on_btnTmMin_clicked()
{
    if (sfile)
        ui->edTmMin->setText(tmText(sfile->Tmin()));
}

void SaveAsDialog::on_btnTmMax_clicked()
{
    if (sfile)
        ui->edTmMax->setText(tmText(sfile->Tmax()));
}

void SaveAsDialog::hdrListEvent(int row, int mode)
{
    // A row picked in the header list sets the index header only while the first tab is current.
    if (mode == RowSelected && ui->tabNumExp->currentIndex() == 0)
        ui->edIdx->setText(hdrList->Cell(row, 0));
}

// The text is parsed in base 10 and coloured red on failure, black otherwise. ok is only ever
// cleared, so all five fields are checked and coloured even after a failure.
int SaveAsDialog::ReadTxt(QLineEdit* ed, bool& ok)
{
    bool good = false;
    const int v = ed->text().toInt(&good, 10);
    QPalette pal = ed->palette();
    pal.setColor(QPalette::Text, good ? Qt::black : Qt::red);
    ed->setPalette(pal);
    if (!good) {
        ok = false;
        return 0;
    }
    return v;
}

void SaveAsDialog::on_btnSave_clicked()
{
    if (running) {
        emit stop();
        return;
    }
    if (!sfile || !sfile->Active())
        return;
    bool ok = true;
    const int tmMin = ReadTxt(ui->edTmMin, ok);
    const int tmMax = ReadTxt(ui->edTmMax, ok);
    const int trMin = ReadTxt(ui->edTrMin, ok);
    const int trMax = ReadTxt(ui->edTrMax, ok);
    const int trStep = ReadTxt(ui->edTrStp, ok);
    // Combo index 0, or no selection, gives format code 5; any other entry gives 1.
    const int format = ui->cbFormat->currentIndex() <= 0 ? 5 : 1;
    if (!ok) {
        ui->edMess->setText(QStringLiteral("Parameter error"));
        return;
    }
    ui->edMess->setText(QString());
    // "All Traces" means every trace, whatever header the choice was made by.
    const TrHdrDef* first = sfile->THdef(0);
    // The first definition's name maps to index 0 in the worker, which then copies by trace number
    // rather than by header value.
    const QString selHdr = ui->ckTrAll->isChecked() && first ? first->name : ui->edIdx->text();
    const QString out = QFileDialog::getSaveFileName(this, QStringLiteral("Save File As"),
                                                     saveDir ? *saveDir : QString(),
                                                     QStringLiteral("SEG-Y File (*.sgy)"));
    if (out.isEmpty())
        return;
    const bool rev = ui->ckRev->isChecked();
    // The folder of the chosen file becomes the starting folder for the next save.
    if (saveDir)
        *saveDir = QFileInfo(out).absolutePath();
    ui->btnSave->setIcon(QIcon(QStringLiteral(":/images/stop.png")));
    // running is set before the job starts, so any later press on the save button emits stop()
    // instead of starting a second job.
    running = true;

    SaveAsWorker* worker = new SaveAsWorker(sfile, out, selHdr, trMin, trMax, trStep, tmMin, tmMax, format, rev);
    startJob(worker, this, &SaveAsDialog::stop, &SaveAsDialog::x_progr, &SaveAsDialog::x_fin);
}

void SaveAsDialog::on_btnClose_clicked() { close(); }

// A negative percentage is shown as 0.
void SaveAsDialog::ShowProgress(QString, int pers) { ui->progressBar->setValue(pers < 0 ? 0 : pers); }

void SaveAsDialog::x_progr(int pers, QString mess) { ShowProgress(mess, pers); }

void SaveAsDialog::x_fin(QString mess)
{
    running = false;
    ui->btnSave->setIcon(QIcon(QStringLiteral(":/images/FileSave.png")));
    ui->progressBar->setValue(0);
    ui->edMess->setText(mess);
}
