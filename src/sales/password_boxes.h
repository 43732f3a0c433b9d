#pragma once

#include <Qt>

class QLineEdit;
class QWidget;

// A password box: every typed character shows as "*", at most MaxPasswordLength characters, and
// no comma (the commands carry the password as one comma-separated field).
QLineEdit* MakePasswordBox(const char* name, QWidget* parent);
