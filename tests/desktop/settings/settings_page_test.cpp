/*
 * Tests the whole settings page as an admin uses it: sections that open and close, saving and
 * refusing business values, feature switches, display size, password, updates, cloud backup and
 * the printer test. Screen prepares a shop with fake printers, signs in and opens the page; its
 * helpers find widgets by name on the page shown at that moment, because saving redraws it. Most
 * tests set a widget, click a button, then compare the recorded dialogs with the settings table.
 * Online services are replaced by stubs held in a process-wide object, which Screen empties when
 * it ends.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "app/app.h"
#include "app/background.h"
#include "app/builders.h"
#include "desktop/desktop_test.h"
#include "desktop/fake_cups.h"
#include "foundation/db.h"
#include "foundation/settings.h"
#include "foundation/users.h"
#include "pos/barcode_wedge.h"
#include "printing/print_actions.h"
#include "settings/backup_section.h"
#include "settings/collapsible_section.h"
#include "settings/online_services.h"
#include "settings/scanner_test_dialog.h"
#include "settings/settings_page.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

namespace {

// Also marks the accepted rows in the table of business saves.
const QString SAVED = "Settings saved. Some changes apply on the next screen.";
// The three rate fields share this wording and differ only in the label, so a refusal also shows
// which field was blamed.
QString rate_refused(const char* label) {
    return QString("%1 must be a percentage from 0 to under 100: type 18 or 0.18 for 18 %.").arg(label);
}

QString setting(const char* key) {
    return QString::fromStdString(get_setting(key, "<none>"));
}

// A settings page on a shop signed in as admin, with fake CUPS printers; the business type is written after
// the window has written the edition's own.
struct Screen {
    DesktopDb env;
    // Optional because it needs the directory of env and is therefore built in the constructor's
    // body, before the window that will ask for printers.
    std::optional<FakeCups> cups;
    std::unique_ptr<App> app;
    // A null business leaves the type the window wrote itself. Printers are given one name per
    // line, and an empty string means none are installed.
    explicit Screen(const char* business = nullptr, const std::string& printers = "Front_Desk\nKitchen_58\n",
                    const std::string& default_printer = "system default destination: Front_Desk\n") {
        ready_shop();
        cups.emplace(env.dir);
        cups->printers(printers, default_printer);
        app = std::make_unique<App>();
        if (business)
            set_setting("business_type", business);
        sign_in(*app, "admin", "secret1");
        click(child<FlatButton>(app->sidebar(), "side_settings"));
    }
    ~Screen() {
        // Jobs finish first, as they may still be using the stubs or the window. The stubs are
        // then emptied, since they would otherwise reach the next test, along with references to
        // this test's locals. The window goes last.
        wait_for_background_jobs();
        wait_for_print_jobs();
        online_services() = {};
        app.reset();
    }
    // The page on screen now (a redraw replaces it).
    SettingsPage* page() const {
        settle();
        auto* item = app->content()->layout()->itemAt(0);
        // Null when the content area is empty or shows some page other than the settings.
        return item ? qobject_cast<SettingsPage*>(item->widget()) : nullptr;
    }
    template <typename T>
    T* w(const QString& name) const {
        // Searches the current page on every call, so a widget from before a redraw is never
        // reused.
        return child<T>(page(), name);
    }
    void open(const char* key) {
        auto* s = page()->section(key);
        // The header toggles, so clicking it on a section that is already open would close it.
        if (!s->is_open())
            click(s->header());
    }
    void set_text(const QString& name, const QString& text) {
        // Tries a line edit first and otherwise takes the name as a combo box, which lets one
        // table of cases cover both kinds of field. In a fixed list the text must match an entry:
        // findText gives -1 for an unknown one, and that clears the selection.
        if (auto* e = page()->findChild<QLineEdit*>(name)) {
            e->setText(text);
            return;
        }
        auto* c = w<QComboBox>(name);
        if (c->isEditable())
            c->setEditText(text);
        else
            c->setCurrentIndex(c->findText(text));
    }
    QString shown(const QString& name) const {
        // Makes the same choice between line edit and combo box as set_text, so that a value can
        // be compared with what was typed.
        if (auto* e = page()->findChild<QLineEdit*>(name))
            return e->text();
        return w<QComboBox>(name)->currentText();
    }
};

}  // namespace

class SettingsPageTest : public QObject {
    Q_OBJECT

private slots:
    void sections_remember_being_open_across_redraws() {
        Screen s;
        const char* titles[] = {"🏪  Business, taxes & printers", "🧩  Features & display",
                                "💾  Backup, restore & updates", "🌐  Network & cloud", "🔐  Account"};
        // In the same order as the titles above, because the loop pairs them by index.
        const char* keys[] = {"biz", "feat", "backup", "net", "acct"};
        for (int i = 0; i < 5; ++i) {
            auto* sect = s.page()->section(keys[i]);
            QVERIFY(sect);
            // On a first visit only the business section is open.
            const bool open = i == 0;
            QCOMPARE(sect->is_open(), open);
            QCOMPARE(sect->header()->text(), QString(open ? "▾  " : "▸  ") + titles[i]);
            // Asks whether the body would show if the page did, so the answer depends on the
            // section and not on the window being on screen.
            QCOMPARE(sect->body()->isVisibleTo(s.page()), open);
        }
        // Two clicks bring the section back to closed: what must survive the redraw is its last
        // state, not the fact that it was once opened.
        click(s.page()->section("backup")->header());
        click(s.page()->section("backup")->header());  // and closed again
        click(s.page()->section("acct")->header());
        QCOMPARE(s.page()->section("acct")->header()->text(), QString("▾  🔐  Account"));
        click(s.w<QPushButton>("biz_save"));  // saving redraws the page
        QCOMPARE(s.env.dialogs.infos, QStringList{SAVED});
        // Fetched again because saving has replaced the page, and pointers to the old sections are
        // no longer valid.
        SettingsPage* redrawn = s.page();
        QVERIFY(redrawn->section("biz")->is_open());
        QVERIFY(!redrawn->section("backup")->is_open());
        QVERIFY(redrawn->section("acct")->is_open());
        QVERIFY(!redrawn->section("net")->is_open());
        // Leaving the page and coming back keeps them too.
        click(child<FlatButton>(s.app->sidebar(), "side_pos"));
        click(child<FlatButton>(s.app->sidebar(), "side_settings"));
        QVERIFY(s.page()->section("acct")->is_open());
    }

    void saving_the_business_section() {
        Screen s;
        struct Case {
            const char* field;
            QString typed;
            const char* key;
            QString stored;  // after the save; the value before it when refused
            QString message;
        };
        const QString width_refused =
            "Receipt width must be from 24 to 64 characters: 32 for 58 mm paper, 42 or 48 for 80 mm.";
        // The rows build on each other in one window: a refused row expects the value of the last
        // accepted one, so "118" leaves the 0.075 that "7.5 %" stored. Whole percentages are
        // divided by 100 (18 becomes 0.18) and fractions are kept (0.16). A decimal comma is
        // refused. A chosen width is stored with its label, a typed one as it stands, and "System
        // default" is stored as an empty string.
        const Case cases[] = {
            {"biz_vat_rate", "18", "vat_rate", "0.18", SAVED},
            {"biz_vat_rate", "0.16", "vat_rate", "0.16", SAVED},
            {"biz_vat_rate", "7.5 %", "vat_rate", "0.075", SAVED},
            {"biz_vat_rate", "118", "vat_rate", "0.075", rate_refused("VAT rate")},
            {"biz_vat_rate", "", "vat_rate", "0.075", rate_refused("VAT rate")},
            {"biz_vat_rate", "0,18", "vat_rate", "0.075", rate_refused("VAT rate")},
            {"biz_nssf_employee_rate", "5", "nssf_employee_rate", "0.05", SAVED},
            {"biz_nssf_employee_rate", "-5", "nssf_employee_rate", "0.05", rate_refused("NSSF employee rate")},
            {"biz_nssf_employer_rate", "0.15", "nssf_employer_rate", "0.15", SAVED},
            {"biz_nssf_employer_rate", "ten", "nssf_employer_rate", "0.15", rate_refused("NSSF employer rate")},
            {"biz_currency", "KSh", "currency", "KSh", SAVED},
            {"biz_currency", "  ", "currency", "KSh", "Enter the currency code (for example UGX)."},
            {"biz_receipt_width", "48 (80 mm paper)", "receipt_width", "48 (80 mm paper)", SAVED},
            {"biz_receipt_width", "40", "receipt_width", "40", SAVED},
            {"biz_receipt_width", "100", "receipt_width", "40", width_refused},
            {"biz_receipt_width", "wide", "receipt_width", "40", width_refused},
            {"biz_receipt_printer", "System default", "receipt_printer", "", SAVED},
            {"biz_receipt_printer", "Kitchen_58", "receipt_printer", "Kitchen_58", SAVED},
            {"biz_kitchen_printer", "Front_Desk", "kitchen_printer", "Front_Desk", SAVED},
            {"biz_company_tin", "1000123456", "company_tin", "1000123456", SAVED},
            {"biz_receipt_footer", "Get well soon!", "receipt_footer", "Get well soon!", SAVED},
        };
        int n = 0;
        // Starts from the shop's own name, so a refusal would be checked correctly even in the
        // first row.
        QString last_saved = setting("company_name");
        for (const auto& c : cases) {
            // A new valid name goes in with every row. If a refused save wrote part of the form,
            // this name would reach the settings.
            const QString name = QString("Pharmacy %1").arg(++n);
            s.env.dialogs.clear();
            s.set_text("biz_company_name", name);
            s.set_text(c.field, c.typed);
            click(s.w<QPushButton>("biz_save"));
            QCOMPARE(s.env.dialogs.all(), QStringList{c.message});
            QCOMPARE(setting(c.key), c.stored);
            if (c.message == SAVED) {
                QCOMPARE(setting("company_name"), name);
                // The name is read from the page after the save, so the redraw has to show the
                // stored value too.
                QCOMPARE(s.shown("biz_company_name"), name);
                last_saved = name;
            } else {
                // Nothing stored, and what was typed stays for the owner to mend.
                QCOMPARE(setting("company_name"), last_saved);
                QCOMPARE(s.shown(c.field), c.typed);
                // A refusal leaves the typed text in place. Without this redraw the bad value
                // would still be in the form and make the next row fail as well.
                s.app->_rerender("settings");
            }
        }
    }

    void fields_show_what_is_stored() {
        Screen s;
        struct Case {
            const char* key;
            const char* stored;
            const char* field;
            QString shown;
        };
        // A stored width of 42 is shown with its paper label, 40 has no label and appears bare,
        // and an empty one shows the 32 default. An empty printer appears as "System default".
        const Case cases[] = {
            {"receipt_width", "42", "biz_receipt_width", "42 (80 mm paper)"},
            {"receipt_width", "40", "biz_receipt_width", "40"},
            {"receipt_width", "", "biz_receipt_width", "32 (58 mm paper)"},
            {"receipt_width", "48 (80 mm paper)", "biz_receipt_width", "48 (80 mm paper)"},
            {"currency", "TZS", "biz_currency", "TZS"},
            {"currency", "RWF", "biz_currency", "RWF"},
            {"receipt_printer", "Kitchen_58", "biz_receipt_printer", "Kitchen_58"},
            {"receipt_printer", "", "biz_receipt_printer", "System default"},
            {"kitchen_printer", "Front_Desk", "biz_kitchen_printer", "Front_Desk"},
            {"vat_rate", "0.16", "biz_vat_rate", "0.16"},
        };
        for (const auto& c : cases) {
            // Written straight to the settings, bypassing the form, so that only the way from
            // stored value to field is tested.
            set_setting(c.key, c.stored);
            s.app->_rerender("settings");
            QCOMPARE(s.shown(c.field), c.shown);
        }
        // No row at all is a different case from an empty value: the currency must then fall back
        // to UGX.
        ex("DELETE FROM settings WHERE key = 'currency'");
        s.app->_rerender("settings");
        QCOMPARE(s.shown("biz_currency"), QString("UGX"));
        auto* printers = s.w<QComboBox>("biz_receipt_printer");
        // The two fake printers plus the "System default" entry, which stays first.
        QCOMPARE(printers->count(), 3);
        QCOMPARE(printers->itemText(0), QString("System default"));
        QCOMPARE(printers->itemText(1), QString("Front_Desk"));
        QCOMPARE(printers->itemText(2), QString("Kitchen_58"));
        QVERIFY(!printers->isEditable());
        QCOMPARE(s.w<QLabel>("biz_printer_hint")->text(),
                 QString("Detected 2 printer(s). Default: Front_Desk.  Choose your receipt printer above and Save - "
                         "then 'Print receipt' prints to it instantly, with no dialog."));
        // Uses findChild because absence is expected: it returns null, and the note on adding a
        // printer belongs to the empty list only.
        QVERIFY(!s.page()->findChild<QLabel*>("biz_printer_note"));
    }

    void a_saved_printer_that_is_not_found_survives_a_save() {
        Screen s;
        // This name is not among the fake printers, as when a Bluetooth printer is switched off.
        set_setting("receipt_printer", "Old_Bluetooth");
        s.app->_rerender("settings");
        QCOMPARE(s.shown("biz_receipt_printer"), QString("Old_Bluetooth  (not found now)"));
        click(s.w<QPushButton>("biz_save"));
        // The "(not found now)" suffix is for display only. Storing the shown text would leave a
        // printer name that matches nothing, even once the printer is back.
        QCOMPARE(setting("receipt_printer"), QString("Old_Bluetooth"));
    }

    void refreshing_the_printer_list() {
        // Starts with neither printers nor a default, the state in which both the hint and the
        // extra note appear.
        Screen s(nullptr, "", "no system default destination\n");
        QCOMPARE(s.w<QLabel>("biz_printer_hint")->text(),
                 QString("No printers detected yet.  Choose your receipt printer above and Save - then 'Print "
                         "receipt' prints to it instantly, with no dialog."));
        QCOMPARE(s.w<QLabel>("biz_printer_note")->text(),
                 QString("  ← plugged a printer in just now? Add it in the Mac's Printers settings first, then tap "
                         "this."));
        click(s.w<QPushButton>("biz_refresh_printers"));
        QCOMPARE(s.env.dialogs.infos.size(), 1);
        QVERIFY(s.env.dialogs.infos[0].startsWith("Still no printers."));
        // Changes the installed printers while the page is open, so only the refresh button can
        // bring the new one in.
        s.cups->printers("Thermal_80\n", "no system default destination\n");
        s.env.dialogs.clear();
        click(s.w<QPushButton>("biz_refresh_printers"));
        QCOMPARE(s.env.dialogs.infos, QStringList{"Found 1 printer(s)."});
        QCOMPARE(s.w<QComboBox>("biz_receipt_printer")->itemText(1), QString("Thermal_80"));
        // There is no system default here, so the sentence naming it is left out of the hint.
        QCOMPARE(s.w<QLabel>("biz_printer_hint")->text(),
                 QString("Detected 1 printer(s).  Choose your receipt printer above and Save - then 'Print receipt' "
                         "prints to it instantly, with no dialog."));
        QVERIFY(!s.page()->findChild<QLabel*>("biz_printer_note"));
    }

    void feature_options_by_trade() {
        struct Case {
            const char* business;
            bool commodities_box;
        };
        // Null keeps the business type the window wrote by itself, which must offer no commodities
        // box.
        for (const Case& c : {Case{nullptr, false}, Case{"Restaurant / Bar", true}, Case{"Salon / Barbershop", true},
                              Case{"General Retail", false}}) {
            Screen s(c.business);
            // A value no tick box would write. If the save touched the setting although its box is
            // not shown, "keep" would be lost.
            set_setting("sell_commodities", "keep");
            s.open("feat");
            QCOMPARE(s.page()->findChild<QCheckBox*>("feat_commodities") != nullptr, c.commodities_box);
            QVERIFY(s.page()->findChild<QCheckBox*>("feat_photo_confirm"));
            s.w<QCheckBox>("feat_photo_confirm")->setChecked(true);
            if (c.commodities_box)
                s.w<QCheckBox>("feat_commodities")->setChecked(true);
            click(s.w<QPushButton>("feat_save"));
            QCOMPARE(s.env.dialogs.infos, QStringList{"Feature options saved. Menus and forms update now."});
            QCOMPARE(setting("pos_photo_confirm"), QString("1"));
            // An unticked option is stored as an empty string, not as "0".
            QCOMPARE(setting("advanced_features"), QString(""));
            // Not shown, not changed.
            QCOMPARE(setting("sell_commodities"), QString(c.commodities_box ? "1" : "keep"));
        }
    }

    void switching_features_off_hides_their_pages_at_once() {
        Screen s("General Retail");
        // Lists the page buttons of the sidebar as they are now. Settling first lets a rebuild
        // finish, and the menu, switch and sign-out buttons are left out because they lead to no
        // page.
        auto side = [&s] {
            QStringList names;
            settle();
            for (auto* b : s.app->sidebar()->findChildren<FlatButton*>())
                if (b->objectName().startsWith("side_") && b->objectName() != "side_menu" &&
                    b->objectName() != "side_switch" && b->objectName() != "side_signout")
                    names << b->objectName();
            return names;
        };
        // The whole list is compared, so a page too many or in the wrong order fails just like a
        // missing one.
        QCOMPARE(side(), (QStringList{"side_dashboard", "side_pos", "side_inventory", "side_users", "side_settings"}));
        s.open("feat");
        click(s.w<QLabel>("feat_advanced_text"));  // the text ticks the box, as a box's own text does
        QVERIFY(s.w<QCheckBox>("feat_advanced")->isChecked());
        click(s.w<QPushButton>("feat_save"));
        QCOMPARE(setting("advanced_features"), QString("1"));
        // The advanced option adds the agency and kitchen pages, each in its own place rather than
        // at the end.
        QCOMPARE(side(), (QStringList{"side_agency", "side_dashboard", "side_pos", "side_kitchen", "side_inventory",
                                      "side_users", "side_settings"}));
        // Still on the settings page, with the section still open.
        QCOMPARE(s.app->current_page, QString("settings"));
        QCOMPARE(s.app->active_label, QString("⚙️  Settings"));
        QVERIFY(s.page()->section("feat")->is_open());
        QVERIFY(s.w<QCheckBox>("feat_advanced")->isChecked());
        s.w<QCheckBox>("feat_advanced")->setChecked(false);
        click(s.w<QPushButton>("feat_save"));
        QCOMPARE(setting("advanced_features"), QString(""));
        QCOMPARE(side(), (QStringList{"side_dashboard", "side_pos", "side_inventory", "side_users", "side_settings"}));
    }

    void display_size() {
        Screen s;
        struct Case {
            const char* stored;
            const char* shown;
        };
        // "1" and "1.0" are the same size. A number that is not on offer, such as 2, and a text
        // that is no number both show as Normal.
        for (const Case& c : {Case{"1.15", "Large (115%)"}, Case{"0.9", "Small (90%)"},
                              Case{"1.3", "Extra large (130%)"}, Case{"1.0", "Normal (100%)"},
                              Case{"1", "Normal (100%)"}, Case{"2", "Normal (100%)"}, Case{"big", "Normal (100%)"}}) {
            set_setting("ui_scale", c.stored);
            s.app->_rerender("settings");
            QCOMPARE(s.shown("feat_scale"), QString(c.shown));
        }
        s.open("feat");
        // Entries run from small to large: index 2 is Large and stores 1.15, index 0 is Small and
        // stores 0.9.
        s.w<QComboBox>("feat_scale")->setCurrentIndex(2);
        click(s.w<QPushButton>("feat_scale_apply"));
        QCOMPARE(setting("ui_scale"), QString("1.15"));
        QCOMPARE(s.env.dialogs.infos,
                 QStringList{"Display size saved.\n\nClose and reopen the app to see the new size."});
        s.w<QComboBox>("feat_scale")->setCurrentIndex(0);
        click(s.w<QPushButton>("feat_scale_apply"));
        QCOMPARE(setting("ui_scale"), QString("0.9"));
    }

    void changing_my_password() {
        Screen s;
        s.open("acct");
        auto* fresh = s.w<QLineEdit>("acct_new");
        QCOMPARE(fresh->echoMode(), QLineEdit::Password);
        QCOMPARE(s.w<QLineEdit>("acct_confirm")->echoMode(), QLineEdit::Password);
        struct Case {
            const char* first;
            const char* second;
            QString message;
        };
        // The comparison comes before the length check: "abc" and "abcd" are both too short but
        // are reported as different. Two empty fields match and so fail on length, as do the 5
        // characters of "abc12".
        const Case cases[] = {
            {"longenough1", "longenough2", "Passwords do not match."},
            {"abc", "abcd", "Passwords do not match."},
            {"abc12", "abc12", "Password must be at least 6 characters."},
            {"", "", "Password must be at least 6 characters."},
        };
        for (const auto& c : cases) {
            s.env.dialogs.clear();
            s.set_text("acct_new", c.first);
            s.set_text("acct_confirm", c.second);
            click(s.w<QPushButton>("acct_update"));
            QCOMPARE(s.env.dialogs.errors, QStringList{c.message});
            // A refused change must leave the old password working.
            QVERIFY(verify_login("admin", "secret1"));
        }
        s.env.dialogs.clear();
        s.set_text("acct_new", "kampala-2025");
        s.set_text("acct_confirm", "kampala-2025");
        click(s.w<QPushButton>("acct_update"));
        QCOMPARE(s.env.dialogs.infos, QStringList{"Password updated."});
        // Both fields are emptied after a success, so the new password does not stay on the page.
        QCOMPARE(s.shown("acct_new"), QString());
        QCOMPARE(s.shown("acct_confirm"), QString());
        // Checked both ways: accepting the new password is not enough if the old one still opens
        // the shop.
        QVERIFY(!verify_login("admin", "secret1"));
        QVERIFY(verify_login("admin", "kampala-2025"));
    }

    void only_an_admin_sees_the_sections() {
        Screen s;
        ex("INSERT INTO users (username, full_name, role, password_hash, active) VALUES ('mary', 'Mary', 'Manager', "
           "?, 1)",
           {hash_pw("manager1")});
        // Swaps the signed-in user in place and rebuilds the window's frame, so the sidebar is
        // drawn for a manager without going through the login.
        s.app->user = User{"mary", "Mary", "Manager"};
        s.app->_build_shell();
        QVERIFY(!s.app->sidebar()->findChild<FlatButton*>("side_settings"));
        // Hiding the button is not the only barrier: the page itself has to check the role when it
        // is drawn.
        s.app->_rerender("settings");  // reached some other way
        QVERIFY(s.page()->findChild<QLabel*>("settings_admin_only"));
        for (const char* key : {"biz", "feat", "backup", "net", "acct"})
            QVERIFY(!s.page()->section(key));
        QVERIFY(!s.page()->findChild<QPushButton*>("biz_save"));
    }

    void the_window_can_open_a_section() {
        Screen s;
        // Leaves the settings first, so that open_settings has to change the page as well as open
        // the section.
        click(child<FlatButton>(s.app->sidebar(), "side_pos"));
        s.app->open_settings("net");
        QCOMPARE(s.app->current_page, QString("settings"));
        auto* net = s.page()->findChild<QWidget*>("settings_net");
        QVERIFY(net);
        QVERIFY(s.page()->section("net")->is_open());
        QVERIFY(s.page()->findChild<QWidget*>("net_multitill"));
        // Runs the event loop once, so that layout and scrolling put off until then have happened.
        QTest::qWait(0);
        // In view: the page scrolled down to the section.
        auto* area = s.page()->findChild<QScrollArea*>("scrollable");
        // If the whole page fits in the window there is nothing to scroll, and the position stays
        // 0 quite properly.
        if (area->verticalScrollBar()->maximum() > 0)
            QVERIFY(area->verticalScrollBar()->value() > 0);
    }

    void update_check() {
        Screen s;
        s.open("backup");
        // No stub is installed yet, which is the case of a build without the update service.
        click(s.w<QPushButton>("settings_check_update"));
        QCOMPARE(s.env.dialogs.infos.size(), 1);
        QVERIFY(s.env.dialogs.infos[0].startsWith("Checking for updates isn't available in this version"));
        struct Case {
            UpdateInfo answer;
            QString info;
            QString warn;
        };
        // The first field says whether there is an update, followed by the latest version, its
        // notes and the running version. The last row has the flag off like the second but no
        // latest version, which must be reported as a failed check and not as being up to date.
        const Case cases[] = {
            {{true, "3.6", "Faster reports.", "3.4"},
             "A newer version is available: v3.6\n\nFaster reports.\n\n" + BackupSection::DOWNLOAD_HINT,
             {}},
            {{false, "3.4", "", "3.4"}, "You're up to date (v3.4).", {}},
            {{false, "", "", "3.4"}, {}, "Couldn't check right now - no internet, or the server is unreachable."},
        };
        for (const auto& c : cases) {
            s.env.dialogs.clear();
            // The answer is copied into the stub, so it does not depend on the loop variable when
            // it is called.
            online_services().check_update = [answer = c.answer] { return answer; };
            click(s.w<QPushButton>("settings_check_update"));
            QTRY_VERIFY_WITH_TIMEOUT(!s.env.dialogs.all().isEmpty(), 10000);
            // An empty text in the table means that no dialog of that kind may appear.
            QCOMPARE(s.env.dialogs.infos, c.info.isEmpty() ? QStringList{} : QStringList{c.info});
            QCOMPARE(s.env.dialogs.warns, c.warn.isEmpty() ? QStringList{} : QStringList{c.warn});
            // The button must be usable again after every outcome, the failed check included.
            QVERIFY(s.w<QPushButton>("settings_check_update")->isEnabled());
        }
    }

    void cloud_backup_and_restore() {
        Screen s;
        s.open("backup");
        click(s.w<QPushButton>("settings_cloud_backup"));
        QVERIFY(s.env.dialogs.infos.value(0).startsWith("Cloud backup isn't available in this version"));
        s.env.dialogs.clear();
        // The flag chooses the kind of dialog, information or warning, and the text is shown
        // unchanged.
        online_services().cloud_backup = [] { return std::pair<bool, std::string>{true, "Backed up (1.2 MB)."}; };
        click(s.w<QPushButton>("settings_cloud_backup"));
        QTRY_COMPARE_WITH_TIMEOUT(s.env.dialogs.infos, QStringList{"Backed up (1.2 MB)."}, 10000);
        s.env.dialogs.clear();
        online_services().cloud_backup = [] { return std::pair<bool, std::string>{false, "No internet."}; };
        click(s.w<QPushButton>("settings_cloud_backup"));
        QTRY_COMPARE_WITH_TIMEOUT(s.env.dialogs.warns, QStringList{"No internet."}, 10000);

        s.env.dialogs.clear();
        int restores = 0;
        online_services().cloud_restore = [&restores] {
            ++restores;
            return std::pair<bool, std::string>{true, "Restored."};
        };
        // Queued before the click, because the question is asked and answered while the click is
        // being handled.
        s.env.dialogs.answers.push_back(false);
        click(s.w<QPushButton>("settings_cloud_restore"));
        QCOMPARE(s.env.dialogs.questions,
                 QStringList{"Restore the latest CLOUD backup?\n\nThis replaces everything on this device with the "
                             "last version saved online. A safety copy of the current data is made first. Continue?"});
        // Gives a restore started in spite of the "no" time to run; otherwise the count of 0 could
        // be read too early.
        wait_for_background_jobs();
        QCOMPARE(restores, 0);
        s.env.dialogs.answers.push_back(true);
        click(s.w<QPushButton>("settings_cloud_restore"));
        QTRY_COMPARE_WITH_TIMEOUT(s.env.dialogs.infos, QStringList{"Restored."}, 10000);
        QCOMPARE(restores, 1);
        // The users may have been replaced along with the data, so a successful restore must end
        // the session.
        QVERIFY(!s.app->user);
    }

    void printer_test_page() {
        Screen s;
        s.open("backup");
        set_setting("receipt_printer", "");
        click(s.w<QPushButton>("settings_test_printer"));
        // With no printer chosen, the button gives advice and sends nothing, not even to the
        // system default.
        QCOMPARE(s.env.dialogs.infos, QStringList{"Pick your receipt printer above and Save first."});
        QCOMPARE(s.cups->printed(), QString());

        s.env.dialogs.clear();
        set_setting("receipt_printer", "Front_Desk");
        click(s.w<QPushButton>("settings_test_printer"));
        QTRY_COMPARE_WITH_TIMEOUT(s.env.dialogs.infos, QStringList{"🧾 Sent to Front_Desk."}, 10000);
        // The shop's name is centred on 32 columns: 16 characters with 8 spaces on either side, as
        // wide as the rules of equals signs. The date and time are fixed by the test environment.
        QCOMPARE(s.cups->printed(), QString("\n"
                                            "        Kampala Chemists        \n"
                                            "================================\n"
                                            "   PRINTER TEST\n"
                                            "   2025-01-31 10:00\n"
                                            "   If you can read this,\n"
                                            "   the printer is set up.\n"
                                            "================================\n\n\n\n"));
        s.env.dialogs.clear();
        // The fake print command refuses this name, and its error text must reach the user after
        // "Couldn't print: ".
        set_setting("receipt_printer", "broken");
        click(s.w<QPushButton>("settings_test_printer"));
        QTRY_COMPARE_WITH_TIMEOUT(s.env.dialogs.warns,
                                  QStringList{"Couldn't print: lpr: The printer or class does not exist."}, 10000);
    }
};

TARVELO_DESKTOP_TEST(SettingsPageTest);

}  // namespace tarvelo::testing

#include "settings_page_test.moc"
