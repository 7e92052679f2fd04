#ifndef MYSTRINGTABLE_H
#define MYSTRINGTABLE_H

// Editable grid for the small lists and tables of the application. The table
// owns its rows and cells and serves them to the view through its own model;
// the owner fills it through row/column addressed setters and hears about the
// user's actions through rowEvent() and textChanged().

#include "rowevent.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHeaderView>
#include <QIcon>
#include <QString>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVector>

class MyStringTable;

struct MyStringTableCell {
    QString text;
    QString imgName;  // "" hides the icon; "__ICON__" when set as an icon
    QIcon icon;
    int check = 0;    // Qt check-state values
    long tag = 0;
    QColor color;
    bool edit = false;
    QString data;     // owner's hidden string, never shown
};

struct MyStringTableCol {
    bool chkbx = false;
    QString label;
    QColor labelBg;
    int width = 0;    // 0 or less: a share of the width left over
    bool edit = false;
    Qt::Alignment align;  // none: the style's own
};

struct MyStringTableRow {
    QColor textColor;
    QString label;
    QColor labelBg;
    QVector<MyStringTableCell> cells;
};

class MyStringTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit MyStringTableModel(MyStringTable* table);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The table changes its storage wholesale; it brackets that with these.
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }

private:
    MyStringTableCell* cellAt(const QModelIndex& index) const;

    MyStringTable* table;
};

class MyStringTableDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit MyStringTableDelegate(MyStringTable* table);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    MyStringTable* table;
};

class MyHeaderView : public QHeaderView {
    Q_OBJECT
public:
    explicit MyHeaderView(QWidget* parent);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

class MyStringTable : public QTableView {
    Q_OBJECT
    friend class MyStringTableModel;

public:
    explicit MyStringTable(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    void setRowCount(int n, bool reset);
    void setColCount(int n, bool reset);
    int RowCount() const { return rows.size(); }
    int ColCount() const { return cols.size(); }

    void setColLabel(int col, QString label);
    QString ColLabel(int col) const;
    void setColLabBg(int col, QColor c);
    void setColWidth(int col, int w);
    int ColWidth(int col) const;
    void setColAlign(int col, Qt::Alignment a);
    // The width column col needs to show text in a cell, and its own label,
    // whole.
    int colWidthFor(int col, const QString& text) const;
    void setColChkbx(int col, bool on);
    bool ColChkbx(int col) const;
    void setColEdit(int col, bool on);
    bool ColEdit(int col) const;
    void setColCheck(int col, int state);

    void setRowLabel(int row, QString label);
    void setRowColor(int row, QColor c);
    void setRowTextc(int row, QColor c);

    void setCell(int row, int col, QString text);
    QString Cell(int row, int col) const;
    void setData(int row, int col, QString data);
    QString Data(int row, int col) const;
    void setTag(int row, int col, long tag);
    long Tag(int row, int col) const;
    void setCheck(int row, int col, int state);
    int Check(int row, int col) const;
    void setCellColor(int row, int col, QColor c);
    QColor CellColor(int row, int col) const;
    void setCellEdit(int row, int col, bool on);
    bool CellEdit(int row, int col) const;
    void setImgName(int row, int col, QString name);
    QString ImgName(int row, int col) const;
    void setImgIcon(int row, int col, QIcon icon);
    QIcon ImgIcon(int row, int col) const;
    using QTableView::setIndexWidget;
    void setIndexWidget(int row, int col, QWidget* widget);

    void delRow(int row, bool reset);

    int curRow() const;
    int curCol() const;
    void setCurCell(int row, int col);

    void setSelColor(QColor c);
    QColor SelColor() const { return selColor; }
    void setHideFoc(bool on);
    bool HideFoc() const { return hideFoc; }
    void setColor(QColor c);
    void setTextc(QColor c);
    void setTextChanged(bool on);

signals:
    void hHeaderEvent(int col);
    // mode: a RowEventMode
    void rowEvent(int row, int mode);
    // A receiver answers synchronously through `data`: connect it directly.
    void cellDataRequest(int row, int col, QString& data);
    void textChanged();

public slots:
    void hHeaderPressed(int logicalIndex);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    bool inside(int row, int col) const;
    // Sizes the columns for a table `width` wide: fixed ones as set, the
    // others share what is left.
    void applyColWidths(qint64 width);
    // A row's cells are made when one of them is first written, so that a
    // long table whose texts come through cellDataRequest stores none: until
    // then each reads as a blank cell. Both take a place inside the table.
    const MyStringTableCell& cellOf(int row, int col) const;
    MyStringTableCell& cellFor(int row, int col);
    int firstSelectedRow() const;

    QVector<MyStringTableRow> rows;
    QVector<MyStringTableCol> cols;
    QColor color;
    QColor textColor;
    QColor selColor;
    bool hideFoc = false;
    bool textChangedFlag = false;
    MyStringTableModel* model;
};

#endif
