#include "qt_prompts.h"

#include "base/operator_state.h"
#include "sales/password_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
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

void QtPrompts::ErrorWithDetail(const QString& text, const QString& detail) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok,
                    PromptParent());
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(detail);
    // Device names and system texts are shown as they are, never read as markup.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtPrompts::AskYesNo(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No,
                    PromptParent());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

namespace {

QString RunFileDialog(const FileDialogRequest& request, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(PromptParent(), request.caption, request.directory);
    dialog.setObjectName(request.objectName);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    // The open dialog takes a name that does not exist; the save dialog asks nothing itself,
    // its callers ask about overwriting.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (mode == QFileDialog::AcceptSave)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // The first entry of the filter is in use. Qt's own dialog matches its patterns in any case.
    if (!request.filterText.isEmpty())
        dialog.setNameFilter(request.filterText);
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

void QtPrompts::SetPasswordDialog(TPwdDialog* dialog) {
    passwordDialog_ = dialog;
}

bool QtPrompts::PasswordPrompt(OperatorState& state) {
    if (passwordDialog_)
        return passwordDialog_->Execute(state);
    TPwdDialog dialog(state, PromptParent());
    return dialog.Execute(state);
}
