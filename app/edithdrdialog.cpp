/*
 * Edits one set's user-defined header definitions in a grid kept apart from TraceHdrsSet. show and
 * the set chooser fill hdrGrid with the set's user definitions and insGrid with its built-in ones.
 * Selecting a row loads it into the edit fields, and any typing there enters an editing state that
 * Update writes back into the row or Reset undoes. Apply then rebuilds the set's list from its
 * built-in entries followed by every grid row. A row keeps the byte position as the tag of column
 * 0, the format code as the tag of column 1 and the expression text as data of column 1; the
 * filling flag marks the dialog's own writes so they are not taken as edits.
 */
#include "edithdrdialog.h"
#include "ui_edithdrdialog.h"

#include <QHeaderView>

#include "gridhost.h"
#include "hdrdef.h"
#include "mystringtable.h"
#include "seistrexpr.h"
#include "util2.h"

namespace {

// Index of "Expression" in the format chooser; the seven value formats come
// first, in the program-wide order of _fcode.
const int kExprIndex = 7;

// Chooser index of a value-format code, -1 when it is none of the seven.
int formatIndex(long code)
{
    for (int k = 0; k < 7; ++k)
        if (_fcode[k] == code)
            return k;
    // Callers pass this straight to QComboBox::setCurrentIndex, where -1 means no current item.
    return -1;
}

void setupGrid(MyStringTable* grid, QWidget* host)
{
    grid->setColCount(2, true);
    grid->setRowCount(0, true);
    grid->setColLabel(0, "Name");
    grid->setColLabel(1, "Description");
    grid->setColWidth(0, 65);
    grid->setColWidth(1, 0);
    grid->verticalHeader()->hide();
    hostAlone(grid, host);
}

// The definitions of a set that belong to a grid (built-in or the user's),
// one row each, in the list's order.
void fillGrid(MyStringTable* grid, int key, bool builtIn)
{
    // std::as_const keeps the lookup on the const path, so reading the shared Qt container never
    // detaches (copies) it.
    const auto& sets = std::as_const(TraceHdrsSet.sets);
    const auto it = sets.constFind(key);
    QList<const TrHdrDef*> rows;
    if (it != sets.cend())
        for (const TrHdrDef& d : it->list)
            if ((d.origin == 0) == builtIn)
                rows.append(&d);
    grid->setRowCount(int(rows.size()), true);
    for (int row = 0; row < rows.size(); ++row) {
        const TrHdrDef& d = *rows[row];
        grid->setCell(row, 0, d.name);
        grid->setCell(row, 1, d.desc);
        grid->setTag(row, 0, d.pos);
        grid->setTag(row, 1, d.fmt);
        // An empty expression string marks a stored field; loadRow and on_txtExpr_textChanged then
        // choose the format from tag 1 instead.
        grid->setData(row, 1, d.expr.ExprString());
    }
}

} // namespace

EditHdrDialog::EditHdrDialog(QWidget* parent)
    : QDialog(parent), hdrGrid(nullptr), insGrid(nullptr), changed(false), filling(false), curSet(1),
      ui(new Ui::EditHdrDialog)
{
    ui->setupUi(this);
    curSet = 1;
    ui->lbErr->setText("");

    // filling is set while the chooser is filled, so the index changes that addItem causes do not
    // count as user input.
    filling = true;
    ui->cbForm->clear();
    for (int k = 0; k < 7; ++k)
        ui->cbForm->addItem(_fname[k]);
    ui->cbForm->addItem("Expression");
    filling = false;

    hdrGrid = new MyStringTable(ui->hdrsBox);
    insGrid = new MyStringTable(ui->frmHdrs);
    setupGrid(hdrGrid, ui->hdrsBox);
    setupGrid(insGrid, ui->frmHdrs);

    // Starts unchanged: Close shows, Apply and Discard are hidden and the set chooser is enabled.
    setChanged(false);
    // Update and Reset show only in the editing state that setEditing enters.
    ui->btnUpdate->hide();
    ui->btnReset->hide();
    // Only hdrGrid reports row events; insGrid is read by the insert button through its current
    // row.
    connect(hdrGrid, &MyStringTable::rowEvent, this, &EditHdrDialog::hdrTabEvent);
    enableEdit(true);
}

