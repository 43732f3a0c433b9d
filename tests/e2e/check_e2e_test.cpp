// fpcmd check against fpsim and a scripted printer: the example scripts as shipped, the failure
// report, scripts that cannot be read, a line that fails, an interrupted script and the masking of
// the variables.
#include "support/file_bytes.h"
#include "support/fpcmd_runner.h"
#include "support/fpsim_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <csignal>

namespace {

// QStringLiteral builds its string at compile time, so EXAMPLES_DIR has to be a macro that expands
// to a string literal.
const QString Examples = QStringLiteral(EXAMPLES_DIR);

// The examples copied into a folder of their own, where their files are written.
bool CopyExamples(const QString& to) {
    const QDir from(Examples);
    // QFile::copy does not overwrite, so a name already present in the target makes the whole copy
    // fail; callers pass a fresh folder. Subfolders are not copied. A source folder that is
    // missing or empty gives no names and so returns true.
    for (const QString& name : from.entryList(QDir::Files)) {
        if (!QFile::copy(from.filePath(name), QDir(to).filePath(name)))
            return false;
    }
    return true;
}

// valid stays false when the report can't be opened or is not well-formed XML. The counts mean
// something only after valid has been checked, since a missing report also shows 0 failures.
struct JUnitCounts {
    bool valid = false;
    int cases = 0;
    int failures = 0;
    int skipped = 0;
    QString text; // all the character data
};

JUnitCounts ReadJUnit(const QString& path) {
    JUnitCounts counts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return counts;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // Each comparison adds 0 or 1, so an element with another name leaves the three counts
            // as they are.
            counts.cases += xml.name() == QLatin1String("testcase");
            counts.failures += xml.name() == QLatin1String("failure");
            counts.skipped += xml.name() == QLatin1String("skipped");
            // Attribute values go into text as well, so a test finds a message whichever way the
            // report carries it. The line feed keeps neighbouring values from running together.
            for (const QXmlStreamAttribute& a : xml.attributes())
                counts.text += a.value().toString() + '\n';
        } else if (xml.isCharacters()) {
            // The reader may hand over one stretch of text in several pieces. They are joined with
            // nothing between them, so a search across several lines of a message still matches.
            counts.text += xml.text().toString();
        }
    }
    // atEnd() also turns true after a parse error, so the loop ends on a broken or cut-off file
    // too; hasError() tells that from a proper end.
    counts.valid = !xml.hasError();
    return counts;
}

// Runs fpcmd check with folder as its working directory, so relative names in args and in the
// script, such as report.xml, are found and written there and not where the test was started.
FpcmdRun Check(const QString& device, const QStringList& args, const QString& folder,
               const QByteArray& password = "4927") {
    FpcmdCall call;
    call.args = QStringList{"-p", device, "check"} + args;
    call.password = password;
    call.workingDirectory = folder;
    return call.Run();
}

} // namespace

// QtTest runs each private slot as a test, once per row where a slot of the same name ending in
// _data exists. Each test makes its own folder and its own printer, so none depends on what
// another left behind.
class CheckE2eTest : public QObject {
    Q_OBJECT

private slots:
    void examplesPass_data();
    void examplesPass();
    void failureReport();
    void scriptErrorsSendNothing_data();
    void scriptErrorsSendNothing();
    void variablesNeverShown();
    void lineFailureStops();
    void interruptEndsScript();
    void outputLostEndsScript();
};

// steps is the number of steps fpcmd reports, not of lines in the script. A step added to an
// example needs its number raised here: the output lines, the summary and the JUnit cases are all
// held against it.
void CheckE2eTest::examplesPass_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("steps");
    QTest::newRow("fiscal receipt") << "fiscal_receipt.fpcheck" << 9;
    QTest::newRow("storno receipt") << "storno_receipt.fpcheck" << 6;
    QTest::newRow("article round trip") << "article_round_trip.fpcheck" << 13;
    QTest::newRow("rejected commands") << "rejected_commands.fpcheck" << 5;
    QTest::newRow("memory dump") << "memory_dump.fpcheck" << 3;
    QTest::newRow("the man page's acceptance") << "acceptance.fpcheck" << 20;
}

