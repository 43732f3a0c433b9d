#pragma once

#include "base/prompts.h"

#include <QtGlobal>

#include <functional>

// Program-wide run control: the Cancel request of the main window's runs, and the one
// action guard that keeps a second printer action or table change from interleaving.
class RunControl {
public:
    bool CancelRequested = false;

    bool Busy() const { return busy_; }

private:
    friend class ActionGuard;
    bool busy_ = false;
};

// Held for the whole length of a handler that talks to the printer or changes the article
// table. When another action already holds it, Acquired() is false and the handler returns.
class ActionGuard {
public:
    explicit ActionGuard(RunControl& control) : control_(control), acquired_(!control.busy_) {
        if (acquired_)
            control_.busy_ = true;
    }
    // The same for a handler the user started: a refusal gives the short signal of a refused
    // action.
    ActionGuard(RunControl& control, Prompts& prompts) : ActionGuard(control) {
        if (!acquired_)
            prompts.Beep();
    }
    ~ActionGuard() {
        if (acquired_)
            control_.busy_ = false;
    }
    ActionGuard(const ActionGuard&) = delete;
    ActionGuard& operator=(const ActionGuard&) = delete;

    bool Acquired() const { return acquired_; }
    explicit operator bool() const { return acquired_; }

private:
    RunControl& control_;
    bool acquired_;
};

// How a long run reports its progress and learns that it should stop: the window or fpcmd
// hands one in; the run calls Progress after each step and stops between steps once Cancelled.
struct RunObserver {
    std::function<void(qint64 done)> progress; // may be empty
    const bool* cancel = nullptr;              // the flag a Cancel button sets; null: never

    void Progress(qint64 done) const {
        if (progress)
            progress(done);
    }
    bool Cancelled() const { return cancel && *cancel; }
};
