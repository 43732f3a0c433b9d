/*
 * Turns text into numbers and numbers into text without consulting the locale. The readings work
 * in layers: SkipBlanksAndSign steps over the lead-in, ReadDigits gathers digits under a
 * saturating limit, and the integer readings differ in the limit they pass and in what they
 * refuse. ReadDecimal marks out the number itself, leaves the conversion to std::from_chars and
 * turns to OutOfRangeValue when the result does not fit; ReadTruncating builds on it. The
 * functions share no state.
 */
#include "base/readings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal text (digits, optional point and fraction, optional exponent, no sign) that does not
// fit a double: beyond the largest value it reads as infinity, below the smallest as zero, as
// strtod does. Decided by the power of ten of its first non-zero digit.
double OutOfRangeValue(const char* p, const char* end) {
    // The power of ten of the first non-zero digit: "123e400" gives 2 + 400 = 402 and so infinity,
    // "0.001e-400" gives -3 - 400 = -403 and so zero.
    qint64 order = 0;
    bool seenPoint = false;
    bool seenNonZero = false;
    for (; p < end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            seenPoint = true;
        } else if (!seenNonZero) {
            if (*p != '0') {
                seenNonZero = true;
                if (seenPoint)
                    --order;
            } else if (seenPoint) {
                --order;
            }
        } else if (!seenPoint) {
            ++order;
        }
    }
    if (p < end) {
        ++p;
        const bool negative = p < end && *p == '-';
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        qint64 exponent = 0;
        // The cap keeps an exponent of any length from overflowing; the sign of the sum still
        // decides the result.
        for (; p < end && IsDigit(*p); ++p)
            exponent = std::min<qint64>(exponent * 10 + (*p - '0'), 1'000'000'000);
        order += negative ? -exponent : exponent;
    }
    // The sign is enough, since a value that does not fit a double lies far from 1 on either side.
    return order < 0 ? 0.0 : std::numeric_limits<double>::infinity();
}

// Skips leading blanks and an optional sign.
const char* SkipBlanksAndSign(const char* p, const char* end, bool& negative) {
    while (p < end && IsBlank(*p))
        ++p;
    negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    return p;
}

} // namespace

qint64 ReadDigits(QByteArrayView text, qint64 limit, qsizetype* count) {
    qint64 value = 0;
    qsizetype digits = 0;
    for (; digits < text.size() && IsDigit(text[digits]); ++digits) {
        const int digit = text[digits] - '0';
        // Testing value against limit / 10 first keeps value * 10 from overflowing. With limit
        // 2147483647, value 214748364 and digit 8, 2147483640 exceeds 2147483639 and the result
        // becomes the limit. It stays there while the loop goes on, so the count covers the digits
        // beyond it too.
        value = value > limit / 10 || value * 10 > limit - digit ? limit : value * 10 + digit;
    }
    if (count)
        *count = digits;
    return value;
}

bool ReadWholeNumber(QByteArrayView text, qint64 max, qint64& value) {
    qsizetype digits = 0;
    // One beyond max tells a number that is too large (max itself stays readable).
    const qint64 read =
        ReadDigits(text, max < std::numeric_limits<qint64>::max() ? max + 1 : max, &digits);
    // The count must equal the size, which refuses an empty text and any trailing character. With
    // max 255, "999" saturates at 256 and is refused; value is then left untouched.
    if (digits == 0 || digits != text.size() || read > max)
        return false;
    value = read;
    return true;
}

bool TakeWholeNumber(const QByteArray& text, qsizetype& at, qint64& value) {
    if (at < 0 || at > text.size())
        return false;
    const char* const end = text.constData() + text.size();
    bool negative = false;
    const char* p = SkipBlanksAndSign(text.constData() + at, end, negative);
    constexpr qint64 limit = 999'999'999'999'999'999;
    qsizetype digits = 0;
    // Saturating one above the limit makes a longer number show up as read > limit, while leading
    // zeros do not count against it.
    const qint64 read = ReadDigits(QByteArrayView(p, end - p), limit + 1, &digits);
    if (digits == 0 || read > limit)
        return false;
    value = negative ? -read : read;
    // Both outputs change only on success. For " -12;" read from 0, p stands at index 2 with two
    // digits, so `at` becomes 4, the semicolon.
    at = (p - text.constData()) + digits;
    return true;
}

