#pragma once

#include "base/password_rule.h"
#include "base/program_settings.h"

#include <QByteArray>
#include <utility>

// The operator and the passwords, one instance for the program. Receipts are opened for
// OperatorNumber with OperatorPassword; EnteredPassword is the text last typed into the
// operator dialog or the password prompt; DialogAccepted tells whether that dialog was
// confirmed. DefaultPassword comes from the settings (`converts` false when some of its
// characters had no Windows-1251 form).
struct OperatorState {
    explicit OperatorState(QByteArray defaultPassword = DefaultOperatorPassword,
                           bool converts = true)
        : OperatorPassword(defaultPassword), EnteredPassword(defaultPassword),
          DefaultPassword(std::move(defaultPassword)), DefaultPasswordConverts(converts) {}

    int OperatorNumber = 1;
    QByteArray OperatorPassword;
    QByteArray EnteredPassword;
    bool DialogAccepted = false;
    QByteArray DefaultPassword;
    bool DefaultPasswordConverts = true;
    // True once an operator was selected: OperatorPassword was typed, not DefaultPassword.
    bool OperatorSelected = false;

    // The refusal of DefaultPassword for `use`, naming the settings file; empty when it passes.
    QString DefaultPasswordFault(const PasswordUse& use) const {
        return PasswordFault(DefaultPassword, DefaultPasswordConverts, use,
                             QStringLiteral("DefaultPassword in the settings file"));
    }
    // The same for the password receipts are opened with.
    QString OperatorPasswordFault(const PasswordUse& use) const {
        return OperatorSelected ? PasswordFault(OperatorPassword, true, use,
                                                QStringLiteral("The operator password"))
                                : DefaultPasswordFault(use);
    }
};
