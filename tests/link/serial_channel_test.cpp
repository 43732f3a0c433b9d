// The real serial channel over a pseudo-terminal, with a scripted peer at the far end.

#include "base/command_codes.h"
#include "link/printer_link.h"
#include "link/qt_serial_channel.h"
#include "support/frames.h"
#include "support/pty_peer.h"
#include "support/recording_hooks.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The steady clock, counting the fixed pauses and the readings: a wait that spins reads it
// over and over.
class CountingClock final : public LinkClock {
public:
    qint64 NowMs() override {
        ++readings;
        return steady.NowMs();
    }
    void SleepMs(qint64 ms) override {
        ++pauses;
        steady.SleepMs(ms);
    }
    SteadyClock steady;
    int pauses = 0;
    qint64 readings = 0;
};

struct PtyRig {
    explicit PtyRig(PtyPeer::Script script) : peer(std::move(script)) {}
    PtyPeer peer;
    CountingClock clock;
    QtSerialChannel channel{clock};
    RecordingHooks hooks;
    std::unique_ptr<PrinterLink> link;

    bool Open() {
        if (!peer.Start())
            return false;
        link = std::make_unique<PrinterLink>(channel, clock, hooks, QStringList{peer.SlavePath()});
        return link->OpenPort(0, QStringLiteral("19200"));
    }
};

// The master of a new pseudo-terminal, raw; -1 when none is available.
int OpenRawMaster() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return -1;
    termios tio{};
    ::tcgetattr(master, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(master, TCSANOW, &tio);
    return master;
}

// Waits short enough for a test, long enough for a loaded machine to deliver what comes.
constexpr LinkTimings ShortTimings{200, 0};

// Answers every request with "OK" and the given status.
PtyPeer::Reply Echo(const QByteArray& request, const Status6& status = {}) {
    return {AnswerFrame(quint8(request.at(2)), quint8(request.at(3)), "OK", status), false};
}

} // namespace

class SerialChannelTest : public QObject {
    Q_OBJECT

private slots:
    void exchange() {
        PtyRig rig([](const QByteArray& request, int) { return Echo(request, {0, 0, 0x08}); });
        QVERIFY(rig.Open());
        QCOMPARE(rig.link->ExecuteCommand(Cmd::Status, {}), 0);
        QCOMPARE(rig.link->AnswerData, QByteArray("OK"));
        QCOMPARE(rig.link->StatusFlags, StatusBit::FiscalReceiptOpen);
        QCOMPARE(rig.link->ExecuteCommand(Cmd::LogoSwitch, "L1"), 0);
        QCOMPARE(rig.peer.Requests(),
                 (QList<QByteArray>{Hex("01 24 20 4A 05 30 30 39 33 03"),
                                    Hex("01 26 21 2B 4C 31 05 30 30 3F 34 03")}));
        QVERIFY(rig.hooks.errors.isEmpty());
        QCOMPARE(rig.clock.pauses, 0);
        // Events before each of the 22 bytes written and once as each answer is awaited; the
        // answers' 38 bytes, once in hand, take none of their own.
        QCOMPARE(rig.hooks.processEventsCalls, 22 + 2);
    }

