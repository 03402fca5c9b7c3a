#include <QApplication>
#include <cstdlib>
#include <cstring>

#include "desktop/desktop_test.h"

// Runs every registered desktop test class; the exit code counts the classes that failed.
// TARVELO_DESKTOP_ONLY=Name runs only the classes whose name contains Name, for quick rounds while working.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const char* only = std::getenv("TARVELO_DESKTOP_ONLY");
    int failed = 0;
    for (const auto& make : tarvelo::testing::desktop_tests()) {
        auto test = make();
        if (only && *only && !std::strstr(test->metaObject()->className(), only))
            continue;
        if (QTest::qExec(test.get(), argc, argv) != 0)
            ++failed;
    }
    return failed;
}
