// Full fiscal-memory read (5,120 commands 116 "%05X,64") against fpsim on a pseudo-terminal:
// (a) fpsim paced at 115200 bit/s, wall time against the line-rate bound; (b) unpaced, exchanges
// per second and CPU time per exchange. Two readers take turns, a slice of blocks each, so that
// both meet the same load of the machine: the link (PrinterLink and QtSerialChannel) and the
// floor, a minimal reader doing the same work on the same kind of line with plain system calls
// (each request byte written and drained alone, the answer read as it arrives, no event loop).
// The link's CPU per exchange is given as a ratio to the floor's. (c) The link alone, unpaced,
// with fpsim spoiling 0.2 % of its answers with every fault it knows (the floor has no retries):
// its wall time over the link's in (b) against what the attempts it lost cost in waits.
//
//   fm_read_bench [--fpsim PATH] [--blocks N] [--fault-rate R]
//                 [--paced-only | --unpaced-only | --faults-only] [--link-only | --floor-only]

#include "base/command_codes.h"
#include "base/frame_codec.h"
#include "base/status_word.h"
#include "bench_support.h"
#include "link/link_clock.h"
#include "link/printer_link.h"
#include "link/qt_serial_channel.h"
#include "sim/sim_engine.h"
#include "support/fpsim_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Blocks = SimEngine::FiscalMemorySize / 64;
constexpr qint32 Baud = 115200;

struct Result {
    bool ok = true;
    int exchanges = 0;
    qint64 lineBytes = 0;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double simCpuSeconds = 0; // -1 when unknown
};

// The data text of block b.
QByteArray BlockText(int b) {
    return QByteArray::number(b * 64, 16).toUpper().rightJustified(5, '0') + ",64";
}

// One way of reading the blocks, against an fpsim of its own.
class Reader {
public:
    virtual ~Reader() = default;
    // Starts fpsim and connects; as the dump window does, two status requests come first.
    virtual bool Start(const QString& fpsimPath, const QStringList& fpsimArgs) = 0;
    // Reads block b; the answer's data field (128 hex digits) in answerData.
    virtual bool ReadBlock(int b, QByteArray& answerData) = 0;

    // Reads blocks [from, to) and adds their figures to the result.
    void ReadBlocks(int from, int to) {
        if (!result.ok)
            return;
        const double simCpuBefore = ProcessCpuSeconds(sim->ProcessId());
        const double cpuBefore = CpuSeconds();
        QElapsedTimer wall;
        wall.start();
        for (int b = from; b < to; ++b) {
            QByteArray answerData;
            if (!ReadBlock(b, answerData) || answerData.size() != 128) {
                std::fprintf(stderr, "block %d failed\n", b);
                result.ok = false;
                break;
            }
            dump += QByteArray::fromHex(answerData);
            result.lineBytes += Frame::RequestOverhead + BlockText(b).size() +
                                Frame::AnswerOverhead + answerData.size();
            ++result.exchanges;
        }
        result.wallSeconds += double(wall.nsecsElapsed()) / 1e9;
        result.cpuSeconds += CpuSeconds() - cpuBefore;
        const double simCpuAfter = ProcessCpuSeconds(sim->ProcessId());
        if (simCpuBefore >= 0 && simCpuAfter >= 0 && result.simCpuSeconds >= 0)
            result.simCpuSeconds += simCpuAfter - simCpuBefore;
        else
            result.simCpuSeconds = -1;
    }

    bool StartFpsim(const QString& path, const QStringList& args) {
        sim = std::make_unique<Fpsim>(args, Fpsim::ErrorOutput::PassedOn, path);
        if (sim->Device().isEmpty())
            std::fprintf(stderr, "cannot start %s\n", qPrintable(path));
        return !sim->Device().isEmpty();
    }

    // The blocks read are the printer's memory.
    void CheckDump() {
        if (result.ok && dump != SimEngine().FiscalMemory().left(dump.size())) {
            std::fprintf(stderr, "the dump differs from the printer's fiscal memory\n");
            result.ok = false;
        }
    }

