// The cost of the link's trace. (a) In process, on the virtual printer unpaced: CPU time per
// exchange of a fiscal-memory block read with nobody listening and with the trace recorder
// listening, and the decoding of an entry into its line (the traffic window's work per frame).
// (b) Against fpsim on a pseudo-terminal, paced at 115200 bit/s: the wall time of the block
// reads with the traffic window open (offscreen, catching up on its timer) and without it;
// unpaced, the CPU per block both ways. Rounds alternate their order.
//
//   traffic_bench [--blocks N] [--rounds N] [--in-process-only | --line-only]

#include "base/command_codes.h"
#include "base/prompts.h"
#include "base/status_word.h"
#include "bench_support.h"
#include "link/link_clock.h"
#include "link/link_trace.h"
#include "link/printer_link.h"
#include "link/qt_serial_channel.h"
#include "link/trace_text.h"
#include "link/traffic_form.h"
#include "sim/sim_channel.h"
#include "sim/sim_engine.h"
#include "support/device_link.h"
#include "support/fpsim_process.h"
#include "support/sim_link.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>

#include <algorithm>
#include <ctime>

namespace {

double ThreadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double Median(QVector<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QByteArray BlockText(int b) {
    return QByteArray::number(b * 64, 16).toUpper().rightJustified(5, '0') + ",64";
}

// No window: nothing to process between bytes.
class QuietHooks final : public LinkUiHooks {
public:
    void ProcessEvents() override {}
    void SetConnectEnabled(bool) override {}
    void ShowError(const QString& text) override {
        std::fprintf(stderr, "link: %s\n", qPrintable(text));
    }
    void ShowStatusDialog() override {}
    void PortLost() override {}
};

// CPU microseconds per exchange of `blocks` block reads on the in-process virtual printer.
double InProcessUs(int blocks, LinkTraceListener* listener) {
    SimLinkOf<QuietHooks> sim(QStringLiteral("115200"));
    PrinterLink& link = sim.link;
    link.SetTraceListener(listener);
    const double before = ThreadCpuSeconds();
    for (int b = 0; b < blocks; ++b) {
        link.ExecuteCommand(Cmd::ReadFiscalMemory, BlockText(b % 5120));
        if (link.LastResult != 0)
            std::fprintf(stderr, "block %d failed\n", b);
    }
    return (ThreadCpuSeconds() - before) / blocks * 1e6;
}

struct LineResult {
    bool ok = true;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    int frames = 0; // rows in the window
};

// Block reads through the real channel, events processed as the window's link does; with the
// traffic window shown when `window`.
LineResult LineRead(const QString& device, int blocks, bool window) {
    LineResult r;
    DeviceLinkOf<BenchHooks> line(device);
    PrinterLink& link = line.link;
    if (!line.Open()) {
        r.ok = false;
        return r;
    }
    BenchPrompts prompts;
    std::unique_ptr<TTrafficForm> form;
    if (window) {
        form = std::make_unique<TTrafficForm>(link, prompts);
        form->show();
        QCoreApplication::processEvents();
    }
    const double cpuBefore = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    for (int b = 0; b < blocks && r.ok; ++b) {
        link.ExecuteCommand(Cmd::ReadFiscalMemory, BlockText(b));
        r.ok = !link.Outcome().Failed() && link.AnswerData.size() == 128;
    }
    r.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    r.cpuSeconds = CpuSeconds() - cpuBefore;
    if (form) {
        form->Poll();
        r.frames = form->Model().rowCount();
        r.ok = r.ok && r.frames == 2 * blocks;
    }
    link.ClosePort();
    return r;
}

// The window's catch-up when it already holds `held` frames: a batch of 28 exchanges (what 200 ms
// of block reads at 115200 bit/s bring) recorded, taken in and painted; CPU ms per catch-up.
double CatchUpMs(int held, int cycles) {
    SimLinkOf<QuietHooks> sim(QStringLiteral("115200"));
    PrinterLink& link = sim.link;
    BenchPrompts prompts;
    TTrafficForm form(link, prompts);
    form.show();
    QCoreApplication::processEvents();
    for (int b = 0; b < held / 2; ++b)
        link.ExecuteCommand(Cmd::ReadFiscalMemory, BlockText(b % 5120));
    form.Poll();
    QCoreApplication::processEvents();
    double spent = 0;
    for (int c = 0; c < cycles; ++c) {
        for (int b = 0; b < 28; ++b)
            link.ExecuteCommand(Cmd::ReadFiscalMemory, BlockText(b));
        const double before = ThreadCpuSeconds();
        form.Poll();
        QCoreApplication::processEvents();
        spent += ThreadCpuSeconds() - before;
    }
    return spent / cycles * 1e3;
}

// One round: the reads without the window and with it, in an order that alternates with the
// rounds, so that a busy spell of the machine does not always fall on the same one.
void ReadBothWays(const QString& device, int blocks, int round, LineResult& without,
                  LineResult& with) {
    if (round % 2 == 0) {
        without = LineRead(device, blocks, false);
        with = LineRead(device, blocks, true);
    } else {
        with = LineRead(device, blocks, true);
        without = LineRead(device, blocks, false);
    }
}

} // namespace

int main(int argc, char** argv) {
    OffscreenUnlessSet();
    QApplication app(argc, argv);
    int blocks = 1024;
    int rounds = 5;
    bool inProcess = true, line = true;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--blocks") && i + 1 < args.size()) {
            blocks = qBound(16, args[++i].toInt(), 5120);
        } else if (args[i] == QLatin1String("--rounds") && i + 1 < args.size()) {
            rounds = qBound(1, args[++i].toInt(), 50);
        } else if (args[i] == QLatin1String("--in-process-only")) {
            line = false;
        } else if (args[i] == QLatin1String("--line-only")) {
            inProcess = false;
        } else {
            std::fprintf(stderr, "usage: traffic_bench [--blocks N] [--rounds N] "
                                 "[--in-process-only | --line-only]\n");
            return 2;
        }
    }
    int failures = 0;

    if (inProcess) {
        const int exchanges = 50000;
        QVector<double> none, recorded, ratios;
        LinkTraceRecorder recorder;
        for (int round = 0; round < rounds; ++round) {
            double n = 0, r = 0;
            if (round % 2 == 0) {
                n = InProcessUs(exchanges, nullptr);
                r = InProcessUs(exchanges, &recorder);
            } else {
                r = InProcessUs(exchanges, &recorder);
                n = InProcessUs(exchanges, nullptr);
            }
            none << n;
            recorded << r;
            ratios << r / n;
        }
        // The decoding the window does per frame, over the entries the recorder holds.
        const double before = ThreadCpuSeconds();
        int decoded = 0;
        qsizetype chars = 0;
        for (int i = 0; i < recorder.Size(); ++i, ++decoded)
            chars += TraceLineText(DecodeTraceEntry(recorder.At(i))).size();
        const double decodeUs = (ThreadCpuSeconds() - before) / decoded * 1e6;
        Print("(a) in process, virtual printer unpaced, " + QByteArray::number(exchanges) +
              " block reads a run, " + QByteArray::number(rounds) + " rounds (medians)");
        Print("    nobody listening     " + Fixed(Median(none), 2) + " us CPU per exchange");
        Print("    recorder listening   " + Fixed(Median(recorded), 2) + " us CPU per exchange (" +
              Percent(Median(ratios), 1.0) + ")");
        Print("    ring after the runs  " + QByteArray::number(recorder.Size()) + " entries of " +
              QByteArray::number(recorder.Total()) + " recorded, " +
              QByteArray::number(recorder.HeldBytes() / 1024) + " KiB of frames");
        Print("    decoding a line      " + Fixed(decodeUs, 2) + " us CPU per entry (" +
              QByteArray::number(chars / std::max(1, decoded)) + " characters a line)");
        Print("(a') the traffic window's catch-up every 200 ms (28 exchanges, 56 lines), painted");
        for (const int held : {0, 10000, 100000})
            Print("    holding " + QByteArray::number(held).rightJustified(6) + " lines    " +
                  Fixed(CatchUpMs(held, 50), 2) + " ms CPU per catch-up");
    }

    if (line) {
        {
            Fpsim sim({QStringLiteral("--baud"), QStringLiteral("115200")},
                      Fpsim::ErrorOutput::PassedOn);
            Print("(b) fpsim paced at 115200 bit/s, " + QByteArray::number(blocks) +
                  " block reads a run");
            QVector<double> ratios;
            for (int round = 0; round < rounds; ++round) {
                LineResult without, with;
                ReadBothWays(sim.Device(), blocks, round, without, with);
                failures += (without.ok ? 0 : 1) + (with.ok ? 0 : 1);
                ratios << with.wallSeconds / without.wallSeconds;
                Print("    round " + QByteArray::number(round + 1) + ": without " +
                      Fixed(without.wallSeconds, 3) + " s wall, " + Fixed(without.cpuSeconds, 3) +
                      " s CPU; window open " + Fixed(with.wallSeconds, 3) + " s wall, " +
                      Fixed(with.cpuSeconds, 3) + " s CPU, " + QByteArray::number(with.frames) +
                      " lines (" + Percent(with.wallSeconds, without.wallSeconds) + " wall)" +
                      (with.ok && without.ok ? "" : "  FAILED"));
            }
            Print("    window open / without " + Percent(Median(ratios), 1.0) +
                  " wall (median of the rounds' ratios)");
        }
        {
            Fpsim sim({}, Fpsim::ErrorOutput::PassedOn);
            Print("(c) fpsim unpaced, " + QByteArray::number(blocks) + " block reads a run");
            QVector<double> withoutUs, withUs, ratios;
            for (int round = 0; round < rounds; ++round) {
                LineResult without, with;
                ReadBothWays(sim.Device(), blocks, round, without, with);
                failures += (without.ok ? 0 : 1) + (with.ok ? 0 : 1);
                withoutUs << without.cpuSeconds / blocks * 1e6;
                withUs << with.cpuSeconds / blocks * 1e6;
                ratios << with.cpuSeconds / without.cpuSeconds;
            }
            Print("    without              " + Fixed(Median(withoutUs), 1) + " us CPU per block");
            Print("    window open          " + Fixed(Median(withUs), 1) + " us CPU per block (" +
                  Percent(Median(ratios), 1.0) + ", median of the rounds' ratios)");
        }
    }
    return failures == 0 ? 0 : 1;
}
