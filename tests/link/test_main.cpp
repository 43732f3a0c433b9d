/*
 * Runs the registered test classes one after another in one process and exits with 1 if any test
 * failed.
 */
#include "test_registry.h"

#include <QCoreApplication>
#include <QTest>
#include <memory>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int failed = 0;
    for (const auto& make : TestRegistry()) {
        std::unique_ptr<QObject> test(make());
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed == 0 ? 0 : 1;
}
