/*
 * Each call builds a separate QSettings object, which the caller then owns.
 */
#include "base/settings_location.h"

std::unique_ptr<QSettings> OpenProgramSettings() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("fptest"), QStringLiteral("fptest"));
}
