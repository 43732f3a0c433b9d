#pragma once

#include <QApplication>

// The application object: an exception that escapes an event handler is shown to the user
// instead of ending the program.
class FpApplication : public QApplication {
public:
    FpApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// A modal message with the exception's text, titled with the application's name.
void ShowExceptionMessage(const QString& text);
