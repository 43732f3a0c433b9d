// A file is replaced whole or not at all: what is written, what a failure leaves and says.
#include "base/whole_file.h"
#include "support/file_bytes.h"
#include "support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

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

private:
    QTemporaryDir dir_;
    QString path_;
};

QTEST_GUILESS_MAIN(WholeFileTest)
#include "whole_file_test.moc"
