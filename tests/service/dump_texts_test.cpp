// The dump window's texts: request, answer reading and the dump line.

#include "service/dump_texts.h"

#include <QTest>

// The texts are tested without a printer or a window: the rows supply the hex digits a printer
// would send, and the results are compared character by character.
class DumpTextsTest : public QObject {
    Q_OBJECT
private slots:
    void dumpLine_data() {
        QTest::addColumn<quint32>("address");
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<QString>("line");
        // A line is the address in five hex digits, two blanks, 16 pairs parted by blanks, two
        // blanks and 16 characters: 5 + 2 + 47 + 2 + 16 = 72.
        QTest::newRow("example") << quint32(0x40) << QByteArray("48656C6C6F000A207E2D41424344451F")
                                 << QStringLiteral("00040  48 65 6C 6C 6F 00 0A 20 7E 2D 41 42 43 "
                                                   "44 45 1F  Hello.. ~-ABCDE.");
        // 0x1F a full stop, 0x20 a blank, 0x7F and 0x80..0xFF as their Windows-1251 characters;
        // lower-case digits stay as the printer sent them.
        QTest::newRow("byte classes, lower case")
            << quint32(0x4FFF0) << QByteArray("1f207f80c0ffa8b800019a9dadb9e0ee")
            << QStringLiteral("4FFF0  1f 20 7f 80 c0 ff a8 b8 00 01 9a 9d ad b9 e0 ee  . ") +
                   QChar(0x7F) + QString::fromUtf8("ЂАяЁё..љќ") + QChar(0xAD) +
                   QString::fromUtf8("№ао");
        QTest::newRow("address zero, all zero")
            << quint32(0) << QByteArray(32, '0')
            << QStringLiteral("00000  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  "
                              "................");
    }
    void dumpLine() {
        QFETCH(quint32, address);
        QFETCH(QByteArray, hex);
        QFETCH(QString, line);
        const QByteArray bytes = QByteArray::fromHex(hex);
        // FormatDumpLine gets two bare pointers and no length, so a row with too few digits must
        // stop here before it is read past its end.
        QCOMPARE(bytes.size(), 16);
        // The digits are passed as well as the bytes, since the bytes alone could not tell whether
        // the printer sent 1f or 1F.
        const QString formatted = FormatDumpLine(
            address, hex.constData(), reinterpret_cast<const quint8*>(bytes.constData()));
        QCOMPARE(formatted.size(), DumpLineLength);
        QCOMPARE(formatted, line);
    }

    void requestText_data() {
        QTest::addColumn<quint32>("address");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("block 0") << quint32(0) << QByteArray("00000,64");
        // The address is hexadecimal but the length after the comma is decimal: block 1 starts at
        // 0x40, which is 64.
        QTest::newRow("block 1") << quint32(0x40) << QByteArray("00040,64");
        QTest::newRow("last fiscal") << quint32(0x4FFC0) << QByteArray("4FFC0,64");
        QTest::newRow("last code") << quint32(0x1FFC0) << QByteArray("1FFC0,64");
    }
    void requestText() {
        QFETCH(quint32, address);
        QFETCH(QByteArray, text);
        QCOMPARE(DumpRequestText(address), text);
    }

    void blockAnswer_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("read");
        QByteArray upper;
        // The values run from 0xC0 to 0xFF. Each needs two digits, which matters because number()
        // adds no leading zero, and all 64 differ, so a misplaced byte shows.
        for (int k = 0; k < 64; ++k)
            upper += QByteArray::number(0xC0 + k % 64, 16).toUpper();
        QTest::newRow("128 upper-case digits") << upper << true;
        QTest::newRow("lower case") << upper.toLower() << true;
        QTest::newRow("more than 128: the rest is not read") << upper + "ZZ" << true;
        QTest::newRow("127 digits") << upper.left(127) << false;
        QTest::newRow("empty") << QByteArray() << false;
        // The 63 pairs before the bad one are valid, yet none of them may be stored: a block is
        // taken whole or not at all.
        QTest::newRow("a G in the last pair") << upper.left(127) + "G" << false;
        QTest::newRow("a blank in the first pair") << " " + upper.mid(1) << false;
        QTest::newRow("a sign") << "-" + upper.mid(1) << false;
    }
    void blockAnswer() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, read);
        quint8 out[64];
        // 0x5A is not among the values sent, so an untouched byte cannot be mistaken for a stored
        // one.
        std::fill(std::begin(out), std::end(out), quint8(0x5A));
        QCOMPARE(ReadDumpBlock(answer, out), read);
        const QByteArray got(reinterpret_cast<const char*>(out), 64);
        // Bytes the printer did not send are never stored.
        QCOMPARE(got, read ? QByteArray::fromHex(answer.left(128)) : QByteArray(64, 0x5A));
    }
};

QTEST_GUILESS_MAIN(DumpTextsTest)
#include "dump_texts_test.moc"
