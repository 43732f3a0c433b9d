// fpcmd fill and test-sales against fpsim on a pseudo-terminal, with fpcmd's standard error on
// a terminal of its own: exit status, progress, where a run stopped, and what fpsim was sent.

#include "support/file_bytes.h"
#include "support/fpcmd_runner.h"
#include "support/fpsim_process.h"
#include "support/frames.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

#include <functional>

namespace {

// The requests of fpsim's log, in order: lines `<- SEQ 2A CMD 74 "data"`.
QList<Request> Requests(const QString& log) {
    QFile file(log);
    QList<Request> requests;
    if (!file.open(QIODevice::ReadOnly))
        return requests;
    static const QRegularExpression line(QStringLiteral(R"re(<- SEQ \w+ CMD (\d+) "(.*)"$)re"));
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromLatin1(raw));
        if (m.hasMatch())
            requests << Request{0, m.captured(1).toInt(), m.captured(2).toLatin1()};
    }
    return requests;
}

// fpcmd with its standard error on a pseudo-terminal of its own; `whileRunning` sees what came
// so far and the process id. password null: FPTEST_PASSWORD unset.
FpcmdRun OnTerminal(const QStringList& args, const QByteArray& password,
                    const std::function<void(const QByteArray&, qint64)>& whileRunning = {}) {
    FpcmdCall call;
    call.args = args;
    call.password = password;
    call.errorsOnTerminal = true;
    call.whileRunning = whileRunning;
    call.timeoutMs = 60000;
    return call.Run();
}

} // namespace

