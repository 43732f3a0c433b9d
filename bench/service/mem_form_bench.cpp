// The full fiscal-memory read (5,120 blocks) through the dump window TMemForm (offscreen, its
// 20,480 lines appended) against fpsim on a pseudo-terminal, beside the same read through the
// link alone, in the same run: (a) fpsim paced at 115200 bit/s, wall time against the link-only
// read and the line-rate bound; (b) unpaced, CPU time per block. Then the window's memory after
// a full read.

#include "bench_support.h"
#include "support/device_link.h"
#include "support/fpsim_process.h"

#include "base/command_codes.h"
#include "base/prompts.h"
#include "base/run_control.h"
#include "base/status_word.h"
#include "link/link_clock.h"
#include "link/printer_link.h"
#include "link/qt_serial_channel.h"
#include "service/dump_texts.h"
#include "service/mem_form.h"
#include "sim/sim_engine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>

#include <cstdio>

namespace {

// Reads one fiscal memory image through the link alone and through the dump window, and compares
// their wall time, CPU time and memory. main writes random bytes to a file that fpsim serves as
// its fiscal memory, and both readers check their result against the same bytes. LinkOnlyRead
// sends the commands itself, while WindowRead clicks the read button of a TMemForm. Each opens its
// own link to the shared fpsim and closes it at the end, so the reads follow one another on the
// same terminal. Each failed read adds to the count behind the exit code.
constexpr qint32 Baud = 115200;
// 5,120 blocks of 64 bytes make 327,680 bytes.
constexpr int Blocks = SimEngine::FiscalMemorySize / DumpBlockSize;

// Kilobytes of a "VmRSS:"-style line of /proc/self/status.
qint64 StatusKb(const char* key) {
    // Gives -1 when the file cannot be opened or has no such line. The key must include the colon,
    // since exactly its length is cut off: "VmRSS:   51200 kB" leaves "51200 kB" after trimming,
    // and the part before the space is the number.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong();
    return -1;
}

// `ok` starts false, so a port that does not open counts as a failed read. lineBytes is filled by
// LinkOnlyRead alone.
struct Result {
    bool ok = false;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    qint64 lineBytes = 0;
};

// The link alone: the window's steps without the window.
Result LinkOnlyRead(const QString& device, const QByteArray& image) {
    Result r;
    DeviceLinkOf<BenchHooks> line(device);
    PrinterLink& link = line.link;
    if (!line.Open(QString::number(Baud)))
        return r;
    QByteArray dump;
    // Reserved before the clock starts, so that growing the buffer does not count in the read's
    // time.
    dump.reserve(image.size());
    const double cpuBefore = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    bool ok = true;
    // Two status requests come before the blocks, as the window sends them, so that both ways do
    // the same exchanges.
    for (int i = 0; i < 2 && ok; ++i) {
        link.ExecuteCommand(Cmd::Status, QByteArray());
        ok = !link.Outcome().Failed();
        // Adds up the frame sizes: 10 bytes around the request's data and 17 around the answer's.
        // This is computed and not counted on the line, so repeated frames would not show.
        r.lineBytes += 10 + 17 + link.AnswerData.size();
    }
    for (int b = 0; b < Blocks && ok; ++b) {
        const QByteArray data = DumpRequestText(quint32(b * DumpBlockSize));
        link.ExecuteCommand(Cmd::ReadFiscalMemory, data);
        // A block must come as exactly 128 hex digits, which are 64 bytes. Anything else ends the
        // loop and fails the read.
        ok = !link.Outcome().Failed() && link.AnswerData.size() == 128;
        dump += QByteArray::fromHex(link.AnswerData);
        // With a request text of 8 characters a block takes 10 + 8 + 17 + 128 = 163 bytes, so the
        // 5,120 blocks take 834,560 bytes, or about 72 s at 115200 bit/s.
        r.lineBytes += 10 + data.size() + 17 + link.AnswerData.size();
    }
    r.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    r.cpuSeconds = CpuSeconds() - cpuBefore;
    // Compared after both clocks are read, so the check costs the measurement nothing.
    r.ok = ok && dump == image;
    link.ClosePort();
    return r;
}

// Adds the resident memory at three moments, in KiB with -1 for unknown, and the number of lines
// the window held.
struct WindowResult : Result {
    qint64 rssBeforeKb = -1;
    qint64 rssAfterKb = -1;
    qint64 rssReleasedKb = -1;
    int lines = 0;
};

// The dump window: Read clicked on a shown window, as the user does.
WindowResult WindowRead(const QString& device, const QByteArray& image) {
    WindowResult r;
    DeviceLinkOf<BenchHooks> line(device);
    PrinterLink& link = line.link;
    if (!line.Open(QString::number(Baud)))
        return r;
    RunControl run;
    BenchPrompts prompts;
    TMemForm form(link, run, prompts);
    // Lets events left from building the form run first, so that they do not blur the memory
    // reading that follows.
    QCoreApplication::processEvents();
    r.rssBeforeKb = StatusKb("VmRSS:");
    form.Prepare(DumpSource::FiscalMemory);
    form.show();
    QCoreApplication::processEvents();

    const double cpuBefore = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // The read is finished when this call returns; the time and the dump are taken straight after
    // it.
    form.ReadBtClick();
    r.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    r.cpuSeconds = CpuSeconds() - cpuBefore;
    // Events still pending after the read are handled outside the timed span but before the memory
    // is read.
    QCoreApplication::processEvents();
    r.rssAfterKb = StatusKb("VmRSS:");
    r.lines = form.FlashData->document()->blockCount();
    // The length, the bytes and the text must all agree. Each block gives four lines, 20,480 in
    // all; an empty last line would count as one more and fail the check.
    r.ok = form.DumpLength == quint32(image.size()) && form.DumpBuffer == image &&
           r.lines == 4 * Blocks;
    form.hide();
    form.Release();
    QCoreApplication::processEvents();
    // The form itself still exists here, so this reading shows what hiding and Release gave back
    // to the system, not the effect of destroying the form.
    r.rssReleasedKb = StatusKb("VmRSS:");
    link.ClosePort();
    return r;
}

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which chooses its platform plugin when it is constructed.
    OffscreenUnlessSet();
    QApplication app(argc, argv);
    bool paced = true, unpaced = true;
    int rounds = 5;
    // One round by default, because a paced round makes two full reads of more than a minute each.
    int pacedRounds = 1;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--paced-only")) {
            unpaced = false;
        } else if (args[i] == QLatin1String("--unpaced-only")) {
            paced = false;
        } else if (args[i] == QLatin1String("--rounds") && i + 1 < args.size()) {
            // Text that is no number converts to 0 and becomes 1. At least one round is needed, as
            // the median below cannot take an empty list.
            rounds = qBound(1, args[++i].toInt(), 50);
        } else if (args[i] == QLatin1String("--paced-rounds") && i + 1 < args.size()) {
            pacedRounds = qBound(1, args[++i].toInt(), 10);
        } else {
            std::fprintf(stderr, "usage: mem_form_bench [--paced-only | --unpaced-only] "
                                 "[--rounds N] [--paced-rounds N]\n");
            return 2;
        }
    }

    // A fiscal memory of random bytes, so that every read is checked byte for byte.
    QTemporaryDir dir;
    QByteArray image(SimEngine::FiscalMemorySize, '\0');
    // The fixed seed gives the same image each time the bench is started.
    QRandomGenerator random(11);
    for (char& c : image)
        c = char(random.bounded(256));
    const QString imagePath = dir.filePath(QStringLiteral("fm.bin"));
    QFile file(imagePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size())
        return 2;
    // Closing writes out what is still buffered; fpsim is started afterwards and needs the whole
    // file.
    file.close();

    Print("mem_form_bench: full fiscal memory read, " + QByteArray::number(Blocks) +
          " blocks, through TMemForm and through the link alone");
    int failures = 0;
    if (paced) {
        // One fpsim serves all the paced rounds and ends with this block, before the unpaced one
        // is started.
        Fpsim sim(
            {QStringLiteral("--baud"), QString::number(Baud), QStringLiteral("--fm"), imagePath},
            Fpsim::ErrorOutput::PassedOn);
        Print("(a) paced at " + QByteArray::number(Baud) + " bit/s");
        // Each round reads both ways; the order alternates, so that a busy spell of the machine
        // does not always fall on the same one.
        for (int round = 0; round < pacedRounds; ++round) {
            Result link;
            WindowResult window;
            if (round % 2 == 0) {
                link = LinkOnlyRead(sim.Device(), image);
                window = WindowRead(sim.Device(), image);
            } else {
                window = WindowRead(sim.Device(), image);
                link = LinkOnlyRead(sim.Device(), image);
            }
            // The bound comes from the link-only read and is used for the window too, which does
            // the same exchanges.
            const double bound = double(link.lineBytes) * 10.0 / double(Baud);
            Print("    round " + QByteArray::number(round + 1) +
                  (round % 2 == 0 ? " (link only first)" : " (window first)"));
            Print("    line-rate bound      " + Fixed(bound, 3) + " s");
            Print("    link only            " + Fixed(link.wallSeconds, 3) + " s wall (" +
                  Percent(link.wallSeconds, bound) + " over the bound), " +
                  Fixed(link.cpuSeconds, 3) + " s CPU" + (link.ok ? "" : "  FAILED"));
            Print("    window               " + Fixed(window.wallSeconds, 3) + " s wall (" +
                  Percent(window.wallSeconds, bound) + " over the bound, " +
                  Percent(window.wallSeconds, link.wallSeconds) + " over link only), " +
                  Fixed(window.cpuSeconds, 3) + " s CPU" + (window.ok ? "" : "  FAILED"));
            failures += (link.ok ? 0 : 1) + (window.ok ? 0 : 1);
        }
    }
    if (unpaced) {
        Fpsim sim({QStringLiteral("--fm"), imagePath}, Fpsim::ErrorOutput::PassedOn);
        // Rounds of one read each way, back to back: the machine may be busy with other work,
        // so each round compares its own pair and the median round is shown.
        QVector<double> linkUs, windowUs, ratios;
        WindowResult window;
        for (int round = 0; round < rounds; ++round) {
            const Result l = LinkOnlyRead(sim.Device(), image);
            const WindowResult w = WindowRead(sim.Device(), image);
            failures += (l.ok ? 0 : 1) + (w.ok ? 0 : 1);
            // CPU seconds spread over the blocks, in microseconds: 0.512 s over 5,120 blocks is
            // 100 us each.
            linkUs << l.cpuSeconds / Blocks * 1e6;
            windowUs << w.cpuSeconds / Blocks * 1e6;
            ratios << w.cpuSeconds / l.cpuSeconds;
            Print("    round " + QByteArray::number(round + 1) + ": link only " +
                  Fixed(l.wallSeconds, 3) + " s wall, " + Fixed(linkUs.last(), 1) +
                  " us CPU per block; window " + Fixed(w.wallSeconds, 3) + " s wall, " +
                  Fixed(windowUs.last(), 1) + " us CPU per block");
            // Keeps the last round for the memory report. Its reading before the read includes
            // whatever earlier rounds left in the process.
            window = w;
        }
        // Sorts a copy, so the caller's list keeps the order of the rounds. Five values give the
        // one at index 2; four give the mean of those at 1 and 2.
        const auto median = [](QVector<double> values) {
            std::sort(values.begin(), values.end());
            const qsizetype n = values.size();
            return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
        };
        Print("(b) unpaced, " + QByteArray::number(rounds) + " rounds (medians)");
        Print("    link only            " + Fixed(median(linkUs), 1) + " us CPU per block");
        Print("    window               " + Fixed(median(windowUs), 1) + " us CPU per block");
        // The median of the ratios can differ from the ratio of the medians above. With link times
        // 100, 200, 300 and window times 300, 200, 330 the ratios are 3, 1 and 1.1, so their
        // median is 1.1, while the medians give 300 / 200 = 1.5.
        Print("    window / link only   " + Percent(median(ratios), 1.0) +
              " CPU per block (median of the rounds' ratios)");
        Print("(c) memory of the window (VmRSS)");
        Print("    before the read      " + QByteArray::number(window.rssBeforeKb) + " KiB");
        Print("    after a full read    " + QByteArray::number(window.rssAfterKb) + " KiB (+" +
              QByteArray::number(window.rssAfterKb - window.rssBeforeKb) + " KiB, " +
              QByteArray::number(window.lines) + " lines)");
        Print("    after closing        " + QByteArray::number(window.rssReleasedKb) + " KiB");
    }
    return failures == 0 ? 0 : 1;
}
