// Logo rows from pictures: sizes, the white-or-not rule, BMP variants, the row texts.

#include "service/logo_rows.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// A picture whose pixel (x, y) is white where `white(x, y)`, else black.
template <typename F> QImage Picture(int w, int h, F white) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, white(x, y) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return image;
}

// The rows BuildLogoRows should give for a picture, bit by bit from its pixels.
QVector<QByteArray> ExpectedRows(const QImage& image) {
    const int w = qMin(image.width() / 8, 54);
    QVector<QByteArray> rows;
    for (int y = 0; y < qMin(image.height(), 96); ++y) {
        QByteArray row(w, '\0');
        for (int x = 0; x < w * 8; ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF)
                row[x / 8] = char(quint8(row[x / 8]) | (0x80 >> (x % 8)));
        rows << row;
    }
    return rows;
}

void PutLe(QByteArray& bytes, int at, quint32 value, int size) {
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// The file header and a 40-byte info header of a bottom-up BMP of w × h pixels, followed by
// `extra` zero bytes (bit fields or a palette) for the caller to fill; the pixel rows
// (`imageBytes`) follow them.
QByteArray BmpHeaders(int w, int h, int bits, quint32 compression, int extra, int imageBytes) {
    const int headerSize = 14 + 40 + extra;
    QByteArray bmp(headerSize, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutLe(bmp, 2, quint32(headerSize + imageBytes), 4);
    PutLe(bmp, 10, quint32(headerSize), 4);
    PutLe(bmp, 14, 40, 4);
    PutLe(bmp, 18, quint32(w), 4);
    PutLe(bmp, 22, quint32(h), 4);
    PutLe(bmp, 26, 1, 2);
    PutLe(bmp, 28, quint32(bits), 2);
    PutLe(bmp, 30, compression, 4);
    PutLe(bmp, 34, quint32(imageBytes), 4);
    return bmp;
}

// A 32-bit BMP written by hand (Qt writes none): a BITMAPV5HEADER with bit fields, the alpha
// mask included, rows bottom-up.
QByteArray Bmp32WithAlpha(const QImage& argb) {
    const int w = argb.width(), h = argb.height();
    const int headerSize = 14 + 124;
    QByteArray bmp(headerSize, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutLe(bmp, 2, quint32(headerSize + 4 * w * h), 4);
    PutLe(bmp, 10, headerSize, 4);
    PutLe(bmp, 14, 124, 4);
    PutLe(bmp, 18, quint32(w), 4);
    PutLe(bmp, 22, quint32(h), 4);
    PutLe(bmp, 26, 1, 2);
    PutLe(bmp, 28, 32, 2);
    PutLe(bmp, 30, 3, 4); // BI_BITFIELDS
    PutLe(bmp, 34, quint32(4 * w * h), 4);
    PutLe(bmp, 54, 0x00FF0000, 4);
    PutLe(bmp, 58, 0x0000FF00, 4);
    PutLe(bmp, 62, 0x000000FF, 4);
    PutLe(bmp, 66, 0xFF000000, 4);
    PutLe(bmp, 70, 0x73524742, 4); // 'sRGB'
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            QByteArray px(4, '\0');
            PutLe(px, 0, argb.pixel(x, y), 4);
            bmp += px;
        }
    return bmp;
}

// A 16-bit BMP written by hand: 5 bits a channel (no bit fields), or 5-6-5 with bit fields.
// Each pixel is cut to its top bits.
QByteArray Bmp16(const QImage& rgb, bool fields565) {
    const int w = rgb.width(), h = rgb.height();
    const int stride = (2 * w + 3) / 4 * 4;
    QByteArray bmp = BmpHeaders(w, h, 16, fields565 ? 3 : 0, fields565 ? 12 : 0, stride * h);
    if (fields565) {
        PutLe(bmp, 54, 0xF800, 4);
        PutLe(bmp, 58, 0x07E0, 4);
        PutLe(bmp, 62, 0x001F, 4);
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < w; ++x) {
            const QRgb p = rgb.pixel(x, y);
            const quint32 value = fields565
                                      ? (quint32(qRed(p) >> 3) << 11 |
                                         quint32(qGreen(p) >> 2) << 5 | quint32(qBlue(p) >> 3))
                                      : (quint32(qRed(p) >> 3) << 10 |
                                         quint32(qGreen(p) >> 3) << 5 | quint32(qBlue(p) >> 3));
            PutLe(row, 2 * x, value, 2);
        }
        bmp += row;
    }
    return bmp;
}

// An 8-bit BMP with a palette of `colours` entries (black, then white, then greys) whose pixel
// (x, y) is index(x, y); `compression` 1 marks it RLE8 (its bytes stay those of the rows).
template <typename F> QByteArray Bmp8(int w, int h, int colours, F index, quint32 compression = 0) {
    const int stride = (w + 3) / 4 * 4;
    QByteArray bmp = BmpHeaders(w, h, 8, compression, 4 * colours, stride * h);
    PutLe(bmp, 46, quint32(colours), 4);
    for (int i = 0; i < colours; ++i)
        PutLe(bmp, 54 + 4 * i, i == 1 ? 0xFFFFFF : quint32(i * 0x010101 / 2), 4);
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < w; ++x)
            row[x] = char(index(x, y));
        bmp += row;
    }
    return bmp;
}

