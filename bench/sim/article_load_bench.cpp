// article_load_bench: what fpsim's --articles costs for a large article file. A file of about
// 4 MB with its PLUs in zig-zag order (high and low by turns) is read into the printer's article
// list; it prints the wall time, the CPU time and the peak memory of the process.
//
//   article_load_bench [MEGABYTES]

#include "bench_support.h"
#include "sim/sim_articles.h"
#include "sim/sim_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {
long PeakMemoryKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const qint64 megabytes = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 4;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.ART"));
    QFile file(path);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly)) {
        std::fputs("article_load_bench: cannot write the article file\n", stderr);
        return 1;
    }
    // Written in pieces, so that the file's text does not count in the peak memory.
    QByteArray text;
    int lines = 0;
    for (qint64 written = 0; written < megabytes * 1000000; ++lines) {
        const int plu = lines % 2 ? 99999999 - lines : lines + 1;
        text += QByteArray::number(plu) + ",1,1.00,1,Article " + QByteArray::number(lines) + "\r\n";
        if (text.size() >= 65536) {
            written += file.write(text);
            text.clear();
        }
    }
    file.write(text);
    file.close();
    const long peakBefore = PeakMemoryKb();

    const double cpuBefore = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QVector<SimArticle> articles;
    QString why;
    int leftOut = 0;
    if (!LoadSimArticles(path, articles, &why, &leftOut)) {
        std::fputs(qPrintable("article_load_bench: " + why + '\n'), stderr);
        return 1;
    }
    SimEngine engine;
    engine.ClearArticles();
    for (const SimArticle& a : articles)
        engine.AddArticle(a);
    const double seconds = wall.nsecsElapsed() / 1e9;
    const double cpu = CpuSeconds() - cpuBefore;

    const QByteArray line = QByteArray::number(megabytes) + " MB, " + QByteArray::number(lines) +
                            " lines: " + QByteArray::number(engine.Articles().size()) +
                            " articles held, " + QByteArray::number(leftOut) + " left out; wall " +
                            Fixed(seconds, 3) + " s, CPU " + Fixed(cpu, 3) +
                            " s, peak memory grew by " +
                            QByteArray::number((PeakMemoryKb() - peakBefore) / 1024) + " MB\n";
    std::fputs(line.constData(), stdout);
    return 0;
}
