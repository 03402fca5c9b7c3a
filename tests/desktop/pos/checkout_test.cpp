/*
 * Tests taking payment from end to end: what the payment window shows, what it refuses, and what
 * ends up in the sale, the audit log, the tab and the receipt. Each test sets up the fake selling
 * screen (method, customer, discount), opens the window with pay(), fills in fields found by name
 * and completes either by calling _pos_complete() or by key press. The screen must be set before
 * pay(), because the window takes its starting values from it. Manager approval and showing the
 * saved receipt go through replaceable functions, so tests can answer, refuse or interfere midway.
 */
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/builders.h"
#include "app/theme.h"
#include "desktop/pos/fake_sell_screen.h"
#include "foundation/paths.h"
#include "foundation/settings.h"
#include "foundation/users.h"
#include "hospitality/tabs.h"
#include "printing/print_actions.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

class CheckoutTest : public QObject {
    Q_OBJECT

    // A till with one product of 4,200 in the cart.
    struct Sale : Till {
        std::int64_t pid = 0;
        explicit Sale(const std::string& role = "Admin") : Till(role) {
            pid = product("Panadol Extra", 4200, 10);
            add(pid, "Panadol Extra", 1, 4200);
        }
        // Use only once a sale is stored; with an empty table there is no row to dereference.
        Row last_sale() { return *q1("SELECT * FROM sales ORDER BY id DESC LIMIT 1"); }
    };

    static QString display(PayDialog* d) { return child<QLabel>(d, "pay_change")->text(); }
    static QString display_bg(PayDialog* d) { return child<QLabel>(d, "pay_change")->property("bg").toString(); }
    // A missing field comes back as null instead of failing, which lets tests check that a method
    // does not offer it.
    static QLineEdit* field(PayDialog* d, const char* name) { return d->findChild<QLineEdit*>(name); }

private slots:
    void change_display_follows_method_and_amounts() {
        // A null amount or other means the method has no such field at all, while "" means the
        // field is there and left blank.
        struct Case {
            const char* method;
            const char* amount;
            const char* other;
            const char* text;
            QString bg;
        } cases[] = {
            {"Cash", "5,000", nullptr, "Change UGX 800", GREEN},
            {"Cash", "", nullptr, "🔒 Drawer locked", "white"},
            {"Cash", "abc", nullptr, "🔒 Drawer locked", "white"},
            {"Cash", "4000", nullptr, "Short UGX 200", RED},
            {"Cash", "4,200", nullptr, "Change UGX 0", GREEN},
            {"Split", "3,000", "1,500", "Change UGX 300", GREEN},
            {"Split", "", "1,000", "Short UGX 3,200", RED},
            {"Credit / Account", "", nullptr, "Balance UGX 4,200", "#a05a00"},
            {"Credit / Account", "1,000", nullptr, "Balance UGX 3,200", "#a05a00"},
            {"Credit / Account", "9000", nullptr, "Balance UGX 0", "#a05a00"},
            {"Card", nullptr, nullptr, "No change due", "white"},
            {"Bank Transfer", nullptr, nullptr, "No change due", "white"},
            {"Mobile Money", nullptr, nullptr, "No change due", "white"},
        };
        for (const auto& c : cases) {
            // Cash 5,000 against 4,200 gives 800 change; Split adds both fields, so 3,000 and
            // 1,500 give 300. Blank or unreadable cash keeps the drawer locked, yet a Split with
            // one half blank counts it as 0 and shows 3,200 short. Credit shows what is still owed
            // and stops at 0, as 9,000 shows.
            Sale s;
            s.screen->method = c.method;
            auto* d = s.pay();
            QCOMPARE(d->method(), QString(c.method));
            QCOMPARE(child<QLabel>(d, "pay_total")->text(), QString("UGX 4,200"));
            QCOMPARE(field(d, "pay_amount") != nullptr, c.amount != nullptr);
            QCOMPARE(field(d, "pay_other") != nullptr, c.other != nullptr);
            if (c.amount)
                field(d, "pay_amount")->setText(c.amount);
            if (c.other)
                field(d, "pay_other")->setText(c.other);
            QCOMPARE(display(d), QString(c.text));
            QCOMPARE(display_bg(d), c.bg);
            // The quick cash keys belong to the two methods that can involve notes.
            bool quick = QString(c.method) == "Cash" || QString(c.method) == "Split";
            QCOMPARE(d->findChild<FlatButton*>("pay_quick_EXACT") != nullptr, quick);
        }
    }

