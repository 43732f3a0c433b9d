#pragma once

#include <QColor>
#include <QWidget>

// The connection indicator: a circle with a fill colour and a fixed outline.
class IndicatorShape : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor fillColor READ FillColor WRITE SetFillColor)
public:
    IndicatorShape(int diameter, QColor fill, QColor outline, QWidget* parent = nullptr);

    QColor FillColor() const { return fill_; }
    QColor OutlineColor() const { return outline_; }
    void SetFillColor(const QColor& fill);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QColor outline_;
};
