#pragma once

#include "base/frame_codec.h"
#include "base/run_control.h"
#include "printer_link.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

// Finding the printer: on each port, at each line speed, one status request.

// The speeds tried, in order: the one fptest starts with, then the others from the fastest.
inline constexpr std::array<qint32, 4> ProbeSpeeds = {19200, 115200, 57600, 9600};

// One attempt, no pause, and a time-out of 300 ms: a printer answers a status request within
// milliseconds, its 17-byte answer takes about 18 ms on the line at 9600 bit/s, and a USB
// adapter holds received bytes for up to its latency timer (16 ms by default) before passing
// them on; 300 ms leaves room for a slow adapter and a loaded machine while a port with no
// printer costs 1.2 s for its four speeds.
inline constexpr LinkTimings ProbeTimings{300, 0, 1};

// How the probe of one port ended.
struct PortProbe {
    QString device;
    QString openError;         // why it could not be opened; empty when it opened
    QList<qint32> speedsTried; // the speeds a request went out at, in order
    qint32 speed = 0;          // the speed the printer answered at; 0: no answer
    Frame::Status status{};    // the status bytes of its answer

    bool Answered() const { return speed != 0; }
};

struct ProbeResult {
    QList<PortProbe> ports; // in the order probed
    bool cancelled = false;

    // The first port where a printer answered; null when none did.
    const PortProbe* Found() const;
};

// Probes the devices in order through the channel (closed; left closed), quietly: no message
// and no status dialog. Stops at the first answer unless `all`. A device that cannot be
// opened is recorded with its reason and skipped. Progress counts the requests sent, of
// devices.size() * ProbeSpeeds.size(); a cancel is taken between requests. portDone is told of
// each port as its probe ends.
ProbeResult ProbePorts(SerialChannel& channel, LinkClock& clock, const QStringList& devices,
                       bool all, const RunObserver& observer,
                       const std::function<void(const PortProbe&)>& portDone = {});
