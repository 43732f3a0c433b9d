// The port inventory's mapping to the port list entries, and what an open failure tells.
#include "link/open_failure.h"
#include "link/port_inventory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Works on a temporary directory laid out like /dev, with plain files as devices and links in
// by-id, so the result does not depend on the ports of the machine.
class PortInventoryTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests. The files must exist because a link or a path with ".." can be
    // resolved only to something that is there.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("by-id")));
        for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyS0"}) {
            QFile file(dir_.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Two of the three files get a by-id link; ttyS0 stays without one for the cases that fall
        // back to the device path.
        QVERIFY(QFile::link(dir_.filePath("ttyUSB0"), ById("usb-Maker_Adapter_A1-if00-port0")));
        QVERIFY(QFile::link(dir_.filePath("ttyUSB1"), ById("usb-Maker_Adapter_B2-if00-port0")));
    }

    // Com1..Com8 point at a port by its path, its by-id link, another spelling of the path, or
    // at nothing that exists; a link and its target are the same port.
    void entriesOfAPort_data() {
        // The port is an index into the list built by Ports(): 0 and 1 are the USB adapters, 2 is
        // ttyS0, and 3 is the device that does not exist.
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("entries");
        QTest::newRow("by-id link and device path") << 0 << "Com1, Com2";
        QTest::newRow("path spelled another way") << 1 << "Com3";
        QTest::newRow("no entry") << 2 << "";
        // Nothing can be resolved here, yet "gone//ttyACM0" still matches "gone/ttyACM0": the
        // doubled slash must not matter.
        QTest::newRow("missing device, compared as written") << 3 << "Com5";
    }
    void entriesOfAPort() {
        QFETCH(int, port);
        QFETCH(QString, entries);
        // The position gives the entry's name, so index 0 is Com1 and index 4 is Com5. The empty
        // path at index 5 must match no port, not even one that is missing.
        const QStringList devices = {
            ById("usb-Maker_Adapter_A1-if00-port0"),
            dir_.filePath("ttyUSB0"),
            dir_.path() + "/by-id/../ttyUSB1",
            QStringLiteral("/dev/ttyS7"),
            dir_.path() + "/gone//ttyACM0",
            QString(),
            QStringLiteral("/dev/ttyS5"),
            QStringLiteral("/dev/ttyS6"),
        };
        QCOMPARE(PortEntriesText(PortEntriesOf(Ports().Ports().at(port), devices)), entries);
    }

    void stableNameAndUsbIds() {
        const QList<SerialPortEntry> ports = Ports().Ports();
        // The by-id link is the stable name where there is one; a port without it, such as ttyS0
        // below, gives its device path.
        QCOMPARE(ports[0].StableName(), ById("usb-Maker_Adapter_A1-if00-port0"));
        // Four lower-case hex digits each, leading zero kept. Ids of zero give an empty text, not
        // "0000:0000".
        QCOMPARE(ports[0].UsbIds(), QString("067b:2303"));
        QCOMPARE(ports[2].StableName(), dir_.filePath("ttyS0"));
        QCOMPARE(ports[2].UsbIds(), QString());
        QCOMPARE(DevicePaths(ports).first(), dir_.filePath("ttyUSB0"));
    }

    // Each fault says what it means and what to do; anything else keeps the system's words.
    void openFaultExplained_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<QStringList>("says");
        // The ports found are listed with a comma and a blank between them.
        QTest::newRow("no device, ports listed")
            << int(OpenFault::NoDevice) << QStringList{"/dev/ttyS0", "/dev/ttyUSB0"}
            << QStringList{"no such device", "/dev/ttyS0, /dev/ttyUSB0"};
        QTest::newRow("no device, no port")
            << int(OpenFault::NoDevice) << QStringList{}
            << QStringList{"no such device", "the system has no serial port"};
        // $USER is expected literally, for the user's shell to fill in.
        QTest::newRow("permission")
            << int(OpenFault::NoPermission) << QStringList{}
            << QStringList{"may not open it", "dialout", "sudo usermod -aG dialout $USER",
                           "logs in again"};
        QTest::newRow("in use") << int(OpenFault::InUse) << QStringList{}
                                << QStringList{"in use by another program"};
        QTest::newRow("other") << int(OpenFault::Other) << QStringList{}
                               << QStringList{"Input/output error"};
    }
    void openFaultExplained() {
        QFETCH(int, fault);
        QFETCH(QStringList, ports);
        QFETCH(QStringList, says);
        // The system's text is the same for every row, but it is looked for just in the row
        // "other".
        const QString text =
            ExplainOpenFault(OpenFault(fault), QStringLiteral("Input/output error"), ports);
        for (const QString& part : says)
            QVERIFY2(text.contains(part), qPrintable(text));
    }

private:
    QString ById(const QString& name) const { return dir_.filePath("by-id/" + name); }
    // The entries are filled by position: device path, by-id link, three texts, then the two USB
    // ids. A field added in the middle of SerialPortEntry would shift them.
    FixedPortInventory Ports() const {
        SerialPortEntry usb0{dir_.filePath("ttyUSB0"),
                             ById("usb-Maker_Adapter_A1-if00-port0"),
                             "USB-Serial Controller",
                             "Maker",
                             "A1",
                             0x067b,
                             0x2303};
        SerialPortEntry usb1{dir_.filePath("ttyUSB1"),
                             ById("usb-Maker_Adapter_B2-if00-port0"),
                             {},
                             {},
                             "B2",
                             0x0403,
                             0x6001};
        SerialPortEntry s0{dir_.filePath("ttyS0"), {}, {}, {}, {}, 0, 0};
        // No directory "gone" is created, so this path cannot be resolved.
        SerialPortEntry gone{dir_.path() + "/gone/ttyACM0", {}, {}, {}, {}, 0, 0};
        return FixedPortInventory({usb0, usb1, s0, gone});
    }

    // Deletes the whole tree when the test object is destroyed.
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(PortInventoryTest)
#include "port_inventory_test.moc"
