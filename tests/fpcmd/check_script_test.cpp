// fpcmd check's reading of a script, its judging of outcomes and its reports, off the line.
#include "check_report.h"
#include "check_script.h"

#include "base/status_word.h"

#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Checks the parser, the judge and the report writers of fpcmd check with texts and outcomes built
// in memory, so no printer or process takes part. ParseScript turns bytes into steps or into one
// error with its line. JudgeCommand and JudgeRun compare a step's expectations with an outcome and
// return the misses. The last test puts such misses into step records and renders them as text,
// JSON and JUnit XML. Each function ending in _data fills the rows its namesake fetches, so column
// names and types must agree between the two.
const QStringList Runs = {"articles", "dump", "logo", "fill", "test-sales"};

// std::nullopt means the variable is not set, which is a script error. EMPTY is set but has no
// characters, and must be accepted. TEXT holds an arrow and a backslash followed by t, to show
// that a value is neither split nor unescaped once inserted.
std::optional<QString> Variables(const QString& name) {
    if (name == QLatin1String("PASSWORD"))
        return QStringLiteral("4927");
    if (name == QLatin1String("TEXT"))
        return QStringLiteral("a => b\\t");
    if (name == QLatin1String("EMPTY"))
        return QString();
    return std::nullopt;
}

Script Parse(const QByteArray& text) {
    return ParseScript(text, Variables, Runs);
}

// The status bytes and the flags both come from printerBits, so they agree with each other. The
// command stays 74 even for rows whose script line says 76 or 97. The result is left at its
// default; judging() overwrites it for a line that failed.
CommandOutcome Answer(const QByteArray& answer, quint32 printerBits = 0) {
    CommandOutcome outcome;
    outcome.command = 74;
    outcome.answer = answer;
    const std::array<quint8, 6> bytes = StatusBytesOf(printerBits);
    std::copy(bytes.begin(), bytes.end(), outcome.status.begin());
    outcome.flags = MapStatusBytes(bytes, 0);
    return outcome;
}

} // namespace

// The slots share no state: each parses its own script and builds its own outcomes, so any one can
// run alone.
class CheckScriptTest : public QObject {
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
    void scriptErrors_data();
    void scriptErrors();
    void judging_data();
    void judging();
    void reportsMaskAndStayValid();
};

void CheckScriptTest::steps_data() {
    // Values for QByteArray columns need the explicit QByteArray(...) in every row: Qt Test stores
    // a bare string literal as a QString, which only fits the QString columns.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("expectations"); // their sources, joined by '|'
    QTest::addColumn<bool>("require");

    // With no outcome written, the parser puts "accepted" first, and it does so too when other
    // expectations follow, as in the rows below.
    QTest::newRow("bare command: accepted")
        << QByteArray("74") << 74 << QByteArray() << "accepted" << false;
    // As `fpcmd -` takes a line: one blank, then the data text with its escapes.
    QTest::newRow("data as fpcmd - takes it")
        << QByteArray("54 A\\tB  #x") << 54 << QByteArray("A\tB  #x") << "accepted" << false;
    // Blanks before the code and before the arrow are dropped, so the data is just "1,2,3". After
    // the expectations a '#' starts a comment, while in the row above it belongs to the data. The
    // caption is found despite its case and single blank, yet the source stays as written.
    QTest::newRow("aligned expectations, indented, comment")
        << QByteArray("  48 1,2,3     =>  set \"fiscal receipt open\" # why") << 48
        << QByteArray("1,2,3") << "accepted|set \"fiscal receipt open\"" << false;
    // The last " => " ends the step: a data text may hold one.
    QTest::newRow("arrow in the data")
        << QByteArray("54 x => y => answer \"a =\\u003e b\"") << 54 << QByteArray("x => y")
        << "accepted|answer \"a =\\u003e b\"" << false;
    // Only an arrow set off by blanks ends the data, so the whole of "a=>b" goes to the printer.
    QTest::newRow("arrow without blanks is data")
        << QByteArray("54 a=>b") << 54 << QByteArray("a=>b") << "accepted" << false;
    // A variable's value goes out as it is: no escapes applied to it.
    QTest::newRow("variables") << QByteArray("54 ${PASSWORD}\\t${TEXT}${EMPTY}") << 54
                               << QByteArray("4927\ta => b\\t") << "accepted" << false;
    // A step that names its own outcome gets no "accepted" in front, since the two would
    // contradict each other. A tab after "require" separates as well as a blank does.
    QTest::newRow("require and an outcome of its own")
        << QByteArray("require\t49 => rejected \"Invalid command\"") << 49 << QByteArray()
        << "rejected \"Invalid command\"" << true;
    // Commas split the expectations, and the range takes a negative low end and a decimal high
    // end. The quotes around 0002 remain part of the source.
    QTest::newRow("fields") << QByteArray(
                                   "76 => field 1 = 1, field 3 in -5..12.5, field 2 = \"0002\"")
                            << 76 << QByteArray()
                            << "accepted|field 1 = 1|field 3 in -5..12.5|field 2 = \"0002\""
                            << false;
}

