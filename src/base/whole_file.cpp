/*
 * Writes a complete block of bytes either through a temporary file that is renamed over the target
 * or straight to a device, FIFO or standard output. The constructor settles which, and Device()
 * then gives Open, Finish and Fail the matching file object. Finish opens on demand, writes and
 * commits; a failure is kept in error_ for the caller.
 */
#include "base/whole_file.h"

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

// stat follows links, so a link to a device counts as the device. A path that does not exist yet
// fails here and takes the temporary-file route.
bool WrittenInPlace(const QString& path) {
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || S_ISFIFO(info.st_mode);
}

WholeFileWriter::WholeFileWriter(const QString& path)
    : file_(path), directFile_(path), direct_(WrittenInPlace(path)) {}

WholeFileWriter::WholeFileWriter(ToStandardOutput) : direct_(true), standardOutput_(true) {}

QFileDevice& WholeFileWriter::Device() {
    if (direct_)
        return directFile_;
    return file_;
}

bool WholeFileWriter::Fail(WholeFileError::Stage stage) {
    error_.stage = stage;
    // Read before the file is closed or cancelled, as closing may reset the error text.
    error_.reason = Device().errorString();
    if (direct_)
        directFile_.close();
    else
        file_.cancelWriting();
    return false;
}

bool WholeFileWriter::Open() {
    // Lets Finish call Open unconditionally, whether or not the caller opened the file earlier.
    if (Device().isOpen())
        return true;
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    const bool opened = standardOutput_
                            ? directFile_.open(STDOUT_FILENO, mode, QFileDevice::DontCloseHandle)
                            : Device().open(mode);
    if (!opened)
        return Fail(WholeFileError::Open);
    return true;
}

bool WholeFileWriter::Finish(QByteArrayView bytes) {
    if (!Open())
        return false;
    QFileDevice& device = Device();
    qint64 done = 0;
    // A write may take only part of the bytes, so the rest is offered again; a result of zero
    // counts as failure and keeps the loop from spinning. Empty input skips the loop and still
    // commits an empty file.
    while (done < bytes.size()) {
        const qint64 n = device.write(bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return Fail(WholeFileError::Write);
        done += n;
    }
    if (direct_) {
        // Nothing is left in a buffer (the file is unbuffered); closing reports what the system
        // still had to say about it.
        directFile_.close();
        if (directFile_.error() != QFileDevice::NoError) {
            error_.stage = WholeFileError::Write;
            error_.reason = directFile_.errorString();
            return false;
        }
        return true;
    }
    // Only this call replaces the target; until then the old content is intact.
    if (!file_.commit()) {
        error_.stage = WholeFileError::Write;
        error_.reason = file_.errorString();
        return false;
    }
    return true;
}

// On a direct target this merely closes it: bytes already sent cannot be taken back.
void WholeFileWriter::Cancel() {
    if (direct_)
        directFile_.close();
    else if (file_.isOpen())
        file_.cancelWriting();
}

bool WriteWholeFile(const QString& path, QByteArrayView bytes, WholeFileError* error) {
    WholeFileWriter writer(path);
    const bool written = writer.Finish(bytes);
    if (!written && error)
        *error = writer.Error();
    return written;
}
