#pragma once

#include "base/program_settings.h"

#include <QByteArray>
#include <utility>

// The operator and the passwords, one instance for the program. Receipts are opened for
// OperatorNumber with OperatorPassword; EnteredPassword is the text last typed into the
// operator dialog or the password prompt; DialogAccepted tells whether that dialog was
// confirmed. DefaultPassword comes from the settings.
struct OperatorState {
    explicit OperatorState(QByteArray defaultPassword = DefaultOperatorPassword)
        : OperatorPassword(defaultPassword), EnteredPassword(defaultPassword),
          DefaultPassword(std::move(defaultPassword)) {}

    int OperatorNumber = 1;
    QByteArray OperatorPassword;
    QByteArray EnteredPassword;
    bool DialogAccepted = false;
    QByteArray DefaultPassword;
};
