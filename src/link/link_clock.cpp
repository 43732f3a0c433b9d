/*
 * Gives time counted from the construction of the clock and turns a pause into a thread sleep.
 */
#include "link_clock.h"

#include <chrono>
#include <thread>

namespace {
qint64 SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

SteadyClock::SteadyClock() : startNs_(SteadyNs()) {}

qint64 SteadyClock::NowMs() {
    return (SteadyNs() - startNs_) / 1000000;
}

// Overridden because the base version yields whole milliseconds only: 1999999 ns give 1999 here
// and 1000 there.
qint64 SteadyClock::NowUs() {
    return (SteadyNs() - startNs_) / 1000;
}

void SteadyClock::SleepMs(qint64 ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
