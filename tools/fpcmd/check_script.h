#pragma once

#include "link/command_outcome.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// fpcmd check: a test script, read whole before anything is sent. One step a line: a command
// as `fpcmd -` takes it, or a run by name, optionally marked `require` and followed by ` => `
// and its expectations. The reading and the judging are here, window-free; check_verb.cpp runs
// the steps.

struct Expectation {
    enum class Kind {
        Accepted,
        Rejected, // bits: the status bits named with it, all set
        NoResponse,
        ProtocolError,
        Set,   // bits all set
        Clear, // bits all clear
        AnswerEqual,
        AnswerMatch, // text: the regular expression
        FieldText,   // field, text
        FieldRange,  // field, low and high (equal for one number)
        Exit,        // number
        Size,        // number
    };
    Kind kind = Kind::Accepted;
    QString source; // as written (variables as ${NAME}), for the report
    quint32 bits = 0;
    QString text;
    int field = 0; // numbered from 1
    double low = 0;
    double high = 0;
    qint64 number = 0;
};

struct ScriptStep {
    int line = 0;
    QString text; // the command or run as written (variables as ${NAME})
    bool require = false;
    bool isRun = false;
    int code = 0;      // a command: its code and data text as sent
    QByteArray data;   //
    QStringList words; // a run: its words, variables replaced
    QList<Expectation> expectations;
};

struct Script {
    QList<ScriptStep> steps;
    QStringList variables; // the names of the variables the script uses
    QStringList secrets;   // and their values
    int errorLine = 0;     // a script that cannot be read: the line, and what was expected there
    QString error;
};

// A variable's value; none when it is unset.
using VariableLookup = std::function<std::optional<QString>(const QString& name)>;

// The script's bytes (UTF-8), its variables and the names of the runs it may call.
Script ParseScript(const QByteArray& bytes, const VariableLookup& variables,
                   const QStringList& runNames);

// A status caption as the status dialog names it, in any case and with blanks folded: its bit
// of the status word, 0 when unknown.
quint32 StatusCaptionBit(const QString& caption);
// The captions the scripts know, as the status dialog names them.
QStringList StatusCaptions();

// An expectation that did not hold: what was expected and what there was.
struct Miss {
    QString expected;
    QString actual;
};

// The outcome of a command in words: "accepted", "rejected (Syntax error)", "no response",
// "protocol error".
QString OutcomeWords(const CommandOutcome& outcome);
// The expectations of a command step that its outcome misses.
QList<Miss> JudgeCommand(const ScriptStep& step, const CommandOutcome& outcome);
// The expectations of a run step that its exit status and (for a dump) its file's size miss;
// size < 0 when there is no file.
QList<Miss> JudgeRun(const ScriptStep& step, int exitCode, qint64 size);
// True when the step expects the line to fail (no response, protocol error).
bool ExpectsLinkFailure(const ScriptStep& step);
// The file a run step writes whose size it checks; empty when none.
QString SizedFile(const ScriptStep& step);

// The shortest secret Masked hides in what came back.
constexpr int MinMaskedLength = 4;
// The text with every secret of MinMaskedLength characters or more replaced by "****" (the longest
// first).
QString Masked(QString text, const QStringList& secrets);
