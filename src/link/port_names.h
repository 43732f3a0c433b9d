#pragma once

#include "base/program_settings.h"

#include <QString>
#include <QStringList>
#include <array>

// The port list entries "Com1".."Com8" (PortCount of them); the device each opens is in the
// program settings.
QStringList PortEntryNames();
// The entry a name stands for ("Com1".."Com8", in any letter case): 0..7, else -1.
int PortEntryIndex(const QString& name);

// The line speeds of the speed list, in bit/s.
inline constexpr std::array<qint32, 4> LineSpeeds = {9600, 19200, 57600, 115200};
QStringList LineSpeedNames();
bool IsLineSpeed(qint32 baud);
