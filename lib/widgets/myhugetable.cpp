/*
 * Implements a virtual grid that stores no cell texts. MyHugeTable owns a header strip
 * (MyHcWidget), a body (MyHtWidget) and two scroll bars, and on each paint the body asks the owner
 * for the text and colour of every visible cell through signals. The first visible row, top, is a
 * qint64 that the vertical bar only mirrors. setTop and layoutBars move the bar under syncingBar
 * so that its rounded value never overwrites top. Column widths are recomputed from a widget's
 * width by drawnWidths, for painting and hit tests alike. layoutBars must run again after a change
 * of row count, column widths or size, and it re-clamps top.
 */
#include "myhugetable.h"

#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <climits>

namespace {

constexpr int kRowHeight = 18;     // a row's cells span y .. y + 17
constexpr int kTextX = 2;          // text offset from the cell's left edge
constexpr int kTextBaseline = 14;  // text baseline below the row's top
constexpr int kMinColWidth = 30;

// Row arithmetic from keys and the wheel saturates instead of wrapping, so a
// table near the qint64 limit cannot jump to the other end.
qint64 addRows(qint64 a, qint64 b)
{
    // Uses the GCC/Clang overflow builtin; on overflow the sign of b picks the end, so
    // addRows(LLONG_MAX, 1) stays LLONG_MAX.
    qint64 r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? LLONG_MAX : LLONG_MIN;
    return r;
}

// Draws the texts of cells: a text too wide for its cell is cut short with
// an ellipsis and clipped to the cell, so that it never paints over the
// next one.
class CellText {
public:
    explicit CellText(QPainter& p) : p(p), fm(p.fontMetrics())
    {
        // Most cells hold numbers: one bound on their characters' widths
        // spares measuring each text.
        for (QChar c : QStringLiteral("0123456789+-.e")) numW = std::max(numW, fm.horizontalAdvance(c));
    }

    // The cell at x of width w, the row's top at y.
    void draw(int x, int y, int w, const QString& text)
    {
        // Text starts kTextX in and the cell's border sits on its last pixel (the border rect is w
        // - 1 wide), so a 30-pixel cell leaves 27 pixels for text.
        const int room = w - kTextX - 1;
        if (fits(text, room)) {
            p.drawText(x + kTextX, y + kTextBaseline, text);
            return;
        }
        // Saving and restoring the painter limits the clip to this one cell; IntersectClip keeps
        // any clip already set.
        p.save();
        p.setClipRect(QRect(x, y, std::max(w - 1, 0), kRowHeight), Qt::IntersectClip);
        // A cell narrower than kTextX + 1 gives a negative room, which is passed as 0.
        p.drawText(x + kTextX, y + kTextBaseline, fm.elidedText(text, Qt::ElideRight, std::max(room, 0)));
        p.restore();
    }

private:
    bool fits(const QString& text, int room) const
    {
        // Cheap bound first: if every character is a number character and their count times the
        // widest of them fits, no measuring is needed. The product is taken in qint64 so that a
        // long text cannot overflow int. Anything else, including an uppercase E, is measured
        // exactly.
        if (qint64(text.size()) * numW <= room) {
            bool number = true;
            for (QChar c : text)
                if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e')) {
                    number = false;
                    break;
                }
            if (number) return true;
        }
        return fm.horizontalAdvance(text) <= room;
    }

    QPainter& p;
    const QFontMetrics fm;
    int numW = 0;
};

// Both operands are qint64 so that an int can be mixed with a qint64, which std::min and std::max,
// deducing one type, would reject.
qint64 clamp64(qint64 lo, qint64 v, qint64 hi) { return std::max(lo, std::min(v, hi)); }
qint64 min64(qint64 a, qint64 b) { return std::min(a, b); }
qint64 max64(qint64 a, qint64 b) { return std::max(a, b); }

}  // namespace

// ---------------------------------------------------------------- header strip

MyHcWidget::MyHcWidget(MyHugeTable* t, QWidget* parent) : QWidget(parent), table(t)
{
    setFixedHeight(20);
    setAutoFillBackground(true);
}

int MyHcWidget::x2c(int x) const { return table->colAt(x, width()); }

void MyHcWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    CellText text(p);
    const QVector<int> widths = table->drawnWidths(width());
    // x runs in qint64 from minus the horizontal scroll because the summed widths can pass
    // INT_MAX. Columns ending at or left of 0 are skipped, and the loop stops past the right edge.
    qint64 x = -qint64(table->hBar->value());
    for (int k = 0; k < widths.size() && x < width(); ++k) {
        const int w = widths[k];
        if (x + w > 0) {
            const int xi = int(x);
            p.fillRect(QRect(xi, 0, w, kRowHeight), QBrush(table->cols[k].hdrBg, Qt::SolidPattern));
            text.draw(xi, 0, w, table->cols[k].label);
            p.drawRect(QRect(xi, 0, w - 1, kRowHeight - 1));
        }
        x += w;
    }
}

void MyHcWidget::mousePressEvent(QMouseEvent* event)
{
    // A click right of the last column sends -1.
    emit colEvent(x2c(event->position().toPoint().x()));
}

// Accepting the wheel keeps it from reaching the parent, so turning the wheel over the header does
// nothing.
void MyHcWidget::wheelEvent(QWheelEvent* event) { event->accept(); }

void MyHcWidget::keyPressEvent(QKeyEvent*) { setFocus(); }

// ---------------------------------------------------------------- body

MyHtWidget::MyHtWidget(MyHugeTable* t, QWidget* parent) : QWidget(parent), table(t)
{
    lEdit = new QLineEdit(this);
    lEdit->hide();
    connect(lEdit, &QLineEdit::editingFinished, this, &MyHtWidget::on_lEdit_editingFinished);
}

void MyHtWidget::on_lEdit_editingFinished() { lEdit->hide(); }

bool MyHtWidget::xy2cr(int x, int y, int& col, qint64& row) const
{
    col = table->colAt(x, width());
    // The row is counted from top in whole row heights, so top 1000 and y 40 give row 1002. It is
    // not checked against rowCount; the result is false only for an x outside every column.
    row = addRows(table->top, y / kRowHeight);
    return col >= 0;
}

void MyHtWidget::scrollToCurRow()
{
    const int visible = table->visibleRows();
    const qint64 v = table->top;
    const qint64 c = table->curRow;
    qint64 t = v;
    // A current row below the last whole visible row becomes the bottom row: top 100, 20 visible
    // rows and current 125 give top 106. A row above top becomes the top row.
    if (c >= addRows(v, visible))
        t = c - visible + 1;
    else if (c < v)
        t = c;
    // With no rows the current row is -1, which yields -1 here, raised to 0; setTop also clamps to
    // maxTop.
    table->setTop(max64(t, 0));
    table->update();
}

void MyHtWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    CellText text(p);
    const qint64 first = max64(table->top, 0);
    // Nothing is drawn for an empty table or for a top at or past the end.
    if (first >= table->rowCount)
        return;
    const QVector<int> widths = table->drawnWidths(width());
    const qint64 hoff = table->hBar->value();
    // Draws the whole rows plus one partly shown at the bottom: a 100-pixel body draws rows first
    // .. first + 5.
    const qint64 last = first + height() / kRowHeight;
    // The colour request starts from the pen's colour. Only a changed colour switches pens, and
    // the plain pen is restored after each such cell.
    const QPen plainPen = p.pen();
    const QColor plain = plainPen.color();
    for (qint64 i = first; i <= last && i < table->rowCount; ++i) {
        const int y = int(i - first) * kRowHeight;
        qint64 x = -hoff;
        // Cells wholly left or right of the body are neither asked for nor drawn.
        for (int k = 0; k < widths.size() && x < width(); ++k) {
            const int w = widths[k];
            if (x + w > 0) {
                const int xi = int(x);
                const QRect cell(xi, y, w, kRowHeight);
                if (i == table->curRow)
                    p.fillRect(cell, Qt::lightGray);
                // Text and colour are pulled again for every visible cell on every repaint,
                // scrolling included.
                const QString t = table->getCellData(i, k);
                const QColor c = table->getCellColor(i, k, plain);
                if (c != plain) {
                    p.setPen(c);
                    text.draw(xi, y, w, t);
                    p.setPen(plainPen);
                } else {
                    text.draw(xi, y, w, t);
                }
                p.drawRect(QRect(xi, y, w - 1, kRowHeight - 1));
            }
            x += w;
        }
    }
}

