// "Processing Parameters": band-pass corners, AGC window and the three
// processing switches. The caller writes the fields before show() and reads
// them back after changedEvent().
#ifndef VEMLOR_PROCPARMDIALOG_H
#define VEMLOR_PROCPARMDIALOG_H

#include <QDialog>

namespace Ui {
class ProcParmDialog;
}

class ProcParmDialog : public QDialog {
    Q_OBJECT

public:
    explicit ProcParmDialog(QWidget* parent = nullptr);
    ~ProcParmDialog() override;

    // FillForm(), then visible; the caller is not blocked.
    void show();
    // Writes the fields into the form; AGC wins over normalisation.
    void FillForm();
    // Reads the form into the fields (a text that does not read leaves 0);
    // true only when all five texts read as finite single-precision numbers.
    bool ReadForm();

    double F1, F2, F3, F4; // band-pass corner frequencies, Hz
    double agcWin;         // AGC window length, ms
    bool useFilter;
    bool useAgc;
    bool useNorm;

signals:
    // The fields hold values read from a valid form.
    void changedEvent();

private:
    Ui::ProcParmDialog* ui;

private slots:
    void on_okButton_pressed();
    void on_applyButton_pressed();
    void on_closeButton_pressed();
    void on_ckAgc_toggled(bool on);
    void on_ckNorm_toggled(bool on);
};

#endif
