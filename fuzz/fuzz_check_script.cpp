// fpcmd check's script reader: any bytes as a script. A script either reads whole, every step
// within what the printer takes (a code in range, a data text that fits one frame, no NUL, one
// outcome at most, a run the table knows), or names a line and what was expected there and has no
// steps. Judging a step against any outcome and writing its reports never fails, the JUnit file
// stays valid XML, and a variable's value never shows in a step's line as written.
//
// Input: the script's bytes.

#include "base/command_codes.h"
#include "check_report.h"
#include "check_script.h"
#include "fuzz_check.h"
#include "link/printer_link.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace {

const QStringList Runs = {QStringLiteral("articles"), QStringLiteral("dump"),
                          QStringLiteral("fill")};

std::optional<QString> Variables(const QString& name) {
    if (name == QLatin1String("FPTEST_PASSWORD"))
        return QStringLiteral("4927");
    if (name == QLatin1String("X"))
        return QStringLiteral("a => \"b\"\x01");
    return std::nullopt;
}

bool IsOutcome(Expectation::Kind kind) {
    using K = Expectation::Kind;
    return kind == K::Accepted || kind == K::Rejected || kind == K::NoResponse ||
           kind == K::ProtocolError;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const Script script = ParseScript(bytes, Variables, Runs);
    if (!script.error.isEmpty()) {
        FUZZ_CHECK(script.steps.isEmpty());
        FUZZ_CHECK(script.errorLine >= 0 && script.errorLine <= bytes.count('\n') + 1);
        FUZZ_CHECK(script.error.startsWith(QLatin1String("expected ")));
        return 0;
    }
    FUZZ_CHECK(!script.steps.isEmpty());
    CommandOutcome accepted;
    accepted.command = 74;
    accepted.answer = bytes.left(PrinterLink::MaxAnswerData);
    accepted.status = {0x80, 0x82, 0x88, 0x80, 0x80, 0xB8};
    accepted.flags = MapStatusBytes(accepted.status, 0);
    CommandOutcome silent;
    silent.result = 1;
    silent.flags = NoResponseBit;

    QList<StepRecord> records;
    int previousLine = 0;
    for (const ScriptStep& step : script.steps) {
        FUZZ_CHECK(step.line > previousLine);
        previousLine = step.line;
        FUZZ_CHECK(!step.expectations.isEmpty());
        FUZZ_CHECK(std::count_if(step.expectations.begin(), step.expectations.end(),
                                 [](const Expectation& e) { return IsOutcome(e.kind); }) <= 1);
        if (step.isRun) {
            FUZZ_CHECK(Runs.contains(step.words.value(0)));
            JudgeRun(step, 1, -1);
        } else {
            FUZZ_CHECK(Cmd::InRange(step.code));
            FUZZ_CHECK(step.data.size() <= PrinterLink::MaxRequestData);
            FUZZ_CHECK(!step.data.contains('\0'));
            JudgeCommand(step, silent);
        }
        StepRecord record;
        record.step = &step;
        record.number = int(records.size() + 1);
        record.verdict = StepRecord::Verdict::Failed;
        record.outcome = accepted;
        record.messages = {QString::fromUtf8(bytes.left(64))};
        record.misses = step.isRun ? JudgeRun(step, 0, 10) : JudgeCommand(step, accepted);
        const QByteArray line = StepLine(record, script.secrets);
        FUZZ_CHECK(!line.contains('\n'));
        if (!bytes.contains("4927") && step.line < 4927)
            FUZZ_CHECK(!line.contains("4927"));
        StepJson(record, script.secrets);
        records << record;
    }
    const QByteArray xml =
        JUnitXml(Summarise(QStringLiteral("s"), records, 1, QString()), records, script.secrets);
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    FUZZ_CHECK(!reader.hasError());
    return 0;
}
