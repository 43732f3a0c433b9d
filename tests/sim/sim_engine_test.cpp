#include "base/command_codes.h"
#include "base/frame_codec.h"
#include "base/status_word.h"
#include "sim/sim_engine.h"

#include <QTest>

namespace {

struct Answer {
    bool valid = false;
    quint8 seq = 0, command = 0;
    QByteArray data;
    QByteArray status;
};

// Reads one answer frame that must fill `bytes` exactly.
Answer ParseAnswer(const QByteArray& bytes) {
    Answer a;
    a.seq = bytes.size() > 3 ? quint8(bytes[2]) : 0;
    a.command = bytes.size() > 3 ? quint8(bytes[3]) : 0;
    qsizetype used = 0;
    const Frame::AnswerCheck check = Frame::CheckAnswer(bytes, a.seq, a.command, &used);
    a.valid = check.Accepted() && bytes.startsWith(char(Frame::Start)) && used == bytes.size();
    a.data = check.data;
    a.status = QByteArray(reinterpret_cast<const char*>(check.status.data()), 6);
    return a;
}

// Error bits of an answer, as the host's status word gives them.
enum Err {
    None = 0,
    Syntax = StatusBit::SyntaxError,
    Invalid = StatusBit::InvalidCommand,
    Overflow = StatusBit::ArithmeticOverflow,
    NotPermitted = StatusBit::CommandNotPermitted
};
int Errors(const SimAnswer& a) {
    return int(MapStatusBytes(a.status, 0) & (Syntax | Invalid | Overflow | NotPermitted));
}

// Runs "cmd:data|cmd:data|..." on the engine; false when one of them fails.
bool RunAll(SimEngine& e, const QByteArray& script) {
    if (script.isEmpty())
        return true;
    for (const QByteArray& step : script.split('|')) {
        const int colon = step.indexOf(':');
        const SimAnswer a = e.Execute(quint8(step.left(colon).toInt()), step.mid(colon + 1));
        if (Errors(a) != None)
            return false;
    }
    return true;
}

constexpr qint64 Ms = 1000000;

} // namespace

class SimEngineTest : public QObject {
    Q_OBJECT
private slots:
    void answerFrameLayout();
    void commands_data();
    void commands();
    void receiptFlow();
    void stornoAndChange();
    void closureWritesRecordAndFullMemoryRefuses();
    void resetNeedsClock();
    void articlesProgramReadDelete();
    void thousandsOfArticles();
    void memoryReads();
    void faults_data();
    void faults();
    void faultCountAndProbability();
    void delayAndPacing();
    void retryIsAnsweredWithoutRunningTwice();
    void newHostStartsAfresh();
    void partialRequestWaitsForASlowHost();
    void vatRatesReachTheFiscalMemory();
    void malformedInput_data();
    void malformedInput();
    void faultText_data();
    void faultText();
};

void SimEngineTest::answerFrameLayout() {
    // The link's worked example: an answer with no data and six zero status bytes.
    SimAnswer zero;
    zero.status = {0, 0, 0, 0, 0, 0};
    QCOMPARE(BuildAnswerFrame(0x20, Cmd::Status, zero),
             QByteArray::fromHex("012B204A0400000000000005303039"
                                 "3E03"));

    SimEngine e;
    e.Feed(Frame::BuildRequest(0x20, Cmd::Status, ""), 0);
    const QByteArray out = e.TakeReady(0);
    const Answer a = ParseAnswer(out);
    QVERIFY(a.valid);
    QCOMPARE(a.seq, quint8(0x20));
    QCOMPARE(a.command, quint8(Cmd::Status));
    QVERIFY(a.data.isEmpty());
    // Bit 7 in every status byte; formatted, fiscalised, tax rates and serial number set.
    QCOMPARE(a.status, QByteArray::fromHex("8080808080BA"));
    QCOMPARE(e.QueuedCount(), 0);
}

