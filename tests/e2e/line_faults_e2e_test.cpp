// End to end under line faults: the test sales run through the link against fpsim on a
// pseudo-terminal while fpsim spoils its answers one way at a time, at a low rate. What the log
// says was rung up must be what the printer booked (its daily closure record, read back through
// the protocol): a retried sale is never booked twice, a booked one never missing from the log.
// The link's waits are shortened (and fpsim's delays with them) so that each fault costs a
// fraction of a second; fpsim still takes the retries for retries.

#include "base/calendar_clock.h"
#include "base/command_codes.h"
#include "base/random_source.h"
#include "base/run_control.h"
#include "base/status_word.h"
#include "link/link_clock.h"
#include "link/link_trace.h"
#include "link/printer_link.h"
#include "link/qt_serial_channel.h"
#include "link/trace_text.h"
#include "sales/sales_run.h"
#include "support/fpcmd_runner.h"
#include "support/fpsim_process.h"
#include "support/recording_hooks.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <random>

namespace {

// The soak's waits: a fault that costs a time-out costs under 200 ms.
constexpr LinkTimings ShortTimings{150, 30};
constexpr int Receipts = 24;
// The single faults' waits: room enough that a busy machine does not cost an attempt more.
constexpr LinkTimings SingleFaultTimings{500, 50};

// Uniform draws whose remainder by 200 (the run's draw of the number of lines) stays below 20:
// receipts of 1 to 20 lines, everything else drawn as widely as ever (200 is a multiple of the
// 5 of the storno draw and of 4, a multiple of 20).
class ShortReceipts final : public RandomSource {
public:
    void Seed(quint32 seed) override { engine_.seed(seed); }
    quint32 Next() override { return quint32(engine_() % 10000000) * 200 + engine_() % 20; }

private:
    std::mt19937 engine_;
};

class FixedCalendar final : public CalendarClock {
public:
    QDateTime LocalNow() const override { return QDateTime(QDate(2004, 3, 7), QTime(9, 5)); }
};

qint64 BigEndian(const QByteArray& record, int at, int bytes) {
    qint64 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value * 256 + quint8(record[at + i]);
    return value;
}

// A log line of five columns " %13Ld.%02Ld" as hundredths; false when it is none.
bool ReadColumns(const QByteArray& line, std::array<qint64, 5>& amounts) {
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.size() != 5)
        return false;
    for (int g = 0; g < 5; ++g) {
        const QList<QByteArray> parts = words[g].split('.');
        bool wholeOk = false, centsOk = false;
        amounts[size_t(g)] = parts.size() == 2 && parts[1].size() == 2
                                 ? parts[0].toLongLong(&wholeOk) * 100 + parts[1].toInt(&centsOk)
                                 : 0;
        if (!wholeOk || !centsOk)
            return false;
    }
    return true;
}

// What the log holds: the receipt lines summed, their number, and the two sum sections the
// printer's closure record holds too.
struct Log {
    int receiptLines = 0;
    std::array<qint64, 5> receiptSum{};
    std::array<qint64, 5> grandTotals{};
    std::array<qint64, 5> stornoTotals{};
    bool complete = false;
};

Log ReadLog(const QString& path) {
    Log log;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return log;
    const QList<QByteArray> lines = file.readAll().split('\n');
    qsizetype i = 0;
    std::array<qint64, 5> amounts{};
    for (; i < lines.size() && ReadColumns(lines[i], amounts); ++i) {
        ++log.receiptLines;
        for (int g = 0; g < 5; ++g)
            log.receiptSum[size_t(g)] += amounts[size_t(g)];
    }
    // Then: "Grand Totals:", its columns, "", "VAT:", columns, "", "Grand Totals (Storno):", ...
    const auto section = [&](const char* title, std::array<qint64, 5>& to) {
        const qsizetype at = lines.indexOf(QByteArray(title) + '\r', i);
        return at >= 0 && at + 1 < lines.size() && ReadColumns(lines[at + 1], to);
    };
    log.complete = section("Grand Totals:", log.grandTotals) &&
                   section("Grand Totals (Storno):", log.stornoTotals);
    return log;
}

// Counts the attempts the link lost and the stale answers it passed over, and keeps the lines.
class TraceCount final : public LinkTraceListener {
public:
    int failed = 0;
    int stale = 0;
    QStringList lines;
    void Record(const TraceEntry& entry) override {
        if (entry.direction != TraceEntry::Direction::Answer)
            return;
        const TraceLine line = DecodeTraceEntry(entry);
        failed += line.failed ? 1 : 0;
        stale += line.stale ? 1 : 0;
        if (!line.outcome.isEmpty())
            lines << line.outcome;
    }
};

