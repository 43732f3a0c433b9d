#pragma once

#include <QtGlobal>
#include <csignal>

class FrameLog;
class PseudoTerminal;
class SimEngine;

// Nanoseconds on the monotonic clock.
qint64 MonotonicNs();

// SIGINT, SIGTERM and SIGHUP ask fpsim to stop. They are blocked from set-up on and taken only
// inside the loop's wait, so none is missed between two waits; set them up before the device
// link is placed, so that a stop that comes early still removes it.
class StopSignals {
public:
    StopSignals();
    // The signal mask to wait with: the stop signals let through.
    const sigset_t& WaitMask() const { return waitMask_; }
    static bool Requested();

private:
    sigset_t waitMask_;
};

// One thread, one poll loop until a stop signal: host bytes go into the engine as they arrive,
// answer bytes leave when they are due, and a host's leftovers are dropped when the last host
// closes the device.
void RunLoop(SimEngine& engine, PseudoTerminal& terminal, FrameLog& log, const StopSignals& stop);
