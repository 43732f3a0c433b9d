// fpcmd articles read, send and delete against fpsim on a pseudo-terminal: exit status,
// messages, and an article file that goes to the printer and comes back byte for byte.

#include "support/file_bytes.h"
#include "support/fpcmd_runner.h"
#include "support/fpsim_process.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// The printer's sample articles go, so that it holds only what a test sends.
bool EmptyPrinter(const QString& device) {
    QByteArray batch;
    for (const char* plu : {"1", "2", "3", "12", "345", "1001"})
        batch += QByteArray("107 D") + plu + ",4927\n";
    return Fpcmd({QStringLiteral("-p"), device, QStringLiteral("-")}, batch).exitCode == 0;
}

} // namespace

class ArticlesE2eTest : public QObject {
    Q_OBJECT
private slots:
    void usageErrors_data();
    void usageErrors();
    void sendThenReadGivesTheSameFile();
    void refusalsAndDeletes();
    void linkFailureLeavesTheFile();
    void interruptedReadLeavesTheFile();
    void fileWithoutArticles_data();
    void fileWithoutArticles();
};

// A file that gives no article to program is an error, found before the port is opened.
void ArticlesE2eTest::fileWithoutArticles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QByteArray binary(1 << 20, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char(0x80 | ((quint32(i) * 7919u + quint32(i) / 251u) & 0x7F));
    QTest::newRow("1 MB of binary") << binary;
    QTest::newRow("10 MB without a line end") << QByteArray(10 << 20, '1');
    QTest::newRow("rows without a PLU or tax letter")
        << QByteArray("00000,1,1.00,1,no PLU\r\n00005,1,1.00,,no tax\r\n");
    QTest::newRow("empty") << QByteArray("");
}

void ArticlesE2eTest::fileWithoutArticles() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString in = dir.filePath("in.art");
    QVERIFY(WriteBytes(in, bytes));
    const FpcmdRun run = Fpcmd({"-p", "/dev/null/none", "articles", "send", in}, {}, "4927");
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err,
             "fpcmd: " + in.toUtf8() + " holds no article to program; nothing was sent.\n");
}

void ArticlesE2eTest::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("no verb") << QStringList{"articles"}
                             << QByteArray("articles: read, send or delete?");
    QTest::newRow("unknown verb") << QStringList{"articles", "list", "x"}
                                  << QByteArray("articles: unknown command 'list'");
    QTest::newRow("no file") << QStringList{"articles", "send"}
                             << QByteArray("articles send takes one FILE");
    QTest::newRow("two files") << QStringList{"articles", "read", "a", "b"}
                               << QByteArray("articles read takes one FILE");
    QTest::newRow("PLU 0") << QStringList{"articles", "delete", "0"}
                           << QByteArray("PLU must be a number above 0: '0'");
    QTest::newRow("PLU text") << QStringList{"articles", "delete", "12x"}
                              << QByteArray("PLU must be a number above 0: '12x'");
    QTest::newRow("missing file") << QStringList{"articles", "send", "/nonexistent/a.art"}
                                  << QByteArray("/nonexistent/a.art: no such file");
    QTest::newRow("directory to send")
        << QStringList{"articles", "send", "/"} << QByteArray("/: not a regular file");
    QTest::newRow("directory to read into")
        << QStringList{"articles", "read", "/"} << QByteArray("/: is a directory");
}

void ArticlesE2eTest::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, message);
    // Found out before the port is opened: no printer is needed.
    const FpcmdRun run = Fpcmd(QStringList{"-p", "/dev/null/none"} + args, {}, "4927");
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("fpcmd: " + message), run.err.constData());
    QVERIFY(!run.err.contains("Can't open serial port"));
    QVERIFY(run.out.isEmpty());
}

void ArticlesE2eTest::sendThenReadGivesTheSameFile() {
    // What the printer gives back as it was sent: PLUs of five digits and in ascending order
    // (the printer walks its list in PLU order), prices with two decimals that single precision
    // keeps, names of at most 72 bytes. Cyrillic names and names with commas.
    const QByteArray file = "00007,1,0.05,1,\xD1\xEE\xEB, 1 \xEA\xE3\r\n" // Сол, 1 кг
                            "00012,1,12.50,1,\xD5\xEB\xFF\xE1 \xF0\xE6\xE0\xED\xEE\xE9\r\n"
                            "00345,99,131071.99,3,Milk, 1 l, 3,2%\r\n"
                            "04711,0,1.00,4,\r\n"
                            "99999,5,7.10,5," +
                            QByteArray(72, '\xDF') + "\r\n";
    QTemporaryDir dir;
    const QString in = dir.filePath("in.art");
    const QString out = dir.filePath("out.art");
    QVERIFY(WriteBytes(in, file));
    Fpsim printer;
    QVERIFY(EmptyPrinter(printer.Device()));

    const FpcmdRun sent =
        Fpcmd({"-p", printer.Device(), "-b", "115200", "articles", "send", in}, {}, "4927");
    QVERIFY2(sent.exitCode == 0, sent.err.constData());
    QCOMPARE(sent.err, QByteArray("fpcmd: 5 articles programmed, 0 skipped, 0 refused.\n"));
    QVERIFY(sent.out.isEmpty());
    QVERIFY(WriteBytes(out, "old"));
    const FpcmdRun read = Fpcmd({"-p", printer.Device(), "articles", "read", out});
    QVERIFY2(read.exitCode == 0, read.err.constData());
    QVERIFY(read.err.isEmpty() && read.out.isEmpty());
    QCOMPARE(ReadBytes(out), file);
}

