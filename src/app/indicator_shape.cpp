/*
 * Draws a filled circle and repaints it when its fill colour changes.
 */
#include "indicator_shape.h"

#include <QPainter>

IndicatorShape::IndicatorShape(int diameter, QColor fill, QColor outline, QWidget* parent)
    : QWidget(parent), fill_(fill), outline_(outline) {
    setFixedSize(diameter, diameter);
}

void IndicatorShape::SetFillColor(const QColor& fill) {
    if (fill == fill_)
        return;
    fill_ = fill;
    update();
}

void IndicatorShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(outline_, 1));
    painter.setBrush(fill_);
    // The one-pixel outline is centred on its path, so the inset of half a pixel keeps it inside
    // the widget: 28 pixels give a path from 0.5 to 27.5.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
