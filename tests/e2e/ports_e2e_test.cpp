// Finding the printer and opening ports, end to end: fpcmd probe against fpsim on pseudo-
// terminals, and why fpcmd cannot open a port.
#include "support/fpcmd_runner.h"
#include "support/fpsim_process.h"

#include "link/port_probe.h"
#include "link/qt_serial_channel.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>

namespace {

QList<QByteArray> Lines(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The slave of a new pseudo-terminal; its master in *master (-1 when none is available).
QString NewTerminal(int* master) {
    *master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (*master < 0 || ::grantpt(*master) != 0 || ::unlockpt(*master) != 0)
        return {};
    return QString::fromLocal8Bit(::ptsname(*master));
}

} // namespace

class PortsE2eTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        silent = std::make_unique<Fpsim>(QStringList{"--fault", "silence"});
        answering = std::make_unique<Fpsim>();
        QVERIFY(!silent->Device().isEmpty());
        QVERIFY(!answering->Device().isEmpty());
    }
    void cleanup() {
        silent.reset();
        answering.reset();
    }

    // The ports in the order given: a missing one is reported and skipped, the silent one gets
    // its four speeds, the printer answers at the first; the port after it is not asked.
    void probeFindsThePrinter() {
        const QString missing = dir.filePath("ttyUSB9");
        const FpcmdRun run = Fpcmd({"probe", "-p", missing, "-p", silent->Device(), "-p",
                                    answering->Device(), "-p", silent->Device() + "x"});
        QCOMPARE(run.exitCode, 0);
        const QList<QByteArray> lines = Lines(run.out);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].startsWith(missing.toUtf8() + ": cannot be opened: ") &&
                     lines[0].contains("no such device (is the adapter plugged in?)"),
                 lines[0].constData());
        QCOMPARE(lines[1], silent->Device().toUtf8() + ": no answer at 19200, 115200, 57600, "
                                                       "9600 bit/s");
        QVERIFY2(lines[2].startsWith(answering->Device().toUtf8() +
                                     ": printer answered at 19200 bit/s, status "),
                 lines[2].constData());
    }

    // Every port with --all and --json; none answering is exit 1.
    void probeAllAsJsonAndNoPrinter() {
        const FpcmdRun all =
            Fpcmd({"probe", "--all", "--json", "-p", answering->Device(), "-p", silent->Device()});
        QCOMPARE(all.exitCode, 0);
        const QList<QByteArray> lines = Lines(all.out);
        QCOMPARE(lines.size(), 2);
        const QJsonObject found = QJsonDocument::fromJson(lines[0]).object();
        QCOMPARE(found.value("device").toString(), answering->Device());
        QCOMPARE(found.value("speed").toInt(), 19200);
        QCOMPARE(found.value("status").toArray().size(), 6);
        const QJsonObject quiet = QJsonDocument::fromJson(lines[1]).object();
        QVERIFY(quiet.value("speed").isNull());
        QCOMPARE(quiet.value("speedsTried").toArray().size(), 4);

        const FpcmdRun none = Fpcmd({"probe", "-p", silent->Device()});
        QCOMPARE(none.exitCode, 1);
        QVERIFY2(none.err.contains("no printer answered"), none.err.constData());
        // Quietly: no message of the link's for each silent request.
        QVERIFY2(!none.err.contains("No printer response"), none.err.constData());
    }

    // The probe run stops between ports once cancelled, and says so.
    void probeCancelled() {
        SteadyClock clock;
        QtSerialChannel channel(clock);
        bool cancel = false;
        RunObserver observer;
        observer.cancel = &cancel;
        const ProbeResult result =
            ProbePorts(channel, clock, {silent->Device(), answering->Device()}, false, observer,
                       [&](const PortProbe&) { cancel = true; });
        QVERIFY(result.cancelled);
        QCOMPARE(result.ports.size(), 1);
        QVERIFY(!result.Found());
        QVERIFY(!channel.IsOpen());
    }

    // A port another program holds: fpcmd is told it is in use, even as root, by its path or
    // through a link to it.
    void portInUse() {
        SteadyClock clock;
        QtSerialChannel holder(clock);
        QVERIFY(holder.Open(answering->Device(), 19200));
        const QString link = dir.filePath("printer");
        QVERIFY(QFile::link(answering->Device(), link));
        for (const QString& path : {answering->Device(), link}) {
            const FpcmdRun run = Fpcmd({"-p", path, "74"});
            QCOMPARE(run.exitCode, 2);
            QVERIFY2(run.err.startsWith("Can't open serial port: " + path.toUtf8() + ": ") &&
                         run.err.contains("in use by another program"),
                     run.err.constData());
        }
        holder.Close();
        QCOMPARE(Fpcmd({"-p", link, "74"}).exitCode, 0);
    }

    // A device the user may not open: the fix is named. As root, fpcmd runs as nobody; as
    // another user, the device's permissions are taken away.
    void permissionDenied() {
        int master = -1;
        const QString slave = NewTerminal(&master);
        QVERIFY(!slave.isEmpty());
        FpcmdCall call;
        call.args = QStringList{"-p", slave, "74"};
        if (::geteuid() == 0) {
            QVERIFY(::chmod(QFile::encodeName(slave).constData(), 0600) == 0);
            call.childSetup = [] {
                const gid_t none = 65534;
                return ::setgroups(1, &none) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0
                           ? 0
                           : errno;
            };
        } else {
            QVERIFY(::chmod(QFile::encodeName(slave).constData(), 0) == 0);
        }
        const FpcmdRun run = call.Run();
        ::close(master);
        if (run.exitCode == 126)
            QSKIP("fpcmd cannot run as another user here");
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("may not open it") &&
                     run.err.contains("sudo usermod -aG dialout $USER"),
                 run.err.constData());
    }

private:
    QTemporaryDir dir;
    std::unique_ptr<Fpsim> silent;
    std::unique_ptr<Fpsim> answering;
};

QTEST_GUILESS_MAIN(PortsE2eTest)
#include "ports_e2e_test.moc"
