/*
 * Implements a string grid widget whose rows, columns and cells live in the table's own vectors
 * and reach a QTableView through a table model, a styled delegate and a custom horizontal header.
 * The model answers the view's queries by reading MyStringTable's storage, and writes edits back
 * into that storage. The table's setters for text, colour, check state and labels go through the
 * model, so dataChanged and headerDataChanged reach the view. The delegate can paint its own
 * selection colour and drop the focus frame, and the header paints a per-column background over
 * the styled section. Row and column counts change inside beginReset/endReset brackets, and column
 * widths are recomputed from the widget width on each resize and each width change.
 */
#include "mystringtable.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------- model

MyStringTableModel::MyStringTableModel(MyStringTable* t) : QAbstractTableModel(t), table(t) {}

// The parent index is ignored because the table is flat; both counts are the sizes of the table's
// row and column vectors.
int MyStringTableModel::rowCount(const QModelIndex&) const { return table->RowCount(); }

int MyStringTableModel::columnCount(const QModelIndex&) const { return table->ColCount(); }

// Returns a writable cell, or null outside the table. Going through cellFor grows the row's cell
// vector on first use, so this allocates even when setData then rejects the role.
MyStringTableCell* MyStringTableModel::cellAt(const QModelIndex& index) const
{
    if (!index.isValid() || !table->inside(index.row(), index.column()))
        return nullptr;
    return &table->cellFor(index.row(), index.column());
}

// Reads go through cellOf, which never allocates. Display and edit text comes from Cell(), so a
// connected cellDataRequest receiver supplies the text in place of the stored one. Check state is
// offered only in check-box columns, and alignment only once one has been set, so the view
// otherwise uses its own defaults.
QVariant MyStringTableModel::data(const QModelIndex& index, int role) const
{
    const int r = index.row(), c = index.column();
    if (!index.isValid() || !table->inside(r, c))
        return QVariant();
    const MyStringTableCell* cell = &table->cellOf(r, c);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return table->Cell(r, c);
    case Qt::DecorationRole:
        // The icon is shown only while imgName is non-empty; setImgIcon stores a marker name so
        // that an icon given directly also shows.
        return cell->imgName.isEmpty() ? QVariant() : QVariant(cell->icon);
    case Qt::BackgroundRole:
        return cell->color.isValid() ? QVariant(cell->color) : QVariant();
    case Qt::CheckStateRole:
        return table->cols[c].chkbx ? QVariant(table->Check(r, c)) : QVariant();
    case Qt::TextAlignmentRole:
        return table->cols[c].align ? QVariant(int(table->cols[c].align)) : QVariant();
    default:
        return QVariant();
    }
}

// Only an edit-role write of a different text raises the table's text-changed flag and signal;
// display-role writes store the text silently. Every handled role ends in dataChanged for that one
// cell, even when the value was unchanged, so the cell is always repainted.
bool MyStringTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    MyStringTableCell* cell = cellAt(index);
    if (!cell)
        return false;
    switch (role) {
    case Qt::EditRole: {
        const QString s = value.toString();
        if (s != cell->text) {
            cell->text = s;
            table->setTextChanged(true);
        }
        break;
    }
    case Qt::DisplayRole:
        cell->text = value.toString();
        break;
    case Qt::BackgroundRole: {
        const QColor c = value.value<QColor>();
        if (c != cell->color)
            cell->color = c;
        break;
    }
    case Qt::CheckStateRole:
        // Stored as a plain int: mousePressEvent toggles between 0 and 2, Qt's Unchecked and
        // Checked values.
        cell->check = value.toInt();
        break;
    default:
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

// Display and background roles are served from the column or row record when the section is in
// range. Any other role, or a section out of range, falls back to the base class.
QVariant MyStringTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole || role == Qt::BackgroundRole) {
        QString label;
        QColor bg;
        bool found = false;
        if (orientation == Qt::Horizontal && section >= 0 && section < table->ColCount()) {
            label = table->cols[section].label;
            bg = table->cols[section].labelBg;
            found = true;
        } else if (orientation == Qt::Vertical && section >= 0 && section < table->RowCount()) {
            label = table->rows[section].label;
            bg = table->rows[section].labelBg;
            found = true;
        }
        if (found) {
            if (role == Qt::DisplayRole)
                return label;
            // An invalid colour is no colour at all: let the style paint the section.
            return bg.isValid() ? QVariant(bg) : QVariant();
        }
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Writes the label or the background into the column or row record chosen by orientation. Other
// roles and out-of-range sections are refused with false. A value that cannot convert to a string
// clears the label, and headerDataChanged covers just that one section.
bool MyStringTableModel::setHeaderData(int section, Qt::Orientation orientation,
                                       const QVariant& value, int role)
{
    if (role != Qt::DisplayRole && role != Qt::BackgroundRole)
        return false;
    QString* label = nullptr;
    QColor* bg = nullptr;
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= table->ColCount())
            return false;
        label = &table->cols[section].label;
        bg = &table->cols[section].labelBg;
    } else {
        if (section < 0 || section >= table->RowCount())
            return false;
        label = &table->rows[section].label;
        bg = &table->rows[section].labelBg;
    }
    if (role == Qt::BackgroundRole)
        *bg = value.value<QColor>();
    else
        *label = value.canConvert<QString>() ? value.toString() : QString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags MyStringTableModel::flags(const QModelIndex& index) const
{
    // Check boxes are never user-checkable here: the table toggles them
    // itself on a press anywhere in the cell.
    if (index.isValid() && (table->CellEdit(index.row(), index.column()) || table->ColEdit(index.column())))
        return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
    // A cell that neither its own flag nor its column's flag makes editable gets the base class
    // flags, which do not include ItemIsEditable.
    return QAbstractTableModel::flags(index);
}

