#include "dump_file.h"

#include <QDir>
#include <QSaveFile>

bool WriteDumpFile(const QString& name, const QByteArray& bytes, QString* text, QString* detail) {
    QSaveFile file(name);
    const auto fail = [&](const QString& message, const QString& after) {
        if (text)
            *text = message;
        if (detail)
            *detail = QStringLiteral("%1: %2.%3")
                          .arg(QDir::toNativeSeparators(name), file.errorString(), after);
        return false;
    };
    // Unbuffered, so that a short write is seen here and not lost in a flush at commit.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(QStringLiteral("Can't open output file"), QString());
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += n;
    }
    if (done == bytes.size() && file.commit())
        return true;
    return fail(QStringLiteral("Can't write output file"),
                QStringLiteral(" The file was left as it was."));
}
