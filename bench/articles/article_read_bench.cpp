// article_read_bench: reading all of 2,000 articles from fpsim over a pseudo-terminal, unpaced.
// Three ways, in alternating rounds against the same printer:
//   bare     the link alone: 74, "F" and "N" until the list ends, answers thrown away
//   window   the Read from Printer handler with the grid, ArtCnt and Cancel (offscreen)
//   fpcmd    `fpcmd articles read FILE` as a process (start-up and the file included; a
//            start-up alone, `fpcmd 74`, is timed too)
// It prints wall and CPU time per article of each, the median of the rounds, and what the table
// and the window add to the link's own cost. The same bare and window reads against the virtual
// printer in this process (no line, no system calls) give the window's own CPU per article apart
// from the noise of a loaded machine.
//
//   article_read_bench [--articles N] [--rounds R]

#include "articles/art_grid.h"
#include "articles/art_table_model.h"
#include "articles/article_printer_handlers.h"
#include "articles/article_texts.h"
#include "base/command_codes.h"
#include "base/operator_state.h"
#include "base/prompts.h"
#include "base/run_control.h"
#include "base/status_word.h"
#include "bench_support.h"
#include "link/link_clock.h"
#include "link/printer_link.h"
#include "link/qt_serial_channel.h"
#include "sim/sim_channel.h"
#include "support/fpcmd_runner.h"
#include "support/fpsim_process.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

// CPU seconds used by the finished children of this process.
double ChildrenCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6 +
           double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
}

struct Sample {
    double wall = 0; // seconds
    double cpu = 0;  // seconds of this process (or of the child, for fpcmd)
    int articles = 0;
    bool ok = false;
};

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

class Bench {
public:
    // Over the pseudo-terminal of fpsim.
    explicit Bench(const QString& device)
        : device_(device),
          link_(std::make_unique<PrinterLink>(serial_, steady_, hooks_, QStringList{device})) {}
    // Against the virtual printer in this process.
    explicit Bench(SimEngine& engine)
        : sim_(std::make_unique<SimChannel>(engine, virtual_)),
          link_(std::make_unique<PrinterLink>(*sim_, virtual_, hooks_,
                                              QStringList{QStringLiteral("/dev/sim0")})) {}

    Sample Bare() {
        Sample s;
        if (!link_->OpenPort(0, QStringLiteral("115200")))
            return s;
        const double cpu = CpuSeconds();
        QElapsedTimer wall;
        wall.start();
        link_->ExecuteCommand(Cmd::Status, QByteArray());
        link_->ExecuteCommand(Cmd::Article, FirstArticleText);
        while (!link_->Outcome().LinkFailed() && link_->AnswerData.startsWith('P')) {
            ++s.articles;
            link_->ExecuteCommand(Cmd::Article, NextArticleText);
        }
        s.wall = double(wall.nsecsElapsed()) / 1e9;
        s.cpu = CpuSeconds() - cpu;
        s.ok = !link_->Outcome().LinkFailed();
        link_->ClosePort();
        return s;
    }

