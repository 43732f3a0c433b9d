// The complete test sales run (500 receipts, about 50,000 exchanges) through PrinterLink and
// QtSerialChannel against fpsim on a pseudo-terminal: (a) fpsim paced at 115200 bit/s, wall
// time against the line-rate bound of the frames exchanged; (b) unpaced, exchanges per second
// and CPU time per exchange; (c) against the virtual printer in the same process (no terminal,
// no system calls): what the run, the frames and the printer's engine cost on their own; (d)
// unpaced with fpsim spoiling 0.2 % of its answers with every fault it knows, with the link's
// own time-out and pause: its wall time over (b) against what the attempts it lost cost in
// waits. All runs draw the same receipts (a fixed seed).
//
//   sales_run_bench [--fpsim PATH] [--receipts N] [--fault-rate R]
//                    [--paced-only | --unpaced-only | --faults-only]

#include "base/calendar_clock.h"
#include "base/random_source.h"
#include "base/run_control.h"
#include "bench_support.h"
#include "link/link_clock.h"
#include "link/printer_link.h"
#include "link/qt_serial_channel.h"
#include "sales/sales_run.h"
#include "sim/sim_channel.h"
#include "support/fpsim_process.h"
#include "support/run_doubles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

namespace {

// Makes the same test sales run up to four ways and prints what each cost in wall time, CPU time
// and bytes on the line. main picks the runs from the options; RunOnce plays one against an fpsim
// process of its own, RunInProcess against an engine in this process. Both put a CountingChannel
// between the link and the real channel and leave the timing to Measure, which fills a Result. The
// unpaced run has to come before the faulty one, because its wall time is the baseline there. A
// run that does not complete adds to the failure count behind the exit code.
constexpr qint32 Baud = 115200;

// Counts what crosses the line: bytes each way and request frames (the end byte 0x03; the run's
// texts never hold it).
class CountingChannel final : public SerialChannel {
public:
    // The inner channel is kept by reference and must outlive this one. Its lost handler is taken
    // over here, so that a loss seen by the inner channel still reaches whoever listens to the
    // wrapper.
    explicit CountingChannel(SerialChannel& inner) : inner_(inner) {
        inner_.SetLostHandler([this] { NotifyLost(); });
    }
    bool Open(const QString& device, qint32 baudRate) override {
        return inner_.Open(device, baudRate);
    }
    void Close() override { inner_.Close(); }
    bool IsOpen() const override { return inner_.IsOpen(); }
    qint32 BytesWaiting() override { return inner_.BytesWaiting(); }
    bool WriteByte(quint8 byte) override {
        const bool ok = inner_.WriteByte(byte);
        // Counts just the bytes the inner channel accepted; a refused write leaves both counters
        // alone.
        written += ok ? 1 : 0;
        // A request is counted as its end byte goes out, so a frame sent again counts again.
        requests += ok && byte == 0x03 ? 1 : 0;
        return ok;
    }
    bool ReadByte(quint8& byte) override {
        const bool ok = inner_.ReadByte(byte);
        read += ok ? 1 : 0;
        return ok;
    }
    void WaitForInput(qint64 deadlineMs) override { inner_.WaitForInput(deadlineMs); }

