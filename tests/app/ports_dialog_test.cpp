// The Ports dialog: the inventory, OK and Cancel on the settings file, Find printer against fpsim,
// and the main window's port list after it; the port vanishing while connected and idle.
#include "support/app_fixture.h"
#include "support/app_test_main.h"
#include "support/fpsim_process.h"

#include "app/indicator_shape.h"
#include "app/main_window.h"
#include "base/program_settings.h"
#include "link/port_inventory.h"
#include "link/ports_dialog.h"
#include "link/qt_serial_channel.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

// Keys ahead of the first section, a foreign section and one [Ports] entry: OK has to carry the
// first two over, and Cancel has to leave the bytes as they are. Com1 has the same value as the
// default argument of Devices(), so a test that leaves that box alone expects it back unchanged.
const QByteArray OldSettings = "DefaultPassword=1234\n"
                               "TestSalesLog=/srv/log.txt\n"
                               "\n"
                               "[Other]\n"
                               "key=kept\n"
                               "\n"
                               "[Ports]\n"
                               "Com1=/dev/ttyS4\n";

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One device for each port entry: the program's defaults with Com1 replaced. The list counts from
// 0 and the boxes from 1, so devices[0] belongs to ComBox1.
QStringList Devices(const QString& com1 = QStringLiteral("/dev/ttyS4")) {
    QStringList devices;
    for (int i = 0; i < PortCount; ++i)
        devices << DefaultDeviceForPort(i);
    devices[0] = com1;
    return devices;
}

} // namespace