void SimEngineTest::commands_data() {
    QTest::addColumn<QByteArray>("prelude");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("errors");

    const QByteArray open = "48:1,4927,123,I";
    QTest::newRow("status") << QByteArray() << int(Cmd::Status) << QByteArray() << QByteArray()
                            << int(None);
    QTest::newRow("unknown code") << QByteArray() << 0x63 << QByteArray() << QByteArray()
                                  << int(Invalid);
    QTest::newRow("open") << QByteArray() << int(Cmd::OpenReceipt) << QByteArray("1,4927,123,I")
                          << QByteArray() << int(None);
    QTest::newRow("open operator 13") << QByteArray() << int(Cmd::OpenStorno)
                                      << QByteArray("13,4927,123,I") << QByteArray() << int(None);
    QTest::newRow("open operator 14")
        << QByteArray() << int(Cmd::OpenReceipt) << QByteArray("14,4927,123,I") << QByteArray()
        << int(NotPermitted);
    QTest::newRow("open wrong password")
        << QByteArray() << int(Cmd::OpenReceipt) << QByteArray("1,1111,123,I") << QByteArray()
        << int(NotPermitted);
    QTest::newRow("open empty password")
        << QByteArray() << int(Cmd::OpenReceipt) << QByteArray("1,,123,I") << QByteArray()
        << int(NotPermitted);
    QTest::newRow("open twice") << open << int(Cmd::OpenReceipt) << QByteArray("1,4927,123,I")
                                << QByteArray() << int(NotPermitted);
    QTest::newRow("open bad text") << QByteArray() << int(Cmd::OpenReceipt) << QByteArray("x,4927")
                                   << QByteArray() << int(Syntax);
    QTest::newRow("sale without receipt") << QByteArray() << int(Cmd::Sale) << QByteArray("1*1.000")
                                          << QByteArray() << int(NotPermitted);
    QTest::newRow("sale unknown article")
        << open << int(Cmd::Sale) << QByteArray("999*1.000") << QByteArray() << int(NotPermitted);
    QTest::newRow("sale without star")
        << open << int(Cmd::Sale) << QByteArray("1") << QByteArray() << int(Syntax);
    QTest::newRow("sale four decimals")
        << open << int(Cmd::SaleQuiet) << QByteArray("1*1.0000") << QByteArray() << int(Syntax);
    QTest::newRow("sale comma decimal")
        << open << int(Cmd::SaleQuiet) << QByteArray("1*1,5") << QByteArray() << int(Syntax);
    QTest::newRow("minus below zero")
        << open << int(Cmd::Sale) << QByteArray("-1*1.000") << QByteArray() << int(NotPermitted);
    QTest::newRow("sale overflow")
        << open << int(Cmd::Sale) << QByteArray("12*99999999.999") << QByteArray() << int(Overflow);
    QTest::newRow("state idle") << QByteArray() << int(Cmd::TransactionState) << QByteArray()
                                << QByteArray("0,0000,0") << int(None);
    QTest::newRow("state T idle") << QByteArray() << int(Cmd::TransactionState) << QByteArray("T")
                                  << QByteArray("0,0000,0,0") << int(None);
    QTest::newRow("state bad") << QByteArray() << int(Cmd::TransactionState) << QByteArray("X")
                               << QByteArray() << int(Syntax);
    QTest::newRow("pay without receipt")
        << QByteArray() << int(Cmd::Payment) << QByteArray("\tP1.00") << QByteArray()
        << int(NotPermitted);
    QTest::newRow("pay bad letter")
        << open << int(Cmd::Payment) << QByteArray("\tX1.00") << QByteArray() << int(Syntax);
    QTest::newRow("pay bad amount")
        << open << int(Cmd::Payment) << QByteArray("\tP1.2.3") << QByteArray() << int(Syntax);
    QTest::newRow("close unpaid") << open + "|52:12*1.000" << int(Cmd::CloseReceipt) << QByteArray()
                                  << QByteArray() << int(NotPermitted);
    QTest::newRow("close without receipt") << QByteArray() << int(Cmd::CloseReceipt) << QByteArray()
                                           << QByteArray() << int(NotPermitted);
    QTest::newRow("closure while open")
        << open << int(Cmd::Closure) << QByteArray("4927,A") << QByteArray() << int(NotPermitted);
    QTest::newRow("closure wrong password")
        << QByteArray() << int(Cmd::Closure) << QByteArray("1,A") << QByteArray()
        << int(NotPermitted);
    QTest::newRow("closure bad option")
        << QByteArray() << int(Cmd::Closure) << QByteArray("4927,Q") << QByteArray() << int(Syntax);
    QTest::newRow("vat") << QByteArray() << int(Cmd::VatRates) << QByteArray()
                         << QByteArray("20,9,5,0") << int(None);
    QTest::newRow("clock") << QByteArray() << int(Cmd::SetDateTime) << QByteArray("07-03-04 09:05")
                           << QByteArray() << int(None);
    QTest::newRow("clock bad date") << QByteArray() << int(Cmd::SetDateTime)
                                    << QByteArray("31-02-04 09:05") << QByteArray() << int(Syntax);
    QTest::newRow("clock bad shape") << QByteArray() << int(Cmd::SetDateTime)
                                     << QByteArray("7-3-04 9:05") << QByteArray() << int(Syntax);
    QTest::newRow("logo on") << QByteArray() << int(Cmd::LogoSwitch) << QByteArray("L1")
                             << QByteArray() << int(None);
    QTest::newRow("logo bad") << QByteArray() << int(Cmd::LogoSwitch) << QByteArray("L2")
                              << QByteArray() << int(Syntax);
    QTest::newRow("logo blank row")
        << QByteArray() << int(Cmd::LogoRow) << QByteArray("0,00") << QByteArray() << int(None);
    QTest::newRow("logo picture row")
        << QByteArray() << int(Cmd::LogoRow) << QByteArray(",95,F000") << QByteArray() << int(None);
    QTest::newRow("logo empty row")
        << QByteArray() << int(Cmd::LogoRow) << QByteArray("1234,94,") << QByteArray() << int(None);
    QTest::newRow("logo row 96") << QByteArray() << int(Cmd::LogoRow) << QByteArray("96,00")
                                 << QByteArray() << int(Syntax);
    QTest::newRow("logo odd hex") << QByteArray() << int(Cmd::LogoRow) << QByteArray(",1,F00")
                                  << QByteArray() << int(Syntax);
    QTest::newRow("logo 55 bytes")
        << QByteArray() << int(Cmd::LogoRow) << "," + QByteArray("1,") + QByteArray(110, 'F')
        << QByteArray() << int(Syntax);
    QTest::newRow("display") << QByteArray() << int(Cmd::DisplayText)
                             << QByteArray("Receipt 1 from 500") << QByteArray() << int(None);
    QTest::newRow("setting on") << QByteArray() << int(Cmd::PrinterSetting) << QByteArray("1")
                                << QByteArray() << int(None);
    QTest::newRow("setting bad") << QByteArray() << int(Cmd::PrinterSetting) << QByteArray("2")
                                 << QByteArray() << int(Syntax);
    QTest::newRow("article bad sub")
        << QByteArray() << int(Cmd::Article) << QByteArray("X") << QByteArray() << int(Syntax);
    QTest::newRow("article empty")
        << QByteArray() << int(Cmd::Article) << QByteArray() << QByteArray() << int(Syntax);
    QTest::newRow("article bad letter")
        << QByteArray() << int(Cmd::Article) << QByteArray("PA5,1,1.00,,X") << QByteArray()
        << int(Syntax);
    QTest::newRow("article few fields") << QByteArray() << 107
                                        << QByteArray("P\xC0"
                                                      "5,1,1.00")
                                        << QByteArray() << int(Syntax);
    QTest::newRow("article plu 0") << QByteArray() << 107
                                   << QByteArray("P\xC0"
                                                 "0,1,1.00,,X")
                                   << QByteArray() << int(Syntax);
    QTest::newRow("article long name") << QByteArray() << 107
                                       << QByteArray("P\xC0"
                                                     "5,1,1.00,,") +
                                              QByteArray(73, 'n')
                                       << QByteArray() << int(Syntax);
    QTest::newRow("delete missing")
        << QByteArray() << 107 << QByteArray("D777,4927") << QByteArray("F") << int(None);
    QTest::newRow("delete bad") << QByteArray() << 107 << QByteArray("Dx,4927") << QByteArray()
                                << int(Syntax);
    // Article passwords are the operators' passwords; anything else is not permitted.
    QTest::newRow("article wrong password") << QByteArray() << 107
                                            << QByteArray("P\xC0"
                                                          "5,1,1.00,4928,X")
                                            << QByteArray() << int(NotPermitted);
    QTest::newRow("article empty password") << QByteArray() << 107
                                            << QByteArray("P\xC0"
                                                          "5,1,1.00,,X")
                                            << QByteArray() << int(NotPermitted);
    QTest::newRow("delete wrong password")
        << QByteArray() << 107 << QByteArray("D12,4928") << QByteArray("F") << int(NotPermitted);
    QTest::newRow("delete without password")
        << QByteArray() << 107 << QByteArray("D12") << QByteArray("F") << int(NotPermitted);
    // An article that the open receipt has sold stays until the receipt is closed.
    QTest::newRow("delete sold in open receipt")
        << QByteArray("48:1,4927,123,I|52:12*1.000") << 107 << QByteArray("D12,4927")
        << QByteArray("F") << int(NotPermitted);
    QTest::newRow("delete other in open receipt")
        << QByteArray("48:1,4927,123,I|52:12*1.000") << 107 << QByteArray("D345,4927")
        << QByteArray("P") << int(None);
    QTest::newRow("delete sold after close")
        << QByteArray("48:1,4927,123,I|52:12*1.000|53:|56:") << 107 << QByteArray("D12,4927")
        << QByteArray("P") << int(None);
    QTest::newRow("article name with an end byte") << QByteArray() << 107
                                                   << QByteArray("P\xC0"
                                                                 "5,1,1.00,4927,Mi\x03lk")
                                                   << QByteArray() << int(Syntax);
    QTest::newRow("article name with a start byte") << QByteArray() << 107
                                                    << QByteArray("P\xC0"
                                                                  "5,1,1.00,4927,\x01")
                                                    << QByteArray() << int(Syntax);
    QTest::newRow("article name with a TAB") << QByteArray() << 107
                                             << QByteArray("P\xC0"
                                                           "5,1,1.00,4927,a\tb")
                                             << QByteArray() << int(Syntax);
}

