#pragma once

#include <QString>
#include <QStringList>

// Why a port did not open, as far as it tells the user what to do.
enum class OpenFault {
    NoDevice,     // no such device
    NoPermission, // the user may not open it
    InUse,        // another program has it open
    Other,        // anything else: the system's words say it
};

// The reason shown after the device: the system's words, then for the three known faults what
// they mean and what to do. existingPorts: the serial ports there are, named for a missing
// device.
QString ExplainOpenFault(OpenFault fault, const QString& systemWords,
                         const QStringList& existingPorts);
