#include "logo_dialog.h"

#include "logo_rows.h"
#include "logo_run.h"

#include "base/prompts.h"
#include "base/run_control.h"
#include "base/text_codec.h"
#include "link/printer_link.h"
#include "uikit/control_labels.h"
#include "uikit/ui_scale.h"
#include "uikit/window_kit.h"

#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

FileDialogRequest OpenPictDlg() {
    return {QStringLiteral("OpenPictDlg"), QStringLiteral("Open"),
            QStringLiteral("Bitmap files (*.bmp)"), QStringLiteral("BMP"), QStringLiteral(".")};
}

// What the picture dialog shows under a picture: its dots as the printer will get them.
bool ShowAsSent(const QString& fileName, QImage& shown) {
    const QImage picture = LoadLogoPicture(fileName);
    if (picture.isNull())
        return false;
    const LogoRows rows = BuildLogoRows(picture);
    shown = LogoAsSent(rows);
    shown.setText(QStringLiteral("Caption"),
                  QStringLiteral("As sent: %1 × %2 dots at the bottom of the %3 × %4 logo\n"
                                 "(white dots are 1 bits)")
                      .arg(rows.width * 8)
                      .arg(rows.Height())
                      .arg(LogoMaxDots)
                      .arg(LogoRowCount));
    return true;
}

} // namespace

TLogoDlg::TLogoDlg(PrinterLink& link, RunControl& run, Prompts& prompts, QWidget* parent)
    : QDialog(parent, FixedDialogFlags()), link_(link), run_(run), prompts_(prompts) {
    setObjectName("LogoDlg");
    setWindowTitle(QStringLiteral("Graphics Logo"));

    LoadBt = MakeButton("LoadBt", QStringLiteral("Load Logo"), this);
    LoadBt->setDefault(true);
    EnableBt = MakeButton("EnableBt", QStringLiteral("Enable Logo"), this);
    DisableBt = MakeButton("DisableBt", QStringLiteral("Disable Logo"), this);
    PwdBox = MakePasswordBox("PwdBox", LogoPasswordLength, PasswordCharactersAllowed, this);
    Label1 = MakeLabel("Label1", QStringLiteral("Password:"), PwdBox, this);
    LogoBar = new QProgressBar(this);
    LogoBar->setObjectName("LogoBar");
    LogoBar->setRange(0, LogoRowCount);
    LogoBar->setValue(0);
    LogoBar->setTextVisible(false);
    LogoBar->setAccessibleName(QStringLiteral("Rows sent"));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(Scaled(12), Scaled(12), Scaled(12), Scaled(12));
    grid->setHorizontalSpacing(Scaled(8));
    grid->setVerticalSpacing(Scaled(10));
    grid->addWidget(LoadBt, 0, 0);
    grid->addWidget(EnableBt, 0, 1);
    grid->addWidget(DisableBt, 0, 2);
    grid->addWidget(Label1, 1, 0, Qt::AlignRight);
    grid->addWidget(PwdBox, 1, 1, 1, 2);
    grid->addWidget(LogoBar, 2, 0, 1, 3);

    setTabOrder(LoadBt, EnableBt);
    setTabOrder(EnableBt, DisableBt);
    setTabOrder(DisableBt, PwdBox);

    connect(LoadBt, &QPushButton::clicked, this, &TLogoDlg::LoadBtClick);
    connect(EnableBt, &QPushButton::clicked, this, &TLogoDlg::EnableBtClick);
    connect(DisableBt, &QPushButton::clicked, this, &TLogoDlg::DisableBtClick);

    setFixedSize(QSize(Scaled(330), Scaled(116)).expandedTo(minimumSizeHint()));
}

void TLogoDlg::LoadBtClick() {
    ActionGuard guard(run_, prompts_);
    if (!guard)
        return;
    const QString name = prompts_.OpenPictureName(OpenPictDlg(), ShowAsSent);
    if (name.isEmpty())
        return;
    // Every picture row carries the password: one that would change the fields of the rows is
    // refused before anything is sent.
    if (const QString fault =
            PasswordFault(PwdBox->text(), LogoPasswordUse(), QStringLiteral("The password box"));
        !fault.isEmpty()) {
        prompts_.Error(fault + QStringLiteral(". Nothing was sent to the printer."));
        return;
    }
    LogoBar->setValue(0);
    LoadBt->setEnabled(false);

    // An unreadable picture sends nothing: no rows, and no "L1" that would switch on whatever
    // logo the printer held before.
    QString why;
    QImage picture = LoadLogoPicture(name, &why);
    if (picture.isNull()) {
        LoadBt->setEnabled(true);
        prompts_.ErrorWithDetail(
            QStringLiteral("Can't read the picture. Nothing was sent to the printer."),
            QStringLiteral("%1: %2.").arg(QDir::toNativeSeparators(name), why));
        return;
    }
    const LogoRows rows = BuildLogoRows(picture);
    picture = QImage();

    RunObserver observer;
    observer.progress = [this](qint64 rowsSent) { LogoBar->setValue(int(rowsSent)); };
    cancel_ = false;
    observer.cancel = &cancel_;
    uploading_ = true;
    // The password as it stands when the upload starts goes into every picture row.
    const LogoUploadResult result = UploadLogo(link_, rows, ToCp1251(PwdBox->text()), observer);
    uploading_ = false;
    LoadBt->setEnabled(true);
    const bool closing = closePending_;
    closePending_ = false;
    if (result.completed) {
        QDialog::done(QDialog::Accepted);
        return;
    }
    if (closing)
        QDialog::done(QDialog::Rejected);
    // The printer's logo is no longer the one it held: say so (the link has told of a failure).
    prompts_.Error(LogoUploadStopText(result));
}

void TLogoDlg::done(int result) {
    if (!uploading_) {
        QDialog::done(result);
        return;
    }
    StopUpload();
}

// Closing during an upload stops it after the row under way, and ends that row's wait when
// the printer has fallen silent; the dialog closes once the upload has returned.
void TLogoDlg::StopUpload() {
    cancel_ = true;
    closePending_ = true;
    link_.EndWait();
}

void TLogoDlg::closeEvent(QCloseEvent* event) {
    if (uploading_) {
        StopUpload();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TLogoDlg::EnableBtClick() {
    ActionGuard guard(run_, prompts_);
    if (!guard)
        return;
    SwitchLogo(link_, true);
    accept();
}

void TLogoDlg::DisableBtClick() {
    ActionGuard guard(run_, prompts_);
    if (!guard)
        return;
    SwitchLogo(link_, false);
    accept();
}
