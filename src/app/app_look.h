#pragma once

class QApplication;
class QIcon;

// The program's font (Cyrillic-capable) and icon, set on the application.
void ApplyAppLook(QApplication& app);
QIcon AppIcon();
