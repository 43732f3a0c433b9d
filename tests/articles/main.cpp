/*
 * Runs five test classes in turn under one QApplication and adds up their results for the exit
 * code.
 */
#include "test_runs.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int failed = 0;
    failed += RunReadingsTest(argc, argv);
    failed += RunArtTableModelTest(argc, argv);
    failed += RunArticleFileTest(argc, argv);
    failed += RunArticleFileHandlersTest(argc, argv);
    failed += RunArtGridTest(argc, argv);
    // The sum is reduced to 0 or 1 because some systems keep only eight bits of an exit code,
    // where 256 would read as success.
    return failed == 0 ? 0 : 1;
}
