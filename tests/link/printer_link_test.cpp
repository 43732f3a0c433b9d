// The frame protocol and ExecuteCommand on a scripted channel and a virtual clock.

#include "base/command_codes.h"
#include "link/port_names.h"
#include "link/printer_link.h"
#include "scripted_channel.h"
#include "support/frames.h"
#include "support/recording_hooks.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>

namespace {

// Eight paths, as many as the port list has entries; the index passed to OpenPort picks one, so
// index 2 opens /dev/fake2.
QStringList FakeDevices() {
    QStringList devices;
    for (int i = 0; i < 8; ++i)
        devices << QStringLiteral("/dev/fake%1").arg(i);
    return devices;
}

// The order of the members matters: the channel is built on the clock, and the link on the
// channel, the clock and the hooks, so these must be constructed before it and destroyed after it.
struct Rig {
    VirtualClock clock;
    ScriptedChannel channel{clock};
    RecordingHooks hooks;
    PrinterLink link{channel, clock, hooks, FakeDevices()};
    explicit Rig(bool open = true) {
        if (open)
            link.OpenPort(0, QStringLiteral("19200"));
    }
};

// 0x02 in the first byte is the bit that maps to StatusBit::InvalidCommand. Bit 7 is left clear,
// which the link accepts as well.
const Status6 InvalidCommandStatus = {0x02, 0, 0, 0, 0, 0};

// 0x20 is the number a new link gives its first command. A later command needs its own number
// here, or the answer counts as stale or wrong.
QByteArray GoodAnswer(quint8 sequence = 0x20) {
    return AnswerFrame(sequence, Cmd::Status, "OK");
}

// The data and the status are well formed and differ from those of a good answer. Since both are
// read before the block check is compared, tests can see from "X" and InvalidCommand what a
// rejected frame leaves behind.
QByteArray BadAnswer() {
    QByteArray frame = AnswerFrame(0x20, Cmd::Status, "X", InvalidCommandStatus);
    // The last byte is the end byte, so the one before it is the last digit of the block check.
    frame[frame.size() - 2] = char(frame.at(frame.size() - 2) ^ 0x01); // block check off by one
    return frame;
}

// One letter per request: S silence, G good answer, B bad answer, L good answer 3001 ms late,
// E good answer after 2999 ms.
QList<ScriptedChannel::Answer> Script(const QString& letters) {
    // S has no case of its own and falls to the default, as does a mistyped letter. The good
    // answers carry 0x20, so a script serves the first command of a new link.
    QList<ScriptedChannel::Answer> answers;
    for (const QChar c : letters) {
        switch (c.toLatin1()) {
        case 'G':
            answers << ScriptedChannel::Now(GoodAnswer());
            break;
        case 'B':
            answers << ScriptedChannel::Now(BadAnswer());
            break;
        case 'L':
            // A chunk is the delay in ms, the bytes, and whether the device vanishes with them.
            // 3001 is just past the time-out of 3000, and 2999 below is just within it.
            answers << ScriptedChannel::Answer{{3001, GoodAnswer(), false}};
            break;
        case 'E':
            answers << ScriptedChannel::Answer{{2999, GoodAnswer(), false}};
            break;
        default:
            answers << ScriptedChannel::Answer{};
            break;
        }
    }
    return answers;
}

// A line that never stops sending: noise with a start byte every seventh byte and never an end
// byte, or `pattern` over and over. It gives up after a million bytes, so that a receive that
// would never end fails the test instead of hanging it.
class BabblingChannel final : public SerialChannel {
public:
    // Far above what a whole command may read, so reaching it means that the receive limit did not
    // work.
    static constexpr qint64 GiveUpAfter = 1000000;
    qint64 bytesRead = 0;
    int frameEnds = 0; // end bytes written: one per request frame
    QByteArray pattern;

    bool Open(const QString&, qint32) override { return open_ = true; }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    qint32 BytesWaiting() override { return open_ ? 1 : 0; }
    bool WriteByte(quint8 byte) override {
        // Counting 0x03 counts frames as long as a request holds that byte nowhere but at its end,
        // which is so for the status request: 01 24 20 4A 05 30 30 39 33 03.
        frameEnds += byte == 0x03;
        return open_;
    }
    bool ReadByte(quint8& byte) override {
        if (!open_)
            return false;
        // The running count is also the position in the pattern, so a test that sets bytesRead to
        // zero starts the pattern again from its first byte.
        if (!pattern.isEmpty())
            byte = quint8(pattern.at(bytesRead % pattern.size()));
        else
            byte = bytesRead % 7 == 0 ? 0x01 : quint8('x');
        // The byte that reaches the bound is still delivered; the port is closed for the next
        // read.
        if (++bytesRead >= GiveUpAfter)
            open_ = false;
        return true;
    }
    // Returns at once and leaves the clock alone. As a byte is waiting whenever the port is open,
    // a receive on this line ends by its byte limit, not by its time-out.
    void WaitForInput(qint64) override {}

private:
    bool open_ = false;
};

// The link with its port open on a babbling line.
struct BabblingRig {
    VirtualClock clock;
    BabblingChannel channel;
    RecordingHooks hooks;
    PrinterLink link{channel, clock, hooks, FakeDevices()};
    BabblingRig() { link.OpenPort(0, QStringLiteral("19200")); }
};

} // namespace

