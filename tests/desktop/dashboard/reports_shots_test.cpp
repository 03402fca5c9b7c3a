/*
 * Fills a shop with a month of trade and saves a PNG of each page of the reports notebook; what it
 * checks itself is little more than that the images were written. month_of_trade works its values
 * out from day and sale counters, so a rerun starts from the same trade. shoot_tabs then walks the
 * notebook inside a shown App window and grabs it. Both picture slots keep one order: DesktopDb,
 * ready_shop, App, sign-in, trade, pictures.
 */
#include <QCoreApplication>
#include <QDir>
#include <QTabWidget>
#include <QTest>

#include "app/app.h"
#include "desktop/desktop_test.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/settings.h"
#include "foundation/users.h"
#include "pharmacy/steward.h"
#include "reporting/dayend.h"
#include "reporting/ledger.h"
#include "selling/cart.h"
#include "selling/sales.h"
#include "selling/stock.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

// Pictures of every report tab over a month of a pharmacy's trade (and the agency tab of a money agent), for
// a person to look at. Runs only when TARVELO_SHOT_DIR names a folder.
class ReportsShots : public QObject {
    Q_OBJECT

    static QString dir() { return qEnvironmentVariable("TARVELO_SHOT_DIR"); }

    // January 2025: eight sales a day by three cashiers, every method, a few voids, expenses, stewardship
    // decisions, floats and the owner's own balance-sheet entries.
    static void month_of_trade() {
        set_setting("company_name", "Kampala Café Pharmacy");
        struct P {
            const char* name;
            double price, cost, stock, reorder;
            const char* expiry;
        };
        // These rows give the stock reports something to list: on 31 January the Cough syrup batch
        // has 10 days left and Amoxicillin 20, while Zinc tablets start at 150 against a reorder
        // level of 200.
        const P products[] = {{"Panadol 500mg", 1000, 600, 900, 100, "2026-06-30"},
                              {"Amoxicillin 500mg caps", 2500, 1500, 600, 50, "2025-02-20"},
                              {"ORS sachet", 500, 250, 400, 60, "2026-01-31"},
                              {"Ciprofloxacin 500mg", 3000, 1800, 300, 40, "2026-03-31"},
                              {"Vitamin C 100s", 6000, 4000, 80, 10, "2026-09-30"},
                              {"Cough syrup 100ml", 4500, 2800, 200, 30, "2025-02-10"},
                              {"Zinc tablets", 1500, 700, 150, 200, "2026-12-31"},
                              {"Bandages", 800, 300, 60, 10, ""}};
        std::vector<std::int64_t> ids;
        for (const auto& p : products) {
            const auto id =
                *ex("INSERT INTO products (name, selling_price, cost_price, stock_qty, reorder_level, "
                    "unit, kind, category) VALUES (?, ?, ?, 0, ?, 'pcs', 'Product', 'Medicines')",
                    {p.name, p.price, p.cost, p.reorder});
            add_batch(id, p.stock, std::string("B-") + p.name, std::string(p.expiry), p.cost);
            ids.push_back(id);
        }
        const char* methods[] = {"Cash", "Cash", "Mobile Money", "Cash", "Card", "Mobile Money", "Cash", "Split"};
        const char* cashiers[] = {"Grace Achieng", "Peter Okello", "Amina Nakato"};
        int n = 0;
        for (int day = 1; day <= 31; ++day) {
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "2025-01-%02dT09:00:00", day);
            // The clock moves before the day's entries are made, so they fall on that day and not
            // on the 31st that DesktopDb sets.
            set_test_clock(stamp);
            for (int s = 0; s < 8; ++s, ++n) {
                // 7n leaves no remainder, so p is s % 7: slots 0 to 6 sell the first seven
                // products, slot 7 sells Panadol again, and Bandages has no sales.
                const std::size_t p = static_cast<std::size_t>((n * 7 + s) % 7);
                CartLine l;
                l.product_id = ids[p];
                l.product_name = products[p].name;
                l.unit = "pcs";
                // Quantity and cashier both follow n % 3: Grace Achieng sells single units, Peter
                // Okello twos and Amina Nakato threes.
                l.qty = 1 + n % 3;
                l.unit_price = products[p].price;
                l.line_total = l.qty * l.unit_price;
                l.drug_class = "OTC";
                l.kind = "Product";
                const std::string method = methods[s];
                // Slots 2 and 5 are mobile money. With 8 sales a day n is odd exactly when s is,
                // so slot 2 is Airtel Money and slot 5 MTN MoMo; sale 5 gets reference MP100005.
                const bool momo = method == "Mobile Money";
                const auto r = complete_sale({l}, "Walk-in", method, l.line_total, cashiers[n % 3], 0.0, "", "", "",
                                             momo ? (n % 2 ? "MTN MoMo" : "Airtel Money") : "",
                                             momo ? "MP" + std::to_string(100000 + n) : "");
                // True for n = 0, 53, 106, 159 and 212, so five of the 248 sales are voided.
                if (n % 53 == 0)
                    void_sale(q1("SELECT id FROM sales WHERE sale_ref = ?", {r.sale_ref})->integer("id"), "wrong item",
                              "Grace Achieng");
            }
            if (day % 7 == 0)
                ex("INSERT INTO expenses (expense_date, total, category) VALUES (?, 45000, 'Rent share')",
                   {std::string(stamp).substr(0, 10)});
            if (day % 3 == 0)
                steward_log_entry(ids[1], "Amoxicillin", "Ear infection, child", "sold_ok", "grace");
            if (day % 5 == 0)
                steward_log_entry(ids[3], "Ciprofloxacin", "Cough and cold", "sold_against_advice", "peter");
            if (day % 9 == 0)
                steward_log_entry(ids[3], "Ciprofloxacin", "Bloody diarrhoea", "referral", "amina");
        }
        set_test_clock("2025-01-31T18:00:00");
        ex("INSERT INTO float_accounts (name, kind, balance) VALUES ('MTN agent line', 'efloat', 850000), "
           "('Cash drawer', 'cash', 420000)");
        add_fixed_asset("Medicine fridge", "1,800,000");
        add_fixed_asset("Counter and shelves", "950,000");
        add_liability("Stanbic loan", "2,000,000");
        add_capital_txn("Capital in", "3,500,000");
        add_capital_txn("Drawing", "400,000");
    }

    static void shoot_tabs(App& app, const QString& prefix, const QSize& size) {
        app.resize(size);
        app.show();
        app._select("📊  Dashboard", "dashboard");
        settle();
        auto* dash = child<QTabWidget>(app.content(), "dash_tabs");
        dash->setCurrentIndex(1);
        settle();
        QCoreApplication::processEvents();
        auto* tabs = child<QTabWidget>(app.content(), "reports_tabs");
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            settle();
            // A tab is built when first shown, so the events and the short wait let it fill and
            // paint before the grab.
            QCoreApplication::processEvents();
            QTest::qWait(50);
            // Drops the four characters of "tab_": tab_pl at index 1 with prefix "reports" is
            // saved as reports_01_pl.png.
            const QString name = tabs->widget(i)->objectName().mid(4);
            QVERIFY(app.grab().save(
                QDir(dir()).filePath(QString("%1_%2_%3.png").arg(prefix).arg(i, 2, 10, QChar('0')).arg(name))));
        }
    }

