#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QSettings;

// The program's settings, read once at start and never written.
struct AppSettings {
    // The operator password preset.
    QByteArray DefaultPassword;
    // The device each port list entry opens; index 0 is "Com1".
    QStringList PortDevices;
    // Where the test sales run writes its log.
    QString TestSalesLog;
};

// Reads the settings of organisation and application "fptest" (on Linux
// $XDG_CONFIG_HOME/fptest/fptest.conf); missing keys take their defaults.
AppSettings ReadAppSettings();
AppSettings ReadAppSettings(const QSettings& settings);
QString DefaultTestSalesLog();