void SimEngineTest::commands() {
    QFETCH(QByteArray, prelude);
    QFETCH(int, command);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, answer);
    QFETCH(int, errors);
    SimEngine e;
    QVERIFY(RunAll(e, prelude));
    const SimAnswer a = e.Execute(quint8(command), data);
    QCOMPARE(a.data, answer);
    QCOMPARE(Errors(a), errors);
}

void SimEngineTest::receiptFlow() {
    SimEngine e;
    SimAnswer a = e.Execute(Cmd::OpenReceipt, "1,4927,123,I");
    QCOMPARE(a.status[2] & 0x08, 0x08); // receipt open
    QVERIFY(RunAll(e, "52:1*1.500|58:12*0.333"));
    // 150 x 1.500 = 225; 1250 x 0.333 = 416.25 -> 416
    QCOMPARE(e.Execute(Cmd::TransactionState, "").data, QByteArray("1,0002,641"));
    QCOMPARE(e.Execute(Cmd::TransactionState, "T").data, QByteArray("1,0002,641,0"));
    QCOMPARE(e.DisplayText().right(5), QByteArray(" 2.25"));
    a = e.Execute(Cmd::Payment, "\tP5.00");
    QCOMPARE(a.data, QByteArray("D141"));
    QCOMPARE(Errors(e.Execute(Cmd::CloseReceipt, "")), int(NotPermitted));
    QCOMPARE(Errors(e.Execute(Cmd::Sale, "1*1.000")), int(NotPermitted)); // no sale once paying
    // Empty data pays exactly what is still due.
    QCOMPARE(e.Execute(Cmd::Payment, "").data, QByteArray("D0"));
    QCOMPARE(e.Execute(Cmd::TransactionState, "T").data, QByteArray("1,0002,641,641"));
    a = e.Execute(Cmd::CloseReceipt, "");
    QCOMPARE(Errors(a), int(None));
    QCOMPARE(a.status[2] & 0x08, 0);
    QCOMPARE(e.DayTotals()[0], 225);
    QCOMPARE(e.DayTotals()[3], 416);
    QCOMPARE(e.ClosedReceipts(), 1);
    QCOMPARE(e.FindArticle(1)->soldQuantity, 1500);
    QCOMPARE(e.Execute(Cmd::TransactionState, "").data, QByteArray("0,0000,0"));
    // Half up: 499 x 0.001 gives 0, 500 x 0.001 gives 1.
    SimArticle cheap;
    cheap.plu = 77;
    cheap.price = 499;
    e.AddArticle(cheap);
    cheap.plu = 78;
    cheap.price = 500;
    e.AddArticle(cheap);
    QVERIFY(RunAll(e, "48:1,4927,123,I|52:77*0.001|52:78*0.001"));
    QCOMPARE(e.Receipt().amount, 1);
}

