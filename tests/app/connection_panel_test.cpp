// The connection toggle of the main window and its look.
#include "support/app_fixture.h"
#include "support/app_test_main.h"

#include "app/indicator_shape.h"
#include "app/main_window.h"

#include <QAccessible>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

// Presses the connect button and checks that the button text, the indicator colours, the
// PortConnected flag and the link agree about the state of the port. A fake channel stands in for
// the device: it records opens and closes, and can be told to refuse an open or to vanish. Both
// ways of losing the device are covered, idle and during a command, since they must be reported
// differently. The disconnected look is checked in one shared helper.
class ConnectionPanelTest : public QObject {
    Q_OBJECT
private slots:
    // The port is left closed here, unlike in a fixture with a printer ready to use, because
    // opening it is what the tests are about.
    void init() {
        fx = std::make_unique<AppFixture>(AppFixture::NoPrinter);
        form = fx->windows->Form1;
        form->show();
    }
    void cleanup() { fx.reset(); }

    void failedOpenStaysDisconnected() {
        fx->fakeChannel.openSucceeds = false;
        QTest::mouseClick(form->ConnectBt, Qt::LeftButton);
        QCOMPARE(fx->hooks.errors, QStringList({"Can't open serial port"}));
        // The system's reason, with the device name, travels apart from the short message, so each
        // has its own list.
        QCOMPARE(fx->hooks.details, QStringList({"/dev/test-com1: Device or resource busy"}));
        VerifyDisconnected();
        QVERIFY(!fx->link.IsPortOpen());
    }

    void connectThenDisconnect() {
        QTest::mouseClick(form->ConnectBt, Qt::LeftButton);
        QCOMPARE(fx->fakeChannel.opened.size(), 1);
        QCOMPARE(fx->fakeChannel.opened.last().first, QString("/dev/test-com1"));
        QCOMPARE(fx->fakeChannel.opened.last().second, 19200);
        QVERIFY(form->PortConnected);
        QCOMPARE(form->ConnectBt->text(), QString("Disconnect"));
        // Only the fill tells the states apart: bright green when connected, the same dark green
        // as the outline when not.
        QCOMPARE(form->Shape1->FillColor(), QColor(0, 255, 0));
        QCOMPARE(form->Shape1->OutlineColor(), QColor(0, 128, 0));
        QVERIFY(fx->hooks.errors.isEmpty());

        QTest::mouseClick(form->ConnectBt, Qt::LeftButton);
        QVERIFY(!fx->link.IsPortOpen());
        QCOMPARE(fx->fakeChannel.closes, 1);
        VerifyDisconnected();
    }

    // The lists stay enabled while connected, but a new choice neither closes nor reopens the
    // port. Index 2 in both lists means the third port and 57600, used only after Disconnect and
    // Connect.
    void newChoiceTakesEffectAtNextConnection() {
        QTest::mouseClick(form->ConnectBt, Qt::LeftButton);
        form->PortNum->setCurrentIndex(2);
        form->BaudsList->setCurrentIndex(2);
        QVERIFY(form->PortNum->isEnabled() && form->BaudsList->isEnabled());
        QCOMPARE(fx->fakeChannel.opened.size(), 1);
        QCOMPARE(fx->fakeChannel.closes, 0);

        QTest::mouseClick(form->ConnectBt, Qt::LeftButton); // Disconnect
        QTest::mouseClick(form->ConnectBt, Qt::LeftButton); // Connect
        QCOMPARE(fx->fakeChannel.opened.size(), 2);
        QCOMPARE(fx->fakeChannel.opened.last().first, QString("/dev/test-com3"));
        QCOMPARE(fx->fakeChannel.opened.last().second, 57600);
        QCOMPARE(form->ConnectBt->text(), QString("Disconnect"));
    }

