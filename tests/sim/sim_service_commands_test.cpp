// The printer's service commands: memory reads, logo rows, reset, daily closure and its fiscal
// memory records.
#include "sim_test_support.h"

#include <QTest>

// commands() checks single commands on fresh engines. The other tests take one engine through a
// sequence and then check the fiscal memory's bytes, its records or the status bits left behind.
class SimServiceCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void commands_data();
    void commands();
    void closureWritesRecordAndFullMemoryRefuses();
    void resetNeedsClock();
    void memoryReads();
    void vatRatesReachTheFiscalMemory();
};

void SimServiceCommandsTest::commands_data() {
    AddCommandColumns();
    const QByteArray open = "48:1,4927,123,I";
    QTest::newRow("closure while open")
        << open << int(Cmd::Closure) << QByteArray("4927,A") << QByteArray() << int(NotPermitted);
    // The right form with a wrong password is NotPermitted; the next row has the right password
    // and a bad option, which is Syntax.
    QTest::newRow("closure wrong password")
        << QByteArray() << int(Cmd::Closure) << QByteArray("1,A") << QByteArray()
        << int(NotPermitted);
    QTest::newRow("closure bad option")
        << QByteArray() << int(Cmd::Closure) << QByteArray("4927,Q") << QByteArray() << int(Syntax);
    QTest::newRow("logo on") << QByteArray() << int(Cmd::LogoSwitch) << QByteArray("L1")
                             << QByteArray() << int(None);
    QTest::newRow("logo bad") << QByteArray() << int(Cmd::LogoSwitch) << QByteArray("L2")
                              << QByteArray() << int(Syntax);
    QTest::newRow("logo blank row")
        << QByteArray() << int(Cmd::LogoRow) << QByteArray("0,00") << QByteArray() << int(None);
    // Row 95 is the last one accepted, 96 is refused below. The leading comma leaves the first of
    // three fields empty; the shorter form has only row and hex data.
    QTest::newRow("logo picture row")
        << QByteArray() << int(Cmd::LogoRow) << QByteArray(",95,F000") << QByteArray() << int(None);
    QTest::newRow("logo empty row")
        << QByteArray() << int(Cmd::LogoRow) << QByteArray("1234,94,") << QByteArray() << int(None);
    QTest::newRow("logo row 96") << QByteArray() << int(Cmd::LogoRow) << QByteArray("96,00")
                                 << QByteArray() << int(Syntax);
    QTest::newRow("logo odd hex") << QByteArray() << int(Cmd::LogoRow) << QByteArray(",1,F00")
                                  << QByteArray() << int(Syntax);
    // 110 hex digits are an even count and make 55 bytes, so it is the length that is refused, not
    // the digits.
    QTest::newRow("logo 55 bytes")
        << QByteArray() << int(Cmd::LogoRow) << "," + QByteArray("1,") + QByteArray(110, 'F')
        << QByteArray() << int(Syntax);
}

void SimServiceCommandsTest::commands() {
    CheckCommand();
}

void SimServiceCommandsTest::closureWritesRecordAndFullMemoryRefuses() {
    SimEngine e;
    // The clock is set before the closure because the record carries its time. Command 53 with
    // empty data pays the 1400 due, without which 56 would be refused.
    QVERIFY(RunAll(e, "48:1,4927,123,I|52:345*2.000|53:|56:|61:07-03-04 09:05"));
    QVERIFY(RunAll(e, "69:4927,A"));
    QCOMPARE(e.FmRecordCount(), 1);
    QCOMPARE(e.FmRecordType(0), SimEngine::FmClosureRecord);
    QCOMPARE(e.DayTotals()[4], 0);
    // The record holds its date and the day's total of group 4 (1400 hundredths).
    const QByteArray rec = e.FiscalMemory().mid(SimEngine::FmHeaderSize, 64);
    // The date is packed two decimal digits to a byte, day first: 07-03-04 09:05 becomes 07 03 04
    // 09 05.
    QCOMPARE(rec.mid(4, 5), QByteArray::fromHex("0703040905"));
    // The total takes four bytes, high byte first: 0x578 = 1400.
    QCOMPARE(rec.mid(26, 4), QByteArray::fromHex("00000578"));

    // One record used and a capacity of 51 leave exactly 50 free, which is not low yet; the
    // capacity of 2 set below leaves 1 and raises the bit.
    e.SetFmCapacity(e.FmRecordCount() + 50);
    SimAnswer a = e.Execute(Cmd::Status, "");
    QCOMPARE(a.status[4] & 0x38, 0);
    e.SetFmCapacity(e.FmRecordCount() + 1);
    a = e.Execute(Cmd::Status, "");
    QCOMPARE(a.status[4] & 0x38, 0x08); // fewer than 50 free
    // This closure takes the last free record although the day has no sales; the next one is
    // refused and the count stays at 2.
    QVERIFY(RunAll(e, "69:4927,A"));
    a = e.Execute(Cmd::Closure, "4927,A");
    QCOMPARE(a.status[4] & 0x38, 0x38); // full, and the refusal's common fiscal error
    QCOMPARE(e.FmRecordCount(), 2);
    QCOMPARE(e.Execute(Cmd::Reset, "").status[4] & 0x20, 0x20);
}

