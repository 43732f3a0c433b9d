#pragma once

#include <QString>
#include <QStringList>
#include <array>

class QSettings;

// The port list entries "Com1".."Com8" and the device each opens. The devices come from the
// settings keys Ports/Com1..Ports/Com8; the defaults are COM1.. on Windows, /dev/ttyS0.. elsewhere.
constexpr int PortCount = 8;
QStringList PortEntryNames();
// The entry a name stands for ("Com1".."Com8", in any letter case): 0..7, else -1.
int PortEntryIndex(const QString& name);
QString DefaultDeviceForPort(int portIndex);
// Devices for the eight entries, read from settings (missing keys take the defaults).
QStringList PortDevicesFromSettings(const QSettings& settings);

// The line speeds of the speed list, in bit/s.
inline constexpr std::array<qint32, 4> LineSpeeds = {9600, 19200, 57600, 115200};
QStringList LineSpeedNames();
bool IsLineSpeed(qint32 baud);
