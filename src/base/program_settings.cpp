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

namespace {

// A setting as the text it stands as in the file. The file format reads an unquoted value with
// commas as a list, which would read as an empty text: its items joined again give the text
// back, so that "49,27" stays "49,27" (and is refused as a password) instead of going out empty.
QString SettingText(const QSettings& settings, const QString& key, const QString& fallback) {
    const QVariant value = settings.value(key, fallback);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

} // namespace

ProgramSettings ReadProgramSettings(const QSettings& settings) {
    ProgramSettings result;
    result.DefaultPassword = ToCp1251(SettingText(settings, QStringLiteral("DefaultPassword"),
                                                  QString::fromLatin1(DefaultOperatorPassword)),
                                      &result.DefaultPasswordConverts);
    for (int i = 0; i < PortCount; ++i) {
        const QString key = QStringLiteral("Ports/Com%1").arg(i + 1);
        result.PortDevices << SettingText(settings, key, DefaultDeviceForPort(i));
    }
    result.TestSalesLog =
        SettingText(settings, QStringLiteral("TestSalesLog"), DefaultTestSalesLog());
    return result;
}

ProgramSettings ReadProgramSettings() {
    return ReadProgramSettings(*OpenProgramSettings());
}
