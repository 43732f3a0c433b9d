#include "logo_rows.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <optional>

namespace {

// Larger picture files are not read: Qt's reader would not take their pixels either.
constexpr qint64 MaxPictureFileBytes = 256 * 1024 * 1024;

// What the headers of a BMP file say, as far as it matters for checking it against the file.
struct BmpLayout {
    quint32 infoSize = 0;
    qint64 width = 0;
    qint64 height = 0; // rows, whichever way they are stored
    int bits = 0;
    quint32 compression = 0;
    quint32 masks[3] = {0, 0, 0}; // the bit fields of a 16-bit file, when it has them
    int colours = 0;              // palette entries of a picture of 1, 4 or 8 bits
    qint64 pixelsAt = 0;          // where the pixel rows begin
    qint64 stride = 0;            // bytes a stored row, padded to 4
};

quint32 Le(const QByteArray& bytes, qint64 at, int size) {
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | quint8(bytes.at(at + i));
    return value;
}

// Reads the headers and checks them against the file's length and its pixels against the
// palette, so that the decoder never fills a picture from bytes the file does not hold. Empty
// when the file is a well formed BMP of a kind this program reads; else why not.
QString CheckBmp(const QByteArray& file, BmpLayout& bmp) {
    const qint64 size = file.size();
    if (size < 14 + 12 || file.at(0) != 'B' || file.at(1) != 'M')
        return QStringLiteral("not a BMP picture");
    const qint64 offset = Le(file, 10, 4);
    bmp.infoSize = Le(file, 14, 4);
    const bool core = bmp.infoSize == 12;
    if (!core && (bmp.infoSize < 40 || bmp.infoSize > 124))
        return QStringLiteral("not a BMP picture (header of %1 bytes)").arg(bmp.infoSize);
    const qint64 headerEnd = 14 + qint64(bmp.infoSize);
    if (size < headerEnd)
        return QStringLiteral("the file ends inside the picture's header");
    if (core) {
        bmp.width = Le(file, 18, 2);
        bmp.height = Le(file, 20, 2);
        bmp.bits = int(Le(file, 24, 2));
    } else {
        bmp.width = qint32(Le(file, 18, 4));
        bmp.height = qAbs(qint64(qint32(Le(file, 22, 4))));
        bmp.bits = int(Le(file, 28, 2));
        bmp.compression = Le(file, 30, 4);
    }
    if (bmp.width <= 0 || bmp.height <= 0)
        return QStringLiteral("the picture has no pixels (%1 x %2)").arg(bmp.width).arg(bmp.height);
    if (bmp.bits != 1 && bmp.bits != 4 && bmp.bits != 8 && bmp.bits != 16 && bmp.bits != 24 &&
        bmp.bits != 32)
        return QStringLiteral("%1 bits a pixel is not a BMP colour depth").arg(bmp.bits);
    const bool fields = bmp.compression == 3;
    if (bmp.compression == 1 || bmp.compression == 2)
        return QStringLiteral("compressed (RLE) pictures are not read; save it uncompressed");
    if (bmp.compression != 0 && !(fields && (bmp.bits == 16 || bmp.bits == 32)))
        return QStringLiteral("compression %1 with %2 bits a pixel is not read")
            .arg(bmp.compression)
            .arg(bmp.bits);
    // A 40-byte header keeps its bit fields after it; the later headers hold them.
    qint64 tableAt = headerEnd;
    if (fields) {
        const qint64 masksAt = bmp.infoSize == 40 ? headerEnd : 14 + 40;
        if (size < masksAt + 12)
            return QStringLiteral("the file ends inside the picture's colour masks");
        for (int i = 0; i < 3; ++i)
            bmp.masks[i] = Le(file, masksAt + 4 * i, 4);
        if (bmp.infoSize == 40)
            tableAt += 12;
    }
    if (bmp.bits <= 8) {
        const quint32 used = core ? 0 : Le(file, 46, 4);
        const qint64 colours = used ? qint64(used) : qint64(1) << bmp.bits;
        if (colours > 256)
            return QStringLiteral("a palette of %1 colours").arg(colours);
        bmp.colours = int(colours);
        tableAt += bmp.colours * (core ? 3 : 4);
        if (size < tableAt)
            return QStringLiteral("the file ends inside the picture's palette");
    }
    // The decoder takes the pixels from the offset, or right after the palette when the offset
    // points before it.
    bmp.pixelsAt = qMax(offset, tableAt);
    if (bmp.pixelsAt >= size)
        return QStringLiteral("the pixel data would begin at byte %1, past the end of the file "
                              "(%2 bytes)")
            .arg(bmp.pixelsAt)
            .arg(size);
    bmp.stride = (bmp.width * bmp.bits + 31) / 32 * 4;
    const qint64 needed = bmp.stride * bmp.height;
    if (needed > size - bmp.pixelsAt)
        return QStringLiteral("the pixel data is cut short: %1 x %2 pixels need %3 bytes, the "
                              "file holds %4")
            .arg(bmp.width)
            .arg(bmp.height)
            .arg(needed)
            .arg(size - bmp.pixelsAt);
    // Every pixel of a palette picture must name one of its colours.
    if (bmp.bits <= 8 && bmp.colours < (1 << bmp.bits)) {
        const int perByte = 8 / bmp.bits;
        const int mask = (1 << bmp.bits) - 1;
        for (qint64 y = 0; y < bmp.height; ++y) {
            const char* row = file.constData() + bmp.pixelsAt + y * bmp.stride;
            for (qint64 x = 0; x < bmp.width; ++x) {
                const int shift = 8 - bmp.bits * int(x % perByte + 1);
                const int index = (quint8(row[x / perByte]) >> shift) & mask;
                if (index >= bmp.colours)
                    return QStringLiteral("a pixel names colour %1 of a palette of %2")
                        .arg(index)
                        .arg(bmp.colours);
            }
        }
    }
    return QString();
}

// Qt reads the channels of a 16-bit BMP scaled by 256 / 2^bits, so that full intensity comes
// out as 248 (5 bits) or 252 (6 bits), not 255: a white pixel would not count as white. The
// colour Qt gives for white in such a file, or none for any other file.
std::optional<QRgb> SixteenBitWhite(const BmpLayout& bmp) {
    if (bmp.bits != 16 || bmp.infoSize == 12)
        return std::nullopt;
    quint32 masks[3] = {0x7C00, 0x03E0, 0x001F}; // 5 bits each without bit fields
    if (bmp.compression == 3)
        std::copy(std::begin(bmp.masks), std::end(bmp.masks), masks);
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

QImage ReadLogoPicture(const QByteArray& file, QString* why) {
    BmpLayout bmp;
    const QString fault = CheckBmp(file, bmp);
    if (!fault.isEmpty()) {
        if (why)
            *why = fault;
        return QImage();
    }
    QByteArray copy = file;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    reader.setAutoDetectImageFormat(false);
    QImage picture = reader.read();
    if (picture.isNull()) {
        if (why)
            *why = reader.errorString();
        return picture;
    }
    if (const std::optional<QRgb> white = SixteenBitWhite(bmp); white && *white != 0xFFFFFFFF) {
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb pixel = picture.pixel(x, y);
                if ((pixel & 0xFFFFFF) == (*white & 0xFFFFFF))
                    picture.setPixel(x, y, qRgba(255, 255, 255, qAlpha(pixel)));
            }
    }
    return picture;
}

QImage LoadLogoPicture(const QString& fileName, QString* why) {
    // A directory, a pipe or a device would not read as a picture, or would never end.
    const QFileInfo info(fileName);
    QString fault;
    QByteArray bytes;
    if (!info.isFile()) {
        fault = info.exists() ? QStringLiteral("not a file") : QStringLiteral("no such file");
    } else if (info.size() > MaxPictureFileBytes) {
        fault = QStringLiteral("too large for a picture file (%1 bytes)").arg(info.size());
    } else {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            fault = file.errorString();
        else
            bytes = file.read(MaxPictureFileBytes + 1);
    }
    if (fault.isEmpty())
        return ReadLogoPicture(bytes, why);
    if (why)
        *why = fault;
    return QImage();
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
