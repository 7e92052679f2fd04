// Opening a seismic file: the file object, its summary and text header, and
// the link to the display.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "hdrdef.h"
#include "sgyfile.h"
#include "util2.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTextCursor>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Why the file at path cannot be read ("" when it can). Without O_NONBLOCK
// opening a pipe would wait for a writer.
QString unreadable(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return QString();
    }
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    return "Cannot open file: " + QString::fromLocal8Bit(path) + ": " + reason;
}

QString unknownFormat(const QString& path) { return "Unknown format for seismic file: " + path; }

} // namespace

void MainWindow::on_actionOpen_File_triggered()
{
    const QString chosen =
        QFileDialog::getOpenFileName(this, "Open File", DataDir,
                                     "Any file (*);;SEG-Y file (*.sgy);;SEG-Y file (*.segy);;CST file (*cst)");
    if (chosen.isEmpty()) return;
    const QByteArray path = QFileInfo(chosen).filePath().toLocal8Bit();
    setWindowTitle("");

    // A file that cannot be read is no question of format: say why. A folder
    // opens here and is refused as no seismic file below.
    const QString why = unreadable(path);
    if (!why.isEmpty()) {
        QMessageBox::critical(this, "Error", why, QMessageBox::Discard);
        return;
    }

    const SeisLayout layout = open_layout(path.constData());
    if (layout.kind == SeisNone) {
        QMessageBox::critical(this, "Error", unknownFormat(QString::fromLocal8Bit(path)), QMessageBox::Discard);
        return;
    }
    // Another file ends the open one, and with it an undo that has still
    // traces to restore; the same file opened again keeps it.
    if (!isUndoFile(QString::fromLocal8Bit(path)) && !mayDropUndo()) {
        if (src.sfile) setWindowTitle(seisFileName);
        return;
    }
    seisFileName = QString::fromLocal8Bit(path);
    OpenSeisFile(layout.kind, &layout);
    const QFileInfo info(seisFileName);
    ChangeDataDir(info.absolutePath(), info.fileName());
    // The listing shows the file's row as current; the file is open already.
    keepOpen = DataDir + "/" + info.fileName();
}

void MainWindow::on_actionSave_As_triggered()
{
    SeisFile* f = src.sfile;
    if (!f || !f->Active())
        return;
    saveDlg.sfile = f;
    saveDlg.saveDir = &SaveDir;
    saveDlg.show();
}

QString MainWindow::txtHdrDisplay(const SeisFile* f)
{
    QString text;
    if (!f) return text;
    for (int line = 0; line < 40; ++line) {
        QByteArray bytes(f->txtHed + line * 80, 80);
        for (char& c : bytes)
            if (static_cast<signed char>(c) <= 31) c = ' ';
        int n = bytes.size();
        while (n > 0 && bytes[n - 1] == ' ') --n;
        bytes.truncate(n);
        text += QString::fromLatin1(bytes);
        text += '\n';
    }
    return text;
}

