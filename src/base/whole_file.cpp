#include "base/whole_file.h"

WholeFileWriter::WholeFileWriter(const QString& path) : file_(path) {}

bool WholeFileWriter::Fail(WholeFileError::Stage stage) {
    error_.stage = stage;
    error_.reason = file_.errorString();
    file_.cancelWriting();
    return false;
}

bool WholeFileWriter::Open() {
    if (file_.isOpen())
        return true;
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Fail(WholeFileError::Open);
    return true;
}

bool WholeFileWriter::Finish(QByteArrayView bytes) {
    if (!Open())
        return false;
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file_.write(bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return Fail(WholeFileError::Write);
        done += n;
    }
    if (!file_.commit()) {
        error_.stage = WholeFileError::Write;
        error_.reason = file_.errorString();
        return false;
    }
    return true;
}

void WholeFileWriter::Cancel() {
    if (file_.isOpen())
        file_.cancelWriting();
}

bool WriteWholeFile(const QString& path, QByteArrayView bytes, WholeFileError* error) {
    WholeFileWriter writer(path);
    const bool written = writer.Finish(bytes);
    if (!written && error)
        *error = writer.Error();
    return written;
}
