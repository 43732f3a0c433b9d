#pragma once

#include <QObject>
#include <functional>
#include <vector>

// The test classes of one executable; each file registers its own.
inline std::vector<std::function<QObject*()>>& TestRegistry() {
    static std::vector<std::function<QObject*()>> registry;
    return registry;
}

#define REGISTER_TEST(Class)                                                                       \
    static const bool registered##Class = (TestRegistry().push_back([] { return new Class; }), true)
