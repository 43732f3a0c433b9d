#pragma once

#include <Qt>

#include <functional>

class QLineEdit;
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
// A password box: every typed character shows as "*", at most maxLength characters, and only
// the texts `allowed` passes can be typed or pasted in (the characters a password may hold).
QLineEdit* MakePasswordBox(const char* name, int maxLength,
                           std::function<bool(const QString&)> allowed, QWidget* parent);
