#include "base/program_settings.h"

#include "base/text_codec.h"
#include "base/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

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

QString ProgramSettingsPath() {
    return OpenProgramSettings()->fileName();
}

bool WritePortDevices(const QString& path, const QStringList& devices, QString* error) {
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QSettings old(path, QSettings::IniFormat);
    if (old.status() != QSettings::NoError)
        return fail(QStringLiteral("%1 cannot be read as a settings file; it is left as it was")
                        .arg(QDir::toNativeSeparators(path)));
    // QSettings writes the new text into a private folder (keeping its own escapes and
    // layout), which then replaces the file whole.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return fail(scratch.errorString());
    const QString draftPath = scratch.filePath(QStringLiteral("fptest.conf"));
    {
        QSettings draft(draftPath, QSettings::IniFormat);
        for (const QString& key : old.allKeys())
            draft.setValue(key, old.value(key));
        for (int i = 0; i < PortCount && i < devices.size(); ++i)
            draft.setValue(QStringLiteral("Ports/Com%1").arg(i + 1), devices[i]);
        draft.sync();
        if (draft.status() != QSettings::NoError)
            return fail(QStringLiteral("the new settings could not be put together"));
    }
    QFile draftFile(draftPath);
    if (!draftFile.open(QIODevice::ReadOnly))
        return fail(draftFile.errorString());
    const QByteArray text = draftFile.readAll();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("cannot make the folder %1")
                        .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
    WholeFileError written;
    if (!WriteWholeFile(path, text, &written))
        return fail(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), written.reason));
    return true;
}
