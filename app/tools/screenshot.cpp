// vemlor_screenshot DATA-FOLDER OUTPUT.png: the picture of the main window
// that the README shows. It builds the window as the program does (with
// whatever settings store the environment names; scripts/screenshot.sh gives
// it a fresh one), lists DATA-FOLDER, opens small.sgy through the directory
// list, switches wiggles on beside the colour display, fits the section to
// its pane, lets the window paint and saves what it shows.
#include "mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>

#include <cstdio>
#include <functional>

namespace {

// Runs the event loop until done() holds or ms have passed.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

int fail(const char* what)
{
    std::fprintf(stderr, "vemlor_screenshot: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: vemlor_screenshot DATA-FOLDER OUTPUT.png\n");
        return 2;
    }
    const QString dir = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString out = QString::fromLocal8Bit(argv[2]);

    MainWindow w;
    w.show();
    if (!waitFor([&] { return w.isVisible() && !jobsRunning(); }, 20000)) return fail("the window did not come up");

    // What the folder dialog does once the user has chosen a folder.
    w.openFolder(dir);
    auto* dirGrid = w.findChild<MyStringTable*>(QStringLiteral("dirGrid"));
    if (!dirGrid) return fail("the directory list is missing");
    int row = -1;
    waitFor(
        [&] {
            for (int r = 0; r < dirGrid->RowCount(); ++r)
                if (dirGrid->Cell(r, 0) == QLatin1String("small.sgy")) row = r;
            return row >= 0 && !jobsRunning();
        },
        20000);
    if (row < 0) return fail("small.sgy is not listed in the data folder");
    // Choosing its row opens it, as a click does.
    dirGrid->setCurCell(row, 0);
    if (!waitFor([&] { return w.sfile() && !jobsRunning(); }, 20000)) return fail("small.sgy did not open");

    auto* wiggle = w.findChild<QCheckBox*>(QStringLiteral("ckWiggle"));
    auto* colour = w.findChild<QCheckBox*>(QStringLiteral("ckColor"));
    if (!wiggle || !colour) return fail("the display check boxes are missing");
    if (!colour->isChecked()) colour->click();
    if (!wiggle->isChecked()) wiggle->click();
    // At the start zoom 200 ms of data are a few pixels high: fit the
    // section to its pane, as the user does with the first zoom button.
    settle(200);
    if (auto* fit = w.findChild<QPushButton*>(QStringLiteral("zoomAllBtn"))) fit->click();
    if (auto* tabs = w.findChild<QTabWidget*>(QStringLiteral("InfoTab"))) tabs->setCurrentIndex(0);
    settle(800);

    if (!w.grab().save(out, "PNG")) return fail("the picture could not be written");
    std::printf("%s\n", qPrintable(out));
    w.close();
    return 0;
}
