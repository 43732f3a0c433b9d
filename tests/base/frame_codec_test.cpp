// The frame codec against golden byte vectors: frames built, requests decoded from a byte stream,
// answers collected and checked field by field.

#include "base/command_codes.h"
#include "base/frame_codec.h"
#include "support/frames.h"

#include <QTest>

namespace {

// The steps of a request decoder over the whole stream, one word each: "frame SEQ CMD DATA"
// (DATA in hexadecimal) or "dropped BYTES FAULT".
QStringList DecodeAll(Frame::RequestDecoder& decoder) {
    QStringList steps;
    // Next() is called until it answers More, which means that the bytes left over do not yet make
    // a whole frame; those stay in Pending().
    for (auto step = decoder.Next(); step.kind != Frame::RequestDecoder::Step::More;
         step = decoder.Next()) {
        // The sequence is written in hexadecimal but the command in decimal, so SEQ 0x20 with CMD
        // 0x4A gives "frame 20 74 ". The blank at the end remains when there is no data.
        if (step.kind == Frame::RequestDecoder::Step::Found)
            steps << QStringLiteral("frame %1 %2 %3")
                         .arg(step.request.seq, 2, 16, QLatin1Char('0'))
                         .arg(step.request.command)
                         .arg(QString::fromLatin1(step.request.data.toHex()));
        else
            steps << QStringLiteral("dropped %1 %2")
                         .arg(QString::fromLatin1(step.dropped.toHex()))
                         .arg(int(step.fault));
    }
    return steps;
}

using F = Frame::Fault;

} // namespace