// A 1-bit BMP of w × h pixels as Qt writes it (white where x + y is even).
QByteArray Bmp1(int w, int h) {
    const QImage mono = Picture(w, h, [](int x, int y) {
                            return (x + y) % 2 == 0;
                        }).convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    mono.save(&buffer, "BMP");
    return bytes;
}

} // namespace

class LogoRowsTest : public QObject {
    Q_OBJECT
private slots:
    // 16 × 2: the top row's first four pixels white, the bottom row all white; empty password.
    void exampleOfTwoRows() {
        const QImage image = Picture(16, 2, [](int x, int y) { return y == 1 || x < 4; });
        const LogoRows rows = BuildLogoRows(image);
        QCOMPARE(rows.width, 2);
        QCOMPARE(rows.rows,
                 (QVector<QByteArray>{QByteArray::fromHex("F000"), QByteArray::fromHex("FFFF")}));
        QVector<QByteArray> texts;
        for (int n = 0; n <= 93; ++n)
            texts << QByteArray::number(n) + ",00";
        texts << ",94,F000"
              << ",95,FFFF";
        QCOMPARE(LogoRowTexts(rows, QByteArray()), texts);
        QCOMPARE(LogoRowTexts(rows, "12345678").last(), QByteArray("12345678,95,FFFF"));

        // As sent: the two rows at the bottom left of the 432 × 96 area, zero bits elsewhere.
        const QImage sent = LogoAsSent(rows);
        QCOMPARE(sent.size(), QSize(432, 96));
        const auto white = [&sent](int x, int y) {
            return sent.pixel(x, y) == qRgb(255, 255, 255);
        };
        QVERIFY(white(0, 94) && white(3, 94) && !white(4, 94) && !white(0, 93));
        QVERIFY(white(15, 95) && !white(16, 95));
    }