// ---------------------------------------------------------------- delegate

MyStringTableDelegate::MyStringTableDelegate(MyStringTable* t) : QStyledItemDelegate(t), table(t) {}

// When a selection colour is set, the style paints the cell as unselected and the colour is then
// filled over the cell rect. Because that fill is solid, the cell's text and icon show through
// only if the colour has some transparency.
void MyStringTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QColor sel = table->SelColor();
    // The selected state is saved first because opt's flag is cleared before painting, yet that
    // state still decides the fill afterwards.
    const bool selected = opt.state & QStyle::State_Selected;
    if (sel.isValid() && selected)
        opt.state &= ~QStyle::State_Selected;
    if (table->HideFoc() && (opt.state & QStyle::State_HasFocus))
        opt.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, opt, index);
    if (sel.isValid() && selected)
        painter->fillRect(option.rect, QBrush(sel, Qt::SolidPattern));
}

// ---------------------------------------------------------------- header

MyHeaderView::MyHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
}

// The background is read before painting. The base paint runs inside save/restore so that its
// painter state does not carry into the fill. The fill then covers the whole section, so the label
// shows only through a translucent colour, such as the one setColLabBg sets for a single column.
void MyHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    QColor bg;
    if (model())
        bg = model()->headerData(logicalIndex, Qt::Horizontal, Qt::BackgroundRole).value<QColor>();
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (bg.isValid())
        painter->fillRect(rect, QBrush(bg, Qt::SolidPattern));
}

// ---------------------------------------------------------------- table

MyStringTable::MyStringTable(QWidget* parent) : QTableView(parent)
{
    // The style sheet gives each header section a light grey background, and MyHeaderView paints
    // any per-column colour on top of it.
    setStyleSheet("QHeaderView::section { background-color:lightgrey }");
    textChangedFlag = false;
    hideFoc = false;

    model = new MyStringTableModel(this);
    setModel(model);

    // The header is replaced before the settings below, so those settings apply to the custom
    // header.
    auto* header = new MyHeaderView(this);
    setHorizontalHeader(header);

    verticalHeader()->setDefaultSectionSize(18);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(1);
    // Fixed mode stops the user from dragging column edges, so widths come only from
    // applyColWidths.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    setWordWrap(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);

    setItemDelegate(new MyStringTableDelegate(this));

    // A press on a column header is passed on as hHeaderEvent with that column's index.
    connect(horizontalHeader(), &QHeaderView::sectionPressed, this, &MyStringTable::hHeaderPressed);
}

QSize MyStringTable::sizeHint() const { return QSize(200, 100); }

bool MyStringTable::inside(int row, int col) const
{
    return row >= 0 && row < rows.size() && col >= 0 && col < cols.size();
}

// Past the end of the row's stored cells, this returns a shared static blank cell, so reads never
// allocate. The row index must be in range because rows is indexed without a check.
const MyStringTableCell& MyStringTable::cellOf(int row, int col) const
{
    static const MyStringTableCell blank;
    const QVector<MyStringTableCell>& cells = rows[row].cells;
    return col < cells.size() ? cells[col] : blank;
}

// Grows the row's cells to the full column count before returning a reference. That reference
// stays valid only until the row's vector is resized again, for example by setColCount.
MyStringTableCell& MyStringTable::cellFor(int row, int col)
{
    QVector<MyStringTableCell>& cells = rows[row].cells;
    if (cells.size() < cols.size())
        cells.resize(cols.size());
    return cells[col];
}

