#pragma once

#include <QString>

#include <functional>

class QImage;
struct OperatorState;

// What the picture dialog shows under the preview of a file besides the picture itself (e.g. the
// picture as the printer will get it): fills `shown` and returns true, or false for nothing.
using PictureResultPreview = std::function<bool(const QString& fileName, QImage& shown)>;

// What a file dialog shows: a caption, its filter, a default suffix, a start folder.
struct FileDialogRequest {
    QString objectName; // the dialog's name, e.g. "OpenFileDlg"
    QString caption;
    // The filter as shown, e.g. "Articles data (*.art)"; entries are separated by ";;". The
    // patterns in parentheses match names in any case (*.art matches NAME.ART as well).
    QString filterText;
    QString defaultSuffix; // added to a name typed without an extension, e.g. "ART"
    QString directory;     // initial folder, e.g. "."
};

// Every question the program asks a person. The app shows real dialogs; tests answer from a
// script. Texts are shown exactly as given.
class Prompts {
public:
    virtual ~Prompts() = default;
    // Modal message titled "Error" with one OK button.
    virtual void Error(const QString& text) = 0;
    // The same message with a second, informative text under it; by default the text alone.
    virtual void ErrorWithDetail(const QString& text, const QString& detail) {
        Q_UNUSED(detail);
        Error(text);
    }
    // Modal question with Yes and No and no icon; true only for Yes.
    virtual bool AskYesNo(const QString& caption, const QString& text) = 0;
    // The chosen file, or an empty text when cancelled.
    virtual QString OpenFileName(const FileDialogRequest& dialog) = 0;
    virtual QString SaveFileName(const FileDialogRequest& dialog) = 0;
    // A file-open dialog with a preview of the highlighted picture and, when `result` is given,
    // of what it gives. The chosen file, or an empty text when cancelled.
    virtual QString OpenPictureName(const FileDialogRequest& dialog,
                                    const PictureResultPreview& result) = 0;
    // A short signal that an action was refused (another one is under way).
    virtual void Beep() = 0;
    // The password prompt: empties state.EnteredPassword and clears state.DialogAccepted, then
    // asks; OK sets EnteredPassword to the typed text and DialogAccepted to true. Returns
    // DialogAccepted.
    virtual bool PasswordPrompt(OperatorState& state) = 0;
};