    void sizes_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QByteArray>("firstPictureRowText");
        QTest::newRow("300 x 40: the 4 rightmost pixels dropped")
            << QSize(300, 40) << 37 << 40 << ",56," + QByteArray(74, 'F');
        QTest::newRow("431 wide") << QSize(431, 3) << 53 << 3 << ",93," + QByteArray(106, 'F');
        QTest::newRow("439 wide") << QSize(439, 3) << 54 << 3 << ",93," + QByteArray(108, 'F');
        QTest::newRow("440 wide") << QSize(440, 3) << 54 << 3 << ",93," + QByteArray(108, 'F');
        QTest::newRow("96 rows: no blank row") << QSize(8, 96) << 1 << 96 << QByteArray(",0,FF");
        QTest::newRow("120 rows: the rows below the 96th dropped")
            << QSize(8, 120) << 1 << 96 << QByteArray(",0,FF");
        QTest::newRow("narrower than 8 pixels") << QSize(7, 5) << 0 << 5 << QByteArray(",91,");
    }
    void sizes() {
        QFETCH(QSize, size);
        QFETCH(int, bytes);
        QFETCH(int, rows);
        QFETCH(QByteArray, firstPictureRowText);
        const LogoRows logo =
            BuildLogoRows(Picture(size.width(), size.height(), [](int, int) { return true; }));
        QCOMPARE(logo.width, bytes);
        QCOMPARE(logo.Height(), rows);
        const QVector<QByteArray> texts = LogoRowTexts(logo, QByteArray());
        QCOMPARE(texts.size(), 96);
        for (int n = 0; n < 96 - rows; ++n)
            QCOMPARE(texts.at(n), QByteArray::number(n) + ",00");
        QCOMPARE(texts.at(96 - rows), firstPictureRowText);
    }

    // Only pure white is a 1, whatever the picture's colours and alpha.
    void whiteOrNot_data() {
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<bool>("one");
        QTest::newRow("white") << qRgb(255, 255, 255) << true;
        QTest::newRow("254, 255, 255") << qRgb(254, 255, 255) << false;
        QTest::newRow("255, 255, 254") << qRgb(255, 255, 254) << false;
        QTest::newRow("black") << qRgb(0, 0, 0) << false;
        QTest::newRow("white, fully transparent") << qRgba(255, 255, 255, 0) << true;
        QTest::newRow("black, fully transparent") << qRgba(0, 0, 0, 0) << false;
    }
    void whiteOrNot() {
        QFETCH(QRgb, colour);
        QFETCH(bool, one);
        QImage image(8, 1, QImage::Format_ARGB32);
        image.fill(qRgb(0, 0, 0));
        image.setPixel(2, 0, colour);
        QCOMPARE(BuildLogoRows(image).rows.first(), QByteArray(1, one ? '\x20' : '\0'));
    }

    // Pictures through BMP files of each depth, loaded back as the dialog loads them.
    void bmpVariants_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QVector<QByteArray>>("rows");
        QTest::addColumn<bool>("alpha");
        // 27 × 5: a checker of white, black and near-white (254, 255, 255) cells.
        QImage source(27, 5, QImage::Format_RGB32);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 27; ++x)
                source.setPixel(x, y,
                                (x + 2 * y) % 3 == 0   ? qRgb(255, 255, 255)
                                : (x + 2 * y) % 3 == 1 ? qRgb(254, 255, 255)
                                                       : qRgb(30, 60, 90));
        const auto saved = [](const QImage& image) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "BMP");
            return bytes;
        };
        const QVector<QByteArray> expected = ExpectedRows(source);
        QVERIFY(expected.first() != QByteArray(3, '\0'));

        QImage mono = source.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        QTest::newRow("1 bit") << saved(mono) << ExpectedRows(mono) << false;
        QList<QRgb> few = {qRgb(255, 255, 255), qRgb(254, 255, 255), qRgb(30, 60, 90)};
        QTest::newRow("4 bits") << saved(source.convertToFormat(QImage::Format_Indexed8, few))
                                << expected << false;
        QList<QRgb> many = few;
        for (int i = 0; i < 200; ++i)
            many << qRgb(i, 0, 0);
        QTest::newRow("8 bits") << saved(source.convertToFormat(QImage::Format_Indexed8, many))
                                << expected << false;
        QTest::newRow("24 bits") << saved(source) << expected << false;
        // Alpha set to 0 on the white cells: alpha is not looked at.
        QImage argb = source.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 27; ++x)
                if ((x + 2 * y) % 3 == 0)
                    argb.setPixel(x, y, qRgba(255, 255, 255, 0));
        QTest::newRow("32 bits with alpha") << Bmp32WithAlpha(argb) << expected << true;
        // In 16 bits (254, 255, 255) is cut to full intensity, white as well: only the dark
        // cells stay 0. Qt reads full intensity as 248 or 252; it still counts as white.
        QImage cut = source;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 27; ++x)
                if (cut.pixel(x, y) == qRgb(254, 255, 255))
                    cut.setPixel(x, y, qRgb(255, 255, 255));
        QTest::newRow("16 bits, 5-5-5") << Bmp16(source, false) << ExpectedRows(cut) << false;
        QTest::newRow("16 bits, 5-6-5 bit fields")
            << Bmp16(source, true) << ExpectedRows(cut) << false;
        // A palette shorter than the depth allows, every pixel naming one of its colours.
        const auto whiteCells = [](int x, int y) { return (x + 2 * y) % 3 == 0 ? 1 : 2; };
        QImage palette(27, 5, QImage::Format_RGB32);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 27; ++x)
                palette.setPixel(x, y, whiteCells(x, y) == 1 ? qRgb(255, 255, 255) : 0);
        QTest::newRow("8 bits, 3 colours")
            << Bmp8(27, 5, 3, whiteCells) << ExpectedRows(palette) << false;
    }
    void bmpVariants() {
        QFETCH(QByteArray, file);
        QFETCH(QVector<QByteArray>, rows);
        QFETCH(bool, alpha);
        QTemporaryDir dir;
        const QString name = dir.filePath("logo.bmp");
        QFile out(name);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        out.close();
        QString why;
        const QImage picture = LoadLogoPicture(name, &why);
        QVERIFY2(!picture.isNull(), qPrintable(why));
        QCOMPARE(picture.size(), QSize(27, 5));
        QCOMPARE(picture.hasAlphaChannel(), alpha);
        const LogoRows logo = BuildLogoRows(picture);
        QCOMPARE(logo.width, 3);
        QCOMPARE(logo.rows, rows);
    }

    void unreadablePictures_data() {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::addColumn<bool>("directory");
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(8, 8, QImage::Format_RGB32).save(&buffer, "PNG");
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("a directory") << QByteArray() << true;
        QTest::newRow("a PNG named .bmp") << png << false;
        QTest::newRow("text") << QByteArray("BM not really a bitmap") << false;
        // Pictures whose data does not match their headers: the decoder would fill the missing
        // pixels with zeros, or warn for every pixel that names no colour.
        const QByteArray mono = Bmp1(432, 96);
        QTest::newRow("1 bit 432 x 96 cut to 200 bytes") << mono.left(200) << false;
        QTest::newRow("pixel data cut short") << mono.left(mono.size() - 60) << false;
        QByteArray offsetPast = mono;
        PutLe(offsetPast, 10, quint32(mono.size() + 10), 4);
        QTest::newRow("pixel offset past the end") << offsetPast << false;
        QTest::newRow("8 bits naming colours past a palette of 2")
            << Bmp8(40, 32, 2, [](int x, int y) { return x == y ? 255 : x % 2; }) << false;
        QTest::newRow("RLE8") << Bmp8(
                                     16, 2, 2, [](int, int) { return 1; }, 1)
                              << false;
        QByteArray rle4 = Bmp8(
            16, 2, 2, [](int, int) { return 0x11; }, 2);
        PutLe(rle4, 28, 4, 2);
        QTest::newRow("RLE4") << rle4 << false;
    }
    void unreadablePictures() {
        QFETCH(QByteArray, content);
        QFETCH(bool, directory);
        // One reason, and no flood of decoder warnings.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        QTemporaryDir dir;
        const QString name = dir.filePath("logo.bmp");
        if (directory) {
            QVERIFY(QDir(dir.path()).mkdir("logo.bmp"));
        } else if (!content.isEmpty()) {
            QFile out(name);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(content);
        }
        QString why;
        QVERIFY(LoadLogoPicture(name, &why).isNull());
        QVERIFY(!why.isEmpty());
    }
};

QTEST_MAIN(LogoRowsTest)
#include "logo_rows_test.moc"
