#include "base/program_settings.h"

#include "base/text_codec.h"

#include <QDir>

QString DefaultDeviceForPort(int portIndex) {
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(portIndex + 1);
#else
    return QStringLiteral("/dev/ttyS%1").arg(portIndex);
#endif
}

QString DefaultTestSalesLog() {
#ifdef Q_OS_WIN
    return QStringLiteral("D:\\VELMORA\\QX70\\LOG.TXT");
#else
    return QDir::homePath() + QStringLiteral("/VELMORA/QX70/LOG.TXT");
#endif
}

std::unique_ptr<QSettings> OpenProgramSettings() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("fptest"), QStringLiteral("fptest"));
}

ProgramSettings ReadProgramSettings(const QSettings& settings) {
    ProgramSettings result;
    result.DefaultPassword = ToCp1251(
        settings.value("DefaultPassword", QString::fromLatin1(DefaultOperatorPassword)).toString(),
        &result.DefaultPasswordConverts);
    for (int i = 0; i < PortCount; ++i) {
        const QString key = QStringLiteral("Ports/Com%1").arg(i + 1);
        result.PortDevices << settings.value(key, DefaultDeviceForPort(i)).toString();
    }
    result.TestSalesLog = settings.value("TestSalesLog", DefaultTestSalesLog()).toString();
    return result;
}

ProgramSettings ReadProgramSettings() {
    return ReadProgramSettings(*OpenProgramSettings());
}