// Each example passes against fpsim as it starts: exit 0, every step a pass, a JUnit file
// without failures.
void CheckE2eTest::examplesPass() {
    QFETCH(QString, script);
    QFETCH(int, steps);
    QTemporaryDir dir;
    QVERIFY(CopyExamples(dir.path()));
    Fpsim printer;
    QVERIFY(!printer.Device().isEmpty());
    const FpcmdRun run = Check(printer.Device(), {script, "--junit", "report.xml"}, dir.path());
    QVERIFY2(run.exitCode == 0, (run.out + run.err).constData());
    // trimmed() drops the last line end, which would otherwise give an empty last element. A
    // script of 9 steps gives 10 lines: one for each step and the summary.
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), steps + 1);
    for (int i = 0; i < steps; ++i) {
        QVERIFY2(lines[i].startsWith(QByteArray::number(i + 1) + " (line "), lines[i].constData());
        QVERIFY2(lines[i].contains(": pass, "), lines[i].constData());
    }
    // The first arg() fills %1 and the second fills both places of %2, as in
    // "fiscal_receipt.fpcheck: 9 steps, 9 passed, 0 failed, 0 skipped". Only the start is
    // compared, so whatever the summary adds after the counts is left open.
    QVERIFY2(lines.last().startsWith(QStringLiteral("%1: %2 steps, %2 passed, 0 failed, 0 skipped")
                                         .arg(script)
                                         .arg(steps)
                                         .toUtf8()),
             lines.last().constData());
    const JUnitCounts junit = ReadJUnit(dir.filePath("report.xml"));
    QVERIFY(junit.valid);
    QCOMPARE(junit.cases, steps);
    QCOMPARE(junit.failures, 0);
    // 131072 is 0x20000, the end of the block of 64 bytes at 1FFC0 that e2e_test.cpp reads from
    // the code memory. A file that was not written has size 0 and fails here too.
    if (script == QLatin1String("memory_dump.fpcheck"))
        QCOMPARE(QFileInfo(dir.filePath("code.bin")).size(), 131072);
    // The two rows must stand next to each other, but other rows may surround them: fpsim starts
    // with sample articles of its own.
    if (script == QLatin1String("article_round_trip.fpcheck"))
        QVERIFY(ReadBytes(dir.filePath("readback.art"))
                    .contains("00101,1,2.50,1,Tea\r\n00102,2,10.00,2,Cheese 200 g\r\n"));
}

