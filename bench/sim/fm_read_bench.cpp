// Full fiscal-memory read (5,120 commands 116 "%05X,64") through PrinterLink and QtSerialChannel
// against fpsim on a pseudo-terminal: (a) fpsim paced at 115200 bit/s, wall time against the
// line-rate bound; (b) unpaced, exchanges per second and CPU time per exchange.

#include "link/link_clock.h"
#include "link/link_ui_hooks.h"
#include "link/printer_link.h"
#include "link/qt_serial_channel.h"
#include "link/status_word.h"
#include "sim/sim_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int Blocks = SimEngine::FiscalMemorySize / 64;
constexpr qint32 Baud = 115200;

// The link's user is absent; waiting still runs the event loop as the window would.
class BenchHooks final : public LinkUiHooks {
public:
    void ProcessEvents() override { QCoreApplication::processEvents(); }
    void SetConnectEnabled(bool) override {}
    void ShowError(const QString& text) override {
        std::fprintf(stderr, "link: %s\n", text.toLocal8Bit().constData());
    }
    void ShowStatusDialog() override {}
    void PortLost() override {}
};

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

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
    link.ExecuteCommand(0x4A, QByteArray());
    link.ExecuteCommand(0x4A, QByteArray());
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
        link.ExecuteCommand(0x74, data);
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
    std::printf("fm_read_bench: fiscal memory read, %d blocks of 64 bytes (command 116)\n", blocks);
    std::fflush(stdout);
    int failures = 0;

    if (paced) {
        const Result r =
            ReadFiscalMemory(fpsimPath, {QStringLiteral("--baud"), QString::number(Baud)}, blocks);
        const double bound = double(r.lineBytes) * 10.0 / double(Baud);
        std::printf("(a) paced at %d bit/s: %s\n", Baud, r.ok ? "all blocks read" : "FAILED");
        std::printf("    exchanges            %d\n", r.exchanges);
        std::printf("    frame bytes (both)   %lld\n", static_cast<long long>(r.lineBytes));
        std::printf("    line-rate bound      %.3f s\n", bound);
        std::printf("    wall time            %.3f s  (%.1f %% over the bound)\n", r.wallSeconds,
                    bound > 0 ? (r.wallSeconds / bound - 1.0) * 100.0 : 0.0);
        std::printf("    link CPU             %.3f s  (%.1f %% of a core)\n", r.cpuSeconds,
                    r.wallSeconds > 0 ? r.cpuSeconds / r.wallSeconds * 100.0 : 0.0);
        if (r.simCpuSeconds >= 0)
            std::printf("    fpsim CPU            %.3f s  (%.1f %% of a core)\n", r.simCpuSeconds,
                        r.wallSeconds > 0 ? r.simCpuSeconds / r.wallSeconds * 100.0 : 0.0);
        std::fflush(stdout);
        failures += r.ok ? 0 : 1;
    }
    if (unpaced) {
        const Result r = ReadFiscalMemory(fpsimPath, {}, blocks);
        std::printf("(b) unpaced: %s\n", r.ok ? "all blocks read" : "FAILED");
        std::printf("    exchanges            %d in %.3f s\n", r.exchanges, r.wallSeconds);
        std::printf("    exchanges per second %.0f\n",
                    r.wallSeconds > 0 ? r.exchanges / r.wallSeconds : 0.0);
        std::printf("    link CPU / exchange  %.1f us  (%.3f s in all)\n",
                    r.exchanges > 0 ? r.cpuSeconds / r.exchanges * 1e6 : 0.0, r.cpuSeconds);
        if (r.simCpuSeconds >= 0)
            std::printf("    fpsim CPU / exchange %.1f us  (%.3f s in all)\n",
                        r.exchanges > 0 ? r.simCpuSeconds / r.exchanges * 1e6 : 0.0,
                        r.simCpuSeconds);
        std::fflush(stdout);
        failures += r.ok ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
