#pragma once

#include <QDialog>

class PrinterLink;
class Prompts;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class RunControl;

// The graphics logo dialog: uploads a bitmap picture as the printer's logo, one command a dot
// row, and switches logo printing on or off. It keeps the password and the progress bar from
// one showing to the next.
class TLogoDlg : public QDialog {
    Q_OBJECT
public:
    TLogoDlg(PrinterLink& link, RunControl& run, Prompts& prompts, QWidget* parent = nullptr);

    void LoadBtClick();
    void EnableBtClick();
    void DisableBtClick();

    QPushButton* LoadBt = nullptr;
    QPushButton* EnableBt = nullptr;
    QPushButton* DisableBt = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* PwdBox = nullptr;
    QProgressBar* LogoBar = nullptr;

private:
    PrinterLink& link_;
    RunControl& run_;
    Prompts& prompts_;
};
