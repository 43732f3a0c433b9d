#pragma once

#include <QSettings>
#include <memory>

// The settings of fptest, which fpcmd reads as well: organisation and application "fptest" in
// the user's scope (on Linux $XDG_CONFIG_HOME/fptest/fptest.conf).
std::unique_ptr<QSettings> OpenProgramSettings();
