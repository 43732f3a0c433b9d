// The hidden "Test Sales" entry's handler: the guard, the Cancel button, the messages.

#include "service/sales_run_handler.h"
#include "support/answer_override.h"
#include "support/file_size_limit.h"
#include "support/run_doubles.h"
#include "support/sim_window_link.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class SalesRunHandlerTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        sim = std::make_unique<SimWindowLink>();
        cancelStates.clear();
    }
    void cleanup() { sim.reset(); }

    // A Cancel left over from before is forgotten; a new one stops the run after the receipt
    // under way, with the button enabled only while receipts are rung up.
    void cancelStopsAfterTheReceipt() {
        TestSalesHandler handler = Handler(dir.filePath("log/LOG.TXT"));
        sim->run.CancelRequested = true;
        int closed = 0;
        sim->engine.onReceiptClosed = [&](const SimReceipt&) { ++closed; };
        sim->hooks.onProcessEvents = [&] {
            if (closed == 1)
                sim->run.CancelRequested = true;
        };
        handler.TestSMClick();
        QCOMPARE(closed, 1);
        QCOMPARE(sim->Count(48) + sim->Count(85), 1);
        QCOMPARE(sim->Commands().last(), QByteArray("69 4927,A"));
        QCOMPARE(cancelStates, (QList<bool>{true, false}));
        QVERIFY(sim->prompts.log.isEmpty());
        QVERIFY(!sim->run.Busy());
        QFile log(dir.filePath("log/LOG.TXT"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll().count("\r\n"), 1 + 7);
    }

    // The run's receipts and closure carry DefaultPassword as one field: one with a comma is
    // refused before anything is sent, naming the settings file.
    void brokenDefaultPasswordSendsNothing() {
        sim->operators.DefaultPassword = "49,27";
        TestSalesHandler handler = Handler(dir.filePath("LOG.TXT"));
        handler.TestSMClick();
        QVERIFY(sim->Commands().isEmpty());
        QCOMPARE(sim->prompts.log.size(), 1);
        QVERIFY(sim->prompts.log[0].startsWith("Error: DefaultPassword in the settings file"));
        QVERIFY(!QFile::exists(dir.filePath("LOG.TXT")));
    }

    void logThatCannotBeCreatedIsReported() {
        QFile blocker(dir.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString path = dir.filePath("blocker/LOG.TXT");
        TestSalesHandler handler = Handler(path);
        handler.TestSMClick();
        QCOMPARE(sim->prompts.log.size(), 1);
        QVERIFY2(sim->prompts.log[0].startsWith("Error: The test sales log " +
                                                QDir::toNativeSeparators(path) +
                                                " could not be created: "),
                 qPrintable(sim->prompts.log[0]));
        QVERIFY(cancelStates.isEmpty());
        QCOMPARE(sim->Count(69), 0);
    }

    // The log fills up at receipt 2: the window's run still pays and closes it, sends the
    // closure, and says which receipt the log lacks.
    void fullDiskLeavesNoReceiptOpen() {
        const QString path = dir.filePath("full/LOG.TXT");
        QVERIFY(QDir().mkpath(dir.filePath("full")));
        TestSalesHandler handler = Handler(path);
        {
            const FileSizeLimit full(87 + 20); // one receipt line and part of the second
            handler.TestSMClick();
        }
        QVERIFY(!sim->engine.Receipt().open);
        QCOMPARE(sim->Count(48) + sim->Count(85), 2);
        QCOMPARE(sim->Count(56), 2);
        const QList<QByteArray> commands = sim->Commands();
        QCOMPARE(commands.mid(commands.size() - 2), (QList<QByteArray>{"133 0", "69 4927,A"}));
        QCOMPARE(sim->prompts.log.size(), 1);
        QVERIFY2(sim->prompts.log[0].contains("Receipt 2 was still paid and closed") &&
                     sim->prompts.log[0].contains("the log lacks receipt 2 and the sums"),
                 qPrintable(sim->prompts.log[0]));
    }

    // The printer falls silent during receipt 2: the first Cancel waits for it (the run goes on
    // to pay, close and send the closure), the second ends the payment's wait at once and stops
    // the run, saying what was not sent.
    void secondCancelStopsAtOnce() {
        TestSalesHandler handler = Handler(dir.filePath("LOG.TXT"));
        int closed = 0;
        sim->engine.onReceiptClosed = [&](const SimReceipt&) { ++closed; };
        bool silent = false;
        OverrideAnswers(sim->engine, sim->channel, [&](const SimFrame&, SimAnswer&) {
            return silent ? Reply::Silence : Reply::Keep;
        });
        int presses = 0;
        qint64 pressedMs = -1;
        sim->hooks.onProcessEvents = [&] {
            if (closed == 1 && !sim->engine.Receipt().lines.isEmpty())
                silent = true;
            if (!silent)
                return;
            // Two presses a little apart, as a person makes them, while the link waits.
            if (presses == 0 || (presses == 1 && sim->clock.NowMs() - pressedMs >= 200)) {
                ++presses;
                pressedMs = sim->clock.NowMs();
                sim->run.Cancel();
            }
        };
        handler.TestSMClick();
        QCOMPARE(presses, 2);
        // The wait in flight ended within the grace of the second press; nothing followed it.
        QVERIFY(sim->clock.NowMs() - pressedMs <= PrinterLink::EndWaitGraceMs);
        // Receipt 2's payment was under way: its retry was the last command.
        QCOMPARE(sim->Commands().last(), QByteArray("53 \\tC"));
        QCOMPARE(sim->Count(56), 1);
        QCOMPARE(sim->Count(69), 0);
        QVERIFY(sim->engine.Receipt().open);
        QCOMPARE(sim->prompts.log.size(), 1);
        QVERIFY2(sim->prompts.log[0].contains("stopped at once; the payment of receipt 2 went "
                                              "unanswered and its closing was not sent"),
                 qPrintable(sim->prompts.log[0]));
        QVERIFY(!sim->run.Busy());
    }

    void anotherActionHoldsThePrinter() {
        TestSalesHandler handler = Handler(dir.filePath("LOG.TXT"));
        ActionGuard other(sim->run);
        handler.TestSMClick();
        QVERIFY(sim->Commands().isEmpty());
        QCOMPARE(sim->prompts.log, QStringList{"Beep"});
    }

private:
    TestSalesHandler Handler(const QString& logPath) {
        TestSalesHandler handler(sim->link, sim->run, sim->prompts, sim->operators, logPath,
                                 [this](bool on) { cancelStates << on; });
        handler.UseCalendar(calendar);
        handler.UseRandom(random);
        return handler;
    }

    QTemporaryDir dir;
    std::unique_ptr<SimWindowLink> sim;
    FixedCalendar calendar;
    UniformRandom random;
    QList<bool> cancelStates;
};

QTEST_GUILESS_MAIN(SalesRunHandlerTest)
#include "sales_run_handler_test.moc"
