// The "File Headers" page: the text-header editor and the binary-header grid
// of the open file.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "util2.h"
#include "util2qt.h"
#include "jobutil.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPushButton>
#include <QSaveFile>
#include <QTextCursor>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// One line of a text-header text file: up to its line feed, at most 80
// characters (the rest of a longer line is the next line); control bytes
// and bytes above 127 become blanks, trailing blanks go. False at the end of
// the file.
bool readTextLine(FILE* fp, QByteArray& line)
{
    line.clear();
    int c = std::getc(fp);
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        line.append(char(c));
        if (line.size() == 80) {
            // A line of exactly 80 characters keeps its own line feed.
            c = std::getc(fp);
            if (c != '\n' && c != EOF) std::ungetc(c, fp);
            break;
        }
        c = std::getc(fp);
    }
    for (char& ch : line)
        if (static_cast<signed char>(ch) <= 31) ch = ' ';
    int n = line.size();
    while (n > 0 && line[n - 1] == ' ') --n;
    line.truncate(n);
    return true;
}

void errorBox(QWidget* parent, const QString& text)
{
    QMessageBox::critical(parent, "Error", text, QMessageBox::Discard);
}

} // namespace

void MainWindow::writeFailed(const QString& what)
{
    QMessageBox box(QMessageBox::Critical, "Error", what, QMessageBox::Discard, this);
    // Why, where it is known: another program changed the file, or the
    // system refused (a read-only mount, an immutable file, a full disk).
    if (src.sfile && src.sfile->Changed())
        box.setInformativeText(jobutil::changedFileText());
    else if (const int e = src.sfile ? src.sfile->WriteErrno() : 0)
        box.setInformativeText(QString::fromLocal8Bit(std::strerror(e)));
    box.exec();
}

QString misfitText(const QString& value, const QString& field, const QString& bytes, int code)
{
    return QStringLiteral("Cannot write %1 into %2 (bytes %3): it takes %4")
        .arg(value, field, bytes, fmtValues(code));
}

// ---------------------------------------------------------------- text header

void MainWindow::checkTxtHdrChange()
{
    SeisFile* f = src.sfile;
    const bool changed =
        hdrsShown && f && f->Active() && ui->TxtHdrEdit->toPlainText() != txtHdrDisplay(f);
    ui->btnTxtRst->setVisible(changed);
    ui->btnTxtUpd->setVisible(changed);
}

void MainWindow::txtEditChanged() { checkTxtHdrChange(); }

void MainWindow::on_TxtHdrEdit_cursorPositionChanged()
{
    const QTextCursor c = ui->TxtHdrEdit->textCursor();
    ui->txtCol->setText(QString("Col=%1").arg(c.columnNumber() + 1));
    ui->txtRow->setText(QString("Row=%1").arg(c.blockNumber() + 1));
}

void MainWindow::txtEditKeyEvent(int, QKeyEvent* event)
{
    QPlainTextEdit* edit = ui->TxtHdrEdit;
    if (event->key() == Qt::Key_Insert) edit->setOverwriteMode(!edit->overwriteMode());
    ui->txtIns->setText(edit->overwriteMode() ? "OVR" : "INS");
}

void MainWindow::on_btnTxtRst_clicked()
{
    QPlainTextEdit* edit = ui->TxtHdrEdit;
    edit->clear();
    edit->insertPlainText(txtHdrDisplay(src.sfile));
    edit->document()->clearUndoRedoStacks();
    checkTxtHdrChange();
}

void MainWindow::on_btnTxtUpd_clicked()
{
    // Only a text the user edited over a shown header is written.
    if (!hdrsShown || !src.sfile) return;
    if (!src.sfile->UpdateTxtHed(ui->TxtHdrEdit->toPlainText())) writeFailed("Cannot Update Text Hdr");
    checkTxtHdrChange();
}

void MainWindow::on_btnTxtRd_clicked()
{
    const QString chosen =
        QFileDialog::getOpenFileName(this, "Load Text Header from File", TxtHdrDir, "Text File (*.txt);;All Files (*)");
    if (chosen.isEmpty()) return;
    const QFileInfo info(chosen);
    TxtHdrDir = info.absolutePath();
    txtHdrFile = info.absoluteFilePath();
    loadTxtHdr();
}

void MainWindow::on_actionLoad_Text_Header_from_File_triggered() { on_btnTxtRd_clicked(); }

void MainWindow::on_btnTxtRdx_clicked()
{
    if (txtHdrFile.isEmpty()) return;
    loadTxtHdr();
}

