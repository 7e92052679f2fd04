// The directory list: background scans of the data directory, the grid, and
// the user's choices in it.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QThread>
#include <QTimer>

#include <QtGlobal>

void MainWindow::ChangeDataDir(QString dir, QString name)
{
    // No folder chosen yet: the home folder, so that every path built from
    // the data directory names what the grid shows.
    DataDir = dir.isEmpty() ? QDir::homePath() : dir;
    selName = name;
    keepOpen.clear();

    auto* worker = new DirScanWorker(DataDir);
    connect(worker, &DirScanWorker::edir, this, &MainWindow::x_dir);
    startJob(dirRun, worker, &MainWindow::stop_dirs, &MainWindow::x_fin);
}

void MainWindow::x_dir(DirList dlist)
{
    if (!dirRun.owns(sender())) return;
    FillDirGrid(dlist);
    ShowProgress("", -1);
}

void MainWindow::FillDirGrid(DirList dlist)
{
    dirList = dlist;
    dirGrid.setRowCount(dlist.size(), true);
    for (int j = 0; j < dlist.size(); ++j) {
        const DirItem& item = dlist[j];
        if (item.type == DirItem::Folder) {
            dirGrid.setCell(j, 0, item.name);
            dirGrid.setImgName(j, 0, ":/images/Dir.png");
            dirGrid.setCell(j, 1, "DIR");
            dirGrid.setTag(j, 0, 0);
            continue;
        }
        dirGrid.setTag(j, 0, 1);
        dirGrid.setTag(j, 1, item.kind);
        dirGrid.setCell(j, 0, item.name);
        switch (item.kind) {
        case SeisSegy:
            dirGrid.setImgName(j, 0, ":/images/segyfile.png");
            dirGrid.setCell(j, 1, "SEG-Y");
            break;
        case SeisSu:
            dirGrid.setImgName(j, 0, ":/images/sufile.png");
            dirGrid.setCell(j, 1, "SU");
            break;
        case SeisCst:
            dirGrid.setImgName(j, 0, ":/images/cstfile.png");
            dirGrid.setCell(j, 1, "CST");
            break;
        default:
            break;
        }
    }

    int row = -1;
    if (selName.isEmpty()) {
        if (!dlist.isEmpty()) row = 0;
    } else {
        for (int j = 0; j < dlist.size(); ++j)
            if (dirGrid.Cell(j, 0) == selName) {
                row = j;
                break;
            }
    }
    if (row >= 0) dirGrid.setCurCell(row, 0);
    keepOpen.clear();
}

void MainWindow::dirGridEvent(int row, int mode)
{
    if (restoringRow) return;
    // A listing that ends while a question is open moves no file under the
    // action that asked.
    if (asking) {
        rowWhileAsking = true;
        return;
    }
    timeLabel->setText("Time=");
    if (row < 0 || row >= dirGrid.RowCount()) return;
    QString name = dirGrid.Cell(row, 0);
    // The rest of a click whose question was answered Cancel.
    if (!refusedRow.isEmpty() && name == refusedRow) return;
    bool isDir = dirGrid.Tag(row, 0) == 0;
    int kind = int(dirGrid.Tag(row, 1));

    if (mode == RowActivated) {
        setWindowTitle("");
        if (!isDir) return;
        if (name == "..") {
            QDir d(DataDir);
            const QString left = d.dirName();
            d.cdUp();
            ChangeDataDir(d.absolutePath(), left);
        } else {
            ChangeDataDir(DataDir + "/" + name, "");
        }
        return;
    }
    if (mode != RowSelected) return;

    // A folder ends the open file, and so does another file; either ends an
    // undo that has still to finish. The same file opened again keeps it.
    if (isDir || (kind >= SeisSegy && kind <= SeisCst && !isUndoFile(DataDir + "/" + name))) {
        if (!mayDropUndo(true)) {
            refusedRow = name;
            showOpenFileRow();
            return;
        }
        // The list may have been made again while the question was open:
        // the row chosen is found by its name in the list as it is now.
        row = -1;
        for (int r = 0; r < dirGrid.RowCount() && row < 0; ++r)
            if (dirGrid.Cell(r, 0) == name && (dirGrid.Tag(r, 0) == 0) == isDir) row = r;
        if (row < 0) {
            showOpenFileRow();
            return;
        }
        if (row != dirGrid.curRow()) {
            restoringRow = true;
            dirGrid.setCurCell(row, 0);
            restoringRow = false;
        }
        kind = int(dirGrid.Tag(row, 1));
    }
    if (isDir) {
        setWindowTitle("Dir: " + DataDir);
        Clear();
        return;
    }
    const QString path = DataDir + "/" + name;
    if (!keepOpen.isEmpty() && path == keepOpen && src.sfile) {
        // The row of the file just opened through the menu.
        setWindowTitle(seisFileName);
        return;
    }
    if (kind < SeisSegy || kind > SeisCst) return;
    setWindowTitle("");
    seisFileName = path;
    // The file as the listing recognised it (a copy: the list may be
    // replaced while the file opens); a row the list does not match is
    // recognised afresh.
    const bool listed = row < dirList.size() && dirList[row].name == name && dirList[row].kind == kind;
    const SeisLayout layout = listed ? dirList[row].layout : SeisLayout();
    OpenSeisFile(kind, listed ? &layout : nullptr);
}

void MainWindow::showOpenFileRow()
{
    // After the question's own events the grid is done with the click that
    // moved its row; the row goes back then.
    QTimer::singleShot(0, this, [this] {
        int row = -1;
        for (int r = 0; r < dirGrid.RowCount() && row < 0; ++r)
            if (dirGrid.Tag(r, 0) != 0 && isOpenFile(DataDir + "/" + dirGrid.Cell(r, 0))) row = r;
        restoringRow = true;
        if (row >= 0) {
            dirGrid.setCurCell(row, 0);
        } else {
            dirGrid.setCurrentIndex(QModelIndex());
            dirGrid.clearSelection();
        }
        restoringRow = false;
        refusedRow.clear();
        if (src.sfile) setWindowTitle(seisFileName);
    });
}

void MainWindow::on_selDirBtn_pressed()
{
    const QString dir = QFileDialog::getExistingDirectory(
        this, "Open Directory", DataDir, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (dir.isEmpty()) return;
    ChangeDataDir(dir, "");
}

void MainWindow::on_actionOpen_Directory_triggered() { on_selDirBtn_pressed(); }

void MainWindow::on_refreshBtn_pressed()
{
    const int row = dirGrid.curRow();
    if (row < 0 || row >= dirGrid.RowCount()) return;
    ChangeDataDir(DataDir, dirGrid.Cell(row, 0));
}

void MainWindow::openFolder(const QString& dir) { ChangeDataDir(dir, QString()); }
