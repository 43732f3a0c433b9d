// The engine as the printer on a line: answer frames, pacing, retries, new hosts, slow and
// malformed input.
#include "sim_test_support.h"

#include <QTest>

class SimEngineTest : public QObject {
    Q_OBJECT
private slots:
    void answerFrameLayout();
    void delayAndPacing();
    void retryIsAnsweredWithoutRunningTwice();
    void slowCommandAnswersWhenDone();
    void newHostStartsAfresh();
    void partialRequestWaitsForASlowHost();
    void malformedInput_data();
    void malformedInput();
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

// A slow command answers once done. The host's retry meanwhile is not carried out again and
// gets a copy of the answer after it; another request meanwhile waits its turn.
void SimEngineTest::slowCommandAnswersWhenDone() {
    SimEngine e;
    e.SetLatencyMs(2);
    e.SetSlowCommand(Cmd::Closure, 5000);
    const QByteArray closure = Frame::BuildRequest(0x20, Cmd::Closure, "4927,A");
    e.Feed(closure, 0);
    QCOMPARE(e.NextDueNs(), 5002 * Ms);
    e.Feed(closure, 4000 * Ms);
    e.Feed(Frame::BuildRequest(0x21, Cmd::Status, ""), 4500 * Ms);
    QCOMPARE(e.ReadyCount(5002 * Ms - 1), 0);
    const QByteArray out = e.TakeReady(5002 * Ms);
    const QByteArray answer = out.left(out.indexOf('\x03') + 1);
    QCOMPARE(ParseAnswer(answer).seq, quint8(0x20));
    QCOMPARE(out.mid(answer.size(), answer.size()), answer);
    QCOMPARE(ParseAnswer(out.mid(2 * answer.size())).seq, quint8(0x21));
    QCOMPARE(e.FmRecordCount(), 1);
    // Done: the next request is answered after the latency alone.
    e.Feed(Frame::BuildRequest(0x22, Cmd::Status, ""), 6000 * Ms);
    QCOMPARE(e.NextDueNs(), 6002 * Ms);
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

QTEST_GUILESS_MAIN(SimEngineTest)
#include "sim_engine_test.moc"