void ArticlesE2eTest::refusalsAndDeletes() {
    QTemporaryDir dir;
    const QString in = dir.filePath("in.art");
    QVERIFY(WriteBytes(in, "00020,1,1.00,1,A\r\n"
                           "00000,1,1.00,1,no PLU\r\n"
                           "00021,1,1.00,1," +
                               QByteArray(73, 'n') +
                               "\r\n" // the printer takes 72 bytes
                               "00022,1,1.00,1,C\r\n"));
    Fpsim printer;
    const QStringList port = {"-p", printer.Device()};

    // The run goes on past a refused article and names it at the end.
    const FpcmdRun partly = Fpcmd(port + QStringList{"articles", "send", in}, {}, "4927");
    QCOMPARE(partly.exitCode, 1);
    QVERIFY2(partly.err.contains("row 3 (PLU 21) was refused by the printer: Syntax error\n"),
             partly.err.constData());
    QVERIFY(partly.err.contains("refused articles: PLU 21\n"));
    QVERIFY2(partly.err.endsWith("fpcmd: 2 articles programmed, 1 skipped, 1 refused.\n"),
             partly.err.constData());
    // A wrong password (unset: empty): every article refused, none programmed.
    const FpcmdRun wrong = Fpcmd(port + QStringList{"articles", "send", in});
    QCOMPARE(wrong.exitCode, 1);
    QVERIFY2(wrong.err.contains("refused articles: PLU 20, 21, 22\n"), wrong.err.constData());
    QVERIFY(wrong.err.endsWith("fpcmd: 0 articles programmed, 1 skipped, 3 refused.\n"));

    const QStringList delete20 = port + QStringList{"articles", "delete", "20"};
    const FpcmdRun refused = Fpcmd(delete20, {}, "1111");
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(refused.err, QByteArray("fpcmd: Can't delete article\n"));
    const FpcmdRun deleted = Fpcmd(delete20, {}, "4927");
    QCOMPARE(deleted.exitCode, 0);
    QVERIFY(deleted.err.isEmpty());
    QCOMPARE(Fpcmd(delete20, {}, "4927").exitCode, 1); // gone already

    // Sold in an open receipt: kept until the receipt is closed.
    QCOMPARE(Fpcmd(port + QStringList{"-"}, "48 1,4927,123,I\n52 22*1.000\n").exitCode, 0);
    const QStringList delete22 = port + QStringList{"articles", "delete", "22"};
    QCOMPARE(Fpcmd(delete22, {}, "4927").exitCode, 1);
    QCOMPARE(Fpcmd(port + QStringList{"-"}, "53\n56\n").exitCode, 0);
    QCOMPARE(Fpcmd(delete22, {}, "4927").exitCode, 0);
}

void ArticlesE2eTest::linkFailureLeavesTheFile() {
    QTemporaryDir dir;
    const QString out = dir.filePath("out.art");
    QVERIFY(WriteBytes(out, "00001,1,1.00,1,kept\r\n"));
    // Every answer garbled: the link gives up after its retries.
    Fpsim printer({"--fault", "badbcc"});
    const FpcmdRun read = Fpcmd({"-p", printer.Device(), "articles", "read", out});
    QCOMPARE(read.exitCode, 1);
    QVERIFY2(read.err.contains("Protocol error"), read.err.constData());
    QVERIFY(read.err.contains("the read stopped after 0 articles; " + out.toUtf8() +
                              " was left as it was"));
    QCOMPARE(ReadBytes(out), QByteArray("00001,1,1.00,1,kept\r\n"));

    const FpcmdRun send = Fpcmd({"-p", printer.Device(), "articles", "send", out}, {}, "4927");
    QCOMPARE(send.exitCode, 1);
    QVERIFY(send.err.contains("the run stopped before the first article"));
}

// SIGINT while the articles are read: the read stops at its next article, exit 130, and the
// file is left as it was rather than written with part of the list.
void ArticlesE2eTest::interruptedReadLeavesTheFile() {
    QTemporaryDir dir;
    const QString out = dir.filePath("out.art");
    QVERIFY(WriteBytes(out, "00001,1,1.00,1,kept\r\n"));
    // At 1200 bit/s each article takes the line a good part of a second.
    Fpsim printer({"--baud", "1200"});
    FpcmdCall call;
    call.args = QStringList{"-p", printer.Device(), "articles", "read", out};
    call.errorsOnTerminal = true;
    bool sent = false;
    call.whileRunning = [&](const QByteArray& terminal, qint64 pid) {
        if (!sent && terminal.contains("articles read: 1")) {
            ::kill(pid_t(pid), SIGINT);
            sent = true;
        }
    };
    const FpcmdRun read = call.Run();
    QVERIFY(sent);
    QCOMPARE(read.exitCode, 130);
    QVERIFY2(read.err.contains(" articles; " + out.toUtf8() + " was left as it was\r\n"),
             read.err.constData());
    QVERIFY(read.err.contains("fpcmd: interrupted after "));
    QCOMPARE(ReadBytes(out), QByteArray("00001,1,1.00,1,kept\r\n"));
}

QTEST_GUILESS_MAIN(ArticlesE2eTest)
#include "articles_e2e_test.moc"
