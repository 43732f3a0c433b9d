#include "logo_rows.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <optional>

namespace {

// Qt reads the channels of a 16-bit BMP scaled by 256 / 2^bits, so that full intensity comes
// out as 248 (5 bits) or 252 (6 bits), not 255: a white pixel would not count as white. The
// colour Qt gives for white in such a file, or an invalid colour for any other file.
std::optional<QRgb> SixteenBitWhite(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray header = file.read(14 + 56);
    if (header.size() < 14 + 40)
        return std::nullopt;
    const auto at = [&header](int offset, int size) {
        quint32 value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | quint8(header.at(offset + i));
        return value;
    };
    const quint32 infoSize = at(14, 4);
    if (infoSize < 40 || at(28, 2) != 16)
        return std::nullopt;
    quint32 masks[3] = {0x7C00, 0x03E0, 0x001F}; // 5 bits each without bit fields
    if (at(30, 4) == 3) {                        // BI_BITFIELDS: the masks follow the 40 bytes
        if (header.size() < 14 + 52)
            return std::nullopt;
        for (int i = 0; i < 3; ++i)
            masks[i] = at(54 + 4 * i, 4);
    }
    int channel[3];
    for (int i = 0; i < 3; ++i) {
        if (masks[i] == 0)
            return std::nullopt;
        const quint32 full = masks[i] >> qCountTrailingZeroBits(masks[i]);
        channel[i] = int(full * (256 / (full + 1)));
    }
    return qRgb(channel[0], channel[1], channel[2]);
}

} // namespace

LogoRows BuildLogoRows(const QImage& picture) {
    LogoRows result;
    result.width = qMin(picture.width() / 8, LogoMaxBytes);
    const int height = qMin(picture.height(), LogoRowCount);
    result.rows.reserve(height);
    for (int y = 0; y < height; ++y) {
        QByteArray row(result.width, '\0');
        for (int j = 0; j < result.width; ++j) {
            quint8 byte = 0;
            for (int bit = 0; bit < 8; ++bit) {
                // pixel() gives the colour table's entry for a picture with one.
                const QRgb rgb = picture.pixel(8 * j + bit, y);
                if (qRed(rgb) == 255 && qGreen(rgb) == 255 && qBlue(rgb) == 255)
                    byte |= quint8(0x80 >> bit);
            }
            row[j] = char(byte);
        }
        result.rows.push_back(row);
    }
    return result;
}

QByteArray BlankRowText(int row) {
    return QByteArray::number(row) + ",00";
}

QByteArray PictureRowText(const QByteArray& password, int row, const QByteArray& bytes) {
    return password + ',' + QByteArray::number(row) + ',' + bytes.toHex().toUpper();
}

QVector<QByteArray> LogoRowTexts(const LogoRows& rows, const QByteArray& password) {
    QVector<QByteArray> texts;
    texts.reserve(LogoRowCount);
    const int blankRows = LogoRowCount - rows.Height();
    for (int n = 0; n < blankRows; ++n)
        texts.push_back(BlankRowText(n));
    for (int i = 0; i < rows.Height(); ++i)
        texts.push_back(PictureRowText(password, rows.LogoRowOf(i), rows.rows.at(i)));
    return texts;
}

QImage LoadLogoPicture(const QString& fileName, QString* why) {
    // A directory, a pipe or a device would not read as a picture, or would never end.
    if (!QFileInfo(fileName).isFile()) {
        if (why)
            *why = QStringLiteral("not a file");
        return QImage();
    }
    QImageReader reader(fileName, "bmp");
    reader.setAutoDetectImageFormat(false);
    QImage picture = reader.read();
    if (picture.isNull()) {
        if (why)
            *why = reader.errorString();
        return picture;
    }
    if (const std::optional<QRgb> white = SixteenBitWhite(fileName);
        white && *white != 0xFFFFFFFF) {
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb pixel = picture.pixel(x, y);
                if ((pixel & 0xFFFFFF) == (*white & 0xFFFFFF))
                    picture.setPixel(x, y, qRgba(255, 255, 255, qAlpha(pixel)));
            }
    }
    return picture;
}

QImage LogoAsSent(const LogoRows& rows) {
    QImage image(LogoMaxDots, LogoRowCount, QImage::Format_Mono);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    image.fill(0);
    for (int i = 0; i < rows.Height(); ++i) {
        uchar* line = image.scanLine(rows.LogoRowOf(i));
        const QByteArray& row = rows.rows.at(i);
        std::copy(row.cbegin(), row.cend(), line);
    }
    return image;
}