// The example that fails: exit 1, each miss with what was expected and what came, the steps
// after the failed precondition skipped, in the text, the JSON and the JUnit reports alike.
void CheckE2eTest::failureReport() {
    QTemporaryDir dir;
    QVERIFY(CopyExamples(dir.path()));
    Fpsim printer;
    const FpcmdRun run =
        Check(printer.Device(), {"failure_report.fpcheck", "--junit", "report.xml"}, dir.path());
    QCOMPARE(run.exitCode, 1);
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 8);
    QVERIFY2(lines[0].startsWith("1 (line 6) require 74 -> accepted, answer \"\", status "),
             lines[0].constData());
    // A step that fails without being a precondition does not stop the script: steps 3 and 4 still
    // run. Captions are compared byte for byte, in the spelling fpcmd prints.
    QVERIFY2(lines[1].contains("2 (line 8) 56 -> rejected (Command not permited), answer \"\"") &&
                 lines[1].contains(": FAIL (expected accepted, got rejected (Command not "
                                   "permited)), "),
             lines[1].constData());
    // One step can miss several expectations, and all are listed, joined by "; ". Fields count
    // from 1: in "20,9,5,0" field 1 is 20, just outside 0..19.
    QVERIFY2(lines[2].contains(": FAIL (expected answer \"18,9,5,0\", got answer \"20,9,5,0\"; "
                               "expected field 1 in 0..19, got field 1 = \"20\"), "),
             lines[2].constData());
    QVERIFY2(lines[3].contains(": FAIL (expected set \"Out of paper\", got clear: \"Out of "
                               "paper\"), "),
             lines[3].constData());
    QVERIFY2(lines[4].startsWith("5 (line 13) require 48 1,0000,1 -> rejected") &&
                 lines[4].contains("FAIL"),
             lines[4].constData());
    // A skipped step's line has no varying end, so it can be compared whole, unlike the lines of
    // steps that ran.
    QCOMPARE(lines[5], QByteArray("6 (line 14) 52 1*1.000: skipped (the precondition at step 5 "
                                  "(line 13) failed)"));
    QCOMPARE(lines[6], QByteArray("7 (line 15) 56: skipped (the precondition at step 5 (line 13) "
                                  "failed)"));
    // Step 1 passes, steps 2 to 5 fail, and steps 6 and 7 are skipped: 1 + 4 + 2 = 7.
    QVERIFY2(
        lines[7].startsWith("failure_report.fpcheck: 7 steps, 1 passed, 4 failed, 2 skipped, ") &&
            lines[7].endsWith("; stopped at step 5 (line 13): the precondition failed"),
        lines[7].constData());
    QVERIFY(run.err.contains("fpcmd: stopped at step 5 (line 13): the precondition failed\n"));

    const JUnitCounts junit = ReadJUnit(dir.filePath("report.xml"));
    QVERIFY(junit.valid);
    QCOMPARE(junit.cases, 7);
    // Failures are counted by step, not by expectation: step 3 misses two, yet the count is 4.
    QCOMPARE(junit.failures, 4);
    QCOMPARE(junit.skipped, 2);
    QVERIFY(junit.text.contains("expected: answer \"18,9,5,0\"\nactual: answer \"20,9,5,0\"\n"
                                "expected: field 1 in 0..19\nactual: field 1 = \"20\"\n"));

    // A second simulator, so that nothing the first run left in the printer can change the
    // answers. This call also puts the option before the script name, where the first put it
    // after.
    Fpsim again;
    const FpcmdRun json = Check(again.Device(), {"--json", "failure_report.fpcheck"}, dir.path());
    QCOMPARE(json.exitCode, 1);
    // Each line is a JSON object of its own: seven steps, then the summary at index 7. A line that
    // doesn't parse gives an empty object, and the value checks then fail.
    const QList<QByteArray> objects = json.out.trimmed().split('\n');
    QCOMPARE(objects.size(), 8);
    const QJsonObject third = QJsonDocument::fromJson(objects[2]).object();
    QCOMPARE(third.value("result").toString(), QString("fail"));
    QCOMPARE(third.value("answer").toString(), QString("20,9,5,0"));
    QCOMPARE(third.value("failures").toArray().size(), 2);
    QCOMPARE(QJsonDocument::fromJson(objects[5]).object().value("result").toString(),
             QString("skipped"));
    QCOMPARE(
        QJsonDocument::fromJson(objects[7]).object().value("summary").toObject().value("failed"),
        QJsonValue(4));
}

// Each script begins with a good 74, so a checker that sent lines as it read them would put a
// request on the line before it met the error.
void CheckE2eTest::scriptErrorsSendNothing_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("password");
    QTest::newRow("unknown caption")
        << QByteArray("74\n74 => set \"Paper out\"\n")
        << QByteArray("script:2: expected a status caption (\"Syntax error\", ") << QByteArray();
    QTest::newRow("unset variable")
        << QByteArray("74\n# comment\n48 1,${NO_SUCH_VARIABLE},1\n")
        << QByteArray("script:3: expected the variable NO_SUCH_VARIABLE to be set (it is not)")
        << QByteArray();
    // The arguments of a run are checked along with the rest of the script, before any step, and
    // not when its turn comes.
    QTest::newRow("run refused by its verb")
        << QByteArray("74\nfill resets many\n")
        << QByteArray("script:2: COUNT must be a number from 1 to 9999: 'many'; nothing was sent")
        << QByteArray();
    QTest::newRow("run's file missing")
        << QByteArray("74\narticles send missing.art\n")
        << QByteArray("script:2: missing.art: no such file; nothing was sent") << QByteArray();
    // The password sent in a data text keeps to the rule of every password.
    QTest::newRow("password with a comma")
        << QByteArray("74\n48 1,${FPTEST_PASSWORD},1\n")
        << QByteArray("script: FPTEST_PASSWORD holds a comma or a control character, which would "
                      "change the fields of the commands; nothing was sent")
        << QByteArray("49,27");
}