    Sample Window() {
        Sample s;
        ArtTableModel table;
        OperatorState operators;
        RunControl run;
        BenchPrompts prompts;
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        QTableView* grid = CreateArtGrid(table, &window);
        auto* artCnt = new QLabel(&window);
        auto* cancelBt = new QPushButton(QStringLiteral("Cancel"), &window);
        cancelBt->setEnabled(false);
        column->addWidget(grid, 1);
        column->addWidget(artCnt);
        column->addWidget(cancelBt);
        window.resize(667, 444);
        WriteArtHeader(table);
        window.show();
        QApplication::processEvents();
        ArticlePrinterHandlers handlers(*link_, table, prompts, operators, run, artCnt, cancelBt,
                                        grid);
        if (!link_->OpenPort(0, QStringLiteral("115200")))
            return s;
        const double cpu = CpuSeconds();
        QElapsedTimer wall;
        wall.start();
        handlers.ReadfromPrinter1Click();
        s.wall = double(wall.nsecsElapsed()) / 1e9;
        s.cpu = CpuSeconds() - cpu;
        s.articles = table.RowCount() - 1;
        // The grid takes the last rows of a stream within a tenth of a second, untimed here.
        QElapsedTimer settle;
        settle.start();
        while (grid->model()->rowCount() != s.articles && settle.elapsed() < 2000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        s.ok = artCnt->text() == QString::number(s.articles) &&
               grid->model()->rowCount() == s.articles;
        link_->ClosePort();
        return s;
    }

    Sample Fpcmd(const QStringList& command, const QString& file) {
        Sample s;
        FpcmdCall call;
        call.args = QStringList{QStringLiteral("-p"), device_, QStringLiteral("-b"),
                                QStringLiteral("115200")} +
                    command;
        call.timeoutMs = 600000;
        const double cpu = ChildrenCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        const FpcmdRun run = call.Run();
        s.wall = double(wall.nsecsElapsed()) / 1e9;
        s.cpu = ChildrenCpuSeconds() - cpu;
        s.ok = run.exitCode == 0;
        if (!s.ok)
            std::fprintf(stderr, "fpcmd: %s\n", run.err.constData());
        if (!file.isEmpty()) {
            QFile f(file);
            if (f.open(QIODevice::ReadOnly))
                s.articles = int(f.readAll().count('\n'));
        }
        return s;
    }

private:
    QString device_;
    SteadyClock steady_;
    QtSerialChannel serial_{steady_};
    VirtualClock virtual_;
    std::unique_ptr<SimChannel> sim_;
    BenchHooks hooks_;
    std::unique_ptr<PrinterLink> link_;
};

} // namespace

