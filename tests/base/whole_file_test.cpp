// A file is replaced whole or not at all: what is written, what a failure leaves and says.
#include "base/whole_file.h"
#include "support/file_bytes.h"
#include "support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

class WholeFileTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QVERIFY(dir_.isValid());
        path_ = dir_.filePath("out.bin");
        QFile::remove(path_);
    }

    // A new file, an old one longer than the new content, and an empty content.
    void replacesWhole_data() {
        QTest::addColumn<QByteArray>("old"); // null: no file before
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("new file") << QByteArray() << QByteArray("\x00\x01\xFF rest", 8);
        QTest::newRow("longer old file") << QByteArray(5000, 'o') << QByteArray("short");
        QTest::newRow("empty content") << QByteArray("old") << QByteArray("");
    }
    void replacesWhole() {
        QFETCH(QByteArray, old);
        QFETCH(QByteArray, bytes);
        if (!old.isNull())
            QVERIFY(WriteBytes(path_, old));
        WholeFileError error;
        QVERIFY(WriteWholeFile(path_, bytes, &error));
        QCOMPARE(error.stage, WholeFileError::None);
        QCOMPARE(ReadBytes(path_), bytes);
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), QStringList{"out.bin"});
    }

    void missingFolderCannotBeOpened() {
        const QString path = dir_.filePath("missing/out.bin");
        WholeFileError error;
        QVERIFY(!WriteWholeFile(path, "bytes", &error));
        QCOMPARE(error.stage, WholeFileError::Open);
        QVERIFY(!error.reason.isEmpty());
        QVERIFY(!QFile::exists(path));
    }

    // The disk fills up halfway: the old file stays as it was and no temporary is left.
    void failedWriteKeepsTheOldFile() {
        QVERIFY(WriteBytes(path_, "old content"));
        WholeFileError error;
        bool written = true;
        {
            FileSizeLimit limit(10);
            written = WriteWholeFile(path_, QByteArray(100, 'n'), &error);
        }
        QVERIFY(!written);
        QCOMPARE(error.stage, WholeFileError::Write);
        QVERIFY(!error.reason.isEmpty());
        QCOMPARE(ReadBytes(path_), QByteArray("old content"));
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), QStringList{"out.bin"});
    }

    // Opened before the content is known: given up, the old file stays; finished, it is
    // replaced.
    void openedFirst() {
        QVERIFY(WriteBytes(path_, "old"));
        {
            WholeFileWriter writer(path_);
            QVERIFY(writer.Open());
            writer.Cancel();
        }
        QCOMPARE(ReadBytes(path_), QByteArray("old"));
        {
            WholeFileWriter writer(path_);
            QVERIFY(writer.Open());
        }
        QCOMPARE(ReadBytes(path_), QByteArray("old"));
        WholeFileWriter writer(path_);
        QVERIFY(writer.Open());
        QVERIFY(writer.Finish("new"));
        QCOMPARE(ReadBytes(path_), QByteArray("new"));
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), QStringList{"out.bin"});
    }

    void folderInPlaceOfTheFile() {
        QVERIFY(QDir(dir_.path()).mkdir("out.bin"));
        WholeFileError error;
        QVERIFY(!WriteWholeFile(path_, "bytes", &error));
        QCOMPARE(error.stage, WholeFileError::Open);
        QVERIFY(QFileInfo(path_).isDir());
        QVERIFY(QDir(dir_.path()).rmdir("out.bin"));
    }

    // A device (private nodes here, with the numbers of the memory devices that take everything
    // or report a full disk) is written in place: a file renamed over it would replace the node.
    // A write that fails there is reported. A link to a device is followed, and stays.
    void devicesAreWrittenInPlace_data() {
        QTest::addColumn<int>("minor"); // of the memory devices: 3 takes all, 7 is always full
        QTest::addColumn<bool>("throughLink");
        QTest::addColumn<bool>("written");
        QTest::newRow("device") << 3 << false << true;
        QTest::newRow("link to a device") << 3 << true << true;
        QTest::newRow("full device") << 7 << false << false;
    }
    void devicesAreWrittenInPlace() {
        QFETCH(int, minor);
        QFETCH(bool, throughLink);
        QFETCH(bool, written);
        const QString node = dir_.filePath("node");
        QFile::remove(node);
        if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0600, makedev(1, minor)) != 0)
            QSKIP("cannot make a device node here");
        const QString target = throughLink ? dir_.filePath("link") : node;
        if (throughLink) {
            QFile::remove(target);
            QVERIFY(QFile::link(node, target));
        }
        QVERIFY(WrittenInPlace(target));
        WholeFileError error;
        QCOMPARE(WriteWholeFile(target, QByteArray(100000, 'x'), &error), written);
        QCOMPARE(error.stage, written ? WholeFileError::None : WholeFileError::Write);
        QCOMPARE(error.reason.isEmpty(), written);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(node).constData(), &info), 0);
        QVERIFY(S_ISCHR(info.st_mode));
        QCOMPARE(QFileInfo(target).isSymLink(), throughLink);
        QStringList left = QDir(dir_.path()).entryList(QDir::Files | QDir::System);
        left.removeAll("node");
        left.removeAll("link");
        QCOMPARE(left, QStringList{}); // no temporary beside it
        QFile::remove(target);
        QFile::remove(node);
    }

    // A FIFO's reader gets the bytes; the FIFO stays.
    void fifoReaderGetsTheBytes() {
        const QString fifo = dir_.filePath("fifo");
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        const QByteArray bytes(4000, 'f');
        QVERIFY(WriteWholeFile(fifo, bytes));
        QByteArray got(8000, '\0');
        const ssize_t n = ::read(reader, got.data(), size_t(got.size()));
        ::close(reader);
        QCOMPARE(got.left(qsizetype(n)), bytes);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(fifo).constData(), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode));
        QFile::remove(fifo);
    }

private:
    QTemporaryDir dir_;
    QString path_;
};

QTEST_GUILESS_MAIN(WholeFileTest)
#include "whole_file_test.moc"
