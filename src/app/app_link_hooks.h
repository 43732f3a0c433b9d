#pragma once

#include "link/link_ui_hooks.h"

class AppWindows;
class Prompts;
class QWidget;

// The link's hooks in the windowed program.
class AppLinkHooks final : public LinkUiHooks {
public:
    explicit AppLinkHooks(Prompts& prompts);
    // The windows the hooks act on; null detaches them (the windows are going away).
    void Attach(AppWindows* windows) { windows_ = windows; }

    void ProcessEvents() override;
    void SetConnectEnabled(bool enabled) override;
    void ShowError(const QString& text) override;
    // The detail goes under the message, as its informative text.
    void ShowErrorWithDetail(const QString& text, const QString& detail) override;
    // Places the status dialog over the main window's client area, then shows it modally.
    void ShowStatusDialog() override;
    void PortLost() override;

private:
    Prompts& prompts_;
    AppWindows* windows_ = nullptr;
};

// Moves a dialog over the main window: centred across its client area, a quarter of the
// free height down.
void PlaceDialog(QWidget& dialog, const AppWindows& windows);
