#pragma once

#include "sim/sim_engine.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>

// The command line of fpsim.
struct FpsimOptions {
    QString link;     // symbolic link kept at this path, empty for none
    qint32 baud = 0;  // pacing speed, 0 = unpaced
    QString articles; // article file, empty for the sample articles
    QVector<SimFault> faults;
    qint64 latencyMs = 0;
    QMap<int, qint64> slowMs;  // command code -> ms it takes to carry out
    QString log;               // log file, "-" for standard error, empty for none
    bool logPasswords = false; // the log shows passwords in clear (else as ****)
    quint32 seed = 1;
    QStringList unset; // state the printer starts without: fiscalised, serial, taxrates, clock
    QMap<int, QByteArray> passwords; // operator 1..13 -> password (Windows-1251)
    bool vatRatesGiven = false;
    std::array<int, 4> vatRates = {20, 9, 5, 0}; // whole percent
    QString fmImage;   // fiscal memory image file, empty for the built-in one
    QString codeImage; // code memory image file, empty for the built-in one
    QString logoOut;   // PBM picture of the logo, rewritten on every change; empty for none
    bool help = false;
    bool version = false;
    QString error; // a usage error, empty when the line was understood
};

// Parses the arguments after the program name.
FpsimOptions ParseFpsimArguments(const QStringList& args);
QString FpsimUsage();