// Negative counts become 0. New rows start with no cells; their cells are made on first write. The
// reset bracket is always opened here but is closed only when reset is true.
void MyStringTable::setRowCount(int n, bool reset)
{
    n = qMax(n, 0);
    model->beginReset();
    rows.resize(n);
    if (reset)
        model->endReset();
}

// Rows holding more cells than the new count are cut down to it. Shorter rows are left as they are
// and grow in cellFor when next written.
void MyStringTable::setColCount(int n, bool reset)
{
    n = qMax(n, 0);
    model->beginReset();
    for (MyStringTableRow& row : rows)
        if (row.cells.size() > n)
            row.cells.resize(n);
    cols.resize(n);
    if (reset)
        model->endReset();
    viewport()->update();
}

// Goes through the model so that headerDataChanged repaints the header; the model refuses an
// out-of-range column.
void MyStringTable::setColLabel(int col, QString label)
{
    model->setHeaderData(col, Qt::Horizontal, label, Qt::DisplayRole);
}

QString MyStringTable::ColLabel(int col) const
{
    return col >= 0 && col < cols.size() ? cols[col].label : QString("");
}

// A negative col sets every column's label background to c at the alpha c already has. A col at or
// past the end is ignored.
void MyStringTable::setColLabBg(int col, QColor c)
{
    if (col >= cols.size())
        return;
    if (col < 0) {
        for (int k = 0; k < cols.size(); ++k)
            model->setHeaderData(k, Qt::Horizontal, c, Qt::BackgroundRole);
        return;
    }
    // A single column is tinted, so its label still shows through.
    c.setAlpha(128);
    model->setHeaderData(col, Qt::Horizontal, c, Qt::BackgroundRole);
}

void MyStringTable::setColWidth(int col, int w)
{
    if (col < 0 || col >= cols.size())
        return;
    // Zero or a negative width makes the column share the leftover width, as applyColWidths
    // computes it.
    cols[col].width = w;
    // A width set while the table shows takes effect at once, not at the
    // next resize.
    applyColWidths(width());
    viewport()->update();
}

int MyStringTable::ColWidth(int col) const
{
    return col >= 0 && col < cols.size() ? cols[col].width : 0;
}

void MyStringTable::setColAlign(int col, Qt::Alignment a)
{
    if (col < 0 || col >= cols.size())
        return;
    cols[col].align = a;
    viewport()->update();
}

int MyStringTable::colWidthFor(int col, const QString& text) const
{
    // The item view keeps this margin on either side of a cell's text, and
    // the grid line takes one pixel. It elides a text whose laid-out width
    // exceeds the room by any fraction of a pixel, and the integer advance
    // is rounded: the text's width is taken whole pixels up.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int advance = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text)));
    // Worked example: if the focus-frame metric is 2, the margin is 3. A text advance of 41.3
    // rounds up to 42, giving a cell width of 42 + 6 + 1 = 49 when the grid is shown.
    const int cell = advance + 2 * margin + (showGrid() ? 1 : 0);
    // The header's size hint covers the label, so the result is never narrower than the column's
    // title; for an out-of-range col, only the cell text counts.
    const int label = col >= 0 && col < cols.size() ? horizontalHeader()->sectionSizeHint(col) : 0;
    return std::max(cell, label);
}

void MyStringTable::setColChkbx(int col, bool on)
{
    if (col < 0 || col >= cols.size())
        return;
    cols[col].chkbx = on;
    viewport()->update();
}

bool MyStringTable::ColChkbx(int col) const
{
    return col >= 0 && col < cols.size() && cols[col].chkbx;
}

void MyStringTable::setColEdit(int col, bool on)
{
    if (col >= 0 && col < cols.size())
        cols[col].edit = on;
}

bool MyStringTable::ColEdit(int col) const
{
    return col >= 0 && col < cols.size() && cols[col].edit;
}

// Each row goes through the model, so every cell of the column gets its own dataChanged and has
// its cell storage allocated.
void MyStringTable::setColCheck(int col, int state)
{
    if (col < 0 || col >= cols.size())
        return;
    for (int r = 0; r < rows.size(); ++r)
        model->setData(model->index(r, col), state, Qt::CheckStateRole);
}

void MyStringTable::setRowLabel(int row, QString label)
{
    model->setHeaderData(row, Qt::Vertical, label, Qt::DisplayRole);
}

