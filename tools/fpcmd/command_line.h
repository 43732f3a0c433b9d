#pragma once

#include "link/command_outcome.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What fpcmd was asked to do: the options, and the words of the verb (CODE and its DATA, '-',
// or a verb's name and its words). A usage error leaves `error` non-empty.
struct FpcmdOptions {
    QString port = QStringLiteral("Com1");
    bool portGiven = false; // -p was given
    qint32 baud = 19200;
    bool json = false;
    bool help = false;
    bool version = false;
    bool trace = false; // every frame on the line to standard error
    QStringList words;
    QString error;
};

// A usage error when an argument (argv[1] onwards) is not valid UTF-8, else an empty text.
QString Utf8ArgumentError(int argc, const char* const* argv);

// One command line of fpcmd (without the program name).
FpcmdOptions ParseFpcmdArguments(const QStringList& args);

// One command: the code and its data text, or a usage error.
struct FpcmdCommand {
    int code = 0;
    QByteArray data;
    QString error;
};

// A command from its code text and its data text as typed (UTF-8 already decoded).
FpcmdCommand ParseFpcmdCommand(const QString& codeText, const QString& dataText);
// One line of standard input: the code, then optionally one blank and the data text.
FpcmdCommand ParseFpcmdLine(const QString& line);
// True for a line that holds nothing but blanks.
bool IsBlankLine(const QString& line);

// The outcome of one command, one line each (the answer as a JSON string).
QByteArray FormatOutcomeJson(const CommandOutcome& outcome);
QByteArray FormatOutcomeText(const CommandOutcome& outcome);
