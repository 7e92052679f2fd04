#include "aboutdialog.h"
#include "ui_aboutdialog.h"

#include "appinfo.h"
#include "util2.h"

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent), ui(new Ui::AboutDialog)
{
    ui->setupUi(this);
    // The form holds the line's rich text with the placeholders; only its
    // text part is filled.
    const char* const line = "Rev: %s (build: %s) ";
    QString text = ui->label_rev->text();
    text.replace(line, Tprintf(line, kVersionText, kDateText));
    ui->label_rev->setText(text);
}

AboutDialog::~AboutDialog() { delete ui; }