void SimEngineTest::stornoAndChange() {
    SimEngine e;
    QVERIFY(RunAll(e, "85:2,4927,123,I|52:12*2|52:-12*1.000"));
    QVERIFY(e.Receipt().storno);
    QCOMPARE(e.Receipt().amount, 1250);
    QCOMPARE(e.Execute(Cmd::Payment, "\tC20.00").data, QByteArray("R750"));
    QVERIFY(RunAll(e, "56:"));
    QCOMPARE(e.DayStornoTotals()[3], 1250);
    QCOMPARE(e.DayTotals()[3], 0);
}

void SimEngineTest::closureWritesRecordAndFullMemoryRefuses() {
    SimEngine e;
    QVERIFY(RunAll(e, "48:1,4927,123,I|52:345*2.000|53:|56:|61:07-03-04 09:05"));
    QVERIFY(RunAll(e, "69:4927,A"));
    QCOMPARE(e.FmRecordCount(), 1);
    QCOMPARE(e.FmRecordType(0), SimEngine::FmClosureRecord);
    QCOMPARE(e.DayTotals()[4], 0);
    // The record holds its date and the day's total of group 4 (1400 hundredths).
    const QByteArray rec = e.FiscalMemory().mid(SimEngine::FmHeaderSize, 64);
    QCOMPARE(rec.mid(4, 5), QByteArray::fromHex("0703040905"));
    QCOMPARE(rec.mid(26, 4), QByteArray::fromHex("00000578"));

    e.SetFmCapacity(e.FmRecordCount() + 50);
    SimAnswer a = e.Execute(Cmd::Status, "");
    QCOMPARE(a.status[4] & 0x38, 0);
    e.SetFmCapacity(e.FmRecordCount() + 1);
    a = e.Execute(Cmd::Status, "");
    QCOMPARE(a.status[4] & 0x38, 0x08); // fewer than 50 free
    QVERIFY(RunAll(e, "69:4927,A"));
    a = e.Execute(Cmd::Closure, "4927,A");
    QCOMPARE(a.status[4] & 0x38, 0x38); // full, and the refusal's common fiscal error
    QCOMPARE(e.FmRecordCount(), 2);
    QCOMPARE(e.Execute(Cmd::Reset, "").status[4] & 0x20, 0x20);
}