// A script that cannot be read whole sends nothing: exit 2, the line and what was expected.
void CheckE2eTest::scriptErrorsSendNothing() {
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, password);
    QTemporaryDir dir;
    QVERIFY(WriteBytes(dir.filePath("script"), script));
    FpcmdCall call;
    call.password = password;
    call.args = QStringList{"-p", "%PORT%", "check", "script", "--junit", "report.xml"};
    call.workingDirectory = dir.path();
    // The peer keeps the requests it receives, which is how the test can tell that none was sent.
    const PeerRun result =
        RunFpcmdOnPeer(call, [](const QByteArray&, int) { return PtyPeer::Reply{}; });
    QCOMPARE(result.run.exitCode, 2);
    QVERIFY2(result.run.err.startsWith("fpcmd: " + message), result.run.err.constData());
    QVERIFY(result.requests.isEmpty());
    QVERIFY(result.run.out.isEmpty());
    // The report was asked for on the command line, but a script that is refused leaves no file.
    QVERIFY(!QFile::exists(dir.filePath("report.xml")));
}

// A variable's value shows nowhere: not in the report, the JSON, the JUnit file, the trace, nor
// in a run's messages; the step shows ${NAME}.
void CheckE2eTest::variablesNeverShown() {
    QTemporaryDir dir;
    // The password appears once as one field among three and once as the whole data text, and the
    // other variable only in an expectation. The two spaces in the caption belong to it.
    QVERIFY(WriteBytes(dir.filePath("script"),
                       "48 1,${FPTEST_PASSWORD},1 => set \"Fiscal  receipt open\"\n"
                       "53 P1.00 => answer \"${SECRET_ANSWER}\"\n"
                       "56\n"
                       "35 ${FPTEST_PASSWORD} => accepted\n"));
    Fpsim printer;
    FpcmdCall call;
    call.args =
        QStringList{"--trace", "-p", printer.Device(), "check", "script", "--junit", "report.xml"};
    call.password = "4927";
    call.workingDirectory = dir.path();
    // The variable must be set before Run() starts fpcmd. It is removed before the first check,
    // because a failing QVERIFY returns at once and would leave it set for the tests that follow.
    qputenv("SECRET_ANSWER", "R100");
    const FpcmdRun run = call.Run();
    qunsetenv("SECRET_ANSWER");
    QVERIFY2(run.exitCode == 0, (run.out + run.err).constData());
    QVERIFY2(run.out.contains("1 (line 1) 48 1,${FPTEST_PASSWORD},1 -> accepted"),
             run.out.constData());
    // The answer "R100" is the value of a variable: masked where it came back, too.
    QVERIFY2(run.out.contains("2 (line 2) 53 P1.00 -> accepted, answer \"****\", status "),
             run.out.constData());
    QVERIFY2(run.err.contains("\"1,****,1\"") && run.err.contains("\"****\""), run.err.constData());
    const QByteArray junit = ReadBytes(dir.filePath("report.xml"));
    // Proves that the report has the step's text in it; an empty report would pass the loop below
    // without showing anything.
    QVERIFY(junit.contains("${FPTEST_PASSWORD}"));
    for (const QByteArray& text : {run.out, run.err, junit}) {
        QVERIFY2(!text.contains("4927"), text.constData());
        QVERIFY2(!text.contains("R100"), text.constData());
    }
}

