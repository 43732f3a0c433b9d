#pragma once

#include <QString>

struct FpsimOptions;
class SimEngine;

// A line "fpsim: text" on standard error.
void Complain(const QString& text);

// Sets the printer up as the options ask: clock, pacing, faults, the state it starts without,
// rates, passwords, articles, memory images and the logo picture it keeps written. False, after
// complaining, when a file cannot be read or written.
bool SetUpEngine(SimEngine& engine, const FpsimOptions& options);