void CheckScriptTest::steps() {
    QFETCH(QByteArray, line);
    QFETCH(int, code);
    QFETCH(QByteArray, data);
    QFETCH(QString, expectations);
    QFETCH(bool, require);
    const Script script = Parse("# a comment\n\n" + line + "\r\n");
    QVERIFY2(script.error.isEmpty(), qPrintable(script.error));
    QCOMPARE(script.steps.size(), 1);
    const ScriptStep& step = script.steps[0];
    QCOMPARE(step.line, 3);
    QVERIFY(!step.isRun);
    QCOMPARE(step.code, code);
    QCOMPARE(step.data, data);
    QCOMPARE(step.require, require);
    QStringList sources;
    for (const Expectation& e : step.expectations)
        sources << e.source;
    QCOMPARE(sources.join('|'), expectations);
    // The data carries the variable's value, but the text kept for display must not.
    QVERIFY(!step.text.contains(QLatin1String("4927")));
}

void CheckScriptTest::scriptErrors_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("error");

    // Both lines end in a newline, and the error names the second, not the empty remainder after
    // it.
    QTest::newRow("no step") << QByteArray("# only a comment\n\n") << 2
                             << "expected a step: the script has none";
    QTest::newRow("not UTF-8") << QByteArray("74\n54 \xFF\n") << 2 << "expected UTF-8 text";
    // 136 is one above the highest code. The run names in the message follow the order of Runs, so
    // a change there changes this text.
    QTest::newRow("code out of range")
        << QByteArray("74\n136\n") << 2
        << "expected a command code (32 to 135) or a run (articles, dump, logo, fill, "
           "test-sales), not '136'";
    // The message lists the captions in full, so adding, moving or respelling one means changing
    // this row too.
    QTest::newRow("unknown caption")
        << QByteArray("74 => set \"Paper out\"") << 1
        << "expected a status caption (\"Syntax error\", \"Invalid command\", \"Date and time not "
           "set\", \"Display is disconnected\", \"Common error\", \"Arithmetic overflow\", "
           "\"Command not permited\", \"RAM reset\", \"Cover is open\", \"Out of paper\", \"Paper "
           "near end\", \"Out of paper (Journal)\", \"Fiscal  receipt open\", \"Paper near end "
           "(Journal)\", \"Non fiscal receipt open\", \"Error writing to fiscal memory\", \"Less "
           "than 50 records in FM\", \"Fiscal memory is full\", \"Common fiscal error\", "
           "\"Fiscal memory is Read Only\", \"Fiscal memory is formatted\", \"Printer is "
           "fiscalised\", \"Tax rates set\", \"Serial number set\", \"Protocol error\", \"No "
           "printer response\"), not \"Paper out\"";
    QTest::newRow("unset variable") << QByteArray("74\n48 1,${NOPE},1") << 2
                                    << "expected the variable NOPE to be set (it is not)";
    QTest::newRow("bad variable") << QByteArray("54 ${1X}") << 1
                                  << "expected a variable name and '}' after '${' (letters, digits "
                                     "and '_'; a text that holds '${' itself can come from a "
                                     "variable)";
    QTest::newRow("unknown expectation")
        << QByteArray("74 => acepted") << 1
        << "expected an expectation (accepted, rejected [\"CAPTION\"...], no response, protocol "
           "error, set \"CAPTION\"..., clear \"CAPTION\"..., answer \"TEXT\", answer ~ \"REGEX\", "
           "field N = VALUE, field N in LOW..HIGH, exit N, size N), not 'acepted'";
    // At the end of a line the arrow counts without a blank after it, so this is a missing
    // expectation and not data.
    QTest::newRow("nothing after the arrow")
        << QByteArray("74 =>") << 1
        << "expected an expectation after '=>' and after each comma (accepted, rejected "
           "[\"CAPTION\"...], no "
           "response, protocol error, set \"CAPTION\"..., clear \"CAPTION\"..., answer "
           "\"TEXT\", answer ~ \"REGEX\", field N = VALUE, field N in LOW..HIGH, exit N, size N)";
    QTest::newRow("words after an expectation")
        << QByteArray("74 => accepted now") << 1
        << "expected a comma or the end of the line after 'accepted', not 'accepted now'";
    QTest::newRow("two outcomes") << QByteArray("74 => accepted, no response") << 1
                                  << "expected one outcome only (accepted, rejected, no response "
                                     "or protocol error)";
    QTest::newRow("open quote") << QByteArray("74 => answer \"abc") << 1
                                << "expected a closing '\"'";
    QTest::newRow("bad escape") << QByteArray("74 => answer \"a\\qb\"") << 1
                                << "expected an escape \\\" \\\\ \\t \\n \\r or \\uXXXX, not '\\q'";
    // Offset 1 is the end of the one-character pattern, where the closing parenthesis was still
    // awaited.
    QTest::newRow("bad regex") << QByteArray("74 => answer ~ \"(\"") << 1
                               << "expected a valid regular expression (missing closing "
                                  "parenthesis at offset 1)";
    QTest::newRow("range upside down") << QByteArray("74 => field 1 in 5..1") << 1
                                       << "expected a range LOW..HIGH of two numbers, the lower "
                                          "first";
    QTest::newRow("exit after a command") << QByteArray("74 => exit 0") << 1
                                          << "expected an expectation of a command, not 'exit 0' "
                                             "(that is for a run)";
    QTest::newRow("command outcome after a run")
        << QByteArray("fill resets 1 => accepted") << 1
        << "expected 'exit N' or 'size N' after a run, not 'accepted'";
    QTest::newRow("size after another run")
        << QByteArray("fill resets 1 => size 3") << 1 << "expected 'size' after a dump only";
    // The length is taken after the value is put in: 216 + 4 bytes of "4927" make 220, one over
    // the limit. As written, the data would be 227 bytes.
    QTest::newRow("too long with a variable")
        << QByteArray("54 " + QByteArray(216, 'x') + "${PASSWORD}") << 1
        << "expected a data text of at most 219 bytes (this one is 220)";
    QTest::newRow("no step before the arrow")
        << QByteArray("require => accepted") << 1 << "expected a command or a run before '=>'";
}

