// Vemlor: viewer and editor of SEG-Y, SU and CST seismic trace files.
#include <QApplication>
#include <QLayout>

#include "mainwindow.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    MainWindow w;
    // The sizes the layouts need are settled before the window first shows.
    w.layout()->activate();
    w.show();
    return app.exec();
}
