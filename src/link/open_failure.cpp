#include "open_failure.h"

QString ExplainOpenFault(OpenFault fault, const QString& systemWords,
                         const QStringList& existingPorts) {
    switch (fault) {
    case OpenFault::NoDevice:
        return QStringLiteral("no such device (is the adapter plugged in?); ") +
               (existingPorts.isEmpty() ? QStringLiteral("the system has no serial port")
                                        : QStringLiteral("the serial ports there are: %1")
                                              .arg(existingPorts.join(QStringLiteral(", "))));
    case OpenFault::NoPermission:
        return QStringLiteral(
            "permission denied; to use serial ports your user joins the dialout group "
            "(sudo usermod -aG dialout $USER) and logs in again");
    case OpenFault::InUse:
        return QStringLiteral(
            "in use by another program (another fptest or fpcmd, or a terminal program); "
            "close the port there first");
    case OpenFault::Other:
        break;
    }
    return systemWords.isEmpty() ? QStringLiteral("cannot be opened") : systemWords;
}
