/*
 * Builds the About dialog and keeps its settings line current. The constructor creates the widgets
 * and layouts, all owned by the dialog, and ends with ShowSettingsFile, which fills in the
 * settings line and fixes the window's size around it. Each time the program shows the dialog,
 * showEvent repeats that step, because the settings file may have appeared or gone since the last
 * time.
 */
#include "about_dialog.h"

#include "app_look.h"

#include "base/program_version.h"
#include "uikit/ui_scale.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The license as the program carries it (the LICENSE file, built in), its paragraphs in one
// line each so that the box wraps them at its width.
QString LicenseText() {
    QFile file(QStringLiteral(":/LICENSE"));
    // If the built-in file can't be opened, the box still names the license.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("MIT License");
    // A blank line separates paragraphs. Trimming first keeps the file's final newline from
    // turning into a trailing space below.
    QStringList paragraphs =
        QString::fromUtf8(file.readAll()).trimmed().split(QStringLiteral("\n\n"));
    // Single newlines inside a paragraph are only the file's own wrapping, so they become spaces.
    for (QString& paragraph : paragraphs)
        paragraph.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return paragraphs.join(QStringLiteral("\n\n"));
}

} // namespace

// CustomizeWindowHint turns off the default title bar buttons, so the hints after it name the ones
// wanted: the title, the system menu and the close box.
TAboutDlg::TAboutDlg(const QString& settingsFile, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      settingsFile_(settingsFile) {
    setObjectName("AboutDlg");
    setWindowTitle(QStringLiteral("About fptest"));

    iconLbl_ = new QLabel(this);
    iconLbl_->setObjectName("IconLbl");
    iconLbl_->setPixmap(AppIcon().pixmap(Scaled(80)));
    iconLbl_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    titleLbl_ = new QLabel(QStringLiteral("fptest ") + QLatin1String(ProgramVersion()), this);
    titleLbl_->setObjectName("TitleLbl");
    QFont titleFont = titleLbl_->font();
    // A font is sized either in pixels or in points, and pixelSize() is -1 for one set in points,
    // so the size is enlarged in the unit in use. In pixels the division drops the fraction: 11
    // becomes 16.
    if (titleFont.pixelSize() > 0)
        titleFont.setPixelSize(titleFont.pixelSize() * 3 / 2);
    else
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    titleLbl_->setFont(titleFont);

    infoLbl_ = new QLabel(this);
    infoLbl_->setObjectName("InfoLbl");
    infoLbl_->setTextFormat(Qt::PlainText);
    infoLbl_->setText(
        QStringLiteral("A service and test utility for a fiscal receipt printer on a serial line.\n"
                       "Qt %1 (built with Qt %2)\n"
                       "Copyright (c) 2026 The fptest developers, MIT License")
            .arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR)));

    settingsLbl_ = new QLabel(this);
    settingsLbl_->setObjectName("SettingsLbl");
    // Plain text keeps a path with characters such as & or < from being read as markup.
    settingsLbl_->setTextFormat(Qt::PlainText);
    // Lets the user select the path with the mouse and copy it.
    settingsLbl_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    licenseBox_ = new QPlainTextEdit(LicenseText(), this);
    licenseBox_->setObjectName("LicenseBox");
    licenseBox_->setAccessibleName(QStringLiteral("License"));
    licenseBox_->setReadOnly(true);
    // No wider than the main window; a third of the license in sight.
    licenseBox_->setFixedSize(Scaled(600),
                              licenseBox_->fontMetrics().lineSpacing() * 9 + Scaled(12));

    closeBt_ = new QPushButton(QStringLiteral("Close"), this);
    closeBt_->setObjectName("CloseBt");
    closeBt_->setDefault(true);
    connect(closeBt_, &QPushButton::clicked, this, &QDialog::accept);

    auto* text = new QVBoxLayout;
    text->setSpacing(Scaled(8));
    text->addWidget(titleLbl_);
    text->addWidget(infoLbl_);
    text->addWidget(settingsLbl_);
    auto* head = new QHBoxLayout;
    head->setSpacing(Scaled(16));
    // The icon keeps its own width and the text column takes the rest.
    head->addWidget(iconLbl_, 0, Qt::AlignTop);
    head->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(closeBt_);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(Scaled(16), Scaled(16), Scaled(16), Scaled(12));
    all->setSpacing(Scaled(12));
    all->addLayout(head);
    all->addWidget(licenseBox_);
    all->addLayout(buttons);

    // Tab goes from Close to the license box, although the box was created first and stands above
    // the button.
    setTabOrder(closeBt_, licenseBox_);
    // Has to come after the layouts are filled, since it fixes the window to the size they ask
    // for.
    ShowSettingsFile();
}

void TAboutDlg::ShowSettingsFile() {
    // A directory of that name counts as not there, because isFile() accepts only files.
    const bool present = QFileInfo(settingsFile_).isFile();
    settingsLbl_->setText(QStringLiteral("Settings file:\n") + settingsFile_ +
                          (present ? QString() : QStringLiteral("\n(not there: defaults in use)")));
    // The line about defaults comes and goes, which changes the height needed, so the fixed size
    // is taken anew from the layout each time.
    setFixedSize(sizeHint());
}

void TAboutDlg::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; those leave the text and the focus as they are.
    if (!event->spontaneous()) {
        ShowSettingsFile();
        // The dialog object is reused, so without this the focus could still be in the license box
        // from the previous showing.
        closeBt_->setFocus();
    }
    QDialog::showEvent(event);
}