    // Switching method replaces the input fields, so they are looked up again after each click; a
    // pointer kept from before would refer to a field that is gone.
    void method_buttons_rebuild_the_fields() {
        Sale s;
        auto* d = s.pay();
        QCOMPARE(d->method(), QString("Cash"));
        field(d, "pay_amount")->setText("5000");
        click(child<FlatButton>(d, "pay_method_Mobile Money"));
        QCOMPARE(d->method(), QString("Mobile Money"));
        QVERIFY(!field(d, "pay_amount"));
        auto* provider = child<QComboBox>(d, "pay_provider");
        QCOMPARE(provider->currentText(), QString("MTN Mobile Money"));
        QCOMPARE(provider->count(), 3);
        QVERIFY(field(d, "pay_momo_ref"));
        click(child<FlatButton>(d, "pay_method_Cash"));
        // Back on cash the amount starts empty again.
        QCOMPARE(field(d, "pay_amount")->text(), QString());
        QCOMPARE(display(d), QString("🔒 Drawer locked"));
    }

    void quick_cash_keys() {
        struct Case {
            double total;
            const char* start;
            QStringList keys;
            const char* amount;
        } cases[] = {
            {4200, "", {"+5,000", "+5,000", "+1,000"}, "11000"},
            {4200, "abc", {"+1,000"}, "1000"},
            {4200, "1,500", {"+2,000"}, "3500"},
            {4200, "7000", {"Clear"}, ""},
            // EXACT covers the total to the cent: a whole number would be refused as short.
            {4200.5, "", {"EXACT"}, "4200.50"},
            {4201.5, "", {"EXACT"}, "4201.50"},
            {4201.25, "", {"EXACT"}, "4201.25"},
            {4200, "", {"+50,000", "+20,000", "+10,000", "EXACT"}, "4200"},
        };
        // A plus key adds to what is typed: 1,500 and +2,000 give 3500, written without a comma,
        // and unreadable text counts as 0. EXACT replaces the amount instead of adding to it, so
        // the 80,000 built up in the last case becomes 4200.
        for (const auto& c : cases) {
            Till t;
            auto pid = Till::product("Item", c.total, 5);
            t.add(pid, "Item", 1, c.total);
            auto* d = t.pay();
            field(d, "pay_amount")->setText(c.start);
            for (const auto& k : c.keys)
                click(child<FlatButton>(d, "pay_quick_" + k));
            QCOMPARE(field(d, "pay_amount")->text(), QString(c.amount));
        }
    }

    void cash_sale_stores_paid_and_change() {
        Sale s;
        auto* d = s.pay();
        field(d, "pay_amount")->setText("5,000");
        QVERIFY(d->_pos_complete());
        // The sale keeps the 5,000 handed over and the 800 returned, not just the total.
        auto sale = s.last_sale();
        QCOMPARE(sale.num("paid_amount"), 5000.0);
        QCOMPARE(sale.num("change_given"), 800.0);
        QCOMPARE(sale.text("status"), std::string("Completed"));
        QCOMPARE(sale.text("payment_method"), std::string("Cash"));
        QCOMPARE(sale.text("served_by"), std::string("Admin Person"));
        QVERIFY(s.app->cart.empty());
        // The receipt stays on the app after the window closes; the receipt area draws from it.
        QCOMPARE(s.app->last_receipt_ref, QString::fromStdString(sale.text("sale_ref")));
        QVERIFY(s.app->last_receipt_text.contains(s.app->last_receipt_ref));
        QVERIFY(s.app->last_receipt_text.contains("Panadol Extra"));
        // The selling screen is redrawn once, to show the emptied cart.
        QCOMPARE(s.screen->rebuilds, 1);
        QVERIFY(d->completed());
        QVERIFY(!d->isVisible());
        QCOMPARE(d->result(), int(QDialog::Accepted));
    }

