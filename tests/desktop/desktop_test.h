#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarvelo::ui {
class App;
}

namespace tarvelo::testing {

// Test classes register themselves; main runs each with Qt Test.
using TestFactory = std::function<std::unique_ptr<QObject>()>;
std::vector<TestFactory>& desktop_tests();
struct RegisterDesktopTest {
    explicit RegisterDesktopTest(TestFactory f) { desktop_tests().push_back(std::move(f)); }
};
#define TARVELO_DESKTOP_TEST(Class)                                        \
    static const ::tarvelo::testing::RegisterDesktopTest register_##Class( \
        [] { return std::unique_ptr<QObject>(new Class); })

// What the screens said through the dialog seams, and the answers queued for their questions.
struct Dialogs {
    QStringList infos, warns, errors, questions, prompts;
    // What each text prompt started with, and the prompts whose field hides what is typed.
    QStringList prompt_fills, masked_prompts;
    std::deque<bool> answers;
    // Answers for prompts and file dialogs, in order; a null QString() answers "cancel".
    QStringList texts;
    QStringList files;
    QStringList all() const { return infos + warns + errors; }
    void clear() {
        infos.clear();
        warns.clear();
        errors.clear();
        questions.clear();
        prompts.clear();
        prompt_fills.clear();
        masked_prompts.clear();
    }
};

// A database of its own in a temporary folder, fresh core state, a fixed clock and fake dialogs.
class DesktopDb {
public:
    DesktopDb();
    ~DesktopDb();
    DesktopDb(const DesktopDb&) = delete;
    DesktopDb& operator=(const DesktopDb&) = delete;
    std::filesystem::path dir;
    std::filesystem::path db;
    Dialogs dialogs;
};

// An initialised database with a business already set up, the agreement accepted and admin's password
// set to "secret1", so sign-in goes straight to the shell.
void ready_shop();

// Finds a child by object name, failing the test when it is missing.
// Lets widgets that screens replaced (deleted later, as Qt requires for a widget whose own click
// replaced it) actually go, so lookups see only what is on screen.
void settle();

template <typename T>
T* child(QObject* parent, const QString& name) {
    settle();
    T* found = parent->findChild<T*>(name);
    if (!found)
        qWarning("no widget named %s", qPrintable(name));
    return found;
}

// A top-level widget (dialog) by object name that is visible now.
QWidget* visible_window(const QString& name);

// Clicks a FlatButton or any widget with the left button.
void click(QWidget* w);

// Signs in on the sign-in screen of app by typing in its fields.
void sign_in(ui::App& app, const QString& user, const QString& password);

}  // namespace tarvelo::testing