    // fpsim, started with the reader; a plain child, so that the reader's event loop watches
    // none of its pipes.
    std::unique_ptr<Fpsim> sim;
    Result result;
    QByteArray dump;
};

// Through PrinterLink and QtSerialChannel, with events processed as the window would.
class LinkReader final : public Reader {
public:
    explicit LinkReader(LinkTraceListener* trace = nullptr) { link_.SetTraceListener(trace); }
    bool Start(const QString& fpsimPath, const QStringList& fpsimArgs) override {
        if (!StartFpsim(fpsimPath, fpsimArgs) || !link_.OpenDevice(sim->Device(), Baud))
            return false;
        link_.ExecuteCommand(Cmd::Status, QByteArray());
        link_.ExecuteCommand(Cmd::Status, QByteArray());
        return true;
    }
    bool ReadBlock(int b, QByteArray& answerData) override {
        link_.ExecuteCommand(Cmd::ReadFiscalMemory, BlockText(b));
        if (link_.Outcome().Failed()) {
            std::fprintf(stderr, "flags 0x%08X\n", link_.StatusFlags);
            return false;
        }
        answerData = link_.AnswerData;
        return true;
    }

private:
    SteadyClock clock_;
    QtSerialChannel channel_{clock_};
    BenchHooks hooks_;
    PrinterLink link_{channel_, clock_, hooks_, {}};
};

// The floor: the least a program can do for one exchange on this line. Each request byte is
// written and drained alone; the answer is read as it arrives, waiting in poll() with the 3 s
// inactivity time-out; no events, no retries.
class FloorLink {
public:
    ~FloorLink() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool Open(const QString& device) {
        fd_ = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0)
            return false;
        termios t{};
        if (::tcgetattr(fd_, &t) != 0)
            return false;
        ::cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        ::cfsetspeed(&t, B115200);
        return ::tcsetattr(fd_, TCSANOW, &t) == 0;
    }

    // One exchange; the answer's data field in `answerData`. False on a missing or bad answer.
    bool Exchange(quint8 command, const QByteArray& data, QByteArray& answerData) {
        const QByteArray request = Frame::BuildRequest(sequence_, command, data);
        for (const char c : request) {
            if (!WriteAll(c))
                return false;
            while (::tcdrain(fd_) == -1 && errno == EINTR) {
            }
        }
        collector_.Begin(PrinterLink::ReceiveLimit);
        Frame::AnswerCollector::Step step = Frame::AnswerCollector::Step::More;
        while (step == Frame::AnswerCollector::Step::More) {
            if (at_ == held_) {
                pollfd p{fd_, POLLIN, 0};
                const int ready = ::poll(&p, 1, int(PrinterLink::ResponseTimeoutMs));
                if (ready < 0 && errno == EINTR)
                    continue;
                if (ready <= 0)
                    return false; // silence
                const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
                if (n < 0 && (errno == EINTR || errno == EAGAIN))
                    continue;
                if (n <= 0)
                    return false;
                at_ = 0;
                held_ = int(n);
            }
            step = collector_.Take(quint8(buffer_[at_++]));
        }
        const Frame::AnswerCheck check = collector_.Check(sequence_, command);
        sequence_ = quint8(sequence_ + 1 >= 0x7F ? 0x20 : sequence_ + 1);
        if (!check.Accepted())
            return false;
        answerData = check.data;
        return true;
    }

private:
    bool WriteAll(char c) {
        for (;;) {
            const ssize_t n = ::write(fd_, &c, 1);
            if (n == 1)
                return true;
            if (n < 0 && errno != EINTR)
                return false;
        }
    }

    int fd_ = -1;
    quint8 sequence_ = 0x20;
    Frame::AnswerCollector collector_;
    char buffer_[512];
    int at_ = 0;
    int held_ = 0;
};

