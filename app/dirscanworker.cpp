/*
 * Lists one directory on a worker thread: first its sub-folders (every directory entry but "."),
 * then each file whose content list_layout recognises as seismic, with that layout kept for
 * opening it. The list goes out through edir only when no stop was requested; a stopped scan
 * clears it instead.
 */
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
        list.append(DirItem{e.fileName(), DirItem::Folder, SeisNone, SeisLayout()});
        ++c;
        // c counts listed items against all entries, so an unrecognised file never raises it: 3 of
        // 10 entries listed reports 30.
        xpers(int(c * 100.0 / n), msg);
    }
    for (const QFileInfo& e : entries) {
        if (e.isDir())
            continue;
        xpers(int(c * 100.0 / n), msg);
        if (stopRequested())
            break;
        const SeisLayout layout = list_layout(e.absoluteFilePath().toLocal8Bit().constData());
        if (layout.kind != SeisNone) {
            list.append(DirItem{e.fileName(), DirItem::Seismic, layout.kind, layout});
            ++c;
        }
    }
    if (!stopRequested())
        emit edir(list);
    else
        list.clear();
    finish(QString());
}
