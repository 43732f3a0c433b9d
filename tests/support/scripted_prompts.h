#pragma once

#include "base/operator_state.h"
#include "base/prompts.h"

#include <QImage>
#include <QStringList>
#include <QVector>

// Prompts answered from a script; every question asked is recorded as one line.
class ScriptedPrompts : public Prompts {
public:
    // Answers given in order; when a queue runs dry the answer is "cancel" / No.
    QStringList openNames;
    QStringList saveNames;
    QStringList pictureNames;
    // What the picture dialog's result preview gave for the last picture chosen.
    bool pictureResultShown = false;
    QImage pictureResult;
    QVector<bool> yesNoAnswers;
    // Passwords typed into the password prompt; a null entry declines it (close box).
    QList<QByteArray> passwords;

    // "Error: text", "Error: text (detail)", "AskYesNo: caption: text", "Open: filter", "Save:
    // filter", "OpenPicture: filter", "Beep", "Password".
    QStringList log;
    FileDialogRequest lastDialog;

    void Error(const QString& text) override { log << "Error: " + text; }
    void ErrorWithDetail(const QString& text, const QString& detail) override {
        log << "Error: " + text + " (" + detail + ")";
    }
    bool AskYesNo(const QString& caption, const QString& text) override {
        log << "AskYesNo: " + caption + ": " + text;
        return yesNoAnswers.isEmpty() ? false : yesNoAnswers.takeFirst();
    }
    QString OpenFileName(const FileDialogRequest& dialog) override {
        lastDialog = dialog;
        log << "Open: " + dialog.filterText;
        return openNames.isEmpty() ? QString() : openNames.takeFirst();
    }
    QString SaveFileName(const FileDialogRequest& dialog) override {
        lastDialog = dialog;
        log << "Save: " + dialog.filterText;
        return saveNames.isEmpty() ? QString() : saveNames.takeFirst();
    }
    QString OpenPictureName(const FileDialogRequest& dialog,
                            const PictureResultPreview& result) override {
        lastDialog = dialog;
        log << "OpenPicture: " + dialog.filterText;
        const QString name = pictureNames.isEmpty() ? QString() : pictureNames.takeFirst();
        pictureResult = QImage();
        pictureResultShown = !name.isEmpty() && result && result(name, pictureResult);
        return name;
    }
    void Beep() override { log << "Beep"; }
    bool PasswordPrompt(OperatorState& state) override {
        log << "Password";
        state.DialogAccepted = false;
        state.EnteredPassword.clear();
        if (passwords.isEmpty() || passwords.first().isNull()) {
            if (!passwords.isEmpty())
                passwords.removeFirst();
            return false;
        }
        state.EnteredPassword = passwords.takeFirst();
        state.DialogAccepted = true;
        return true;
    }
};
