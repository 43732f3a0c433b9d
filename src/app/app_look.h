#pragma once

class QApplication;
class QFont;
class QIcon;

// The program's font (Cyrillic-capable) and icon, set on the application.
void ApplyAppLook(QApplication& app);
QIcon AppIcon();
// The bold font of the amount labels.
QFont AmountFont(const QFont& base);
