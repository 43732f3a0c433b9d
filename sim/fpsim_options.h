#pragma once

#include "sim/sim_engine.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The command line of fpsim.
struct FpsimOptions {
    QString link;     // symbolic link kept at this path, empty for none
    qint32 baud = 0;  // pacing speed, 0 = unpaced
    QString articles; // article file, empty for the sample articles
    QVector<SimFault> faults;
    qint64 latencyMs = 0;
    QString log; // log file, "-" for standard error, empty for none
    quint32 seed = 1;
    QStringList unset; // state the printer starts without: fiscalised, serial, taxrates, clock
    bool help = false;
    QString error; // a usage error, empty when the line was understood
};

// Parses the arguments after the program name.
FpsimOptions ParseFpsimArguments(const QStringList& args);
QString FpsimUsage();
