/*
 * Passes the bytes to a QSaveFile and commits it only when every one of them was accepted; each
 * failure returns false with a message built from the file's own error string.
 */
#include "dump_file.h"

#include <QDir>
#include <QSaveFile>

bool WriteDumpFile(const QString& name, const QByteArray& bytes, QString* why) {
    QSaveFile file(name);
    // Unbuffered, so that a short write is seen here and not lost in a flush at commit.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (why)
            *why = QStringLiteral("Can't open output file\n\n%1\n%2")
                       .arg(QDir::toNativeSeparators(name), file.errorString());
        return false;
    }
    qint64 done = 0;
    // A single write may take fewer bytes than offered, so the rest is offered again from `done`.
    // Empty input skips the loop and commits an empty file.
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += n;
    }
    // Leaving without commit() makes QSaveFile drop its temporary file.
    if (done == bytes.size() && file.commit())
        return true;
    if (why)
        *why = QStringLiteral("Can't write output file\n\n%1\n%2\nThe file was left as it was.")
                   .arg(QDir::toNativeSeparators(name), file.errorString());
    return false;
}
