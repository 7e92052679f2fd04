/*
 * This dialog moves the band-pass corners, the AGC window and three processing switches between
 * its public fields and its form. show() and FillForm() copy the fields into the form. ReadForm()
 * copies the form back into the fields and refreshes the form only when every text reads. OK and
 * Apply emit changedEvent() only after a successful read, and OK then closes the dialog. The two
 * check-box slots stop AGC and normalisation from being checked together while the user edits.
 */
#include "procparmdialog.h"
#include "ui_procparmdialog.h"

#include <cmath>

#include "util2.h"

namespace {

// A text as the single-precision value the processing uses; a text that is
// not a number, lies beyond the single-precision range or reads as an
// infinity or not-a-number does not read and gives 0.
double readSingle(const QString& text, bool& allRead)
{
    bool ok = false;
    const float v = text.toFloat(&ok);
    // allRead is only ever cleared, never set, so one failed text among the five makes the whole
    // read fail.
    if (!ok || !std::isfinite(v)) {
        allRead = false;
        return 0.0;
    }
    return double(v);
}

} // namespace

ProcParmDialog::ProcParmDialog(QWidget* parent)
    : QDialog(parent), F1(0), F2(0), F3(0), F4(0), agcWin(0), useFilter(false), useAgc(false), useNorm(false),
      ui(new Ui::ProcParmDialog)
{
    ui->setupUi(this);
}

ProcParmDialog::~ProcParmDialog() { delete ui; }

void ProcParmDialog::show()
{
    FillForm();
    QDialog::show();
}

void ProcParmDialog::FillForm()
{
    // AGC takes precedence: when both are set, normalisation is dropped before the boxes are
    // filled.
    if (useAgc && useNorm)
        useNorm = false;
    ui->ckAgc->setChecked(useAgc);
    ui->ckNorm->setChecked(useNorm);
    ui->ckFilt->setChecked(useFilter);
    ui->edF1->setText(Tprintf("%g", F1));
    ui->edF2->setText(Tprintf("%g", F2));
    ui->edF3->setText(Tprintf("%g", F3));
    ui->edF4->setText(Tprintf("%g", F4));
    ui->edAgcw->setText(Tprintf("%g", agcWin));
}

bool ProcParmDialog::ReadForm()
{
    bool all = true;
    F1 = readSingle(ui->edF1->text(), all);
    F2 = readSingle(ui->edF2->text(), all);
    F3 = readSingle(ui->edF3->text(), all);
    F4 = readSingle(ui->edF4->text(), all);
    agcWin = readSingle(ui->edAgcw->text(), all);
    useAgc = ui->ckAgc->isChecked();
    useNorm = ui->ckNorm->isChecked();
    useFilter = ui->ckFilt->isChecked();
    if (useAgc && useNorm)
        useNorm = false;
    // The form is refilled only on success, so a text that did not read stays visible for
    // correction even though its field already holds 0.
    if (all)
        FillForm();
    return all;
}

void ProcParmDialog::on_okButton_pressed()
{
    if (!ReadForm())
        return;
    emit changedEvent();
    close();
}

void ProcParmDialog::on_applyButton_pressed()
{
    if (ReadForm())
        emit changedEvent();
}

void ProcParmDialog::on_closeButton_pressed() { close(); }

void ProcParmDialog::on_ckAgc_toggled(bool on)
{
    // Checking AGC clears normalisation; the matching slot below does the reverse.
    if (on && ui->ckNorm->isChecked())
        ui->ckNorm->setChecked(false);
}

void ProcParmDialog::on_ckNorm_toggled(bool on)
{
    if (on && ui->ckAgc->isChecked())
        ui->ckAgc->setChecked(false);
}
