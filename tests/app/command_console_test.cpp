// The command console against the virtual printer, through the in-process channel.
#include "support/app_fixture.h"
#include "support/app_test_main.h"

#include "app/command_console.h"
#include "app/console_texts.h"
#include "app/main_window.h"
#include "link/status_dialog.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Drives the console through its own widgets: the tests fill the command and data boxes, press
// Execute or Status, and compare what the console shows with the requests that reached the
// simulated channel and with what the prompts and hooks recorded. Assertions follow the click
// directly, because a press returns only after the command has ended. A new fixture with an open
// port is built for each test function and data row, so request counts and logs start empty. The
// hook onProcessEvents lets a test act while a command is still waiting.
class CommandConsoleTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row. If the port does not open,
    // the failed check makes Qt Test skip the test body.
    void init() {
        fx = std::make_unique<AppFixture>();
        con = fx->windows->CommandFrm;
        con->show();
        QVERIFY(fx->link.OpenPort(0, "19200"));
    }
    // con is not cleared here, so nothing may use it until the next init has set it again.
    void cleanup() { fx.reset(); }

    // The rows pin the accepted range at 32 to 135, with 31 and 136 just outside it. Leading
    // digits count and the rest is dropped: "74abc" sends 74, while "0x4A" stops after its 0 and
    // is refused. The huge number does not fit a 32-bit int and must be refused as well.
    void commandNumberReading_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("sent"); // 0: refused
        QTest::newRow("32") << "32" << 32;
        QTest::newRow("135") << "135" << 135;
        QTest::newRow("74abc") << "74abc" << 74;
        QTest::newRow("blanks and sign") << "  +74" << 74;
        QTest::newRow("31") << "31" << 0;
        QTest::newRow("136") << "136" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("abc") << "abc" << 0;
        QTest::newRow("0x4A") << "0x4A" << 0;
        QTest::newRow("-74") << "-74" << 0;
        QTest::newRow("huge") << "99999999999" << 0;
    }
    void commandNumberReading() {
        QFETCH(QString, typed);
        QFETCH(int, sent);
        // Marker texts: a refused number must leave both boxes as they were, so the refused branch
        // looks for them again.
        con->AnswerBox->setText("kept");
        con->StatusTxt->setText("kept");
        con->CmdBox->setText(typed);
        QTest::mouseClick(con->ExecuteBt, Qt::LeftButton);
        if (sent == 0) {
            QCOMPARE(fx->prompts.log, QStringList({"Error: Command number out of range"}));
            QVERIFY(fx->simChannel.Requests().isEmpty());
            QCOMPARE(con->AnswerBox->text(), QString("kept"));
            QCOMPARE(con->StatusTxt->text(), QString("kept"));
        } else {
            QVERIFY(fx->prompts.log.isEmpty());
            QCOMPARE(fx->simChannel.Requests().size(), 1);
            QCOMPARE(int(fx->simChannel.Requests().first().command), sent);
        }
    }

    void dataEscapes_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("sent");
        // Typed as four characters, A, backslash, t, B; sent as the three bytes 41 09 42.
        QTest::newRow("tab") << "A\\tB" << QByteArray("\x41\x09\x42");
        QTest::newRow("line feed") << "A\\nB" << QByteArray("A\nB");
        QTest::newRow("other backslash") << "C:\\x\\T" << QByteArray("C:\\x\\T");
        QTest::newRow("trailing backslash") << "AB\\" << QByteArray("AB\\");
        // A doubled backslash is no escape of its own. The first one goes out as it is and the
        // second joins the t to make a tab, so three typed characters become two bytes.
        QTest::newRow("backslash then tab") << "\\\\t" << QByteArray("\\\t");
        // Letters go out as Windows-1251, one byte each: the four letters become D6 E5 ED E0.
        QTest::newRow("cyrillic") << QString::fromUtf8("Цена 1")
                                  << QByteArray("\xD6\xE5\xED\xE0 1");
        QTest::newRow("empty") << "" << QByteArray();
    }
    void dataEscapes() {
        QFETCH(QString, typed);
        QFETCH(QByteArray, sent);
        // Command 35 puts its data on the display, so the bytes can be checked twice: in the
        // request and in the simulated printer's display text.
        con->CmdBox->setText("35");
        con->DataBox->setText(typed);
        QTest::mouseClick(con->ExecuteBt, Qt::LeftButton);
        QCOMPARE(fx->simChannel.Requests().size(), 1);
        QCOMPARE(fx->simChannel.Requests().first().data, sent);
        QCOMPARE(fx->engine.DisplayText(), sent);
    }

    void acceptedAnswerShownAsCyrillic() {
        con->CmdBox->setText("107");
        con->DataBox->setText("F");
        QTest::mouseClick(con->ExecuteBt, Qt::LeftButton);
        QVERIFY(fx->hooks.errors.isEmpty());
        QVERIFY2(con->AnswerBox->text().contains(QString::fromUtf8("Хлеб ржаной")),
                 qPrintable(con->AnswerBox->text()));
        QVERIFY(con->ExecuteBt->isEnabled());
        QVERIFY(con->StatusBt->isEnabled());
        QVERIFY(!fx->link.QuietMode);
    }

    // A rejected command counts as an answer. It shows only in the status bytes and the enabled
    // Status button, with no error, prompt or status dialog of its own.
    void rejectedCommandEnablesStatus() {
        con->CmdBox->setText("100"); // no such command: "Invalid command"
        QTest::mouseClick(con->ExecuteBt, Qt::LeftButton);
        QCOMPARE(fx->hooks.statusDialogs, 0);
        QVERIFY(fx->hooks.errors.isEmpty());
        QVERIFY(fx->prompts.log.isEmpty());
        QVERIFY(!fx->link.QuietMode);
        QCOMPARE(con->AnswerBox->text(), QString());
        // The sample printer: invalid command, FM formatted, fiscalised, tax rates and serial set.
        QCOMPARE(con->StatusTxt->text(), QString("02 00 00 00 00 3A "));
        QVERIFY(con->StatusBt->isEnabled());

        // "Status" shows the dialog where it stands, with "Invalid command" ticked.
        TStatusDlg* dlg = fx->windows->StatusDlg;
        const QPoint before = dlg->pos();
        bool ticked = false;
        // The press on Status does not return while the dialog is open. This timer, queued
        // beforehand, fires in the dialog's event loop, notes what is shown and presses OK;
        // without it the test would hang.
        QTimer::singleShot(0, dlg, [&] {
            ticked = dlg->Box("Status01")->isChecked() && dlg->isVisible();
            dlg->OkBt->click();
        });
        QTest::mouseClick(con->StatusBt, Qt::LeftButton);
        QVERIFY(ticked);
        QCOMPARE(dlg->pos(), before);
        QVERIFY(!dlg->isVisible());
    }

    // The byte 0x98 that Windows-1251 leaves undefined shows as a visible replacement character.
    void undefinedByteShownVisibly() {
        // The sample articles go first, so that the answer to "F" can only be the one added here.
        fx->engine.ClearArticles();
        SimArticle tea;
        tea.plu = 7;
        tea.name = "Tea\x98";
        fx->engine.AddArticle(tea);
        con->CmdBox->setText("107");
        con->DataBox->setText("F");
        QTest::mouseClick(con->ExecuteBt, Qt::LeftButton);
        QVERIFY2(con->AnswerBox->text().endsWith(QString::fromUtf8(",Tea\uFFFD")),
                 qPrintable(con->AnswerBox->text()));
    }

    // The status bytes are read under a name of their own, not the Status button's, with their
    // text.
    void statusBytesReadable() {
        const auto text = [](QWidget* w, QAccessible::Text t) {
            return QAccessible::queryAccessibleInterface(w)->text(t);
        };
        QCOMPARE(text(con->StatusTxt, QAccessible::Name), QString("Status bytes"));
        QCOMPARE(text(con->StatusBt, QAccessible::Name), QString("Status"));
        con->CmdBox->setText("74");
        QTest::mouseClick(con->ExecuteBt, Qt::LeftButton);
        QCOMPARE(con->StatusTxt->text(), QString("00 00 00 00 00 3A "));
        QCOMPARE(text(con->StatusTxt, QAccessible::Description), con->StatusTxt->text());
    }

    void noPrinterResponse() {
        // Four silent replies use up the first send and its three repeats, so the command fails
        // after exactly four requests.
        fx->engine.AddFault(SimFaultKind::Silence, 4);
        con->CmdBox->setText("74");
        QTest::mouseClick(con->ExecuteBt, Qt::LeftButton);
        QCOMPARE(fx->simChannel.Requests().size(), 4);
        QCOMPARE(fx->hooks.errors, QStringList({"No printer response"}));
        // Silence clears the old answer and shows zeros for the status bytes. Status stays
        // disabled, as no status was received.
        QCOMPARE(con->StatusTxt->text(), QString("00 00 00 00 00 00 "));
        QCOMPARE(con->AnswerBox->text(), QString());
        QVERIFY(!con->StatusBt->isEnabled());
        QVERIFY(con->ExecuteBt->isEnabled());
    }

    // Unlike a silent printer, a closed port leaves the previous answer and status bytes in place.
    // The request count stays at 1 because the second command never reaches the channel.
    void noPortKeepsPreviousAnswer() {
        con->CmdBox->setText("97");
        QTest::mouseClick(con->ExecuteBt, Qt::LeftButton);
        QCOMPARE(con->AnswerBox->text(), QString("20,9,5,0"));
        const QString status = con->StatusTxt->text();
        fx->link.ClosePort();

        con->CmdBox->setText("74");
        QTest::mouseClick(con->ExecuteBt, Qt::LeftButton);
        QCOMPARE(fx->hooks.errors, QStringList({"Serial port not open"}));
        QCOMPARE(con->AnswerBox->text(), QString("20,9,5,0"));
        QCOMPARE(con->StatusTxt->text(), status);
        QVERIFY(!con->StatusBt->isEnabled());
        QCOMPARE(fx->simChannel.Requests().size(), 1);
    }

    // The limit of 219 bytes applies after escapes: 19 typed "\t" pairs and 200 letters are 238
    // characters but 219 bytes, and pass. The typed text has a limit too, since 256 characters are
    // refused although they would shrink to 128 bytes.
    void tooLongDataIsRefused_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("sent");
        QTest::newRow("219 bytes") << QString(219, 'a') << true;
        QTest::newRow("220 bytes") << QString(220, 'a') << false;
        QTest::newRow("219 after escapes")
            << QString("\\t").repeated(19) + QString(200, 'a') << true;
        QTest::newRow("256 typed, 128 sent") << QString("\\t").repeated(128) << false;
        QTest::newRow("220 cyrillic") << QString(220, QChar(0x0416)) << false;
    }
    void tooLongDataIsRefused() {
        QFETCH(QString, typed);
        QFETCH(bool, sent);
        con->CmdBox->setText("35");
        con->DataBox->setText(typed);
        con->AnswerBox->setText("kept");
        QTest::mouseClick(con->ExecuteBt, Qt::LeftButton);
        if (sent) {
            QCOMPARE(fx->simChannel.Requests().size(), 1);
            QVERIFY(fx->prompts.log.isEmpty());
        } else {
            QCOMPARE(fx->prompts.log, QStringList({"Error: Data text too long"}));
            QVERIFY(fx->simChannel.Requests().isEmpty());
            QCOMPARE(con->AnswerBox->text(), QString("kept"));
        }
    }

    // Showing the console again disables Status until another command has run, but the typed texts
    // stay.
    void showingDisablesStatusAndKeepsTexts() {
        con->CmdBox->setText("74");
        con->DataBox->setText("x");
        QTest::mouseClick(con->ExecuteBt, Qt::LeftButton);
        QVERIFY(con->StatusBt->isEnabled());
        con->hide();
        con->show();
        QVERIFY(!con->StatusBt->isEnabled());
        QCOMPARE(con->CmdBox->text(), QString("74"));
        QCOMPARE(con->DataBox->text(), QString("x"));
    }

    void buttonsDisabledWhileInFlightAndSecondActionRefused() {
        con->CmdBox->setText("74");
        bool sawDisabled = false;
        fx->hooks.onProcessEvents = [&] {
            // The hook can run many times during one command. The flag is set before the second
            // press, so later calls, nested ones included, return at once.
            if (sawDisabled)
                return;
            sawDisabled = !con->ExecuteBt->isEnabled() && !con->StatusBt->isEnabled() &&
                          !fx->windows->Form1->ConnectBt->isEnabled();
            // Called directly, because a click on a disabled button would do nothing and the
            // refusal inside the handler would go untested.
            con->ExecuteBtClick(); // a second press arriving while the first is waiting
        };
        QTest::mouseClick(con->ExecuteBt, Qt::LeftButton);
        QVERIFY(sawDisabled);
        QVERIFY(fx->prompts.log.contains("Beep"));
        QCOMPARE(fx->simChannel.Requests().size(), 1);
        QVERIFY(fx->windows->Form1->ConnectBt->isEnabled());
    }

    void keyboardOrderAndDefaultButton() {
        QVERIFY(con->ExecuteBt->isDefault());
        QStringList seen;
        QWidget* w = con->CmdBox;
        // The focus chain is a ring, so the walk ends on coming back to CmdBox. The bound of 20
        // stops it if the ring never leads back there.
        do {
            if (w->focusPolicy() & Qt::TabFocus)
                seen << w->objectName();
            w = w->nextInFocusChain();
        } while (w != con->CmdBox && seen.size() < 20);
        QCOMPARE(seen, QStringList({"CmdBox", "DataBox", "AnswerBox", "ExecuteBt", "StatusBt"}));
        // Enter in the command box sends the command.
        con->CmdBox->setText("74");
        QTest::keyClick(con->CmdBox, Qt::Key_Return);
        QCOMPARE(fx->simChannel.Requests().size(), 1);
    }

    // Only the low six bits of each byte are shown: 0x81 gives 01, 0xC0 gives 00 and 0xFF gives
    // 3F. Every pair, the last included, is followed by a blank.
    void statusPairsFormat() {
        const quint8 bytes[6] = {0x81, 0xC0, 0x08, 0xFF, 0x00, 0x20};
        QCOMPARE(FormatStatusPairs(bytes), QString("01 00 08 3F 00 20 "));
    }

private:
    std::unique_ptr<AppFixture> fx;
    TCommandFrm* con = nullptr;
};

FPTEST_APP_MAIN(CommandConsoleTest)
#include "command_console_test.moc"
