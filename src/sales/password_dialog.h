#pragma once

#include <QDialog>

struct OperatorState;
class QLineEdit;
class QPushButton;

// "Password": asks for the password of an article transfer or deletion, centred on the screen.
// Showing it empties the box and the entered password; OK confirms, the close box (or Escape)
// declines and leaves the entered password empty.
class TPwdDialog : public QDialog {
    Q_OBJECT
public:
    // `state` is the one the dialog works on unless Execute is given another.
    explicit TPwdDialog(OperatorState& state, QWidget* parent = nullptr);

    // Shows the prompt modally for `state`; returns state.DialogAccepted.
    bool Execute(OperatorState& state);

    // The show handler: not confirmed, nothing entered, empty box.
    void FormShow();
    void OkBtClick();

    QLineEdit* PwdBox = nullptr;
    QPushButton* OkBt = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    OperatorState* state_;
};
