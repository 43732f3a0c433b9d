#pragma once

#include <QByteArray>
#include <optional>

// What fptest prints instead of starting, when its command line asks for it: the version
// (--version) or the usage (--help, -h). Read before the application object exists, so that
// neither needs a display. Other arguments are left to Qt (-platform, -style, ...).
std::optional<QByteArray> StartText(int argc, const char* const* argv);
