#pragma once

#include <Qt>

class QPushButton;
class QString;
class QWidget;

// What the windows build alike.

// A push button with its object name that never turns into the default button by taking the
// keyboard focus: Enter goes to the button a dialog sets default, if any.
QPushButton* MakeButton(const char* name, const QString& text, QWidget* parent);
// The window flags of the small fixed dialogs: a title bar with the system menu and the close
// box only, no resizing.
Qt::WindowFlags FixedDialogFlags();