void MyHtWidget::mousePressEvent(QMouseEvent* event)
{
    setFocus();
    const QPoint pos = event->position().toPoint();
    int col;
    qint64 row;
    // The return value is not used. A click right of the last column stores column -1, and one
    // below the last row selects the last row through setCurRow's clamp.
    xy2cr(pos.x(), pos.y(), col, row);
    table->setCurCell(row, col);
}

void MyHtWidget::mouseDoubleClickEvent(QMouseEvent*) {}

void MyHtWidget::wheelEvent(QWheelEvent* event)
{
    // One notch of 120 moves one row; rotating away from the user moves up.
    const int delta = event->angleDelta().y();
    // Integer division drops the remainder, so a delta under 120 moves nothing, while +240 moves
    // two rows up and -120 one row down. From no current row, either direction lands on row 0.
    table->setCurRow(addRows(table->curRow, -(delta / 120)));
    event->accept();
}

void MyHtWidget::keyPressEvent(QKeyEvent* event)
{
    setFocus();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const qint64 cur = table->curRow;
    // The page step is the number of whole visible rows, as set by layoutBars.
    const int page = table->vBar->pageStep();
    switch (event->key()) {
    case Qt::Key_Up:
        table->setCurRow(addRows(cur, -1));
        break;
    case Qt::Key_Down:
        table->setCurRow(addRows(cur, 1));
        break;
    case Qt::Key_PageUp:
        table->setCurRow(addRows(cur, -page));
        break;
    case Qt::Key_PageDown:
        table->setCurRow(addRows(cur, page));
        break;
    case Qt::Key_Home:
        // Home and End move only with Ctrl. On an empty table, Ctrl+End asks for row -1, which
        // leaves no current row.
        if (ctrl)
            table->setCurRow(0);
        break;
    case Qt::Key_End:
        if (ctrl)
            table->setCurRow(table->rowCount - 1);
        break;
    default:
        break;
    }
}

void MyHtWidget::resizeEvent(QResizeEvent*)
{
    // The body also changes size when a scroll bar appears or goes.
    table->layoutBars();
}

// ---------------------------------------------------------------- table

MyHugeTable::MyHugeTable(QWidget* parent) : QWidget(parent)
{
    vBar = new QScrollBar(Qt::Vertical, this);
    hBar = new QScrollBar(Qt::Horizontal, this);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    auto* headerRow = new QWidget(this);
    headerRow->setFixedHeight(18);
    auto* headerGrid = new QGridLayout(headerRow);
    headerGrid->setContentsMargins(0, 0, 0, 0);
    headerGrid->setSpacing(0);
    hc = new MyHcWidget(this, headerRow);
    spacer = new QWidget(headerRow);
    spacer->setFixedWidth(17);
    spacer->setAutoFillBackground(true);
    headerGrid->addWidget(hc, 0, 0);
    headerGrid->addWidget(spacer, 0, 1);

    auto* frame = new QFrame(this);
    auto* frameGrid = new QGridLayout(frame);
    frameGrid->setContentsMargins(0, 0, 0, 0);
    frameGrid->setSpacing(0);
    ht = new MyHtWidget(this, frame);
    corner = new QWidget(frame);
    corner->setAutoFillBackground(true);
    frameGrid->addWidget(ht, 0, 0);
    frameGrid->addWidget(vBar, 0, 1);
    frameGrid->addWidget(hBar, 1, 0);
    // The corner fills the square below the vertical bar; layoutBars shows it only when both bars
    // are shown.
    frameGrid->addWidget(corner, 1, 1);

    box->addWidget(headerRow);
    box->addWidget(frame);

    connect(vBar, &QScrollBar::valueChanged, this, &MyHugeTable::vChanged);
    connect(hBar, &QScrollBar::valueChanged, this, &MyHugeTable::hChanged);
    connect(hc, &MyHcWidget::colEvent, this, &MyHugeTable::hcCol);

    setRowCount(0);
    curRow = -1;
    curCol = -1;
}

MyHugeTable::~MyHugeTable() = default;

