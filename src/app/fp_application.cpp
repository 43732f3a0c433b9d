/*
 * Sets the application's identity and turns exceptions into message boxes. Events are delivered
 * through notify(), which catches whatever a handler lets escape, so the event loop goes on. The
 * same message function serves main() for failures outside event handling.
 */
#include "fp_application.h"

#include "qt_prompts.h"

#include <QMessageBox>
#include <exception>

FpApplication::FpApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setOrganizationName(QStringLiteral("fptest"));
    setApplicationName(QStringLiteral("fptest"));
    // The desktop entry's id: on Wayland the window finds its entry and icon by it.
    setDesktopFileName(QStringLiteral("io.github.fptest.fptest"));
}

bool FpApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowExceptionMessage(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowExceptionMessage(QStringLiteral("Unknown exception"));
    }
    // An event whose handler threw is reported as not handled.
    return false;
}

void ShowExceptionMessage(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), text,
                    QMessageBox::Ok, PromptParent());
    // Exception text may contain markup characters, which must appear as they are.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