// The link on fpsim's device through the real serial channel, with shortened waits, every
// frame told to `trace`.
struct PtyLink {
    SteadyClock clock;
    QtSerialChannel channel{clock};
    RecordingHooks hooks;
    PrinterLink link;
    PtyLink(const QString& device, const LinkTimings& timings, LinkTraceListener& trace)
        : link(channel, clock, hooks, {device}) {
        link.SetTimings(timings);
        link.SetTraceListener(&trace);
        link.OpenPort(0, QStringLiteral("115200"));
    }
};

} // namespace

class LineFaultsE2eTest : public QObject {
    Q_OBJECT
private slots:
    void salesRunBooksWhatItLogs_data();
    void salesRunBooksWhatItLogs();
    void oneFaultCostsOneAttempt_data();
    void oneFaultCostsOneAttempt();
    void fpcmdPassesOverADoubledAnswer();
};

void LineFaultsE2eTest::salesRunBooksWhatItLogs_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("sign"); // what the trace shows of the fault
    // The kinds that cost a time-out are drawn rarer.
    QTest::newRow("silence") << "silence@0.003"
                             << "FAILED: no answer";
    QTest::newRow("garbage") << "garbage@0.03"
                             << "stray bytes before the frame";
    QTest::newRow("badbcc") << "badbcc@0.01"
                            << "FAILED: bad block check";
    QTest::newRow("badseq") << "badseq@0.01"
                            << "FAILED: wrong SEQ";
    QTest::newRow("badcmd") << "badcmd@0.01"
                            << "FAILED: wrong CMD";
    QTest::newRow("dup") << "dup@0.03"
                         << "passed over";
    QTest::newRow("truncate") << "truncate@0.003"
                              << "FAILED: time-out after";
    // Later than the time-out, within the attempt after the pause: the late answer is taken by
    // the retry, and the printer's answer to the retry is passed over by the next command.
    QTest::newRow("delay") << "delay=300@0.003"
                           << "passed over";
    QTest::newRow("tail") << "tail@0.03"
                          << "stray bytes before the frame";
}

void LineFaultsE2eTest::salesRunBooksWhatItLogs() {
    QFETCH(QString, fault);
    QFETCH(QString, sign);
    QTemporaryDir dir;
    const QString simLog = dir.filePath(QStringLiteral("fpsim.log"));
    Fpsim sim({QStringLiteral("--fault"), fault, QStringLiteral("--seed"), QStringLiteral("7"),
               QStringLiteral("--log"), simLog});
    QVERIFY(sim.Device().startsWith(QStringLiteral("/dev/")));
    TraceCount trace;
    PtyLink pty(sim.Device(), ShortTimings, trace);
    PrinterLink& link = pty.link;
    QVERIFY(link.IsPortOpen());

    FixedCalendar calendar;
    ShortReceipts random;
    const TestSalesInputs inputs{.defaultPassword = "4927",
                                 .logPath = dir.filePath(QStringLiteral("LOG.TXT")),
                                 .calendar = &calendar,
                                 .random = &random,
                                 .receipts = Receipts,
                                 .cancelEnabled = nullptr,
                                 .lineDone = nullptr};
    const TestSalesResult result = RunTestSales(link, inputs, RunObserver());
    QVERIFY2(pty.hooks.errors.isEmpty(), qPrintable(pty.hooks.errors.join('\n')));
    QCOMPARE(result.end, TestSalesEnd::Completed);
    QCOMPARE(result.receiptsClosed, Receipts);

    // The closure record of the day, the first record after the fiscal memory's header.
    QCOMPARE(link.ExecuteCommand(Cmd::ReadFiscalMemory, "00100,64"), 0);
    const QByteArray record = QByteArray::fromHex(link.AnswerData);
    QCOMPARE(record.size(), 64);
    QCOMPARE(quint8(record[0]), quint8(0x01));
    const Log log = ReadLog(inputs.logPath);
    QVERIFY(log.complete);
    QCOMPARE(log.receiptLines, Receipts);
    QCOMPARE(BigEndian(record, 50, 2) + BigEndian(record, 52, 2), qint64(Receipts));
    for (int g = 0; g < 5; ++g) {
        QCOMPARE(BigEndian(record, 10 + 4 * g, 4), log.grandTotals[size_t(g)]);
        QCOMPARE(BigEndian(record, 30 + 4 * g, 4), log.stornoTotals[size_t(g)]);
        QCOMPARE(log.receiptSum[size_t(g)],
                 log.grandTotals[size_t(g)] + log.stornoTotals[size_t(g)]);
    }
    // Only one day was closed.
    QCOMPARE(link.ExecuteCommand(Cmd::ReadFiscalMemory, "00140,1"), 0);
    QCOMPARE(link.AnswerData, QByteArray("FF"));
    link.SetTraceListener(nullptr);

    // The run met the fault, and each fault cost at most the one attempt it spoilt, none of the
    // commands after it (a little room for an attempt lost to a busy machine).
    QFile logFile(simLog);
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    const QByteArray kind = fault.left(fault.indexOf(QRegularExpression("[=@]"))).toLatin1();
    const int faults = int(logFile.readAll().count("[" + kind + "]"));
    QVERIFY2(faults > 0, "no fault was drawn");
    QVERIFY2(trace.lines.join('\n').contains(sign), qPrintable(sign));
    QVERIFY2(trace.failed <= faults + 2,
             qPrintable(
                 QStringLiteral("%1 failed attempts for %2 faults").arg(trace.failed).arg(faults)));
}

