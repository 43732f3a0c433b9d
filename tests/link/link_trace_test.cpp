/*
 * Checks how recorded link traffic is turned into readable lines and how much of it the recorder
 * keeps. The decoding tests build a TraceEntry by hand and compare the fields of the TraceLine it
 * decodes to. The attempt tests instead run commands through the simulated link with a
 * LinkTraceRecorder set as its listener, then walk the entries in the order they were recorded.
 * The last test fills a recorder directly, past its count and past its byte budget. Captions and
 * outcome texts are compared whole, so a change of wording in the decoder shows up here.
 */
#include "base/command_codes.h"
#include "base/frame_codec.h"
#include "link/link_trace.h"
#include "link/trace_text.h"
#include "support/sim_link.h"

#include <QTest>

namespace {

// The frame and the entry carry the same number, 0x20, so the line decoded from it has no mismatch
// to tell. With the default attempt of 1 the entry counts as a first try, not a retry.
TraceEntry Request(int command, const QByteArray& data, int attempt = 1) {
    TraceEntry e;
    e.direction = TraceEntry::Direction::Request;
    e.command = command;
    e.sequence = 0x20;
    e.attempt = attempt;
    e.bytes = Frame::BuildRequest(0x20, quint8(command), data);
    return e;
}

// The bytes are what came off the line, so they may hold stray bytes before the frame. The entry's
// own command and sequence are those of the request it belongs to, which may differ from what the
// frame carries; staleLine relies on that.
TraceEntry Answer(int command, const QByteArray& bytes) {
    TraceEntry e;
    e.direction = TraceEntry::Direction::Answer;
    e.outcome = TraceEntry::Outcome::Accepted;
    e.command = command;
    e.sequence = 0x20;
    e.bytes = bytes;
    return e;
}

// The copy is bounded by the hex text and not by the array, so the text must give no more than six
// bytes. Fewer would leave the rest zero.
Frame::Status StatusOf(const QByteArray& hex) {
    const QByteArray bytes = QByteArray::fromHex(hex);
    Frame::Status status{};
    std::copy(bytes.begin(), bytes.end(), status.begin());
    return status;
}

} // namespace

// QtTest runs each private slot as a test and feeds it the rows of the slot of the same name
// ending in _data. A new column has to be added in both, with the same name and type, or QFETCH
// fails at run time.
class LinkTraceTest : public QObject {
    Q_OBJECT
private slots:
    // Requests: the command's name, the data text escaped, its password as "****", and in the
    // hex view the password's bytes and the block check as "**".
    void requestLines_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("commandText");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("password");

