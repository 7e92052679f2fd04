// Lists a data folder: its sub-folders and the seismic files in it, each
// recognised by its content.
#ifndef VEMLOR_DIRSCANWORKER_H
#define VEMLOR_DIRSCANWORKER_H

#include "workthread.h"

#include <QList>
#include <QMetaType>
#include <QString>

struct DirItem {
    QString name;  // file name within the directory
    int type = 0;  // 0 directory (".." included), 10 recognised seismic file
    int kind = 0;  // type 10: 1 SEG-Y, 2 SU, 3 CST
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
