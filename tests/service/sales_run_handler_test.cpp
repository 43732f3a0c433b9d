// The hidden "Test Sales" entry's handler: the guard, the Cancel button, the messages.

#include "service/sales_run_handler.h"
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
