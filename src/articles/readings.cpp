/*
 * Reads numbers from the start of a byte text and writes numbers back as text of a wanted width.
 * The readers skip leading blanks, take one sign and the longest numeric prefix, and ignore what
 * follows; text without a number gives 0 rather than an error. ReadTruncating builds on
 * ReadDecimal, and no function keeps state between calls.
 */
#include "readings.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

qint32 ReadInteger(const QByteArray& text) {
    const char* p = text.constData();
    const char* end = p + text.size();
    while (p < end && IsBlank(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    qint64 value = 0;
    // A negative number may reach 2147483648, one more than a positive one, so that the smallest
    // qint32 can be read.
    const qint64 limit = negative ? qint64(std::numeric_limits<qint32>::max()) + 1
                                  : std::numeric_limits<qint32>::max();
    for (; p < end && IsDigit(*p); ++p) {
        // Clamping at each digit keeps value at or below 2147483648, so the next times ten fits a
        // qint64 however many digits follow.
        value = value * 10 + (*p - '0');
        if (value > limit)
            value = limit;
    }
    return qint32(negative ? -value : value);
}

double ReadDecimal(const QByteArray& text) {
    const char* p = text.constData();
    const char* end = p + text.size();
    while (p < end && IsBlank(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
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
    if (mantissaDigits == 0)
        return 0.0;
    if (q < end && (*q == 'e' || *q == 'E')) {
        // The exponent joins the prefix only with a digit behind it: "2e+" leaves q at the e and
        // reads as 2.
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
    // from_chars takes no plus sign, which is why the sign was consumed above and is applied at
    // the end.
    auto result = std::from_chars(start, q, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large reads as infinity, too small as zero, as strtod does.
        bool tiny = false;
        for (const char* c = start; c < q && *c != 'e' && *c != 'E'; ++c)
            if (IsDigit(*c) && *c != '0')
                tiny = true;
        const char* e = start;
        while (e < q && *e != 'e' && *e != 'E')
            ++e;
        tiny = tiny && e < q && e[1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

qint32 ReadTruncating(const QByteArray& text) {
    const double v = std::trunc(ReadDecimal(text));
    if (std::isnan(v))
        return 0;
    // The clamp comes before the cast, since converting a double outside the qint32 range is
    // undefined; an infinity ends here too.
    if (v >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (v <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return qint32(v);
}

double SinglePrecision(double value) { return double(float(value)); }

QByteArray FormatFixed(double value, int width, int precision) {
    char buf[400];
    QByteArray out;
    if (std::isinf(value)) {
        out = value < 0 ? "-inf" : "inf";
    } else if (std::isnan(value)) {
        out = std::signbit(value) ? "-nan" : "nan";
    } else {
        // A double has at most 309 digits before the point, so with sign and point buf leaves room
        // for 89 decimals.
        auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
        out = QByteArray(buf, int(r.ptr - buf));
    }
    if (out.size() < width)
        out.prepend(QByteArray(width - out.size(), ' '));
    return out;
}

QByteArray FormatZeroPadded(qint32 value, int width) {
    // Widening first lets qAbs take the smallest qint32, whose magnitude has no qint32 form.
    QByteArray digits = QByteArray::number(qAbs(qint64(value)));
    const int sign = value < 0 ? 1 : 0;
    // The sign takes one place of the width: -7 at width 4 becomes "-007".
    if (digits.size() + sign < width)
        digits.prepend(QByteArray(width - sign - digits.size(), '0'));
    return sign ? "-" + digits : digits;
}

QByteArray FormatInt(qint64 value) { return QByteArray::number(value); }
