/*
 * Drives the Load and Save menu handlers against real files in a temporary folder, with scripted
 * answers in place of dialogs. Each test queues file names and yes/no answers, calls a handler,
 * then compares the prompt log, the file's bytes and the table's rows. The log shows the order of
 * questions: file dialog, overwrite, then any error or name warning. A save that is refused or
 * fails must leave the old file as it was.
 */
#include "article_test_support.h"
#include "articles/article_file.h"
#include "articles/article_file_handlers.h"
#include "base/run_control.h"
#include "support/file_bytes.h"
#include "support/file_size_limit.h"
#include "support/scripted_prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class ArticleFileHandlersTest : public QObject {
    Q_OBJECT
private slots:
    // The folder lasts for the whole run, so the target file is removed each time: a save then
    // meets an existing file only if the test wrote one. Fresh prompts drop names and answers left
    // unused by the test before.
    void init() {
        QVERIFY(dir_.isValid());
        path_ = dir_.filePath("table.art");
        QFile::remove(path_);
        prompts_ = ScriptedPrompts();
        FillExample(table_);
    }

    void loadShowsOpenDialogAndLoads() {
        // File order is PLU, group, price, tax, name, which differs from the table's columns. Tax
        // 5 becomes the letter 0xC4, the price 2.5 is shown as 2.50, and the quantity, absent from
        // the file, becomes 0.000.
        QVERIFY(WriteBytes(path_, "5,1,2.5,5,\xCC\xEE\xEB\xEE\xEA\xEE\r\n"));
        prompts_.openNames << path_;
        handlers().LoadMClick();
        QCOMPARE(prompts_.log, QStringList{"Open: Articles data (*.art)"});
        QCOMPARE(prompts_.lastDialog.objectName, QString("OpenFileDlg"));
        QCOMPARE(prompts_.lastDialog.defaultSuffix, QString("ART"));
        QCOMPARE(prompts_.lastDialog.directory, QString("."));
        QCOMPARE(DataRows(table_),
                 QList<QByteArray>{"5|\xC4|1|2.50|0.000|\xCC\xEE\xEB\xEE\xEA\xEE"});
    }

    // Cancelled dialog, a missing file or anything but a regular file (which would block or
    // never end): the table keeps its rows, nothing is said.
    void loadStopsSilently_data() {
        QTest::addColumn<QString>("chosen");
        QTest::newRow("cancelled") << QString();
        QTest::newRow("missing file") << QString("missing.art");
        QTest::newRow("folder") << QString(".");
        QTest::newRow("pipe") << QString("pipe.art");
        QTest::newRow("endless device") << QString("/dev/zero");
    }
    void loadStopsSilently() {
        QFETCH(QString, chosen);
        // Opening a pipe for reading blocks until something writes to it, so a handler that opened
        // it blindly would hang this test.
        if (chosen == "pipe.art")
            QCOMPARE(mkfifo(QFile::encodeName(dir_.filePath(chosen)).constData(), 0600), 0);
        // With no name queued the dialog counts as cancelled. An absolute name such as /dev/zero
        // is returned by filePath() unchanged, and "." means the folder itself.
        if (!chosen.isEmpty())
            prompts_.openNames << QDir(dir_.path()).filePath(chosen);
        const auto before = DataRows(table_);
        handlers().LoadMClick();
        QCOMPARE(prompts_.log, QStringList{"Open: Articles data (*.art)"});
        QCOMPARE(DataRows(table_), before);
    }

    void saveWritesTheFile() {
        prompts_.saveNames << path_;
        handlers().SaveMClick();
        QCOMPARE(prompts_.log, QStringList{"Save: Articled data (*.art)"});
        QCOMPARE(prompts_.lastDialog.objectName, QString("SaveFileDlg"));
        QCOMPARE(prompts_.lastDialog.defaultSuffix, QString("ART"));
        QCOMPARE(prompts_.lastDialog.directory, QString("."));
        QCOMPARE(ReadBytes(path_), ExampleFile);
    }

    void saveCancelledCreatesNothing() {
        handlers().SaveMClick();
        QCOMPARE(prompts_.log, QStringList{"Save: Articled data (*.art)"});
        QVERIFY(!QFile::exists(path_));
    }

    void overwriteAnsweredNoKeepsTheFile() {
        // Longer than the new content, so even a partial overwrite would be noticed.
        const QByteArray old =
            "old content that is longer than the new one\r\n" + QByteArray(200, 'x');
        QVERIFY(WriteBytes(path_, old));
        prompts_.saveNames << path_;
        prompts_.yesNoAnswers << false;
        handlers().SaveMClick();
        QCOMPARE(prompts_.log, (QStringList{"Save: Articled data (*.art)",
                                            "AskYesNo: Warning: File exists. Overwrite?"}));
        QCOMPARE(ReadBytes(path_), old);
    }

    // The new bytes replace the old file whole: no old tail, and no bytes at all for a table
    // without an article.
    void overwriteAnsweredYesReplacesTheFile_data() {
        QTest::addColumn<bool>("blank");
        QTest::newRow("example") << false;
        QTest::newRow("blank row only") << true;
    }
    void overwriteAnsweredYesReplacesTheFile() {
        QFETCH(bool, blank);
        if (blank)
            table_.Clear();
        QVERIFY(WriteBytes(path_, QByteArray(1000, 'x')));
        prompts_.saveNames << path_;
        prompts_.yesNoAnswers << true;
        handlers().SaveMClick();
        QCOMPARE(ReadBytes(path_), blank ? QByteArray() : ExampleFile);
        // Only the target may remain: a temporary file left beside it would be listed here.
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), QStringList{"table.art"});
    }

    void failedWriteShowsErrorAndKeepsOldFile() {
        const QByteArray old = "old";
        QVERIFY(WriteBytes(path_, old));
        prompts_.saveNames << path_;
        prompts_.yesNoAnswers << true;
        {
            // The limit is smaller than the example's first line, so the write cannot complete.
            // The inner block ends the limit before the checks below.
            FileSizeLimit limit(10);
            handlers().SaveMClick();
        }
        // File dialog, overwrite question, error: the failure is reported once, and the message
        // names the file.
        QCOMPARE(prompts_.log.size(), 3);
        QVERIFY2(prompts_.log[2].startsWith("Error: "), qPrintable(prompts_.log[2]));
        QVERIFY(prompts_.log[2].contains("table.art"));
        QCOMPARE(ReadBytes(path_), old);
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), QStringList{"table.art"});
    }

    void folderInPlaceOfFileShowsError() {
        QVERIFY(QDir(dir_.path()).mkdir("folder.art"));
        prompts_.saveNames << dir_.filePath("folder.art");
        // A folder counts as an existing file for the question, so the error comes only after Yes.
        prompts_.yesNoAnswers << true;
        handlers().SaveMClick();
        QCOMPARE(prompts_.log.size(), 3);
        QVERIFY2(prompts_.log[2].startsWith("Error: "), qPrintable(prompts_.log[2]));
        QVERIFY(QFileInfo(dir_.filePath("folder.art")).isDir());
        QVERIFY(QDir(dir_.path()).rmdir("folder.art"));
    }

    // A name too long for one line: the user is asked; No writes nothing, Yes cuts the name.
    void longNameIsShortenedOnlyWhenConfirmed_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("No") << false;
        QTest::newRow("Yes") << true;
    }
    void longNameIsShortenedOnlyWhenConfirmed() {
        QFETCH(bool, answer);
        const QByteArray old = "old";
        QVERIFY(WriteBytes(path_, old));
        table_.Grow(2, {"345", "\xC2", "2", "0.99", "0.000", QByteArray(300, 'n')});
        prompts_.saveNames << path_;
        // Answers are used in the order asked: first the overwrite, then the shortening of the
        // name.
        prompts_.yesNoAnswers << true << answer;
        handlers().SaveMClick();
        QCOMPARE(prompts_.log.size(), 3);
        QVERIFY2(prompts_.log[2].startsWith("AskYesNo: Warning: "), qPrintable(prompts_.log[2]));
        QVERIFY(prompts_.log[2].contains("row 2 (PLU 345)"));
        // Agreeing to overwrite is not enough: refusing the shortening still leaves the old bytes.
        if (!answer) {
            QCOMPARE(ReadBytes(path_), old);
            return;
        }
        // A line holds at most 255 bytes without its CR LF. The fields before the name,
        // "00345,2,0.99,3,", take 15, so 240 of the 300 letters remain. The other article is
        // written in full.
        const QByteArray longLine = "00345,2,0.99,3," + QByteArray(255 - 15, 'n') + "\r\n";
        QCOMPARE(ReadBytes(path_), "00012,1,12.50,1,Bread\r\n" + longLine);
    }

    void busyActionOnlyBeeps() {
        QVERIFY(WriteBytes(path_, "old"));
        prompts_.openNames << path_;
        prompts_.saveNames << path_;
        prompts_.yesNoAnswers << true;
        // Keeps run_ busy until the end of the test. Names and an answer are queued, so a handler
        // that went ahead would leave dialogs in the log instead of two beeps.
        ActionGuard running(run_);
        handlers().LoadMClick();
        handlers().SaveMClick();
        QCOMPARE(prompts_.log, (QStringList{"Beep", "Beep"}));
        QCOMPARE(ReadBytes(path_), QByteArray("old"));
        QCOMPARE(ArticleFileBytes(table_), ExampleFile);
    }

private:
    // A new handler object for each click, so nothing carries over between clicks except what is
    // in the table, the prompts and the run state.
    ArticleFileHandlers handlers() { return ArticleFileHandlers(table_, prompts_, run_); }

    QTemporaryDir dir_;
    QString path_;
    ArtTableModel table_;
    ScriptedPrompts prompts_;
    RunControl run_;
};

QTEST_MAIN(ArticleFileHandlersTest)

#include "article_file_handlers_test.moc"
