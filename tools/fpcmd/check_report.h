#pragma once

#include "check_script.h"

#include "link/command_outcome.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The report of a script's run: one line (or JSON object) a step, a summary, and the JUnit
// file. Whatever a step shows is masked: the step as written (${NAME}, never the value), the
// answers and the runs' messages with every variable's value as "****".

struct StepRecord {
    enum class Verdict { Passed, Failed, Skipped };
    const ScriptStep* step = nullptr;
    int number = 0; // the step's number, from 1
    Verdict verdict = Verdict::Skipped;
    QString why;        // a skipped step: why it was not taken
    QList<Miss> misses; // a failed step: the expectations that did not hold
    qint64 ms = 0;
    // What came back: a command's outcome, or a run's exit status, messages and file size.
    CommandOutcome outcome;
    int exitCode = 0;
    QStringList messages;
    qint64 size = -1;
};

struct ScriptSummary {
    QString script; // its path as given
    int steps = 0;
    int passed = 0;
    int failed = 0;
    int skipped = 0;
    qint64 ms = 0;
    QString stopped; // where and why the script stopped early; empty when it ran through
};

ScriptSummary Summarise(const QString& script, const QList<StepRecord>& records, qint64 ms,
                        const QString& stopped);

// "3 (line 7) 48 1,${PASSWORD},1 -> accepted, answer "", status 80 80 88 80 80 B8: pass, 9 ms"
QByteArray StepLine(const StepRecord& record, const QStringList& secrets);
QByteArray StepJson(const StepRecord& record, const QStringList& secrets);
QByteArray SummaryLine(const ScriptSummary& summary);
QByteArray SummaryJson(const ScriptSummary& summary);
// The JUnit XML file: one test case a step; a failed one has one failure that gives each missed
// expectation with the actual value.
// Control characters, which XML 1.0 cannot hold, are written as \xNN.
QByteArray JUnitXml(const ScriptSummary& summary, const QList<StepRecord>& records,
                    const QStringList& secrets);
