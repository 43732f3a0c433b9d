/*
 * Checks, table by table, how numbers are read out of byte text and written back as text of a
 * minimum width. The lenient readers take the number that starts the text and fall back to zero or
 * to a limit, while the strict ones report success and refuse what does not fit. Qt Test pairs a
 * slot with the one of the same name ending in _data: that one fills the rows, then the test runs
 * once per row and fetches the columns by name. A column renamed in one of the two must be renamed
 * in the other. No state passes from one test to another.
 */
#include "base/readings.h"

#include <QTest>

#include <climits>
#include <cmath>
#include <limits>

class ReadingsTest : public QObject {
    Q_OBJECT
private slots:
    // The reading skips blanks, takes one sign and stops at the first byte that is not a digit, so
    // " \t-7x" gives -7. A blank between sign and digits ends it before any digit, and without
    // digits the result is 0.
    void readInteger_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("header text") << QByteArray("PLU") << 0;
        QTest::newRow("leading zeros") << QByteArray("00012") << 12;
        QTest::newRow("blanks, sign, tail") << QByteArray(" \t-7x") << -7;
        QTest::newRow("plus sign") << QByteArray("+3") << 3;
        QTest::newRow("sign alone") << QByteArray("-") << 0;
        QTest::newRow("blank after sign") << QByteArray("- 3") << 0;
        QTest::newRow("decimal stops at point") << QByteArray("1.9") << 1;
        QTest::newRow("largest") << QByteArray("2147483647") << std::numeric_limits<int>::max();
        // Eleven nines exceed the int range, whose top is 2147483647, so the result stays at the
        // limit instead of wrapping round.
        QTest::newRow("too large saturates")
            << QByteArray("99999999999") << std::numeric_limits<int>::max();
        QTest::newRow("smallest") << QByteArray("-2147483648") << std::numeric_limits<int>::min();
        QTest::newRow("too small saturates")
            << QByteArray("-99999999999") << std::numeric_limits<int>::min();
    }
    void readInteger() {
        QFETCH(QByteArray, text);
        QFETCH(int, value);
        QCOMPARE(ReadInteger(text), value);
    }

    // The digit loop under every reading of whole numbers.
    void readDigits_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<qint64>("value");
        // How many digit bytes were passed over, which is also where the tail begins: 4 for "9600
        // baud".
        QTest::addColumn<int>("digits");
        QTest::newRow("none") << QByteArray("x1") << qint64(100) << qint64(0) << 0;
        QTest::newRow("leading digits")
            << QByteArray("9600 baud") << qint64(1 << 30) << qint64(9600) << 4;
        QTest::newRow("no blanks, no sign") << QByteArray(" 5") << qint64(100) << qint64(0) << 0;
        // The value stops at 1000 but the count runs on to 6, so a caller can still step over the
        // whole number.
        QTest::newRow("saturates at the limit")
            << QByteArray("123456") << qint64(1000) << qint64(1000) << 6;
        QTest::newRow("small limit") << QByteArray("7") << qint64(5) << qint64(5) << 1;
        // Forty nines would overflow qint64, so the limit has to take hold before the next digit
        // is multiplied in.
        QTest::newRow("beyond 64 bits")
            << QByteArray(40, '9') << qint64(LLONG_MAX) << qint64(LLONG_MAX) << 40;
    }
    void readDigits() {
        QFETCH(QByteArray, text);
        QFETCH(qint64, limit);
        QFETCH(qint64, value);
        QFETCH(int, digits);
        // Starting from -1 makes a call that leaves the count unwritten fail, even in the rows
        // that expect 0 digits.
        qsizetype count = -1;
        QCOMPARE(ReadDigits(text, limit, &count), value);
        QCOMPARE(count, qsizetype(digits));
    }

    // Here the whole text must be digits and the value at most max: 135 passes a maximum of 135,
    // 136 does not. An empty text, a sign or a tail is a refusal, not a partial reading.
    void readWholeNumber_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("max");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");
        QTest::newRow("plain") << QByteArray("135") << qint64(135) << true << qint64(135);
        QTest::newRow("above max") << QByteArray("136") << qint64(135) << false << qint64(0);
        // Size is judged by value, not by length: ten characters pass a maximum of 999.
        QTest::newRow("leading zeros")
            << QByteArray("0000000074") << qint64(999) << true << qint64(74);
        QTest::newRow("empty") << QByteArray() << qint64(9) << false << qint64(0);
        QTest::newRow("tail") << QByteArray("74abc") << qint64(999) << false << qint64(0);
        QTest::newRow("sign") << QByteArray("+7") << qint64(9) << false << qint64(0);
        QTest::newRow("huge") << QByteArray(30, '9') << qint64(999999999) << false << qint64(0);
        // No qint64 lies above this maximum, so hitting it exactly must still count as a success
        // and not as an overflow.
        QTest::newRow("largest max")
            << QByteArray("9223372036854775807") << qint64(LLONG_MAX) << true << qint64(LLONG_MAX);
    }
    void readWholeNumber() {
        QFETCH(QByteArray, text);
        QFETCH(qint64, max);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        qint64 read = 0;
        QCOMPARE(ReadWholeNumber(text, max, read), ok);
        QCOMPARE(read, value);
    }

    // The position is both input and output: after a success it stands just behind the last digit,
    // after a refusal it is where it was. In ",\t -42x" the reading starts at 1, passes two
    // blanks, the sign and two digits, and ends at 6, on the x.
    void takeWholeNumber_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("at");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<int>("after");
        QTest::newRow("plain") << QByteArray("135,7") << 0 << true << qint64(135) << 3;
        QTest::newRow("from inside") << QByteArray("R135") << 1 << true << qint64(135) << 4;
        QTest::newRow("blanks and sign") << QByteArray(",\t -42x") << 1 << true << qint64(-42) << 6;
        QTest::newRow("plus") << QByteArray("+7") << 0 << true << qint64(7) << 2;
        // The sign is not consumed when no digit follows it; the position stays at 0.
        QTest::newRow("sign alone") << QByteArray("-,5") << 0 << false << qint64(0) << 0;
        QTest::newRow("no digit") << QByteArray("  ,5") << 0 << false << qint64(0) << 0;
        QTest::newRow("at the end") << QByteArray("12") << 2 << false << qint64(0) << 2;
        // A start beyond the text is refused and the position left at 5, not pulled back to the
        // end.
        QTest::newRow("past the end") << QByteArray("12") << 5 << false << qint64(0) << 5;
        // Eighteen nines fit in a qint64, nineteen do not. Zeros in front do not count towards
        // this: five of them and eighteen nines are accepted, and the position moves by all 23.
        QTest::newRow("18 digits")
            << QByteArray(18, '9') << 0 << true << qint64(999999999999999999) << 18;
        QTest::newRow("19 digits") << QByteArray(19, '9') << 0 << false << qint64(0) << 0;
        QTest::newRow("leading zeros aside") << (QByteArray(5, '0') + QByteArray(18, '9')) << 0
                                             << true << qint64(999999999999999999) << 23;
        QTest::newRow("far too long") << QByteArray(40, '9') << 0 << false << qint64(0) << 0;
    }
    void takeWholeNumber() {
        QFETCH(QByteArray, text);
        QFETCH(int, at);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        QFETCH(int, after);
        qsizetype position = at;
        qint64 read = 0;
        QCOMPARE(TakeWholeNumber(text, position, read), ok);
        QCOMPARE(read, value);
        QCOMPARE(position, qsizetype(after));
    }

    void readDecimal_data() {
        const double inf = std::numeric_limits<double>::infinity();
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("empty") << QByteArray() << 0.0;
        QTest::newRow("plain") << QByteArray("12.50") << 12.5;
        QTest::newRow("exponent") << QByteArray("1e2") << 100.0;
        QTest::newRow("negative exponent") << QByteArray("25E-2") << 0.25;
        // An exponent counts only when it has digits; otherwise the number ends before the e and
        // keeps its value.
        QTest::newRow("exponent without digits") << QByteArray("1e") << 1.0;
        QTest::newRow("exponent sign without digits") << QByteArray("1e+x") << 1.0;
        QTest::newRow("no integer part") << QByteArray(".5") << 0.5;
        QTest::newRow("no fraction") << QByteArray("5.") << 5.0;
        QTest::newRow("signed fraction") << QByteArray("-.5") << -0.5;
        QTest::newRow("plus sign") << QByteArray("+3") << 3.0;
        QTest::newRow("sign alone") << QByteArray("-") << 0.0;
        QTest::newRow("point alone") << QByteArray(".") << 0.0;
        QTest::newRow("text") << QByteArray("abc") << 0.0;
        QTest::newRow("decimal comma stops") << QByteArray("12,50") << 12.0;
        QTest::newRow("blanks and tail") << QByteArray("  2.5kg") << 2.5;
        // The C library's strtod would accept both this word and hexadecimal. Here the word gives
        // 0, and "0x10" ends at the x after its first zero.
        QTest::newRow("infinity word is not a number") << QByteArray("inf") << 0.0;
        QTest::newRow("hex is not read") << QByteArray("0x10") << 0.0;
        QTest::newRow("overflow") << QByteArray("1e400") << inf;
        QTest::newRow("negative overflow") << QByteArray("-1e400") << -inf;
        QTest::newRow("long overflow") << QByteArray(400, '9') << inf;
        QTest::newRow("underflow") << QByteArray("1e-400") << 0.0;
        QTest::newRow("long underflow") << "0." + QByteArray(400, '0') + "1" << 0.0;
        QTest::newRow("digits with large exponent below one")
            << "0." + QByteArray(400, '0') + "1e300" << 0.0;
    }
    void readDecimal() {
        QFETCH(QByteArray, text);
        QFETCH(double, value);
        // QCOMPARE allows doubles a small relative difference, which shrinks to nothing at zero:
        // the rows expecting 0.0 need a true zero.
        QCOMPARE(ReadDecimal(text), value);
    }

    // The fraction is cut towards zero, so -2.9 gives -2 and not -3. Values outside int,
    // infinities included, become the nearest limit, since converting them directly is undefined
    // in C++.
    void readTruncating_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("whole") << QByteArray("7") << 7;
        QTest::newRow("2.9") << QByteArray("2.9") << 2;
        QTest::newRow("-2.9") << QByteArray("-2.9") << -2;
        QTest::newRow("text") << QByteArray("abc") << 0;
        QTest::newRow("too large") << QByteArray("1e10") << std::numeric_limits<int>::max();
        QTest::newRow("too small") << QByteArray("-1e400") << std::numeric_limits<int>::min();
    }
    void readTruncating() {
        QFETCH(QByteArray, text);
        QFETCH(int, value);
        QCOMPARE(ReadTruncating(text), value);
    }

    // The width is a minimum that counts the point and decimals: 0.99 at width 5 gets one blank in
    // front, and longer text is never cut.
    void formatFixed_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("precision");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("price") << 12.5 << 4 << 2 << QByteArray("12.50");
        QTest::newRow("padded") << 0.99 << 5 << 2 << QByteArray(" 0.99");
        QTest::newRow("quantity") << 0.0 << 5 << 3 << QByteArray("0.000");
        // The double nearest 0.005 lies slightly above it and rounds up; the one nearest 2.675
        // lies slightly below and rounds down to 2.67.
        QTest::newRow("rounds half up above") << 0.005 << 4 << 2 << QByteArray("0.01");
        QTest::newRow("rounds the binary value") << 2.675 << 4 << 2 << QByteArray("2.67");
        // Near 131072 single precision moves in steps of 1/64, so 131072.01 becomes 131072.015625
        // and prints as .02.
        QTest::newRow("single precision step")
            << SinglePrecision(131072.01) << 4 << 2 << QByteArray("131072.02");
        QTest::newRow("negative zero") << -0.0 << 4 << 2 << QByteArray("-0.00");
        QTest::newRow("single overflow") << SinglePrecision(1e39) << 4 << 2 << QByteArray(" inf");
        QTest::newRow("huge") << 1e20 << 4 << 2 << QByteArray("100000000000000000000.00");
    }
    void formatFixed() {
        QFETCH(double, value);
        QFETCH(int, width);
        QFETCH(int, precision);
        QFETCH(QByteArray, text);
        QCOMPARE(FormatFixed(value, width, precision), text);
    }

    void formatFixedLargest() {
        const QByteArray text = FormatFixed(std::numeric_limits<double>::max(), 4, 2);
        // The largest double has 309 digits before the point; the point and two decimals make 312,
        // so the text needs room far beyond the requested width.
        QCOMPARE(text.size(), 309 + 3);
        QVERIFY(text.startsWith("17976931348623157"));
        QVERIFY(text.endsWith(".00"));
    }

    void formatZeroPadded_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("short") << 12 << QByteArray("00012");
        QTest::newRow("zero") << 0 << QByteArray("00000");
        QTest::newRow("six digits") << 123456 << QByteArray("123456");
        // The sign takes one of the five places, leaving four for digits. The smallest int has no
        // positive counterpart in int, so its sign cannot simply be dropped by negating it.
        QTest::newRow("negative") << -12 << QByteArray("-0012");
        QTest::newRow("smallest") << std::numeric_limits<int>::min() << QByteArray("-2147483648");
    }
    void formatZeroPadded() {
        QFETCH(int, value);
        QFETCH(QByteArray, text);
        QCOMPARE(FormatZeroPadded(value, 5), text);
    }
};

QTEST_APPLESS_MAIN(ReadingsTest)

#include "readings_test.moc"