void MainWindow::loadTxtHdr()
{
    FILE* fp = fopen_q(txtHdrFile, "r");
    QString text;
    bool ok = fp != nullptr;
    if (ok) {
        QByteArray line;
        for (int n = 0; n < 40 && readTextLine(fp, line); ++n) text += QString::fromLatin1(line) + '\n';
        ok = !std::ferror(fp);
        std::fclose(fp);
    }
    // The editor keeps its text unless the file could be read.
    if (!ok) {
        errorBox(this, "Cannot open text file: " + txtHdrFile);
        return;
    }
    QPlainTextEdit* edit = ui->TxtHdrEdit;
    edit->clear();
    edit->insertPlainText(text);
    edit->moveCursor(QTextCursor::Start);
    on_TxtHdrEdit_cursorPositionChanged();
}

void MainWindow::on_actionExport_Text_Header_to_File_triggered()
{
    // No file, no header to export: a dialog would ask for a file that
    // then is never written.
    if (!src.sfile || !src.sfile->Active()) return;
    const QString chosen = QFileDialog::getSaveFileName(this, "Export Text Header to File", TxtHdrDir, "Text File (*.txt)");
    if (chosen.isEmpty()) return;
    TxtHdrDir = QFileInfo(chosen).absolutePath();
    exportTxtHdr(chosen);
}

void MainWindow::exportTxtHdr(QString path)
{
    SeisFile* f = src.sfile;
    if (!f || !f->Active()) return;
    // Written beside the target and renamed over it at the end, so a failure
    // leaves any old file whole.
    QSaveFile out(path);
    const QByteArray bytes = txtHdrDisplay(f).toLatin1();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        out.cancelWriting();
        errorBox(this, "Cannot create text file: " + path);
    }
}

// --------------------------------------------------------------- binary header

void MainWindow::FillBinHdrGrid()
{
    SeisFile* f = src.sfile;
    if (!f || !f->Active()) {
        binHdrGrid.setRowCount(0, true);
        return;
    }
    filling = true;
    const BinHed& hed = f->hed;
    binHdrGrid.setRowCount(hed.count(), true);
    const bool all = ui->ckTrEd->isChecked();
    for (int i = 0; i < hed.count(); ++i) {
        binHdrGrid.setCell(i, 0, hed.sval(i));
        binHdrGrid.setCell(i, 1, hed.name(i));
        binHdrGrid.setCell(i, 2, hed.bstr(i));
        if (hed.edit(i)) {
            binHdrGrid.setCellEdit(i, 0, true);
        } else if (all) {
            binHdrGrid.setCellColor(i, 0, QColor(Qt::red));
            binHdrGrid.setCellEdit(i, 0, true);
        } else {
            binHdrGrid.setCellColor(i, 0, QColor(Qt::lightGray));
            binHdrGrid.setCellEdit(i, 0, false);
        }
    }
    filling = false;
    checkBinHdrChange();
}

int MainWindow::checkBinHdrChange()
{
    SeisFile* f = src.sfile;
    if (!hdrsShown || !f || !f->Active() || binHdrGrid.RowCount() == 0) {
        ui->btnBinRst->hide();
        ui->btnBinUpd->hide();
        return 0;
    }
    QVector<QString> texts;
    for (int r = 0; r < binHdrGrid.RowCount(); ++r) texts.append(binHdrGrid.Cell(r, 0));
    const int r = f->hed.check(texts);
    const bool pending = r == 1;
    ui->btnBinRst->setVisible(pending);
    ui->btnBinUpd->setVisible(pending);
    dirGrid.setEnabled(!pending);
    return r;
}

void MainWindow::binHdrGridChangedEvent()
{
    if (!filling) checkBinHdrChange();
}

void MainWindow::on_ckTrEd_toggled(bool) { FillBinHdrGrid(); }

void MainWindow::on_btnBinRst_clicked()
{
    FillBinHdrGrid();
    checkBinHdrChange();
}

void MainWindow::on_btnBinUpd_clicked()
{
    SeisFile* f = src.sfile;
    if (!hdrsShown || !f) return;
    QVector<QString> texts;
    for (int r = 0; r < binHdrGrid.RowCount(); ++r) texts.append(binHdrGrid.Cell(r, 0));
    const int bad = f->hed.misfit(texts);
    if (bad >= 0) {
        errorBox(this, misfitText(texts[bad].trimmed(), f->hed.name(bad).mid(2).trimmed(), f->hed.bstr(bad),
                                  f->hed.code(bad)));
    } else if (f->hed.check(texts) == 1) {
        // The file object takes the new values before it writes them: a
        // failed write gives the old ones back, so the grid keeps showing
        // the change as pending.
        const BinHed before = f->hed;
        // A file without a binary header, or one the system would not open
        // for writing, is refused by the file object with its reason.
        if (!f->UpdateBinHed(texts)) {
            f->hed = before;
            writeFailed("Cannot Update Bin Hdr");
        } else {
            // The header now holds what the file holds, another program's
            // bytes with the user's fields: the grid shows that.
            FillBinHdrGrid();
            return;
        }
    }
    checkBinHdrChange();
}
