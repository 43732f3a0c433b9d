#pragma once

#include "app_context.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

// The command console: sends any printer command by number with a typed data text and shows
// the answer and the six status bytes.
class TCommandFrm : public QDialog {
    Q_OBJECT
public:
    TCommandFrm(AppContext& context, AppWindows& windows, QWidget* parent = nullptr);

    // The show handler: Status is available only after a command of this showing.
    void FormShow();

    QLabel* Label1 = nullptr;
    QLineEdit* CmdBox = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* DataBox = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* AnswerBox = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* StatusTxt = nullptr;
    QPushButton* ExecuteBt = nullptr;
    QPushButton* StatusBt = nullptr;

public slots:
    void ExecuteBtClick();
    void StatusBtClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppContext& context_;
    AppWindows& windows_;
};