// Each test builds its own rig, so nothing carries over from one row to the next. Answers are
// queued before the command, one for each request expected, retries included; a request without
// one meets silence.
class PrinterLinkTest : public QObject {
    Q_OBJECT

private slots:
    // The link writes the request frame byte by byte, as the codec builds it (its bytes are
    // checked against golden vectors there).
    void requestFrames_data() {
        QTest::addColumn<int>("sequence");
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("status request") << 0x20 << int(Cmd::Status) << QByteArray();
        // 219 bytes is the longest data text: LEN is 0x24 for none and grows by one per byte, and
        // 0x24 + 219 = 0xFF fills the byte.
        QTest::newRow("219 data bytes") << 0x7E << int(Cmd::DisplayText) << QByteArray(219, 'A');
        QTest::newRow("bytes beyond ASCII go unchanged")
            << 0x21 << int(Cmd::Article) << QByteArray("\xC0\x09\xFF");
    }
    void requestFrames() {
        QFETCH(int, sequence);
        QFETCH(int, command);
        QFETCH(QByteArray, data);
        Rig rig;
        // Must be set before the command, and the scripted answer must carry the same number to be
        // accepted.
        rig.link.SequenceNumber = static_cast<quint8>(sequence);
        rig.channel.answers = {ScriptedChannel::Now(AnswerFrame(sequence, command, ""))};
        QCOMPARE(rig.link.ExecuteCommand(command, data), 0);
        const QByteArray frame = Frame::BuildRequest(quint8(sequence), quint8(command), data);
        // Of the frame, 6 bytes are left out: the start byte in front, and four digits of block
        // check and the end byte behind. For the status request that leaves 24 20 4A 05, whose sum
        // 0x93 is sent as 30 30 39 33.
        QCOMPARE(rig.channel.written, frame);
        // CheckSum ran over LEN up to the end-of-data byte.
        QCOMPARE(rig.link.CheckSum, Frame::Sum(QByteArrayView(frame).sliced(1, frame.size() - 6)));
    }

    // One row per step of the validation; what a rejected frame leaves behind.
    void validation_data() {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("answerData");
        QTest::addColumn<QByteArray>("statusBytes");
        const Status6 status = {0x80, 0x80, 0x88, 0x80, 0x86, 0x80};
        const QByteArray statusBytes = Hex("80 80 88 80 86 80");
        // What the status bytes read when a frame was rejected before they were reached: zeros,
        // not the values of an earlier answer.
        const QByteArray none(6, '\0');
        const QByteArray good = AnswerFrame(0x20, Cmd::Status, "12,AB", status);
        // The number of data bytes in "12,AB". With it the offsets are: 0 start, 1 LEN, 2 SEQ, 3
        // CMD, 4 data, 4+n the byte 0x04, 5+n six status bytes, 11+n the byte 0x05, 12+n four
        // digits of block check, 16+n the end byte.
        const int n = 5;
        auto with = [&](int offset, char byte) {
            QByteArray frame = good;
            frame[offset] = byte;
            return frame;
        };
        QTest::newRow("accepted") << good << true << QByteArray("12,AB") << statusBytes;
        // The smallest LEN: 0x20 plus the 11 bytes from LEN through 0x05.
        QTest::newRow("LEN 0x2B, no data")
            << AnswerFrame(0x20, Cmd::Status, "") << true << QByteArray("") << none;
        // The frame then has no start byte at all. Bytes did arrive, so this is a protocol error
        // and not a missing answer.
        QTest::newRow("start byte") << with(0, '\x02') << false << QByteArray("prev") << none;
        // 42 is one below the smallest LEN of 43. These first checks fail before anything is
        // stored, so the earlier answer data stays.
        QTest::newRow("LEN 42") << with(1, '\x2A') << false << QByteArray("prev") << none;
        // 0x21 is a number no call has used yet, so the frame is not passed over as stale but
        // fails the attempt.
        QTest::newRow("SEQ") << with(2, '\x21') << false << QByteArray("prev") << none;
        QTest::newRow("CMD") << with(3, '\x4B') << false << QByteArray("prev") << none;
        // The data is stored before the 0x04 behind it is checked, so it replaces the earlier text
        // although the frame is rejected; the status bytes are not reached.
        QTest::newRow("no 0x04") << with(4 + n, '\x06') << false << QByteArray("12,AB") << none;
        // By the time the 0x05 is checked the status bytes are stored too, and they stay, as in
        // the rows that follow.
        QTest::newRow("no 0x05") << with(11 + n, '\x06') << false << QByteArray("12,AB")
                                 << statusBytes;
        QTest::newRow("bad block check") << with(15 + n, char(good.at(15 + n) + 1)) << false
                                         << QByteArray("12,AB") << statusBytes;
        // The end byte takes the place of the fourth digit, so the frame is cut one byte short.
        QTest::newRow("0x03 inside the block check")
            << good.left(15 + n) + '\x03' << false << QByteArray("12,AB") << statusBytes;
        QTest::newRow("byte between block check and 0x03")
            << good.left(16 + n) + "X\x03" << false << QByteArray("12,AB") << statusBytes;
    }
    void validation() {
        QFETCH(QByteArray, frame);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, answerData);
        QFETCH(QByteArray, statusBytes);
        Rig rig;
        rig.link.AnswerData = "prev";
        // The same frame answers every attempt, so a rejected one uses up all of them. An accepted
        // one leaves the rest of the queue unused.
        for (int i = 0; i < PrinterLink::Attempts; ++i)
            rig.channel.answers << ScriptedChannel::Now(frame);

        const int result = rig.link.ExecuteCommand(Cmd::Status, {});

