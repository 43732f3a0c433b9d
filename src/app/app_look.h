#pragma once

class QApplication;
class QFont;
class QIcon;

// The windows were drawn at 120 pixels per inch; Qt's logical pixels are at 96.
constexpr int Scaled(int px120) {
    return (px120 * 4 + 2) / 5;
}

// The program's font (Cyrillic-capable) and icon, set on the application.
void ApplyAppLook(QApplication& app);
QIcon AppIcon();
// The bold font of the amount labels.
QFont AmountFont(const QFont& base);
