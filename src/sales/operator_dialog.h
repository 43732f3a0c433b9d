#pragma once

#include <QDialog>

struct OperatorState;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Select operator": the operator number 01 to 13 and a password. Each showing starts from
// operator 01 and an empty password; OK confirms, the close box (or Escape) declines.
class TOperatorDlg : public QDialog {
    Q_OBJECT
public:
    explicit TOperatorDlg(OperatorState& state, QWidget* parent = nullptr);

    // Select Operator: shows the dialog modally; when it was confirmed, the typed password
    // becomes the operator's password and the chosen item the operator's number. Returns
    // whether it was confirmed.
    bool SelectOperator();

    // The show handler: not confirmed, operator 01, empty password.
    void FormShow();
    void OkBtClick();

    QLabel* Label1 = nullptr;
    QComboBox* OperNmb = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* OperP = nullptr;
    QPushButton* OkBt = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    OperatorState& state_;
};