    // Vanished while connected and idle: disconnected, and said once.
    void vanishedDeviceShowsDisconnected() {
        QTest::mouseClick(form->ConnectBt, Qt::LeftButton);
        QVERIFY(form->PortConnected);
        fx->fakeChannel.Vanish();
        QCOMPARE(fx->hooks.portLost, 1);
        VerifyDisconnected();
        // The window changes at once, but the message comes later from the event loop, so it has
        // to be waited for.
        QTRY_COMPARE(fx->prompts.log.size(), 1);
        QVERIFY2(fx->prompts.log[0].startsWith(
                     "Error: The serial port went away (/dev/test-com1 is gone"),
                 qPrintable(fx->prompts.log[0]));
        // The next press connects again.
        QTest::mouseClick(form->ConnectBt, Qt::LeftButton);
        QCOMPARE(fx->fakeChannel.opened.size(), 2);
        QVERIFY(form->PortConnected);
    }

    // Vanished during a command: the link's own message tells of it, and no other.
    void vanishDuringACommandIsTheLinks() {
        QTest::mouseClick(form->ConnectBt, Qt::LeftButton);
        bool vanished = false;
        fx->hooks.onProcessEvents = [&] {
            // The hook runs repeatedly while the command waits; the flag makes the device vanish
            // only once.
            if (!vanished) {
                vanished = true;
                fx->fakeChannel.Vanish();
            }
        };
        fx->link.ExecuteCommand(74, {});
        // The hook holds a reference to the local flag, so it is removed before that goes out of
        // scope.
        fx->hooks.onProcessEvents = nullptr;
        VerifyDisconnected();
        QCOMPARE(fx->hooks.errors, QStringList({"No printer response"}));
        // Gives a late second message time to appear; checking at once could miss it.
        QTest::qWait(50);
        QVERIFY(fx->prompts.log.isEmpty());
    }

    // What assistive technology reads: the lists by their captions with their entries as values,
    // the indicator's state from the start.
    void accessibleNamesAndValues() {
        const auto text = [](QWidget* w, QAccessible::Text t) {
            return QAccessible::queryAccessibleInterface(w)->text(t);
        };
        QCOMPARE(text(form->PortNum, QAccessible::Name), QString("Port"));
        QCOMPARE(text(form->PortNum, QAccessible::Value), QString("Com1"));
        QCOMPARE(text(form->BaudsList, QAccessible::Name), QString("Speed"));
        QCOMPARE(text(form->BaudsList, QAccessible::Value), QString("19200"));
        form->BaudsList->setCurrentIndex(3);
        QCOMPARE(text(form->BaudsList, QAccessible::Value), QString("115200"));
        QCOMPARE(QAccessible::queryAccessibleInterface(form->PortNum)->role(),
                 QAccessible::ComboBox);
        // The Linux bridge passes a list's current entry on through its text interface (it
        // has no value text): a screen reader reads "Com1" and "115200" there.
        const auto shown = [](QWidget* w) {
            QAccessibleTextInterface* t = QAccessible::queryAccessibleInterface(w)->textInterface();
            // A missing text interface yields a readable text, so the comparison fails with a
            // clear message instead of crashing on a null pointer.
            return t ? t->text(0, t->characterCount()) : QStringLiteral("(no text interface)");
        };
        QCOMPARE(shown(form->PortNum), QString("Com1"));
        QCOMPARE(shown(form->BaudsList), QString("115200"));
        form->PortNum->setCurrentIndex(2);
        QCOMPARE(shown(form->PortNum), QString("Com3"));
        QCOMPARE(text(form->Shape1, QAccessible::Name), QString("Connection indicator"));
        // Read before the first press, so the description must be set from the start and not only
        // on a change.
        QCOMPARE(text(form->Shape1, QAccessible::Description), QString("not connected"));
        QTest::mouseClick(form->ConnectBt, Qt::LeftButton);
        QCOMPARE(text(form->Shape1, QAccessible::Description), QString("connected"));
    }

private:
    // A failed check in here marks the test as failed but returns only from this helper; the
    // calling test runs on.
    void VerifyDisconnected() {
        QVERIFY(!form->PortConnected);
        QCOMPARE(form->ConnectBt->text(), QString("Connect"));
        QCOMPARE(form->Shape1->FillColor(), QColor(0, 128, 0));
        QCOMPARE(form->Shape1->OutlineColor(), QColor(0, 128, 0));
    }

    std::unique_ptr<AppFixture> fx;
    // Points to a window of the fixture, so it is valid only from init to cleanup.
    TForm1* form = nullptr;
};

FPTEST_APP_MAIN(ConnectionPanelTest)
#include "connection_panel_test.moc"