        QCOMPARE(rig.link.AnswerData, answerData);
        QCOMPARE(StatusArray(rig.link.StatusBytes), statusBytes);
        quint8 raw[6];
        std::memcpy(raw, statusBytes.constData(), 6);
        const quint32 mapped = MapStatusBytes(raw, 0);
        if (accepted) {
            QCOMPARE(result, 0);
            QCOMPARE(rig.link.StatusFlags, mapped);
            QCOMPARE(rig.channel.requests.size(), 1);
            QVERIFY(rig.hooks.errors.isEmpty());
        } else {
            QCOMPARE(result, 2);
            // The status of a rejected frame still reaches the flags, next to the protocol error
            // bit; where it was not read, the mapped part comes from six zeros.
            QCOMPARE(rig.link.StatusFlags, ProtocolErrorBit | mapped);
            QCOMPARE(rig.channel.requests.size(), PrinterLink::Attempts);
            // One message for the whole command, not one per attempt.
            QCOMPARE(rig.hooks.errors, QStringList{"Protocol error"});
        }
    }

    // Four attempts of the identical frame, a pause after each failed one, the outcome from the
    // last attempt alone.
    void retries_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("result");
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<int>("requests");
        // The virtual time spent in pauses, 1000 ms after each failed attempt. The last one has
        // its pause as well, so four failures make 4000.
        QTest::addColumn<qint64>("slept");
        QTest::addColumn<QByteArray>("answerData");
        QTest::addColumn<QStringList>("errors");
        const QStringList none;
        const QStringList noResponse{"No printer response"};
        QTest::newRow("silent printer") << "SSSS" << 1 << NoResponseBit << 4 << qint64(4000)
                                        << QByteArray("prev") << noResponse;
        QTest::newRow("accepted at once")
            << "G" << 0 << 0u << 1 << qint64(0) << QByteArray("OK") << none;
        QTest::newRow("accepted at the third")
            << "SBG" << 0 << 0u << 3 << qint64(2000) << QByteArray("OK") << none;
        // Result and flags tell of the silence at the end, but the data read from the third bad
        // frame stays, so AnswerData alone does not show that an answer came.
        QTest::newRow("bad answers, then silence")
            << "BBBS" << 1 << NoResponseBit << 4 << qint64(4000) << QByteArray("X") << noResponse;
        // The last attempt decides: the bad frame gives result 2, and its status bit
        // InvalidCommand is kept next to the protocol error.
        QTest::newRow("silence, then a bad answer")
            << "SSSB" << 2 << (ProtocolErrorBit | StatusBit::InvalidCommand) << 4 << qint64(4000)
            << QByteArray("X") << QStringList{"Protocol error"};
        QTest::newRow("answer after 2999 ms")
            << "E" << 0 << 0u << 1 << qint64(0) << QByteArray("OK") << none;
        // The answer arrives at 3001 ms, during the pause from 3000 to 4000, and waits on the
        // line. The second request is sent all the same and its receive finds the answer at once.
        QTest::newRow("late answer taken by the second attempt")
            << "L" << 0 << 0u << 2 << qint64(1000) << QByteArray("OK") << none;
    }
    void retries() {
        QFETCH(QString, script);
        QFETCH(int, result);
        QFETCH(quint32, flags);
        QFETCH(int, requests);
        QFETCH(qint64, slept);
        QFETCH(QByteArray, answerData);
        QFETCH(QStringList, errors);
        Rig rig;
        rig.link.AnswerData = "prev";
        rig.channel.answers = Script(script);

        QCOMPARE(rig.link.ExecuteCommand(Cmd::Status, {}), result);

        QCOMPARE(rig.link.LastResult, result);
        QCOMPARE(rig.link.StatusFlags, flags);
        QCOMPARE(rig.channel.requests.size(), requests);
        // A retry repeats the frame byte for byte, sequence number included, which is how an
        // answer to an earlier attempt can serve a later one.
        for (const QByteArray& request : rig.channel.requests)
            QCOMPARE(request, Hex("01 24 20 4A 05 30 30 39 33 03"));
        QCOMPARE(rig.clock.SleptMs(), slept);
        QCOMPARE(rig.link.AnswerData, answerData);
        QCOMPARE(rig.hooks.errors, errors);
        QVERIFY(rig.hooks.details.isEmpty()); // the device is still there
        // The number moves on once per command, however many attempts it took and whether or not
        // it succeeded.
        QCOMPARE(rig.link.SequenceNumber, quint8(0x21));
        // Silence in the last attempt leaves zeros here, even after earlier attempts had delivered
        // status bytes.
        if (flags & NoResponseBit)
            QCOMPARE(StatusArray(rig.link.StatusBytes), QByteArray(6, '\0'));
    }

    // Every byte a receive takes counts toward its limit: a line that babbles start bytes and never
    // an end byte still ends each attempt, and the command ends after its four.
    void babblingLineEnds() {
        BabblingRig rig;
        // Result 2 and not 1, because bytes were received, though no frame came of them.
        QCOMPARE(rig.link.ExecuteCommand(Cmd::Status, {}), 2);
        QCOMPARE(rig.link.StatusFlags, ProtocolErrorBit);
        QCOMPARE(rig.hooks.errors, QStringList{"Protocol error"});
        QCOMPARE(rig.channel.frameEnds, PrinterLink::Attempts);
        // The exact count shows that a new start byte does not set the limit back: each of the
        // four attempts reads ReceiveLimit bytes and stops.
        QCOMPARE(rig.channel.bytesRead, qint64(PrinterLink::Attempts) * PrinterLink::ReceiveLimit);
        QVERIFY(rig.link.IsPortOpen());
    }

    void silentCallTakesSixteenSeconds() {
        Rig rig;
        const qint64 start = rig.clock.NowMs();
        rig.link.ExecuteCommand(Cmd::Status, {});
        // 4 x (3000 + 1000) ms. The time is virtual, so the test itself does not wait.
        QCOMPARE(rig.clock.NowMs() - start,
                 PrinterLink::Attempts *
                     (PrinterLink::ResponseTimeoutMs + PrinterLink::RetryPauseMs));
    }

    // A wait ended from an event (Ctrl-C, Cancel) ends the command once the printer has been
    // silent for the grace: not answered, no more attempts, no pause, no message. An answer
    // within the grace is taken; outside a command the request does nothing.
    void endedWait_data() {
        QTest::addColumn<qint64>("answerMs"); // -1: silence
        QTest::addColumn<bool>("answered");
        QTest::addColumn<qint64>("tookMs");
        // The command is to last exactly the grace when nothing comes. The two rows below put the
        // answer at 400 and 600 ms, on either side of it.
        QTest::newRow("silent printer") << qint64(-1) << false << PrinterLink::EndWaitGraceMs;
        QTest::newRow("answer within the grace") << qint64(400) << true << qint64(400);
        QTest::newRow("answer after the grace")
            << qint64(600) << false << PrinterLink::EndWaitGraceMs;
    }
    void endedWait() {
        QFETCH(qint64, answerMs);
        QFETCH(bool, answered);
        QFETCH(qint64, tookMs);
        Rig rig;
        // The second answer is for the command sent after the ended one; that has moved the
        // sequence on to 0x21.
        rig.channel.answers = {answerMs < 0
                                   ? ScriptedChannel::Answer{}
                                   : ScriptedChannel::Answer{{answerMs, GoodAnswer(), false}},
                               ScriptedChannel::Now(GoodAnswer(0x21))};
        // Were this request kept, the command below would end its wait too early, and the row with
        // an answer at 400 ms would still pass; the silent row checks the time from the event on.
        rig.link.EndWait(); // no command in flight: forgotten
        rig.hooks.onProcessEvents = [&] {
            // The event of the receive, after the request's ten bytes.
            if (rig.hooks.processEventsCalls == 11)
                rig.link.EndWait();
        };
        const qint64 start = rig.clock.NowMs();
        // An ended wait has the same result and flag as a silent printer. WaitEnded is what tells
        // the two apart, and no message is shown.
        QCOMPARE(rig.link.ExecuteCommand(Cmd::Status, {}), answered ? 0 : 1);
        QCOMPARE(rig.clock.NowMs() - start, tookMs);
        QCOMPARE(rig.link.WaitEnded(), !answered);
        QCOMPARE(rig.link.Outcome().Has(NoResponseBit), !answered);
        QCOMPARE(rig.channel.requests.size(), 1);
        QVERIFY(rig.hooks.errors.isEmpty());

        // The next command waits as ever.
        rig.hooks.onProcessEvents = {};
        QCOMPARE(rig.link.ExecuteCommand(Cmd::Status, {}), 0);
        QVERIFY(!rig.link.WaitEnded());
        QVERIFY(!rig.channel.WaitWoken());
    }

    void receiver_data() {
        QTest::addColumn<ScriptedChannel::Answer>("answer");
        const QByteArray good = GoodAnswer();
        // The noise holds 0x04 and 0x05 but no end byte, since that would finish the receive
        // before the frame came.
        QTest::newRow("bytes before the start byte dropped")
            << ScriptedChannel::Now("XY\x05\x04" + good);
        // Begins like a frame and breaks off; the second start byte discards what was gathered, so
        // one request is enough.
        QTest::newRow("second start byte restarts")
            << ScriptedChannel::Now(Hex("01 2B 20") + "junk" + good);
        ScriptedChannel::Answer trickle;
        // The delays count from the request, so the bytes lie 2900 ms apart, each gap under the
        // time-out of 3000. The 19 bytes take 55.1 s in all, which a limit on the whole answer
        // would not allow.
        for (int i = 0; i < good.size(); ++i)
            trickle << ScriptedChannel::Chunk{2900 * (i + 1), good.mid(i, 1), false};
        QTest::newRow("time-out restarts at each byte") << trickle;
    }
    void receiver() {
        QFETCH(ScriptedChannel::Answer, answer);
        Rig rig;
        rig.channel.answers = {answer};
        QCOMPARE(rig.link.ExecuteCommand(Cmd::Status, {}), 0);
        QCOMPARE(rig.link.AnswerData, QByteArray("OK"));
        QCOMPARE(rig.channel.requests.size(), 1);
    }

    // What follows an answer's end byte stays queued for the next receive.
    void leftoverBytes_data() {
        QTest::addColumn<QByteArray>("leftover");
        QTest::addColumn<int>("requests");
        QTest::addColumn<qint64>("slept");
        // Without an end byte the noise is dropped when the next start byte comes, so the second
        // command needs one request.
        QTest::newRow("noise, then a frame") << QByteArray("AB") << 1 << qint64(0);
        // The next receive ends at the leftover 0x03 with nothing but noise, which fails that
        // attempt; after a pause of 1000 ms the second attempt succeeds.
        QTest::newRow("an end byte among them") << QByteArray("A\x03") << 2 << qint64(1000);
    }
    void leftoverBytes() {
        QFETCH(QByteArray, leftover);
        QFETCH(int, requests);
        QFETCH(qint64, slept);
        Rig rig;
        rig.channel.answers = {ScriptedChannel::Now(GoodAnswer(0x20) + leftover),
                               ScriptedChannel::Now(GoodAnswer(0x21)),
                               ScriptedChannel::Now(GoodAnswer(0x21))};
        QCOMPARE(rig.link.ExecuteCommand(Cmd::Status, {}), 0);
        // Bytes behind the end byte are not consumed and not thrown away by the command that
        // received the answer.
        QCOMPARE(rig.channel.pending, leftover);

        QCOMPARE(rig.link.ExecuteCommand(Cmd::Status, {}), 0);
        QCOMPARE(rig.channel.requests.size(), 1 + requests);
        QCOMPARE(rig.clock.SleptMs(), slept);
    }

    // An answer left on the line by an earlier call (doubled, late, or the printer's answer to
    // an earlier retry) is passed over within the receive, whatever its command; one with any
    // other wrong SEQ, or a stale one that fails another check, fails its attempt. Each call
    // takes the answer that carries its own number ("S" and the number as its data).
    void staleAnswers_data() {
        QTest::addColumn<int>("start"); // the first call's sequence number
        QTest::addColumn<int>("calls");
        QTest::addColumn<QList<ScriptedChannel::Answer>>("script");
        QTest::addColumn<int>("requests");
        QTest::addColumn<qint64>("slept");
        // The data names the sequence number, "S20" for 0x20, so a test can tell which answer was
        // taken, not just that one was.
        const auto a = [](int sequence, int command = Cmd::Status) {
            return AnswerFrame(quint8(sequence), quint8(command),
                               "S" + QByteArray::number(sequence, 16));
        };
        const auto now = [](const QByteArray& bytes) { return ScriptedChannel::Now(bytes); };
        // A copy whose last block check digit is wrong: its number is stale, but the frame cannot
        // be relied on to say so.
        QByteArray spoilt = a(0x20);
        spoilt[spoilt.size() - 2] = char(spoilt.at(spoilt.size() - 2) ^ 0x01);
        QList<ScriptedChannel::Answer> eight, nine;
        for (int i = 0; i < 9; ++i) {
            // The ninth call has the number 0x28 and meets an answer of 0x20 first, eight calls
            // back, which is still passed over.
            eight << now(i < 8 ? a(0x20 + i) : a(0x20) + a(0x28));
            nine << now(a(0x20 + i));
        }
        // Here the tenth call, 0x29, meets 0x20 from nine calls back. That is no longer recent, so
        // the attempt fails and the answer is taken after a retry: 11 requests for 10 calls.
        nine << now(a(0x20) + a(0x29)) << now(a(0x29));

        QTest::newRow("doubled answer")
            << 0x20 << 3 << QList{now(a(0x20) + a(0x20)), now(a(0x21)), now(a(0x22))} << 3
            << qint64(0);
        // The first call takes two requests: its retry picks up the late answer, and the answer to
        // the retry is left for the second call, which passes over it. So three calls make four
        // requests and one pause.
        QTest::newRow("late answer, then the answer to the retry")
            << 0x20 << 3
            << QList{ScriptedChannel::Answer{{3001, a(0x20), false}}, now(a(0x20)), now(a(0x21)),
                     now(a(0x22))}
            << 4 << qint64(1000);
        QTest::newRow("stale answer to another command, stray bytes around it")
            << 0x20 << 2 << QList{now(a(0x20) + "xy" + a(0x20, Cmd::Payment) + "z"), now(a(0x21))}
            << 2 << qint64(0);
        // The number after 0x7E is 0x20, so being recent has to be judged across the wrap and not
        // by which number is greater.
        QTest::newRow("across the wrap of the sequence")
            << 0x7E << 2 << QList{now(a(0x7E) + a(0x7E)), now(a(0x20))} << 2 << qint64(0);
        // An answer with a number ahead of the call cannot come from an earlier one, so it is an
        // error and not a leftover.
        QTest::newRow("SEQ of no call yet fails the attempt")
            << 0x20 << 1 << QList{now(a(0x21)), now(a(0x20))} << 2 << qint64(1000);
        // The second call fails on the spoilt copy and sends again. Its two good answers are then
        // both on the line: it takes one, and the third call passes over the other.
        QTest::newRow("stale SEQ with a bad block check fails the attempt")
            << 0x20 << 3 << QList{now(a(0x20) + spoilt), now(a(0x21)), now(a(0x21)), now(a(0x22))}
            << 4 << qint64(1000);
        QTest::newRow("eight calls back is recent") << 0x20 << 9 << eight << 9 << qint64(0);
        QTest::newRow("nine calls back is not") << 0x20 << 10 << nine << 11 << qint64(1000);
    }
    void staleAnswers() {
        QFETCH(int, start);
        QFETCH(int, calls);
        QFETCH(QList<ScriptedChannel::Answer>, script);
        QFETCH(int, requests);
        QFETCH(qint64, slept);
        Rig rig;
        rig.link.SequenceNumber = quint8(start);
        rig.channel.answers = script;
        for (int i = 0; i < calls; ++i) {
            // Read before the call, because the command moves the number on.
            const int sequence = rig.link.SequenceNumber;
            QCOMPARE(rig.link.ExecuteCommand(Cmd::Status, {}), 0);
            QCOMPARE(rig.link.AnswerData, "S" + QByteArray::number(sequence, 16));
        }
        QCOMPARE(rig.channel.requests.size(), requests);
        QCOMPARE(rig.clock.SleptMs(), slept);
        QVERIFY(rig.hooks.errors.isEmpty());
    }

    // A line that sends nothing but stale answers ends the receive at its limit all the same.
    void staleAnswersForEver() {
        BabblingRig rig;
        // The first call takes the first copy; the second meets nothing but stale ones.
        rig.channel.pattern = AnswerFrame(0x20, Cmd::Status, "");
        QCOMPARE(rig.link.ExecuteCommand(Cmd::Status, {}), 0);
        // Starts the pattern again at the beginning of a frame and leaves the first call's bytes
        // out of the count below.
        rig.channel.bytesRead = 0;
        QCOMPARE(rig.link.ExecuteCommand(Cmd::Status, {}), 2);
        QCOMPARE(rig.link.StatusFlags, ProtocolErrorBit);
        QCOMPARE(rig.hooks.errors, QStringList{"Protocol error"});
        QCOMPARE(rig.channel.frameEnds, 1 + PrinterLink::Attempts);
        // More than one attempt's worth, but no more than the four limits together: passing over a
        // stale answer must not give the receive a fresh allowance.
        QVERIFY(rig.channel.bytesRead > PrinterLink::ReceiveLimit);
        QVERIFY(rig.channel.bytesRead <= qint64(PrinterLink::Attempts) * PrinterLink::ReceiveLimit);
        QVERIFY(rig.link.IsPortOpen());
    }

    void noPortOpen() {
        Rig rig(false);
        // Values as an earlier command might have left them. Without a port the command must leave
        // them as they are and merely add its own bit.
        rig.link.StatusFlags = StatusBit::FiscalReceiptOpen;
        rig.link.AnswerData = "prev";
        rig.link.StatusBytes[2] = 0x08;
        rig.link.SequenceNumber = 0x33;

        QCOMPARE(rig.link.ExecuteCommand(Cmd::Status, {}), 1);

        QCOMPARE(rig.link.LastResult, 1);
        // The bit is added to the old flags, whereas a command that is sent replaces them.
        QCOMPARE(rig.link.StatusFlags, StatusBit::FiscalReceiptOpen | PortNotOpenBit);
        QCOMPARE(rig.link.SequenceNumber, quint8(0x33));
        QCOMPARE(rig.link.AnswerData, QByteArray("prev"));
        QCOMPARE(rig.link.StatusBytes[2], quint8(0x08));
        QCOMPARE(rig.hooks.errors, QStringList{"Serial port not open"});
        QCOMPARE(rig.hooks.statusDialogs, 0);
        QVERIFY(rig.channel.written.isEmpty());
        // Neither a time-out nor a pause is spent when there is no port.
        QCOMPARE(rig.clock.NowMs(), qint64(0));
        QVERIFY(rig.hooks.connectEnabled);
        QCOMPARE(rig.hooks.connectDisabledCount, 1);
    }

    // The outcome as one value: the named fields as the command left them, and its readings.
    void outcome_data() {
        QTest::addColumn<bool>("open");
        // R is handled in the test itself; the other letters are those of Script.
        QTest::addColumn<QString>("script"); // R: the printer refuses the command
        QTest::addColumn<int>("result");
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("linkFailed");
        QTest::addColumn<bool>("rejected");
        QTest::newRow("accepted") << true << "G" << 0 << 0u << QByteArray("OK") << false << false
                                  << false;
        // The exchange itself succeeded, so the result is 0; the refusal shows in the flags alone.
        // A caller that looks at the result only would miss it.
        QTest::newRow("refused by the printer") << true << "R" << 0 << StatusBit::InvalidCommand
                                                << QByteArray("X") << true << false << true;
        QTest::newRow("no answer")
            << true << "SSSS" << 1 << NoResponseBit << QByteArray() << true << true << false;
        // What the garbled frame delivered before its block check failed stays.
        QTest::newRow("garbled answers")
            << true << "BBBB" << 2 << (ProtocolErrorBit | StatusBit::InvalidCommand)
            << QByteArray("X") << true << true << false;
        QTest::newRow("port not open")
            << false << "" << 1 << PortNotOpenBit << QByteArray() << true << true << false;
    }
    void outcome() {
        QFETCH(bool, open);
        QFETCH(QString, script);
        QFETCH(int, result);
        QFETCH(quint32, flags);
        QFETCH(QByteArray, answer);
        QFETCH(bool, failed);
        QFETCH(bool, linkFailed);
        QFETCH(bool, rejected);
        Rig rig(open);
        if (script == "R")
            rig.channel.answers << ScriptedChannel::Now(
                AnswerFrame(0x20, Cmd::Status, "X", InvalidCommandStatus));
        else
            rig.channel.answers = Script(script);
        rig.link.ExecuteCommand(Cmd::Status, {});
        const CommandOutcome outcome = rig.link.Outcome();
        QCOMPARE(outcome.command, int(Cmd::Status));
        QCOMPARE(outcome.result, result);
        QCOMPARE(outcome.result, rig.link.LastResult);
        // The flags are compared within the failure mask, since the row lists failures; the next
        // check covers all bits against the link's field.
        QCOMPARE(outcome.flags & CommandFailureMask, flags);
        QCOMPARE(outcome.flags, rig.link.StatusFlags);
        QCOMPARE(outcome.answer, answer);
        QCOMPARE(outcome.answer, rig.link.AnswerData);
        QVERIFY(std::equal(outcome.status.begin(), outcome.status.end(), rig.link.StatusBytes));
        QCOMPARE(outcome.Failed(), failed);
        QCOMPARE(outcome.LinkFailed(), linkFailed);
        // A refusal counts only in an answer that was accepted: the garbled row has the
        // InvalidCommand bit set as well, but there the link failed and Rejected is false.
        QCOMPARE(outcome.Rejected(), rejected);
        QCOMPARE(outcome.Has(StatusBit::InvalidCommand), (flags & StatusBit::InvalidCommand) != 0);
    }

    void sequence_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("0x20") << 0x20 << 0x21;
        QTest::newRow("0x7D") << 0x7D << 0x7E;
        // The numbers run from 0x20 to 0x7E and then start over.
        QTest::newRow("0x7E wraps") << 0x7E << 0x20;
    }
    void sequence() {
        QFETCH(int, before);
        QFETCH(int, after);
        Rig rig;
        rig.link.SequenceNumber = static_cast<quint8>(before);
        rig.channel.answers = {ScriptedChannel::Now(GoodAnswer(before))};
        rig.link.ExecuteCommand(Cmd::Status, {});
        QCOMPARE(rig.link.SequenceNumber, quint8(after));
        // No answer is queued for this command, so it fails, but its first request is recorded all
        // the same, and byte 2 of it is the sequence number.
        rig.link.ExecuteCommand(Cmd::Status, {});
        QCOMPARE(quint8(rig.channel.requests.at(1).at(2)), quint8(after));
    }

    // The report after an accepted answer: the status dialog only for a printer bit of the
    // failure mask and only outside quiet mode; never a message.
    void reports_data() {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<int>("dialogs");
        // 0x08 in the first byte sets a flag that lies outside the failure mask, so it is stored
        // without a dialog.
        QTest::newRow("display disconnected")
            << Hex("08 00 00 00 00 00") << false << StatusBit::DisplayDisconnected << 0;
        QTest::newRow("command not permitted")
            << Hex("00 02 00 00 00 00") << false << StatusBit::CommandNotPermitted << 1;
        // Quiet mode holds back the dialog but not the flag, so the caller can still see the
        // refusal.
        QTest::newRow("command not permitted, quiet")
            << Hex("00 02 00 00 00 00") << true << StatusBit::CommandNotPermitted << 0;
        // 0x81 is bit 0 plus bit 7. Bit 7 adds no flag, so the flags equal SyntaxError alone.
        QTest::newRow("syntax error, bit 7 set")
            << Hex("81 80 80 80 80 80") << false << StatusBit::SyntaxError << 1;
    }
    void reports() {
        QFETCH(QByteArray, status);
        QFETCH(bool, quiet);
        QFETCH(quint32, flags);
        QFETCH(int, dialogs);
        Rig rig;
        Status6 bytes;
        std::copy(status.begin(), status.end(), bytes.begin());
        rig.channel.answers = {ScriptedChannel::Now(AnswerFrame(0x20, Cmd::Status, "", bytes))};
        rig.link.QuietMode = quiet;
        QCOMPARE(rig.link.ExecuteCommand(Cmd::Status, {}), 0);
        QCOMPARE(rig.link.StatusFlags, flags);
        QCOMPARE(rig.hooks.statusDialogs, dialogs);
        QVERIFY(rig.hooks.errors.isEmpty());
    }

    // Events are processed before every byte written and once as the answer is awaited; the
    // bytes of an answer already received are taken without. The Connect button is off for the
    // length of the call.
    void eventsAndConnectButton() {
        Rig rig;
        rig.channel.answers = {ScriptedChannel::Now(GoodAnswer())};
        bool enabledDuringCall = false;
        // Gathers over all events of the call, so a button enabled for just one of them is
        // noticed.
        rig.hooks.onProcessEvents = [&] { enabledDuringCall |= rig.hooks.connectEnabled; };
        rig.link.ExecuteCommand(Cmd::Status, {});
        // Ten bytes of the status request, and one event for the wait. endedWait counts on the
        // same number to hit the receive with its eleventh event.
        QCOMPARE(rig.hooks.processEventsCalls, 10 + 1);
        QVERIFY(!enabledDuringCall);
        QVERIFY(rig.hooks.connectEnabled);
        QCOMPARE(rig.hooks.connectDisabledCount, 1);
    }

    void nestedCallRefused() {
        Rig rig;
        rig.channel.answers = {ScriptedChannel::Now(GoodAnswer())};
        int nested = -1;
        rig.hooks.onProcessEvents = [&] {
            // The nested call is tried at the first event, before the outer command's first byte.
            // The value stays -1 until that call returns, so a refused call that ran events itself
            // would come back here without end.
            if (nested == -1) {
                // Has to be announced before the call. QtTest also fails the test if the warning
                // does not come.
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused"));
                nested = rig.link.ExecuteCommand(Cmd::OpenReceipt, "1,1,1,I");
            }
        };
        QCOMPARE(rig.link.ExecuteCommand(Cmd::Status, {}), 0);
        QCOMPARE(nested, 1);
        QCOMPARE(rig.channel.requests.size(), 1);
        // The outer frame went out whole, with nothing of the nested command between its bytes.
        QCOMPARE(rig.channel.requests.first(), Hex("01 24 20 4A 05 30 30 39 33 03"));
        QCOMPARE(rig.link.SequenceNumber, quint8(0x21));
        // The refused call does not touch the button. Had it switched it off and on again, the
        // button would be enabled during the outer call.
        QCOMPARE(rig.hooks.connectDisabledCount, 1);
        QVERIFY(rig.hooks.connectEnabled);
        QVERIFY(rig.hooks.errors.isEmpty());
    }

    void dataLength_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("sent");
        QTest::newRow("219 bytes go") << 219 << true;
        QTest::newRow("220 bytes refused") << 220 << false;
        QTest::newRow("300 bytes refused") << 300 << false;
    }
    void dataLength() {
        QFETCH(int, length);
        QFETCH(bool, sent);
        Rig rig;
        rig.channel.answers = {ScriptedChannel::Now(GoodAnswer())};
        rig.link.StatusFlags = StatusBit::Fiscalised;
        const int result = rig.link.ExecuteCommand(Cmd::Status, QByteArray(length, 'x'));
        if (sent) {
            QCOMPARE(result, 0);
            QCOMPARE(rig.channel.requests.size(), 1);
            // LEN at its greatest: 0x24 + 219 = 0xFF. One more byte would not fit, which is why
            // 220 is refused.
            QCOMPARE(quint8(rig.channel.requests.first().at(1)), quint8(0xFF));
        } else {
            QCOMPARE(result, 1);
            QCOMPARE(rig.link.LastResult, 1);
            QVERIFY(rig.channel.written.isEmpty());
            // As without a port, the bit joins the old flags. Nothing was sent, so the sequence
            // number stays as well.
            QCOMPARE(rig.link.StatusFlags, StatusBit::Fiscalised | DataTooLongBit);
            QVERIFY(rig.link.StatusFlags & CommandFailureMask);
            QCOMPARE(rig.link.SequenceNumber, quint8(0x20));
            QCOMPARE(rig.hooks.errors, QStringList{"Data text too long"});
            QVERIFY(rig.hooks.connectEnabled);
        }
    }

    // The device vanishes in the middle of an answer: no more attempts, a missing answer, the
    // loss reported; later commands find no port.
    void deviceVanishes() {
        Rig rig;
        const QByteArray good = GoodAnswer();
        // Six bytes come at once and three more after 500 ms, with which the device is lost; the
        // frame stays incomplete.
        rig.channel.answers = {{{0, good.left(6), false}, {500, good.mid(6, 3), true}}};
        // Result 1, although part of a frame had arrived: losing the device counts as a missing
        // answer, not as a protocol error.
        QCOMPARE(rig.link.ExecuteCommand(Cmd::Status, {}), 1);
        QCOMPARE(rig.link.StatusFlags, NoResponseBit);
        QCOMPARE(rig.hooks.errors, QStringList{"No printer response"});
        QCOMPARE(rig.hooks.details, QStringList{"/dev/fake0 went away; the port was closed"});
        QCOMPARE(rig.hooks.portLost, 1);
        QCOMPARE(rig.channel.requests.size(), 1);
        QCOMPARE(rig.clock.SleptMs(), qint64(0));
        QVERIFY(!rig.link.IsPortOpen());
        // The request had been sent, so its number is used up even though the port is gone.
        QCOMPARE(rig.link.SequenceNumber, quint8(0x21));

        QCOMPARE(rig.link.ExecuteCommand(Cmd::Status, {}), 1);
        QCOMPARE(rig.hooks.errors.last(), QString("Serial port not open"));
    }

    void openPort() {
        Rig rig(false);
        QVERIFY(rig.link.OpenPort(1, QStringLiteral("115200")));
        QCOMPARE(rig.channel.openedDevice, QString("/dev/fake1"));
        QCOMPARE(rig.channel.openedBaud, 115200);
        QCOMPARE(rig.link.PortIndex, 1);

        // Already open: the port and speed stay, the chosen values are taken.
        QVERIFY(rig.link.OpenPort(4, QStringLiteral("9600")));
        // The second call reports success without opening anything, so PortIndex and BaudRate may
        // differ from what the channel runs with until the port is closed and opened again.
        QCOMPARE(rig.channel.openCalls, 1);
        QCOMPARE(rig.link.PortIndex, 4);
        QCOMPARE(rig.link.BaudRate, 9600);
        QVERIFY(rig.hooks.errors.isEmpty());

        rig.link.ClosePort();
        // Closing a closed port is allowed and gives no message.
        rig.link.ClosePort();
        QVERIFY(!rig.link.IsPortOpen());
        QVERIFY(rig.hooks.errors.isEmpty());

        // An empty speed reads as 0 and is handed on; the link itself does not refuse it.
        QVERIFY(rig.link.OpenPort(0, QString()));
        QCOMPARE(rig.link.BaudRate, 0);
    }

    // The entries of the port list, as the link opens them by index.
    void portEntries() {
        QCOMPARE(PortEntryNames().size(), PortCount);
        QCOMPARE(PortEntryNames().first(), QString("Com1"));
        QCOMPARE(PortEntryNames().last(), QString("Com8"));
    }

    void openFailure() {
        Rig rig(false);
        rig.channel.openResult = false;
        rig.channel.openError = QStringLiteral("Permission denied");
        QVERIFY(!rig.link.OpenPort(2, QStringLiteral("19200")));
        QVERIFY(!rig.link.IsPortOpen());
        QCOMPARE(rig.hooks.errors, QStringList{"Can't open serial port"});
        // The message is the same for any failure; the device and the channel's own error text go
        // into the details.
        QCOMPARE(rig.hooks.details, QStringList{"/dev/fake2: Permission denied"});
    }

    void writeByteWithPortClosed() {
        Rig rig(false);
        rig.link.CheckSum = 10;
        // The byte is added to the sum although it could not be written. The second call passes
        // false and adds nothing, which leaves 10 + 0x41 = 75.
        QVERIFY(!rig.link.WriteByte(0x41, true));
        QVERIFY(!rig.link.WriteByte(0x41, false));
        QCOMPARE(rig.link.CheckSum, quint32(10 + 0x41));
        QVERIFY(rig.channel.written.isEmpty());
        // With the port closed, the write returns before it processes events.
        QCOMPARE(rig.hooks.processEventsCalls, 0);
    }
};

// Needs no window system: the hooks take the place of dialogs and the button, so a core
// application is enough.
QTEST_GUILESS_MAIN(PrinterLinkTest)

#include "printer_link_test.moc"
