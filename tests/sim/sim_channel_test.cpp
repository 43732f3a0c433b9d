/*
 * Drives the host's printer link against the simulated printer and checks what the host sees:
 * result codes, status flags, answer data, reported errors and elapsed time. A command goes from
 * the link through the channel, which records the request frame, to the engine, and the answer
 * comes back the same way. Faults and speeds are set on the engine before the command they are to
 * affect. Time-outs and pauses run on a virtual clock, so waits of many seconds cost nothing and
 * can be compared exactly.
 */
#include "base/command_codes.h"
#include "support/sim_link.h"

#include <QTest>

namespace {

// The link wired to the virtual printer on a virtual clock.
struct Bench : SimLink {
    // Returns the link's result: 0 for a completed exchange, 1 for a closed port or no answer, 2
    // for a protocol error. A command that the printer rejects still returns 0; the refusal shows
    // in StatusFlags.
    int Run(int command, const QByteArray& data = QByteArray()) {
        return link.ExecuteCommand(command, data);
    }
};

} // namespace

class SimChannelTest : public QObject {
    Q_OBJECT
private slots:
    void exchangeIsRecorded();
    void openAndLoss();
    void faultsThroughTheLink_data();
    void faultsThroughTheLink();
    void leftoverFrameIsPassedOver();
    void injectedBytesBeforeAnAnswerAreDropped();
    void sequenceWrapsOverLongBatch();
    void pacingMovesTheVirtualClock();
    void retriedSaleIsBookedOnce();
    void nextHostStartsAfresh();
};

void SimChannelTest::exchangeIsRecorded() {
    Bench b;
    QCOMPARE(b.channel.OpenedDevice(), QStringLiteral("/dev/sim0"));
    QCOMPARE(b.channel.OpenedBaud(), 19200);
    QCOMPARE(b.Run(Cmd::Status), 0);
    QCOMPARE(b.link.StatusFlags, StatusBit::FmFormatted | StatusBit::Fiscalised |
                                     StatusBit::TaxRatesSet | StatusBit::SerialNumberSet);
    QCOMPARE(b.Run(Cmd::Article, "F"), 0);
    QVERIFY(b.link.AnswerData.startsWith("P,1,\xC0,1,1.50,"));
    QCOMPARE(b.channel.Requests().size(), 2);
    QCOMPARE(b.channel.Requests()[0].seq, quint8(0x20));
    QCOMPARE(b.channel.Requests()[1].seq, quint8(0x21));
    QCOMPARE(b.channel.Requests()[1].command, quint8(Cmd::Article));
    QCOMPARE(b.channel.Requests()[1].data, QByteArray("F"));
    QCOMPARE(b.clock.NowMs(), 0); // unpaced and no latency: no time passes
    QVERIFY(b.hooks.errors.isEmpty());

    // A rejected command comes back with the printer's bit and the status dialog.
    QCOMPARE(b.Run(Cmd::CloseReceipt), 0);
    QCOMPARE(b.link.StatusFlags & CommandFailureMask, StatusBit::CommandNotPermitted);
    QCOMPARE(b.hooks.statusDialogs, 1);
    b.channel.ClearRequests();
    QVERIFY(b.channel.Requests().isEmpty());
}

void SimChannelTest::openAndLoss() {
    Bench b;
    b.link.ClosePort();
    QVERIFY(!b.channel.IsOpen());
    QCOMPARE(b.Run(Cmd::Status), 1);
    QCOMPARE(b.hooks.errors, QStringList{QStringLiteral("Serial port not open")});
    // The closed port is noticed before anything is sent, so the channel has no request on record.
    QVERIFY(b.channel.Requests().isEmpty());

    b.channel.SetOpenFails(true);
    QVERIFY(!b.link.OpenPort(0, QStringLiteral("9600")));
    b.channel.SetOpenFails(false);
    QVERIFY(b.link.OpenPort(0, QStringLiteral("9600")));
    QCOMPARE(b.channel.OpenedBaud(), 9600);
    // The two are the bench's own opening at 19200 and the one at 9600; the failed attempt is not
    // counted.
    QCOMPARE(b.channel.OpenCount(), 2);

    b.channel.SimulateDeviceLost();
    QVERIFY(!b.channel.IsOpen());
    // The count is 1 although the port was also closed on purpose above: ClosePort does not report
    // a loss.
    QCOMPARE(b.hooks.portLost, 1);
}

