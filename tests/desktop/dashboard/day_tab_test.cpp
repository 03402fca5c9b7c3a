/*
 * Drives the day tab through its widgets and checks its figures, the cash-up and the voiding of
 * sales. Each test starts from a Day, which sells through complete_sale under a fixed clock,
 * installs a scripted manager and only then builds the tab. A typed date takes effect on the click
 * of day_show. Prompts take their answers from a list filled beforehand, and the dialogs keep what
 * was said for the test to compare. Results are read from the widgets and, for cash-ups and voids,
 * from the database too.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "app/app.h"
#include "app/builders.h"
#include "app/theme.h"
#include "dashboard/day_tab.h"
#include "desktop/desktop_test.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/users.h"
#include "pos/checkout.h"
#include "reporting/dayend.h"
#include "selling/cart.h"
#include "selling/sales.h"
#include "selling/stock.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

namespace {

// The row starts with stock_qty 0 because the quantity comes in through add_batch; giving it in
// both places could count it twice. The cost is half the selling price, on the product and on the
// batch alike.
std::int64_t product(const char* name, double price, double stock) {
    const auto id =
        *ex("INSERT INTO products (name, selling_price, cost_price, stock_qty, kind) "
            "VALUES (?, ?, ?, 0, 'Product')",
            {name, price, price / 2});
    add_batch(id, stock, std::string("L-") + name, std::string("2027-06-30"), price / 2);
    return id;
}

// Sells one line through the real checkout. No date is passed, so the test clock decides which day
// the sale falls on. line_total is the amount before the discount, which goes in separately: 6 x
// 1,000 with 500 off becomes a sale of 5,500.
std::string sell(std::int64_t id, const char* name, double qty, double price, const char* method, const char* cashier,
                 double discount = 0) {
    CartLine l;
    l.product_id = id;
    l.product_name = name;
    l.unit = "pcs";
    l.qty = qty;
    l.unit_price = price;
    l.line_total = qty * price;
    l.drug_class = "OTC";
    l.kind = "Product";
    // Credit pays nothing now; the other methods hand over far more than any total here, so
    // payment never falls short. The figures count the sale and not the money handed over: 10
    // Panadol for cash show as 10,000.
    const double paid = std::string(method) == "Credit / Account" ? 0.0 : 1e9;
    return complete_sale({l}, "Walk-in", method, paid, cashier, discount).sale_ref;
}

// A label that is not there gives a text with its name in it, so the comparison fails and says
// which one was missing.
QString text_of(QWidget* root, const QString& name) {
    auto* l = child<QLabel>(root, name);
    return l ? l->text() : QString("<missing %1>").arg(name);
}

// The index must be below topLevelItemCount, as topLevelItem gives null past the end.
QStringList row(QTreeWidget* t, int i) {
    QStringList out;
    auto* item = t->topLevelItem(i);
    for (int c = 0; c < t->columnCount(); ++c)
        out << item->text(c);
    return out;
}

// Read from the database on each call, so a test can compare the quantity before and after a void.
// The product must exist.
double stock(std::int64_t id) {
    return q1("SELECT stock_qty FROM products WHERE id = ?", {id})->num("stock_qty");
}

}  // namespace

class DayTabTest : public QObject {
    Q_OBJECT

    // A day of sales by every method, the tab on it, and a manager who answers the approval window.
    struct Day {
        // First in the struct, so destroyed last, after the window that works on this database.
        DesktopDb env;
        std::unique_ptr<App> app;
        QWidget* tab = nullptr;
        std::int64_t panadol = 0;
        // Today's six sales in the order they were made. The table lists the newest first, so row
        // 0 is refs[5] and row 5 is refs[0].
        std::vector<std::string> refs;
        QStringList approvals;  // reasons the approval window was opened with
        // What the approval window answers. Empty stands for a manager who refuses or cancels; a
        // test may change it between clicks, as the hook reads it each time.
        std::optional<ManagerApproval> manager = ManagerApproval{"grace", "Grace Achieng", "Manager"};
        Day() {
            ready_shop();
            panadol = product("Panadol", 1000, 500);
            set_test_clock("2025-01-31T08:00:00");
            // By cashier: Jane 10,000 + 3,000 + 2,000, Peter 5,000 + 4,000, and a credit sale of
            // 5,500 with no name on it.
            refs.push_back(sell(panadol, "Panadol", 10, 1000, "Cash", "Jane"));
            refs.push_back(sell(panadol, "Panadol", 5, 1000, "Mobile Money", "Peter"));
            refs.push_back(sell(panadol, "Panadol", 3, 1000, "Card", "Jane"));
            refs.push_back(sell(panadol, "Panadol", 2, 1000, "Bank Transfer", "Jane"));
            refs.push_back(sell(panadol, "Panadol", 4, 1000, "Split", "Peter"));
            refs.push_back(sell(panadol, "Panadol", 6, 1000, "Credit / Account", "", 500));
            set_test_clock("2025-01-30T08:00:00");
            // Its reference is not kept, so that refs matches the table of the 31st row for row.
            sell(panadol, "Panadol", 7, 1000, "Cash", "Jane");  // yesterday
            // The clock goes back to the 31st before the tab is built, since the tab opens on the
            // current day.
            set_test_clock("2025-01-31T10:00:00");
            ex("INSERT INTO invoice_payments (pay_date, amount) VALUES ('2025-01-31', 7000)");
            // The hook holds a pointer to this Day, so the destructor has to empty it; otherwise a
            // later approval would call into a destroyed object.
            manager_approval_answer() = [this](QWidget*, const QString& reason) {
                approvals << reason;
                return manager;
            };
            app = std::make_unique<App>(false);
            // A cashier, not a manager: cash-ups are recorded under this name, voids under the
            // name of whoever approves.
            app->user = User{"jane", "Jane Auma", "Cashier"};
            tab = build_day_tab(*app, app.get());
            app->setCentralWidget(tab);
        }
        ~Day() { manager_approval_answer() = nullptr; }
        QTreeWidget* sales() { return child<QTreeWidget>(tab, "day_void_table"); }
        // Looks the table up afresh on each call, so no pointer is kept across a refresh of the
        // tab.
        void select(int i) { sales()->setCurrentItem(sales()->topLevelItem(i)); }
    };

private slots:
    void figures_of_a_day_by_method() {
        Day d;
        QCOMPARE(child<QLineEdit>(d.tab, "day_date")->text(), QString("2025-01-31"));
        // Card takes in the bank transfer (3,000 + 2,000); other is the split and the credit sale
        // (4,000 + 5,500). The four groups add up to 29,500, with the discount already off and the
        // 7,000 of invoice payments kept apart.
        const std::pair<const char*, const char*> figures[] = {
            {"day_transactions", "6"},        {"day_cash", "UGX 10,000"},   {"day_momo", "UGX 5,000"},
            {"day_card", "UGX 5,000"},        {"day_other", "UGX 9,500"},   {"day_total", "UGX 29,500"},
            {"day_invoice_pay", "UGX 7,000"}, {"day_discounts", "UGX 500"}, {"day_voids", "0  (UGX 0)"},
        };
        for (const auto& [name, value] : figures)
            QCOMPARE(text_of(d.tab, name), QString(value));
        auto* cashiers = child<QTreeWidget>(d.tab, "day_cashiers");
        QVERIFY(cashiers);
        QCOMPARE(cashiers->topLevelItemCount(), 3);
        QCOMPARE(row(cashiers, 0), (QStringList{"Jane", "3", "UGX 15,000"}));
        QCOMPARE(row(cashiers, 1), (QStringList{"Peter", "2", "UGX 9,000"}));
        // A sale without a cashier gets a row of its own under a dash, so the rows still add up to
        // the day's total.
        QCOMPARE(row(cashiers, 2), (QStringList{"-", "1", "UGX 5,500"}));
        QCOMPARE(d.sales()->topLevelItemCount(), 6);
        QCOMPARE(row(d.sales(), 0),
                 (QStringList{QString::fromStdString(d.refs[5]), "UGX 5,500", "Credit / Account", "-"}));
        QCOMPARE(row(d.sales(), 5).first(), QString::fromStdString(d.refs[0]));

        // Another day: its own figures, and no cashier table for a day without sales.
        child<QLineEdit>(d.tab, "day_date")->setText("2025-01-30");
        click(child<QPushButton>(d.tab, "day_show"));
        QCOMPARE(text_of(d.tab, "day_transactions"), QString("1"));
        QCOMPARE(text_of(d.tab, "day_cash"), QString("UGX 7,000"));
        child<QLineEdit>(d.tab, "day_date")->setText("2025-01-29");
        click(child<QPushButton>(d.tab, "day_show"));
        QCOMPARE(text_of(d.tab, "day_total"), QString("UGX 0"));
        QVERIFY(!d.tab->findChild<QTreeWidget*>("day_cashiers"));
        QCOMPARE(d.sales()->topLevelItemCount(), 0);
    }

    // A drawer holds the cash of debt payments and of what credit sales took at once: the cash-up says so beside
    // the expected figure, which stays opening float + cash sales.
    void cash_beside_the_expected_figure() {
        Day d;
        QVERIFY(!d.tab->findChild<QLabel*>("day_cash_beside"));
        CartLine l;
        l.product_id = d.panadol;
        l.product_name = "Panadol";
        l.unit = "pcs";
        l.qty = 3;
        l.unit_price = 1000;
        l.line_total = 3000;
        l.kind = "Product";
        // 3,000 on credit with 2,000 paid at once. That part goes into the drawer though the sale
        // is not a cash sale.
        complete_sale({l}, "Sarah Nakato", "Credit / Account", 2000.0, "Jane");
        const auto credit = q1("SELECT id FROM sales WHERE customer_name = 'Sarah Nakato'")->integer("id");
        record_debt_payment(credit, 600, "Cash", "jane");
        record_debt_payment(credit, 400, "Mobile Money", "jane");  // not cash: not in the drawer
        click(child<QPushButton>(d.tab, "day_show"));
        QCOMPARE(text_of(d.tab, "day_cash_beside"),
                 QString("Also taken in cash, not in the expected figure: debt payments UGX 600   ·   paid now on "
                         "credit sales UGX 2,000"));
        child<QLineEdit>(d.tab, "day_float")->setText("50000");
        // Expected is 50,000 + 10,000 of cash sales. The count also holds 600 of debt payments and
        // 2,000 paid on credit, which come out as the variance of 2,600 that the line beside it
        // explains.
        child<QLineEdit>(d.tab, "day_counted")->setText("62600");
        click(child<QWidget>(d.tab, "day_record"));
        QCOMPARE(text_of(d.tab, "day_cashup_line"),
                 QString("Expected UGX 60,000   ·   Counted UGX 62,600   ·   Variance UGX 2,600"));
        // Another day took none.
        child<QLineEdit>(d.tab, "day_date")->setText("2025-01-30");
        click(child<QPushButton>(d.tab, "day_show"));
        settle();
        QVERIFY(!d.tab->findChild<QLabel*>("day_cash_beside"));
    }

    void cash_up_against_the_cash_sales() {
        Day d;
        // Text that is no number stops the cash-up with a warning, and no row is written.
        child<QLineEdit>(d.tab, "day_float")->setText("fifty");
        click(child<QWidget>(d.tab, "day_record"));
        QCOMPARE(d.env.dialogs.warns, QStringList{"Enter numbers for the float and count."});
        QCOMPARE(q1("SELECT COUNT(*) AS n FROM cash_ups")->integer("n"), 0);

        child<QLineEdit>(d.tab, "day_float")->setText("50000");
        // Half a shilling short: the count is shown rounded to 60,000, and the variance reads 0
        // and stays green, not red.
        child<QLineEdit>(d.tab, "day_counted")->setText("59999.5");
        click(child<QWidget>(d.tab, "day_record"));
        auto* line = child<QLabel>(d.tab, "day_cashup_line");
        QCOMPARE(line->text(), QString("Expected UGX 60,000   ·   Counted UGX 60,000   ·   Variance UGX 0"));
        QVERIFY(line->styleSheet().contains(GREEN));

        // An empty float counts as 0, unlike text that is no number, so only the 10,000 of cash
        // sales is expected.
        child<QLineEdit>(d.tab, "day_float")->setText("");
        child<QLineEdit>(d.tab, "day_counted")->setText("9000");
        click(child<QWidget>(d.tab, "day_record"));
        QCOMPARE(line->text(), QString("Expected UGX 10,000   ·   Counted UGX 9,000   ·   Variance UGX -1,000"));
        QVERIFY(line->styleSheet().contains(RED));
        auto rows = q("SELECT cashier, business_date, expected_cash FROM cash_ups ORDER BY id");
        // Each recording adds a row; the second does not replace the first. The refused entry left
        // none.
        QCOMPARE(rows.size(), 2u);
        QCOMPARE(QString::fromStdString(rows[0].text("cashier")), QString("Jane Auma"));
        QCOMPARE(QString::fromStdString(rows[0].text("business_date")), QString("2025-01-31"));
        QCOMPARE(rows[1].num("expected_cash"), 10000.0);
    }

    void void_needs_a_reason_and_a_manager() {
        Day d;
        click(child<QWidget>(d.tab, "day_void"));
        QCOMPARE(d.env.dialogs.warns, QStringList{"Select a sale to void."});

        // The reason prompt cancelled, or left empty: no approval is asked for.
        d.select(5);  // the first sale: 10 Panadol for cash
        // The null string stands for a cancelled prompt, the blanks for a reason with nothing in
        // it. One answer is used per click.
        d.env.dialogs.texts << QString() << "   ";
        click(child<QWidget>(d.tab, "day_void"));
        click(child<QWidget>(d.tab, "day_void"));
        QCOMPARE(d.env.dialogs.prompts,
                 (QStringList{"Reason for voiding this sale?", "Reason for voiding this sale?"}));
        QVERIFY(d.approvals.isEmpty());

        // The manager refuses (or cancels the window): nothing changes.
        d.manager.reset();
        // The reason is asked for first and the manager after it, so an answer is needed here even
        // though the approval will be refused.
        d.env.dialogs.texts << "Wrong item";
        click(child<QWidget>(d.tab, "day_void"));
        QCOMPARE(d.approvals, QStringList{"Approve void of this sale"});
        QVERIFY(d.env.dialogs.infos.isEmpty());
        QCOMPARE(q1("SELECT COUNT(*) AS n FROM sales WHERE voided = 1")->integer("n"), 0);
        QCOMPARE(d.sales()->topLevelItemCount(), 6);

        // Approved: the sale is voided by the manager, its stock returns and the tab shows the result.
        const double before = stock(d.panadol);
        d.manager = ManagerApproval{"grace", "Grace Achieng", "Manager"};
        // Row 5 is still the first sale, as the refusal left the table unchanged.
        d.select(5);
        d.env.dialogs.texts << "Wrong item";
        click(child<QWidget>(d.tab, "day_void"));
        QCOMPARE(d.env.dialogs.infos, QStringList{"Sale voided and stock returned."});
        auto sale = q1("SELECT voided, void_reason, voided_by FROM sales WHERE sale_ref = ?", {d.refs[0]});
        QCOMPARE(sale->integer("voided"), 1);
        QCOMPARE(QString::fromStdString(sale->text("void_reason")), QString("Wrong item"));
        QCOMPARE(QString::fromStdString(sale->text("voided_by")), QString("Grace Achieng"));
        // Exactly the 10 sold in refs[0] come back.
        QCOMPARE(stock(d.panadol), before + 10);
        // The void leaves the table and the cash figure, which drops from 10,000 to 0 as this was
        // the day's only cash sale. It moves to the voids figure instead.
        QCOMPARE(d.sales()->topLevelItemCount(), 5);
        QCOMPARE(text_of(d.tab, "day_voids"), QString("1  (UGX 10,000)"));
        QCOMPARE(text_of(d.tab, "day_cash"), QString("UGX 0"));
        QCOMPARE(text_of(d.tab, "day_transactions"), QString("5"));

        // A manager without a full name is recorded by user name.
        d.manager = ManagerApproval{"boss", "", "Admin"};
        // Row 0 is the credit sale, refs[5], still the newest after the void of the oldest.
        d.select(0);
        d.env.dialogs.texts << "Duplicate";
        click(child<QWidget>(d.tab, "day_void"));
        QCOMPARE(QString::fromStdString(
                     q1("SELECT voided_by FROM sales WHERE sale_ref = ?", {d.refs[5]})->text("voided_by")),
                 QString("boss"));
    }

    void a_void_that_fails_says_why() {
        Day d;
        d.select(0);
        // Changed behind the tab's back: the table still lists the sale, so it can be picked, and
        // the void itself has to find out that it came too late.
        ex("UPDATE sales SET voided = 1 WHERE sale_ref = ?", {d.refs[5]});  // voided at another till meanwhile
        d.env.dialogs.texts << "Duplicate";
        click(child<QWidget>(d.tab, "day_void"));
        // The manager approves here, so the message comes from the void and not from a refusal,
        // and no success message follows.
        QCOMPARE(d.env.dialogs.errors, QStringList{"This sale is already voided."});
        QVERIFY(d.env.dialogs.infos.isEmpty());
    }
};

TARVELO_DESKTOP_TEST(DayTabTest);

}  // namespace tarvelo::testing

#include "day_tab_test.moc"
