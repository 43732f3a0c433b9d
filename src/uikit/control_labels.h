#pragma once

class QLabel;
class QString;
class QWidget;

// A label that names a control: the control takes the caption (without its colon) as its
// accessible name, and a control that takes the keyboard focus becomes the label's buddy.
// `named` may be null for a label that names nothing.
QLabel* MakeLabel(const char* name, const QString& text, QWidget* named, QWidget* parent);
