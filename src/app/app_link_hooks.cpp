/*
 * Passes what the link asks of the user interface on to the prompts and windows. Hooks that need a
 * window do nothing while none is attached, so the link can call them before the windows exist or
 * after they are detached.
 */
#include "app_link_hooks.h"

#include "app_context.h"
#include "base/prompts.h"
#include "main_window.h"

#include "link/status_dialog.h"
#include "uikit/place_dialog.h"

#include <QCoreApplication>

AppLinkHooks::AppLinkHooks(Prompts& prompts) : prompts_(prompts) {}

void AppLinkHooks::ProcessEvents() {
    QCoreApplication::processEvents();
}

void AppLinkHooks::SetConnectEnabled(bool enabled) {
    // The sense is reversed: connecting is disabled exactly while a command is in flight.
    if (windows_ && windows_->Form1)
        windows_->Form1->SetCommandInFlight(!enabled);
}

void AppLinkHooks::ShowError(const QString& text) {
    prompts_.Error(text);
}

void AppLinkHooks::ShowErrorWithDetail(const QString& text, const QString& detail) {
    prompts_.ErrorWithDetail(text, detail);
}

void AppLinkHooks::ShowStatusDialog() {
    if (!windows_ || !windows_->StatusDlg)
        return;
    // Placement comes first because exec() returns only after the dialog is closed.
    PlaceDialog(*windows_->StatusDlg, *windows_);
    windows_->StatusDlg->exec();
}

void AppLinkHooks::PortLost() {
    if (windows_ && windows_->Form1)
        windows_->Form1->PortLost();
}

void PlaceDialog(QWidget& dialog, const AppWindows& windows) {
    if (!windows.Form1)
        return;
    const QRect client = windows.Form1->ClientRectOnScreen();
    dialog.move(
        PlaceDialogPosition(client.topLeft(), client.size(), dialog.frameGeometry().size()));
}
