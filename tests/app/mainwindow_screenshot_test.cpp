// A picture of the window at its form size with small.sgy open, written to
// the test's working folder as mainwindow.png for anyone to look at.
#include "windowtest.h"

#include <QImage>
#include <QPixmap>
#include <QPlainTextEdit>

using wt::WindowTest;

TEST_F(WindowTest, ScreenshotWithSmallSgyOpen)
{
    VEMLOR_REQUIRE_TESTDATA("small.sgy");
    const QString path = QDir(data).filePath("small.sgy");
    ASSERT_TRUE(QFile::copy(QDir(vemlortest::testDataDir()).filePath("small.sgy"), path));
    MainWindow* w = buildIn(data);
    const QStringList boxes = openThroughMenu(path);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    ASSERT_TRUE(waitIdle());
    ASSERT_NE(w->sfile(), nullptr);
    ASSERT_TRUE(waitFor([&] { return child<QFrame>("seisFrame")->isVisible(); }));

    const QImage shot = w->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(1282, 702));
    const QString out = QDir::current().filePath("mainwindow.png");
    ASSERT_TRUE(shot.save(out, "PNG")) << out.toStdString();
    std::printf("window picture: %s\n", qPrintable(out));

    // The section shows something besides its white background.
    const QImage sect = form.sectView->grab().toImage();
    int coloured = 0;
    for (int y = 0; y < sect.height(); y += 2)
        for (int x = 0; x < sect.width(); x += 2)
            if (sect.pixel(x, y) != qRgb(255, 255, 255)) ++coloured;
    EXPECT_GT(coloured, 100);
}