// In a fault, the number after "=" is its parameter and the one after ":" is how many answers it
// spoils; without ":" it goes on. The link makes up to 4 attempts, waits 3000 ms for an answer and
// sleeps 1000 ms after each failed attempt. "slept" counts the sleeps alone, "elapsed" also the
// waiting.
void SimChannelTest::faultsThroughTheLink_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<qint64>("slept");
    QTest::addColumn<qint64>("elapsed");

    const QString none;
    // All 4 attempts fail: 4 * (3000 + 1000) = 16000 ms, since the link sleeps after the last one
    // too. In the next row the fourth attempt succeeds: 3 * 4000 = 12000 ms.
    QTest::newRow("silence") << "silence" << 1 << "No printer response" << 4 << qint64(4000)
                             << qint64(16000);
    QTest::newRow("silence:3") << "silence:3" << 0 << none << 4 << qint64(3000) << qint64(12000);
    // A complete but wrong frame is rejected on arrival, so only the sleeps take time: 4 * 1000
    // ms. A truncated one, further down, lacks its end and costs the full time-out.
    QTest::newRow("badbcc") << "badbcc" << 2 << "Protocol error" << 4 << qint64(4000)
                            << qint64(4000);
    QTest::newRow("badbcc:1") << "badbcc:1" << 0 << none << 2 << qint64(1000) << qint64(1000);
    QTest::newRow("badseq:1") << "badseq:1" << 0 << none << 2 << qint64(1000) << qint64(1000);
    QTest::newRow("badcmd:2") << "badcmd:2" << 0 << none << 3 << qint64(2000) << qint64(2000);
    QTest::newRow("truncate") << "truncate" << 1 << "No printer response" << 4 << qint64(4000)
                              << qint64(16000);
    QTest::newRow("truncate:1") << "truncate:1" << 0 << none << 2 << qint64(1000) << qint64(4000);
    QTest::newRow("garbage") << "garbage=30" << 0 << none << 1 << qint64(0) << qint64(0);
    QTest::newRow("tail") << "tail" << 0 << none << 1 << qint64(0) << qint64(0);
    QTest::newRow("delay=2000") << "delay=2000" << 0 << none << 1 << qint64(0) << qint64(2000);
    // The first attempt gives up at 3000 ms and the retry goes out at 4000 ms. The late answer,
    // due at 5000 ms, has the sequence number the retry expects and is accepted.
    QTest::newRow("delay=5000:1") << "delay=5000:1" << 0 << none << 2 << qint64(1000)
                                  << qint64(5000);
}

