#pragma once

// Where a dialog opens over the main window, against the placement rule.
#include "app/main_window.h"
#include "uikit/place_dialog.h"

#include <QDialog>
#include <QTest>
#include <QTimer>
#include <functional>

// Shows the main window and, once, the dialog (so that its frame is known); then `open` shows
// the dialog modally and `close`, run while it is shown, closes it. Where the dialog stood, or
// (0, 0) when a window did not show.
inline QPoint OpenedAt(TForm1* form, QDialog* dialog, const std::function<void()>& open,
                       const std::function<void()>& close) {
    form->show();
    if (!QTest::qWaitForWindowExposed(form))
        return {};
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog))
        return {};
    dialog->hide();
    QPoint shownAt;
    QTimer::singleShot(0, dialog, [&] {
        shownAt = dialog->pos();
        close();
    });
    open();
    return shownAt;
}

// Where the placement rule puts the dialog: over the main window's client area.
inline QPoint PlacedOver(const TForm1* form, const QWidget* dialog) {
    const QRect client = form->ClientRectOnScreen();
    return PlaceDialogPosition(client.topLeft(), client.size(), dialog->frameGeometry().size());
}
