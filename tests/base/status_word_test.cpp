// The status word: mapping of the six status bytes and the layout rows.

#include "base/status_word.h"
#include "support/frames.h"

#include <QTest>
#include <cstring>

// The mapping is tested in both directions, from status bytes to word and back. Two tests walk the
// layout table itself, so a row added there is checked without a change here.
class StatusWordTest : public QObject {
    Q_OBJECT

private slots:
    // Row names give byte and bit, both counted from 0. In "5.4 and 5.5" the last byte is 0x30,
    // its bits 4 and 5, and the word gets bits 14 and 15.
    void mapping_data() {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<quint32>("before");
        QTest::addColumn<quint32>("after");
        QTest::newRow("nothing set") << Hex("00 00 00 00 00 00") << 0u << 0u;
        QTest::newRow("0.3 display disconnected") << Hex("08 00 00 00 00 00") << 0u << (1u << 24);
        QTest::newRow("1.1 command not permitted") << Hex("00 02 00 00 00 00") << 0u << (1u << 5);
        QTest::newRow("2.2 and 2.4, journal")
            << Hex("00 00 14 00 00 00") << 0u << ((1u << 3) | (1u << 7));
        QTest::newRow("5.4 and 5.5") << Hex("00 00 00 00 00 30") << 0u << ((1u << 15) | (1u << 14));
        QTest::newRow("bits 6 and 7 ignored") << Hex("C0 C0 C0 C0 C0 C0") << 0u << 0u;
        QTest::newRow("fourth byte ignored") << Hex("00 00 00 FF 00 00") << 0u << 0u;
        QTest::newRow("0.4, 1.3, 4.1 unmapped") << Hex("10 08 00 00 02 00") << 0u << 0u;
        QTest::newRow("1.2, 4.2, 5.2 without boxes")
            << Hex("00 04 00 00 04 04") << 0u << ((1u << 6) | (1u << 13) | (1u << 19));
        // 0x3F sets the six usable bits of each byte. Without the fourth byte that makes 30, less
        // the three unmapped ones: 27, the number of bits set in 0x637FFFFF.
        QTest::newRow("every mapped bit") << Hex("3F 3F 3F 3F 3F 3F") << 0u << 0x637FFFFFu;
        // Bits already in the word survive a status with nothing set, so clearing old ones is left
        // to the caller.
        QTest::newRow("only adds") << Hex("00 00 00 00 00 00") << 0x80000400u << 0x80000400u;
    }
    void mapping() {
        QFETCH(QByteArray, status);
        QFETCH(quint32, before);
        QFETCH(quint32, after);
        quint8 bytes[6];
        // Copies exactly six bytes, so a row's status must not be shorter.
        std::memcpy(bytes, status.constData(), 6);
        QCOMPARE(MapStatusBytes(bytes, before), after);
    }

    // A printer sets the status bits of a word's printer bits the way the host reads them.
    void statusBytesOfEveryBit() {
        // One bit at a time, there and back: two rows sharing a flag or a place would break the
        // round trip.
        for (const StatusBitInfo& row : StatusLayout()) {
            std::array<quint8, 6> expected{};
            expected[size_t(row.byteIndex)] = quint8(1u << row.bitIndex);
            QVERIFY(StatusBytesOf(row.flag) == expected);
            QCOMPARE(MapStatusBytes(expected, 0), row.flag);
        }
        // These three bits have no place in the status bytes, so even together they give six
        // zeros.
        QVERIFY(StatusBytesOf(ProtocolErrorBit | NoResponseBit | PortNotOpenBit) ==
                (std::array<quint8, 6>{}));
    }

    // Each box is named after its status byte and bit; the rows without a box are 1.2, 4.2, 5.2.
    void boxesMatchTheirBits() {
        QStringList boxless;
        for (const StatusBitInfo& row : StatusLayout()) {
            const QString place = QStringLiteral("%1.%2").arg(row.byteIndex).arg(row.bitIndex);
            // A row without a box must have no caption either.
            if (row.boxName[0] == '\0') {
                boxless << place;
                QCOMPARE(row.caption[0], '\0');
            } else {
                QCOMPARE(QString(row.boxName),
                         QStringLiteral("Status%1%2").arg(row.byteIndex).arg(row.bitIndex));
            }
        }
        QCOMPARE(boxless, (QStringList{"1.2", "4.2", "5.2"}));
    }

    void printerErrorCaptions_data() {
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<QString>("captions");
        using namespace StatusBit;
        QTest::newRow("none") << 0u << QString();
        QTest::newRow("not an error bit") << (RamReset | CoverOpen) << QString();
        QTest::newRow("link failures are not the printer's") << LinkFailureMask << QString();
        QTest::newRow("one") << CommandNotPermitted << QString("Command not permited");
        // The order comes from the layout, not from how the flags are combined, and the link bit
        // among them adds no text or stray comma.
        QTest::newRow("all, in layout order")
            << (CommandNotPermitted | SyntaxError | InvalidCommand | NoResponseBit)
            << QString("Syntax error, Invalid command, Command not permited");
    }
    void printerErrorCaptions() {
        QFETCH(quint32, flags);
        QFETCH(QString, captions);
        QCOMPARE(PrinterErrorCaptions(flags), captions);
    }
};

QTEST_APPLESS_MAIN(StatusWordTest)

#include "status_word_test.moc"