    // A total with a fraction: EXACT pays it, and an amount equal to the total to the cent is enough, even
    // when the lines' sum carries binary dust (1.1 x 1,500 is 1650.0000000000002).
    void exact_and_equal_amounts_complete_a_fractional_total() {
        struct Case {
            double qty, price;
            const char* key;
            const char* typed;
            double paid;
        } cases[] = {
            {0.5, 4001, "EXACT", nullptr, 2000.5},
            {1.1, 1500, nullptr, "1,650", 1650},
            {1.1, 1500, "EXACT", nullptr, 1650},
        };
        for (const auto& c : cases) {
            Till t;
            auto pid = Till::product("Syrup", c.price, 5);
            t.add(pid, "Syrup", c.qty, c.price);
            auto* d = t.pay();
            // Each case either presses a quick key or types an amount; the unused one is null.
            if (c.key)
                click(child<FlatButton>(d, QString("pay_quick_") + c.key));
            else
                field(d, "pay_amount")->setText(c.typed);
            // Green means the amount is taken as enough. With 1.1 x 1,500 the typed 1,650 is a
            // hair below the raw sum, so a plain comparison would show it as short.
            QCOMPARE(display_bg(d), GREEN);
            QVERIFY(d->_pos_complete());
            QCOMPARE(t.env.dialogs.warns, QStringList{});
            auto sale = *q1("SELECT paid_amount, change_given FROM sales ORDER BY id DESC LIMIT 1");
            QCOMPARE(sale.num("paid_amount"), c.paid);
            // QCOMPARE judges doubles by relative difference, so against 0.0 only an exact zero
            // passes; leftover dust stored as change would fail.
            QCOMPARE(sale.num("change_given"), 0.0);
        }
    }

    // Refusal must leave the window open and the cart full, so the cashier can correct the amount.
    // One shilling short is enough to be refused, and a blank field counts as UGX 0.
    void too_little_paid_is_refused_and_nothing_changes() {
        struct Case {
            const char* amount;
            const char* warning;
        } cases[] = {
            {"", "Amount received (UGX 0) is less than the total (UGX 4,200)."},
            {"4,199", "Amount received (UGX 4,199) is less than the total (UGX 4,200)."},
        };
        for (const auto& c : cases) {
            Sale s;
            auto* d = s.pay();
            field(d, "pay_amount")->setText(c.amount);
            QVERIFY(!d->_pos_complete());
            QCOMPARE(s.env.dialogs.warns, QStringList{c.warning});
            QCOMPARE(Till::count("sales"), 0);
            QCOMPARE(s.app->cart.size(), std::size_t(1));
            QVERIFY(d->isVisible());
            QCOMPARE(s.screen->rebuilds, 0);
        }
    }

    // Card and bank transfer ask for no amount and store the full total as paid. Credit stores
    // just what was handed over, 0 or 1,000, and gets the status Credit. Split stores both parts
    // together, 3,000 + 1,500 = 4,500, with 300 change.
    void other_methods_store_what_they_paid() {
        struct Case {
            const char* method;
            const char* amount;
            double paid;
            double change;
            const char* status;
        } cases[] = {
            {"Card", nullptr, 4200, 0, "Completed"},    {"Bank Transfer", nullptr, 4200, 0, "Completed"},
            {"Credit / Account", "", 0, 0, "Credit"},   {"Credit / Account", "1,000", 1000, 0, "Credit"},
            {"Split", "3,000", 4500, 300, "Completed"},
        };
        for (const auto& c : cases) {
            Sale s;
            s.screen->method = c.method;
            // Credit is refused for an unnamed customer, so a name is needed for those rows to
            // complete.
            s.screen->customer = "Sarah Nakato";
            auto* d = s.pay();
            if (c.amount)
                field(d, "pay_amount")->setText(c.amount);
            if (QString(c.method) == "Split")
                field(d, "pay_other")->setText("1,500");
            QVERIFY2(d->_pos_complete(), c.method);
            auto sale = s.last_sale();
            QCOMPARE(sale.num("paid_amount"), c.paid);
            QCOMPARE(sale.num("change_given"), c.change);
            QCOMPARE(sale.text("status"), std::string(c.status));
            QVERIFY(s.env.dialogs.all().isEmpty());
        }
    }

