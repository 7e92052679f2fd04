// Lists a data folder: its sub-folders and the seismic files in it, each
// recognised by its content.
#ifndef VEMLOR_DIRSCANWORKER_H
#define VEMLOR_DIRSCANWORKER_H

#include "workthread.h"

#include "util2.h"

#include <QList>
#include <QMetaType>
#include <QString>

struct DirItem {
    enum Type { Folder = 0, Seismic = 10 };  // a folder includes ".."
    QString name;         // file name within the directory
    int type = Folder;
    int kind = SeisNone;  // of a seismic file
    SeisLayout layout;    // of a seismic file, as recognised, for opening it
};

typedef QList<DirItem> DirList;
Q_DECLARE_METATYPE(DirList)

class DirScanWorker : public Worker {
    Q_OBJECT

public:
    DirScanWorker(QString dir, QObject* parent = nullptr);

public slots:
    void process() override;

signals:
    void edir(DirList dist);

private:
    QString path;
    DirList list;
};

#endif