void SimEngineTest::resetNeedsClock() {
    SimEngine e;
    QVERIFY(RunAll(e, "48:1,4927,123,I|52:1*1.000"));
    SimAnswer a = e.Execute(Cmd::Reset, "");
    QCOMPARE(Errors(a), int(None));
    QCOMPARE(a.status[0] & 0x04, 0x04); // date and time not set
    QCOMPARE(a.status[1] & 0x10, 0x10); // RAM reset
    QCOMPARE(a.status[2] & 0x08, 0);    // the receipt was dropped
    QCOMPARE(e.FmRecordType(0), SimEngine::FmResetRecord);
    QCOMPARE(Errors(e.Execute(Cmd::OpenReceipt, "1,4927,123,I")), int(NotPermitted));
    QCOMPARE(Errors(e.Execute(Cmd::Closure, "4927,A")), int(NotPermitted));
    a = e.Execute(Cmd::SetDateTime, "29-02-24 23:59");
    QCOMPARE(a.status[0] & 0x04, 0);
    QCOMPARE(a.status[1] & 0x10, 0);
    QCOMPARE(e.Clock(), QDateTime(QDate(2024, 2, 29), QTime(23, 59)));
    QCOMPARE(Errors(e.Execute(Cmd::OpenReceipt, "1,4927,123,I")), int(None));
}

void SimEngineTest::articlesProgramReadDelete() {
    SimEngine e;
    e.ClearArticles();
    QCOMPARE(e.Execute(Cmd::Article, "F").data, QByteArray("F"));
    QVERIFY(RunAll(e, QByteArray("107:P\xC2"
                                 "345,2,0.99,4927,Milk, 1 l|107:P\xC0"
                                 "12,7,12.5,4927,"
                                 "\xD5\xEB\xFF\xE1")));
    QCOMPARE(e.Execute(Cmd::Article, "F").data,
             QByteArray("P,12,\xC0,7,12.50,0.000,0,0,0,\xD5\xEB\xFF\xE1"));
    QCOMPARE(e.Execute(Cmd::Article, "N").data,
             QByteArray("P,345,\xC2,2,0.99,0.000,0,0,0,Milk, 1 l"));
    QCOMPARE(e.Execute(Cmd::Article, "N").data, QByteArray("F"));
    // Programming the same PLU replaces it.
    QVERIFY(RunAll(e, QByteArray("107:P\xC4"
                                 "12,1,3.00,4927,Tea")));
    QCOMPARE(e.Articles().size(), 2);
    QCOMPARE(e.FindArticle(12)->price, 300);
    QCOMPARE(e.Execute(Cmd::Article, "D12,4927").data, QByteArray("P"));
    QCOMPARE(e.Execute(Cmd::Article, "D12,4927").data, QByteArray("F"));
    QCOMPARE(e.Execute(Cmd::Article, "F").data.left(6), QByteArray("P,345,"));
    // The password of any operator will do, and only while it is one.
    e.SetOperatorPassword(5, "1111");
    QVERIFY(RunAll(e, QByteArray("107:P\xC0"
                                 "77,1,1.00,1111,Salt|107:D77,1111")));
    e.SetOperatorPassword(5, "4927");
    QCOMPARE(Errors(e.Execute(Cmd::Article, "P\xC0"
                                            "77,1,1.00,1111,Salt")),
             int(NotPermitted));

    // Samples: a handful, every tax letter, some Windows-1251 names.
    const QVector<SimArticle> samples = SimEngine::SampleArticles();
    QVERIFY(samples.size() >= 5);
    QSet<quint8> letters;
    bool cyrillic = false;
    for (const SimArticle& a : samples) {
        letters.insert(a.taxLetter);
        for (char c : a.name)
            cyrillic = cyrillic || quint8(c) >= 0xC0;
    }
    QCOMPARE(letters.size(), 5);
    QVERIFY(cyrillic);
}

void SimEngineTest::thousandsOfArticles() {
    SimEngine e;
    e.ClearArticles();
    // Programmed from the top down, so that every one lands before the others.
    for (int plu = SimEngine::MaxArticles; plu >= 1; --plu) {
        const SimAnswer a = e.Execute(107, "P\xC1" + QByteArray::number(plu) + ",1,1.00,4927,A");
        QCOMPARE(Errors(a), int(None));
    }
    QCOMPARE(Errors(e.Execute(107, "P\xC1"
                                   "999999,1,1.00,4927,A")),
             int(NotPermitted));
    // Replacing one is still allowed when the memory is full.
    QCOMPARE(Errors(e.Execute(107, "P\xC1"
                                   "7,1,2.00,4927,B")),
             int(None));
    int walked = 0;
    QByteArray answer = e.Execute(107, "F").data;
    for (; answer.startsWith('P'); answer = e.Execute(107, "N").data) {
        ++walked;
        QVERIFY(answer.startsWith("P," + QByteArray::number(walked) + ','));
    }
    QCOMPARE(answer, QByteArray("F"));
    QCOMPARE(walked, SimEngine::MaxArticles);
}