    // A window that grows under the cashier's hands moves the keys they are about to press.
    void pay_window_keeps_its_width_while_amounts_are_typed() {
        // Runs pending events and forces the layout before measuring. Without that the old widths
        // could be read back, and the comparison would pass even if the window were about to grow.
        auto widths = [](PayDialog* d) {
            QCoreApplication::processEvents();
            d->layout()->activate();
            QList<int> out{d->width()};
            for (auto* b : d->findChildren<FlatButton*>())
                if (b->objectName().startsWith("pay_method_"))
                    out << b->width();
            return out;
        };
        for (const char* method : {"Cash", "Split", "Credit / Account"}) {
            Sale s;
            s.screen->method = method;
            auto* d = s.pay();
            const QList<int> before = widths(d);
            // One width for the window and six for the method buttons. The check also keeps the
            // test honest: with no buttons found, there would be little left to compare.
            QCOMPARE(before.size(), 7);
            // The amounts grow from one digit to nine, and the text of the change display grows
            // with them: for cash the last one leaves 974,995,800.
            for (const char* amount : {"5", "50,000", "2,500,000", "975,000,000"}) {
                field(d, "pay_amount")->setText(amount);
                QCOMPARE(widths(d), before);
            }
        }
    }

    // A debt is owed by someone: Return alone never puts a sale on credit to "Walk-in".
    void credit_needs_a_named_customer() {
        struct Case {
            const char* on_screen;  // the selling screen's customer field
            const char* typed;      // typed into the payment window's customer field; null: left as it came
            const char* shown;      // what that field holds when the window opens
            const char* stored;     // the sale's customer, or null when nothing is stored
        } cases[] = {
            {"Walk-in", nullptr, "", nullptr},
            {"", nullptr, "", nullptr},
            {"Walk-in", "  walk-in ", "", nullptr},
            {"Walk-in", "Sarah Nakato", "", "Sarah Nakato"},
            {"John Okello", nullptr, "John Okello", "John Okello"},
        };
        for (const auto& c : cases) {
            Sale s;
            s.screen->method = "Credit / Account";
            s.screen->customer = c.on_screen;
            auto* d = s.pay();
            auto* who = field(d, "pay_customer");
            QVERIFY(who);
            // "Walk-in" on the selling screen arrives here as an empty field, so the placeholder
            // name is not taken for a real customer.
            QCOMPARE(who->text(), QString(c.shown));
            // With the customer already known, the cursor starts in the amount field.
            if (!who->text().isEmpty())
                QCOMPARE(d->focusWidget(), static_cast<QWidget*>(field(d, "pay_amount")));
            if (c.typed)
                who->setText(c.typed);
            // Return goes to the window itself, the quickest way a cashier could finish without
            // reading the customer field.
            QTest::keyClick(d, Qt::Key_Return);
            // Typing "  walk-in " is refused like a blank, so outer spaces and letter case do not
            // get round the rule. The cart and the window survive, ready for a name.
            if (!c.stored) {
                QCOMPARE(s.env.dialogs.warns,
                         QStringList{"A credit sale needs the customer's name - type who owes the balance."});
                QVERIFY(!q1("SELECT id FROM sales"));
                QVERIFY(d->isVisible());
                QCOMPARE(s.app->cart.size(), std::size_t(1));
                continue;
            }
            QVERIFY(s.env.dialogs.all().isEmpty());
            auto sale = s.last_sale();
            QCOMPARE(sale.text("customer_name"), std::string(c.stored));
            QCOMPARE(sale.text("status"), std::string("Credit"));
        }
    }

