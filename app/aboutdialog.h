// The About box.
#ifndef VEMLOR_ABOUTDIALOG_H
#define VEMLOR_ABOUTDIALOG_H

#include <QDialog>

namespace Ui {
class AboutDialog;
}

class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

private:
    // Created in the constructor from the generated form and deleted in the destructor.
    Ui::AboutDialog* ui;
};

#endif
