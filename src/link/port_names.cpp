#include "port_names.h"

#include <QSettings>
#include <algorithm>

QStringList PortEntryNames() {
    QStringList names;
    for (int i = 0; i < PortCount; ++i)
        names << QStringLiteral("Com%1").arg(i + 1);
    return names;
}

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

QString DefaultDeviceForPort(int portIndex) {
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(portIndex + 1);
#else
    return QStringLiteral("/dev/ttyS%1").arg(portIndex);
#endif
}

QStringList PortDevicesFromSettings(const QSettings& settings) {
    QStringList devices;
    for (int i = 0; i < PortCount; ++i) {
        const QString key = QStringLiteral("Ports/Com%1").arg(i + 1);
        devices << settings.value(key, DefaultDeviceForPort(i)).toString();
    }
    return devices;
}