class FloorReader final : public Reader {
public:
    bool Start(const QString& fpsimPath, const QStringList& fpsimArgs) override {
        if (!StartFpsim(fpsimPath, fpsimArgs))
            return false;
        if (!floor_.Open(sim->Device())) {
            std::fprintf(stderr, "floor: cannot open %s\n", qPrintable(sim->Device()));
            return false;
        }
        QByteArray unused;
        floor_.Exchange(Cmd::Status, QByteArray(), unused);
        floor_.Exchange(Cmd::Status, QByteArray(), unused);
        return true;
    }
    bool ReadBlock(int b, QByteArray& answerData) override {
        return floor_.Exchange(Cmd::ReadFiscalMemory, BlockText(b), answerData);
    }

private:
    FloorLink floor_;
};

void PrintPaced(const char* who, const Result& r) {
    const double bound = double(r.lineBytes) * 10.0 / double(Baud);
    Print(QByteArray("  ") + who + ": " + (r.ok ? "all blocks read" : "FAILED"));
    Print("    exchanges            " + QByteArray::number(r.exchanges));
    Print("    frame bytes (both)   " + QByteArray::number(r.lineBytes));
    Print("    line-rate bound      " + Fixed(bound, 3) + " s");
    Print("    wall time            " + Fixed(r.wallSeconds, 3) + " s  (" +
          Fixed(bound > 0 ? (r.wallSeconds / bound - 1.0) * 100.0 : 0.0, 1) + " % over the bound)");
    Print("    CPU                  " + Fixed(r.cpuSeconds, 3) + " s  (" +
          Fixed(Share(r.cpuSeconds, r.wallSeconds), 1) + " % of a core, " +
          Fixed(PerExchangeUs(r.cpuSeconds, r.exchanges), 1) + " us an exchange)");
    if (r.simCpuSeconds >= 0)
        Print("    fpsim CPU            " + Fixed(r.simCpuSeconds, 3) + " s  (" +
              Fixed(Share(r.simCpuSeconds, r.wallSeconds), 1) + " % of a core)");
}

void PrintUnpaced(const char* who, const Result& r) {
    Print(QByteArray("  ") + who + ": " + (r.ok ? "all blocks read" : "FAILED"));
    Print("    exchanges            " + QByteArray::number(r.exchanges) + " in " +
          Fixed(r.wallSeconds, 3) + " s");
    Print("    exchanges per second " +
          Fixed(r.wallSeconds > 0 ? r.exchanges / r.wallSeconds : 0.0, 0));
    Print("    CPU / exchange       " + Fixed(PerExchangeUs(r.cpuSeconds, r.exchanges), 1) +
          " us  (" + Fixed(r.cpuSeconds, 3) + " s in all)");
    if (r.simCpuSeconds >= 0)
        Print("    fpsim CPU / exchange " + Fixed(PerExchangeUs(r.simCpuSeconds, r.exchanges), 1) +
              " us  (" + Fixed(r.simCpuSeconds, 3) + " s in all)");
}

// The link's CPU per exchange over the floor's.
void PrintRatio(const Result& link, const Result& floor) {
    if (!link.ok || !floor.ok || floor.cpuSeconds <= 0 || link.exchanges == 0)
        return;
    const double linkUs = PerExchangeUs(link.cpuSeconds, link.exchanges);
    const double floorUs = PerExchangeUs(floor.cpuSeconds, floor.exchanges);
    Print("  link CPU / exchange over the floor's: " + Fixed(linkUs / floorUs, 2) + "x  (" +
          Fixed(linkUs - floorUs, 1) + " us more)");
}

