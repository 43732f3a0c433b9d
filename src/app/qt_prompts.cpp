#include "qt_prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

QWidget* PromptParent() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

void QtPrompts::Error(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok,
                    PromptParent());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtPrompts::AskYesNo(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No,
                    PromptParent());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

QStringList FileDialogFilters(const FileDialogRequest& request) {
    QStringList filters;
    for (const QString& entry : request.filterText.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        // An entry without patterns in parentheses takes the listed patterns.
        if (entry.contains('(') || request.patterns.isEmpty())
            filters << entry;
        else
            filters << entry + QStringLiteral(" (") + request.patterns.join(' ') + ')';
    }
    if (filters.isEmpty() && !request.patterns.isEmpty())
        filters << request.patterns.join(' ');
    return filters;
}

namespace {

QString RunFileDialog(const FileDialogRequest& request, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(PromptParent(), request.caption, request.directory);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    // The open dialog takes a name that does not exist; the save dialog asks nothing itself,
    // its callers ask about overwriting.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (mode == QFileDialog::AcceptSave)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = FileDialogFilters(request);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.first());
    }
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

} // namespace

QString QtPrompts::OpenFileName(const FileDialogRequest& request) {
    return RunFileDialog(request, QFileDialog::AcceptOpen);
}

QString QtPrompts::SaveFileName(const FileDialogRequest& request) {
    return RunFileDialog(request, QFileDialog::AcceptSave);
}

void QtPrompts::Beep() {
    QApplication::beep();
}