// A script that cannot be read names the line and what was expected there, and has no steps.
void CheckScriptTest::scriptErrors() {
    QFETCH(QByteArray, script);
    QFETCH(int, line);
    QFETCH(QString, error);
    const Script parsed = Parse(script);
    QCOMPARE(parsed.error, error);
    QCOMPARE(parsed.errorLine, line);
    QVERIFY(parsed.steps.isEmpty());
}

void CheckScriptTest::judging_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("flagsKind"); // 0 printer bits, 1 no response, 2 protocol error
    QTest::addColumn<quint32>("bits");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("misses"); // "expected => actual", joined by '|'

    using namespace StatusBit;
    // A set status bit is not in itself a refusal: Fiscalised leaves the command accepted, and an
    // empty misses column means everything held.
    QTest::newRow("accepted") << QByteArray("74") << 0 << quint32(Fiscalised) << QByteArray() << "";
    QTest::newRow("refused") << QByteArray("74") << 0 << quint32(SyntaxError | CommandNotPermitted)
                             << QByteArray()
                             << "accepted => rejected (Syntax error, Command not permited)";
    QTest::newRow("rejected with its bit") << QByteArray("74 => rejected \"syntax  ERROR\"") << 0
                                           << quint32(SyntaxError) << QByteArray() << "";
    // The command was rejected, but not for the named reason, so the miss gives the bits that were
    // set and the named one that was clear.
    QTest::newRow("rejected, another bit")
        << QByteArray("74 => rejected \"Syntax error\"") << 0 << quint32(InvalidCommand)
        << QByteArray()
        << "rejected \"Syntax error\" => rejected (Invalid command), clear: \"Syntax error\"";
    // The miss for "set" lists only Cover is open, since Out of paper was set. Neither bit given
    // here makes the command rejected, so the implied "accepted" holds.
    QTest::newRow("set and clear")
        << QByteArray("74 => set \"Out of paper\" \"Cover is open\", clear \"Fiscal  receipt "
                      "open\"")
        << 0 << quint32(OutOfPaper | FiscalReceiptOpen) << QByteArray()
        << "set \"Out of paper\" \"Cover is open\" => clear: \"Cover is open\"|clear \"Fiscal  "
           "receipt open\" => set: \"Fiscal  receipt open\"";
    QTest::newRow("no response expected")
        << QByteArray("74 => no response") << 1 << 0u << QByteArray() << "";
    // Without a response there are no status bits to judge, so "clear" is missed even though the
    // bits are 0.
    QTest::newRow("no response, bits asked")
        << QByteArray("74 => clear \"Out of paper\"") << 1 << 0u << QByteArray()
        << "accepted => no response|clear \"Out of paper\" => no response";
    // The outcome is the expected one, but the answer is still missed: an empty answer after a
    // protocol error does not count as the text "".
    QTest::newRow("protocol error") << QByteArray("74 => protocol error, answer \"\"") << 2 << 0u
                                    << QByteArray() << "answer \"\" => protocol error";
    QTest::newRow("answer and regex") << QByteArray("97 => answer \"20,9,5,0\", answer ~ \"^20,\"")
                                      << 0 << 0u << QByteArray("20,9,5,0") << "";
    QTest::newRow("answer with control bytes")
        << QByteArray("97 => answer \"a\\tb\\u0001\"") << 0 << 0u << QByteArray("a\tb\x01") << "";
    // The actual answer is shown with the escapes a script uses, so quotes and control bytes stay
    // readable.
    QTest::newRow("answer differs")
        << QByteArray("97 => answer ~ \"^1\"") << 0 << 0u << QByteArray("a\"b\x01")
        << "answer ~ \"^1\" => answer \"a\\\"b\\u0001\"";
    // Fields count from 1. An unquoted 2 matches "0002" because numbers are compared by value, and
    // 2175 lies in the range because its upper end is included.
    QTest::newRow("fields held") << QByteArray(
                                        "76 => field 2 = 2, field 3 in 2000..2175, field 1 = \"1\"")
                                 << 0 << 0u << QByteArray("1,0002,2175") << "";
    // Four expectations give three misses, as field 1 holds. Text that is no number falls outside
    // any range, and a field past the end reports how many there are.
    QTest::newRow("fields missed")
        << QByteArray("76 => field 2 = 3, field 3 in 0..5, field 5 = 1, field 1 = 1") << 0 << 0u
        << QByteArray("1,0002,abc")
        << "field 2 = 3 => field 2 = \"0002\"|field 3 in 0..5 => field 3 = \"abc\"|field 5 = 1 "
           "=> the answer \"1,0002,abc\" has 3 fields";
}

