// End to end: fpsim on a real pseudo-terminal, fpcmd and the link (QtSerialChannel) against it.

#include "base/calendar_clock.h"
#include "base/command_codes.h"
#include "base/random_source.h"
#include "base/status_word.h"
#include "fpsim_process.h"
#include "link/link_clock.h"
#include "link/printer_link.h"
#include "link/qt_serial_channel.h"
#include "service/fill_runs.h"
#include "support/recording_hooks.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

struct FpcmdRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    // The answer texts of the output lines, in order.
    QList<QByteArray> Answers() const {
        QList<QByteArray> answers;
        for (const QByteArray& line : out.split('\n')) {
            const int at = line.indexOf("answer \"");
            if (at >= 0)
                answers << line.mid(at + 8, line.size() - at - 9);
        }
        return answers;
    }
};

FpcmdRun RunFpcmd(const QStringList& args, const QByteArray& input = QByteArray()) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    static QTemporaryDir config;
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(FPCMD_PATH), args);
    p.waitForStarted(10000);
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    FpcmdRun run;
    if (!p.waitForFinished(120000))
        return run;
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

// Waits until fpsim's log holds `count` lines with `text`; false after 10 s.
bool WaitForLog(const QString& path, const QByteArray& text, int count) {
    const QDeadlineTimer deadline(10000);
    for (;;) {
        QFile log(path);
        if (log.open(QIODevice::ReadOnly) && log.readAll().count(text) >= count)
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
}

// The link over a real serial channel on the pseudo-terminal.
struct LinkOnPty {
    SteadyClock clock;
    QtSerialChannel channel{clock};
    RecordingHooks hooks;
    PrinterLink link;
    explicit LinkOnPty(const QString& device) : link(channel, clock, hooks, {device}) {}
    bool Open() { return link.OpenPort(0, QStringLiteral("115200")); }
};

} // namespace

class E2eTest : public QObject {
    Q_OBJECT
private slots:
    void linkFileAndSignals();
    void receiptThroughFpcmd();
    void traceOnStandardError();
    void articleProgrammedReadBackDeleted();
    void memoryBlocks();
    void silenceEndsInARetry();
    void silenceAndCorruptionReported_data();
    void silenceAndCorruptionReported();
    void sequenceWrapsOverLongBatch();
    void hostsComeAndGo();
    void killedHostLeavesTheDeviceShared();
    void articleFileAndPacing();
    void fillResetsThenClosures();
};

void E2eTest::linkFileAndSignals() {
    QTemporaryDir dir;
    const QString linkPath = dir.filePath(QStringLiteral("printer"));
    // A stale link from an earlier run is replaced.
    QVERIFY(QFile::link(QStringLiteral("/dev/pts/nonexistent"), linkPath));
    {
        Fpsim sim({QStringLiteral("--link"), linkPath});
        QVERIFY(sim.Device().startsWith(QStringLiteral("/dev/")));
        QCOMPARE(QFileInfo(linkPath).symLinkTarget(), sim.Device());
        QCOMPARE(sim.Stop(), 0);
        QVERIFY(!QFileInfo::exists(linkPath) && !QFileInfo(linkPath).isSymLink());
    }
    {
        // A hang-up (the terminal that started it closed) stops it the same way.
        Fpsim sim({QStringLiteral("--link"), linkPath});
        QCOMPARE(QFileInfo(linkPath).symLinkTarget(), sim.Device());
        QCOMPARE(sim.Stop(SIGHUP), 0);
        QVERIFY(!QFileInfo(linkPath).isSymLink());
    }
    // Anything but a link at the path is left alone.
    QFile plain(linkPath);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("keep");
    plain.close();
    Fpsim refused({QStringLiteral("--link"), linkPath});
    QCOMPARE(refused.WaitExit(), 2);
    QVERIFY(plain.open(QIODevice::ReadOnly));
    QCOMPARE(plain.readAll(), QByteArray("keep"));

    Fpsim bad({QStringLiteral("--fault"), QStringLiteral("thunder")});
    QCOMPARE(bad.WaitExit(), 2);
    QVERIFY(bad.Errors().contains("unknown fault kind"));
}

void E2eTest::receiptThroughFpcmd() {
    Fpsim sim({QStringLiteral("--password"), QStringLiteral("1=1111")});
    const FpcmdRun run = RunFpcmd({QStringLiteral("-p"), sim.Device(), QStringLiteral("-")},
                                  "74\n48 1,1111,123,I\n52 12*1.000\n58 1*2.000\n76\n"
                                  "53 \\tP20.00\n56\n76 T\n");
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.Answers(),
             (QList<QByteArray>{"", "", "", "", "1,0002,1550", "R450", "", "0,0000,0,0"}));
    QVERIFY(run.err.isEmpty());
    QCOMPARE(sim.Stop(), 0);
}

