// The printer's status, VAT rates, clock, display and setting commands.
#include "sim_test_support.h"

#include <QTest>

// Each row is one command on a fresh engine with an empty prelude, so none depends on what another
// has set.
class SimStatusCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void commands_data();
    void commands();
};

void SimStatusCommandsTest::commands_data() {
    AddCommandColumns();
    QTest::newRow("status") << QByteArray() << int(Cmd::Status) << QByteArray() << QByteArray()
                            << int(None);
    // The engine does not know code 0x63 and must report Invalid, not Syntax, whatever the data.
    QTest::newRow("unknown code") << QByteArray() << 0x63 << QByteArray() << QByteArray()
                                  << int(Invalid);
    // No rates were set before, so these are the ones a fresh engine starts with, in whole
    // percent.
    QTest::newRow("vat") << QByteArray() << int(Cmd::VatRates) << QByteArray()
                         << QByteArray("20,9,5,0") << int(None);
    QTest::newRow("clock") << QByteArray() << int(Cmd::SetDateTime) << QByteArray("07-03-04 09:05")
                           << QByteArray() << int(None);
    // 31 February has the right shape but is no real date, while the next row gives a possible
    // time without its leading zeros; both are Syntax.
    QTest::newRow("clock bad date") << QByteArray() << int(Cmd::SetDateTime)
                                    << QByteArray("31-02-04 09:05") << QByteArray() << int(Syntax);
    QTest::newRow("clock bad shape") << QByteArray() << int(Cmd::SetDateTime)
                                     << QByteArray("7-3-04 9:05") << QByteArray() << int(Syntax);
    QTest::newRow("display") << QByteArray() << int(Cmd::DisplayText)
                             << QByteArray("Receipt 1 from 500") << QByteArray() << int(None);
    QTest::newRow("setting on") << QByteArray() << int(Cmd::PrinterSetting) << QByteArray("1")
                                << QByteArray() << int(None);
    QTest::newRow("setting bad") << QByteArray() << int(Cmd::PrinterSetting) << QByteArray("2")
                                 << QByteArray() << int(Syntax);
}

void SimStatusCommandsTest::commands() {
    CheckCommand();
}

QTEST_GUILESS_MAIN(SimStatusCommandsTest)
#include "sim_status_commands_test.moc"