void CheckScriptTest::judging() {
    QFETCH(QByteArray, line);
    QFETCH(int, flagsKind);
    QFETCH(quint32, bits);
    QFETCH(QByteArray, answer);
    QFETCH(QString, misses);
    const Script script = Parse(line);
    QVERIFY2(script.error.isEmpty(), qPrintable(script.error));
    CommandOutcome outcome = Answer(answer, bits);
    // No response replaces the flags entirely, while a protocol error is added to those mapped
    // from the bits.
    if (flagsKind == 1) {
        outcome.result = 1;
        outcome.flags = NoResponseBit;
    } else if (flagsKind == 2) {
        outcome.result = 2;
        outcome.flags |= ProtocolErrorBit;
    }
    QStringList got;
    for (const Miss& miss : JudgeCommand(script.steps[0], outcome))
        got << miss.expected + " => " + miss.actual;
    QCOMPARE(got.join('|'), misses);
}

// A step shows ${NAME}, never the value, even where the value came back; the JUnit file is
// valid XML whatever bytes the answers hold.
void CheckScriptTest::reportsMaskAndStayValid() {
    const Script script = Parse("48 1,${PASSWORD},1 => answer \"<&>\"\n"
                                "dump code x&y.bin => size 131072\n"
                                "74\n");
    QVERIFY2(script.error.isEmpty(), qPrintable(script.error));
    QCOMPARE(script.secrets, QStringList{"4927"});
    // The records point into script.steps, so the script has to outlive them and stay unchanged.
    QList<StepRecord> records(3);
    records[0].step = &script.steps[0];
    records[0].number = 1;
    records[0].verdict = StepRecord::Verdict::Failed;
    // The answer combines the password, control characters XML 1.0 forbids, the "]]>" that would
    // end a CDATA section, and the byte 0xFF, which the reports show as U+044F, its Windows-1251
    // letter.
    records[0].outcome = Answer(QByteArray("4927\x01\x1F<\"]]>&\xFF"));
    records[0].misses = JudgeCommand(script.steps[0], records[0].outcome);
    QCOMPARE(records[0].misses.size(), 1);
    records[1].step = &script.steps[1];
    records[1].number = 2;
    records[1].verdict = StepRecord::Verdict::Failed;
    records[1].exitCode = 1;
    records[1].messages = {"no answer to 4927", "left x\ny"};
    // A size of -1 means that no file was left. The script asks only for a size, so the miss on
    // exit 0 comes from an implied expectation.
    records[1].misses = JudgeRun(script.steps[1], 1, -1);
    records[2].step = &script.steps[2];
    records[2].number = 3;
    // The verdict is not set: the default one counts as skipped, and the step line prints this
    // reason.
    records[2].why = "the line failed at step 2 (line 2)";

    // A short value is not told apart from the answer's numbers: it stays.
    QCOMPARE(Masked("field 12 = 4927, 12", {"4927", "12"}), QString("field 12 = ****, 12"));

    // The script name holds angle brackets so that the XML must escape it as well.
    const ScriptSummary summary = Summarise("a<b>.fpcheck", records, 1234, "stopped");
    QCOMPARE(summary.failed, 2);
    QCOMPARE(summary.skipped, 1);
    const QByteArray line = StepLine(records[0], script.secrets);
    QVERIFY2(line.startsWith("1 (line 1) 48 1,${PASSWORD},1 -> accepted, answer "
                             "\"****\\u0001\\u001f<\\\"]]>&\xD1\x8F\", status "),
             line.constData());
    // The misses were built from the unmasked answer, so masking has to cover them too when the
    // line is written.
    QVERIFY2(line.contains(": FAIL (expected answer \"<&>\", got answer \"****\\u0001"),
             line.constData());
    // Messages are joined by "; " and their newline becomes \x0a, which keeps the report of a step
    // on one line.
    QVERIFY2(StepLine(records[1], script.secrets)
                 .startsWith("2 (line 2) dump code x&y.bin -> exit 1 (no answer to ****; left "
                             "x\\x0ay): FAIL "
                             "(expected exit 0, got exit 1; expected size 131072, got no file)"),
             StepLine(records[1], script.secrets).constData());
    QCOMPARE(StepLine(records[2], script.secrets),
             QByteArray("3 (line 3) 74: skipped (the line failed at step 2 (line 2))"));
    const QJsonObject json = QJsonDocument::fromJson(StepJson(records[0], script.secrets)).object();
    QCOMPARE(json.value("answer").toString(), QString("****\x01\x1F<\"]]>&\u044F"));
    QCOMPARE(json.value("text").toString(), QString("48 1,${PASSWORD},1"));

    const QByteArray xml = JUnitXml(summary, records, script.secrets);
    QVERIFY(!xml.contains("4927"));
    // The reader stops at the first malformed spot, so the error check after the loop covers the
    // whole file.
    QXmlStreamReader reader(xml);
    int failures = 0, skipped = 0;
    QString text;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            failures += reader.name() == QLatin1String("failure");
            skipped += reader.name() == QLatin1String("skipped");
        }
        // The reader may deliver one text in several pieces, so they are collected before
        // searching.
        if (reader.isCharacters())
            text += reader.text();
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(failures, 2); // one a failed step
    QCOMPARE(skipped, 1);
    QVERIFY2(text.contains("actual: answer \"****\\u0001\\u001f<\\\"]]>&\u044F\""),
             qPrintable(text));
}

// No application object is created, so the code tested here must work without one.
QTEST_APPLESS_MAIN(CheckScriptTest)
#include "check_script_test.moc"