    // Bytes already received are taken without entering the event loop; with none waiting, the
    // wait runs the events (here a timer that makes the far end send a byte) until input comes.
    void waitRunsEventsOnlyWhenNothingIsWaiting() {
        const int master = OpenRawMaster();
        QVERIFY(master >= 0);
        CountingClock clock;
        QtSerialChannel channel(clock);
        QVERIFY(channel.Open(QString::fromLocal8Bit(::ptsname(master)), 19200));
        const qint64 deadline = clock.NowMs() + 10000;

        QCOMPARE(::write(master, "abc", 3), 3);
        while (channel.BytesWaiting() < 3 && clock.NowMs() < deadline)
            channel.WaitForInput(deadline);
        QCOMPARE(channel.BytesWaiting(), 3);
        bool fired = false;
        QTimer::singleShot(0, [&] { fired = true; });
        channel.WaitForInput(deadline);
        QVERIFY(!fired);
        quint8 b = 0;
        for (const char expected : {'a', 'b', 'c'}) {
            QVERIFY(channel.ReadByte(b));
            QCOMPARE(b, quint8(expected));
        }
        QCOMPARE(channel.BytesWaiting(), 0);

        QTimer::singleShot(0, [&] {
            fired = true;
            QCOMPARE(::write(master, "d", 1), 1);
        });
        while (channel.BytesWaiting() == 0 && clock.NowMs() < deadline)
            channel.WaitForInput(deadline);
        QVERIFY(fired);
        QVERIFY(channel.ReadByte(b));
        QCOMPARE(b, quint8('d'));
        channel.Close();
        ::close(master);
    }

    // A long run stops between two exchanges once an event sets its cancel flag: the event gets
    // through while the link waits, however fast the printer answers.
    void cancelReachesARunBetweenExchanges() {
        PtyRig rig([](const QByteArray& request, int) { return Echo(request); });
        QVERIFY(rig.Open());
        constexpr int Limit = 2000;
        bool cancel = false;
        int done = 0;
        QTimer::singleShot(20, [&] { cancel = true; });
        while (!cancel && done < Limit) {
            QCOMPARE(rig.link->ExecuteCommand(Cmd::Status, {}), 0);
            ++done;
        }
        QVERIFY(cancel);
        QVERIFY(done < Limit);
        QCOMPARE(rig.peer.Requests().size(), done);
        QVERIFY(rig.hooks.errors.isEmpty());
    }

    void openFailure() {
        CountingClock clock;
        QtSerialChannel channel(clock);
        RecordingHooks hooks;
        PrinterLink link(channel, clock, hooks, {QStringLiteral("/nonexistent/ttyFP0")});
        QVERIFY(!link.OpenPort(0, QStringLiteral("9600")));
        QVERIFY(!link.IsPortOpen());
        QCOMPARE(hooks.errors, QStringList{"Can't open serial port"});
        QCOMPARE(hooks.details.size(), 1);
        QVERIFY2(
            hooks.details[0].startsWith("/nonexistent/ttyFP0: No such file or directory: there "
                                        "is no such device (is the adapter plugged in?); "),
            qPrintable(hooks.details[0]));
    }

    // The far end closes in the middle of an answer: the command ends as a missing answer at
    // once, the port is closed and reported lost, and later commands find no port.
    void deviceVanishesMidAnswer() {
        PtyRig rig([](const QByteArray& request, int) {
            return PtyPeer::Reply{Echo(request).bytes.left(7), true};
        });
        QVERIFY(rig.Open());
        QCOMPARE(rig.link->ExecuteCommand(Cmd::Status, {}), 1);
        QCOMPARE(rig.link->StatusFlags, NoResponseBit);
        QCOMPARE(rig.hooks.errors, QStringList{"No printer response"});
        QCOMPARE(rig.hooks.details,
                 QStringList{rig.peer.SlavePath() + " went away; the port was closed"});
        QCOMPARE(rig.hooks.portLost, 1);
        QCOMPARE(rig.clock.pauses, 0);
        QVERIFY(!rig.link->IsPortOpen());
        QCOMPARE(rig.peer.Requests().size(), 1);

        QCOMPARE(rig.link->ExecuteCommand(Cmd::Status, {}), 1);
        QCOMPARE(rig.hooks.errors.last(), QString("Serial port not open"));
        QCOMPARE(rig.hooks.portLost, 1);
    }

    void deviceVanishesWhileIdle() {
        PtyRig rig([](const QByteArray& request, int) { return Echo(request); });
        QVERIFY(rig.Open());
        rig.peer.HangUp();
        QTRY_COMPARE(rig.hooks.portLost, 1);
        QVERIFY(!rig.link->IsPortOpen());
        QVERIFY(rig.hooks.errors.isEmpty());
    }

