// The service readers: the answer to a memory block read and the lines the dump window shows of
// it, and a picture's bytes through the picture check and the BMP reader into logo rows and the
// texts of their upload. A block reads only from 128 hex digits, exactly those bytes; the logo rows
// never exceed 54 bytes × 96 and a row bit is set only for a white pixel; every row text fits one
// frame.
//
// Input: a byte choosing the reader; then the answer, or the logo password's length and bytes
// and the picture file's bytes.

#include "base/text_codec.h"
#include "fuzz_check.h"
#include "link/printer_link.h"
#include "service/dump_texts.h"
#include "service/logo_rows.h"

namespace {

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

void CheckDumpBlock(const QByteArray& answer) {
    quint8 bytes[DumpBlockSize];
    std::fill(std::begin(bytes), std::end(bytes), quint8(0x5A));
    const bool read = ReadDumpBlock(answer, bytes);
    const QByteArray digits = answer.left(2 * DumpBlockSize);
    bool allHex = digits.size() == 2 * DumpBlockSize;
    for (const char c : digits)
        allHex = allHex && IsHex(c);
    FUZZ_CHECK(read == allHex);
    if (!read) {
        for (const quint8 b : bytes)
            FUZZ_CHECK(b == 0x5A);
        return;
    }
    FUZZ_CHECK(QByteArray(reinterpret_cast<const char*>(bytes), DumpBlockSize) ==
               QByteArray::fromHex(digits));
    // The four lines of the block: address, the pairs as sent, one character a byte.
    for (int k = 0; k < DumpBlockSize / DumpLineBytes; ++k) {
        const quint32 address = 0x4FFC0 + quint32(k * DumpLineBytes);
        const char* hex = digits.constData() + 2 * DumpLineBytes * k;
        const quint8* line = bytes + DumpLineBytes * k;
        const QString text = FormatDumpLine(address, hex, line);
        FUZZ_CHECK(text.size() == DumpLineLength);
        FUZZ_CHECK(text.left(7) == QString::number(address, 16).toUpper() + QStringLiteral("  "));
        for (int i = 0; i < DumpLineBytes; ++i) {
            FUZZ_CHECK(text.at(7 + 3 * i) == QLatin1Char(hex[2 * i]) &&
                       text.at(8 + 3 * i) == QLatin1Char(hex[2 * i + 1]));
            const QChar shown = text.at(56 + i);
            if (line[i] < 0x20)
                FUZZ_CHECK(shown == QLatin1Char('.'));
            else
                FUZZ_CHECK(QString(shown) == FromCp1251(QByteArray(1, char(line[i]))) ||
                           shown == QChar::ReplacementCharacter);
        }
    }
}

void CheckLogo(const QByteArray& password, const QByteArray& file) {
    // As the logo dialog reads a picture file: checked against its headers, then the BMP reader.
    QString why;
    const QImage picture = ReadLogoPicture(file, &why);
    FUZZ_CHECK(picture.isNull() != why.isEmpty());
    // A palette picture that was taken names only colours its palette has (Qt would warn and
    // read such a pixel as black).
    if (picture.colorCount() > 0) {
        for (int s = 0; s < 64; ++s) {
            const int y = (s * 37) % picture.height();
            const int x = (s * 101) % picture.width();
            FUZZ_CHECK(picture.pixelIndex(x, y) < picture.colorCount());
        }
    }

    const LogoRows rows = BuildLogoRows(picture);
    FUZZ_CHECK(rows.width >= 0 && rows.width <= LogoMaxBytes);
    FUZZ_CHECK(rows.width == qMin(picture.width() / 8, LogoMaxBytes));
    FUZZ_CHECK(rows.Height() == qMin(picture.height(), LogoRowCount));
    for (const QByteArray& row : rows.rows)
        FUZZ_CHECK(row.size() == rows.width);
    // A set bit is a white pixel, a clear one any other colour (a sample of the dots).
    if (rows.width > 0) {
        for (int s = 0; s < 64; ++s) {
            const int y = (s * 37) % rows.Height();
            const int x = (s * 101) % (rows.width * 8);
            const QRgb rgb = picture.pixel(x, y);
            const bool white = qRed(rgb) == 255 && qGreen(rgb) == 255 && qBlue(rgb) == 255;
            const bool bit = quint8(rows.rows[y][x / 8]) & (0x80 >> (x % 8));
            FUZZ_CHECK(bit == white);
        }
    }

    // The upload: blank rows above the picture, then its rows with the password; each fits one
    // frame.
    const QVector<QByteArray> texts = LogoRowTexts(rows, password);
    FUZZ_CHECK(texts.size() == LogoRowCount);
    for (int n = 0; n < LogoRowCount; ++n) {
        FUZZ_CHECK(texts[n].size() <= PrinterLink::MaxRequestData);
        const int i = n - (LogoRowCount - rows.Height());
        if (i < 0)
            FUZZ_CHECK(texts[n] == QByteArray::number(n) + ",00");
        else
            FUZZ_CHECK(texts[n] == password + ',' + QByteArray::number(n) + ',' +
                                       rows.rows[i].toHex().toUpper());
    }

    // The logo as sent: the rows at the bottom left of the 432 × 96 area.
    const QImage sent = LogoAsSent(rows);
    FUZZ_CHECK(sent.width() == LogoMaxDots && sent.height() == LogoRowCount);
    for (int i = 0; i < rows.Height(); ++i) {
        const uchar* line = sent.constScanLine(rows.LogoRowOf(i));
        FUZZ_CHECK(QByteArray(reinterpret_cast<const char*>(line), rows.width) == rows.rows[i]);
        for (int j = rows.width; j < LogoMaxBytes; ++j)
            FUZZ_CHECK(line[j] == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const bool logo = in.Bool();
    // The logo dialog takes a password of at most 8 characters.
    size_t passwordSize = 0;
    const uint8_t* password = logo ? in.Bytes(8, passwordSize) : nullptr;
    size_t count = 0;
    const uint8_t* rest = in.Rest(count);
    const QByteArray bytes(reinterpret_cast<const char*>(rest), qsizetype(count));
    if (logo)
        CheckLogo(QByteArray(reinterpret_cast<const char*>(password), qsizetype(passwordSize)),
                  bytes);
    else
        CheckDumpBlock(bytes);
    return 0;
}