    // The counters start with the channel and are not reset, so each run needs a channel of its
    // own.
    qint64 written = 0;
    qint64 read = 0;
    qint64 requests = 0;

private:
    SerialChannel& inner_;
};

// What every run draws its receipts from: the same seed each time.
struct RunDraws {
    FixedCalendar calendar{QDateTime(QDate(2004, 3, 7), QTime(9, 5))};
    UniformRandom random;
};

// The run's inputs: the log in `dir`, the fixed draws.
TestSalesInputs Inputs(const QTemporaryDir& dir, RunDraws& draws, int receipts) {
    TestSalesInputs inputs;
    inputs.defaultPassword = "4927";
    inputs.logPath = dir.filePath(QStringLiteral("LOG.TXT"));
    // The inputs hold plain pointers into `draws`, which must therefore live until the run is
    // over; both callers keep it beside the inputs.
    inputs.calendar = &draws.calendar;
    inputs.random = &draws.random;
    inputs.receipts = receipts;
    return inputs;
}

// The figures of one run. `ok` starts false, so an early return counts as a failure. A
// simCpuSeconds of -1 means unknown and keeps its line out of the report.
struct Result {
    bool ok = false;
    qint64 exchanges = 0;
    qint64 lineBytes = 0;
    int receipts = 0;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double simCpuSeconds = -1;
};

// Runs the test sales run once on the link: the time it took, what crossed the line.
TestSalesResult Measure(PrinterLink& link, const TestSalesInputs& inputs,
                        const CountingChannel& channel, Result& r) {
    RunObserver observer;
    // The CPU reading is taken before the wall timer starts and again after the timer is read, so
    // the CPU span encloses the wall span.
    const double cpuBefore = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    const TestSalesResult result = RunTestSales(link, inputs, observer);
    r.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    r.cpuSeconds = CpuSeconds() - cpuBefore;
    // These are request frames and not distinct commands: with faults, repeated frames are
    // included, and so is anything sent since the channel was made.
    r.exchanges = channel.requests;
    r.lineBytes = channel.written + channel.read;
    r.receipts = result.receiptsClosed;
    return result;
}

// Starts an fpsim, opens the link on its terminal and makes one run; `fpsimArgs` alone decide
// between paced, unpaced and faulty. `trace`, if given, must outlive the call. When fpsim does not
// start or the port does not open, the result comes back with `ok` false and zero figures.
Result RunOnce(const QString& fpsimPath, const QStringList& fpsimArgs, int receipts,
               LinkTraceListener* trace = nullptr) {
    Result r;
    Fpsim sim(fpsimArgs, Fpsim::ErrorOutput::PassedOn, fpsimPath);
    const QString device = sim.Device();
    if (device.isEmpty()) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(fpsimPath));
        return r;
    }

    // The order of these declarations matters: each object refers to earlier ones, and they are
    // destroyed in reverse. fpsim, declared before them, goes last, after the link has let go of
    // its terminal.
    SteadyClock clock;
    QtSerialChannel serial(clock);
    CountingChannel channel(serial);
    BenchHooks hooks;
    PrinterLink link(channel, clock, hooks, {device});
    link.SetTraceListener(trace);
    // Index 0 is the one device in the link's list. The rate is the same in the unpaced runs; the
    // pace comes from fpsim's --baud argument.
    if (!link.OpenPort(0, QString::number(Baud)))
        return r;

    QTemporaryDir dir;
    RunDraws draws;
    TestSalesInputs inputs = Inputs(dir, draws, receipts);
    // Pending Qt events are handled whenever the run calls this, so their cost is part of the
    // figures. The run in process leaves it unset.
    inputs.lineDone = [] { QCoreApplication::processEvents(); };

    // The difference of two readings leaves out the CPU time fpsim spent on starting up. A
    // negative reading means unknown, and then no difference is taken.
    const double simCpuBefore = ProcessCpuSeconds(sim.ProcessId());
    const TestSalesResult result = Measure(link, inputs, channel, r);
    const double simCpuAfter = ProcessCpuSeconds(sim.ProcessId());
    if (simCpuBefore >= 0 && simCpuAfter >= 0)
        r.simCpuSeconds = simCpuAfter - simCpuBefore;
    // Completion alone is not enough: with 500 receipts asked for and 499 closed the run fails,
    // and so it does when the link's outcome after the run is a failure.
    r.ok = result.end == TestSalesEnd::Completed && result.receiptsClosed == receipts &&
           !link.Outcome().Failed();
    if (!r.ok)
        std::fprintf(stderr, "the run ended after %d receipts (end %d)\n", result.receiptsClosed,
                     int(result.end));
    link.ClosePort();
    return r;
}