QVector<int> MyHugeTable::drawnWidths(int width) const
{
    const qint64 W = qint64(width) - 1;  // rect right minus left
    qint64 fixed = 0;
    int flexible = 0;
    for (const MyCol& c : cols) {
        if (c.width > 0)
            fixed += c.width;
        else
            ++flexible;
    }
    // Each column of width 0 or less gets an equal share of what the fixed ones leave, rounded
    // down. Width 401 gives W 400, so columns of 100, 0 and 0 get 100, 150 and 150. When the fixed
    // widths exceed W, the share is negative.
    const qint64 share = flexible > 0 ? (W - fixed) / flexible : 0;
    QVector<int> widths(cols.size());
    for (int k = 0; k < cols.size(); ++k) {
        const qint64 w = cols[k].width > 0 ? cols[k].width : share;
        // Every column, fixed ones included, is at least kMinColWidth wide, so a set width of 10
        // is drawn 30 wide.
        widths[k] = int(clamp64(kMinColWidth, w, INT_MAX));
    }
    return widths;
}

int MyHugeTable::colAt(int x, int width) const
{
    const QVector<int> widths = drawnWidths(width);
    // Follows the same walk as the paint: left edges shift by the horizontal scroll, and -1 means
    // left of the first column or right of the last.
    qint64 left = -qint64(hBar->value());
    for (int k = 0; k < widths.size(); ++k) {
        if (x >= left && x < left + widths[k])
            return k;
        left += widths[k];
    }
    return -1;
}

int MyHugeTable::visibleRows() const { return qMax(ht->height(), 0) / kRowHeight; }

// The largest top that still shows the last row whole at the bottom: 1000 rows with 20 visible
// give 980; the result is 0 when all rows fit.
qint64 MyHugeTable::maxTop() const { return max64(rowCount - visibleRows(), 0); }

// While the row range fits the int bar, bar value and first row are the same.
// Beyond it the bar is a proportional view: position v of barMax shows row
// v * maxTop / barMax, computed exactly without overflowing qint64.
qint64 MyHugeTable::barToRow(int value) const
{
    const qint64 mt = maxTop();
    // barMax is maxTop capped at INT_MAX, so mt <= barMax holds just when each bar step is one
    // row.
    if (barMax <= 0 || value <= 0)
        return 0;
    if (mt <= barMax)
        return min64(value, mt);
    if (value >= barMax)
        return mt;
    // Splits maxTop into q * barMax + r so that value * maxTop is never formed; r and value are
    // both below 2^31, so r * value fits in qint64. With maxTop 5,000,000,000 and value
    // 1,073,741,823 (half the bar), the row is 2,499,999,998.
    const qint64 q = mt / barMax, r = mt % barMax;
    return q * value + r * value / barMax;
}

int MyHugeTable::rowToBar(qint64 row) const
{
    const qint64 mt = maxTop();
    if (row <= 0 || barMax <= 0)
        return 0;
    if (mt <= barMax)
        return int(min64(row, barMax));
    if (row >= mt)
        return barMax;
    // long double keeps row * barMax from overflowing. The result is truncated, so going from a
    // row to the bar and back can land a little before the row.
    const long double v = static_cast<long double>(row) * barMax / static_cast<long double>(mt);
    return int(clamp64(0, static_cast<qint64>(v), barMax));
}

void MyHugeTable::setTop(qint64 row)
{
    top = clamp64(0, row, maxTop());
    // valueChanged fires inside setValue; the flag makes vChanged keep the exact top instead of
    // the bar's rounded row.
    syncingBar = true;
    vBar->setValue(rowToBar(top));
    syncingBar = false;
    ht->update();
}

void MyHugeTable::layoutBars()
{
    const int visible = visibleRows();
    const qint64 mt = maxTop();
    barMax = int(min64(mt, INT_MAX));
    // setRange can move the value and emit valueChanged; the flag keeps that from resetting top.
    syncingBar = true;
    vBar->setRange(0, barMax);
    vBar->setPageStep(visible);
    syncingBar = false;
    // Re-clamps top to the new maxTop, for example after the body grows or rows are removed, and
    // puts the bar back on it.
    setTop(top);

    const QVector<int> widths = drawnWidths(ht->width());
    qint64 total = 0;
    for (int w : widths)
        total += w;
    // W matches drawnWidths' width minus one. The horizontal range is the columns' overflow past
    // W, capped at INT_MAX; a range of 0 resets the bar's value to 0.
    const int W = qMax(ht->width() - 1, 0);
    const bool hShown = total - W >= 1;
    hBar->setRange(0, hShown ? int(min64(total - W, INT_MAX)) : 0);
    hBar->setPageStep(W);
    hBar->setVisible(hShown);

    // Showing or hiding a bar resizes the body, whose resizeEvent runs layoutBars with the new
    // size.
    const bool vShown = rowCount - visible > 0;
    vBar->setVisible(vShown);
    corner->setVisible(vShown && hShown);
    ht->update();
}

