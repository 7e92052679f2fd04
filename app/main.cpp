// Vemlor: viewer and editor of SEG-Y, SU and CST seismic trace files.
#include <QApplication>

#include "mainwindow.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    MainWindow w;
    w.show();
    return app.exec();
}