EditHdrDialog::~EditHdrDialog() { delete ui; }

void EditHdrDialog::show()
{
    // Set keys start at 1 and chooser items at 0, so key 2 is item 1. A real index change also
    // runs on_cbSet_currentIndexChanged, which fills both grids; the fills below cover an
    // unchanged index. The edit row is read before the refill so it can be made current again.
    curSet = TraceHdrsSet.curKey;
    ui->cbSet->setCurrentIndex(curSet - 1);
    const int r = editRow();
    FillHdrGrid();
    FillInsGrid();
    if (r > 0)
        hdrGrid->setCurCell(r, 0);
    QDialog::show();
}

void EditHdrDialog::setChanged(bool b)
{
    // While changes are pending the set chooser is disabled, so switching sets cannot drop
    // unapplied rows, and Apply and Discard take Close's place.
    changed = b;
    ui->cbSet->setEnabled(!b);
    ui->btnApply->setVisible(b);
    ui->btnDiscard->setVisible(b);
    ui->btnClose->setVisible(!b);
}

void EditHdrDialog::enableEdit(bool b)
{
    ui->edName->setEnabled(b);
    ui->edDesc->setEnabled(b);
    ui->edPos->setEnabled(b);
    ui->cbForm->setEnabled(b);
    ui->txtExpr->setEnabled(b);
}

void EditHdrDialog::onUserInput()
{
    // Writes made by loadRow (filling set) and typing while no row is selected do not enter
    // editing.
    if (filling || editRow() < 0)
        return;
    setEditing(true);
}

// Enters the editing state, or leaves it for the changed or unchanged state
// it came from.
void EditHdrDialog::setEditing(bool on)
{
    // While editing, the grid and Apply, Discard and Close are disabled, so the edited row cannot
    // change and nothing is applied or closed before Update or Reset. Visibility is left to
    // setChanged, so leaving editing restores whichever of these buttons the changed state shows.
    ui->btnUpdate->setVisible(on);
    ui->btnReset->setVisible(on);
    hdrGrid->setEnabled(!on);
    ui->btnApply->setEnabled(!on);
    ui->btnDiscard->setEnabled(!on);
    ui->btnClose->setEnabled(!on);
}

int EditHdrDialog::findrow(QString name)
{
    // Exact, case-sensitive match on the name column; the first match wins.
    for (int k = 0; k < hdrGrid->RowCount(); ++k)
        if (hdrGrid->Cell(k, 0) == name)
            return k;
    return -1;
}

void EditHdrDialog::FillHdrGrid() { fillGrid(hdrGrid, curSet, false); }

void EditHdrDialog::FillInsGrid() { fillGrid(insGrid, curSet, true); }

// The row whose values the fields hold: the grid's current row when it is
// also selected. Focus coming back to the grid makes its first row current
// without selecting or loading it; edits must not go there.
int EditHdrDialog::editRow() const
{
    // Gives -1 while hdrGrid does not exist yet, as during construction.
    const int r = hdrGrid ? hdrGrid->curRow() : -1;
    if (r < 0 || !hdrGrid->selectionModel()->isRowSelected(r, QModelIndex()))
        return -1;
    return r;
}

void EditHdrDialog::loadRow(int row)
{
    // Out-of-range rows, -1 included, are ignored.
    if (row < 0 || row >= hdrGrid->RowCount())
        return;
    // filling keeps the writes below from counting as input and from re-choosing the format
    // through on_txtExpr_textChanged.
    filling = true;
    ui->edName->setText(hdrGrid->Cell(row, 0));
    ui->edDesc->setText(hdrGrid->Cell(row, 1));
    ui->edPos->setText(QString::number(hdrGrid->Tag(row, 0)));
    const QString expr = hdrGrid->Data(row, 1);
    // A row with an expression shows Expression; otherwise its stored code picks the item, e.g.
    // the code held in _fcode[3] selects item 3.
    ui->cbForm->setCurrentIndex(expr.isEmpty() ? formatIndex(hdrGrid->Tag(row, 1)) : kExprIndex);
    ui->txtExpr->setPlainText(expr);
    ui->btnDelItem->setEnabled(true);
    filling = false;
}

