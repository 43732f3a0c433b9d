// The Service menu's fill entries and the hidden test sales entry reach their handlers.
#include "app_fixture.h"
#include "app_test_classes.h"

#include "app/main_window.h"
#include "service/fill_dialog.h"
#include "sim/sim_channel.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class ServiceRunsTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // Built from the inside out: the channel works on the engine, and the fixture on the
        // channel.
        engine = std::make_unique<SimEngine>();
        channel = std::make_unique<SimChannel>(*engine, clock);
        fx = std::make_unique<AppFixture>(*channel, clock);
        form = fx->windows->Form1;
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QVERIFY(fx->link.OpenPort(0, "19200"));
    }
    // Taken down in the reverse order of init(), so that nothing is destroyed while an object
    // built on it still exists.
    void cleanup() {
        fx.reset();
        channel.reset();
        engine.reset();
    }

    void fillEntriesShowTheDialogModally_data() {
        QTest::addColumn<bool>("closures");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Make Resets") << false << "Make Resets";
        QTest::newRow("Make Closures") << true << "Make Closures";
    }
    void fillEntriesShowTheDialogModally() {
        QFETCH(bool, closures);
        QFETCH(QString, caption);
        auto* fill = fx->windows->FillFM;
        QVERIFY(fill);
        QString shown;
        // Queued before trigger(), which blocks while the dialog is modal. The title is noted only
        // if the dialog really is the active modal window; otherwise shown stays empty and the
        // comparison fails. The dialog is closed in either case, so trigger() can return.
        QTimer::singleShot(0, fill, [&] {
            if (QApplication::activeModalWidget() == fill)
                shown = fill->windowTitle();
            fill->close();
        });
        (closures ? form->ClosuresM : form->ResetsM)->trigger();
        QCOMPARE(shown, caption);
        QCOMPARE(fill->parentWidget(), form);
    }

    void hiddenTestSalesEntryRunsTheTestSales() {
        QVERIFY(!form->TestSM->isVisible() && !form->N4->isVisible());
        // The fixture has no log path: the run reads the printer, then says so and stops.
        form->TestSM->trigger();
        // Exactly one prompt: the run stops at the missing log and asks nothing more. The checks
        // below make sure it also left the idle state behind it.
        QCOMPARE(fx->prompts.log.size(), 1);
        QVERIFY2(fx->prompts.log[0].startsWith("Error: The test sales log "),
                 qPrintable(fx->prompts.log[0]));
        QVERIFY(!form->CancelBt->isEnabled());
        QVERIFY(!fx->run.Busy());
    }

private:
    // Shared by channel and fixture, so it lives as long as the test object and is not rebuilt by
    // init().
    VirtualClock clock;
    std::unique_ptr<SimEngine> engine;
    std::unique_ptr<SimChannel> channel;
    std::unique_ptr<AppFixture> fx;
    TForm1* form = nullptr;
};

static RegisterAppTest<ServiceRunsTest> registerServiceRuns;
#include "test_service_runs.moc"