void SimServiceCommandsTest::resetNeedsClock() {
    SimEngine e;
    // The receipt is left open so that the reset has one to drop.
    QVERIFY(RunAll(e, "48:1,4927,123,I|52:1*1.000"));
    SimAnswer a = e.Execute(Cmd::Reset, "");
    QCOMPARE(Errors(a), int(None));
    QCOMPARE(a.status[0] & 0x04, 0x04); // date and time not set
    QCOMPARE(a.status[1] & 0x10, 0x10); // RAM reset
    QCOMPARE(a.status[2] & 0x08, 0);    // the receipt was dropped
    QCOMPARE(e.FmRecordType(0), SimEngine::FmResetRecord);
    // Until the date is set, neither a receipt nor a closure is allowed; the same open command
    // passes at the end.
    QCOMPARE(Errors(e.Execute(Cmd::OpenReceipt, "1,4927,123,I")), int(NotPermitted));
    QCOMPARE(Errors(e.Execute(Cmd::Closure, "4927,A")), int(NotPermitted));
    a = e.Execute(Cmd::SetDateTime, "29-02-24 23:59");
    QCOMPARE(a.status[0] & 0x04, 0);
    QCOMPARE(a.status[1] & 0x10, 0);
    QCOMPARE(e.Clock(), QDateTime(QDate(2024, 2, 29), QTime(23, 59)));
    QCOMPARE(Errors(e.Execute(Cmd::OpenReceipt, "1,4927,123,I")), int(None));
}

void SimServiceCommandsTest::memoryReads() {
    SimEngine e;
    // The address is hexadecimal and the length decimal; each byte becomes two upper-case digits,
    // so 64 bytes give 128.
    SimAnswer a = e.Execute(Cmd::ReadFiscalMemory, "00000,64");
    QCOMPARE(a.data, e.FiscalMemory().left(64).toHex().toUpper());
    QCOMPARE(a.data.size(), 128);
    QVERIFY(a.data.startsWith("464D3031")); // "FM01"
    // 0x4FFC0 + 64 = 0x50000 stops exactly at the end of the memory; starting one byte later would
    // run past it and is refused.
    QCOMPARE(e.Execute(Cmd::ReadFiscalMemory, "4FFC0,64").data, QByteArray(128, 'F'));
    QCOMPARE(Errors(e.Execute(Cmd::ReadFiscalMemory, "4FFC1,64")), int(Syntax));
    QCOMPARE(Errors(e.Execute(Cmd::ReadFiscalMemory, "50000,64")), int(Syntax));
    QCOMPARE(Errors(e.Execute(Cmd::ReadFiscalMemory, "0000G,64")), int(Syntax));
    QCOMPARE(Errors(e.Execute(Cmd::ReadFiscalMemory, "00000")), int(Syntax));
    a = e.Execute(Cmd::ReadCodeMemory, "1FFC0,64");
    QCOMPARE(a.data, e.CodeMemory().right(64).toHex().toUpper());
    QCOMPARE(Errors(e.Execute(Cmd::ReadCodeMemory, "20000,64")), int(Syntax));
    // Deterministic content: two printers dump the same bytes.
    SimEngine other;
    QCOMPARE(other.CodeMemory(), e.CodeMemory());
    QCOMPARE(e.FiscalMemory().size(), 0x50000);
    QCOMPARE(e.CodeMemory().size(), 0x20000);
    // A reset record shows up in the dump.
    QVERIFY(RunAll(e, "128:"));
    QCOMPARE(e.Execute(Cmd::ReadFiscalMemory, "00100,64").data.left(2), QByteArray("02"));
}

void SimServiceCommandsTest::vatRatesReachTheFiscalMemory() {
    SimEngine e;
    // 18 % is 1800 = 0x0708, 10 % is 1000 = 0x03E8, 7 % is 700 = 0x02BC and 0 stays 0000, so the
    // four rates fill the 8 bytes read below.
    e.SetVatRates({18, 10, 7, 0});
    QCOMPARE(e.Execute(Cmd::VatRates, "").data, QByteArray("18,10,7,0"));
    // Hundredths of a percent, two bytes each, at 0x20 of the header.
    QCOMPARE(e.Execute(Cmd::ReadFiscalMemory, "00020,8").data, QByteArray("070803E802BC0000"));
}

QTEST_GUILESS_MAIN(SimServiceCommandsTest)
#include "sim_service_commands_test.moc"
