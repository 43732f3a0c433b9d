#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QSaveFile>
#include <QString>

// Why a whole-file write failed.
struct WholeFileError {
    enum Stage {
        None,
        Open,  // the file could not be begun: nothing was written
        Write, // its content could not be written whole or put in place: the old file stays
    };
    Stage stage = None;
    QString reason; // the system's words
};

// A file written whole or not at all: the new content goes to a temporary file beside the target
// and replaces it only once all of it is written, so a failed write never destroys the old file.
// That is for regular files and new ones: a path naming an existing device or FIFO (or a link to
// one, as /dev/stdout) is written directly, as is standard output, since a file renamed over
// the node would replace it and the reader would get nothing; a failed write there is reported
// all the same. Written unbuffered, so that a short write is seen at once rather than lost in a
// flush at the end. Open may come well before Finish (a run that should not start when its file
// cannot be written); a writer dropped without Finish leaves the old file as it was (and writes
// nothing to a device).
class WholeFileWriter {
public:
    explicit WholeFileWriter(const QString& path);
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;

    // The writer of the program's standard output.
    static constexpr char StandardOutput[] = "-";
    struct ToStandardOutput {};
    explicit WholeFileWriter(ToStandardOutput);

    // Begins the file; false when it cannot be written at all.
    bool Open();
    // Writes all of `bytes` and puts the file in place (opening it first when Open was not
    // called); false when any of it failed.
    bool Finish(QByteArrayView bytes);
    // Gives up: the old file stays as it was.
    void Cancel();
    const WholeFileError& Error() const { return error_; }
    // The target is written directly (a device, a FIFO, standard output).
    bool Direct() const { return direct_; }

private:
    bool Fail(WholeFileError::Stage stage);
    QFileDevice& Device();

    QSaveFile file_;
    QFile directFile_;
    bool direct_ = false;
    bool standardOutput_ = false;
    WholeFileError error_;
};

// Whether `path` names an existing node that is written in place rather than replaced: a
// character or block device or a FIFO (links followed).
bool WrittenInPlace(const QString& path);

// The file at `path` replaced by `bytes`, whole or not at all; on failure *error (when given)
// says at which stage and why.
bool WriteWholeFile(const QString& path, QByteArrayView bytes, WholeFileError* error = nullptr);
