#pragma once

// What the benchmarks share: the link's user and the CPU time of the process.

#include "link/link_ui_hooks.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <cstdio>
#include <sys/resource.h>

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
