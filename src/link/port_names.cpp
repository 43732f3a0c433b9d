/*
 * Makes the names of the port entries and line speeds and looks them up; names and lookups share
 * PortCount and LineSpeeds, so they cannot drift apart.
 */
#include "port_names.h"

#include <algorithm>

QStringList PortEntryNames() {
    QStringList names;
    for (int i = 0; i < PortCount; ++i)
        names << QStringLiteral("Com%1").arg(i + 1);
    return names;
}

// For example, com3 gives 2; blanks around a name are not trimmed, so they give -1.
int PortEntryIndex(const QString& name) {
    const QStringList names = PortEntryNames();
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QStringList LineSpeedNames() {
    QStringList names;
    for (const qint32 speed : LineSpeeds)
        names << QString::number(speed);
    return names;
}

bool IsLineSpeed(qint32 baud) {
    return std::find(LineSpeeds.begin(), LineSpeeds.end(), baud) != LineSpeeds.end();
}
