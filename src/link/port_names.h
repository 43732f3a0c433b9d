#pragma once

#include <QString>
#include <QStringList>

class QSettings;

// The port list entries "Com1".."Com8" and the device each opens. The devices come from the
// settings keys Ports/Com1..Ports/Com8; the defaults are COM1.. on Windows, /dev/ttyS0.. elsewhere.
constexpr int PortCount = 8;
QStringList PortEntryNames();
QString DefaultDeviceForPort(int portIndex);
// Devices for the eight entries, read from settings (missing keys take the defaults).
QStringList PortDevicesFromSettings(const QSettings& settings);
