#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

// The settings of fptest, which fpcmd reads as well: one file, read at start; the programs write
// only its [Ports] group, from fptest's Ports dialog. Organisation and application "fptest" in the
// user's scope (on Linux $XDG_CONFIG_HOME/fptest/fptest.conf); a missing key takes its default.

// The operator password when the settings give none.
inline constexpr char DefaultOperatorPassword[] = "4927";
// The port list entries Com1 .. Com8; the device each opens unless the settings say otherwise:
// COM1 .. on Windows, /dev/ttyS0 .. elsewhere.
constexpr int PortCount = 8;
QString DefaultDeviceForPort(int portIndex);
// Where the test sales run writes its log unless the settings say otherwise.
QString DefaultTestSalesLog();

struct ProgramSettings {
    // DefaultPassword: the operator password preset, in Windows-1251 (a character with no form
    // there becomes '?', and DefaultPasswordConverts is false).
    QByteArray DefaultPassword;
    bool DefaultPasswordConverts = true;
    // Ports/Com1 .. Ports/Com8: the device each port list entry opens; index 0 is "Com1".
    QStringList PortDevices;
    // TestSalesLog: where the test sales run writes its log.
    QString TestSalesLog;
};

std::unique_ptr<QSettings> OpenProgramSettings();
ProgramSettings ReadProgramSettings();
ProgramSettings ReadProgramSettings(const QSettings& settings);

// The settings file's path (it need not exist).
QString ProgramSettingsPath();
// Puts the device of each port list entry (index 0 is "Com1") into the [Ports] group of the
// settings file at `path`, keeping every other key as it was; the file is replaced whole or not
// at all, its folder made when missing. A file that cannot be read or parsed is left alone.
// False with the reason in *error.
bool WritePortDevices(const QString& path, const QStringList& devices, QString* error);
