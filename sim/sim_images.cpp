/*
 * Loads memory images from files and saves the printer's logo as a picture. Failures come back as
 * false with a reason in *why, which is written without a null check.
 */
#include "sim/sim_images.h"

#include "base/whole_file.h"

#include <QFile>
#include <QFileInfo>

namespace {
constexpr int LogoRows = 96;
constexpr int LogoRowBytes = 54;
} // namespace

bool LoadMemoryImage(const QString& path, int size, QByteArray& image, QString* why) {
    if (!QFileInfo(path).isFile()) {
        *why = QStringLiteral("not a file");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = file.errorString();
        return false;
    }
    // Asking for one byte more than wanted reveals a file that is too long without reading all of
    // it. The caller's image changes only if the size matches.
    const QByteArray bytes = file.read(qint64(size) + 1);
    if (bytes.size() != size) {
        *why = QStringLiteral("the image must be %1 bytes long").arg(size);
        return false;
    }
    image = bytes;
    return true;
}

QByteArray LogoPbm(const SimEngine& engine) {
    QByteArray pbm =
        "P4\n" + QByteArray::number(LogoRowBytes * 8) + ' ' + QByteArray::number(LogoRows) + '\n';
    for (int row = 0; row < LogoRows; ++row) {
        // P4 rows have no separators, so each must be exactly 54 bytes or all later rows would
        // shift. A row never sent is empty and becomes 54 zero bytes, a white line.
        QByteArray bytes = engine.LogoRow(row).left(LogoRowBytes);
        bytes.append(LogoRowBytes - bytes.size(), '\0');
        pbm += bytes;
    }
    return pbm;
}

bool WriteLogoPbm(const QString& path, const SimEngine& engine, QString* why) {
    WholeFileError error;
    if (WriteWholeFile(path, LogoPbm(engine), &error))
        return true;
    *why = error.reason;
    return false;
}