void MyHugeTable::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutBars();
}

void MyHugeTable::setRowCount(qint64 n)
{
    rowCount = max64(n, 0);
    // A current row past the end would be reported to the owner as a row
    // that no longer exists.
    if (curRow >= rowCount)
        curRow = rowCount - 1;
    layoutBars();
    ht->update();
}

void MyHugeTable::setColCount(int n)
{
    cols.resize(qMax(n, 0));
    layoutBars();
    ht->update();
    hc->update();
}

void MyHugeTable::setColLabel(int col, QString label)
{
    if (col < 0 || col >= cols.size())
        return;
    cols[col].label = label;
    hc->update();
}

QString MyHugeTable::colLabel(int col) const
{
    return col >= 0 && col < cols.size() ? cols[col].label : QString("");
}

void MyHugeTable::setColWidth(int col, int w)
{
    if (col < 0 || col >= cols.size())
        return;
    // A width of 0 or less makes the column flexible again.
    cols[col].width = w;
    hc->update();
    layoutBars();
}

int MyHugeTable::colWidthFor(const QString& text) const
{
    // Adding kTextX + 2 to the advance leaves room = advance + 1 in CellText::draw, so the text
    // fits whole.
    return ht->fontMetrics().horizontalAdvance(text) + kTextX + 2;
}

void MyHugeTable::setColTag(int col, int tag)
{
    if (col >= 0 && col < cols.size())
        cols[col].tag = tag;
}

int MyHugeTable::colTag(int col) const
{
    return col >= 0 && col < cols.size() ? cols[col].tag : 0;
}

void MyHugeTable::setColHdrBgc(int col, QColor c)
{
    if (col >= cols.size())
        return;
    // A negative col resets every header to white and ignores c.
    if (col < 0) {
        for (MyCol& mc : cols)
            mc.hdrBg = Qt::white;
    } else {
        cols[col].hdrBg = c;
    }
    hc->update();
}

void MyHugeTable::setCurRow(qint64 row)
{
    // An unchanged row means no scroll, no repaint and no rowEvent, so clicking the current row
    // again reports nothing.
    if (row == curRow)
        return;
    // A row below 0 becomes row 0; a row past the end becomes the last row, which is -1 for an
    // empty table.
    qint64 c = max64(row, 0);
    if (c >= rowCount)
        c = rowCount - 1;
    curRow = c;
    ht->scrollToCurRow();
    ht->update();
    emit rowEvent(curRow, RowSelected);
}

void MyHugeTable::clearCurRow()
{
    // curCol is cleared even when there was no current row.
    curCol = -1;
    if (curRow < 0)
        return;
    curRow = -1;
    ht->update();
    emit rowEvent(curRow, RowSelected);
}

void MyHugeTable::setCurCell(qint64 row, int col)
{
    // curCol is stored even when the row is unchanged and no event follows.
    curCol = col;
    setCurRow(row);
}

void MyHugeTable::sendRowEvent(qint64 row, int mode) { emit rowEvent(row, mode); }

void MyHugeTable::vChanged(int value)
{
    // Only a move by the user maps the bar back to a row.
    if (!syncingBar)
        top = barToRow(value);
    ht->update();
}

void MyHugeTable::hChanged(int)
{
    // Both strips read hBar's value while painting.
    ht->update();
    hc->update();
}

void MyHugeTable::hcCol(int col)
{
    qDebug().nospace() << "c=" << col;
    emit headerEvent(col);
}

QColor MyHugeTable::getCellColor(qint64 row, int col, const QColor& plain)
{
    // Looked up once. isSignalConnected skips the emission when there is no receiver, leaving
    // plain.
    static const QMetaMethod request = QMetaMethod::fromSignal(&MyHugeTable::cellColorRequest);
    QColor c = plain;
    if (isSignalConnected(request))
        emit cellColorRequest(row, col, c);
    return c;
}

QString MyHugeTable::getCellData(qint64 row, int col)
{
    static const QMetaMethod request = QMetaMethod::fromSignal(&MyHugeTable::cellDataRequest);
    if (!isSignalConnected(request))
        return QString("");
    QString text;
    emit cellDataRequest(row, col, text);
    return text;
}