    void mobile_money_keeps_provider_and_trimmed_reference() {
        Sale s;
        s.screen->method = "Mobile Money";
        // A customer made only of spaces is stored as "Walk-in". That is allowed here because
        // nothing is owed.
        s.screen->customer = "  ";
        auto* d = s.pay();
        child<QComboBox>(d, "pay_provider")->setCurrentText("Airtel Money");
        // The spaces around the reference are dropped when the sale is stored.
        field(d, "pay_momo_ref")->setText("  MP250131.1000.A1  ");
        QVERIFY(d->_pos_complete());
        auto sale = s.last_sale();
        QCOMPARE(sale.text("momo_provider"), std::string("Airtel Money"));
        QCOMPARE(sale.text("momo_ref"), std::string("MP250131.1000.A1"));
        QCOMPARE(sale.num("paid_amount"), 4200.0);
        QCOMPARE(sale.text("customer_name"), std::string("Walk-in"));
    }

    // Only the cashier is asked for approval; managers and admins give discounts on their own
    // authority. A refused approval must leave no sale and no audit entry.
    void cashier_discount_needs_a_manager() {
        struct Case {
            const char* role;
            bool approve;
            bool asked;
            bool stored;
        } cases[] = {
            {"Cashier", true, true, true},
            {"Cashier", false, true, false},
            {"Manager", false, false, true},
            {"Admin", false, false, true},
        };
        for (const auto& c : cases) {
            Sale s(c.role);
            s.screen->discount = 1000;
            QStringList asked;
            // Takes the place of the approval window. An empty answer means the manager declined,
            // and asked records each reason, so the test can tell not asked from refused.
            manager_approval_answer() = [&](QWidget*, const QString& reason) -> std::optional<ManagerApproval> {
                asked << reason;
                if (!c.approve)
                    return std::nullopt;
                return ManagerApproval{"boss", "Big Boss", "Manager"};
            };
            auto* d = s.pay();
            // 4,200 less the 1,000 discount, so the amount is exact and cannot be the cause of a
            // refusal.
            field(d, "pay_amount")->setText("3200");
            QCOMPARE(d->_pos_complete(), c.stored);
            QCOMPARE(asked, c.asked ? QStringList{"Approve discount of UGX 1,000"} : QStringList{});
            QCOMPARE(Till::count("sales"), c.stored ? 1 : 0);
            std::vector<std::string> audit;
            for (const auto& row : audit_entries())
                audit.push_back(row.text("username") + "|" + row.text("action") + "|" + row.text("details"));
            std::string cashier_name = std::string(c.role) == "Cashier" ? "Cathy Cashier" : "Admin Person";
            if (!c.stored) {
                QVERIFY(audit.empty());
                QVERIFY(d->isVisible());
                QCOMPARE(s.app->cart.size(), std::size_t(1));
                continue;
            }
            auto ref = s.last_sale().text("sale_ref");
            auto has = [&](const std::string& entry) {
                return std::find(audit.begin(), audit.end(), entry) != audit.end();
            };
            // The discount is logged under the cashier's full name together with the sale it
            // belongs to.
            QVERIFY(has(cashier_name + "|Discount|UGX 1,000 on " + ref + " (Walk-in)"));
            // The approval is logged under the manager's username and names the cashier's login.
            // It appears only where approval was asked for and given, so the Manager and Admin
            // rows must not have it.
            QCOMPARE(has("boss|Approved discount|UGX 1,000 approved for cashier1"), c.approve);
            QCOMPARE(s.last_sale().num("discount"), 1000.0);
        }
    }

