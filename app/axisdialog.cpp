/*
 * Lets the user choose, in drawing order, the header names drawn for axisSet's current key, and
 * set the time step and time-line switch. FillForm loads the stored list into selNames and
 * selGrid, and lists the current header set's unchosen definitions in aviGrid. The button slots
 * move and reorder names, marking changed. Apply reads selGrid back into selNames, stores it under
 * the current key and emits changedEvent.
 */
#include "axisdialog.h"
#include "ui_axisdialog.h"

#include <QHeaderView>

#include "gridhost.h"
#include "hdrdef.h"
#include "mystringtable.h"

namespace {

// Column and row headers are hidden, so each grid shows only its cells.
void hostGrid(MyStringTable* grid, QWidget* host)
{
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    hostAlone(grid, host);
}

} // namespace

AxisDialog::AxisDialog(QWidget* parent)
    : QDialog(parent), selGrid(nullptr), aviGrid(nullptr), defs(nullptr), axisSet(nullptr), timeStep(0),
      timeLines(false), changed(false), ui(new Ui::AxisDialog)
{
    ui->setupUi(this);
    selGrid = new MyStringTable(ui->selHdrsBox);
    selGrid->setColCount(1, true);
    selGrid->setRowCount(0, true);
    aviGrid = new MyStringTable(ui->aviHdrsBox);
    aviGrid->setColCount(2, true);
    aviGrid->setRowCount(0, true);
    aviGrid->setColWidth(0, 80);
    aviGrid->setColWidth(1, 0);
    hostGrid(selGrid, ui->selHdrsBox);
    hostGrid(aviGrid, ui->aviHdrsBox);
}

AxisDialog::~AxisDialog() { delete ui; }

void AxisDialog::show()
{
    FillForm();
    QDialog::show();
}

void AxisDialog::FillForm()
{
    changed = false;
    // Without an axis set the form starts empty; with one, indexing by curKey gives a key without
    // a list an empty one, which then stays in the map.
    selNames = axisSet ? axisSet->lists[axisSet->curKey] : CkList();
    defs = TraceHdrsSet.listFor(TraceHdrsSet.curKey);
    FillAviGrid();
    selGrid->setRowCount(int(selNames.size()), true);
    for (int k = 0; k < selNames.size(); ++k)
        selGrid->setCell(k, 0, selNames.at(k));
    ui->dTCbx->setEditText(QString::number(timeStep));
    ui->ckTimLines->setChecked(timeLines);
}

// Rebuilt from the definitions each time, so a name taken off the chosen list returns at its place
// among them: with defs A, B, C and B chosen, the rows are A and C.
void AxisDialog::FillAviGrid()
{
    QList<const TrHdrDef*> kept;
    if (defs)
        for (const TrHdrDef& d : std::as_const(defs->list))
            if (!selNames.contains(d.name))
                kept.append(&d);
    aviGrid->setRowCount(int(kept.size()), true);
    for (int k = 0; k < kept.size(); ++k) {
        aviGrid->setCell(k, 0, kept[k]->name);
        aviGrid->setCell(k, 1, kept[k]->desc);
    }
}

void AxisDialog::on_addBtn_pressed()
{
    const int r = aviGrid->curRow();
    if (r < 0)
        return;
    const QString name = aviGrid->Cell(r, 0);
    const int n = selGrid->RowCount();
    selGrid->setRowCount(n + 1, true);
    selGrid->setCell(n, 0, name);
    selNames.append(name);
    // The name leaves the available grid, so it cannot be added twice.
    aviGrid->delRow(r, true);
    changed = true;
}

void AxisDialog::on_delBtn_clicked()
{
    const int r = selGrid->curRow();
    if (r < 0)
        return;
    // Drops every copy of the name; the rebuild then lists it as available again.
    selNames.removeAll(selGrid->Cell(r, 0));
    selGrid->delRow(r, true);
    FillAviGrid();
    changed = true;
}

void AxisDialog::on_dellAllBtn_clicked()
{
    if (selNames.isEmpty())
        return;
    selNames.clear();
    selGrid->setRowCount(0, true);
    FillAviGrid();
    changed = true;
}

void AxisDialog::on_upBtn_clicked()
{
    const int r = selGrid->curRow();
    if (r <= 0 || r >= selGrid->RowCount())
        return;
    const QString above = selGrid->Cell(r - 1, 0);
    selGrid->setCell(r - 1, 0, selGrid->Cell(r, 0));
    selGrid->setCell(r, 0, above);
    // The cursor follows the moved name, so pressing again keeps moving it: from row 2 it goes to
    // row 1.
    selGrid->setCurCell(r - 1, 0);
    changed = true;
}

void AxisDialog::on_downBtn_clicked()
{
    const int r = selGrid->curRow();
    if (r < 0 || r >= selGrid->RowCount() - 1)
        return;
    const QString below = selGrid->Cell(r + 1, 0);
    selGrid->setCell(r + 1, 0, selGrid->Cell(r, 0));
    selGrid->setCell(r, 0, below);
    selGrid->setCurCell(r + 1, 0);
    changed = true;
}

void AxisDialog::on_dTCbx_editTextChanged(QString)
{
    bool ok = false;
    const int v = ui->dTCbx->currentText().toInt(&ok, 10);
    // The time axis and the time lines advance by the step: one of 0 or
    // below would never end them, so it does not read.
    if (ok && v > 0 && v != timeStep) {
        timeStep = v;
        changed = true;
    }
}

void AxisDialog::on_ckTimLines_toggled(bool on)
{
    timeLines = on;
    changed = true;
}

void AxisDialog::on_applyButton_pressed()
{
    if (!changed)
        return;
    // The grid, not selNames, holds the order after up and down moves, so the list is read back
    // from it.
    selNames.clear();
    for (int k = 0; k < selGrid->RowCount(); ++k)
        selNames.append(selGrid->Cell(k, 0));
    if (axisSet)
        axisSet->lists[axisSet->curKey] = selNames;
    // Emitted even without an axis set, so the caller still rereads the step and switch.
    emit changedEvent();
}

void AxisDialog::on_okButton_pressed()
{
    // OK stores before closing; the close button only closes.
    on_applyButton_pressed();
    close();
}

void AxisDialog::on_closeButton_pressed() { close(); }
