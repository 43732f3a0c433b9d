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

    // True while an upload is under way.
    bool Uploading() const { return uploading_; }

protected:
    // A close (Escape, the close box) during an upload stops it after the row under way; the
    // dialog closes once it has stopped.
    void done(int result) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void StopUpload();
    PrinterLink& link_;
    RunControl& run_;
    Prompts& prompts_;
    bool uploading_ = false;
    bool cancel_ = false;
    bool closePending_ = false;
};
