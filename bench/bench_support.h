#pragma once

// What the benchmarks share: the link's user, an absent user of the windows, the CPU time of the
// process. fpsim is started through the test kit (support/fpsim_process.h), the link on its
// device is support/device_link.h's DeviceLinkOf<BenchHooks>.

#include "base/prompts.h"
#include "link/link_trace.h"
#include "link/link_ui_hooks.h"
#include "link/printer_link.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

// The link's user is absent: pending events are processed as the window would, and the link's
// messages go to standard error, one a line.
class BenchHooks final : public LinkUiHooks {
public:
    void ProcessEvents() override { QCoreApplication::processEvents(); }
    void SetConnectEnabled(bool) override {}
    void ShowError(const QString& text) override {
        const QByteArray line = "link: " + text.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    }
    void ShowStatusDialog() override {}
    void PortLost() override {}
};

// Nobody answers the windows: no question is asked unless something fails, and then the text goes
// to standard error.
class BenchPrompts final : public Prompts {
public:
    void Error(const QString& text) override {
        const QByteArray line = "prompt: " + text.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    }
    bool AskYesNo(const QString&, const QString&) override { return false; }
    QString OpenFileName(const FileDialogRequest&) override { return {}; }
    QString SaveFileName(const FileDialogRequest&) override { return {}; }
    QString OpenPictureName(const FileDialogRequest&, const PictureResultPreview&) override {
        return {};
    }
    void Beep() override {}
    bool PasswordPrompt(OperatorState&) override { return false; }
};

// User and system CPU time of this process so far, in seconds.
inline double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A number with a decimal point and the given decimals, whatever the locale.
inline QByteArray Fixed(double value, int decimals) {
    return QByteArray::number(value, 'f', decimals);
}

// CPU seconds used so far by another process (from /proc), -1 when unknown.
inline double ProcessCpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    // Fields 14 and 15 of the file (utime, stime), counted after the command name.
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// One line of figures on standard output, at once.
inline void Print(const QByteArray& line) {
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// By how much `part` exceeds `whole`, in per cent with two decimals: "12.34 %".
inline QByteArray Percent(double part, double whole) {
    return Fixed(whole > 0 ? (part / whole - 1.0) * 100.0 : 0.0, 2) + " %";
}

// The windows of a benchmark are drawn offscreen unless a platform is chosen.
inline void OffscreenUnlessSet() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// CPU time as a share of the wall time, in per cent.
inline double Share(double cpuSeconds, double wallSeconds) {
    return wallSeconds > 0 ? cpuSeconds / wallSeconds * 100.0 : 0.0;
}

inline double PerExchangeUs(double cpuSeconds, qint64 exchanges) {
    return exchanges > 0 ? cpuSeconds / double(exchanges) * 1e6 : 0.0;
}

// fpsim's arguments for a mix of every line fault it knows, each kind drawn alike, `rate` the
// share of answers spoilt in all. Late answers come after the link's time-out, within its pause.
inline QStringList FaultMixArgs(double rate) {
    const char* const kinds[] = {"silence", "garbage",  "badbcc",     "badseq", "badcmd",
                                 "dup",     "truncate", "delay=3300", "tail"};
    QStringList args;
    for (const char* kind : kinds)
        args << QStringLiteral("--fault")
             << QStringLiteral("%1@%2").arg(QLatin1String(kind)).arg(rate / std::size(kinds));
    return args;
}

// The attempts the link lost, and what they cost in waits: a time-out and the pause after it,
// or the pause after a rejected answer; and the stale answers it passed over.
class LostAttempts final : public LinkTraceListener {
public:
    int timedOut = 0;
    int rejected = 0;
    int stale = 0;
    void Record(const TraceEntry& entry) override {
        timedOut += entry.outcome == TraceEntry::Outcome::TimedOut ? 1 : 0;
        rejected += entry.outcome == TraceEntry::Outcome::Rejected ? 1 : 0;
        stale += entry.outcome == TraceEntry::Outcome::Stale ? 1 : 0;
    }
    double WaitSeconds() const {
        return (double(timedOut) *
                    double(PrinterLink::ResponseTimeoutMs + PrinterLink::RetryPauseMs) +
                double(rejected) * double(PrinterLink::RetryPauseMs)) /
               1000.0;
    }
    QByteArray Text() const {
        return QByteArray::number(timedOut + rejected) + " attempts lost (" +
               QByteArray::number(timedOut) + " time-outs, " + QByteArray::number(rejected) +
               " rejected), " + QByteArray::number(stale) + " stale answers passed over";
    }
};
