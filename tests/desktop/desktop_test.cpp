/*
 * Gives each desktop test its own throwaway shop and stands in for the person at the screen.
 * DesktopDb points the program at a temporary database, fixes the clock and replaces the dialog
 * seams with queues, which a test fills before the action that opens a dialog. ready_shop then
 * prepares the database, and sign_in and click drive the widgets. The destructor undoes the
 * process-wide changes so the next test starts afresh.
 */
#include "desktop/desktop_test.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <random>

#include "app/app.h"
#include "app/seams.h"
#include "foundation/clock.h"
#include "foundation/paths.h"
#include "foundation/schema.h"
#include "foundation/settings.h"
#include "foundation/users.h"
#include "support/test_support.h"

namespace tarvelo::testing {

// A local static is created on first use, so the list exists whichever file asks for it first.
std::vector<TestFactory>& desktop_tests() {
    static std::vector<TestFactory> tests;
    return tests;
}

DesktopDb::DesktopDb() {
    std::random_device rd;
    dir = std::filesystem::temp_directory_path() / ("tarvelo-desk-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir / "app");
    db = dir / "shop.db";
    ::setenv("TARVELO_DB", db.c_str(), 1);
    ::unsetenv("TARVELO_DEMO");
    ::unsetenv("TARVELO_ADMIN_PASSWORD");
    reset_core_state();
    set_app_dir_for_tests(dir / "app");
    set_test_clock("2025-01-31T10:00:00");
    ui::App::cloud_change_counter() = nullptr;
    auto& s = ui::seams();
    s.info = [this](QWidget*, const QString& t) { dialogs.infos << t; };
    s.warn = [this](QWidget*, const QString& t) { dialogs.warns << t; };
    s.error = [this](QWidget*, const QString& t) { dialogs.errors << t; };
    s.ask_yes_no = [this](QWidget*, const QString& t) {
        dialogs.questions << t;
        // An unexpected question is answered no, so nothing is confirmed that a test did not plan.
        if (dialogs.answers.empty())
            return false;
        bool a = dialogs.answers.front();
        dialogs.answers.pop_front();
        return a;
    };
    s.ask_text = [this](QWidget*, const QString&, const QString& prompt, bool masked,
                        const QString& initial) -> std::optional<QString> {
        // Recorded before the queue is looked at, so a cancelled prompt is on record too. A null
        // string in the queue cancels one prompt and uses up its place.
        dialogs.prompts << prompt;
        dialogs.prompt_fills << initial;
        if (masked)
            dialogs.masked_prompts << prompt;
        if (dialogs.texts.isEmpty())
            return std::nullopt;
        const QString a = dialogs.texts.takeFirst();
        if (a.isNull())
            return std::nullopt;
        return a;
    };
    // Number prompts take their answers from the same queue; an answer that is no number cancels.
    s.ask_number = [this](QWidget*, const QString&, const QString& prompt, double, double) -> std::optional<double> {
        dialogs.prompts << prompt;
        if (dialogs.texts.isEmpty())
            return std::nullopt;
        const QString a = dialogs.texts.takeFirst();
        bool ok = false;
        const double v = a.toDouble(&ok);
        if (a.isNull() || !ok)
            return std::nullopt;
        return v;
    };
    auto file = [this]() -> std::optional<QString> {
        if (dialogs.files.isEmpty())
            return std::nullopt;
        const QString a = dialogs.files.takeFirst();
        if (a.isNull())
            return std::nullopt;
        return a;
    };
    s.save_file = [file](QWidget*, const QString&, const QString&, const QString&) { return file(); };
    s.open_file = [file](QWidget*, const QString&, const QString&) { return file(); };
}

DesktopDb::~DesktopDb() {
    // Windows go first, while the seams that capture this object still work.
    for (QWidget* w : QApplication::topLevelWidgets())
        delete w;
    ui::reset_seams();
    ui::App::cloud_change_counter() = nullptr;
    reset_core_state();
    ::unsetenv("TARVELO_DB");
    std::error_code ec;
    // The error-code overload keeps a failed cleanup from throwing out of a destructor.
    std::filesystem::remove_all(dir, ec);
}

void ready_shop() {
    init_db();
    set_setting("eula_accepted", "1");
    set_setting("company_name", "Kampala Chemists");
    set_setting("setup_done", "1");
    set_password("admin", "secret1");
}

void settle() {
    // Runs pending deleteLater calls, so lookups no longer find widgets on their way out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QWidget* visible_window(const QString& name) {
    settle();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            return w;
    return nullptr;
}

void click(QWidget* w) {
    if (!w) {
        // QFAIL returns from click alone; the calling test carries on to its next line.
        QFAIL("nothing to click");
    }
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        // Works without the button being on screen, but does nothing if it is disabled.
        b->click();
        return;
    }
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

void sign_in(ui::App& app, const QString& user, const QString& password) {
    auto* u = app.findChild<QLineEdit*>("login_username");
    auto* p = app.findChild<QLineEdit*>("login_password");
    if (!u || !p) {
        QFAIL("not on the sign-in screen");
    }
    u->setText(user);
    p->setText(password);
    QTest::keyClick(p, Qt::Key_Return);
}

}  // namespace tarvelo::testing
