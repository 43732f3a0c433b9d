/*
 * Both functions take the version from the FPTEST_VERSION macro, which must be a string literal
 * because VersionText joins it to its neighbours at compile time.
 */
#include "base/program_version.h"

#include "version.h"

const char* ProgramVersion() {
    return FPTEST_VERSION;
}

QByteArray VersionText(const char* program) {
    QByteArray text(program);
    text += " (fptest) " FPTEST_VERSION "\n";
    text += "Copyright (c) 2026 The fptest developers\n";
    text += "MIT License: this is free software; you are free to change and redistribute it.\n";
    text += "There is NO WARRANTY, to the extent permitted by law.\n";
    return text;
}
