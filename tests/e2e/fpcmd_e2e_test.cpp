// End to end, fpcmd's commands by number against fpsim on a pseudo-terminal: a receipt in a batch,
// the trace, a real silence and retry, the sequence numbers over a long batch.

#include "support/fpcmd_runner.h"
#include "support/fpsim_process.h"

#include "link/printer_link.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class FpcmdE2eTest : public QObject {
    Q_OBJECT
private slots:
    void receiptThroughFpcmd();
    void traceOnStandardError();
    void silenceEndsInARetry();
    void sequenceWrapsOverLongBatch();
};

void FpcmdE2eTest::receiptThroughFpcmd() {
    Fpsim sim({QStringLiteral("--password"), QStringLiteral("1=1111")});
    const FpcmdRun run = Fpcmd({QStringLiteral("-p"), sim.Device(), QStringLiteral("-")},
                               "74\n48 1,1111,123,I\n52 12*1.000\n58 1*2.000\n76\n"
                               "53 \\tP20.00\n56\n76 T\n");
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.Answers(),
             (QList<QByteArray>{"", "", "", "", "1,0002,1550", "R450", "", "0,0000,0,0"}));
    QVERIFY(run.err.isEmpty());
    QCOMPARE(sim.Stop(), 0);
}

// --trace: each frame on standard error, the answer with its status bits, the password masked;
// standard output as without it.
void FpcmdE2eTest::traceOnStandardError() {
    Fpsim sim({QStringLiteral("--password"), QStringLiteral("1=1111")});
    const FpcmdRun status =
        Fpcmd({QStringLiteral("--trace"), QStringLiteral("-p"), sim.Device(), "74"});
    QCOMPARE(status.exitCode, 0);
    QCOMPARE(status.Answers(), QList<QByteArray>{""});
    const QList<QByteArray> lines = status.err.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].endsWith("  ->  74 status request  \"\""), lines[0]);
    QVERIFY2(lines[1].contains("  <-  74 status request  \"\"  80 80 80 80 "), lines[1]);
    QVERIFY2(lines[1].endsWith("Printer is fiscalised, Tax rates set, Serial number set"),
             lines[1]);

    const FpcmdRun receipt =
        Fpcmd({QStringLiteral("--trace"), QStringLiteral("-p"), sim.Device(), "-"},
              "48 1,1111,123,I\n56\n");
    QCOMPARE(receipt.exitCode, 0);
    QVERIFY2(receipt.err.contains("->  48 open a fiscal receipt  \"1,****,123,I\""), receipt.err);
    QVERIFY(!receipt.err.contains("1111"));
    QCOMPARE(receipt.err.count("Fiscal  receipt open"), 1);
    QCOMPARE(sim.Stop(), 0);
}

// One real silence: fpcmd's first attempt waits out the whole 3 s time-out on the line, and the
// retry after the 1 s pause is answered.
void FpcmdE2eTest::silenceEndsInARetry() {
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("fpsim.log"));
    Fpsim sim(
        {QStringLiteral("--fault"), QStringLiteral("silence:1"), QStringLiteral("--log"), logPath});
    QElapsedTimer elapsed;
    elapsed.start();
    const FpcmdRun run = Fpcmd({QStringLiteral("-p"), sim.Device(), QStringLiteral("97")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.Answers(), QList<QByteArray>{"20,9,5,0"});
    QVERIFY(run.err.isEmpty());
    QVERIFY(elapsed.elapsed() >= PrinterLink::ResponseTimeoutMs + PrinterLink::RetryPauseMs);
    QCOMPARE(sim.Stop(), 0);
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QCOMPARE(text.count("<- SEQ 20 CMD 97"), 2);
    QCOMPARE(text.count("(no answer)"), 1);
}

void FpcmdE2eTest::sequenceWrapsOverLongBatch() {
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("fpsim.log"));
    Fpsim sim({QStringLiteral("--log"), logPath});
    QByteArray batch;
    for (int i = 0; i < 120; ++i)
        batch += i % 2 ? "74\n" : "76 T\n";
    const FpcmdRun run = Fpcmd({QStringLiteral("-p"), sim.Device(), QStringLiteral("-")}, batch);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.Answers().size(), 120);
    QCOMPARE(sim.Stop(), 0);
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QList<QByteArray> seqs;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const int at = line.indexOf("<- SEQ ");
        if (at >= 0)
            seqs << line.mid(at + 7, 2);
    }
    QCOMPARE(seqs.size(), 120); // every command answered at its first attempt
    QCOMPARE(seqs[94], QByteArray("7E"));
    QCOMPARE(seqs[95], QByteArray("20"));
    QCOMPARE(seqs[119], QByteArray("38"));
}

QTEST_GUILESS_MAIN(FpcmdE2eTest)
#include "fpcmd_e2e_test.moc"