private slots:
    void init() {
        // Qt Test runs init before each test function, and a skip here keeps that function from
        // running.
        if (dir().isEmpty())
            QSKIP("TARVELO_SHOT_DIR is not set");
    }

    void pharmacy_month() {
        // env is declared before app so that app is destroyed first; ~DesktopDb deletes the
        // top-level widgets still alive, and a window on the stack must not be among them.
        DesktopDb env;
        ready_shop();
        App app;
        sign_in(app, "admin", "secret1");
        month_of_trade();
        shoot_tabs(app, "reports", QSize(1366, 768));
        shoot_tabs(app, "reports_small", QSize(1024, 600));
    }

    void agency_month() {
        DesktopDb env;
        ready_shop();
        App app;
        set_setting("business_type", "Mobile Money Agent");
        sign_in(app, "admin", "secret1");
        set_setting("business_type", "Mobile Money Agent");
        month_of_trade();
        const auto mtn = q1("SELECT id FROM float_accounts WHERE name = 'MTN agent line'")->integer("id");
        for (int i = 0; i < 40; ++i) {
            char ts[32];
            // Four transactions an hour from 08 to 17; i = 9 gives 10:03. Odd i are deposits and
            // even i withdrawals, from 20,000 up to 215,000.
            std::snprintf(ts, sizeof ts, "2025-01-31T%02d:%02d:00", 8 + i / 4, (i * 7) % 60);
            ex("INSERT INTO float_txns (ts, txn_date, account_id, account_name, txn_type, amount, commission, ref, "
               "username) VALUES (?, '2025-01-31', ?, 'MTN agent line', ?, ?, ?, ?, 'grace')",
               {std::string(ts), mtn, i % 2 ? "Customer deposit (cash in)" : "Customer withdrawal (cash out)",
                20000.0 + 5000 * i, 250.0 + 10 * i, "TX" + std::to_string(5000 + i)});
        }
        shoot_tabs(app, "agency", QSize(1366, 768));
    }
};

TARVELO_DESKTOP_TEST(ReportsShots);

}  // namespace tarvelo::testing

#include "reports_shots_test.moc"