void EditHdrDialog::hdrTabEvent(int row, int mode)
{
    // Only a selection loads the fields; every other row event mode is ignored.
    if (mode == RowSelected)
        loadRow(row);
}

void EditHdrDialog::on_btnAddItem_clicked()
{
    QString name;
    // The first free name new1, new2, ... is taken; when every name up to new99998 is in use,
    // nothing is added.
    for (int j = 1; j <= 99998; ++j) {
        const QString n = QString::asprintf("new%d", j);
        if (findrow(n) < 0) {
            name = n;
            break;
        }
    }
    if (name.isEmpty())
        return;
    const int row = hdrGrid->RowCount();
    hdrGrid->setRowCount(row + 1, true);
    hdrGrid->setCell(row, 0, name);
    hdrGrid->setCell(row, 1, name);
    // A new row starts at byte position 1 with format code 2 and no expression.
    hdrGrid->setTag(row, 0, 1);
    hdrGrid->setTag(row, 1, 2);
    hdrGrid->setData(row, 1, "");
    hdrGrid->setCurCell(row, 0);
    // The grid now differs from the set, so Apply and Discard appear.
    setChanged(true);
}

void EditHdrDialog::on_btnDelItem_clicked()
{
    const int r = editRow();
    if (r < 0)
        return;
    // The current row moves to r + 1 of the shortened grid, or to its last row: deleting row 1 of
    // 5 makes row 2 current, and deleting row 4 of 5 makes row 3 current.
    hdrGrid->delRow(r, true);
    const int n = hdrGrid->RowCount();
    if (n > 0)
        hdrGrid->setCurCell(r + 1 < n ? r + 1 : n - 1, 0);
    setChanged(true);
}

void EditHdrDialog::on_btnUpdate_clicked()
{
    const int r = editRow();
    if (r < 0)
        return;
    const QString name = ui->edName->text().trimmed();
    const int d = findrow(name);
    // The edited row may keep its own name (d == r) but may not take another row's.
    if (d != -1 && d != r) {
        ui->lbErr->setText("Duplicate item name");
        return;
    }
    const QString desc = ui->edDesc->text().trimmed();
    const QString expr = ui->txtExpr->toPlainText().trimmed();
    // An empty expression means a stored field; a non-empty one must parse without error.
    if (!expr.isEmpty() && SeisTrExpr(expr).Error()) {
        ui->lbErr->setText("Bad expression");
        return;
    }
    const int i = ui->cbForm->currentIndex();
    int fmt = -1, size = -1;
    // Only the seven value formats give a size, taken as the code's last digit (a code ending in 4
    // gives 4 bytes); Expression leaves fmt and size at -1.
    if (i >= 0 && i < 7) {
        fmt = _fcode[i];
        size = fmt % 10;
    }
    bool ok = false;
    const int pos = ui->edPos->text().toInt(&ok, 10);
    const int hdrLen = curSet == 2 ? 256 : 240;
    // The sum is formed in long long so a huge position cannot overflow it. The field must end
    // within the header: with 240 bytes and a 4-byte format, positions 1 to 237 pass and 238 fails
    // (238 + 4 - 1 = 241).
    if (!ok || pos <= 0 || (long long)pos + size - 1 > hdrLen) {
        ui->lbErr->setText("Illegal Position value");
        return;
    }
    ui->lbErr->setText("");
    hdrGrid->setCell(r, 0, name);
    hdrGrid->setCell(r, 1, desc);
    hdrGrid->setTag(r, 0, pos);
    hdrGrid->setTag(r, 1, fmt);
    hdrGrid->setData(r, 1, expr);
    // Editing ends first, then the changed state shows Apply and Discard, now enabled again.
    setEditing(false);
    setChanged(true);
}