// After TakeWholeNumber has failed, this tells a number that is too long from no number at all.
bool WholeNumberStartsAt(const QByteArray& text, qsizetype at) {
    if (at < 0 || at >= text.size())
        return false;
    const char* const end = text.constData() + text.size();
    bool negative = false;
    const char* p = SkipBlanksAndSign(text.constData() + at, end, negative);
    return p < end && IsDigit(*p);
}

qint32 ReadInteger(const QByteArray& text) {
    const char* const end = text.constData() + text.size();
    bool negative = false;
    const char* p = SkipBlanksAndSign(text.constData(), end, negative);
    // The negative side reaches one further, so "-2147483648" reads exactly; working in 64 bits
    // lets that magnitude be held and negated before the narrowing.
    const qint64 limit = negative ? qint64(std::numeric_limits<qint32>::max()) + 1
                                  : std::numeric_limits<qint32>::max();
    const qint64 value = ReadDigits(QByteArrayView(p, end - p), limit);
    return qint32(negative ? -value : value);
}

double ReadDecimal(const QByteArray& text) {
    const char* const end = text.constData() + text.size();
    bool negative = false;
    const char* p = SkipBlanksAndSign(text.constData(), end, negative);
    // Take the longest prefix of the form digits [. digits] [e [sign] digits].
    const char* start = p;
    const char* q = p;
    int mantissaDigits = 0;
    while (q < end && IsDigit(*q)) {
        ++q;
        ++mantissaDigits;
    }
    if (q < end && *q == '.') {
        ++q;
        while (q < end && IsDigit(*q)) {
            ++q;
            ++mantissaDigits;
        }
    }
    // Digits on either side of the point will do, so "5." and ".5" both read, but a lone point
    // gives 0.
    if (mantissaDigits == 0)
        return 0.0;
    // The exponent is taken only if at least one digit follows it; otherwise q stays before the
    // letter, and "12e+" reads as 12.
    if (q < end && (*q == 'e' || *q == 'E')) {
        const char* e = q + 1;
        if (e < end && (*e == '+' || *e == '-'))
            ++e;
        if (e < end && IsDigit(*e)) {
            while (e < end && IsDigit(*e))
                ++e;
            q = e;
        }
    }
    double value = 0.0;
    // The sign was stripped beforehand because from_chars does not accept a leading plus. It
    // leaves value unchanged on a range error, hence the separate decision between infinity and
    // zero.
    const auto result = std::from_chars(start, q, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        value = OutOfRangeValue(start, q);
    else if (result.ec != std::errc())
        value = 0.0;
    return negative ? -value : value;
}

qint32 ReadTruncating(const QByteArray& text) {
    const double v = std::trunc(ReadDecimal(text));
    if (std::isnan(v))
        return 0;
    // The limits are tested before the cast, as converting a double outside the range of the
    // integer, infinity included, is undefined behaviour.
    if (v >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (v <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return qint32(v);
}

// The round trip through float drops the digits it cannot hold: 0.1 comes back as about
// 0.1000000015.
double SinglePrecision(double value) {
    return double(float(value));
}

QByteArray FormatFixed(double value, int width, int precision) {
    // The largest double has 309 integer digits; with a sign, a point and at most 60 decimals the
    // text always fits.
    char buf[400];
    // The clamp is what bounds the text: 1 + 309 + 1 + 60 = 371 characters, within the 400 of buf.
    precision = std::clamp(precision, 0, 60);
    QByteArray out;
    if (std::isinf(value)) {
        out = value < 0 ? "-inf" : "inf";
    } else if (std::isnan(value)) {
        out = std::signbit(value) ? "-nan" : "nan";
    } else {
        const auto r =
            std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
        if (r.ec == std::errc())
            out = QByteArray(buf, int(r.ptr - buf));
    }
    // Infinity and NaN are padded as well, and a longer text is never cut. 3.14159 with width 8
    // and precision 2 gives four blanks and "3.14".
    if (out.size() < width)
        out.prepend(QByteArray(width - out.size(), ' '));
    return out;
}

QByteArray FormatZeroPadded(qint32 value, int width) {
    // Widened before qAbs, since the magnitude of the lowest 32-bit value does not fit 32 bits.
    // The zeros go between sign and digits: -5 at width 4 becomes "-005".
    QByteArray digits = QByteArray::number(qAbs(qint64(value)));
    const int sign = value < 0 ? 1 : 0;
    if (digits.size() + sign < width)
        digits.prepend(QByteArray(width - sign - digits.size(), '0'));
    return sign ? "-" + digits : digits;
}

QByteArray FormatInt(qint64 value) {
    return QByteArray::number(value);
}
