#pragma once

#include "base/prompts.h"

#include <QPointer>

class TPwdDialog;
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
    QString OpenPictureName(const FileDialogRequest& dialog,
                            const PictureResultPreview& result) override;
    void Beep() override;
    // Shows the password prompt created at start (see SetPasswordDialog).
    bool PasswordPrompt(OperatorState& state) override;

    // The program's one password prompt; until it is set, a prompt made for the question.
    void SetPasswordDialog(TPwdDialog* dialog);

private:
    QPointer<TPwdDialog> passwordDialog_;
};

// The window a prompt belongs over: the modal dialog in front, else the active window.
QWidget* PromptParent();