// The colour is not stored on the row. Each cell of the row receives it, so a later cell colour
// overrides it for that cell alone.
void MyStringTable::setRowColor(int row, QColor c)
{
    if (row < 0 || row >= rows.size())
        return;
    for (int k = 0; k < cols.size(); ++k)
        setCellColor(row, k, c);
}

void MyStringTable::setRowTextc(int row, QColor c)
{
    if (row >= 0 && row < rows.size())
        rows[row].textColor = c;
}

// Writes with EditRole, so a text that differs from the stored one raises textChanged just as a
// user edit does.
void MyStringTable::setCell(int row, int col, QString text)
{
    if (inside(row, col))
        model->setData(model->index(row, col), text, Qt::EditRole);
}

// When any receiver is connected to cellDataRequest, the stored text is bypassed and the receiver
// fills the answer; a receiver that leaves it untouched yields an empty string. The signal's
// QMetaMethod is looked up once and kept in a static.
QString MyStringTable::Cell(int row, int col) const
{
    if (!inside(row, col))
        return QString("");
    static const QMetaMethod request = QMetaMethod::fromSignal(&MyStringTable::cellDataRequest);
    if (isSignalConnected(request)) {
        QString answer("");
        // The signal is non-const, so const is cast away to emit it from this const getter.
        emit const_cast<MyStringTable*>(this)->cellDataRequest(row, col, answer);
        return answer;
    }
    return cellOf(row, col).text;
}

void MyStringTable::setData(int row, int col, QString data)
{
    if (inside(row, col))
        cellFor(row, col).data = data;
}

QString MyStringTable::Data(int row, int col) const
{
    return inside(row, col) ? cellOf(row, col).data : QString("");
}

void MyStringTable::setTag(int row, int col, long tag)
{
    if (inside(row, col))
        cellFor(row, col).tag = tag;
}

// A place outside the table reads -1, while a cell inside it that was never written reads 0.
long MyStringTable::Tag(int row, int col) const
{
    return inside(row, col) ? cellOf(row, col).tag : -1;
}

void MyStringTable::setCheck(int row, int col, int state)
{
    if (inside(row, col))
        model->setData(model->index(row, col), state, Qt::CheckStateRole);
}

int MyStringTable::Check(int row, int col) const
{
    return inside(row, col) ? cellOf(row, col).check : 4;
}

// Goes through the model so the view gets dataChanged; setRowColor uses this for each cell of a
// row.
void MyStringTable::setCellColor(int row, int col, QColor c)
{
    if (inside(row, col))
        model->setData(model->index(row, col), c, Qt::BackgroundRole);
}

QColor MyStringTable::CellColor(int row, int col) const
{
    return inside(row, col) ? cellOf(row, col).color : QColor();
}

void MyStringTable::setCellEdit(int row, int col, bool on)
{
    if (inside(row, col))
        cellFor(row, col).edit = on;
}

bool MyStringTable::CellEdit(int row, int col) const
{
    return inside(row, col) && cellOf(row, col).edit;
}

// Loads the icon from the name at once. An empty name empties imgName, so data() then offers no
// icon.
void MyStringTable::setImgName(int row, int col, QString name)
{
    if (!inside(row, col))
        return;
    MyStringTableCell& cell = cellFor(row, col);
    cell.imgName = name;
    cell.icon = QIcon(name);
}

QString MyStringTable::ImgName(int row, int col) const
{
    return inside(row, col) ? cellOf(row, col).imgName : QString("");
}

// The marker name makes imgName non-empty, which data() requires before it offers the icon;
// ImgName then returns the marker.
void MyStringTable::setImgIcon(int row, int col, QIcon icon)
{
    if (!inside(row, col))
        return;
    MyStringTableCell& cell = cellFor(row, col);
    cell.icon = icon;
    cell.imgName = "__ICON__";
}

QIcon MyStringTable::ImgIcon(int row, int col) const
{
    return inside(row, col) ? cellOf(row, col).icon : QIcon();
}

void MyStringTable::setIndexWidget(int row, int col, QWidget* widget)
{
    if (inside(row, col))
        QTableView::setIndexWidget(model->index(row, col), widget);
}

// Same bracket as setRowCount: the reset is always begun and ends only when reset is true.
void MyStringTable::delRow(int row, bool reset)
{
    if (row < 0 || row >= rows.size())
        return;
    model->beginReset();
    // The whole row goes: labels, colours, tags and check states move up with
    // the texts, so every row below keeps what belongs to it.
    rows.remove(row);
    if (reset)
        model->endReset();
}

