// Runs the app's test classes one after the other in the program's own application object.
// "app_tests CLASS [options and functions]" runs one class only.
#include "app_test_classes.h"

#include "app/app_look.h"
#include "app/fp_application.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

int main(int argc, char** argv) {
    // Settings live in a fresh folder: the tests neither read the user's own settings nor
    // leave any behind (Qt's file dialog keeps its state there too).
    QTemporaryDir config;
    if (!config.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    FpApplication app(argc, argv);
    ApplyAppLook(app);
    QStringList args = app.arguments();
    QString only;
    if (args.size() > 1 && !args[1].startsWith('-') && args[1].endsWith("Test")) {
        only = args.takeAt(1);
    }
    int failed = 0;
    for (const auto& make : AppTestClasses()) {
        std::unique_ptr<QObject> test = make();
        if (!only.isEmpty() && only != test->metaObject()->className())
            continue;
        failed |= QTest::qExec(test.get(), args);
    }
    return failed;
}
