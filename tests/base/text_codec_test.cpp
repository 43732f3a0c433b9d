// Windows-1251 conversion.

#include "base/text_codec.h"

#include <QTest>

class TextCodecTest : public QObject {
    Q_OBJECT

private slots:
    void toCp1251_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ok");
        QTest::newRow("ASCII") << "L1,A" << QByteArray("L1,A") << true;
        QTest::newRow("Cyrillic") << QString::fromUtf8("Привет Ёё")
                                  << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2 \xA8\xB8") << true;
        QTest::newRow("euro sign has a form")
            << QString::fromUtf8("1€") << QByteArray("1\x88") << true;
        QTest::newRow("no form becomes ?")
            << QString::fromUtf8("a中b😀c") << QByteArray("a?b?c") << false;
        // Half a surrogate pair is a character with no form, wherever it stands.
        QTest::newRow("lone high surrogate at the end")
            << QStringView(u"a\xD8D6").toString() << QByteArray("a?") << false;
        QTest::newRow("lone high surrogate before NUL")
            << QStringView(u"\xD8D6\0b", 3).toString() << QByteArray("?\0b", 3) << false;
        QTest::newRow("lone low surrogate")
            << QString(QChar(0xDC00)) + u'a' << QByteArray("?a") << false;
        // The control the converter pairs with the undefined byte 0x98 does not come back.
        QTest::newRow("U+0098 has no form")
            << QString(QChar(0x0098)) + u'a' << QByteArray("?a") << false;
    }
    void toCp1251() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ok);
        bool converted = !ok;
        QCOMPARE(ToCp1251(text, &converted), bytes);
        QCOMPARE(converted, ok);
        if (ok)
            QCOMPARE(FromCp1251(bytes), text);
    }

    // What is shown of bytes from the printer: 0x98, which Windows-1251 leaves undefined, shows
    // as the replacement character instead of an invisible control.
    void fromCp1251_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("undefined 0x98") << QByteArray("a\x98z") << QString::fromUtf8("a\uFFFDz");
        QTest::newRow("neighbours 0x97 and 0x99")
            << QByteArray("\x97\x99") << QString::fromUtf8("\u2014\u2122");
    }
    void fromCp1251() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QCOMPARE(FromCp1251(bytes), shown);
    }
};

QTEST_APPLESS_MAIN(TextCodecTest)

#include "text_codec_test.moc"
