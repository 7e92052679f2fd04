// The text colour an owner gives a cell of the huge table while it paints.
#include "vemlortest.h"
#include "myhugetable.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

namespace {

// Pixels inside the cell (row, col) of 80-pixel columns that pass is (the
// text is antialiased: its pixels are shades of its colour).
template <class Is>
int pixelsIn(const QImage& img, int row, int col, Is is)
{
    int n = 0;
    for (int y = row * 18 + 1; y < row * 18 + 17; ++y)
        for (int x = col * 80 + 1; x < col * 80 + 79; ++x)
            if (is(QColor(img.pixel(x, y))))
                ++n;
    return n;
}

bool reddish(const QColor& c) { return c.red() > 120 && c.red() > c.green() + 60 && c.red() > c.blue() + 60; }
bool dark(const QColor& c) { return c.red() < 100 && c.green() < 100 && c.blue() < 100; }

TEST(HugeTableColour, CellsAreDrawnInTheColourTheOwnerGives)
{
    vemlortest::App();
    MyHugeTable t;
    t.setColCount(2);
    t.setColWidth(0, 80);
    t.setColWidth(1, 80);
    t.setRowCount(3);
    QObject::connect(&t, &MyHugeTable::cellDataRequest, &t, [](qint64, int, QString& v) { v = "8888"; },
                     Qt::DirectConnection);
    QList<QColor> given;
    QObject::connect(&t, &MyHugeTable::cellColorRequest, &t,
                     [&given](qint64 r, int c, QColor& colour) {
                         given.append(colour);
                         if (r == 1 && c == 1)
                             colour = Qt::red;
                     },
                     Qt::DirectConnection);
    t.resize(200, 120);
    t.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t));
    MyHtWidget* body = t.findChild<MyHtWidget*>();
    ASSERT_NE(body, nullptr);
    const QImage img = body->grab().toImage();
    EXPECT_GT(pixelsIn(img, 1, 1, reddish), 10);
    EXPECT_EQ(pixelsIn(img, 1, 1, dark), 0);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 2; ++c) {
            if (r != 1 || c != 1) {
                EXPECT_EQ(pixelsIn(img, r, c, reddish), 0) << r << "/" << c;
                EXPECT_GT(pixelsIn(img, r, c, dark), 10) << r << "/" << c;
            }
        }
    }
    // The colour offered is the pen's own.
    ASSERT_FALSE(given.isEmpty());
    for (const QColor& c : given)
        EXPECT_EQ(c, QColor(Qt::black));
}

} // namespace