    // A silent line: each receive ends by its time-out (shortened here). The link processes events
    // once per byte sent and once as the answer is awaited; it makes no calls of its own while it
    // waits (the channel processes the events that come).
    void silentLineTimesOut() {
        PtyRig rig([](const QByteArray&, int) { return PtyPeer::Reply{}; });
        QVERIFY(rig.Open());
        rig.link->SetTimings(ShortTimings);
        const qint64 start = rig.clock.steady.NowMs();
        QCOMPARE(rig.link->ExecuteCommand(Cmd::Status, {}), 1);
        QCOMPARE(rig.link->StatusFlags, NoResponseBit);
        QVERIFY(rig.clock.steady.NowMs() - start >=
                PrinterLink::Attempts * ShortTimings.responseTimeoutMs);
        QCOMPARE(rig.hooks.processEventsCalls, PrinterLink::Attempts * 11);
        QCOMPARE(rig.clock.pauses, PrinterLink::Attempts);
        QCOMPARE(rig.peer.Requests().size(), PrinterLink::Attempts);
        QVERIFY(rig.link->IsPortOpen());
    }

    // Once the application quits (the main window closed while a command waits), every event
    // loop returns at once; the wait must still sleep until the time-out rather than spin.
    void silentLineAfterQuitSleeps() {
        PtyRig rig([](const QByteArray&, int) { return PtyPeer::Reply{}; });
        QVERIFY(rig.Open());
        rig.link->SetTimings(ShortTimings);
        qint64 readings = -1;
        quint32 flags = 0;
        QTimer::singleShot(0, [&] {
            QCoreApplication::quit();
            const qint64 before = rig.clock.readings;
            rig.link->ExecuteCommand(Cmd::Status, {});
            readings = rig.clock.readings - before;
            flags = rig.link->StatusFlags;
        });
        QCoreApplication::exec();
        QCOMPARE(flags, NoResponseBit);
        // A few readings a wait; a spinning wait would make them by the hundred thousand.
        QVERIFY2(readings >= 0 && readings < 200, QByteArray::number(readings).constData());
    }

    // A byte written to a device that has vanished closes the port and reports it lost.
    void writeToAVanishedDevice() {
        const int master = OpenRawMaster();
        QVERIFY(master >= 0);
        CountingClock clock;
        QtSerialChannel channel(clock);
        QVERIFY(channel.Open(QString::fromLocal8Bit(::ptsname(master)), 19200));
        int lost = 0;
        channel.SetLostHandler([&] { ++lost; });
        QVERIFY(channel.WriteByte('x'));
        ::close(master);
        QVERIFY(!channel.WriteByte('y'));
        QVERIFY(!channel.IsOpen());
        QCOMPARE(lost, 1);
    }

    // A far end that reads nothing: once the terminal's queue is full a byte cannot go out.
    // WriteByte reports that byte at once (not a few bytes later, nor as true while the byte
    // waits in a buffer), and a full queue is no vanished device.
    void byteThatCannotGoOutIsReported() {
        const int master = OpenRawMaster();
        QVERIFY(master >= 0);
        CountingClock clock;
        QtSerialChannel channel(clock);
        QVERIFY(channel.Open(QString::fromLocal8Bit(::ptsname(master)), 19200));
        constexpr int Limit = 1 << 22;
        int written = 0;
        while (written < Limit && channel.WriteByte('x'))
            ++written;
        QVERIFY(written > 0);
        QVERIFY(written < Limit);
        QVERIFY(channel.IsOpen());
        qint64 arrived = 0;
        char buffer[4096];
        pollfd p{master, POLLIN, 0};
        while (::poll(&p, 1, 200) > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            arrived += n;
        }
        QCOMPARE(arrived, qint64(written));
        channel.Close();
        ::close(master);
    }
};

QTEST_GUILESS_MAIN(SerialChannelTest)

#include "serial_channel_test.moc"