    void approval_that_finds_the_cart_emptied_stores_nothing() {
        Sale s("Cashier");
        s.screen->discount = 500;
        // Empties the cart while the approval is pending, as if something else had cleared it. The
        // cart therefore has to be looked at again after the answer, not just before the question.
        manager_approval_answer() = [&](QWidget*, const QString&) -> std::optional<ManagerApproval> {
            s.app->cart.clear();
            return ManagerApproval{"boss", "Big Boss", "Manager"};
        };
        auto* d = s.pay();
        field(d, "pay_amount")->setText("5000");
        QVERIFY(!d->_pos_complete());
        QCOMPARE(Till::count("sales"), 0);
        // Even the approval leaves no trace in the log, because there is no sale for it to belong
        // to.
        QVERIFY(audit_entries().empty());
        // With nothing left to pay for, the window closes, unlike the refusals that keep it open.
        QVERIFY(!d->isVisible());
    }

    void second_press_completes_nothing_more() {
        // Return pressed twice in a row.
        {
            Sale s;
            s.add(s.pid, "Panadol Extra", 1, 4200);  // the cart now holds 8,400 in two lines
            auto* d = s.pay();
            field(d, "pay_amount")->setText("10000");
            // Typed in the amount field, as a cashier does; the field passes Return on to the window.
            QTest::keyClick(field(d, "pay_amount"), Qt::Key_Return);
            // The first key press has already completed the sale, so this one must neither store a
            // second nor raise an empty cart message.
            QTest::keyClick(d, Qt::Key_Enter);
            QCOMPARE(Till::count("sales"), 1);
            QVERIFY(s.env.dialogs.all().isEmpty());
        }
        // A press that arrives while the first is still waiting in the approval window.
        {
            Sale s("Cashier");
            s.screen->discount = 200;
            // Filled in after the function below is set. That function holds a reference and runs
            // only during completion, by which time the pointer is valid.
            PayDialog* d = nullptr;
            // Starts as true so that the check below fails if the approval function never runs.
            bool inner = true;
            manager_approval_answer() = [&](QWidget*, const QString&) -> std::optional<ManagerApproval> {
                // Calls completion again from inside the first call. The inner call must return
                // false at once; going ahead would ask for approval again, without end.
                inner = d->_pos_complete();
                return ManagerApproval{"boss", "Big Boss", "Manager"};
            };
            d = s.pay();
            field(d, "pay_amount")->setText("5000");
            QVERIFY(d->_pos_complete());
            QVERIFY(!inner);
            QCOMPARE(Till::count("sales"), 1);
        }
    }

    void failed_completion_keeps_cart_and_window() {
        Sale s;
        auto* d = s.pay();
        field(d, "pay_amount")->setText("5000");
        // Another till sold the last one meanwhile.
        ex("UPDATE products SET stock_qty = 0 WHERE id = ?", {s.pid});
        // The stock is checked at completion, not only when the line was added to the cart. The
        // failure is reported as an error, and nothing is half done: no sale, no receipt and no
        // redraw.
        QVERIFY(!d->_pos_complete());
        QCOMPARE(s.env.dialogs.errors.size(), 1);
        QVERIFY(s.env.dialogs.errors[0].startsWith("Only 0"));
        QVERIFY(s.env.dialogs.errors[0].contains("Panadol Extra"));
        QCOMPARE(s.app->cart.size(), std::size_t(1));
        QVERIFY(d->isVisible());
        QCOMPARE(Till::count("sales"), 0);
        QVERIFY(s.app->last_receipt_text.isEmpty());
        QCOMPARE(s.screen->rebuilds, 0);
        // Once stock is back the same window completes.
        ex("UPDATE products SET stock_qty = 3 WHERE id = ?", {s.pid});
        // A failed try must not leave the window marked as busy or completed, or this second
        // attempt would be turned away.
        QVERIFY(d->_pos_complete());
        QCOMPARE(Till::count("sales"), 1);
    }

