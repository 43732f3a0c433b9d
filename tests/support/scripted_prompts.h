#pragma once

#include "app/prompts.h"

#include <QStringList>
#include <QVector>

// Prompts answered from a script; every question asked is recorded as one line.
class ScriptedPrompts : public Prompts {
public:
    // Answers given in order; when a queue runs dry the answer is "cancel" / No.
    QStringList openNames;
    QStringList saveNames;
    QVector<bool> yesNoAnswers;

    // "Error: text", "AskYesNo: caption: text", "Open: filter", "Save: filter", "Beep".
    QStringList log;
    FileDialogRequest lastDialog;

    void Error(const QString& text) override { log << "Error: " + text; }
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
    void Beep() override { log << "Beep"; }
};
