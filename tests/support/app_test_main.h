#pragma once

#include "app/app_look.h"
#include "app/fp_application.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The main of a test class of the app, as QTEST_MAIN but in the program's own application object
// and look. The settings live in a fresh folder: the tests neither read the user's own settings
// nor leave any behind (Qt's file dialog keeps its state there too).
template <typename TestClass> int RunAppTest(int argc, char** argv) {
    QTemporaryDir config;
    if (!config.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    FpApplication app(argc, argv);
    ApplyAppLook(app);
    TestClass test;
    return QTest::qExec(&test, argc, argv);
}

#define FPTEST_APP_MAIN(TestClass)                                                                 \
    int main(int argc, char** argv) {                                                              \
        return RunAppTest<TestClass>(argc, argv);                                                  \
    }
