#pragma once

#include <QtGlobal>

// Steady time for the receive time-out and the fixed pauses. Tests use a virtual one.
class LinkClock {
public:
    virtual ~LinkClock() = default;
    // Milliseconds on a steady clock; only differences matter.
    virtual qint64 NowMs() = 0;
    // Microseconds on the same clock (the link's trace stamps its frames with it).
    virtual qint64 NowUs() { return NowMs() * 1000; }
    // A fixed pause; processes no window events.
    virtual void SleepMs(qint64 ms) = 0;
};

// The real clock: std::chrono::steady_clock for now, a thread sleep for pauses.
class SteadyClock final : public LinkClock {
public:
    SteadyClock();
    qint64 NowMs() override;
    qint64 NowUs() override;
    void SleepMs(qint64 ms) override;

private:
    qint64 startNs_;
};

// Time that moves only when told to: pauses and waits advance it at once.
class VirtualClock final : public LinkClock {
public:
    qint64 NowMs() override { return now_; }
    void SleepMs(qint64 ms) override {
        now_ += ms;
        slept_ += ms;
    }
    void Advance(qint64 ms) { now_ += ms; }
    void AdvanceTo(qint64 t) {
        if (t > now_)
            now_ = t;
    }
    // Total of the fixed pauses taken so far.
    qint64 SleptMs() const { return slept_; }

private:
    qint64 now_ = 0;
    qint64 slept_ = 0;
};
