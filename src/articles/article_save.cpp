#include "article_save.h"

#include <QSaveFile>

namespace {

bool WriteWhole(QIODevice& out, const QByteArray& bytes) {
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = out.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

bool SaveFileWhole(const QString& path, const QByteArray& bytes, QString* error) {
    // Unbuffered, so that a short write is seen here: a failure while the buffer is flushed at
    // commit would pass unnoticed and leave a cut file in place of the old one.
    QSaveFile file(path);
    const bool saved = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
                       WriteWhole(file, bytes) && file.commit();
    if (!saved && error)
        *error = file.errorString();
    return saved;
}
