// Editor of the user-defined trace-header fields of one header set: stored
// values (byte position and value format) or values computed by a header
// expression. Nothing reaches the set until Apply.
#ifndef VEMLOR_EDITHDRDIALOG_H
#define VEMLOR_EDITHDRDIALOG_H

#include <QDialog>
#include <QString>

class MyStringTable;

namespace Ui {
class EditHdrDialog;
}

class EditHdrDialog : public QDialog {
    Q_OBJECT

public:
    explicit EditHdrDialog(QWidget* parent = nullptr);
    ~EditHdrDialog() override;

    // Shows the set in current use (TraceHdrsSet.curKey); keeps the changed
    // state and a current row above 0.
    void show();

    MyStringTable* hdrGrid; // user-defined definitions of the edited set
    MyStringTable* insGrid; // built-in definitions of the edited set
    bool changed;           // hdrGrid holds edits not yet applied
    bool filling;           // the dialog itself writes its edit fields
    int curSet;             // key of the edited set: 1 SEG-Y and SU, 2 CST

signals:
    // The edited set's definition list was replaced by Apply.
    void changedEvent();

private:
    void setChanged(bool b);
    void enableEdit(bool b);
    void onUserInput();
    int findrow(QString name);
    void FillHdrGrid();
    void FillInsGrid();
    int editRow() const;
    void loadRow(int row);
    void setEditing(bool on);

    Ui::EditHdrDialog* ui;

private slots:
    void hdrTabEvent(int row, int mode);
    void on_btnAddItem_clicked();
    void on_btnDelItem_clicked();
    void on_btnUpdate_clicked();
    void on_btnReset_clicked();
    void on_btnApply_clicked();
    void on_btnDiscard_clicked();
    void on_btnClose_clicked();
    void on_insBtn_clicked();
    void on_cbSet_currentIndexChanged(int i);
    void on_tabMode_currentChanged(int i);
    void on_edName_textChanged(QString text);
    void on_edDesc_textChanged(QString text);
    void on_edPos_textChanged(QString text);
    void on_txtExpr_textChanged();
    void on_cbForm_currentIndexChanged(int i);
    void on_cbSet_editTextChanged(QString text);
};

#endif