    void paying_a_room_tab_closes_it() {
        Sale s;
        auto room = *ex("INSERT INTO rooms (number, room_type, status) VALUES ('7', 'Double', 'Occupied')");
        // The tab's stored cart is empty on purpose; the line being charged is the one in the
        // app's cart.
        auto tab =
            *ex("INSERT INTO open_tabs (label, tab_kind, cart, room_id, opened_at) "
                "VALUES ('Room 7 - Okello', 'Room', '[]', ?, '2025-01-30T18:00:00')",
                {room});
        s.app->open_tab_id = tab;
        s.screen->method = "Card";
        auto* d = s.pay();
        QVERIFY(d->_pos_complete());
        // Payment removes the tab row, clears the app's link to it and moves the room from
        // Occupied to Needs cleaning.
        QVERIFY(!s.app->open_tab_id);
        QCOMPARE(Till::count("open_tabs"), 0);
        QCOMPARE(q1("SELECT status FROM rooms WHERE id = ?", {room})->text("status"), std::string("Needs cleaning"));
    }

    void paying_a_tab_another_till_changed_charges_nothing() {
        Sale s;
        const auto tab = open_tab("Table 4", s.app->cart.lines());
        s.app->open_tab_id = tab;
        // The version this till loaded. A new tab stands at 1, and the change below moves it to 2,
        // which is how payment notices that the bill is out of date.
        s.app->open_tab_version = 1;
        // The bar till adds a beer after this till loaded the table.
        auto more = s.app->cart.lines();
        // Copies the first line and renames it, so the tab on file has two lines of 4,200 while
        // this till still holds one.
        more.push_back(more.front());
        more.back().product_name = "Beer";
        update_tab(tab, more);
        s.screen->method = "Card";
        auto* d = s.pay();
        QVERIFY(!d->_pos_complete());
        QCOMPARE(s.env.dialogs.errors.last(),
                 QString("Another till changed 'Table 4' since you opened it, so nothing was charged. Open it again "
                         "from the tables to see everything on it, then take payment."));
        // The tab keeps both lines, and the till keeps its cart and its link to the tab, so the
        // cashier can load it again without losing anything.
        QCOMPARE(Till::count("sales"), 0);
        QCOMPARE(get_tab(tab)->items.size(), std::size_t(2));
        QVERIFY(s.app->open_tab_id);
        QVERIFY(!s.app->cart.empty());
        // Loaded again, with the beer on the bill.
        s.app->cart = Cart(get_tab(tab)->items);
        s.app->open_tab_version = 2;
        // The window that was refused completes with the new cart: 4,200 + 4,200 = 8,400. The
        // total must therefore be taken from the cart at completion, not from when the window
        // opened.
        QVERIFY(d->_pos_complete());
        QCOMPARE(Till::count("sales"), 1);
        QCOMPARE(q1("SELECT total FROM sales")->num("total"), 8400.0);
        QVERIFY(!get_tab(tab));
        QVERIFY(!s.app->open_tab_id);
    }

    void escape_closes_without_a_sale() {
        Sale s;
        auto* d = s.pay();
        field(d, "pay_amount")->setText("5000");
        // Sent to the amount field, where the cursor would be, so the key has to travel on to the
        // window. The typed 5,000 would cover the total, yet nothing is stored.
        QTest::keyClick(field(d, "pay_amount"), Qt::Key_Escape);
        QVERIFY(!d->isVisible());
        QVERIFY(!d->completed());
        QCOMPARE(Till::count("sales"), 0);
        QCOMPARE(s.app->cart.size(), std::size_t(1));
    }

    void opening_with_an_empty_cart_says_so() {
        Till t;
        // With nothing to pay for, the function returns null and no window is created, so callers
        // must check the result.
        QVERIFY(!_pos_pay_dialog(*t.screen));
        QCOMPARE(t.env.dialogs.infos, QStringList{"The cart is empty."});
        QVERIFY(!visible_window("pay_dialog"));
    }

