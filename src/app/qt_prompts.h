#pragma once

#include "base/prompts.h"

class QWidget;

// The real prompts: message boxes and Qt's own (non-native) file dialogs, over the window
// that is active when they are asked.
class QtPrompts final : public Prompts {
public:
    void Error(const QString& text) override;
    void ErrorWithDetail(const QString& text, const QString& detail) override;
    bool AskYesNo(const QString& caption, const QString& text) override;
    QString OpenFileName(const FileDialogRequest& dialog) override;
    QString SaveFileName(const FileDialogRequest& dialog) override;
    void Beep() override;
    bool PasswordPrompt(OperatorState& state) override;
};

// The window a prompt belongs over: the modal dialog in front, else the active window.
QWidget* PromptParent();
