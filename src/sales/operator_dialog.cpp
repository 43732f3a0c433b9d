/*
 * Asks for an operator number and a password and hands both over through the shared OperatorState.
 * SelectOperator runs the dialog modally: the show event resets the controls and the accepted
 * flag, the OK handler stores the typed password and sets the flag, and only then are the password
 * and the number copied into the operator fields. Declining therefore leaves the operator chosen
 * earlier untouched.
 */
#include "operator_dialog.h"

#include "sale_texts.h"
#include "uikit/window_kit.h"

#include "base/operator_state.h"
#include "base/readings.h"
#include "base/text_codec.h"
#include "uikit/control_labels.h"
#include "uikit/ui_scale.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

TOperatorDlg::TOperatorDlg(OperatorState& state, QWidget* parent)
    : QDialog(parent, FixedDialogFlags()), state_(state) {
    setObjectName("OperatorDlg");
    setWindowTitle(QStringLiteral("Select operator"));

    OperNmb = new QComboBox(this);
    OperNmb->setObjectName("OperNmb");
    OperNmb->setEditable(false);
    // The items read 01 to 13, so item 0 is operator 1; SelectOperator takes the number from the
    // item's text, not from its index.
    for (int n = 1; n <= 13; ++n)
        OperNmb->addItem(QString::fromLatin1(FormatZeroPadded(n, 2)));
    OperP = MakePasswordBox("OperP", MaxPasswordLength, PasswordCharactersAllowed, this);
    Label1 = MakeLabel("Label1", QStringLiteral("Operator:"), OperNmb, this);
    Label2 = MakeLabel("Label2", QStringLiteral("Password:"), OperP, this);
    OkBt = new QPushButton(QStringLiteral("OK"), this);
    OkBt->setObjectName("OkBt");
    OkBt->setDefault(true);
    connect(OkBt, &QPushButton::clicked, this, &TOperatorDlg::OkBtClick);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(Scaled(16), Scaled(12), Scaled(16), Scaled(12));
    grid->setHorizontalSpacing(Scaled(8));
    grid->setVerticalSpacing(Scaled(8));
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(OperNmb, 0, 1, Qt::AlignLeft);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(OperP, 1, 1);
    grid->addWidget(OkBt, 2, 1, Qt::AlignRight);
    grid->setColumnStretch(1, 1);

    setTabOrder(OperNmb, OperP);
    setTabOrder(OperP, OkBt);
    setFixedSize(QSize(Scaled(281), Scaled(137)).expandedTo(minimumSizeHint()));
}

bool TOperatorDlg::SelectOperator() {
    exec();
    // The flag decides, not the result of exec: FormShow cleared it on showing and only OkBtClick
    // sets it.
    if (!state_.DialogAccepted)
        return false;
    state_.OperatorPassword = state_.EnteredPassword;
    state_.OperatorSelected = true;
    state_.OperatorNumber = ReadInteger(OperNmb->currentText().toLatin1());
    return true;
}

void TOperatorDlg::FormShow() {
    state_.DialogAccepted = false;
    OperNmb->setCurrentIndex(0);
    OperP->clear();
    OperNmb->setFocus();
}

void TOperatorDlg::OkBtClick() {
    state_.EnteredPassword = ToCp1251(OperP->text());
    state_.DialogAccepted = true;
    accept();
}

void TOperatorDlg::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, as when a minimised window is restored;
    // a reset then would wipe a half-typed password.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}
