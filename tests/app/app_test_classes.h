#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

// Every test class of the app registers a factory here (one static registrar per file).
using TestFactory = std::function<std::unique_ptr<QObject>()>;
std::vector<TestFactory>& AppTestClasses();

template <typename T> struct RegisterAppTest {
    RegisterAppTest() {
        AppTestClasses().push_back([] { return std::make_unique<T>(); });
    }
};

inline std::vector<TestFactory>& AppTestClasses() {
    static std::vector<TestFactory> classes;
    return classes;
}
