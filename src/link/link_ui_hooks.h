#pragma once

#include <QString>

// How the link reaches the user: the app wires windows, fpcmd prints, tests record.
class LinkUiHooks {
public:
    virtual ~LinkUiHooks() = default;
    // Processes the pending window events once.
    virtual void ProcessEvents() = 0;
    // Enables or disables the Connect button for the length of a command.
    virtual void SetConnectEnabled(bool enabled) = 0;
    // A modal message titled "Error" with one OK button.
    virtual void ShowError(const QString& text) = 0;
    // The same message with a second part that says more: the device and the system's reason.
    // Hooks that have no place for it show the text alone.
    virtual void ShowErrorWithDetail(const QString& text, const QString& detail) {
        Q_UNUSED(detail);
        ShowError(text);
    }
    // Places the status dialog over the main window and shows it modally.
    virtual void ShowStatusDialog() = 0;
    // The port was closed by the link because the device vanished.
    virtual void PortLost() = 0;
};
