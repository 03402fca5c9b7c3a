#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "desktop/desktop_test.h"

// Runs every registered desktop test class; the exit code counts the classes that failed.
// TARVELO_DESKTOP_ONLY=Name runs only the classes whose name contains Name, for quick rounds while working;
// TARVELO_DESKTOP_CLASS=Name runs exactly that class (CTest runs each class on its own that way).
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (const char* expect = std::getenv("TARVELO_DESKTOP_EXPECT_CLASSES")) {
        const auto held = tarvelo::testing::desktop_tests().size();
        if (std::to_string(held) != expect) {
            std::fprintf(stderr, "%zu desktop test classes registered, %s found by the build\n", held, expect);
            return 1;
        }
        return 0;
    }
    const char* only = std::getenv("TARVELO_DESKTOP_ONLY");
    const char* exact = std::getenv("TARVELO_DESKTOP_CLASS");
    // Without Qt Test's crash handler a crash ends the program at once (its stack dump can hang for minutes);
    // the "entering" lines name the function that was running.
    std::vector<char*> args(argv, argv + argc);
    char no_handler[] = "-nocrashhandler";
    char verbose[] = "-v1";
    args.push_back(no_handler);
    args.push_back(verbose);
    int failed = 0;
    int ran = 0;
    for (const auto& make : tarvelo::testing::desktop_tests()) {
        auto test = make();
        const char* full = test->metaObject()->className();
        const char* last = std::strrchr(full, ':');
        const char* name = last ? last + 1 : full;
        if (only && *only && !std::strstr(full, only))
            continue;
        if (exact && *exact && std::strcmp(name, exact) != 0)
            continue;
        ++ran;
        if (QTest::qExec(test.get(), static_cast<int>(args.size()), args.data()) != 0)
            ++failed;
    }
    if (exact && *exact && ran == 0) {
        std::fprintf(stderr, "no desktop test class named %s\n", exact);
        return 1;
    }
    return failed;
}
