// The real serial channel over a pseudo-terminal, with a scripted peer at the far end.

#include "frames.h"
#include "pty_peer.h"
#include "test_registry.h"

#include "link/printer_link.h"
#include "link/qt_serial_channel.h"
#include "support/recording_hooks.h"

#include <QTest>

namespace {

// The steady clock, counting the fixed pauses.
class CountingClock final : public LinkClock {
public:
    qint64 NowMs() override { return steady.NowMs(); }
    void SleepMs(qint64 ms) override {
        ++pauses;
        steady.SleepMs(ms);
    }
    SteadyClock steady;
    int pauses = 0;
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

// Answers every request with "OK" and the given status.
PtyPeer::Reply Echo(const QByteArray& request, const Status6& status = {}) {
    return {AnswerFrame(quint8(request.at(2)), quint8(request.at(3)), "OK", status), false};
}

} // namespace

class SerialChannelTests : public QObject {
    Q_OBJECT

private slots:
    void exchange() {
        PtyRig rig([](const QByteArray& request, int) { return Echo(request, {0, 0, 0x08}); });
        QVERIFY(rig.Open());
        QCOMPARE(rig.link->ExecuteCommand(74, {}), 0);
        QCOMPARE(rig.link->AnswerData, QByteArray("OK"));
        QCOMPARE(rig.link->StatusFlags, StatusBit::FiscalReceiptOpen);
        QCOMPARE(rig.link->ExecuteCommand(43, "L1"), 0);
        QCOMPARE(rig.peer.Requests(),
                 (QList<QByteArray>{Hex("01 24 20 4A 05 30 30 39 33 03"),
                                    Hex("01 26 21 2B 4C 31 05 30 30 3F 34 03")}));
        QVERIFY(rig.hooks.errors.isEmpty());
        QCOMPARE(rig.clock.pauses, 0);
    }

    void openFailure() {
        CountingClock clock;
        QtSerialChannel channel(clock);
        RecordingHooks hooks;
        PrinterLink link(channel, clock, hooks, {QStringLiteral("/nonexistent/ttyFP0")});
        QVERIFY(!link.OpenPort(0, QStringLiteral("9600")));
        QVERIFY(!link.IsPortOpen());
        QCOMPARE(hooks.errors, QStringList{"Can't open serial port"});
    }

    // The far end closes in the middle of an answer: the command ends as a missing answer at
    // once, the port is closed and reported lost, and later commands find no port.
    void deviceVanishesMidAnswer() {
        PtyRig rig([](const QByteArray& request, int) {
            return PtyPeer::Reply{Echo(request).bytes.left(7), true};
        });
        QVERIFY(rig.Open());
        QCOMPARE(rig.link->ExecuteCommand(74, {}), 1);
        QCOMPARE(rig.link->StatusFlags, NoResponseBit);
        QCOMPARE(rig.hooks.errors, QStringList{"No printer response"});
        QCOMPARE(rig.hooks.portLost, 1);
        QCOMPARE(rig.clock.pauses, 0);
        QVERIFY(!rig.link->IsPortOpen());
        QCOMPARE(rig.peer.Requests().size(), 1);

        QCOMPARE(rig.link->ExecuteCommand(74, {}), 1);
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

    // A silent line: the receive ends by its time-out, and the link processes no events of its
    // own while it waits (the channel's event loop does).
    void silentReceiveTimesOut() {
        PtyRig rig([](const QByteArray&, int) { return PtyPeer::Reply{}; });
        QVERIFY(rig.Open());
        QCOMPARE(rig.link->ReceiveFrame(PrinterLink::ReceiveLimit), 0);
        QVERIFY(rig.link->ResponseTimedOut);
        QCOMPARE(rig.hooks.processEventsCalls, 0);
        QVERIFY(rig.link->IsPortOpen());
    }
};

REGISTER_TEST(SerialChannelTests);

#include "serial_channel_tests.moc"
