// The program settings: the one reader of the settings file, its keys and their defaults.
#include "base/program_settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class ProgramSettingsTest : public QObject {
    Q_OBJECT
public:
    // The settings live in a fresh folder: the test neither reads the user's own settings nor
    // leaves any behind.
    static void initMain() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(Config().path())); }

private slots:
    // The settings file in the user's configuration folder: keys missing take their defaults.
    void settingsFromTheConfigurationFolder() {
        const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
        QVERIFY(!folder.isEmpty());
        QVERIFY(QDir(folder).mkpath("fptest"));
        QFile file(folder + "/fptest/fptest.conf");
        QVERIFY(!file.exists());
        {
            const ProgramSettings s = ReadProgramSettings();
            QCOMPARE(s.DefaultPassword, QByteArray("4927"));
            QCOMPARE(s.PortDevices.size(), 8);
            QCOMPARE(s.PortDevices.first(), QString("/dev/ttyS0"));
            QCOMPARE(s.PortDevices.last(), QString("/dev/ttyS7"));
            QCOMPARE(s.TestSalesLog, QDir::homePath() + "/VELMORA/QX70/LOG.TXT");
        }
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("DefaultPassword=1234\n"
                   "TestSalesLog=/tmp/log.txt\n"
                   "\n"
                   "[Ports]\n"
                   "Com1=/tmp/fpsim-link\n"
                   "Com3=/dev/ttyUSB0\n");
        file.close();
        const ProgramSettings s = ReadProgramSettings();
        QVERIFY(file.remove());
        QCOMPARE(s.DefaultPassword, QByteArray("1234"));
        QCOMPARE(s.PortDevices.at(0), QString("/tmp/fpsim-link"));
        QCOMPARE(s.PortDevices.at(1), QString("/dev/ttyS1"));
        QCOMPARE(s.PortDevices.at(2), QString("/dev/ttyUSB0"));
        QCOMPARE(s.TestSalesLog, QString("/tmp/log.txt"));
    }

    void portDevicesFromSettings() {
        QTemporaryDir dir;
        QSettings settings(dir.filePath("fptest.conf"), QSettings::IniFormat);
        settings.setValue("Ports/Com2", "/dev/ttyUSB0");
        const QStringList devices = ReadProgramSettings(settings).PortDevices;
        QCOMPARE(devices.size(), PortCount);
        QCOMPARE(devices.at(1), QString("/dev/ttyUSB0"));
        QCOMPARE(devices.at(0), DefaultDeviceForPort(0));
#ifndef Q_OS_WIN
        QCOMPARE(devices.at(7), QString("/dev/ttyS7"));
#endif
    }

    // A default password with no Windows-1251 form is told apart, so that fpcmd can refuse it.
    void defaultPasswordWithoutAForm() {
        QTemporaryDir dir;
        QSettings settings(dir.filePath("fptest.conf"), QSettings::IniFormat);
        settings.setValue("DefaultPassword", QString::fromUtf8("49中"));
        const ProgramSettings s = ReadProgramSettings(settings);
        QCOMPARE(s.DefaultPassword, QByteArray("49?"));
        QVERIFY(!s.DefaultPasswordConverts);
        settings.setValue("DefaultPassword", QString::fromUtf8("Пароль"));
        QVERIFY(ReadProgramSettings(settings).DefaultPasswordConverts);
    }

    // A value with commas reads as the text written, not as a list gone empty: a password with a
    // comma must reach the rule that refuses it, not go out as an empty password.
    void valuesWithCommas() {
        QTemporaryDir dir;
        const QString name = dir.filePath("fptest.conf");
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("DefaultPassword=49,27\n"
                   "TestSalesLog=/tmp/a,b.txt\n"
                   "[Ports]\n"
                   "Com1=/dev/serial/by-id/usb-a,b\n");
        file.close();
        QSettings settings(name, QSettings::IniFormat);
        const ProgramSettings s = ReadProgramSettings(settings);
        QCOMPARE(s.DefaultPassword, QByteArray("49,27"));
        QCOMPARE(s.TestSalesLog, QString("/tmp/a,b.txt"));
        QCOMPARE(s.PortDevices.at(0), QString("/dev/serial/by-id/usb-a,b"));
    }

private:
    static QTemporaryDir& Config() {
        static QTemporaryDir dir;
        return dir;
    }
};

QTEST_GUILESS_MAIN(ProgramSettingsTest)
#include "program_settings_test.moc"
