// The fault rules: their text, when they strike, and what they do to an answer.
#include "sim_test_support.h"

#include <QTest>

// faults() compares one disturbed answer with the undisturbed one, faultCountAndProbability()
// checks how often a rule strikes, and faultText() checks how its text is parsed. Requests enter
// by Feed and answers leave by TakeReady, both at time 0.
class SimFaultsTest : public QObject {
    Q_OBJECT
private slots:
    void faults_data();
    void faults();
    void faultCountAndProbability();
    void faultText_data();
    void faultText();
};

// Value 0 lets the fault pick its own size; garbage, truncate and tail also have a row with a
// given size.
void SimFaultsTest::faults_data() {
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

void SimFaultsTest::faults() {
    QFETCH(int, kind);
    QFETCH(int, value);
    const auto k = SimFaultKind(kind);
    SimEngine e;
    // A count of 1 spends the fault on the first answer, which the clean exchange at the end
    // relies on.
    e.AddFault(k, 1, value);
    // 0x7E is the top of the sequence range, so the badseq row must wrap instead of just adding
    // one.
    const QByteArray request = Frame::BuildRequest(0x7E, Cmd::VatRates, "");
    e.Feed(request, 0);
    const QByteArray out = e.TakeReady(0);
    // Execute gives the answer without passing through Feed, so it is free of the fault; reading
    // the rates again must return the same data.
    const QByteArray good = BuildAnswerFrame(0x7E, Cmd::VatRates, e.Execute(Cmd::VatRates, ""));
    switch (k) {
    case SimFaultKind::Silence:
        QVERIFY(out.isEmpty());
        break;
    case SimFaultKind::Garbage:
    case SimFaultKind::Trailing: {
        // Without a size garbage puts 8 bytes before the frame and tail 4 after it; garbage=40
        // makes the output 40 bytes longer than the good frame.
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
        // The length and all bytes but the last two are intact, so what makes the frame invalid
        // lies in those two.
        QCOMPARE(out.left(out.size() - 2), good.left(good.size() - 2));
        break;
    }
    case SimFaultKind::WrongSeq:
    case SimFaultKind::WrongCmd: {
        // ParseAnswer checks a frame against the sequence number and command it carries itself, so
        // a wrong one still passes and is compared below.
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
        // Without a size the frame is cut at half, rounded down: 25 bytes would leave 12.
        QCOMPARE(out, good.left(value > 0 ? value : good.size() / 2));
        break;
    default:
        QFAIL("unexpected kind");
    }
    // Only one answer was hit: the next one is clean.
    e.Feed(Frame::BuildRequest(0x20, Cmd::VatRates, ""), 0);
    QCOMPARE(e.TakeReady(0), BuildAnswerFrame(0x20, Cmd::VatRates, e.Execute(Cmd::VatRates, "")));
}

void SimFaultsTest::faultCountAndProbability() {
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
            // The sequence number runs from 0x20 to 0x7E and starts over: i = 94 gives 0x7E, i =
            // 95 gives 0x20 again.
            p.Feed(Frame::BuildRequest(quint8(0x20 + i % 95), Cmd::Status, ""), 0);
            silent.push_back(p.TakeReady(0).isEmpty());
        }
        return silent;
    };
    const QVector<bool> first = run(7);
    QCOMPARE(run(7), first);
    QVERIFY(run(8) != first);
    const int hits = int(std::count(first.begin(), first.end(), true));
    // About 200 of 1000 are expected, with a standard deviation near 13, so 141 to 259 leaves wide
    // room; the fixed seed makes the count repeatable.
    QVERIFY2(hits > 140 && hits < 260, qPrintable(QString::number(hits)));
}

// In a rule's text "=" gives the value, ":" the count and "@" the probability; left out, they read
// as 0, -1 and 1.0. In rejected rows the last four columns are fillers that faultText() does not
// fetch.
void SimFaultsTest::faultText_data() {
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
    // The count is well formed, but delay, unlike silence, must have a value.
    QTest::newRow("delay no value") << "delay:1" << false << 0 << 0 << 0.0 << 0;
    QTest::newRow("bad count") << "silence:x" << false << 0 << 0 << 0.0 << 0;
    QTest::newRow("bad probability") << "badseq@1.5" << false << 0 << 0 << 0.0 << 0;
    QTest::newRow("negative value") << "garbage=-1" << false << 0 << 0 << 0.0 << 0;
}

void SimFaultsTest::faultText() {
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

QTEST_GUILESS_MAIN(SimFaultsTest)
#include "sim_faults_test.moc"