// The requests and answers tests compare the builders with literal bytes. Most later tests make
// their input with those same builders, so when several fail, look at these two first.
class FrameCodecTest : public QObject {
    Q_OBJECT
private slots:
    // A request is 01, LEN, SEQ, CMD, the data, 05, four check digits and 03. LEN is 0x24 plus the
    // number of data bytes.
    void requests_data() {
        QTest::addColumn<int>("sequence");
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("frame");
        // The sum runs from LEN through the 05 and leaves out the 01: 24 + 20 + 4A + 05 = 93, sent
        // as the digits 0, 0, 9, 3.
        QTest::newRow("status request, sum 0x93")
            << 0x20 << int(Cmd::Status) << QByteArray() << Hex("01 24 20 4A 05 30 30 39 33 03");
        // A digit is sent as 0x30 plus its value, so the F of the sum 0x00F4 becomes 0x3F and not
        // the letter F.
        QTest::newRow("logo on, nibble 15 as 0x3F")
            << 0x21 << int(Cmd::LogoSwitch) << QByteArray("L1")
            << Hex("01 26 21 2B 4C 31 05 30 30 3F 34 03");
        // 219 data bytes are the most a one-byte LEN can describe: 0x24 + 219 = 0xFF.
        QTest::newRow("219 data bytes, LEN 0xFF")
            << 0x20 << int(Cmd::Status) << QByteArray(219, 'A')
            << Hex("01 FF 20 4A") + QByteArray(219, 'A') + Hex("05 33 39 30 39 03");
        // Bytes must be added as unsigned values: 27 + 7E + 6B + C0 + 09 + FF + 05 = 0x02DD. With
        // signed characters, C0 and FF would lower the sum.
        QTest::newRow("bytes beyond ASCII go unchanged")
            << 0x7E << int(Cmd::Article) << QByteArray("\xC0\x09\xFF")
            << Hex("01 27 7E 6B C0 09 FF 05 30 32 3D 3D 03");
    }
    // Built, and read back by the printer's decoder.
    void requests() {
        QFETCH(int, sequence);
        QFETCH(int, command);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, frame);
        QCOMPARE(Frame::BuildRequest(quint8(sequence), quint8(command), data), frame);
        Frame::RequestDecoder decoder;
        decoder.Feed(frame);
        const auto step = decoder.Next();
        QCOMPARE(int(step.kind), int(Frame::RequestDecoder::Step::Found));
        QCOMPARE(int(step.request.seq), sequence);
        QCOMPARE(int(step.request.command), command);
        QCOMPARE(step.request.data, data);
        // Nothing may be left over, which shows that the decoder used up the end byte too.
        QVERIFY(decoder.Pending().isEmpty());
    }

    // An answer has a 04 and six status bytes between the data and the 05, so its LEN is 0x2B plus
    // the number of data bytes.
    void answers_data() {
        QTest::addColumn<int>("sequence");
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("no data, zero status, sum 0x9E")
            << 0x20 << int(Cmd::Status) << QByteArray() << Hex("00 00 00 00 00 00")
            << Hex("01 2B 20 4A 04 00 00 00 00 00 00 05 30 30 39 3E 03");
        // LEN is 0x2B + 4 = 0x2F. The status bytes count in the sum as well and add 0x30E to it.
        QTest::newRow("data and status, sum 0x048F")
            << 0x21 << int(Cmd::VatRates) << QByteArray("20,9") << Hex("80 80 88 80 86 80")
            << Hex("01 2F 21 61 32 30 2C 39 04 80 80 88 80 86 80 05 30 34 38 3F 03");
        // The 04 and the status take seven bytes of what LEN can count, so an answer holds 212
        // data bytes where a request holds 219.
        QTest::newRow("212 data bytes, LEN 0xFF, sum 0x3B1A")
            << 0x20 << int(Cmd::Status) << QByteArray(212, 'B') << Hex("80 80 80 80 80 80")
            << Hex("01 FF 20 4A") + QByteArray(212, 'B') +
                   Hex("04 80 80 80 80 80 80 05 33 3B 31 3A 03");
    }
    // Built, and accepted whole by the host's check.
    void answers() {
        QFETCH(int, sequence);
        QFETCH(int, command);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, frame);
        Frame::Status bytes;
        // The copy is as long as the status column, so each row must give exactly the six bytes of
        // a status.
        std::copy(status.begin(), status.end(), bytes.begin());
        QCOMPARE(Frame::BuildAnswer(quint8(sequence), quint8(command), data, bytes), frame);
        // CheckAnswer reports here how many bytes it went through; for a lone frame that is its
        // full size.
        qsizetype used = 0;
        const Frame::AnswerCheck check =
            Frame::CheckAnswer(frame, quint8(sequence), command, &used);
        QCOMPARE(int(check.fault), int(F::None));
        QCOMPARE(used, frame.size());
        QCOMPARE(check.data, data);
        QVERIFY(check.status == bytes);
    }

    // Without the cut, LEN would be 300 + 0x2B = 0x157 and would wrap to 0x57 in its single byte.
    // The data is shortened so that LEN stays at 0xFF.
    void longAnswerDataIsCut() {
        const QByteArray frame = Frame::BuildAnswer(0x20, Cmd::Status, QByteArray(300, 'x'), {});
        QCOMPARE(frame.size(), Frame::AnswerOverhead + Frame::MaxAnswerData);
        QCOMPARE(quint8(frame[1]), quint8(0xFF));
    }

    // Each group of four bits becomes one byte, the highest first, so 0xABCD is sent as 3A 3B 3C
    // 3D.
    void blockCheck_data() {
        QTest::addColumn<quint32>("sum");
        QTest::addColumn<QByteArray>("digits");
        QTest::newRow("0x0093") << 0x0093u << QByteArray("0093");
        QTest::newRow("0xABCD") << 0xABCDu << Hex("3A 3B 3C 3D");
        QTest::newRow("0xEF01") << 0xEF01u << Hex("3E 3F 30 31");
        // Sums wider than 16 bits lose their upper part, so decoding gives back sum & 0xFFFF and
        // not the sum itself.
        QTest::newRow("only the low 16 bits") << 0x12345u << QByteArray("2345");
    }
    void blockCheck() {
        QFETCH(quint32, sum);
        QFETCH(QByteArray, digits);
        const auto encoded = Frame::EncodeBlockCheck(sum);
        // The length is given because the four digits have no terminating zero.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(encoded.data()), 4), digits);
        QCOMPARE(Frame::DecodeBlockCheck(encoded.data()), sum & 0xFFFF);
    }

    // The printer's decoder over a byte stream: what it yields and what it drops, and why.
    void requestDecoder_data() {
        // The number that ends a dropped step is the integer value of Frame::Fault: 1 for noise, 2
        // for a short LEN, 6 for a missing 05, 7 for the block check and 8 for a missing end byte.
        // Reordering that enumeration changes these strings.
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QByteArray>("pending");
        const QByteArray status = Frame::BuildRequest(0x20, Cmd::Status, {});
        const QByteArray logo = Frame::BuildRequest(0x21, Cmd::LogoSwitch, "L1");
        const QString statusFrame = "frame 20 74 ";
        const QString logoFrame = "frame 21 43 4c31";
        QByteArray badCheck = status;
        // Offset 8 is the last check digit, so the frame now claims 0094 while its sum is 0093.
        badCheck[8] = '4';
        QTest::newRow("two frames back to back")
            << status + logo << QStringList{statusFrame, logoFrame} << QByteArray();
        QTest::newRow("noise before the start byte")
            << "AB" + status << QStringList{"dropped 4142 1", statusFrame} << QByteArray();
        // Only the 01 is given up at first, and the rest is searched again, so that a good frame
        // that begins inside a broken one is still found. Here the rest holds no 01 and goes as
        // noise up to the next frame.
        QTest::newRow("bad block check: its start byte dropped, the search goes on")
            << badCheck + status
            << QStringList{"dropped 01 7", "dropped 24204a053030393403 1", statusFrame}
            << QByteArray();
        // LEN 0x23 is one less than the 0x24 of a request without data.
        QTest::newRow("LEN below a request's")
            << Hex("01 23") + status << QStringList{"dropped 01 2", "dropped 23 1", statusFrame}
            << QByteArray();
        // The check digits 0094 fit the sum with 06 in it, so the wrong byte in place of the 05 is
        // the only fault.
        QTest::newRow("no end-of-data byte")
            << Hex("01 24 20 4A 06 30 30 39 34 03")
            << QStringList{"dropped 01 6", "dropped 24204a063030393403 1"} << QByteArray();
        QTest::newRow("no end byte")
            << status.left(9) + 'X' << QStringList{"dropped 01 8", "dropped 24204a053030393358 1"}
            << QByteArray();
        // Seven of the twelve bytes have come: there is no step and no fault, and all seven stay
        // pending.
        QTest::newRow("a frame not yet whole waits")
            << logo.left(7) << QStringList{} << logo.left(7);
    }
    void requestDecoder() {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, steps);
        QFETCH(QByteArray, pending);
        // Whole, and byte by byte as a line brings it: the same steps.
        Frame::RequestDecoder whole;
        whole.Feed(stream);
        QCOMPARE(DecodeAll(whole), steps);
        QCOMPARE(whole.Pending(), pending);
        Frame::RequestDecoder bytewise;
        QStringList seen;
        // The decoder is drained after each byte, so a frame must be reported no matter how its
        // bytes were split between calls.
        for (const char c : stream) {
            bytewise.Feed(QByteArrayView(&c, 1));
            seen << DecodeAll(bytewise);
        }
        QCOMPARE(bytewise.Pending(), pending);
        // Only the frame steps are compared, since noise that arrives byte by byte can be dropped
        // in smaller pieces than when it is fed whole.
        QCOMPARE(seen.filter("frame"), steps.filter("frame"));
    }

    // The host's check, field by field in the order of the line; what a rejected frame delivered
    // before the field that failed.
    void answerCheck_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("hasData");
        QTest::addColumn<bool>("hasStatus");
        const Frame::Status status = {0x80, 0x80, 0x88, 0x80, 0x86, 0x80};
        const QByteArray good = Frame::BuildAnswer(0x20, Cmd::Status, "12,AB", status);
        // This is the length of the data "12,AB". With it the offsets are 4 + n for the 04, 11 + n
        // for the 05, 12 + n to 15 + n for the check digits and 16 + n for the end byte.
        const int n = 5;
        // Changes one byte and leaves the check digits as they were. The sum then no longer fits
        // either, so the expected fault also shows that the earlier field is reported first.
        auto with = [&](int offset, char byte) {
            QByteArray frame = good;
            frame[offset] = byte;
            return frame;
        };
        // LEN 0x3F stands for 0x2B + 20, so the data put between head and tail must be exactly 20
        // bytes.
        const QByteArray head = Hex("01 3F 20 4A");
        const QByteArray tail = Hex("04 00 00 00 00 00 00 05");
        // Head and tail add 0xB2 to the sum. The data adds 19 * 0xAA + 0x9F = 0xD3D, which makes
        // 0xDEF and brings the digits D, E and F into the check.
        const QByteArray sumDef = QByteArray(19, '\xAA') + '\x9F'; // sum 0x0DEF
        const QByteArray sumAbc = QByteArray(19, '\x80') + '\x8A'; // sum 0x0ABC
        QTest::newRow("accepted") << good << int(F::None) << true << true;
        QTest::newRow("noise before the start byte")
            << "xy\x05" + good << int(F::None) << true << true;
        // The first 01 opens a frame that never ends; the 01 of the good answer makes the check
        // start over there.
        QTest::newRow("a second start byte begins anew")
            << Hex("01 2B 20") + "junk" + good << int(F::None) << true << true;
        QTest::newRow("block check 0DEF as 30 3D 3E 3F")
            << head + sumDef + tail + Hex("30 3D 3E 3F 03") << int(F::None) << true << true;
        QTest::newRow("block check 0ABC as 30 3A 3B 3C")
            << head + sumAbc + tail + Hex("30 3A 3B 3C 03") << int(F::None) << true << true;
        // The letters D, E and F are 0x44 to 0x46 and lie outside the digit range 0x30 to 0x3F,
        // although as text they name the right sum.
        QTest::newRow("hexadecimal letters are no digits")
            << head + sumDef + tail + QByteArray("0DEF\x03") << int(F::BadBlockCheck) << true
            << true;
        // Taken by value, the last byte 0x42 would count as 18, and 9 * 16 + 18 = 0xA2 would
        // match. Each digit must therefore be checked for its range, not just the total.
        QTest::newRow("digits beyond 0x3F adding up to the sum (0x00A2 as 30 30 39 42)")
            << Hex("01 2B 20 4A 04 00 00 04 00 00 00 05 30 30 39 42 03") << int(F::BadBlockCheck)
            << true << true;
        QTest::newRow("no start byte") << good.mid(1) << int(F::NoStart) << false << false;
        // 42 is 0x2A, one less than the LEN of an answer without data.
        QTest::newRow("LEN 42") << with(1, '\x2A') << int(F::ShortLength) << false << false;
        QTest::newRow("SEQ") << with(2, '\x21') << int(F::WrongSequence) << false << false;
        QTest::newRow("CMD") << with(3, '\x4B') << int(F::WrongCommand) << false << false;
        // The end of the data follows from LEN, so the data is delivered even though the byte
        // after it is wrong; the status is not.
        QTest::newRow("no separator")
            << with(4 + n, '\x06') << int(F::NoSeparator) << true << false;
        QTest::newRow("no end of status")
            << with(11 + n, '\x06') << int(F::NoEndOfData) << true << true;
        QTest::newRow("bad block check")
            << with(15 + n, char(good.at(15 + n) + 1)) << int(F::BadBlockCheck) << true << true;
        // The end byte stands where the fourth digit belongs, and the sum does not match, so the
        // block check fails before the end byte is looked at.
        QTest::newRow("end byte inside the block check")
            << good.left(15 + n) + '\x03' << int(F::BadBlockCheck) << true << true;
        QTest::newRow("a byte between block check and end byte")
            << good.left(16 + n) + "X\x03" << int(F::NoEnd) << true << true;
        // The end byte stored as 0 reads as the digit 0xD0: with a sum to match, a frame one
        // byte short would pass the block check.
        QTest::newRow("end byte in place of the last digit, the sum matching")
            << Hex("01 2C 20 4A 41 04 00 00 00 00 00 00 05 30 30 31 03") << int(F::NoEnd) << true
            << true;
        // All four digits are right here, so the fault is the missing end byte; the 03 that comes
        // three bytes later does not make up for it.
        QTest::newRow("a 0 byte in place of the end byte, the end byte later")
            << good.left(16 + n) + QByteArray(3, '\0') + '\x03' << int(F::NoEnd) << true << true;
    }
    void answerCheck() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, fault);
        QFETCH(bool, hasData);
        QFETCH(bool, hasStatus);
        const Frame::AnswerCheck check = Frame::CheckAnswer(bytes, 0x20, Cmd::Status);
        QCOMPARE(int(check.fault), fault);
        QCOMPARE(check.hasData, hasData);
        QCOMPARE(check.hasStatus, hasStatus);
        // The rows built from head and tail carry other data, so the content is compared only
        // where the stream holds "12,AB".
        if (hasData && bytes.contains("12,AB"))
            QCOMPARE(check.data, QByteArray("12,AB"));
    }

    // The collector ends at the end byte, at the limit, or after as many bytes as the limit
    // whatever start bytes came among them.
    void collectorEnds_data() {
        // The column taken counts the bytes handed over up to and including the one that ended the
        // collection.
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("taken");
        QTest::addColumn<int>("step");
        const QByteArray good = Frame::BuildAnswer(0x20, Cmd::Status, "", {});
        // The bytes of "more" must not be taken, since they come after the end byte.
        QTest::newRow("end byte") << good + "more" << 100 << int(good.size())
                                  << int(Frame::AnswerCollector::Step::Complete);
        QTest::newRow("limit without a start byte")
            << QByteArray(50, 'x') << 20 << 20 << int(Frame::AnswerCollector::Step::Full);
        // A start byte begins the frame anew but must not restart the count towards the limit;
        // otherwise a line that repeats 01 every three bytes would never fill the collector.
        QTest::newRow("start bytes babbled") << QByteArray("\x01xy").repeated(40) << 20 << 20
                                             << int(Frame::AnswerCollector::Step::Full);
    }
    void collectorEnds() {
        QFETCH(QByteArray, stream);
        QFETCH(int, limit);
        QFETCH(int, taken);
        QFETCH(int, step);
        Frame::AnswerCollector collector;
        collector.Begin(limit);
        int count = 0;
        // More is the starting value, so a collector that never ends leaves it in place and fails
        // the comparison of the step.
        auto last = Frame::AnswerCollector::Step::More;
        for (const char c : stream) {
            ++count;
            last = collector.Take(quint8(c));
            if (last != Frame::AnswerCollector::Step::More)
                break;
        }
        QCOMPARE(int(last), step);
        QCOMPARE(count, taken);
    }
};

// The codec needs no window system, so this main() creates only a QCoreApplication and the test
// runs without a display.
QTEST_GUILESS_MAIN(FrameCodecTest)
#include "frame_codec_test.moc"