    void manager_approval_window_checks_the_login() {
        Till t("Admin", false, true);
        auto* d = new ManagerApprovalDialog(t.app.get(), "Approve void of this sale");
        d->show();
        QCOMPARE(child<QLabel>(d, "mgr_reason")->text(), QString("Approve void of this sale"));
        QCOMPARE(child<QLineEdit>(d, "mgr_password")->echoMode(), QLineEdit::Password);
        child<QLineEdit>(d, "mgr_user")->setText("admin");
        child<QLineEdit>(d, "mgr_password")->setText("wrong");
        click(child<QPushButton>(d, "mgr_approve"));
        // A wrong login is reported inside the window, which stays open for another try with
        // approved() still empty.
        QCOMPARE(child<QLabel>(d, "mgr_error")->text(), QString("Not a valid manager/admin login."));
        QVERIFY(d->isVisible());
        QVERIFY(!d->approved());
        // Spaces around the username are ignored: the approval below carries plain "admin".
        child<QLineEdit>(d, "mgr_user")->setText("  admin ");
        child<QLineEdit>(d, "mgr_password")->setText("secret1");
        // Return in the password field does the same as the approve button, and a valid login
        // closes the window.
        QTest::keyClick(child<QLineEdit>(d, "mgr_password"), Qt::Key_Return);
        QVERIFY(d->approved());
        QCOMPARE(d->approved()->username, QString("admin"));
        QCOMPARE(d->approved()->role, QString("Admin"));
        QVERIFY(!d->isVisible());
    }

    void receipt_area_shows_prints_and_shares() {
        Sale s;
        // Before any sale there is no receipt text, so the area is drawn without its text box.
        QVERIFY(!_render_receipt_area(*s.app, s.screen)->findChild<QPlainTextEdit*>("receipt_text"));

        s.screen->method = "Card";
        QVERIFY(s.pay()->_pos_complete());
        auto* area = _render_receipt_area(*s.app, s.screen);
        auto* text = child<QPlainTextEdit>(area, "receipt_text");
        QVERIFY(text->isReadOnly());
        QCOMPARE(text->toPlainText(), s.app->last_receipt_text);
        QCOMPARE(child<FlatButton>(area, "receipt_print")->text(), QString("🖨  Print receipt"));
        QCOMPARE(child<FlatButton>(area, "receipt_share")->text(), QString("💾  Share"));
        // The status is set through a free function that takes no widget, so it has to find the
        // label of the area drawn last.
        _set_print_status("Printing on the counter printer…");
        QCOMPARE(child<QLabel>(area, "receipt_status")->text(), QString("Printing on the counter printer…"));

        QStringList revealed;
        // Puts the original function back when the test ends. A destructor does it because a
        // failing QCOMPARE returns early and would skip a plain line at the end.
        struct KeepReveal {
            std::function<void(const QString&)> saved = receipt_reveal();
            ~KeepReveal() { receipt_reveal() = saved; }
        } keep;
        receipt_reveal() = [&](const QString& path) { revealed << path; };
        click(child<FlatButton>(area, "receipt_share"));
        // The file is named after the sale reference and kept in the receipts folder of the data
        // directory.
        auto saved =
            QString::fromStdString((data_dir() / "receipts").string()) + "/" + s.app->last_receipt_ref + ".txt";
        QCOMPARE(revealed, QStringList{saved});
        QFile f(saved);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), s.app->last_receipt_text);
        QCOMPARE(s.env.dialogs.infos,
                 QStringList{"Receipt saved as a file:\n" + saved +
                             "\n\nAttach it in WhatsApp or email to send the customer a free digital copy."});
        // A reveal that fails still leaves the file and the message.
        receipt_reveal() = [](const QString&) { throw std::runtime_error("no file manager"); };
        // The exception must be caught before it leaves the click handler. The second message
        // proves that sharing carried on after the failed reveal.
        click(child<FlatButton>(area, "receipt_share"));
        QCOMPARE(s.env.dialogs.infos.size(), 2);
    }

    // Qt Test calls this after each test, so events left behind by one are dealt with before the
    // next begins.
    void cleanup() { settle(); }
};

TARVELO_DESKTOP_TEST(CheckoutTest);

}  // namespace tarvelo::testing

#include "checkout_test.moc"
