// "Axes Setup": the header names drawn in the header band of the current
// file kind, and the time-axis step and time-line switch.
#ifndef VEMLOR_AXISDIALOG_H
#define VEMLOR_AXISDIALOG_H

#include <QDialog>
#include <QString>

#include "cklist.h"

class MyStringTable;
class TrHdrDefList;

namespace Ui {
class AxisDialog;
}

class AxisDialog : public QDialog {
    Q_OBJECT

public:
    explicit AxisDialog(QWidget* parent = nullptr);
    ~AxisDialog() override;

    // FillForm(), then visible (application-modal, not blocking the caller).
    void show();
    void FillForm();
    void FillAviGrid();

    MyStringTable* selGrid; // chosen names, in drawing order
    MyStringTable* aviGrid; // definitions not chosen: name, description
    CkList selNames;        // working copy of the chosen names
    TrHdrDefList* defs;     // definitions of the header set in current use
    CkListSet* axisSet;     // the set edited; written by the caller before show()
    int timeStep;           // step in milliseconds, above 0; read after changedEvent()
    bool timeLines;         // time lines drawn; read after changedEvent()
    bool changed;           // something changed since the form was filled

signals:
    // The chosen list was stored into axisSet->lists[axisSet->curKey].
    void changedEvent();

private:
    Ui::AxisDialog* ui;

private slots:
    void on_addBtn_pressed();
    void on_delBtn_clicked();
    void on_dellAllBtn_clicked();
    void on_upBtn_clicked();
    void on_downBtn_clicked();
    void on_dTCbx_editTextChanged(QString text);
    void on_ckTimLines_toggled(bool on);
    void on_applyButton_pressed();
    void on_okButton_pressed();
    void on_closeButton_pressed();
};

#endif
