#include "dirscanworker.h"

#include "util2.h"

#include <QDir>
#include <QFileInfo>

// Directory scan

DirScanWorker::DirScanWorker(QString dir, QObject* parent) : Worker(parent), path(dir)
{
    qRegisterMetaType<DirList>("DirList");
}

void DirScanWorker::process()
{
    Use use(this);
    if (!use.ok()) {
        finish(QString());
        return;
    }
    const QString msg = QStringLiteral("Scanning directory...");
    const QFileInfoList entries = QDir(path).entryInfoList();
    const int n = int(entries.size());
    int c = 0;
    for (const QFileInfo& e : entries) {
        if (!e.isDir() || e.fileName() == QLatin1String("."))
            continue;
        list.append(DirItem{e.fileName(), 0, 0});
        ++c;
        xpers(int(c * 100.0 / n), msg);
    }
    for (const QFileInfo& e : entries) {
        if (e.isDir())
            continue;
        xpers(int(c * 100.0 / n), msg);
        if (stopRequested())
            break;
        const QByteArray p = e.absoluteFilePath().toLocal8Bit();
        int flag = 0, framed = 0, junk = 0, kind = 0;
        if (is_cst_f(p.constData()))
            kind = 3;
        else if (is_segy_f(p.constData(), flag, framed, junk) == 1)
            kind = 1;
        else if (is_su_f(p.constData(), flag))
            kind = 2;
        if (kind) {
            list.append(DirItem{e.fileName(), 10, kind});
            ++c;
        }
    }
    if (!stopRequested())
        emit edir(list);
    else
        list.clear();
    finish(QString());
}
