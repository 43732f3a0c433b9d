#pragma once

#include "base/password_rule.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVector>

// The printer's logo: 96 dot rows of at most 54 bytes (432 dots), 8 dots a byte.
constexpr int LogoRowCount = 96;
constexpr int LogoMaxBytes = 54;
constexpr int LogoMaxDots = LogoMaxBytes * 8;
// The longest password of the picture rows.
constexpr int LogoPasswordLength = 8;
inline PasswordUse LogoPasswordUse() {
    return {QStringLiteral("the password of the logo rows"), LogoPasswordLength, false};
}

// A picture as logo rows: h rows of w bytes each, the top picture row first.
struct LogoRows {
    int width = 0; // w, bytes a row
    QVector<QByteArray> rows;
    int Height() const { return int(rows.size()); }
    // The logo row that picture row i goes to: the picture sits at the bottom.
    int LogoRowOf(int i) const { return LogoRowCount - Height() + i; }
};

// w = W / 8 (whole bytes, at most 54), h = H (at most 96). Byte j of row i holds pixels 8j to
// 8j+7 of picture row i, the leftmost in bit 7. A bit is 1 where the pixel is pure white (red,
// green and blue all at their maximum; alpha is not looked at), 0 for any other colour.
LogoRows BuildLogoRows(const QImage& picture);

// The texts of command 115: a blank row "n,00"; a picture row "password,n," and the row's
// bytes as upper-case hex pairs.
QByteArray BlankRowText(int row);
QByteArray PictureRowText(const QByteArray& password, int row, const QByteArray& bytes);
// The 96 texts of an upload in order: the blank rows above the picture, then its rows.
QVector<QByteArray> LogoRowTexts(const LogoRows& rows, const QByteArray& password);

// Reads a BMP picture file: the headers are checked against the file first (pixel data cut
// short or past its end, pixels naming colours the palette lacks, RLE compression), then Qt's
// BMP reader decodes it. A null image when the file is not a regular file or not a readable,
// well formed BMP; *why (when given) then says why.
QImage LoadLogoPicture(const QString& fileName, QString* why = nullptr);
// The same for the bytes of a picture file.
QImage ReadLogoPicture(const QByteArray& file, QString* why = nullptr);

// The logo as the printer gets it: the whole 432 × 96 area, 1 bits white and 0 bits black, the
// picture's w·8 × h dots at the bottom left and zero bits elsewhere.
QImage LogoAsSent(const LogoRows& rows);
