/*
 * Prompts for a password and reports through an OperatorState that can differ from call to call.
 * Execute points state_ at the caller's state while the modal loop runs, so the reset on showing
 * and the OK handler both write there. The reset clears the entered password together with the
 * flag, so a declined prompt never leaves an earlier password behind.
 */
#include "password_dialog.h"

#include "sale_texts.h"
#include "uikit/window_kit.h"

#include "base/operator_state.h"
#include "base/text_codec.h"
#include "uikit/ui_scale.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

TPwdDialog::TPwdDialog(OperatorState& state, QWidget* parent)
    : QDialog(parent, FixedDialogFlags()), state_(&state) {
    setObjectName("PwdDialog");
    setWindowTitle(QStringLiteral("Password"));

    PwdBox = MakePasswordBox("PwdBox", MaxPasswordLength, PasswordCharactersAllowed, this);
    PwdBox->setAccessibleName(QStringLiteral("Password"));
    OkBt = new QPushButton(QStringLiteral("OK"), this);
    OkBt->setObjectName("OkBt");
    OkBt->setDefault(true);
    connect(OkBt, &QPushButton::clicked, this, &TPwdDialog::OkBtClick);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Scaled(16), Scaled(12), Scaled(16), Scaled(12));
    row->setSpacing(Scaled(8));
    row->addWidget(PwdBox, 1);
    row->addWidget(OkBt);

    setTabOrder(PwdBox, OkBt);
    setFixedSize(QSize(Scaled(265), Scaled(65)).expandedTo(minimumSizeHint()));
}

bool TPwdDialog::Execute(OperatorState& state) {
    OperatorState* const saved = state_;
    state_ = &state;
    exec();
    // Put back so that the dialog does not keep a pointer to a state that may end with the caller.
    state_ = saved;
    return state.DialogAccepted;
}

void TPwdDialog::FormShow() {
    state_->DialogAccepted = false;
    state_->EnteredPassword.clear();
    PwdBox->clear();
    PwdBox->setFocus();
}

void TPwdDialog::OkBtClick() {
    state_->DialogAccepted = true;
    state_->EnteredPassword = ToCp1251(PwdBox->text());
    accept();
}

void TPwdDialog::showEvent(QShowEvent* event) {
    // Only a show made by the program resets and centres; restoring a minimised window keeps the
    // typed text and the position.
    if (!event->spontaneous()) {
        FormShow();
        // Centred on the screen, whatever window asked.
        const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    QDialog::showEvent(event);
}
