#include "app_look.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace {

// A small receipt printer: a grey body with a paper slip coming out of its top.
QPixmap DrawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    // paper
    p.setPen(QPen(QColor(90, 90, 90), 0.8));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 2, 14, 16));
    p.setPen(QPen(QColor(60, 60, 160), 1.2));
    for (int y = 6; y <= 14; y += 3)
        p.drawLine(QPointF(11.5, y), QPointF(20.5, y));
    // body
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(110, 120, 135));
    p.drawRoundedRect(QRectF(3, 15, 26, 14), 3, 3);
    p.setBrush(QColor(30, 30, 30));
    p.drawRect(QRectF(7, 15, 18, 2.5));
    // status lamp
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 255, 0));
    p.drawEllipse(QPointF(24, 24), 2, 2);
    return pixmap;
}

} // namespace

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(DrawIcon(size));
    return icon;
}

void ApplyAppLook(QApplication& app) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    app.setFont(font);
    app.setWindowIcon(AppIcon());
}