void SimEngineTest::memoryReads() {
    SimEngine e;
    SimAnswer a = e.Execute(Cmd::ReadFiscalMemory, "00000,64");
    QCOMPARE(a.data, e.FiscalMemory().left(64).toHex().toUpper());
    QCOMPARE(a.data.size(), 128);
    QVERIFY(a.data.startsWith("464D3031")); // "FM01"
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

void SimEngineTest::faults_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("value");
    QTest::newRow("silence") << int(SimFaultKind::Silence) << 0;
    QTest::newRow("garbage") << int(SimFaultKind::Garbage) << 0;
    QTest::newRow("garbage=40") << int(SimFaultKind::Garbage) << 40;
    QTest::newRow("badbcc") << int(SimFaultKind::BadBcc) << 0;
    QTest::newRow("badseq") << int(SimFaultKind::WrongSeq) << 0;
    QTest::newRow("badcmd") << int(SimFaultKind::WrongCmd) << 0;
    QTest::newRow("dup") << int(SimFaultKind::Duplicate) << 0;
    QTest::newRow("truncate") << int(SimFaultKind::Truncate) << 0;
    QTest::newRow("truncate=16") << int(SimFaultKind::Truncate) << 16;
    QTest::newRow("tail") << int(SimFaultKind::Trailing) << 0;
    QTest::newRow("tail=9") << int(SimFaultKind::Trailing) << 9;
}

void SimEngineTest::faults() {
    QFETCH(int, kind);
    QFETCH(int, value);
    const auto k = SimFaultKind(kind);
    SimEngine e;
    e.AddFault(k, 1, value);
    const QByteArray request = Frame::BuildRequest(0x7E, Cmd::VatRates, "");
    e.Feed(request, 0);
    const QByteArray out = e.TakeReady(0);
    const QByteArray good = BuildAnswerFrame(0x7E, Cmd::VatRates, e.Execute(Cmd::VatRates, ""));
    switch (k) {
    case SimFaultKind::Silence:
        QVERIFY(out.isEmpty());
        break;
    case SimFaultKind::Garbage:
    case SimFaultKind::Trailing: {
        const int extra = value > 0 ? value : (k == SimFaultKind::Garbage ? 8 : 4);
        QCOMPARE(out.size(), good.size() + extra);
        const QByteArray junk = k == SimFaultKind::Garbage ? out.left(extra) : out.right(extra);
        QVERIFY(!junk.contains('\x01') && !junk.contains('\x03'));
        QCOMPARE(k == SimFaultKind::Garbage ? out.mid(extra) : out.left(good.size()), good);
        break;
    }
    case SimFaultKind::BadBcc: {
        const Answer a = ParseAnswer(out);
        QVERIFY(!a.valid);
        QCOMPARE(out.size(), good.size());
        QCOMPARE(out.left(out.size() - 2), good.left(good.size() - 2));
        break;
    }
    case SimFaultKind::WrongSeq:
    case SimFaultKind::WrongCmd: {
        const Answer a = ParseAnswer(out);
        QVERIFY(a.valid); // well formed, but not the answer to this request
        if (k == SimFaultKind::WrongSeq) {
            QCOMPARE(a.seq, quint8(0x20)); // wrapped within 0x20..0x7E
            QCOMPARE(a.command, quint8(Cmd::VatRates));
        } else {
            QCOMPARE(a.seq, quint8(0x7E));
            QVERIFY(a.command != Cmd::VatRates);
        }
        break;
    }
    case SimFaultKind::Duplicate:
        QCOMPARE(out, good + good);
        break;
    case SimFaultKind::Truncate:
        QCOMPARE(out, good.left(value > 0 ? value : good.size() / 2));
        break;
    default:
        QFAIL("unexpected kind");
    }
    // Only one answer was hit: the next one is clean.
    e.Feed(Frame::BuildRequest(0x20, Cmd::VatRates, ""), 0);
    QCOMPARE(e.TakeReady(0), BuildAnswerFrame(0x20, Cmd::VatRates, e.Execute(Cmd::VatRates, "")));
}

void SimEngineTest::faultCountAndProbability() {
    SimEngine e;
    e.AddFault(SimFaultKind::Silence, 3);
    int answered = 0;
    for (int i = 0; i < 5; ++i) {
        e.Feed(Frame::BuildRequest(quint8(0x20 + i), Cmd::Status, ""), 0);
        answered += e.TakeReady(0).isEmpty() ? 0 : 1;
    }
    QCOMPARE(answered, 2);

    // By probability: reproducible with the same seed, roughly the asked share.
    auto run = [](quint32 seed) {
        SimEngine p;
        p.SetSeed(seed);
        p.AddRandomFault(SimFaultKind::Silence, 0.2);
        QVector<bool> silent;
        for (int i = 0; i < 1000; ++i) {
            p.Feed(Frame::BuildRequest(quint8(0x20 + i % 95), Cmd::Status, ""), 0);
            silent.push_back(p.TakeReady(0).isEmpty());
        }
        return silent;
    };
    const QVector<bool> first = run(7);
    QCOMPARE(run(7), first);
    QVERIFY(run(8) != first);
    const int hits = int(std::count(first.begin(), first.end(), true));
    QVERIFY2(hits > 140 && hits < 260, qPrintable(QString::number(hits)));
}

