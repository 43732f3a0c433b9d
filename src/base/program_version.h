#pragma once

#include <QByteArray>

// The version of fptest, fpcmd and fpsim ("0.1"), from project(VERSION) in CMakeLists.txt.
const char* ProgramVersion();

// What `--version` prints for the program named: its name and version, the copyright and the
// license, each line ending in a line feed.
QByteArray VersionText(const char* program);
