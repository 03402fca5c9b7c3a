#include <QApplication>

#include "desktop/desktop_test.h"

// Runs every registered desktop test class; the exit code counts the classes that failed.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int failed = 0;
    for (const auto& make : tarvelo::testing::desktop_tests()) {
        auto test = make();
        if (QTest::qExec(test.get(), argc, argv) != 0)
            ++failed;
    }
    return failed;
}