void SimEngineTest::delayAndPacing() {
    SimEngine e;
    e.SetLatencyMs(5);
    e.AddFault(SimFaultKind::Delay, 1, 500);
    e.Feed(Frame::BuildRequest(0x20, Cmd::Status, ""), 10 * Ms);
    QCOMPARE(e.NextDueNs(), 515 * Ms);
    QCOMPARE(e.ReadyCount(515 * Ms - 1), 0);
    QCOMPARE(e.ReadyCount(515 * Ms), 17);
    e.TakeReady(515 * Ms);

    // 115200 bit/s: 10 bits a byte; the 10-byte request, then 17 answer bytes one by one.
    SimEngine paced;
    paced.SetBaud(115200);
    paced.Feed(Frame::BuildRequest(0x20, Cmd::Status, ""), 0);
    const qint64 byteNs = 10 * qint64(1000000000) / 115200;
    QVERIFY(qAbs(paced.NextDueNs() - 11 * byteNs) <= 1);
    QCOMPARE(paced.ReadyCount(27 * 10 * qint64(1000000000) / 115200), 17);
    QCOMPARE(paced.ReadyCount(26 * 10 * qint64(1000000000) / 115200), 16);

    // Batches: 16 bytes, or the rest of a run of bytes, never across a pause.
    const qint64 first = paced.NextDueNs();
    paced.AddFault(SimFaultKind::Delay, 1, 100);
    paced.Feed(Frame::BuildRequest(0x21, Cmd::Status, ""), 0);
    QCOMPARE(paced.QueuedCount(), 34);
    QVERIFY(qAbs(paced.BatchDueNs(16) - (first + 15 * byteNs)) <= 20);
    QVERIFY(qAbs(paced.BatchDueNs(100) - (first + 16 * byteNs)) <= 20);
    paced.TakeReady(paced.BatchDueNs(100));
    QVERIFY(paced.BatchDueNs(100) > 100 * Ms);
    QCOMPARE(SimEngine().BatchDueNs(16), -1);
}

void SimEngineTest::retryIsAnsweredWithoutRunningTwice() {
    SimEngine e;
    QVERIFY(RunAll(e, "48:1,4927,123,I"));
    const QByteArray sale = Frame::BuildRequest(0x30, Cmd::Sale, "1*1.000");
    e.Feed(sale, 0);
    const QByteArray first = e.TakeReady(0);
    e.Feed(sale, 4000 * Ms);
    QCOMPARE(e.TakeReady(4000 * Ms), first);
    QCOMPARE(e.Receipt().lines.size(), 1);
    // The next sequence number with the same text is a new sale.
    e.Feed(Frame::BuildRequest(0x31, Cmd::Sale, "1*1.000"), 4001 * Ms);
    e.TakeReady(4001 * Ms);
    QCOMPARE(e.Receipt().lines.size(), 2);
    // The same frame long after the last exchange is no retry: another run that happens to start
    // at the same number.
    const qint64 later = 4001 * Ms + SimEngine::RetryWindowNs + 1;
    e.Feed(Frame::BuildRequest(0x31, Cmd::Sale, "1*1.000"), later);
    e.TakeReady(later);
    QCOMPARE(e.Receipt().lines.size(), 3);
}

void SimEngineTest::newHostStartsAfresh() {
    SimEngine e;
    QVERIFY(RunAll(e, "48:1,4927,123,I"));
    const QByteArray sale = Frame::BuildRequest(0x20, Cmd::SaleQuiet, "1*1.000");
    e.Feed(sale, 0);
    // The host goes without reading the answer, leaving a long request half sent.
    e.Feed(Frame::BuildRequest(0x21, Cmd::DisplayText, QByteArray(200, 'x')).left(20), 0);
    QVERIFY(e.QueuedCount() > 0);
    e.ClearInput();
    e.ClearOutput();
    e.ForgetLastRequest();
    QCOMPARE(e.QueuedCount(), 0);
    // The next host starts at the same number with the same sale: a second sale, answered at
    // once and alone.
    e.Feed(sale, 1 * Ms);
    const Answer a = ParseAnswer(e.TakeReady(1 * Ms));
    QVERIFY(a.valid);
    QCOMPARE(a.seq, quint8(0x20));
    QCOMPARE(e.Receipt().lines.size(), 2);
}

void SimEngineTest::partialRequestWaitsForASlowHost() {
    SimEngine e;
    const QByteArray status = Frame::BuildRequest(0x20, Cmd::Status, "");
    e.Feed(status.left(5), 0);
    e.Feed(status.mid(5), 2900 * Ms);
    QCOMPARE(ParseAnswer(e.TakeReady(2900 * Ms)).seq, quint8(0x20));
    // A part older than 3 s is given up: its length would swallow the host's next request.
    e.Feed(Frame::BuildRequest(0x21, Cmd::DisplayText, QByteArray(200, 'x')).left(20), 3000 * Ms);
    e.Feed(Frame::BuildRequest(0x22, Cmd::Status, ""), 6001 * Ms);
    const Answer a = ParseAnswer(e.TakeReady(6001 * Ms));
    QVERIFY(a.valid);
    QCOMPARE(a.seq, quint8(0x22));
}

