#pragma once

#include "sim/sim_engine.h"

#include <QByteArray>
#include <QString>

// Reads a memory image for fpsim --fm / --code: a regular file of exactly `size` bytes. False,
// with a reason, otherwise.
bool LoadMemoryImage(const QString& path, int size, QByteArray& image, QString* why);

// The logo the printer holds as a binary PBM picture (P4) of 432 × 96 dots: each row's bytes as
// uploaded, zero bits after them; in PBM a 1 bit is a black dot.
QByteArray LogoPbm(const SimEngine& engine);
// Writes it to `path`, replacing the file only once all of it is written.
bool WriteLogoPbm(const QString& path, const SimEngine& engine, QString* why);