// --trace: each frame on standard error, the answer with its status bits, the password masked;
// standard output as without it.
void E2eTest::traceOnStandardError() {
    Fpsim sim({QStringLiteral("--password"), QStringLiteral("1=1111")});
    const FpcmdRun status =
        RunFpcmd({QStringLiteral("--trace"), QStringLiteral("-p"), sim.Device(), "74"});
    QCOMPARE(status.exitCode, 0);
    QCOMPARE(status.Answers(), QList<QByteArray>{""});
    const QList<QByteArray> lines = status.err.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].endsWith("  ->  74 status request  \"\""), lines[0]);
    QVERIFY2(lines[1].contains("  <-  74 status request  \"\"  80 80 80 80 "), lines[1]);
    QVERIFY2(lines[1].endsWith("Printer is fiscalised, Tax rates set, Serial number set"),
             lines[1]);

    const FpcmdRun receipt =
        RunFpcmd({QStringLiteral("--trace"), QStringLiteral("-p"), sim.Device(), "-"},
                 "48 1,1111,123,I\n56\n");
    QCOMPARE(receipt.exitCode, 0);
    QVERIFY2(receipt.err.contains("->  48 open a fiscal receipt  \"1,****,123,I\""), receipt.err);
    QVERIFY(!receipt.err.contains("1111"));
    QCOMPARE(receipt.err.count("Fiscal  receipt open"), 1);
    QCOMPARE(sim.Stop(), 0);
}

void E2eTest::articleProgrammedReadBackDeleted() {
    Fpsim sim;
    LinkOnPty l(sim.Device());
    QVERIFY(l.Open());
    // Programmed with a Cyrillic name that holds a comma.
    const QByteArray name = "\xCC\xEE\xEB\xEE\xEA\xEE, 1 \xEB"; // Молоко, 1 л
    QCOMPARE(l.link.ExecuteCommand(Cmd::Article, "P\xC2"
                                                 "4711,3,2.35,4927," +
                                                     name),
             0);
    QCOMPARE(l.link.StatusFlags & CommandFailureMask, 0u);
    // Read back by walking the list.
    QByteArray found;
    QCOMPARE(l.link.ExecuteCommand(Cmd::Article, "F"), 0);
    for (int guard = 0; l.link.AnswerData.startsWith('P') && guard < 100; ++guard) {
        if (l.link.AnswerData.startsWith("P,4711,"))
            found = l.link.AnswerData;
        QCOMPARE(l.link.ExecuteCommand(Cmd::Article, "N"), 0);
    }
    QCOMPARE(found, "P,4711,\xC2,3,2.35,0.000,0,0,0," + name);
    QCOMPARE(l.link.ExecuteCommand(Cmd::Article, "D4711,4927"), 0);
    QCOMPARE(l.link.AnswerData, QByteArray("P"));
    QCOMPARE(l.link.ExecuteCommand(Cmd::Article, "D4711,4927"), 0);
    QCOMPARE(l.link.AnswerData, QByteArray("F"));
    QVERIFY(l.hooks.errors.isEmpty());
}

void E2eTest::memoryBlocks() {
    Fpsim sim;
    LinkOnPty l(sim.Device());
    QVERIFY(l.Open());
    QCOMPARE(l.link.ExecuteCommand(Cmd::ReadFiscalMemory, "00000,64"), 0);
    QCOMPARE(l.link.AnswerData.size(), 128);
    QVERIFY(l.link.AnswerData.startsWith("464D3031")); // the fiscal memory's header
    QCOMPARE(l.link.ExecuteCommand(Cmd::ReadCodeMemory, "1FFC0,64"), 0);
    QCOMPARE(l.link.AnswerData.size(), 128);
    QCOMPARE(l.link.ExecuteCommand(Cmd::ReadFiscalMemory, "50000,64"), 0);
    QCOMPARE(l.link.StatusFlags & CommandFailureMask, StatusBit::SyntaxError);
    QCOMPARE(l.hooks.statusDialogs, 1);
}

