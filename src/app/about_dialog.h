#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QShowEvent;

// Help → About: the program's version, the Qt it runs on, the settings file it reads and its
// license. Close (the default button), the close box or Escape closes it.
class TAboutDlg : public QDialog {
    Q_OBJECT
public:
    // settingsFile: the path of the settings file the program reads at start.
    explicit TAboutDlg(const QString& settingsFile, QWidget* parent = nullptr);

protected:
    // Tells again whether the settings file is there.
    void showEvent(QShowEvent* event) override;

private:
    // The settings line, and the dialog's size to fit it.
    void ShowSettingsFile();

    QString settingsFile_;
    QLabel* iconLbl_ = nullptr;
    QLabel* titleLbl_ = nullptr;
    QLabel* infoLbl_ = nullptr;
    QLabel* settingsLbl_ = nullptr;
    QPlainTextEdit* licenseBox_ = nullptr;
    QPushButton* closeBt_ = nullptr;
};