        // A command without data still shows a pair of quotes, so an empty text can be told from a
        // missing one.
        QTest::newRow("status") << 74 << QByteArray() << "74 status request"
                                << "\"\"" << QByteArray();
        QTest::newRow("fiscal receipt")
            << 48 << QByteArray("1,4927,123,I") << "48 open a fiscal receipt"
            << "\"1,****,123,I\"" << QByteArray("4927");
        // Here the password itself holds commas, so counting fields from the left alone would cut
        // it short. All between the first comma and the last two fields is masked: "3," + "9,8,7"
        // + ",123,I" gives "3,****,123,I".
        QTest::newRow("storno, password with commas")
            << 85 << QByteArray("3,9,8,7,123,I") << "85 open a storno receipt"
            << "\"3,****,123,I\"" << QByteArray("9,8,7");
        QTest::newRow("closure") << 69 << QByteArray("4927,A") << "69 closure"
                                 << "\"****,A\"" << QByteArray("4927");
        // The literal is split after \xC0 because a hex escape takes every hex digit that follows,
        // and "12" would become part of it. The byte 0xC0 is expected as the Cyrillic letter А,
        // and the password is the fourth field, before the name.
        QTest::newRow("article P")
            << 107
            << QByteArray("P\xC0"
                          "12,1,12.50,5566,Bread")
            << "107 article" << QString::fromUtf8("\"PА12,1,12.50,****,Bread\"")
            << QByteArray("5566");
        // The place of the password within command 107 depends on the letter the data starts with:
        // the fourth field for P, the second for D, and none for F in the next row.
        QTest::newRow("article D") << 107 << QByteArray("D12,5566") << "107 article"
                                   << "\"D12,****\"" << QByteArray("5566");
        QTest::newRow("article F") << 107 << QByteArray("F") << "107 article"
                                   << "\"F\"" << QByteArray();
        // With three fields the first one is the password. The next row sends the same command
        // with two fields, and there nothing may be masked.
        QTest::newRow("logo picture row") << 115 << QByteArray("4927,94,F000") << "115 logo row"
                                          << "\"****,94,F000\"" << QByteArray("4927");
        QTest::newRow("logo blank row") << 115 << QByteArray("5,00") << "115 logo row"
                                        << "\"5,00\"" << QByteArray();
        // The data text shows "****" even for an empty password, so the line does not tell that it
        // was empty. The hex view has no password bytes to cover here and leaves the block check
        // readable too.
        QTest::newRow("empty password")
            << 48 << QByteArray("7,,123,I") << "48 open a fiscal receipt"
            << "\"7,****,123,I\"" << QByteArray();
        // Tab has its short escape, quote and backslash get a backslash before them, and the
        // remaining control bytes become \x with two digits, so 0x01 reads \x01 and 0x7F reads
        // \x7F.
        QTest::newRow("control bytes") << 53 << QByteArray("\tP20\"\\\x01\x7F") << "53 payment"
                                       << "\"\\tP20\\\"\\\\\\x01\\x7F\"" << QByteArray();
        // A code without a known name is shown as its bare number.
        QTest::newRow("unknown code") << 100 << QByteArray("x") << "100"
                                      << "\"x\"" << QByteArray();
    }
    void requestLines() {
        QFETCH(int, command);
        QFETCH(QByteArray, data);
        QFETCH(QString, commandText);
        QFETCH(QString, shown);
        QFETCH(QByteArray, password);

        const TraceEntry entry = Request(command, data);
        const TraceLine line = DecodeTraceEntry(entry);
        QCOMPARE(line.direction, QStringLiteral("->"));
        QCOMPARE(line.commandText, commandText);
        QCOMPARE(line.data, shown);
        QVERIFY(!line.failed);
        QVERIFY(TraceLineText(line).contains(shown));

        const QStringList lines = HexLines(entry);
        const QString hex = lines.join('\n');
        // Each line: offset, two blanks, 16 bytes of hex (3 columns each), the text.
        int maskedBytes = 0;
        // Columns 6 to 53 are the 16 x 3 hex columns. The text column to their right is left out
        // so that asterisks in it are not counted. Masked bytes stand apart by a blank, so each
        // pair counts once.
        for (const QString& l : lines)
            maskedBytes += int(l.mid(6, 48).count(QStringLiteral("**")));
        // The block check is a sum that includes the password's bytes, so it is covered along with
        // them. For "4927" that makes 4 bytes plus the block check.
        QCOMPARE(maskedBytes, password.isEmpty() ? 0 : password.size() + Frame::BlockCheckSize);
        if (!password.isEmpty()) {
            // The password would appear as plain text in the hex view's right-hand column, which
            // is what this looks for; the hex digits themselves are covered by the count above.
            QVERIFY(!hex.contains(QString::fromLatin1(password)));
            QVERIFY(!TraceLineText(line).contains(QString::fromLatin1(password)));
        }
        // The bytes that are not masked are all there.
        QCOMPARE(lines.size(), int((entry.bytes.size() + 15) / 16));
    }

    // Answers: data text, status bytes in hex and the names of the bits set.
    void answerLines_data() {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("bytesBefore");
        QTest::addColumn<QString>("shownStatus");
        QTest::addColumn<QString>("outcome");

        QTest::newRow("nothing set")
            << QByteArray("808080808080") << QByteArray() << "80 80 80 80 80 80"
            << "";
        // The status is matched against captions bit by bit: 0x88 in the third byte is bit 3 plus
        // bit 7, and bit 7, set in every byte here, adds no text. The two blanks in the caption
        // are part of the expected text.
        QTest::newRow("receipt open") << QByteArray("808088808080") << QByteArray()
                                      << "80 80 88 80 80 80 Fiscal  receipt open"
                                      << "";
        QTest::newRow("printer errors") << QByteArray("818280808080") << QByteArray()
                                        << "81 82 80 80 80 80 Syntax error, Command not permited"
                                        << "";
        // A set bit without a caption is still reported, as byte and bit counted from zero: 0x84
        // in the second byte is bit 2 of byte 1, hence "bit 1.2".
        QTest::newRow("bit without a caption")
            << QByteArray("808480808080") << QByteArray() << "80 84 80 80 80 80 bit 1.2"
            << "";
        // Bytes before the start byte are counted in the outcome but do not make the answer a
        // failure. 0x98 sets bits 3 and 4, so two captions follow, joined by a comma.
        QTest::newRow("stray bytes") << QByteArray("808080808098") << QByteArray("\x7Fxy")
                                     << "80 80 80 80 80 98 Printer is fiscalised, Tax rates set"
                                     << "3 stray bytes before the frame";
    }
    void answerLines() {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, bytesBefore);
        QFETCH(QString, shownStatus);
        QFETCH(QString, outcome);

        // The stray bytes go in front of a complete frame, so the data and status below can be
        // right only if the decoder finds the frame's start first.
        const QByteArray frame =
            bytesBefore + Frame::BuildAnswer(0x20, 76, "1,0002,\t1550", StatusOf(status));
        const TraceLine line = DecodeTraceEntry(Answer(76, frame));
        QCOMPARE(line.direction, QStringLiteral("<-"));
        QCOMPARE(line.commandText, QStringLiteral("76 state of the fiscal transaction"));
        QCOMPARE(line.data, QStringLiteral("\"1,0002,\\t1550\""));
        QCOMPARE(line.status, shownStatus);
        QCOMPARE(line.outcome, outcome);
        QVERIFY(!line.failed);
    }

    // Every attempt through the link and the virtual printer, with its outcome: the first command
    // meets the fault, the second none. The printer answers a retry again.
    void attemptsRecorded_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("value");
        QTest::addColumn<QStringList>("outcomes");

        const QString seq = QStringLiteral("FAILED: wrong SEQ 0x21 (sent 0x20)");
        // One text per recorded entry, requests and answers alternating: a first request and a
        // plain answer both have an empty outcome. Two commands without a fault therefore give
        // four empty texts.
        QTest::newRow("none") << -1 << 0 << QStringList{"", "", "", ""};
        QTest::newRow("garbage") << int(SimFaultKind::Garbage) << 3
                                 << QStringList{"", "3 stray bytes before the frame", "", ""};
        // Six entries: the request, its failed answer, the retry, the answer to that, and then the
        // pair of the second command.
        QTest::newRow("bad block check")
            << int(SimFaultKind::BadBcc) << 0
            << QStringList{"", "FAILED: bad block check", "retry 2", "", "", ""};
        QTest::newRow("wrong SEQ")
            << int(SimFaultKind::WrongSeq) << 0 << QStringList{"", seq, "retry 2", "", "", ""};
        QTest::newRow("wrong CMD")
            << int(SimFaultKind::WrongCmd) << 0
            << QStringList{"", "FAILED: wrong CMD 75 (sent 74)", "retry 2", "", "", ""};
        QTest::newRow("partial frame")
            << int(SimFaultKind::Truncate) << 5
            << QStringList{"", "FAILED: time-out after 5 bytes", "retry 2", "", "", ""};
        // A receive that got nothing at all still leaves an entry, so that a request is not left
        // without its outcome.
        QTest::newRow("silence") << int(SimFaultKind::Silence) << 0
                                 << QStringList{"", "FAILED: no answer", "retry 2", "", "", ""};
        // What follows an end byte stays on the line: the next receive takes it first.
        QTest::newRow("bytes after the end")
            << int(SimFaultKind::Trailing) << 2
            << QStringList{"", "", "", "2 stray bytes before the frame"};
        // The copy of an answer, and the printer's answer to the retry after a late one, wait
        // on the line for the next command, which passes them over.
        const QString stale = QStringLiteral("stale answer of 0x20, passed over");
        // Five entries: the copy of the first answer is recorded between the second request and
        // its own answer.
        QTest::newRow("doubled answer")
            << int(SimFaultKind::Duplicate) << 0 << QStringList{"", "", "", stale, ""};
        // The answer comes 3100 ms after the request, past the time-out but before the retry goes
        // out. The retry takes it, and the printer's answer to the retry is left for the second
        // command as a stale one.
        QTest::newRow("late answer")
            << int(SimFaultKind::Delay) << 3100
            << QStringList{"", "FAILED: no answer", "retry 2", "", "", stale, ""};
    }
    void attemptsRecorded() {
        QFETCH(int, kind);
        QFETCH(int, value);
        QFETCH(QStringList, outcomes);

        SimLink s;
        s.engine.SetLatencyMs(2);
        // A kind of -1 marks the row without a fault.
        if (kind >= 0)
            s.engine.AddFault(SimFaultKind(kind), 1, value);
        LinkTraceRecorder recorder;
        s.link.SetTraceListener(&recorder);
        QCOMPARE(s.link.ExecuteCommand(Cmd::Status, QByteArray()), 0);
        QCOMPARE(s.link.ExecuteCommand(Cmd::Status, QByteArray()), 0);
        s.link.SetTraceListener(nullptr);
        // Runs with the listener taken off, so it must leave no entry. Were it recorded, the list
        // of outcomes compared below would be longer than expected.
        s.link.ExecuteCommand(Cmd::Status, QByteArray());

        QStringList seen;
        QList<QByteArray> requests;
        qint64 requestEndUs = 0;
        for (int i = 0; i < recorder.Size(); ++i) {
            const TraceEntry& e = recorder.At(i);
            const TraceLine line = DecodeTraceEntry(e);
            seen << line.outcome;
            QCOMPARE(line.failed, line.outcome.startsWith(QLatin1String("FAILED")));
            QCOMPARE(line.stale, e.outcome == TraceEntry::Outcome::Stale);
            QVERIFY(e.endUs >= e.timeUs);
            if (e.direction == TraceEntry::Direction::Request) {
                requests << e.bytes;
                // Kept apart from the previous entry, because a stale answer may lie between a
                // request and the answer whose latency is measured.
                requestEndUs = e.endUs;
            }
            if (i == 0)
                continue;
            // Each request is followed by its answer, or by stale ones and then its answer.
            const TraceEntry& before = recorder.At(i - 1);
            // An answer comes exactly after a request or a stale answer. So two requests never
            // stand next to each other, and an accepted or failed answer closes its attempt.
            QCOMPARE(e.direction == TraceEntry::Direction::Answer,
                     before.direction == TraceEntry::Direction::Request ||
                         before.outcome == TraceEntry::Outcome::Stale);
            QVERIFY(e.timeUs >= before.endUs);
            if (e.direction == TraceEntry::Direction::Answer) {
                // The request went out as the printer read it; its answer follows the latency
                // (what waited on the line from before comes at once).
                QCOMPARE(e.sequence, before.sequence);
                // A stale entry also carries the number and attempt of the request being waited
                // for, not those in its frame, so this holds along a whole run of stale answers.
                QCOMPARE(e.attempt, before.attempt);
                // The 2 ms latency, 2000 µs, can be asked only of an answer made for this request.
                // Entries that begin with leftover or garbage bytes, retries that may pick up a
                // late answer, and stale ones are left out.
                if (e.bytes.startsWith(char(Frame::Start)) && e.attempt == 1 &&
                    e.outcome != TraceEntry::Outcome::Stale)
                    QVERIFY(e.timeUs >= requestEndUs + 2000);
            } else if (e.attempt > 1) {
                // A retry follows the pause after a failed attempt.
                QVERIFY(e.timeUs >= before.endUs + PrinterLink::RetryPauseMs * 1000);
            }
        }
        QCOMPARE(seen, outcomes);
        // The requests as written are the frames the printer decoded.
        const QVector<SimFrame>& frames = s.channel.Requests();
        // The printer also saw the request sent after the listener was taken off, so its list is
        // longer; the recorded ones are its first entries.
        for (int i = 0; i < requests.size(); ++i)
            QCOMPARE(requests[i],
                     Frame::BuildRequest(frames[i].seq, frames[i].command, frames[i].data));
    }

    // A stale answer's line names its number, and its command when it is another; it is no
    // failure of the attempt.
    void staleLine() {
        // The frame says 0x2F and command 53 while the entry waits for 0x30 and command 74. The
        // text must take both from the frame, and it names the command because 53 differs from 74.
        TraceEntry e = Answer(74, Frame::BuildAnswer(0x2F, 53, "R150", StatusOf("808080808080")));
        e.outcome = TraceEntry::Outcome::Stale;
        e.sequence = 0x30;
        const TraceLine line = DecodeTraceEntry(e);
        QCOMPARE(line.outcome, QStringLiteral("stale answer of 0x2F (CMD 53), passed over"));
        QCOMPARE(line.data, QStringLiteral("\"R150\""));
        QVERIFY(line.stale);
        QVERIFY(!line.failed);
    }

    void portClosedUnderTheReceive() {
        SimLink s;
        LinkTraceRecorder recorder;
        s.link.SetTraceListener(&recorder);
        s.engine.AddFault(SimFaultKind::Silence, 1);
        // One entry means the request has been recorded and its answer is awaited; the silence
        // fault keeps that wait open. Losing the device then must end the receive with a second
        // entry and no retry.
        s.hooks.onProcessEvents = [&] {
            if (recorder.Size() == 1)
                s.channel.SimulateDeviceLost();
        };
        s.link.ExecuteCommand(Cmd::Status, QByteArray());
        QCOMPARE(recorder.Size(), 2);
        QCOMPARE(DecodeTraceEntry(recorder.At(1)).outcome,
                 QStringLiteral("FAILED: port closed after 0 bytes"));
    }

    // The ring keeps the newest entries within its count and its byte budget.
    void ringBound_data() {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<int>("recorded");
        QTest::addColumn<int>("held");

        QTest::newRow("under the count") << 5 << qint64(1000) << 3 << 3;
        QTest::newRow("over the count") << 5 << qint64(1000) << 12 << 5;
        // Each entry holds 40 bytes: two make 80, a third would make 120 and exceed the budget of
        // 100, so two remain.
        QTest::newRow("over the bytes") << 100 << qint64(100) << 12 << 2;
        // The newest entry stays even when it alone exceeds the budget, 40 bytes against 10, so
        // the ring is not empty after a record.
        QTest::newRow("one entry over the bytes") << 100 << qint64(10) << 3 << 1;
    }
    void ringBound() {
        QFETCH(int, capacity);
        QFETCH(qint64, budget);
        QFETCH(int, recorded);
        QFETCH(int, held);

        LinkTraceRecorder recorder(capacity, budget);
        TraceEntry e;
        e.bytes = QByteArray(40, 'x');
        for (int i = 0; i < recorded; ++i) {
            // The command numbers the entries in the order they were recorded, so the check below
            // can tell that the newest ones were kept: after 12 records the last is 43.
            e.command = 32 + i;
            recorder.Record(e);
        }
        QCOMPARE(recorder.Size(), held);
        QCOMPARE(recorder.HeldBytes(), qint64(held) * 40);
        QCOMPARE(recorder.Total(), quint64(recorded));
        QCOMPARE(recorder.At(held - 1).command, 32 + recorded - 1);
        // A reader that took the first two gets what is left of the rest.
        QVector<TraceEntry> out;
        // Serials count from 0, and the value returned is the one to ask from next time. With 12
        // recorded and 2 held, the reader gets serials 10 and 11; with 3 recorded and all held,
        // just serial 2.
        QCOMPARE(recorder.CopySince(2, out), quint64(recorded));
        QCOMPARE(out.size(), qMin(held, recorded - 2));
        QCOMPARE(out.last().serial, quint64(recorded - 1));
        recorder.Clear();
        QCOMPARE(recorder.Size(), 0);
        out.clear();
        // Clearing drops the entries but not the count, so a reader's position stays valid
        // afterwards and it gets nothing twice.
        QCOMPARE(recorder.CopySince(quint64(recorded), out), quint64(recorded));
        QVERIFY(out.isEmpty());
    }
};

// The class is declared in a .cpp file, so the output of moc has to be included after it, as the
// next line does.
QTEST_MAIN(LinkTraceTest)
#include "link_trace_test.moc"
