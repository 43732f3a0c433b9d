/*
 * Asks the user through modal dialogs, each placed over the window that PromptParent finds at the
 * moment of the call. Calls that show a dialog block until it closes, and a cancelled file dialog
 * comes back as an empty string. Plain open and save share one helper and differ only by accept
 * mode. The picture dialog is built separately, because it carries a preview panel that is redrawn
 * each time the highlighted file changes. The password prompt uses a dialog set from outside if
 * there is one, and a temporary one otherwise.
 */
#include "qt_prompts.h"

#include "base/operator_state.h"
#include "sales/password_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QImageReader>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QVBoxLayout>

QWidget* PromptParent() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    // Null when no window of the program is active; the prompt then opens as a window without a
    // parent.
    return QApplication::activeWindow();
}

void QtPrompts::Error(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok,
                    PromptParent());
    // The default format guesses from the content, so a text that happens to look like HTML would
    // be rendered as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void QtPrompts::ErrorWithDetail(const QString& text, const QString& detail) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok,
                    PromptParent());
    box.setTextFormat(Qt::PlainText);
    // Qt creates the informative label only when a text that is not empty is set, so this must
    // come before the lookup below. The lookup goes by Qt's internal object name and may find
    // nothing; the box is then shown all the same.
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
    // Enter answers Yes. Escape or closing the box counts as No, the only button with a rejecting
    // role, and so gives false.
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
    // Added to a name typed without a suffix: with "txt", the name "log" becomes "log.txt". An
    // empty suffix adds nothing.
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

} // namespace

namespace {

// The picture dialog's preview beside the file list: the highlighted picture, fitted into the
// box, and under it what the caller makes of it.
class PicturePreviewPanel : public QWidget {
public:
    static constexpr int BoxWidth = 432;
    static constexpr int BoxHeight = 160;

    // The labels are children of the panel and are freed with it. Without a result callback the
    // lower view and its caption are not built and their pointers stay null, which Show has to
    // respect.
    PicturePreviewPanel(const PictureResultPreview& result, QWidget* parent)
        : QWidget(parent), result_(result) {
        setObjectName("PicturePreview");
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(8, 0, 0, 0);
        picture_ = AddView(column, "PreviewPicture", BoxHeight);
        pictureCaption_ = AddCaption(column, "PreviewPictureCaption");
        if (result_) {
            column->addSpacing(8);
            // The result picture is shown unscaled, so this view has room for 432 × 96 pixels of
            // it.
            shown_ = AddView(column, "PreviewResult", 96);
            shownCaption_ = AddCaption(column, "PreviewResultCaption");
        }
        column->addStretch(1);
        // Starts in the "No picture" state until the dialog reports a highlighted entry. The
        // labels must exist by now, since Show writes to them.
        Show(QString());
    }

    void Show(const QString& fileName) {
        QImage picture;
        // The dialog also reports folders; they fail this test and count as no picture. A file
        // that cannot be decoded gives a null image and ends the same way.
        if (!fileName.isEmpty() && QFileInfo(fileName).isFile())
            picture = QImageReader(fileName).read();
        if (picture.isNull()) {
            picture_->setPixmap(QPixmap());
            picture_->setText(QStringLiteral("No picture"));
            pictureCaption_->clear();
        } else {
            QPixmap pixmap = QPixmap::fromImage(picture);
            // Only larger pictures are scaled; smaller ones keep their size. A 1000 × 500 picture
            // becomes 320 × 160, because the height ratio 160/500 is smaller than the width ratio
            // 432/1000.
            if (pixmap.width() > BoxWidth || pixmap.height() > BoxHeight)
                pixmap = pixmap.scaled(BoxWidth, BoxHeight, Qt::KeepAspectRatio,
                                       Qt::SmoothTransformation);
            picture_->setPixmap(pixmap);
            // This is the size of the picture as read, not of the scaled pixmap: the 1000 × 500
            // example is captioned with those numbers.
            pictureCaption_->setText(
                QStringLiteral("%1 × %2 pixels").arg(picture.width()).arg(picture.height()));
        }
        if (!result_)
            return;
        QImage shown;
        // The callback gets the file name, not the decoded picture. It must both return true and
        // leave an image in shown; otherwise the lower view is emptied, so that no result of an
        // earlier file stays visible.
        if (!picture.isNull() && result_(fileName, shown) && !shown.isNull()) {
            shown_->setPixmap(QPixmap::fromImage(shown));
            // The caption travels inside the image as its text entry "Caption"; an image without
            // that entry gets an empty caption.
            shownCaption_->setText(shown.text(QStringLiteral("Caption")));
        } else {
            shown_->setPixmap(QPixmap());
            shown_->clear();
            shownCaption_->clear();
        }
    }

private:
    QLabel* AddView(QVBoxLayout* column, const char* name, int height) {
        auto* view = new QLabel(this);
        view->setObjectName(name);
        view->setAlignment(Qt::AlignCenter);
        view->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        // The frame is added on both sides so that the inner area is exactly BoxWidth by height: a
        // frame 1 pixel wide gives 434 pixels across. The frame style is set first because
        // frameWidth depends on it.
        view->setFixedSize(BoxWidth + 2 * view->frameWidth(), height + 2 * view->frameWidth());
        column->addWidget(view);
        return view;
    }
    QLabel* AddCaption(QVBoxLayout* column, const char* name) {
        auto* caption = new QLabel(this);
        caption->setObjectName(name);
        caption->setTextFormat(Qt::PlainText);
        column->addWidget(caption);
        return caption;
    }

    PictureResultPreview result_;
    QLabel* picture_ = nullptr;
    QLabel* pictureCaption_ = nullptr;
    QLabel* shown_ = nullptr;
    QLabel* shownCaption_ = nullptr;
};

} // namespace

QString QtPrompts::OpenPictureName(const FileDialogRequest& request,
                                   const PictureResultPreview& result) {
    QFileDialog dialog(PromptParent(), request.caption, request.directory);
    dialog.setObjectName(request.objectName);
    // The preview goes into the grid layout of Qt's own widget dialog, which a native dialog would
    // not show.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!request.filterText.isEmpty())
        dialog.setNameFilter(request.filterText);
    dialog.setDefaultSuffix(request.defaultSuffix);
    auto* preview = new PicturePreviewPanel(result, &dialog);
    // Puts the preview in a new last column that spans all the rows the dialog already has.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview,
                     [preview](const QString& path) { preview->Show(path); });
    // Room for the file list beside the preview.
    dialog.resize(dialog.sizeHint().expandedTo(QSize(preview->sizeHint().width() + 480, 440)));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

QString QtPrompts::OpenFileName(const FileDialogRequest& request) {
    return RunFileDialog(request, QFileDialog::AcceptOpen);
}

QString QtPrompts::SaveFileName(const FileDialogRequest& request) {
    return RunFileDialog(request, QFileDialog::AcceptSave);
}

void QtPrompts::Beep() {
    QApplication::beep();
}

// The dialog is not owned here. The QPointer becomes null when the dialog is destroyed, and
// PasswordPrompt then falls back to a temporary one.
void QtPrompts::SetPasswordDialog(TPwdDialog* dialog) {
    passwordDialog_ = dialog;
}

bool QtPrompts::PasswordPrompt(OperatorState& state) {
    if (passwordDialog_)
        return passwordDialog_->Execute(state);
    TPwdDialog dialog(state, PromptParent());
    return dialog.Execute(state);
}
