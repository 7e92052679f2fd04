// Shared by the dialog tests: a catcher of Qt warnings, and the user's
// gestures on the dialogs' widgets (clicks, typing, choosing from a list).
#ifndef VEMLOR_TESTS_DLGTEST_H
#define VEMLOR_TESTS_DLGTEST_H

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "mystringtable.h"
#include "vemlortest.h"

namespace dlgtest {

// Collects every Qt warning, critical or fatal message while it lives.
class WarningCatcher {
public:
    WarningCatcher() : previous(qInstallMessageHandler(&WarningCatcher::handler)) { messages().clear(); }
    ~WarningCatcher() { qInstallMessageHandler(previous); }
    QStringList caught() const { return messages(); }

private:
    static QStringList& messages()
    {
        static QStringList list;
        return list;
    }
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& msg)
    {
        if (type != QtDebugMsg && type != QtInfoMsg)
            messages().append(msg);
    }
    QtMessageHandler previous;
};

// Builds a dialog under the catcher and fails on any message.
template <class D>
std::unique_ptr<D> buildQuietly()
{
    WarningCatcher catcher;
    auto d = std::make_unique<D>(nullptr);
    EXPECT_TRUE(catcher.caught().isEmpty()) << catcher.caught().join("\n").toStdString();
    return d;
}

template <class W>
W* child(QObject* parent, const char* name)
{
    W* w = parent->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Clicks near the left end, where a check box has its indicator.
inline void click(QAbstractButton* b)
{
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(qMin(8, b->width() / 2), b->height() / 2));
}

// Replaces the text of a line edit by typing, as a user would.
inline void typeLine(QLineEdit* e, const QString& text)
{
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, text);
}

inline void typeText(QPlainTextEdit* e, const QString& text)
{
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, text);
}

// Clicks the middle of the cell (row, 0) of a grid.
inline void clickRow(MyStringTable* grid, int row)
{
    const QModelIndex idx = grid->QTableView::model()->index(row, 0);
    grid->scrollTo(idx);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(idx).center());
}

// Opens the list of a combo box and clicks its item k.
inline void choose(QComboBox* cb, int k)
{
    cb->showPopup();
    QAbstractItemView* view = cb->view();
    const QModelIndex idx = view->model()->index(k, cb->modelColumn());
    view->scrollTo(idx);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(idx).center());
    if (cb->view()->isVisible())
        cb->hidePopup();
}

inline void switchTab(QTabWidget* tabs, int i)
{
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
}

// Shows a dialog under the catcher; the offscreen platform's own notice
// about size hints is the only message allowed.
template <class D>
void showQuietly(D* d)
{
    WarningCatcher catcher;
    d->show();
    QStringList left;
    for (const QString& m : catcher.caught())
        if (!m.contains("propagateSizeHints"))
            left << m;
    EXPECT_TRUE(left.isEmpty()) << left.join("\n").toStdString();
}

// Whether a button shows the compiled-in image at path.
inline bool showsIcon(const QAbstractButton* b, const QString& path)
{
    const QIcon expected(path);
    const QSize size(16, 16);
    return !b->icon().isNull() && !expected.pixmap(size).isNull() &&
           b->icon().pixmap(size).toImage() == expected.pixmap(size).toImage();
}

inline QStringList column0(const MyStringTable* grid)
{
    QStringList out;
    for (int r = 0; r < grid->RowCount(); ++r)
        out << grid->Cell(r, 0);
    return out;
}

} // namespace dlgtest

#endif
