#include "port_names.h"

#include <QSettings>

QStringList PortEntryNames() {
    QStringList names;
    for (int i = 0; i < PortCount; ++i)
        names << QStringLiteral("Com%1").arg(i + 1);
    return names;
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