// One real silence: fpcmd's first attempt waits out the whole 3 s time-out on the line, and the
// retry after the 1 s pause is answered.
void E2eTest::silenceEndsInARetry() {
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("fpsim.log"));
    Fpsim sim(
        {QStringLiteral("--fault"), QStringLiteral("silence:1"), QStringLiteral("--log"), logPath});
    QElapsedTimer elapsed;
    elapsed.start();
    const FpcmdRun run = RunFpcmd({QStringLiteral("-p"), sim.Device(), QStringLiteral("97")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.Answers(), QList<QByteArray>{"20,9,5,0"});
    QVERIFY(run.err.isEmpty());
    QVERIFY(elapsed.elapsed() >= PrinterLink::ResponseTimeoutMs + PrinterLink::RetryPauseMs);
    QCOMPARE(sim.Stop(), 0);
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QCOMPARE(text.count("<- SEQ 20 CMD 97"), 2);
    QCOMPARE(text.count("(no answer)"), 1);
}

// A printer that never answers, and one whose answers are corrupted, over the real line: the
// four attempts and the reports, with the waits shortened.
void E2eTest::silenceAndCorruptionReported_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("result");
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("silence") << "silence" << 1 << NoResponseBit << "No printer response"
                             << QByteArray("prev");
    QTest::newRow("bad block check")
        << "badbcc" << 2 << ProtocolErrorBit << "Protocol error" << QByteArray("20,9,5,0");
    QTest::newRow("one bad block check, then the retry")
        << "badbcc:1" << 0 << 0u << QString() << QByteArray("20,9,5,0");
}

void E2eTest::silenceAndCorruptionReported() {
    QFETCH(QString, fault);
    QFETCH(int, result);
    QFETCH(quint32, flags);
    QFETCH(QString, message);
    QFETCH(QByteArray, answer);
    Fpsim sim({QStringLiteral("--fault"), fault});
    LinkOnPty l(sim.Device());
    l.link.SetTimings(LinkTimings{300, 50});
    QVERIFY(l.Open());
    l.link.AnswerData = "prev";
    QCOMPARE(l.link.ExecuteCommand(Cmd::VatRates, {}), result);
    QCOMPARE(l.link.StatusFlags & CommandFailureMask, flags);
    QCOMPARE(l.hooks.errors, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(l.link.AnswerData, answer);
}

void E2eTest::sequenceWrapsOverLongBatch() {
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("fpsim.log"));
    Fpsim sim({QStringLiteral("--log"), logPath});
    QByteArray batch;
    for (int i = 0; i < 120; ++i)
        batch += i % 2 ? "74\n" : "76 T\n";
    const FpcmdRun run = RunFpcmd({QStringLiteral("-p"), sim.Device(), QStringLiteral("-")}, batch);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.Answers().size(), 120);
    QCOMPARE(sim.Stop(), 0);
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QList<QByteArray> seqs;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const int at = line.indexOf("<- SEQ ");
        if (at >= 0)
            seqs << line.mid(at + 7, 2);
    }
    QCOMPARE(seqs.size(), 120); // every command answered at its first attempt
    QCOMPARE(seqs[94], QByteArray("7E"));
    QCOMPARE(seqs[95], QByteArray("20"));
    QCOMPARE(seqs[119], QByteArray("38"));
}

void E2eTest::hostsComeAndGo() {
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("fpsim.log"));
    const QByteArray closed = "host closed the device";
    // At 1200 bit/s the copy of the doubled answer is still on its way when the first host has
    // read the answer and gone: the printer must drop it when the host closes the device.
    Fpsim sim({QStringLiteral("--baud"), QStringLiteral("1200"), QStringLiteral("--fault"),
               QStringLiteral("dup:1"), QStringLiteral("--log"), logPath});
    const QStringList nextArticle = {QStringLiteral("-p"), sim.Device(), QStringLiteral("107"),
                                     QStringLiteral("N")};
    const FpcmdRun first = RunFpcmd(nextArticle);
    QCOMPARE(first.exitCode, 0);
    QVERIFY2(first.Answers().value(0).startsWith("P,1,"), first.out.constData());
    QVERIFY(WaitForLog(logPath, closed, 1));
    // The next run starts at the same sequence number with the same request: it is run (the
    // next article, not a retry) and its answer is the first frame the host reads.
    const FpcmdRun second = RunFpcmd(nextArticle);
    QCOMPARE(second.exitCode, 0);
    QVERIFY2(second.Answers().value(0).startsWith("P,2,"), second.out.constData());
    QVERIFY(WaitForLog(logPath, closed, 2));
    // The link opens and closes the port again and again.
    LinkOnPty l(sim.Device());
    for (int round = 0; round < 3; ++round) {
        QVERIFY(l.Open());
        QCOMPARE(l.link.ExecuteCommand(Cmd::VatRates, QByteArray()), 0);
        QCOMPARE(l.link.AnswerData, QByteArray("20,9,5,0"));
        l.link.ClosePort();
        QVERIFY(WaitForLog(logPath, closed, 3 + round));
    }
    QVERIFY(l.hooks.errors.isEmpty());
    QCOMPARE(sim.Stop(), 0);
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    // One request per command: every command was answered at its first attempt.
    QCOMPARE(log.readAll().count("<- SEQ "), 5);
}

