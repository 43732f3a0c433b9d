// End to end, the virtual printer as a program: fpsim on a real pseudo-terminal, its link file
// and signals, hosts that come and go, its article file and its pacing.

#include "support/device_link.h"
#include "support/fpcmd_runner.h"
#include "support/fpsim_process.h"

#include "base/command_codes.h"

#include <QDeadlineTimer>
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

} // namespace

class FpsimE2eTest : public QObject {
    Q_OBJECT
private slots:
    void linkFileAndSignals();
    void hostsComeAndGo();
    void killedHostLeavesTheDeviceShared();
    void articleFileAndPacing();
    void logMasksPasswords_data();
    void logMasksPasswords();
};

void FpsimE2eTest::linkFileAndSignals() {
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

void FpsimE2eTest::hostsComeAndGo() {
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("fpsim.log"));
    const QByteArray closed = "host closed the device";
    // At 1200 bit/s the copy of the doubled answer is still on its way when the first host has
    // read the answer and gone: the printer must drop it when the host closes the device.
    Fpsim sim({QStringLiteral("--baud"), QStringLiteral("1200"), QStringLiteral("--fault"),
               QStringLiteral("dup:1"), QStringLiteral("--log"), logPath});
    const QStringList nextArticle = {QStringLiteral("-p"), sim.Device(), QStringLiteral("107"),
                                     QStringLiteral("N")};
    const FpcmdRun first = Fpcmd(nextArticle);
    QCOMPARE(first.exitCode, 0);
    QVERIFY2(first.Answers().value(0).startsWith("P,1,"), first.out.constData());
    QVERIFY(WaitForLog(logPath, closed, 1));
    // The next run starts at the same sequence number with the same request: it is run (the
    // next article, not a retry) and its answer is the first frame the host reads.
    const FpcmdRun second = Fpcmd(nextArticle);
    QCOMPARE(second.exitCode, 0);
    QVERIFY2(second.Answers().value(0).startsWith("P,2,"), second.out.constData());
    QVERIFY(WaitForLog(logPath, closed, 2));
    // The link opens and closes the port again and again.
    DeviceLink l(sim.Device());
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
void FpsimE2eTest::killedHostLeavesTheDeviceShared() {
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

void FpsimE2eTest::articleFileAndPacing() {
    QTemporaryDir dir;
    const QString artPath = dir.filePath(QStringLiteral("shop.ART"));
    QFile art(artPath);
    QVERIFY(art.open(QIODevice::WriteOnly));
    art.write("00042,2,3.10,4,\xD7\xE0\xE9\r\n00007,1,0.50,1,Salt\r\n");
    art.close();
    Fpsim sim({QStringLiteral("--articles"), artPath, QStringLiteral("--baud"),
               QStringLiteral("9600"), QStringLiteral("--latency"), QStringLiteral("5")});
    const FpcmdRun run = Fpcmd({QStringLiteral("-p"), sim.Device(), QStringLiteral("-b"),
                                QStringLiteral("9600"), QStringLiteral("-")},
                               "107 F\n107 N\n107 N\n");
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.Answers(), (QList<QByteArray>{"P,7,\xD0\x90,1,0.50,0.000,0,0,0,Salt",
                                               "P,42,\xD0\x93,2,3.10,0.000,0,0,0,"
                                               "\xD0\xA7\xD0\xB0\xD0\xB9",
                                               "F"}));
}

// The frame log writes the passwords of the commands that carry one as the trace does, as
// "****", unless --log-passwords asks for them.
void FpsimE2eTest::logMasksPasswords_data() {
    QTest::addColumn<bool>("clear");
    QTest::newRow("masked") << false;
    QTest::newRow("--log-passwords") << true;
}

void FpsimE2eTest::logMasksPasswords() {
    QFETCH(bool, clear);
    QTemporaryDir dir;
    const QString log = dir.filePath("sim.log");
    QStringList args{"--log", log, "--password", "1=5813"};
    if (clear)
        args << "--log-passwords";
    Fpsim sim(args);
    QVERIFY(!sim.Device().isEmpty());
    // Each on its own: a refusal does not keep the next from being sent.
    for (const char* line : {"48 1,5813,123,I", "107 D5,5813", "115 5813,0,00", "69 5813,A"})
        QVERIFY(Fpcmd({"-p", sim.Device(), "-"}, line).exitCode >= 0);
    QCOMPARE(sim.Stop(), 0);
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QCOMPARE(text.contains("5813"), clear);
    const QByteArray shown = clear ? "5813" : "****";
    QVERIFY2(text.contains("CMD 48 \"1," + shown + ",123,I\""), text.constData());
    QVERIFY2(text.contains("CMD 107 \"D5," + shown + "\""), text.constData());
    QVERIFY2(text.contains("CMD 115 \"" + shown + ",0,00\""), text.constData());
    QVERIFY2(text.contains("CMD 69 \"" + shown + ",A\""), text.constData());
}

QTEST_GUILESS_MAIN(FpsimE2eTest)
#include "fpsim_e2e_test.moc"
