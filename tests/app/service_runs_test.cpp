// The Service menu's fill entries and the hidden test sales entry reach their handlers.
#include "support/app_fixture.h"
#include "support/app_test_main.h"

#include "app/main_window.h"
#include "service/fill_dialog.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class ServiceRunsTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        fx = std::make_unique<AppFixture>();
        form = fx->windows->Form1;
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // Entry 0 is Com1. The test sales run reads the printer, so it needs an open link.
        QVERIFY(fx->link.OpenPort(0, "19200"));
    }
    void cleanup() { fx.reset(); }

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
        // Queued before trigger, which doesn't return while the modal dialog is open. The caption
        // is noted only if the dialog is modal; close is called either way, so the test goes on to
        // its checks.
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
        // Hidden in the menu, yet trigger below still reaches the handler.
        QVERIFY(!form->TestSM->isVisible() && !form->N4->isVisible());
        // The fixture has no log path: the run reads the printer, then says so and stops.
        form->TestSM->trigger();
        QCOMPARE(fx->prompts.log.size(), 1);
        QVERIFY2(fx->prompts.log[0].startsWith("Error: The test sales log "),
                 qPrintable(fx->prompts.log[0]));
        // The checks follow trigger directly: by its return the run has ended, Cancel is off and
        // nothing is left busy.
        QVERIFY(!form->CancelBt->isEnabled());
        QVERIFY(!fx->run.Busy());
    }

private:
    std::unique_ptr<AppFixture> fx;
    // Belongs to the windows of fx and is valid until cleanup.
    TForm1* form = nullptr;
};

FPTEST_APP_MAIN(ServiceRunsTest)
#include "service_runs_test.moc"