class RunsE2eTest : public QObject {
    Q_OBJECT
private slots:
    // Found out before the port is opened: exit 2, no printer needed.
    void usageErrors_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("fill without a run")
            << QStringList{"fill"} << QByteArray() << QByteArray("fill: resets or closures?");
        QTest::newRow("fill of an unknown run")
            << QStringList{"fill", "receipts", "3"} << QByteArray()
            << QByteArray("fill: unknown run 'receipts' (resets or closures)");
        QTest::newRow("resets without COUNT") << QStringList{"fill", "resets"} << QByteArray()
                                              << QByteArray("fill resets takes a COUNT");
        QTest::newRow("resets take no display word")
            << QStringList{"fill", "resets", "3", "no-display"} << QByteArray()
            << QByteArray("fill resets takes a COUNT");
        QTest::newRow("COUNT 0") << QStringList{"fill", "resets", "0"} << QByteArray()
                                 << QByteArray("COUNT must be a number from 1 to 9999: '0'");
        QTest::newRow("COUNT of five digits")
            << QStringList{"fill", "closures", "10000"} << QByteArray()
            << QByteArray("COUNT must be a number from 1 to 9999: '10000'");
        QTest::newRow("COUNT with a sign") << QStringList{"fill", "closures", "-2"} << QByteArray()
                                           << QByteArray("COUNT must be a number from 1 to "
                                                         "9999: '-2'");
        QTest::newRow("closures with an unknown word")
            << QStringList{"fill", "closures", "2", "display"} << QByteArray()
            << QByteArray("fill closures: unknown word 'display' (no-display?)");
        QTest::newRow("closures, password with a comma")
            << QStringList{"fill", "closures", "2"} << QByteArray("49,27")
            << QByteArray("FPTEST_PASSWORD holds a comma or a control character");
        QTest::newRow("test-sales without a log")
            << QStringList{"test-sales"} << QByteArray()
            << QByteArray("test-sales takes a LOGFILE and optionally RECEIPTS");
        QTest::newRow("RECEIPTS above 500")
            << QStringList{"test-sales", "log.txt", "501"} << QByteArray()
            << QByteArray("RECEIPTS must be a number from 1 to 500: '501'");
        QTest::newRow("log is a directory")
            << QStringList{"test-sales", "/"} << QByteArray() << QByteArray("/: is a directory");
        QTest::newRow("test-sales, password without a Windows-1251 form")
            << QStringList{"test-sales", "log.txt"} << QByteArray("中")
            << QByteArray("FPTEST_PASSWORD has characters with no Windows-1251 form");
    }
    void usageErrors() {
        QFETCH(QStringList, words);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, message);
        const FpcmdRun run = OnTerminal(QStringList{"-p", "/dev/null/none"} + words, password);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("fpcmd: " + message), run.err.constData());
        QVERIFY(!run.err.contains("Can't open serial port"));
    }

    // The default password of the settings, when FPTEST_PASSWORD is unset, is held to the same
    // rule: refused before the port is opened, the message naming it.
    void defaultPasswordOfTheSettings_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("a comma") << QByteArray("DefaultPassword=\"49,27\"\n")
                                 << QByteArray("fpcmd: DefaultPassword holds a comma or a control "
                                               "character");
        QTest::newRow("no Windows-1251 form")
            << QByteArray("DefaultPassword=\xE4\xB8\xAD\n")
            << QByteArray("fpcmd: DefaultPassword has characters with no Windows-1251 form");
    }
    void defaultPasswordOfTheSettings() {
        QFETCH(QByteArray, settings);
        QFETCH(QByteArray, message);
        FpcmdCall call;
        call.args = QStringList{"-p", "/dev/null/none", "test-sales", "log.txt"};
        call.settings = settings;
        const FpcmdRun run = call.Run();
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.startsWith(message), run.err.constData());
    }

    // The cycles reach the printer COUNT times; the terminal shows them counted.
    void fill_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<int>("cycleCommand"); // once a cycle
        QTest::addColumn<int>("lastCommand");
        QTest::addColumn<int>("notSent");
        QTest::addColumn<QByteArray>("progress");
        QTest::addColumn<QByteArray>("done");
        QTest::newRow("resets") << QStringList{"fill", "resets", "3"} << 128 << 61 << 48
                                << QByteArray("reset cycles done: 3 of 3 (100 %)")
                                << QByteArray("fpcmd: reset cycles done: 3.\r\n");
        QTest::newRow("closures without the display")
            << QStringList{"fill", "closures", "2", "no-display"} << 69 << 69 << 52
            << QByteArray("closure cycles done: 2 of 2 (100 %)")
            << QByteArray("fpcmd: closure cycles done: 2.\r\n");
    }
    void fill() {
        QFETCH(QStringList, words);
        QFETCH(int, cycleCommand);
        QFETCH(int, lastCommand);
        QFETCH(int, notSent);
        QFETCH(QByteArray, progress);
        QFETCH(QByteArray, done);
        QTemporaryDir dir;
        Fpsim sim({"--log", dir.filePath("sim.log"), "--log-passwords"});
        QVERIFY(!sim.Device().isEmpty());
        const int count = words.at(2).toInt();
        const FpcmdRun run = OnTerminal(QStringList{"-p", sim.Device()} + words, "4927");
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QVERIFY2(run.err.contains("\rfpcmd: " + progress + "\r\n"), run.err.constData());
        QVERIFY(run.err.endsWith(done));

        const QList<Request> requests = Requests(dir.filePath("sim.log"));
        QVERIFY(!requests.isEmpty());
        QCOMPARE(requests.first().command, 74);
        QCOMPARE(requests.last().command, lastCommand);
        QCOMPARE(DataOf(requests, cycleCommand).size(), count);
        QVERIFY(DataOf(requests, notSent).isEmpty());
        if (cycleCommand == 128) {
            static const QRegularExpression date(QStringLiteral(R"(^\d\d-\d\d-\d\d \d\d:\d\d$)"));
            const QList<QByteArray> dates = DataOf(requests, 61);
            QCOMPARE(dates.size(), count);
            for (const QByteArray& text : dates)
                QVERIFY2(date.match(QString::fromLatin1(text)).hasMatch(), text.constData());
        } else {
            QCOMPARE(DataOf(requests, 69).first(), QByteArray("4927,A"));
            for (const QByteArray& opening : DataOf(requests, 48) + DataOf(requests, 85))
                QCOMPARE(opening, QByteArray("1,4927,123,I"));
            QVERIFY(!DataOf(requests, 58).isEmpty());
        }
    }

    // Two receipts with the password of the settings (FPTEST_PASSWORD unset): the log in a new
    // folder, the progress texts, the printer setting around the receipts, the daily closure.
    void testSales() {
        QTemporaryDir dir;
        Fpsim sim({"--log", dir.filePath("sim.log"), "--log-passwords"});
        QVERIFY(!sim.Device().isEmpty());
        const QString log = dir.filePath("new/LOG.TXT");
        const FpcmdRun run = OnTerminal({"-p", sim.Device(), "test-sales", log, "2"}, QByteArray());
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QVERIFY(run.err.contains("\rfpcmd: receipts closed: 2 of 2 (100 %)\r\n"));
        QVERIFY2(run.err.endsWith("fpcmd: 2 of 2 receipts closed; the receipts and the sums "
                                  "are in " +
                                  log.toUtf8() + "; the daily closure was sent.\r\n"),
                 run.err.constData());

        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 2 + 4 * 2); // two receipts, then four sections of two lines
        QCOMPARE(lines.at(2), QByteArray("Grand Totals:\r"));
        QCOMPARE(lines.at(8), QByteArray("VAT (Storno):\r"));
        QVERIFY(!lines.at(9).endsWith('\r')); // the log ends after the last column
        static const QRegularExpression columns(QStringLiteral(R"(^( {1,13}\d+\.\d\d){5}\r$)"));
        QVERIFY2(columns.match(QString::fromLatin1(lines.at(0))).hasMatch(), lines.at(0));

        const QList<Request> requests = Requests(dir.filePath("sim.log"));
        QCOMPARE(DataOf(requests, 35), (QList<QByteArray>{"Receipt 1 from 2", "Receipt 2 from 2"}));
        QCOMPARE(DataOf(requests, 133), (QList<QByteArray>{"1", "0"}));
        QCOMPARE(requests.last().command, 69);
        QCOMPARE(requests.last().data, QByteArray("4927,A"));
    }

    // A run the line or the printer stops: exit 1 and where it stopped.
    void stops_data() {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QString>("where");
        QTest::newRow("garbled answers stop a reset cycle")
            << QStringList{"--fault", "badbcc@0.7", "--seed", "1"}
            << QStringList{"fill", "resets", "5"} << QByteArray("4927")
            << R"(Protocol error\r\nfpcmd: reset cycle (\d) of 5 stopped at command (128 \(reset\)|)"
               R"(61 \(set the date and time\)): the answers were not valid; cycles done before )"
               R"(it: (\d)\.\r\n$)";
        QTest::newRow("closures on a printer not fiscalised")
            << QStringList{"--unset", "fiscalised"} << QStringList{"fill", "closures", "1"}
            << QByteArray("4927") << R"(^fpcmd: Printer not fiscalised\r\n$)";
        QTest::newRow("the printer refuses the receipts' password")
            << QStringList{} << QStringList{"test-sales", "%DIR%/log.txt", "3"}
            << QByteArray("1111")
            // The run draws whether a receipt is a sale or a storno.
            << R"(fpcmd: receipt 1 stopped at command (?:48 \(open a fiscal receipt\)|85 \(open )"
               R"(a storno receipt\)); 0 of 3 )"
               R"(receipts closed; the sums so far are in .*/log.txt; the daily closure failed )"
               R"(\(the printer refused it: [^)]+\)\.\r\n)"
               // The status bits of each refused command on one line, after the summary.
               R"(status bits of command (?:48|85) \([a-z ]+\): [^\r\n]+\r\n)"
               R"(status bits of command 69 \([a-z ]+\): [^\r\n]+\r\n$)";
        // The opening refused: nothing was opened, so no word of a receipt left open.
        QTest::newRow("the printer refuses the closure cycle's opening")
            << QStringList{} << QStringList{"fill", "closures", "1"} << QByteArray("1111")
            << R"(fpcmd: closure cycle 1 of 1 stopped at command (?:48|85) \([a-z ]+\): the )"
               R"(printer refused it: [^\r\n]+; cycles done before it: 0\.\r\n)"
               R"(status bits of command (?:48|85) \([a-z ]+\): [^\r\n]+\r\n$)";
    }
    void stops() {
        QFETCH(QStringList, simArgs);
        QFETCH(QStringList, words);
        QFETCH(QByteArray, password);
        QFETCH(QString, where);
        QTemporaryDir dir;
        Fpsim sim(QStringList{"--log", dir.filePath("sim.log")} + simArgs);
        QVERIFY(!sim.Device().isEmpty());
        words.replaceInStrings(QStringLiteral("%DIR%"), dir.path());
        const FpcmdRun run = OnTerminal(QStringList{"-p", sim.Device()} + words, password);
        QCOMPARE(run.exitCode, 1);
        const QRegularExpressionMatch m =
            QRegularExpression(where).match(QString::fromUtf8(run.err));
        QVERIFY2(m.hasMatch(), run.err.constData());
        if (m.lastCapturedIndex() == 3) // the cycle that failed follows those done
            QCOMPARE(m.captured(1).toInt(), m.captured(3).toInt() + 1);
    }

    // SIGINT between cycles: the cycle under way ends, no further one starts, exit 130.
    void signalStopsBetweenCycles() {
        QTemporaryDir dir;
        Fpsim sim({"--log", dir.filePath("sim.log")});
        QVERIFY(!sim.Device().isEmpty());
        bool sent = false;
        const FpcmdRun run = OnTerminal({"-p", sim.Device(), "fill", "resets", "9999"}, "4927",
                                        [&](const QByteArray& terminal, qint64 pid) {
                                            if (!sent && terminal.contains("done: 1 of 9999")) {
                                                ::kill(pid_t(pid), SIGINT);
                                                sent = true;
                                            }
                                        });
        QCOMPARE(run.exitCode, 130);
        static const QRegularExpression stopped(
            QStringLiteral(R"(fpcmd: interrupted after (\d+) of 9999 reset cycles\.\r\n$)"));
        const QRegularExpressionMatch m = stopped.match(QString::fromUtf8(run.err));
        QVERIFY2(m.hasMatch(), run.err.constData());
        // Every cycle counted went whole to the printer, and none after.
        const QList<Request> requests = Requests(dir.filePath("sim.log"));
        QCOMPARE(DataOf(requests, 128).size(), m.captured(1).toInt());
        QCOMPARE(DataOf(requests, 61).size(), m.captured(1).toInt());
        QCOMPARE(requests.last().command, 61);
    }

    // The printer stalls (fpsim stopped) in the middle of a run and SIGINT comes: the wait of the
    // command in flight ends, the run ends as interrupted (exit 130) and says where, and a file
    // being read into is left as it was. The test sales run takes a second SIGINT to stop at
    // once, and says what it did not send.
    void signalOnStalledPrinter_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QByteArray>("stallAt"); // progress text after which fpsim stops
        QTest::addColumn<int>("signalCount");
        QTest::addColumn<QString>("said");
        QTest::newRow("dump") << QStringList{"dump", "fiscal", "%OUT%"}
                              << QByteArray("blocks read: ") << 1
                              << R"(fpcmd: The read was cancelled before the block at address )"
                                 R"([0-9A-F]{5}\.\r\nfpcmd: .*/out was left as it was\.\r\n$)";
        QTest::newRow("fill resets")
            << QStringList{"fill", "resets", "9999"} << QByteArray("done: 1 of") << 1
            << R"(fpcmd: interrupted in reset cycle (\d+) of 9999 at command \d+ \([a-z ]+\), )"
               R"(left unanswered; cycles done before it: \d+\.\r\n$)";
        QTest::newRow("articles read")
            << QStringList{"articles", "read", "%OUT%"} << QByteArray("articles read: 2") << 1
            << R"(fpcmd: interrupted after \d+ articles; .*/out was left as it was\r\n$)";
        QTest::newRow("articles send")
            << QStringList{"articles", "send", "%ART%"} << QByteArray("row 2 of") << 1
            << R"(fpcmd: interrupted after row \d+, the next article unanswered: \d+ articles )"
               R"(programmed, 0 skipped, 0 refused\.\r\n$)";
        QTest::newRow("articles delete") << QStringList{"articles", "delete", "7"} << QByteArray()
                                         << 1 << R"(^fpcmd: interrupted; nothing was deleted\r\n$)";
        QTest::newRow("test sales, twice")
            << QStringList{"test-sales", "%DIR%/log.txt", "50"}
            << QByteArray("receipts closed: 1 of") << 2
            << R"(The test sales run was stopped at once; (?:[^;]*receipt \d+[^;]*; )?not sent: )"
               R"(the printer setting 0 \(command 133\), the daily closure\.\r\nfpcmd: stopped )"
               R"(at once by a second signal; \d+ of )"
               R"(50 receipts closed; the sums are in .*/log.txt\.\r\n$)";
    }
    void signalOnStalledPrinter() {
        QFETCH(QStringList, words);
        QFETCH(QByteArray, stallAt);
        QFETCH(int, signalCount);
        QFETCH(QString, said);
        QTemporaryDir dir;
        QByteArray articles;
        for (int plu = 1; plu <= 40; ++plu)
            articles += QByteArray::number(plu).rightJustified(5, '0') + ",1,1.00,1,A" +
                        QByteArray::number(plu) + "\r\n";
        QVERIFY(WriteBytes(dir.filePath("a.art"), articles));
        QVERIFY(WriteBytes(dir.filePath("out"), "old\n"));
        words.replaceInStrings(QStringLiteral("%OUT%"), dir.filePath("out"));
        words.replaceInStrings(QStringLiteral("%ART%"), dir.filePath("a.art"));
        words.replaceInStrings(QStringLiteral("%DIR%"), dir.path());
        // Article commands take 50 ms each, so that a run is still under way when the progress
        // that the stall waits for has been seen (the progress is looked at every 20 ms).
        Fpsim sim({"--articles", dir.filePath("a.art"), "--slow", "107=50"});
        QVERIFY(!sim.Device().isEmpty());

        QElapsedTimer sinceStall;
        if (stallAt.isEmpty()) { // silent from the first command on
            ::kill(pid_t(sim.ProcessId()), SIGSTOP);
            sinceStall.start();
        }
        int sent = 0;
        const auto stall = [&](const QByteArray& terminal, qint64 pid) {
            if (!sinceStall.isValid() && terminal.contains(stallAt)) {
                ::kill(pid_t(sim.ProcessId()), SIGSTOP);
                sinceStall.start();
            }
            // A signal while fpcmd waits for the silent printer, the second a little later.
            if (sinceStall.isValid() && sent < signalCount &&
                sinceStall.elapsed() >= 300 * (sent + 1)) {
                ::kill(pid_t(pid), SIGINT);
                ++sent;
            }
        };
        FpcmdCall call;
        call.args = QStringList{"-p", sim.Device()} + words;
        call.password = "4927";
        call.errorsOnTerminal = true;
        call.whileRunning = stall;
        // A wait that is not ended holds a run for 16 s an unanswered command.
        call.timeoutMs = 12000;
        const FpcmdRun run = call.Run();
        ::kill(pid_t(sim.ProcessId()), SIGCONT);
        QCOMPARE(sent, signalCount);
        QVERIFY2(run.exitCode == 130, run.err.constData());
        QVERIFY2(QRegularExpression(said).match(QString::fromUtf8(run.err)).hasMatch(),
                 run.err.constData());
        QCOMPARE(ReadBytes(dir.filePath("out")), QByteArray("old\n"));
    }
};

QTEST_GUILESS_MAIN(RunsE2eTest)
#include "runs_e2e_test.moc"