// No printer on the line (the script read from standard input): the step fails, the rest is
// skipped, the summary says where and why.
void CheckE2eTest::lineFailureStops() {
    QTemporaryDir dir;
    FpcmdCall call;
    call.args = QStringList{"-p", "%PORT%", "check", "-"}; // the script from standard input
    // The last step would write code.bin, so the absence of that file at the end shows that a
    // skipped step does nothing.
    call.input = "74\n97\ndump code code.bin => size 131072\n";
    call.workingDirectory = dir.path();
    const PeerRun result =
        RunFpcmdOnPeer(call, [](const QByteArray&, int) { return PtyPeer::Reply{}; });
    QCOMPARE(result.run.exitCode, 1);
    // A request from step 2 or 3 would raise this number, so it also shows that nothing was sent
    // after the failure.
    QCOMPARE(result.requests.size(), 4); // the attempts of the first step
    const QList<QByteArray> lines = result.run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines[0].contains("-> no response") &&
                 lines[0].contains("FAIL (expected accepted, got no response)"),
             lines[0].constData());
    QCOMPARE(lines[1], QByteArray("2 (line 2) 97: skipped (the line failed at step 1 (line 1))"));
    QVERIFY(lines[2].endsWith(": skipped (the line failed at step 1 (line 1))"));
    QVERIFY2(lines[3].startsWith("standard input: 3 steps, 0 passed, 1 failed, 2 skipped, ") &&
                 lines[3].endsWith("; stopped at step 1 (line 1): no answer from the printer"),
             lines[3].constData());
    QVERIFY(!QFile::exists(dir.filePath("code.bin")));
}

// SIGINT ends the script at the step under way, ending its wait for a slow printer: exit 130,
// that step and the rest skipped and reported.
void CheckE2eTest::interruptEndsScript() {
    QTemporaryDir dir;
    QVERIFY(WriteBytes(dir.filePath("script"), "74\n74\n74\n"));
    Fpsim printer({"--slow", "74=1500"});
    FpcmdCall call;
    call.args = QStringList{"-p", printer.Device(), "check", "script"};
    call.workingDirectory = dir.path();
    QElapsedTimer clock;
    clock.start();
    bool sent = false;
    call.whileRunning = [&](const QByteArray&, qint64 pid) {
        // The clock starts before fpcmd does, so the 700 ms cover its start and still fall short
        // of the 1500 ms answer to the first step. The callback runs repeatedly; sent keeps it to
        // a single signal.
        if (!sent && clock.elapsed() > 700) {
            ::kill(pid_t(pid), SIGINT);
            sent = true;
        }
    };
    const FpcmdRun run = call.Run();
    QCOMPARE(run.exitCode, 130);
    // Three full waits of 1500 ms make 4500 ms, so a script that ran on to its end would not stay
    // under this limit.
    QVERIFY(clock.elapsed() < 3000 + 1500);
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 4);
    // The step under way gives a reason of its own, which tells it from the steps that were never
    // started.
    QCOMPARE(lines[0],
             QByteArray("1 (line 1) 74: skipped (interrupted while waiting for the answer)"));
    QCOMPARE(lines[1], QByteArray("2 (line 2) 74: skipped (interrupted)"));
    QVERIFY2(lines[3].endsWith("; interrupted at step 1 (line 1)"), lines[3].constData());
}

// Standard output that cannot be written ends the script (exit 3); the JUnit file still says how
// far it got.
void CheckE2eTest::outputLostEndsScript() {
    QTemporaryDir dir;
    QVERIFY(WriteBytes(dir.filePath("script"), "74\n74\n"));
    Fpsim printer;
    FpcmdCall call;
    call.args = QStringList{"-p", printer.Device(), "check", "script", "--junit", "report.xml"};
    call.workingDirectory = dir.path();
    call.outputClosed = true;
    const FpcmdRun run = call.Run();
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.err.contains("fpcmd: cannot write to standard output: "), run.err.constData());
    const JUnitCounts junit = ReadJUnit(dir.filePath("report.xml"));
    QVERIFY(junit.valid);
    // Both steps are in the report and only one is skipped: the first had run by the time the loss
    // of the output was noticed, and the second was not started.
    QCOMPARE(junit.cases, 2);
    QCOMPARE(junit.skipped, 1);
    QVERIFY(junit.text.contains("standard output could not be written"));
}

// The GUILESS form creates a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(CheckE2eTest)
#include "check_e2e_test.moc"
