// Full fiscal-memory read (5,120 commands 116 "%05X,64") through PrinterLink and QtSerialChannel
// against fpsim on a pseudo-terminal: (a) fpsim paced at 115200 bit/s, wall time against the
// line-rate bound; (b) unpaced, exchanges per second and CPU time per exchange.

#include "bench_support.h"
#include "link/link_clock.h"
#include "base/command_codes.h"
#include "link/printer_link.h"
#include "link/qt_serial_channel.h"
#include "link/status_word.h"
#include "sim/sim_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int Blocks = SimEngine::FiscalMemorySize / 64;
constexpr qint32 Baud = 115200;

// CPU seconds used so far by another process, -1 when unknown.
double ProcessCpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    // Fields 14 and 15 of the file (utime, stime), counted after the command name.
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    return ticks / double(sysconf(_SC_CLK_TCK));
}

void Print(const QByteArray& line) {
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

double Share(double cpuSeconds, double wallSeconds) {
    return wallSeconds > 0 ? cpuSeconds / wallSeconds * 100.0 : 0.0;
}

double PerExchangeUs(double cpuSeconds, int exchanges) {
    return exchanges > 0 ? cpuSeconds / exchanges * 1e6 : 0.0;
}

struct Result {
    bool ok = false;
    int exchanges = 0;
    qint64 lineBytes = 0;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double simCpuSeconds = -1;
};

Result ReadFiscalMemory(const QString& fpsimPath, const QStringList& fpsimArgs, int blocks) {
    Result r;
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(fpsimPath, fpsimArgs);
    if (!sim.waitForStarted(10000)) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(fpsimPath));
        return r;
    }
    while (!sim.canReadLine() && sim.state() == QProcess::Running)
        sim.waitForReadyRead(200);
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();

    SteadyClock clock;
    QtSerialChannel channel(clock);
    BenchHooks hooks;
    PrinterLink link(channel, clock, hooks, {device});
    if (!link.OpenPort(0, QString::number(Baud)))
        return r;

    // As the dump window does: two status requests, then the blocks.
    link.ExecuteCommand(Cmd::Status, QByteArray());
    link.ExecuteCommand(Cmd::Status, QByteArray());
    const QByteArray expected = SimEngine().FiscalMemory();
    QByteArray dump;
    dump.reserve(blocks * 64);

    const double simCpuBefore = ProcessCpuSeconds(sim.processId());
    const double cpuBefore = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    bool allOk = true;
    for (int b = 0; b < blocks; ++b) {
        const QByteArray data =
            QByteArray::number(b * 64, 16).toUpper().rightJustified(5, '0') + ",64";
        link.ExecuteCommand(Cmd::ReadFiscalMemory, data);
        if ((link.StatusFlags & CommandFailureMask) != 0 || link.AnswerData.size() != 128) {
            std::fprintf(stderr, "block %d failed, flags 0x%08X\n", b, link.StatusFlags);
            allOk = false;
            break;
        }
        dump += QByteArray::fromHex(link.AnswerData);
        r.lineBytes += 10 + data.size() + 17 + link.AnswerData.size();
        ++r.exchanges;
    }
    r.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    r.cpuSeconds = CpuSeconds() - cpuBefore;
    const double simCpuAfter = ProcessCpuSeconds(sim.processId());
    if (simCpuBefore >= 0 && simCpuAfter >= 0)
        r.simCpuSeconds = simCpuAfter - simCpuBefore;
    link.ClosePort();
    sim.terminate();
    sim.waitForFinished(10000);
    if (allOk && dump != expected.left(dump.size())) {
        std::fprintf(stderr, "the dump differs from the printer's fiscal memory\n");
        allOk = false;
    }
    r.ok = allOk;
    return r;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString fpsimPath = QStringLiteral(FPSIM_PATH);
    int blocks = Blocks;
    bool paced = true, unpaced = true;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--fpsim") && i + 1 < args.size()) {
            fpsimPath = args[++i];
        } else if (args[i] == QLatin1String("--blocks") && i + 1 < args.size()) {
            blocks = qBound(1, args[++i].toInt(), Blocks);
        } else if (args[i] == QLatin1String("--paced-only")) {
            unpaced = false;
        } else if (args[i] == QLatin1String("--unpaced-only")) {
            paced = false;
        } else {
            std::fprintf(stderr, "usage: fm_read_bench [--fpsim PATH] [--blocks N] [--paced-only | "
                                 "--unpaced-only]\n");
            return 2;
        }
    }
    Print("fm_read_bench: fiscal memory read, " + QByteArray::number(blocks) +
          " blocks of 64 bytes (command 116)");
    int failures = 0;

    if (paced) {
        const Result r =
            ReadFiscalMemory(fpsimPath, {QStringLiteral("--baud"), QString::number(Baud)}, blocks);
        const double bound = double(r.lineBytes) * 10.0 / double(Baud);
        Print("(a) paced at " + QByteArray::number(Baud) +
              " bit/s: " + (r.ok ? "all blocks read" : "FAILED"));
        Print("    exchanges            " + QByteArray::number(r.exchanges));
        Print("    frame bytes (both)   " + QByteArray::number(r.lineBytes));
        Print("    line-rate bound      " + Fixed(bound, 3) + " s");
        Print("    wall time            " + Fixed(r.wallSeconds, 3) + " s  (" +
              Fixed(bound > 0 ? (r.wallSeconds / bound - 1.0) * 100.0 : 0.0, 1) +
              " % over the bound)");
        Print("    link CPU             " + Fixed(r.cpuSeconds, 3) + " s  (" +
              Fixed(Share(r.cpuSeconds, r.wallSeconds), 1) + " % of a core)");
        if (r.simCpuSeconds >= 0)
            Print("    fpsim CPU            " + Fixed(r.simCpuSeconds, 3) + " s  (" +
                  Fixed(Share(r.simCpuSeconds, r.wallSeconds), 1) + " % of a core)");
        failures += r.ok ? 0 : 1;
    }
    if (unpaced) {
        const Result r = ReadFiscalMemory(fpsimPath, {}, blocks);
        Print(QByteArray("(b) unpaced: ") + (r.ok ? "all blocks read" : "FAILED"));
        Print("    exchanges            " + QByteArray::number(r.exchanges) + " in " +
              Fixed(r.wallSeconds, 3) + " s");
        Print("    exchanges per second " +
              Fixed(r.wallSeconds > 0 ? r.exchanges / r.wallSeconds : 0.0, 0));
        Print("    link CPU / exchange  " + Fixed(PerExchangeUs(r.cpuSeconds, r.exchanges), 1) +
              " us  (" + Fixed(r.cpuSeconds, 3) + " s in all)");
        if (r.simCpuSeconds >= 0)
            Print("    fpsim CPU / exchange " +
                  Fixed(PerExchangeUs(r.simCpuSeconds, r.exchanges), 1) + " us  (" +
                  Fixed(r.simCpuSeconds, 3) + " s in all)");
        failures += r.ok ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
