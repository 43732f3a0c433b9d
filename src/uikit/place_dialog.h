#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a dialog goes over the main window: centred across the client area and a quarter of
// the free height down. Integer division toward zero; negative differences are allowed.
inline QPoint PlaceDialogPosition(QPoint clientTopLeft, QSize clientSize, QSize dialogOuterSize) {
    return {clientTopLeft.x() + (clientSize.width() - dialogOuterSize.width()) / 2,
            clientTopLeft.y() + (clientSize.height() - dialogOuterSize.height()) / 4};
}