// One doubled answer, one answer later than the time-out, one command the printer takes longer
// than that to carry out: then six status requests. The fault costs the one attempt it spoils at
// most; what it left on the line is passed over by the next command.
void LineFaultsE2eTest::oneFaultCostsOneAttempt_data() {
    QTest::addColumn<QStringList>("fpsim");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("failed");
    QTest::addColumn<int>("requests");
    QTest::newRow("doubled answer")
        << QStringList{"--fault", "dup:1"} << int(Cmd::Status) << QByteArray() << 0 << 7;
    QTest::newRow("late answer") << QStringList{"--fault", "delay=600:1"} << int(Cmd::Status)
                                 << QByteArray() << 1 << 8;
    QTest::newRow("slow daily closure")
        << QStringList{"--slow", "69=600"} << int(Cmd::Closure) << QByteArray("4927,A") << 1 << 8;
}

void LineFaultsE2eTest::oneFaultCostsOneAttempt() {
    QFETCH(QStringList, fpsim);
    QFETCH(int, command);
    QFETCH(QByteArray, data);
    QFETCH(int, failed);
    QFETCH(int, requests);
    Fpsim sim(fpsim);
    QVERIFY(sim.Device().startsWith(QStringLiteral("/dev/")));
    LinkTraceRecorder recorder;
    PtyLink pty(sim.Device(), SingleFaultTimings, recorder);
    PrinterLink& link = pty.link;
    QVERIFY(link.IsPortOpen());

    QCOMPARE(link.ExecuteCommand(command, data), 0);
    QCOMPARE(link.StatusFlags & CommandFailureMask, 0u);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(link.ExecuteCommand(Cmd::Status, QByteArray()), 0);
    link.SetTraceListener(nullptr);
    QVERIFY(pty.hooks.errors.isEmpty());

    QStringList lines;
    int sent = 0, lost = 0, stale = 0;
    for (int i = 0; i < recorder.Size(); ++i) {
        const TraceLine line = DecodeTraceEntry(recorder.At(i));
        lines << TraceLineText(line);
        sent += recorder.At(i).direction == TraceEntry::Direction::Request ? 1 : 0;
        lost += line.failed ? 1 : 0;
        stale += line.stale ? 1 : 0;
    }
    const QByteArray shown = lines.join('\n').toUtf8();
    QVERIFY2(lost == failed, shown);
    QVERIFY2(sent == requests, shown);
    // The copy or the answer to the retry, passed over by the second command.
    QVERIFY2(stale == 1, shown);
    QVERIFY2(recorder.At(recorder.Size() - 1).outcome == TraceEntry::Outcome::Accepted, shown);
}

// fpcmd on the line where one answer comes twice: seven status requests, no retry, the copy
// shown as passed over.
void LineFaultsE2eTest::fpcmdPassesOverADoubledAnswer() {
    Fpsim sim({QStringLiteral("--fault"), QStringLiteral("dup:1")});
    QVERIFY(sim.Device().startsWith(QStringLiteral("/dev/")));
    FpcmdCall call;
    call.args = {QStringLiteral("-p"), sim.Device(), QStringLiteral("--trace"),
                 QStringLiteral("-")};
    call.input = QByteArray("74\n").repeated(7);
    call.timeoutMs = 30000;
    const FpcmdRun run = call.Run();
    const QByteArray& trace = run.err;
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(trace.count("->  74 status request") == 7, trace);
    QVERIFY2(!trace.contains("retry") && !trace.contains("FAILED"), trace);
    QVERIFY2(trace.count("stale answer of 0x20, passed over") == 1, trace);
}

QTEST_GUILESS_MAIN(LineFaultsE2eTest)
#include "line_faults_e2e_test.moc"