int main(int argc, char** argv) {
    OffscreenUnlessSet();
    QApplication app(argc, argv);
    int count = 2000;
    int rounds = 5;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--articles") && i + 1 < args.size()) {
            count = qBound(1, args[++i].toInt(), 3000);
        } else if (args[i] == QLatin1String("--rounds") && i + 1 < args.size()) {
            rounds = qBound(1, args[++i].toInt(), 50);
        } else {
            std::fprintf(stderr, "usage: article_read_bench [--articles N] [--rounds R]\n");
            return 2;
        }
    }

    // The printer's articles: names of 26 bytes with a comma, five tax groups.
    QTemporaryDir dir;
    const QString artPath = dir.filePath(QStringLiteral("shop.art"));
    {
        QFile art(artPath);
        if (!art.open(QIODevice::WriteOnly))
            return 2;
        QByteArray bytes;
        for (int plu = 1; plu <= count; ++plu) {
            // PLU, group, price, tax group, name.
            bytes += QByteArray::number(plu).rightJustified(5, '0') + ',' +
                     QByteArray::number(plu % 40 + 1) + ',' + QByteArray::number(plu % 997) +
                     ".25," + QByteArray::number(plu % 5 + 1) + ",\xC0rticle " +
                     QByteArray::number(plu).rightJustified(6, '0') + ", 500 g pack\r\n";
        }
        art.write(bytes);
    }
    auto sim = std::make_unique<Fpsim>(QStringList{QStringLiteral("--articles"), artPath},
                                       Fpsim::ErrorOutput::PassedOn);
    const QString device = sim->Device();
    if (device.isEmpty())
        return 2;

    Print("article_read_bench: read all of " + QByteArray::number(count) +
          " articles from fpsim, unpaced, " + QByteArray::number(rounds) + " rounds (medians)");
    Bench bench(device);
    const QString outPath = dir.filePath(QStringLiteral("read.art"));
    std::vector<double> bareWall, bareCpu, winWall, winCpu, cmdWall, cmdCpu, startWall, startCpu;
    bool ok = true;
    for (int r = 0; r < rounds; ++r) {
        // Each goes first in every other round: the one after a pause may find the line idle.
        Sample bare, window;
        if (r % 2 == 0) {
            bare = bench.Bare();
            window = bench.Window();
        } else {
            window = bench.Window();
            bare = bench.Bare();
        }
        const Sample cmd =
            bench.Fpcmd({QStringLiteral("articles"), QStringLiteral("read"), outPath}, outPath);
        const Sample start = bench.Fpcmd({QStringLiteral("74")}, QString());
        const bool roundOk = bare.ok && window.ok && cmd.ok && start.ok && bare.articles == count &&
                             window.articles == count && cmd.articles == count;
        if (!roundOk) {
            std::fprintf(stderr, "round %d failed: bare %d, window %d, fpcmd %d articles\n", r,
                         bare.articles, window.articles, cmd.articles);
            ok = false;
            break;
        }
        bareWall.push_back(bare.wall);
        bareCpu.push_back(bare.cpu);
        winWall.push_back(window.wall);
        winCpu.push_back(window.cpu);
        cmdWall.push_back(cmd.wall);
        cmdCpu.push_back(cmd.cpu);
        startWall.push_back(start.wall);
        startCpu.push_back(start.cpu);
    }
    sim.reset();
    if (!ok)
        return 1;

    // The same reads in this process, without the line: only the window's own work differs.
    SimEngine engine;
    engine.ClearArticles();
    for (int plu = 1; plu <= count; ++plu)
        engine.AddArticle(
            {plu, quint8(0xC0 + plu % 5), plu % 40 + 1, (plu % 997) * 100 + 25, 0,
             "\xC0rticle " + QByteArray::number(plu).rightJustified(6, '0') + ", 500 g pack"});
    Bench local(engine);
    std::vector<double> localBare, localWin;
    for (int r = 0; r < rounds; ++r) {
        const Sample bare = local.Bare();
        const Sample window = local.Window();
        if (!bare.ok || !window.ok || bare.articles != count || window.articles != count) {
            std::fprintf(stderr, "in-process round %d failed\n", r);
            return 1;
        }
        localBare.push_back(bare.cpu);
        localWin.push_back(window.cpu);
    }

    const double exchanges = count + 2; // 74, F, and one N per article (the last N ends it)
    const auto us = [&](double seconds) { return Fixed(seconds / count * 1e6, 1) + " us"; };
    const auto over = [](double value, double base) {
        return Fixed(base > 0 ? (value / base - 1.0) * 100.0 : 0.0, 1) + " %";
    };
    const double bw = Median(bareWall), bc = Median(bareCpu);
    const double ww = Median(winWall), wc = Median(winCpu);
    const double cw = Median(cmdWall), cc = Median(cmdCpu);
    const double sw = Median(startWall), sc = Median(startCpu);
    Print("    exchanges per read      " + QByteArray::number(qint64(exchanges)));
    Print("    bare link     wall " + us(bw) + " / article, CPU " + us(bc) + " / article  (" +
          Fixed(bw, 3) + " s in all)");
    Print("    window        wall " + us(ww) + " / article, CPU " + us(wc) + " / article  (" +
          Fixed(ww, 3) + " s)");
    Print("                  adds " + over(ww, bw) + " wall, " + over(wc, bc) + " CPU");
    Print("    fpcmd         wall " + us(cw) + " / article, CPU " + us(cc) + " / article  (" +
          Fixed(cw, 3) + " s with start-up and file)");
    Print("    fpcmd 74      start-up alone " + Fixed(sw * 1e3, 1) + " ms wall, " +
          Fixed(sc * 1e3, 1) + " ms CPU");
    Print("    fpcmd less start-up: wall " + us(cw - sw) + " / article (" + over(cw - sw, bw) +
          " over bare), CPU " + us(cc - sc) + " / article");
    const double lb = Median(localBare), lw = Median(localWin);
    Print("    in this process, no line: bare CPU " + us(lb) + " / article, window " + us(lw) +
          " / article");
    Print("    the window's own CPU " + us(lw - lb) +
          " / article = " + Fixed(bc > 0 ? (lw - lb) / bc * 100.0 : 0.0, 1) +
          " % of the bare link's CPU over the line");
    return 0;
}
