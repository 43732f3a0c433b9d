// The fill dialog and the two menu entries that open it, against the in-process printer.

#include "service/fill_dialog.h"
#include "service/fill_menu_handlers.h"
#include "support/answer_override.h"
#include "support/run_doubles.h"
#include "support/sim_window_link.h"
#include "uikit/ui_scale.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Each test clicks through a real TFillFM while SimWindowLink plays the printer and records the
// commands. GoBtClick returns only when its run has ended, so anything that must happen during a
// run, such as a Cancel, is done from an OnRequest callback.
class FillDialogTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test, so commands, prompts and dialog state never carry over. The same
    // seed repeats the random choices, and the fixed calendar lets the tests compare the date and
    // time in command 61 as plain text.
    void init() {
        sim = std::make_unique<SimWindowLink>();
        fill = std::make_unique<TFillFM>(sim->link, sim->run, sim->prompts, sim->operators);
        fill->UseCalendar(calendar);
        fill->UseRandom(random);
        random.Seed(11);
    }
    // The dialog goes first because it was built on the link, run, prompts and operators that
    // belong to sim.
    void cleanup() {
        fill.reset();
        sim.reset();
    }

    void showingAndModeHeight() {
        QVERIFY(fill->CancelBt->isEnabled()); // the design state
        QCOMPARE(fill->CntBox->maxLength(), 4);
        QVERIFY(fill->DispBox->isChecked());
        fill->setWindowTitle("Make Resets");
        fill->show();
        QCOMPARE(fill->CntBox->text(), QString("1"));
        QCOMPARE(fill->DoneLb->text(), QString());
        // In resets mode the window ends above the display box, which is hidden because resets
        // sell nothing to display.
        QCOMPARE(fill->height(), fill->DispBox->y() - Scaled(10));
        QVERIFY(fill->DispBox->isHidden());
        // Equal minimum and maximum sizes keep the user from resizing the window.
        QCOMPARE(fill->minimumSize(), fill->maximumSize());
        // The field already holds 1 and takes four characters, so 2, 3 and 4 are appended and the
        // 5 is dropped.
        QTest::keyClicks(fill->CntBox, "2345");
        QCOMPARE(fill->CntBox->text(), QString("1234"));
        // Leaves traces of a first use, so that the second showing proves what is reset, the count
        // and the progress, and what is kept, the display choice.
        fill->DoneLb->setText("Done: 9");
        fill->DispBox->setChecked(false);
        fill->hide();

        fill->setWindowTitle("Make Closures");
        fill->show();
        QCOMPARE(fill->CntBox->text(), QString("1"));
        QCOMPARE(fill->DoneLb->text(), QString());
        QCOMPARE(fill->height(), fill->DispBox->y() + fill->DispBox->height() + Scaled(16));
        QVERIFY(!fill->DispBox->isHidden());
        QVERIFY(!fill->DispBox->isChecked()); // kept from the last showing
        QVERIFY(fill->rect().contains(fill->DispBox->geometry()));
    }

    void countThreeInResetsMode() {
        ShowIn("Make Resets", "3");
        QStringList doneAtReset;
        QList<bool> cancelAtReset;
        sim->OnRequest([&](const SimFrame& f) {
            if (f.command == 128) {
                // The label is read as each reset arrives, when it still counts only finished
                // cycles: empty at the first, Done: 1 at the second.
                doneAtReset << fill->DoneLb->text();
                cancelAtReset << fill->CancelBt->isEnabled();
            }
        });
        fill->GoBtClick();
        QCOMPARE(doneAtReset, (QStringList{"", "Done: 1", "Done: 2"}));
        QCOMPARE(fill->DoneLb->text(), QString("Done: 3"));
        QCOMPARE(cancelAtReset, (QList<bool>{true, true, true}));
        QVERIFY(!fill->CancelBt->isEnabled());
        // One 74 opens the run, then each cycle is a reset, 128, followed by 61 with the date and
        // time.
        QCOMPARE(sim->Commands(),
                 (QList<QByteArray>{"74", "128", "61 07-03-04 09:05", "128", "61 07-03-04 09:05",
                                    "128", "61 07-03-04 09:05"}));
        QVERIFY(!sim->run.Busy());
    }

    void cancelDuringCycleFiveOfTwenty() {
        ShowIn("Make Resets", "20");
        int resets = 0;
        sim->OnRequest([&](const SimFrame& f) {
            if (f.command == 128 && ++resets == 5)
                fill->CancelBt->click();
        });
        fill->GoBtClick();
        QCOMPARE(fill->DoneLb->text(), QString("Done: 5"));
        // Cancel takes effect between cycles: the fifth reset still gets its 61 and is counted,
        // and no sixth follows.
        QCOMPARE(sim->Count(128), 5);
        QCOMPARE(sim->Count(61), 5);
        // The request must be cleared once served, or the next run would start out cancelled.
        QVERIFY(!fill->FillCancelRequested);
        QVERIFY(!fill->CancelBt->isEnabled());
    }

    // The printer falls silent at reset 5 and Cancel is pressed: the wait ends within its grace,
    // with no retry and no message, and no cycle follows.
    void cancelOnSilentPrinter() {
        ShowIn("Make Resets", "20");
        int resets = 0;
        qint64 clickedMs = -1;
        // For the fifth reset to stay unanswered, the listener below must have counted it before
        // the answer is chosen.
        OverrideAnswers(sim->engine, sim->channel, [&](const SimFrame& f, SimAnswer&) {
            return f.command == 128 && resets >= 5 ? Reply::Silence : Reply::Keep;
        });
        sim->OnRequest([&](const SimFrame& f) {
            if (f.command == 128 && ++resets == 5) {
                clickedMs = sim->clock.NowMs();
                fill->CancelBt->click();
            }
        });
        fill->GoBtClick();
        // Measured on the simulated clock, from the click to the end of the run.
        QVERIFY(sim->clock.NowMs() - clickedMs <= PrinterLink::EndWaitGraceMs);
        QCOMPARE(sim->Count(128), 5);
        // The fifth reset got no answer, so its cycle stops before the 61 and the label stays at
        // four.
        QCOMPARE(sim->Count(61), 4);
        QVERIFY(sim->hooks.errors.isEmpty());
        QCOMPARE(fill->DoneLb->text(), QString("Done: 4"));
        QVERIFY(!fill->CancelBt->isEnabled());
        QVERIFY(!sim->run.Busy());
    }

    void failureInCycleSeven() {
        ShowIn("Make Resets", "20");
        int resets = 0;
        sim->OnRequest([&](const SimFrame& f) {
            if (f.command == 128 && ++resets == 7)
                sim->engine.SetExtraStatus(1, 0x02); // command not permitted
        });
        fill->GoBtClick();
        QCOMPARE(fill->DoneLb->text(), QString("Done: 6"));
        QCOMPARE(sim->Count(128), 7);
        // The refused seventh reset ends the run at once, without its 61, so only six cycles
        // count.
        QCOMPARE(sim->Count(61), 6);
        QCOMPARE(sim->hooks.statusDialogs, 1); // one report, the printer's own
        QVERIFY(!fill->CancelBt->isEnabled());
    }

    void countsThatRunNothing_data() {
        QTest::addColumn<QString>("count");
        QTest::newRow("empty") << "";
        QTest::newRow("0") << "0";
        QTest::newRow("-3") << "-3";
        QTest::newRow("abc") << "abc";
    }
    void countsThatRunNothing() {
        QFETCH(QString, count);
        ShowIn("Make Resets", count);
        fill->GoBtClick();
        QCOMPARE(fill->DoneLb->text(), QString());
        // The opening 74 is sent even so; it is the cycles that a count of zero, below zero or no
        // number leaves out.
        QCOMPARE(sim->Commands(), QList<QByteArray>{"74"});
    }

    // The closures carry DefaultPassword as one field of their commands: one with a comma or a
    // control byte is refused with a message naming the settings file, and nothing is sent.
    void closuresRefuseABrokenDefaultPassword_data() {
        QTest::addColumn<QByteArray>("password");
        QTest::newRow("comma") << QByteArray("49,27");
        // The literal is split because a hex escape takes in every hex digit after it, and would
        // swallow the 27.
        QTest::newRow("control byte") << QByteArray("49\x01"
                                                    "27");
    }
    void closuresRefuseABrokenDefaultPassword() {
        QFETCH(QByteArray, password);
        // The dialog was built in init, so this works only because the password is looked up when
        // the run starts.
        sim->operators.DefaultPassword = password;
        ShowIn("Make Closures", "2");
        fill->GoBtClick();
        // Not even the opening 74 goes out, so the password is checked before the printer is
        // spoken to.
        QVERIFY(sim->Commands().isEmpty());
        QCOMPARE(sim->prompts.log.size(), 1);
        QVERIFY(sim->prompts.log.first().startsWith("Error: DefaultPassword in the settings file"));
        QVERIFY(!fill->Running());
        // Resets carry no password: they still run.
        ShowIn("Make Resets", "1");
        fill->GoBtClick();
        QCOMPARE(fill->DoneLb->text(), QString("Done: 1"));
    }

    void closuresShowTheDisplayChoiceAtEachSale() {
        ShowIn("Make Closures", "2");
        // Unticking the box in the middle of a run shows that it is read at each sale and not once
        // at the start: sales go out as 52 while it is ticked and as 58 after that.
        sim->OnRequest([&](const SimFrame& f) {
            if (f.command == 85) // from the first storno receipt on, without display
                fill->DispBox->setChecked(false);
        });
        fill->GoBtClick();
        QCOMPARE(fill->DoneLb->text(), QString("Done: 2"));
        // A screen reader reads the running count, not only what it counts.
        const QAccessibleInterface* done = QAccessible::queryAccessibleInterface(fill->DoneLb);
        QCOMPARE(done->text(QAccessible::Name), QString("Cycles done"));
        QCOMPARE(done->text(QAccessible::Description), QString("Done: 2"));
        // Each cycle makes one closure, command 69.
        QCOMPARE(sim->Count(69), 2);
        const QList<QByteArray> commands = sim->Commands();
        int firstStorno = -1;
        // Finds the first 85, the moment the box was unticked; every 52 must come before it and
        // every 58 after it.
        for (int i = 0; i < commands.size() && firstStorno < 0; ++i)
            firstStorno = commands[i].startsWith("85 ") ? i : -1;
        for (int i = 0; i < commands.size(); ++i) {
            if (commands[i].startsWith("52 "))
                QVERIFY(i < firstStorno);
            if (commands[i].startsWith("58 "))
                QVERIFY(i > firstStorno);
        }
        // Without this the loop above would also pass if no sales had been sent at all.
        QVERIFY(sim->Count(52) > 0 && sim->Count(58) > 0);
    }

    void closingDuringTheCyclesStopsThem() {
        ShowIn("Make Resets", "20");
        int resets = 0;
        sim->OnRequest([&](const SimFrame& f) {
            if (f.command == 128 && ++resets == 2)
                fill->close();
        });
        fill->GoBtClick();
        // Closing the window acts like Cancel: the second cycle is finished and counted, then the
        // run stops.
        QCOMPARE(sim->Count(128), 2);
        QCOMPARE(fill->DoneLb->text(), QString("Done: 2"));
        QVERIFY(!fill->isVisible());
    }

    void anotherActionHoldsThePrinter() {
        ShowIn("Make Resets", "3");
        // Holds the run until the test ends, as another window's action would. The click must then
        // only beep and send nothing.
        ActionGuard other(sim->run);
        fill->GoBtClick();
        QVERIFY(sim->Commands().isEmpty());
        QCOMPARE(sim->prompts.log, QStringList{"Beep"});
    }

    void menuEntries_data() {
        QTest::addColumn<bool>("closures");
        QTest::addColumn<bool>("fiscalised");
        QTest::addColumn<QString>("shownAs"); // empty: not shown
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QList<QByteArray>>("commands");
        QTest::newRow("resets") << false << false << "Make Resets" << QStringList{}
                                << QList<QByteArray>{};
        // For closures the handler asks the printer with 74 before the dialog opens; the resets
        // entry opens it without sending anything.
        QTest::newRow("closures") << true << true << "Make Closures" << QStringList{}
                                  << QList<QByteArray>{"74"};
        QTest::newRow("closures, not fiscalised")
            << true << false << "" << QStringList{"Error: Printer not fiscalised"}
            << QList<QByteArray>{"74"};
    }
    void menuEntries() {
        QFETCH(bool, closures);
        QFETCH(bool, fiscalised);
        QFETCH(QString, shownAs);
        QFETCH(QStringList, messages);
        QFETCH(QList<QByteArray>, commands);
        sim->engine.SetFiscalised(fiscalised);
        FillMenuHandlers handlers(sim->link, sim->run, sim->prompts);
        QString shown;
        bool displayChoice = false;
        // The handler does not return while the dialog is open, so the checks are queued
        // beforehand and run inside its event loop. When no dialog opens, they run at the
        // processEvents call below.
        QTimer::singleShot(0, fill.get(), [&] {
            if (QApplication::activeModalWidget() == fill.get()) {
                shown = fill->windowTitle();
                displayChoice = !fill->DispBox->isHidden();
                QVERIFY(!sim->run.Busy()); // the dialog's own runs take the guard
            }
            // Ends the modal loop; without it the handler would never return.
            fill->close();
        });
        if (closures)
            handlers.ClosuresMClick(*fill);
        else
            handlers.ResetsMClick(*fill);
        QCOMPARE(shown, shownAs);
        QCOMPARE(displayChoice, closures && !shownAs.isEmpty());
        QCOMPARE(sim->prompts.log, messages);
        QCOMPARE(sim->Commands(), commands);
        QVERIFY(!fill->isVisible());
        // The callback writes to local variables of this test, so it must not be left pending when
        // they go out of scope.
        QCoreApplication::processEvents(); // the timer has fired either way
    }

private:
    // The order matters: the caption is set first because the layout depends on it when the dialog
    // is shown, and the count last because showing puts it back to 1.
    void ShowIn(const QString& caption, const QString& count) {
        fill->setWindowTitle(caption);
        fill->show();
        fill->CntBox->setText(count);
    }

    std::unique_ptr<SimWindowLink> sim;
    FixedCalendar calendar;
    UniformRandom random;
    // Declared last, so that it is also destroyed before the objects it uses.
    std::unique_ptr<TFillFM> fill;
};

// Widgets need a full QApplication, so the variants without a GUI will not do here.
QTEST_MAIN(FillDialogTest)
#include "fill_dialog_test.moc"
