#pragma once

#include "link/link_ui_hooks.h"

#include <QStringList>
#include <functional>

// Link hooks that record what the user would have seen.
class RecordingHooks : public LinkUiHooks {
public:
    QStringList errors;    // texts of the "Error" messages
    QStringList details;   // the second parts of the messages that have one
    int statusDialogs = 0; // times the status dialog was shown
    int portLost = 0;      // times the link reported a vanished device
    bool connectEnabled = true;
    int connectDisabledCount = 0;
    int processEventsCalls = 0;
    // Runs inside ProcessEvents (to simulate a click arriving during a command).
    std::function<void()> onProcessEvents;

    void ProcessEvents() override {
        ++processEventsCalls;
        if (onProcessEvents)
            onProcessEvents();
    }
    void SetConnectEnabled(bool enabled) override {
        connectEnabled = enabled;
        if (!enabled)
            ++connectDisabledCount;
    }
    void ShowError(const QString& text) override { errors << text; }
    void ShowErrorWithDetail(const QString& text, const QString& detail) override {
        errors << text;
        details << detail;
    }
    void ShowStatusDialog() override { ++statusDialogs; }
    void PortLost() override { ++portLost; }
};