QByteArray LoadAverage() {
    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) != 3)
        return "unknown";
    return Fixed(load[0], 2) + " " + Fixed(load[1], 2) + " " + Fixed(load[2], 2);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString fpsimPath = QStringLiteral(FPSIM_PATH);
    int blocks = Blocks;
    double faultRate = 0.002;
    bool paced = true, unpaced = true, faults = true, withLink = true, withFloor = true;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--fpsim") && i + 1 < args.size()) {
            fpsimPath = args[++i];
        } else if (args[i] == QLatin1String("--blocks") && i + 1 < args.size()) {
            blocks = qBound(1, args[++i].toInt(), Blocks);
        } else if (args[i] == QLatin1String("--fault-rate") && i + 1 < args.size()) {
            faultRate = qBound(0.0, args[++i].toDouble(), 1.0);
        } else if (args[i] == QLatin1String("--paced-only")) {
            unpaced = faults = false;
        } else if (args[i] == QLatin1String("--unpaced-only")) {
            paced = faults = false;
        } else if (args[i] == QLatin1String("--faults-only")) {
            paced = false;
            withFloor = false;
        } else if (args[i] == QLatin1String("--link-only")) {
            withFloor = false;
        } else if (args[i] == QLatin1String("--floor-only")) {
            withLink = false;
        } else {
            std::fprintf(stderr, "usage: fm_read_bench [--fpsim PATH] [--blocks N] [--fault-rate "
                                 "R] [--paced-only | --unpaced-only | --faults-only] [--link-only "
                                 "| --floor-only]\n");
            return 2;
        }
    }
    faults = faults && withLink && faultRate > 0;
    Print("fm_read_bench: fiscal memory read, " + QByteArray::number(blocks) +
          " blocks of 64 bytes (command 116)");
    int failures = 0;
    double linkUnpacedSeconds = -1;
    // The link and the floor take turns, a slice of blocks each, so that both meet the same load
    // of the machine.
    const auto run = [&](const QStringList& simArgs, void (*print)(const char*, const Result&)) {
        Print("  load average before  " + LoadAverage());
        LinkReader link;
        FloorReader floor;
        std::vector<Reader*> readers;
        if (withLink)
            readers.push_back(&link);
        if (withFloor)
            readers.push_back(&floor);
        for (Reader* reader : readers) {
            if (!reader->Start(fpsimPath, simArgs))
                reader->result.ok = false;
        }
        constexpr int Slice = 256;
        for (int from = 0; from < blocks; from += Slice) {
            for (Reader* reader : readers)
                reader->ReadBlocks(from, qMin(blocks, from + Slice));
        }
        Print("  load average after   " + LoadAverage());
        if (withLink) {
            link.CheckDump();
            print("link", link.result);
            failures += link.result.ok ? 0 : 1;
            linkUnpacedSeconds = link.result.ok ? link.result.wallSeconds : -1;
        }
        if (withFloor) {
            floor.CheckDump();
            print("floor", floor.result);
            failures += floor.result.ok ? 0 : 1;
        }
        if (withLink && withFloor)
            PrintRatio(link.result, floor.result);
    };
    if (paced) {
        Print("(a) paced at " + QByteArray::number(Baud) + " bit/s");
        run({QStringLiteral("--baud"), QString::number(Baud)}, PrintPaced);
    }
    if (unpaced || faults) {
        Print("(b) unpaced");
        run({}, PrintUnpaced);
    }
    if (faults) {
        Print("(c) unpaced, " + Fixed(faultRate * 100, 2) +
              " % of the answers spoilt (every fault kind), the link alone");
        LostAttempts lost;
        LinkReader link(&lost);
        if (!link.Start(fpsimPath, FaultMixArgs(faultRate)))
            link.result.ok = false;
        link.ReadBlocks(0, blocks);
        link.CheckDump();
        PrintUnpaced("link", link.result);
        Print("    " + lost.Text());
        Print("    their waits          " + Fixed(lost.WaitSeconds(), 3) + " s");
        if (link.result.ok && linkUnpacedSeconds >= 0) {
            const double over = link.result.wallSeconds - linkUnpacedSeconds;
            Print("    over the clean read  " + Fixed(over, 3) + " s  (" +
                  Fixed(over - lost.WaitSeconds(), 3) +
                  " s beyond the waits of the lost attempts)");
        }
        failures += link.result.ok ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
