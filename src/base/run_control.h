#pragma once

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