// init gives each test function a new dialog and no settings file. The prompts object is shared by
// the test functions and nothing here empties its log, so the checks on it depend on the order of
// the functions: the empty log in okWritesPortsOnly comes before the one message in
// okThatCannotWriteSaysWhy.
class PortsDialogTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        path = ProgramSettingsPath();
        QFile::remove(path);
        dialog = std::make_unique<TPortsDlg>(inventory, prompts, path);
    }
    void cleanup() { dialog.reset(); }

    void showsTheInventoryAndEntries() {
        dialog->Prepare(Devices(QStringLiteral("/dev/serial/by-id/usb-Maker_A1-if00-port0")), 0,
                        false);
        auto* table = dialog->findChild<QTableWidget*>("PortTable");
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 0)->text(), QString("/dev/ttyUSB0"));
        // Com1 was given as the stable name and still marks the row of /dev/ttyUSB0: the dialog
        // matches an entry to a port by either name.
        QCOMPARE(table->item(0, 1)->text(), QString("Com1"));
        QCOMPARE(table->item(0, 5)->text(), QString("067b:2303"));
        QCOMPARE(table->item(1, 1)->text(), QString("Com2"));
        auto* com1 = Box(1);
        QCOMPARE(com1->currentText(), QString("/dev/serial/by-id/usb-Maker_A1-if00-port0"));
        // The list offers the ports by their stable names.
        QCOMPARE(com1->itemText(0), QString("/dev/serial/by-id/usb-Maker_A1-if00-port0"));
        // This port has no stable name in the inventory, so its device path is offered.
        QCOMPARE(com1->itemText(1), QString("/dev/ttyS1"));
    }

    // OK writes the entries into [Ports] and keeps every other key; Cancel writes nothing.
    void okWritesPortsOnly() {
        QVERIFY(WriteFile(path, OldSettings));
        dialog->Prepare(Devices(), 0, false);
        Box(2)->setCurrentText(QStringLiteral("/dev/ttyACM0"));
        Box(3)->setCurrentIndex(0);
        QTest::mouseClick(dialog->findChild<QPushButton*>("OkBt"), Qt::LeftButton);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QSettings written(path, QSettings::IniFormat);
        QCOMPARE(written.value("DefaultPassword").toString(), QString("1234"));
        QCOMPARE(written.value("TestSalesLog").toString(), QString("/srv/log.txt"));
        QCOMPARE(written.value("Other/key").toString(), QString("kept"));
        QCOMPARE(written.value("Ports/Com1").toString(), QString("/dev/ttyS4"));
        QCOMPARE(written.value("Ports/Com2").toString(), QString("/dev/ttyACM0"));
        QCOMPARE(written.value("Ports/Com3").toString(),
                 QString("/dev/serial/by-id/usb-Maker_A1-if00-port0"));
        // The program's own reader has to get back the list that the dialog holds, so writer and
        // reader agree on the key names.
        QCOMPARE(ReadProgramSettings(written).PortDevices, dialog->PortDevices());
        QVERIFY(prompts.log.isEmpty());
    }

    void cancelWritesNothing() {
        QVERIFY(WriteFile(path, OldSettings));
        dialog->Prepare(Devices(), 0, false);
        Box(2)->setCurrentText(QStringLiteral("/dev/ttyACM0"));
        QTest::mouseClick(dialog->findChild<QPushButton*>("CancelBt"), Qt::LeftButton);
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        // Comparing bytes also catches a rewrite that keeps the values but changes the order or
        // the blank lines.
        QCOMPARE(FileBytes(path), OldSettings);
        // Nor does it make a file that was not there.
        QFile::remove(path);
        dialog->Prepare(Devices(), 0, false);
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        QVERIFY(!QFileInfo::exists(path));
    }

    // A settings file that cannot be written: OK says why and the dialog stays open.
    void okThatCannotWriteSaysWhy() {
        QVERIFY(WriteFile(path + ".d", "a file"));
        // A plain file stands where the folder of the settings file should be, so the write fails
        // whatever rights the test runs with.
        auto blocked = std::make_unique<TPortsDlg>(inventory, prompts, path + ".d/fptest.conf");
        blocked->Prepare(Devices(), 0, false);
        // Shown first, as isVisible below would be false for a dialog that was never opened.
        blocked->show();
        QTest::mouseClick(blocked->findChild<QPushButton*>("OkBt"), Qt::LeftButton);
        QVERIFY(blocked->isVisible());
        QCOMPARE(prompts.log.size(), 1);
        QVERIFY2(prompts.log[0].startsWith("Error: Can't save the port settings"),
                 qPrintable(prompts.log[0]));
    }

    // From the main window: Find printer asks the chosen entry's port first, skips a port that
    // does not open, finds the printer on Com3; OK picks Com3 and its speed, and the link opens
    // the new devices at once.
    void findPrinterFromTheMainWindow() {
        Fpsim silent({"--fault", "silence"});
        Fpsim answering;
        QVERIFY(!silent.Device().isEmpty() && !answering.Device().isEmpty());
        AppFixture fx(AppFixture::NoPrinter);
        TForm1* form = fx.windows->Form1;
        form->show();
        // Set after show, which resets the speed to 19200. Starting from 9600 makes the 19200
        // checked below the result of the search.
        form->BaudsList->setCurrentText("9600");
        QString found;
        // The click on PortsBt doesn't return until the dialog closes, so the steps inside it are
        // queued first and run in its event loop. The locals caught by reference are still alive
        // then. The label text is checked after the click, not in here, since a failed check would
        // leave the lambda before OkBt closes the dialog.
        QTimer::singleShot(0, [&] {
            TPortsDlg* dlg = fx.windows->PortsDlg;
            dlg->findChild<QComboBox*>("ComBox1")->setCurrentText(silent.Device());
            dlg->findChild<QComboBox*>("ComBox3")->setCurrentText(answering.Device());
            QTest::mouseClick(dlg->findChild<QPushButton*>("FindBt"), Qt::LeftButton);
            found = dlg->findChild<QLabel*>("FindLbl")->text();
            QTest::mouseClick(dlg->findChild<QPushButton*>("OkBt"), Qt::LeftButton);
        });
        QTest::mouseClick(form->PortsBt, Qt::LeftButton);
        QVERIFY2(found.startsWith("The printer answered on " + answering.Device() +
                                  " at 19200 bit/s: Com3 opens it."),
                 qPrintable(found));
        QCOMPARE(form->PortNum->currentIndex(), 2);
        QCOMPARE(form->BaudsList->currentText(), QString("19200"));
        QCOMPARE(fx.link.PortDevices().value(2), answering.Device());
        QCOMPARE(form->PortNum->itemData(2, Qt::ToolTipRole).toString(), answering.Device());
        QSettings written(path, QSettings::IniFormat);
        QCOMPARE(written.value("Ports/Com3").toString(), answering.Device());
        QCOMPARE(written.value("Ports/Com2").toString(), QString("/dev/test-com2"));
        QVERIFY(fx.prompts.log.isEmpty());
    }

    // Connected and idle when fpsim goes away: within a second the window is disconnected and
    // says so once; with fpsim back on the same path, Connect works again.
    void vanishAndReconnect() {
        QTemporaryDir dir;
        const QString linkPath = dir.filePath("printer");
        SteadyClock clock;
        QtSerialChannel channel(clock);
        // The fixture works on channel and clock, so they are declared before it and destroyed
        // after it.
        AppFixture fx(channel, clock, linkPath);
        TForm1* form = fx.windows->Form1;
        form->show();
        auto sim = std::make_unique<Fpsim>(QStringList{"--link", linkPath});
        QVERIFY(!sim->Device().isEmpty());
        QTest::mouseClick(form->ConnectBt, Qt::LeftButton);
        QVERIFY(form->PortConnected);

        QCOMPARE(sim->Stop(), 0);
        // No command is sent here, so the loss has to be noticed while the link is idle. The macro
        // runs the event loop meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(!form->PortConnected, 1000);
        QCOMPARE(form->ConnectBt->text(), QString("Connect"));
        QCOMPARE(form->Shape1->FillColor(), TForm1::DisconnectedFill);
        QTRY_COMPARE(fx.prompts.log.size(), 1);
        QVERIFY2(fx.prompts.log[0].startsWith("Error: The serial port went away (" + linkPath),
                 qPrintable(fx.prompts.log[0]));
        // Time for a second report to turn up, if there were one; the count has to stay 1.
        QTest::qWait(200);
        QCOMPARE(fx.prompts.log.size(), 1);

        sim = std::make_unique<Fpsim>(QStringList{"--link", linkPath});
        QTest::mouseClick(form->ConnectBt, Qt::LeftButton);
        QVERIFY(form->PortConnected);
        // A command that returns 0 shows that the reopened port carries data and isn't just marked
        // as connected.
        QCOMPARE(fx.link.ExecuteCommand(74, {}), 0);
    }

private:
    // entry counts from 1, as in the names ComBox1 and ComBox2. A number without a box gives a
    // null pointer, so entry has to name a box that exists.
    QComboBox* Box(int entry) {
        return dialog->findChild<QComboBox*>(QStringLiteral("ComBox%1").arg(entry));
    }

    // One USB port with a stable name and ids, and one plain port with neither, so both ways of
    // naming a port are covered. The dialog is declared after the objects it is built from, so it
    // is destroyed before them.
    FixedPortInventory inventory{{
        {"/dev/ttyUSB0", "/dev/serial/by-id/usb-Maker_A1-if00-port0", "USB-Serial Controller",
         "Maker", "A1", 0x067b, 0x2303},
        {"/dev/ttyS1", {}, "ttyS1", {}, {}, 0, 0},
    }};
    ScriptedPrompts prompts;
    QString path;
    std::unique_ptr<TPortsDlg> dialog;
};

FPTEST_APP_MAIN(PortsDialogTest)
#include "ports_dialog_test.moc"
