#include "app_look.h"

#include <QApplication>
#include <QFont>
#include <QIcon>

QIcon AppIcon() {
    // The icon's PNG sizes, rendered from data/icons/io.github.fptest.fptest.svg and built in:
    // a window icon needs no SVG support at run time.
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(
            QStringLiteral(":/data/icons/hicolor/%1x%1/apps/io.github.fptest.fptest.png").arg(size),
            QSize(size, size));
    }
    return icon;
}

void ApplyAppLook(QApplication& app) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    app.setFont(font);
    app.setWindowIcon(AppIcon());
}
