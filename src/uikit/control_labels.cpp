/*
 * Builds a caption label and ties it to the control it describes.
 */
#include "uikit/control_labels.h"

#include <QLabel>

QLabel* MakeLabel(const char* name, const QString& text, QWidget* named, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    if (!named)
        return label;
    QString accessible = text;
    // Only one colon at the end goes: "Port:" becomes "Port".
    if (accessible.endsWith(':'))
        accessible.chop(1);
    named->setAccessibleName(accessible);
    if (named->focusPolicy() != Qt::NoFocus)
        label->setBuddy(named);
    return label;
}