// QSerialPort makes the terminal exclusive while it holds it open; a host killed with the port
// open cannot undo that, and fpsim's own open keeps the terminal alive: fpsim clears the mode
// when the last host goes, or the next host (not root) could not open the device.
void E2eTest::killedHostLeavesTheDeviceShared() {
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("fpsim.log"));
    Fpsim sim({QStringLiteral("--log"), logPath});
    QProcess host;
    host.start(QStringLiteral(FPCMD_PATH),
               {QStringLiteral("-p"), sim.Device(), QStringLiteral("-")});
    QVERIFY(host.waitForStarted(10000));
    // One answered command: the port is open and set up; standard input stays open.
    host.write("74\n");
    const QDeadlineTimer deadline(10000);
    while (!host.canReadLine() && !deadline.hasExpired())
        host.waitForReadyRead(int(qMin<qint64>(200, deadline.remainingTime())));
    QVERIFY(host.canReadLine());
    host.kill();
    QVERIFY(host.waitForFinished(10000));
    QVERIFY(WaitForLog(logPath, "host closed the device", 1));

    const int fd = ::open(QFile::encodeName(sim.Device()).constData(),
                          O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY2(fd >= 0, std::strerror(errno));
    int exclusive = -1;
    const int got = ::ioctl(fd, TIOCGEXCL, &exclusive);
    ::close(fd);
    QCOMPARE(got, 0);
    QCOMPARE(exclusive, 0);
}

void E2eTest::articleFileAndPacing() {
    QTemporaryDir dir;
    const QString artPath = dir.filePath(QStringLiteral("shop.ART"));
    QFile art(artPath);
    QVERIFY(art.open(QIODevice::WriteOnly));
    art.write("00042,2,3.10,4,\xD7\xE0\xE9\r\n00007,1,0.50,1,Salt\r\n");
    art.close();
    Fpsim sim({QStringLiteral("--articles"), artPath, QStringLiteral("--baud"),
               QStringLiteral("9600"), QStringLiteral("--latency"), QStringLiteral("5")});
    const FpcmdRun run = RunFpcmd({QStringLiteral("-p"), sim.Device(), QStringLiteral("-b"),
                                   QStringLiteral("9600"), QStringLiteral("-")},
                                  "107 F\n107 N\n107 N\n");
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.Answers(), (QList<QByteArray>{"P,7,\xD0\x90,1,0.50,0.000,0,0,0,Salt",
                                               "P,42,\xD0\x93,2,3.10,0.000,0,0,0,"
                                               "\xD0\xA7\xD0\xB0\xD0\xB9",
                                               "F"}));
}

// The fill run over the pseudo-terminal: 3 resets, then 2 closures, read back from fpsim's
// fiscal memory as the five records after those it had.
void E2eTest::fillResetsThenClosures() {
    Fpsim sim;
    LinkOnPty l(sim.Device());
    QVERIFY(l.Open());
    SystemCalendarClock calendar;
    UniformRandom random;
    FillInputs in;
    in.defaultPassword = "4927";
    in.calendar = &calendar;
    in.random = &random;
    bool cancel = false;
    in.mode = FillMode::Resets;
    in.countText = "3";
    QCOMPARE(RunFill(l.link, in, cancel, {}).done, 3);
    in.mode = FillMode::Closures;
    in.countText = "2";
    const FillResult closures = RunFill(l.link, in, cancel, {});
    QCOMPARE(int(closures.end), int(FillEnd::Completed));
    QCOMPARE(closures.done, 2);
    QVERIFY(l.hooks.errors.isEmpty());
    QCOMPARE(l.hooks.statusDialogs, 0);

    // Records of 64 bytes after a header of 0x100: type 2 a reset, type 1 a closure.
    QByteArray types;
    for (int i = 0; i < 6; ++i) {
        const QByteArray address =
            QByteArray::number(0x100 + i * 64, 16).toUpper().rightJustified(5, '0');
        QCOMPARE(l.link.ExecuteCommand(0x74, address + ",64"), 0);
        types += QByteArray::fromHex(l.link.AnswerData.left(2));
    }
    QCOMPARE(types, QByteArray("\x02\x02\x02\x01\x01\xFF", 6));
}

QTEST_GUILESS_MAIN(E2eTest)
#include "e2e_test.moc"
