/*
 * Reads the program's settings into an AppSettings value, with built-in defaults for absent keys;
 * the overload without arguments opens the program's own store first.
 */
#include "settings.h"

#include "base/settings_location.h"
#include "base/text_codec.h"
#include "link/port_names.h"

#include <QDir>
#include <QSettings>

QString DefaultTestSalesLog() {
#ifdef Q_OS_WIN
    return QStringLiteral("D:\\VELMORA\\QX70\\LOG.TXT");
#else
    return QDir::homePath() + QStringLiteral("/VELMORA/QX70/LOG.TXT");
#endif
}

AppSettings ReadAppSettings(const QSettings& settings) {
    AppSettings result;
    result.DefaultPassword =
        ToCp1251(settings.value("DefaultPassword", QStringLiteral("4927")).toString());
    result.PortDevices = PortDevicesFromSettings(settings);
    // The default applies only when the key is missing; a key that is present but empty gives an
    // empty path.
    result.TestSalesLog = settings.value("TestSalesLog", DefaultTestSalesLog()).toString();
    return result;
}

AppSettings ReadAppSettings() {
    return ReadAppSettings(*OpenProgramSettings());
}
