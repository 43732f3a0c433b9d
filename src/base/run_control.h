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

    // A Cancel press (or a close of the main window): sets CancelRequested and does what the
    // run under way asked for beyond it (typically ending the link's wait in flight, so that a
    // silent printer does not hold the run for its attempts).
    void Cancel() {
        CancelRequested = true;
        if (cancelAction_)
            cancelAction_();
    }

private:
    friend class ActionGuard;
    friend class CancelAction;
    bool busy_ = false;
    std::function<void()> cancelAction_;
};

// What a Cancel press does for the length of a run, beyond setting CancelRequested.
class CancelAction {
public:
    CancelAction(RunControl& control, std::function<void()> action) : control_(control) {
        control_.cancelAction_ = std::move(action);
    }
    ~CancelAction() { control_.cancelAction_ = nullptr; }
    CancelAction(const CancelAction&) = delete;
    CancelAction& operator=(const CancelAction&) = delete;

private:
    RunControl& control_;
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