void SimChannelTest::faultsThroughTheLink() {
    QFETCH(QString, fault);
    QFETCH(int, result);
    QFETCH(QString, message);
    QFETCH(int, attempts);
    QFETCH(qint64, slept);
    QFETCH(qint64, elapsed);
    Bench b;
    SimFault f;
    // A misspelt fault fails the row here, so it cannot pass as a run without a fault.
    QVERIFY(ParseFault(fault, f));
    b.engine.AddFault(f);
    QCOMPARE(b.Run(Cmd::VatRates), result);
    QCOMPARE(b.hooks.errors, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(b.channel.Requests().size(), attempts);
    for (const SimFrame& r : b.channel.Requests())
        QCOMPARE(r.seq, quint8(0x20)); // a retry repeats the identical frame
    QCOMPARE(b.clock.SleptMs(), slept);
    QCOMPARE(b.clock.NowMs(), elapsed);
    if (result == 0)
        QCOMPARE(b.link.AnswerData, QByteArray("20,9,5,0"));
}

void SimChannelTest::leftoverFrameIsPassedOver() {
    // A doubled answer: the second copy stays queued, so the next command first reads a frame
    // for the old sequence number; it passes it over and takes its own answer, at no cost.
    Bench b;
    b.engine.AddFault(SimFaultKind::Duplicate, 1);
    QCOMPARE(b.Run(Cmd::Status), 0);
    QCOMPARE(b.channel.Requests().size(), 1);
    QCOMPARE(b.Run(Cmd::VatRates), 0);
    // Status answers with no data, so the tax rates show that its leftover copy was not taken for
    // this answer.
    QCOMPARE(b.link.AnswerData, QByteArray("20,9,5,0"));
    QCOMPARE(b.channel.Requests().size(), 2);
    QCOMPARE(b.clock.SleptMs(), 0);
}

void SimChannelTest::injectedBytesBeforeAnAnswerAreDropped() {
    Bench b;
    // None of these bytes is a start byte 0x01 or an end byte 0x03, so the link skips them and
    // needs no retry.
    b.channel.InjectInput(QByteArray("\x7F\xFFnoise", 7));
    QCOMPARE(b.Run(Cmd::Status), 0);
    QCOMPARE(b.channel.Requests().size(), 1);
    // An injected end byte ends the receive with a rejected frame, then the retry succeeds.
    b.channel.InjectInput(QByteArray("\x03", 1));
    QCOMPARE(b.Run(Cmd::Status), 0);
    // One request from the first Status and two from the second, which had to be retried.
    QCOMPARE(b.channel.Requests().size(), 3);
}

void SimChannelTest::sequenceWrapsOverLongBatch() {
    Bench b;
    for (int i = 0; i < 100; ++i)
        QCOMPARE(b.Run(Cmd::Status), 0);
    const QVector<SimFrame>& r = b.channel.Requests();
    QCOMPARE(r.size(), 100);
    // Numbers run from 0x20 to 0x7E, 95 in all: index 94 gives 0x20 + 94 = 0x7E, index 95 starts
    // over at 0x20 and index 99 is 0x24.
    QCOMPARE(r[94].seq, quint8(0x7E));
    QCOMPARE(r[95].seq, quint8(0x20));
    QCOMPARE(r[99].seq, quint8(0x24));
}

void SimChannelTest::pacingMovesTheVirtualClock() {
    Bench b;
    b.engine.SetBaud(9600);
    b.engine.SetLatencyMs(2);
    // 10 request bytes and 17 answer bytes at 10 bits each: 28.125 ms, plus 2 ms latency.
    QCOMPARE(b.Run(Cmd::Status), 0);
    // 28.125 + 2 = 30.125 ms; the clock reads whole milliseconds, so the last byte is there at 31.
    QCOMPARE(b.clock.NowMs(), 31);
    // A memory block: 18 bytes out, 145 back.
    b.engine.SetBaud(115200);
    b.engine.SetLatencyMs(0);
    const qint64 before = b.clock.NowMs();
    QCOMPARE(b.Run(Cmd::ReadFiscalMemory, "00040,64"), 0);
    // The 64 bytes asked for come back as two characters each.
    QCOMPARE(b.link.AnswerData.size(), 128);
    // 163 bytes at 10 bits each take 14.15 ms at 115200; the range leaves room for rounding to
    // whole milliseconds.
    QVERIFY(b.clock.NowMs() - before >= 14 && b.clock.NowMs() - before <= 16);
}

void SimChannelTest::retriedSaleIsBookedOnce() {
    Bench b;
    QCOMPARE(b.Run(Cmd::OpenReceipt, "1,4927,123,I"), 0);
    // Set after the receipt is opened, so that the answer lost is the one to the sale.
    b.engine.AddFault(SimFaultKind::Silence, 1);
    QCOMPARE(b.Run(Cmd::Sale, "12*1.000"), 0);
    // The opening, the sale and its retry. The retry has the same sequence number, by which the
    // engine knows it and does not book the sale again.
    QCOMPARE(b.channel.Requests().size(), 3);
    QCOMPARE(b.engine.Receipt().lines.size(), 1);
    QCOMPARE(b.Run(Cmd::TransactionState), 0);
    QCOMPARE(b.link.AnswerData, QByteArray("1,0001,1250"));
}

// A second link on the same printer starts at the same sequence number, as a new fpcmd run does:
// its request is run (not taken as a retry) and the first host's leftover copy is gone.
void SimChannelTest::nextHostStartsAfresh() {
    Bench b;
    b.engine.AddFault(SimFaultKind::Duplicate, 1);
    // N moves on by one article each time it is run, so it shows whether a request was carried out
    // or answered as a retry: a repeat would give PLU 1 again.
    QCOMPARE(b.Run(Cmd::Article, "N"), 0);
    QVERIFY(b.link.AnswerData.startsWith("P,1,"));
    b.link.ClosePort();

    // Built by hand on the first bench's engine and clock, because another Bench would not share
    // this printer.
    SimChannel channel(b.engine, b.clock);
    RecordingHooks hooks;
    PrinterLink next(channel, b.clock, hooks, {QStringLiteral("/dev/sim0")});
    QVERIFY(next.OpenPort(0, QStringLiteral("19200")));
    QCOMPARE(next.ExecuteCommand(Cmd::Article, "N"), 0);
    QVERIFY(next.AnswerData.startsWith("P,2,"));
    // A single request and no sleep: the first host's second copy did not get in the way.
    QCOMPARE(channel.Requests().size(), 1);
    QCOMPARE(channel.Requests()[0].seq, quint8(0x20));
    QCOMPARE(b.clock.SleptMs(), 0);
}

QTEST_GUILESS_MAIN(SimChannelTest)
#include "sim_channel_test.moc"
