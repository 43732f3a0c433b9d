#include "logo_rows.h"

#include <QFileInfo>
#include <QImageReader>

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
    if (picture.isNull() && why)
        *why = reader.errorString();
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