// -1 when there is no current index; curCol below follows the same rule.
int MyStringTable::curRow() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

int MyStringTable::curCol() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : -1;
}

// model->index returns an invalid index for a place outside the table.
void MyStringTable::setCurCell(int row, int col)
{
    setCurrentIndex(model->index(row, col));
}

void MyStringTable::setSelColor(QColor c)
{
    selColor = c;
    viewport()->update();
}

void MyStringTable::setHideFoc(bool on)
{
    hideFoc = on;
    viewport()->update();
}

void MyStringTable::setColor(QColor c)
{
    color = c;
    viewport()->update();
}

void MyStringTable::setTextc(QColor c)
{
    textColor = c;
    viewport()->update();
}

// Only true emits textChanged; clearing the flag is silent.
void MyStringTable::setTextChanged(bool on)
{
    textChangedFlag = on;
    if (on)
        emit textChanged();
}

void MyStringTable::hHeaderPressed(int logicalIndex) { emit hHeaderEvent(logicalIndex); }

// Scans each selected index for the lowest row and returns -1 when nothing is selected. With row
// selection, each selected row gives one index per column.
int MyStringTable::firstSelectedRow() const
{
    const QModelIndexList sel = selectionModel()->selectedIndexes();
    int first = -1;
    for (const QModelIndex& i : sel)
        if (first < 0 || i.row() < first)
            first = i.row();
    return first;
}

// After the base update, RowSelected is emitted for the topmost selected row whenever something is
// still selected. A change that empties the selection emits nothing.
void MyStringTable::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTableView::selectionChanged(selected, deselected);
    if (selectionModel() && selectionModel()->hasSelection()) {
        const int row = firstSelectedRow();
        if (row >= 0)
            emit rowEvent(row, RowSelected);
    }
}

// The base handling runs first, so the row reported as activated is taken from the selection as it
// stands after that handling.
void MyStringTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    if (selectionModel()->hasSelection()) {
        const int row = firstSelectedRow();
        if (row >= 0)
            emit rowEvent(row, RowActivated);
    }
}

// The base press updates the current index and the selection first. A press anywhere in a
// check-box column then toggles the current cell: 0 becomes 2, and any other state, such as 1,
// becomes 0. RowChecked is then reported for that row.
void MyStringTable::mousePressEvent(QMouseEvent* event)
{
    QTableView::mousePressEvent(event);
    if (!selectionModel()->hasSelection())
        return;
    const int row = curRow(), col = curCol();
    if (!inside(row, col) || !cols[col].chkbx)
        return;
    setCheck(row, col, Check(row, col) == 0 ? 2 : 0);
    emit rowEvent(row, RowChecked);
}

void MyStringTable::keyPressEvent(QKeyEvent* event)
{
    // The base class handles the key first, so curRow and curCol already reflect any move it made.
    QTableView::keyPressEvent(event);
    if (!selectionModel()->hasSelection())
        return;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Only the column's flag decides between activation and editing.
        if (!ColEdit(curCol()))
            emit rowEvent(curRow(), RowActivated);
        else if (state() != QAbstractItemView::EditingState)
            edit(currentIndex());
        break;
    case Qt::Key_Home:
        // Home and End clear the selection and land on column 0 of the first or last row; the
        // selection check above guarantees at least one row.
        clearSelection();
        setCurCell(0, 0);
        break;
    case Qt::Key_End:
        clearSelection();
        setCurCell(RowCount() - 1, 0);
        break;
    default:
        break;
    }
}

void MyStringTable::resizeEvent(QResizeEvent* event)
{
    // Widths are applied for the new width before the base resize handling runs.
    applyColWidths(event->size().width());
    QTableView::resizeEvent(event);
}

void MyStringTable::applyColWidths(qint64 W)
{
    if (!cols.isEmpty()) {
        qint64 fixed = 0;
        int flexible = 0;
        for (const MyStringTableCol& c : cols) {
            if (c.width > 0)
                fixed += c.width;
            else
                ++flexible;
        }
        int share = 0;
        // Worked example: W = 400 with widths {100, 0, 0} gives fixed = 100 and two flexible
        // columns, so each gets (400 - 100) / 2 = 150. If fixed were 500, the negative quotient is
        // raised to the 10-pixel floor; a share is also capped at W.
        if (flexible > 0)
            share = int(std::max<qint64>(10, std::min<qint64>((W - fixed) / flexible, W)));
        for (int k = 0; k < cols.size(); ++k)
            horizontalHeader()->resizeSection(k, cols[k].width > 0 ? cols[k].width : share);
    }
}
