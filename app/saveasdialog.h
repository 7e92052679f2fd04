// Export of the open file, or a choice of its traces, as a new SEG-Y file.
#ifndef VEMLOR_SAVEASDIALOG_H
#define VEMLOR_SAVEASDIALOG_H

#include <QDialog>
#include <QString>

class QLineEdit;
class MyStringTable;
class SeisFile;

namespace Ui {
class SaveAsDialog;
}

class SaveAsDialog : public QDialog {
    Q_OBJECT

public:
    explicit SaveAsDialog(QWidget* parent = nullptr);
    ~SaveAsDialog() override;

    // Shows the dialog, then fills the header list and the limits.
    void show();

    SeisFile* sfile = nullptr;    // the file to export, set before show()
    QString* saveDir = nullptr;   // folder the file dialog starts in

signals:
    // While a save runs: stop it.
    void stop();

public slots:
    void hdrListEvent(int row, int mode);
    void on_btnSave_clicked();
    void on_btnClose_clicked();
    void on_ckTrAll_clicked();
    void on_ckTmAll_clicked();
    void on_btnTrMin_clicked();
    void on_btnTrMax_clicked();
    void on_btnTrStp_clicked();
    void on_btnTmMin_clicked();
    void on_btnTmMax_clicked();
    void x_progr(int pers, QString mess);
    void x_fin(QString mess);

private:
    void FillHdrListGrid();
    void FillLimits();
    int ReadTxt(QLineEdit* ed, bool& ok);
    void ShowProgress(QString mess, int pers);
    QString tmText(double seconds) const;

    bool running = false;
    MyStringTable* hdrList = nullptr;
    Ui::SaveAsDialog* ui = nullptr;
};

#endif