void EditHdrDialog::on_btnReset_clicked()
{
    const int r = editRow();
    if (r < 0)
        return;
    // Reloads the row's values over the edits; loadRow sets filling, so the reload does not
    // re-enter editing.
    loadRow(r);
    setEditing(false);
    ui->lbErr->setText("");
}

void EditHdrDialog::on_btnApply_clicked()
{
    if (!changed)
        return;
    // Jobs running in the background read the definitions they copied at
    // their start, so the set's list can be replaced here in place.
    TrHdrDefList& target = TraceHdrsSet.sets[curSet];
    // The new list keeps the set's built-in definitions in their order and puts the grid rows
    // after them, each marked origin 1.
    TrHdrDefList fresh;
    for (const TrHdrDef& d : std::as_const(target.list))
        if (d.origin == 0)
            fresh.append(d);
    for (int row = 0; row < hdrGrid->RowCount(); ++row) {
        TrHdrDef d;
        d.name = hdrGrid->Cell(row, 0);
        d.desc = hdrGrid->Cell(row, 1);
        d.origin = 1;
        d.pos = int(hdrGrid->Tag(row, 0));
        d.fmt = int(hdrGrid->Tag(row, 1));
        d.expr.setExprString(hdrGrid->Data(row, 1));
        fresh.append(d);
    }
    target.list = fresh.list;
    target.index = fresh.index;
    target.kind = curSet;
    // Sent only after the set holds the new list, so a receiver reads the applied definitions.
    emit changedEvent();
    setChanged(false);
}

void EditHdrDialog::on_btnDiscard_clicked()
{
    // Refilling from the set drops every unapplied row; insGrid is not refilled, since nothing
    // here changes it.
    FillHdrGrid();
    setChanged(false);
}

void EditHdrDialog::on_btnClose_clicked() { close(); }

void EditHdrDialog::on_insBtn_clicked()
{
    const int r = insGrid->curRow();
    if (r < 0)
        return;
    // Inserts H(position,format) from the chosen built-in row's tags at the cursor, e.g. position
    // 9 with code 2 gives H(9,2); the text change then runs on_txtExpr_textChanged.
    ui->txtExpr->insertPlainText(QString::asprintf("H(%ld,%ld)", insGrid->Tag(r, 0), insGrid->Tag(r, 1)));
}

void EditHdrDialog::on_cbSet_currentIndexChanged(int i)
{
    // Chooser item i holds set key i + 1.
    curSet = i + 1;
    FillHdrGrid();
    FillInsGrid();
}

void EditHdrDialog::on_tabMode_currentChanged(int i)
{
    ui->hdrsBox->setTitle(i == 0 ? "Select Header to edit" : "Insert Header to expression");
}

void EditHdrDialog::on_edName_textChanged(QString) { onUserInput(); }
void EditHdrDialog::on_edDesc_textChanged(QString) { onUserInput(); }
void EditHdrDialog::on_edPos_textChanged(QString) { onUserInput(); }

void EditHdrDialog::on_txtExpr_textChanged()
{
    // Emptying the expression returns the chooser to the row's stored format; any text selects
    // Expression and at once shows whether it parses. The chooser change also reaches onUserInput
    // through on_cbForm_currentIndexChanged, so editing starts either way.
    const int r = editRow();
    if (filling || r < 0)
        return;
    const QString text = ui->txtExpr->toPlainText().trimmed();
    if (text.isEmpty()) {
        ui->cbForm->setCurrentIndex(formatIndex(hdrGrid->Tag(r, 1)));
    } else {
        ui->lbErr->setText(SeisTrExpr(text).Error() ? "Bad expression" : "");
        ui->cbForm->setCurrentIndex(kExprIndex);
    }
    onUserInput();
}

// A format chosen alone is an edit like the other fields: without this the
// choice would be dropped by the next row change.
void EditHdrDialog::on_cbForm_currentIndexChanged(int) { onUserInput(); }

void EditHdrDialog::on_cbSet_editTextChanged(QString) { onUserInput(); }