int MainWindow::OpenSeisFile(int kind, const SeisLayout* layout)
{
    if (kind < SeisSegy || kind > SeisCst) return 0;
    if (layout && layout->kind != kind) layout = nullptr;
    const int page = ui->InfoTab->currentIndex();
    // The same file opened again (as the message about a file another
    // program changed asks) keeps its undo: it is the only way to finish
    // one that stopped because the file's size changed.
    closeSeisFile(isUndoFile(seisFileName));

    SeisFile* f;
    if (kind == SeisSegy) {
        f = new SgyFile(this);
        ui->InfoTab->setTabEnabled(1, true);
    } else {
        if (kind == SeisSu)
            f = new SuFile(this);
        else
            f = new CstFile(this);
        if (page == 1) ui->InfoTab->setCurrentIndex(0);
        ui->InfoTab->setTabEnabled(1, false);
    }
    connect(f, &SeisFile::execProc, this, &MainWindow::execProc, Qt::DirectConnection);
    f->name = seisFileName.toLocal8Bit().toStdString();
    if (layout)
        f->Open(f->name, *layout);
    else
        f->setActive(true);

    QPlainTextEdit* info = ui->InfoTxt;
    info->clear();
    xprintf(info, "Summary Information\n");
    xprintf(info, "------------------------------\n");
    xprintf(info, "File name:\n%s\n", seisFileName.toUtf8().constData());
    setWindowTitle(seisFileName);
    if (kind == SeisSegy) {
        xprintf(info, "File type: SEG-Y\n\n");
        xprintf(info, f->txtEbcdic == 1 ? "Text header encoding: EBCDIC\n" : "Text header encoding: ASCII\n");
    } else if (kind == SeisSu) {
        xprintf(info, "File type: SU\n");
    } else {
        xprintf(info, "File type: CST\n");
    }
    const int key = kind == SeisCst ? 2 : 1;
    TraceHdrsSet.curKey = key;
    hdrsTabSet.curKey = key;
    hdrsAxSet.curKey = key;
    xprintf(info, f->swap == 1 ? "Byte order: Big endian\n" : "Byte order: Little endian\n");
    xprintf(info, "\n");
    xprintf(info, "# Traces            : %d\n", f->Nt());
    xprintf(info, "# Samples           : %d\n\n", f->Ns());
    xprintf(info, "Sample Format       : %d", f->format);
    const auto* sgy = dynamic_cast<const SgyFile*>(f);
    const QString fmtName = sgy ? sgy->formatName() : QString("Unknown");
    xprint(info, " - " + fmtName + "\n");
    // Whole microseconds as stored: seconds x 10^6 falls a hair short of
    // some of them (1001 gives 1000.99...).
    xprintf(info, "Sample Interval (\u03bcs): %ld\n", std::lround(f->Si() * 1000000));
    // Our own notes are broken into lines that the pane shows whole at the
    // window's design size.
    if (sgy && sgy->siAssumed)
        xprintf(info, "\nNo sample interval in the file:\n%d \u03bcs is assumed", SgyFile::kAssumedSiUs);
    else if (sgy && sgy->layout.siInTrace)
        xprintf(info, "\nSample interval from the first\ntrace header (the binary\nheader gives none)");
    if (sgy && sgy->textExt.records > 0)
        xprintf(info, sgy->textExt.records == 1 ? "\n%d extended text header is\nskipped and not shown"
                                                : "\n%d extended text headers are\nskipped and not shown",
                sgy->textExt.records);
    if (sgy && sgy->textExt.ignored())
        xprintf(info, "\nWarning: extended text header\ncount (%d) is ignored: the\ntraces start at byte 3601",
                sgy->textExt.count);
    if (sgy && sgy->layout.addHdrs > 0)
        xprintf(info, "\nAdditional trace headers: %d", sgy->layout.addHdrs);
    if (sgy && sgy->layout.addIgnored())
        xprintf(info, "\nWarning: additional trace\nheader count (%d) ignored", sgy->layout.addCount);
    if (f->Jnk() != 0) xprintf(info, "\nWarning: %d junk bytes at the end of file", f->Jnk());
    const long long heldNs = sgy ? sgy->maxHeldNs() : 0;
    if (f->tooLong)
        xprintf(info, "\nTraces of %d samples\nare too long to draw: at most\n%lld samples a trace", f->Ns(), heldNs);
    // The view follows the cursor, which a long last line leaves far right:
    // the summary reads from its first line and column.
    info->moveCursor(QTextCursor::Start);
    info->ensureCursorVisible();

    hdrsShown = true;
    QPlainTextEdit* edit = ui->TxtHdrEdit;
    edit->clear();
    edit->insertPlainText(txtHdrDisplay(f));
    edit->document()->clearUndoRedoStacks();
    checkTxtHdrChange();
    checkBinHdrChange();
    edit->moveCursor(QTextCursor::Start);
    on_TxtHdrEdit_cursorPositionChanged();

    ui->InfoTab->setTabText(2, "Trace");

    src.setSfile(f);

    dlyMin = dlyMax = 0;
    if (ui->ckDly->isChecked() && f->ThIdx("DELRECT") >= 0)
        ScanDelay();
    else
        InitSeisView();

    // Recognised as a seismic file (by the listing, or by Open File a moment
    // ago), but not opened: another program removed it or made it another
    // kind of file since. The window shows it with no traces and says why.
    if (!f->Active()) {
        const QByteArray path = QByteArray::fromStdString(f->name);
        const QString why = unreadable(path);
        QMessageBox::critical(this, "Error", why.isEmpty() ? unknownFormat(seisFileName) : why, QMessageBox::Discard);
    }
    if (f->tooLong)
        QMessageBox::critical(this, "Error",
                              QString("Traces of %1 samples are too long to draw: at most %2 samples a trace are "
                                      "held. The headers are shown.")
                                  .arg(f->Ns())
                                  .arg(heldNs),
                              QMessageBox::Discard);
    return 0;
}

MainWindow::FileId MainWindow::idOf(int fd)
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return FileId();
    return FileId{true, quint64(st.st_dev), quint64(st.st_ino)};
}

MainWindow::FileId MainWindow::idOf(const QString& path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return FileId();
    return FileId{true, quint64(st.st_dev), quint64(st.st_ino)};
}

bool MainWindow::isOpenFile(const QString& path) const { return src.sfile && idOf(src.sfile->fd) == idOf(path); }

bool MainWindow::isUndoFile(const QString& path) const { return undoOf.set && undoOf == idOf(path); }

void MainWindow::closeSeisFile(bool keepUndo)
{
    emit stop_dlys();
    if (!keepUndo)
        ClrUndoE();

    SeisFile* old = src.sfile;
    src.setSfile(nullptr);
    if (old) {
        // Every job still using the old file ends before the object goes.
        stopJobsUsing(old);
        // What a search of it still sends is of no use now.
        findRun.settle();
        if (saveDlg.sfile == old) saveDlg.sfile = nullptr;
        delete old;
    }
    // The status bar's trace, time and message spoke of the old file; a
    // running listing keeps its progress message.
    trcLabel->setText("Trace# ");
    timeLabel->setText("Time=");
    if (!listingShown) ShowProgress("", -1);
    // Nor is any trace chosen until the user chooses one of the next file.
    SelectTrace(-1);
    // A value typed for the old file's trace is no value for the next one:
    // one click would write it there. The values written before stay listed.
    ui->cbEnval->clearEditText();
}

void MainWindow::Clear()
{
    // A folder shows no file, and a file not shown must not be written: it
    // is closed as opening another one would close it.
    closeSeisFile();
    ui->seisFrame->hide();
    trcDatSmp.clear();
    trcDatGrid.setRowCount(0, true);
    hdrListDtGrid.setRowCount(0);
    hdrElstDtGrid.setRowCount(0);
    // What the editors held belongs to no file the user is looking at: no
    // Update may write it until a file is shown again.
    hdrsShown = false;
    ui->InfoTxt->clear();
    ui->TxtHdrEdit->clear();
    filling = true;
    binHdrGrid.setRowCount(0, true);
    filling = false;
    checkTxtHdrChange();
    checkBinHdrChange();
}

int MainWindow::openFile(const QString& path)
{
    seisFileName = path;
    const SeisLayout layout = open_layout(QFile::encodeName(path).constData());
    return OpenSeisFile(layout.kind, &layout);
}