// The same run against the engine in this process, on a virtual clock.
Result RunInProcess(int receipts) {
    Result r;
    SimEngine engine;
    // The link and the simulated channel share this clock, while Measure times the run with the
    // real one.
    VirtualClock clock;
    SimChannel sim(engine, clock);
    CountingChannel channel(sim);
    BenchHooks hooks;
    PrinterLink link(channel, clock, hooks, {QStringLiteral("/dev/sim0")});
    if (!link.OpenPort(0, QString::number(Baud)))
        return r;
    QTemporaryDir dir;
    RunDraws draws;
    const TestSalesInputs inputs = Inputs(dir, draws, receipts);
    const TestSalesResult result = Measure(link, inputs, channel, r);
    r.ok = result.end == TestSalesEnd::Completed && result.receiptsClosed == receipts;
    return r;
}

} // namespace

// Returns 0 when all the chosen runs completed, 1 when one of them failed and 2 on a bad command
// line.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString fpsimPath = QStringLiteral(FPSIM_PATH);
    int receipts = TestReceipts;
    double faultRate = 0.002;
    bool paced = true, unpaced = true, inProcess = true, faults = true;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        // An option that takes a value matches only when another argument follows; as the last
        // argument it falls through to the usage text.
        if (args[i] == QLatin1String("--fpsim") && i + 1 < args.size()) {
            fpsimPath = args[++i];
        } else if (args[i] == QLatin1String("--receipts") && i + 1 < args.size()) {
            // Text that is no number converts to 0 and is raised to 1; a number above TestReceipts
            // is cut down to it.
            receipts = qBound(1, args[++i].toInt(), TestReceipts);
        } else if (args[i] == QLatin1String("--fault-rate") && i + 1 < args.size()) {
            faultRate = qBound(0.0, args[++i].toDouble(), 1.0);
        } else if (args[i] == QLatin1String("--paced-only")) {
            unpaced = inProcess = faults = false;
        } else if (args[i] == QLatin1String("--unpaced-only")) {
            // The run in process stays on here, as it is unpaced too.
            paced = faults = false;
        } else if (args[i] == QLatin1String("--faults-only")) {
            // The unpaced run stays on, because the faulty run is compared with its wall time.
            paced = inProcess = false;
        } else {
            std::fprintf(stderr, "usage: sales_run_bench [--fpsim PATH] [--receipts N] "
                                 "[--fault-rate R] [--paced-only | --unpaced-only | "
                                 "--faults-only]\n");
            return 2;
        }
    }
    // At rate 0 nothing would be spoilt and the run would only repeat (b).
    faults = faults && faultRate > 0;
    Print("sales_run_bench: test sales run, " + QByteArray::number(receipts) +
          " receipts, fixed seed");
    int failures = 0;

    // Stays at -1 unless the unpaced run completes; the comparison in (d) is then left out.
    double cleanSeconds = -1;
    if (unpaced) {
        const Result r = RunOnce(fpsimPath, {}, receipts);
        cleanSeconds = r.ok ? r.wallSeconds : -1;
        Print(QByteArray("(b) unpaced: ") + (r.ok ? "run completed" : "FAILED"));
        Print("    receipts             " + QByteArray::number(r.receipts));
        Print("    exchanges            " + QByteArray::number(r.exchanges) + " in " +
              Fixed(r.wallSeconds, 3) + " s");
        Print("    exchanges per second " +
              Fixed(r.wallSeconds > 0 ? double(r.exchanges) / r.wallSeconds : 0.0, 0));
        Print("    link CPU / exchange  " + Fixed(PerExchangeUs(r.cpuSeconds, r.exchanges), 1) +
              " us  (" + Fixed(r.cpuSeconds, 3) + " s in all)");
        if (r.simCpuSeconds >= 0)
            Print("    fpsim CPU / exchange " +
                  Fixed(PerExchangeUs(r.simCpuSeconds, r.exchanges), 1) + " us  (" +
                  Fixed(r.simCpuSeconds, 3) + " s in all)");
        failures += r.ok ? 0 : 1;
    }
    if (paced) {
        const Result r =
            RunOnce(fpsimPath, {QStringLiteral("--baud"), QString::number(Baud)}, receipts);
        // Each byte takes ten bits on the line: a start bit, eight data bits and a stop bit. At
        // 115200 bit/s that is 11,520 bytes a second, so 1,152,000 bytes need at least 100 s.
        const double bound = double(r.lineBytes) * 10.0 / double(Baud);
        Print("(a) paced at " + QByteArray::number(Baud) +
              " bit/s: " + (r.ok ? "run completed" : "FAILED"));
        Print("    exchanges            " + QByteArray::number(r.exchanges));
        Print("    frame bytes (both)   " + QByteArray::number(r.lineBytes));
        Print("    line-rate bound      " + Fixed(bound, 3) + " s");
        // A run of 105 s against a bound of 100 s shows as 5.0 %. The bound is 0 when the run
        // never started, hence the guard against dividing by it.
        Print("    wall time            " + Fixed(r.wallSeconds, 3) + " s  (" +
              Fixed(bound > 0 ? (r.wallSeconds / bound - 1.0) * 100.0 : 0.0, 1) +
              " % over the bound)");
        Print("    link CPU             " + Fixed(r.cpuSeconds, 3) + " s  (" +
              Fixed(Share(r.cpuSeconds, r.wallSeconds), 1) + " % of a core, " +
              Fixed(PerExchangeUs(r.cpuSeconds, r.exchanges), 1) + " us / exchange)");
        if (r.simCpuSeconds >= 0)
            Print("    fpsim CPU            " + Fixed(r.simCpuSeconds, 3) + " s  (" +
                  Fixed(Share(r.simCpuSeconds, r.wallSeconds), 1) + " % of a core)");
        failures += r.ok ? 0 : 1;
    }
    if (faults) {
        // Listens to the link during the run and is read after RunOnce has returned, so it has to
        // be declared out here.
        LostAttempts lost;
        const Result r = RunOnce(fpsimPath, FaultMixArgs(faultRate), receipts, &lost);
        Print(
            "(d) unpaced, " + Fixed(faultRate * 100, 2) +
            " % of the answers spoilt (every fault kind): " + (r.ok ? "run completed" : "FAILED"));
        Print("    exchanges            " + QByteArray::number(r.exchanges) + " in " +
              Fixed(r.wallSeconds, 3) + " s");
        Print("    " + lost.Text());
        Print("    their waits          " + Fixed(lost.WaitSeconds(), 3) + " s");
        if (cleanSeconds >= 0) {
            // With a clean run of 10 s, a faulty one of 14.5 s and waits of 4 s, the excess is 4.5
            // s, of which 0.5 s is not explained by waiting. Noise can make either figure
            // negative.
            const double over = r.wallSeconds - cleanSeconds;
            Print("    over the clean run   " + Fixed(over, 3) + " s  (" +
                  Fixed(over - lost.WaitSeconds(), 3) +
                  " s beyond the waits of the lost attempts)");
        }
        failures += r.ok ? 0 : 1;
    }
    if (inProcess) {
        const Result r = RunInProcess(receipts);
        Print(QByteArray("(c) in process: ") + (r.ok ? "run completed" : "FAILED"));
        Print("    exchanges            " + QByteArray::number(r.exchanges) + " in " +
              Fixed(r.wallSeconds, 3) + " s");
        Print("    CPU / exchange       " + Fixed(PerExchangeUs(r.cpuSeconds, r.exchanges), 1) +
              " us  (run, link framing and the printer's engine together)");
        failures += r.ok ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
