/*
 * Builds the text for a port that did not open from the system's words and advice chosen by the
 * fault, falling back to whichever of the two is there, so the result is never empty.
 */
#include "open_failure.h"

QString ExplainOpenFault(OpenFault fault, const QString& systemWords,
                         const QStringList& existingPorts) {
    QString advice;
    switch (fault) {
    case OpenFault::NoDevice:
        // With /dev/ttyS0 and /dev/ttyUSB0 present, the advice ends in "the serial ports there
        // are: /dev/ttyS0, /dev/ttyUSB0".
        advice = QStringLiteral("there is no such device (is the adapter plugged in?); ") +
                 (existingPorts.isEmpty() ? QStringLiteral("the system has no serial port")
                                          : QStringLiteral("the serial ports there are: %1")
                                                .arg(existingPorts.join(QStringLiteral(", "))));
        break;
    case OpenFault::NoPermission:
        advice = QStringLiteral(
            "this user may not open it; to use serial ports a user joins the dialout group "
            "(sudo usermod -aG dialout $USER) and logs in again");
        break;
    case OpenFault::InUse:
        advice = QStringLiteral(
            "in use by another program (another fptest or fpcmd, or a terminal program); "
            "close the port there first");
        break;
    // The advice stays empty, which the returns below take as nothing to add.
    case OpenFault::Other:
        break;
    }
    // The system's words first, as they have always been shown, then what they mean.
    if (systemWords.isEmpty())
        return advice.isEmpty() ? QStringLiteral("cannot be opened") : advice;
    return advice.isEmpty() ? systemWords : systemWords + QStringLiteral(": ") + advice;
}