void SimEngineTest::vatRatesReachTheFiscalMemory() {
    SimEngine e;
    e.SetVatRates({18, 10, 7, 0});
    QCOMPARE(e.Execute(Cmd::VatRates, "").data, QByteArray("18,10,7,0"));
    // Hundredths of a percent, two bytes each, at 0x20 of the header.
    QCOMPARE(e.Execute(Cmd::ReadFiscalMemory, "00020,8").data, QByteArray("070803E802BC0000"));
}

void SimEngineTest::malformedInput_data() {
    QTest::addColumn<QByteArray>("junk");
    const QByteArray good = Frame::BuildRequest(0x22, Cmd::Status, "");
    QByteArray badBcc = good;
    badBcc[8] = char(badBcc[8] ^ 1);
    QByteArray noEnd = good;
    noEnd[9] = 'x';
    QByteArray noEod = good;
    noEod[4] = 'x';
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("noise") << QByteArray("\x00\xFF\x03\x05\x02 hello", 11);
    QTest::newRow("start only") << QByteArray("\x01");
    QTest::newRow("short len") << QByteArray("\x01\x23\x20\x4A\x05\x30\x30\x39\x32\x03");
    QTest::newRow("len zero") << QByteArray("\x01\x00\x01\x01", 4);
    QTest::newRow("oversize len") << QByteArray("\x01\xFF\x20\x4A abc");
    QTest::newRow("bad bcc") << badBcc;
    QTest::newRow("no end byte") << noEnd;
    QTest::newRow("no end of data") << noEod;
    QTest::newRow("cut frame") << good.left(6);
    QTest::newRow("many starts") << QByteArray(300, '\x01');
    QTest::newRow("all bytes") << [] {
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all.append(char(i));
        return all;
    }();
    QTest::newRow("random") << [] {
        QByteArray r;
        quint32 x = 12345;
        for (int i = 0; i < 5000; ++i) {
            x = x * 1103515245u + 12345u;
            r.append(char(x >> 24));
        }
        return r;
    }();
}

void SimEngineTest::malformedInput() {
    QFETCH(QByteArray, junk);
    SimEngine e;
    QByteArray dropped;
    e.onDropped = [&](const QByteArray& bytes, qint64) { dropped += bytes; };
    e.Feed(junk, 0);
    e.TakeReady(0); // random bytes may hold valid frames by chance; whatever they are
    // A valid request after a pause as long as a host's retry (its 3 s time-out and 1 s pause)
    // is answered exactly once.
    e.Feed(Frame::BuildRequest(0x22, Cmd::Status, ""), 4000 * Ms);
    const Answer a = ParseAnswer(e.TakeReady(4000 * Ms));
    QVERIFY(a.valid);
    QCOMPARE(a.seq, quint8(0x22));
    QCOMPARE(e.QueuedCount(), 0);
}

void SimEngineTest::faultText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("probability");
    QTest::addColumn<int>("value");
    QTest::newRow("silence:3") << "silence:3" << true << int(SimFaultKind::Silence) << 3 << 1.0
                               << 0;
    QTest::newRow("garbage@0.2") << "garbage@0.2" << true << int(SimFaultKind::Garbage) << -1 << 0.2
                                 << 0;
    QTest::newRow("badbcc") << "badbcc" << true << int(SimFaultKind::BadBcc) << -1 << 1.0 << 0;
    QTest::newRow("delay=500:2") << "delay=500:2" << true << int(SimFaultKind::Delay) << 2 << 1.0
                                 << 500;
    QTest::newRow("tail=6@0.1") << "tail=6@0.1" << true << int(SimFaultKind::Trailing) << -1 << 0.1
                                << 6;
    QTest::newRow("dup:1") << "dup:1" << true << int(SimFaultKind::Duplicate) << 1 << 1.0 << 0;
    QTest::newRow("unknown") << "thunder:1" << false << 0 << 0 << 0.0 << 0;
    QTest::newRow("delay no value") << "delay:1" << false << 0 << 0 << 0.0 << 0;
    QTest::newRow("bad count") << "silence:x" << false << 0 << 0 << 0.0 << 0;
    QTest::newRow("bad probability") << "badseq@1.5" << false << 0 << 0 << 0.0 << 0;
    QTest::newRow("negative value") << "garbage=-1" << false << 0 << 0 << 0.0 << 0;
}

void SimEngineTest::faultText() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    SimFault f;
    QString error;
    QCOMPARE(ParseFault(text, f, &error), ok);
    if (!ok) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QFETCH(int, kind);
    QFETCH(int, count);
    QFETCH(double, probability);
    QFETCH(int, value);
    QCOMPARE(int(f.kind), kind);
    QCOMPARE(f.count, count);
    QCOMPARE(f.probability, probability);
    QCOMPARE(f.value, value);
}

QTEST_GUILESS_MAIN(SimEngineTest)
#include "sim_engine_test.moc"
