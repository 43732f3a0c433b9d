// End to end, the link: PrinterLink and its real serial channel against fpsim on a
// pseudo-terminal: articles and memory blocks, silence and corruption on a real line.

#include "support/device_link.h"
#include "support/fpsim_process.h"

#include "base/command_codes.h"
#include "base/status_word.h"

#include <QTest>

class LinkE2eTest : public QObject {
    Q_OBJECT
private slots:
    void articleProgrammedReadBackDeleted();
    void memoryBlocks();
    void silenceAndCorruptionReported_data();
    void silenceAndCorruptionReported();
};

void LinkE2eTest::articleProgrammedReadBackDeleted() {
    Fpsim sim;
    DeviceLink l(sim.Device());
    QVERIFY(l.Open());
    // Programmed with a Cyrillic name that holds a comma.
    const QByteArray name = "\xCC\xEE\xEB\xEE\xEA\xEE, 1 \xEB"; // Молоко, 1 л
    QCOMPARE(l.link.ExecuteCommand(Cmd::Article, "P\xC2"
                                                 "4711,3,2.35,4927," +
                                                     name),
             0);
    QCOMPARE(l.link.StatusFlags & CommandFailureMask, 0u);
    // Read back by walking the list.
    QByteArray found;
    QCOMPARE(l.link.ExecuteCommand(Cmd::Article, "F"), 0);
    for (int guard = 0; l.link.AnswerData.startsWith('P') && guard < 100; ++guard) {
        if (l.link.AnswerData.startsWith("P,4711,"))
            found = l.link.AnswerData;
        QCOMPARE(l.link.ExecuteCommand(Cmd::Article, "N"), 0);
    }
    QCOMPARE(found, "P,4711,\xC2,3,2.35,0.000,0,0,0," + name);
    QCOMPARE(l.link.ExecuteCommand(Cmd::Article, "D4711,4927"), 0);
    QCOMPARE(l.link.AnswerData, QByteArray("P"));
    QCOMPARE(l.link.ExecuteCommand(Cmd::Article, "D4711,4927"), 0);
    QCOMPARE(l.link.AnswerData, QByteArray("F"));
    QVERIFY(l.hooks.errors.isEmpty());
}

void LinkE2eTest::memoryBlocks() {
    Fpsim sim;
    DeviceLink l(sim.Device());
    QVERIFY(l.Open());
    QCOMPARE(l.link.ExecuteCommand(Cmd::ReadFiscalMemory, "00000,64"), 0);
    QCOMPARE(l.link.AnswerData.size(), 128);
    QVERIFY(l.link.AnswerData.startsWith("464D3031")); // the fiscal memory's header
    QCOMPARE(l.link.ExecuteCommand(Cmd::ReadCodeMemory, "1FFC0,64"), 0);
    QCOMPARE(l.link.AnswerData.size(), 128);
    QCOMPARE(l.link.ExecuteCommand(Cmd::ReadFiscalMemory, "50000,64"), 0);
    QCOMPARE(l.link.StatusFlags & CommandFailureMask, StatusBit::SyntaxError);
    QCOMPARE(l.hooks.statusDialogs, 1);
}

// A printer that never answers, and one whose answers are corrupted, over the real line: the
// four attempts and the reports, with the waits shortened.
void LinkE2eTest::silenceAndCorruptionReported_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("result");
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("silence") << "silence" << 1 << NoResponseBit << "No printer response"
                             << QByteArray("prev");
    QTest::newRow("bad block check")
        << "badbcc" << 2 << ProtocolErrorBit << "Protocol error" << QByteArray("20,9,5,0");
    QTest::newRow("one bad block check, then the retry")
        << "badbcc:1" << 0 << 0u << QString() << QByteArray("20,9,5,0");
}

void LinkE2eTest::silenceAndCorruptionReported() {
    QFETCH(QString, fault);
    QFETCH(int, result);
    QFETCH(quint32, flags);
    QFETCH(QString, message);
    QFETCH(QByteArray, answer);
    Fpsim sim({QStringLiteral("--fault"), fault});
    DeviceLink l(sim.Device());
    l.link.SetTimings(LinkTimings{300, 50});
    QVERIFY(l.Open());
    l.link.AnswerData = "prev";
    QCOMPARE(l.link.ExecuteCommand(Cmd::VatRates, {}), result);
    QCOMPARE(l.link.StatusFlags & CommandFailureMask, flags);
    QCOMPARE(l.hooks.errors, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(l.link.AnswerData, answer);
}

QTEST_GUILESS_MAIN(LinkE2eTest)
#include "link_e2e_test.moc"
