#pragma once

#include "fpcmd_kit.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class PrinterLink;
struct FpcmdOptions;
struct ProgramSettings;

// fpcmd's verbs: each is one row of the table and one file. A verb reads and checks its words
// (and whatever it needs from files and the environment) before the port is opened, and gives
// the run that then drives the open link; a refusal has written its message and gives its exit
// status.

// What every verb may consult: the options of the command line and the program settings.
struct FpcmdEnv {
    const FpcmdOptions& options;
    const ProgramSettings& settings;
};

// What a verb's words call for.
struct VerbCall {
    std::function<int(PrinterLink& link)> run; // empty when refused
    int refused = ExitUsage;                   // the exit status of a refusal

    static VerbCall Refuse(int exitCode) { return {{}, exitCode}; }
    static VerbCall Run(std::function<int(PrinterLink&)> run) { return {std::move(run), ExitOk}; }
};

struct Verb {
    QString name;         // the first word; empty for the command by its number
    QStringList synopsis; // the usage lines after "fpcmd [-p PORT] [-b BAUD] "
    VerbCall (*parse)(const QStringList& words, const FpcmdEnv& env); // the words, name first
    bool needsPort;    // the port is opened before the run
    QString (*help)(); // its part of --help
};

// The table of verbs, in the order of the help text.
const std::vector<const Verb*>& Verbs();
// The verb the first word names; the command by its number (CODE, or '-' for standard input)
// when no verb has that name.
const Verb& VerbFor(const QString& word);
// The words as one verb: parsed, the port opened (openPort; false when it cannot, the link
// having said why) when the verb needs it, and run. The exit status.
int RunWords(const QStringList& words, const FpcmdEnv& env, PrinterLink& link,
             const std::function<bool()>& openPort);
// The whole help text.
QString FpcmdHelp();

// The verbs, one file each: command_verb.cpp, ports_verb.cpp, probe_verb.cpp, articles_verb.cpp,
// dump_verb.cpp, logo_verb.cpp, fill_verb.cpp, sales_run_verb.cpp, check_verb.cpp.
extern const Verb CommandVerb, PortsVerb, ProbeVerb, ArticlesVerb, DumpVerb, LogoVerb, FillVerb,
    SalesRunVerb, CheckVerb;
