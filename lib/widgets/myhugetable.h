#ifndef MYHUGETABLE_H
#define MYHUGETABLE_H

// Read-only virtual grid for any number of rows. It stores no cell texts:
// while the body paints, each visible cell's text is pulled from the owner
// through cellDataRequest(). Rows are qint64 throughout, so tables beyond
// 2^31 rows scroll, paint and navigate; the int scroll bar is only a
// proportional view of the first visible row.

#include "rowevent.h"

#include <QColor>
#include <QString>
#include <QVector>
#include <QWidget>

class QLineEdit;
class QScrollBar;
class MyHugeTable;

struct MyCol {
    QString label;
    int width = 0;  // 0 or less: a share of the free width
    int tag = 0;
    QColor hdrBg = Qt::white;
};

class MyHcWidget : public QWidget {
    Q_OBJECT
public:
    explicit MyHcWidget(MyHugeTable* table, QWidget* parent = nullptr);
    int x2c(int x) const;

signals:
    void colEvent(int col);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    MyHugeTable* table;
};

class MyHtWidget : public QWidget {
    Q_OBJECT
public:
    explicit MyHtWidget(MyHugeTable* table, QWidget* parent = nullptr);
    bool xy2cr(int x, int y, int& col, qint64& row) const;
    void scrollToCurRow();

public slots:
    void on_lEdit_editingFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MyHugeTable* table;
    QLineEdit* lEdit;
};

class MyHugeTable : public QWidget {
    Q_OBJECT
    friend class MyHcWidget;
    friend class MyHtWidget;

public:
    explicit MyHugeTable(QWidget* parent = nullptr);
    ~MyHugeTable() override;

    void setRowCount(qint64 n);
    void setColCount(int n);
    int colCount() const { return cols.size(); }
    void setColLabel(int col, QString label);
    QString colLabel(int col) const;
    void setColWidth(int col, int w);
    // The width set for col (0 or less: a share of the free width).
    int colWidth(int col) const { return col >= 0 && col < cols.size() ? cols[col].width : 0; }
    // The width a column needs to show text in a cell whole.
    int colWidthFor(const QString& text) const;
    // How many whole rows the body shows.
    int visibleRows() const;
    void setColTag(int col, int tag);
    int colTag(int col) const;
    void setColHdrBgc(int col, QColor c);
    // Row below 0 selects the first row, as the keys and the wheel do from
    // no current row.
    void setCurRow(qint64 row);
    // No current row (reported as row -1 when there was one).
    void clearCurRow();
    void setCurCell(qint64 row, int col);
    void sendRowEvent(qint64 row, int mode);

    qint64 rowCount = 0;
    qint64 curRow = -1;

signals:
    // Pulled for every visible cell while the body paints; the receiver must
    // be connected directly (same thread) so that val is filled on return.
    void cellDataRequest(qint64 nrow, int ncol, QString& val);
    // Pulled, connected alike, with each cell's text: the receiver may
    // change the colour the text is drawn in (the pen's, as it comes).
    void cellColorRequest(qint64 nrow, int ncol, QColor& color);
    void headerEvent(int col);
    void rowEvent(qint64 row, int mode);  // mode: a RowEventMode
    void cellEvent(qint64 row, int col, int mode);

public slots:
    void vChanged(int value);
    void hChanged(int value);
    void hcCol(int col);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString getCellData(qint64 row, int col);
    QColor getCellColor(qint64 row, int col, const QColor& plain);
    // Drawn widths of every column for a widget whose rect is `width` wide.
    QVector<int> drawnWidths(int width) const;
    int colAt(int x, int width) const;
    qint64 maxTop() const;
    void setTop(qint64 row);
    qint64 barToRow(int value) const;
    int rowToBar(qint64 row) const;
    void layoutBars();

    QScrollBar* vBar;
    QScrollBar* hBar;
    MyHcWidget* hc;
    MyHtWidget* ht;
    QWidget* corner;
    QWidget* spacer;
    QVector<MyCol> cols;
    int curCol = -1;

    qint64 top = 0;        // first visible row: the truth the vertical bar mirrors
    int barMax = 0;        // vertical bar maximum for the current layout
    bool syncingBar = false;
};

#endif
