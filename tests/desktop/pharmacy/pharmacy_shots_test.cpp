/*
 * Builds a small pharmacy's records in a fresh database, opens the Inventory page and saves one
 * picture per pharmacy tab for each window size. The lots go in through add_batch and the sales
 * through complete_sale, so the tabs show what the program's own code wrote. The test clock ties
 * it together: it is moved to the day of each sale, then set to the day on which the tabs are
 * drawn.
 */
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>

#include "app/app.h"
#include "desktop/desktop_test.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/settings.h"
#include "pharmacy/lots.h"
#include "selling/cart.h"
#include "selling/sales.h"
#include "selling/stock.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

// Pictures of the four pharmacy tabs with a month of a pharmacy's lots and dispensing, at a laptop's size and
// at 1024 x 600, for a person to look at. Runs only when TARVELO_SHOT_DIR names a folder.
class PharmacyShots : public QObject {
    Q_OBJECT

    static QString dir() { return qEnvironmentVariable("TARVELO_SHOT_DIR"); }

    static void records() {
        set_setting("company_name", "Kato Family Pharmacy");
        struct Med {
            const char* name;
            const char* cls;
            const char* batch;
            const char* expiry;
            double qty, cost;
        };
        // Expiry dates are spread around 2025-01-31, the day the tabs are drawn: one lot ran out
        // two days before, one ends that very day, and one has 20 days left. The long name and the
        // quantity of 1,200,000 strain the column widths. The sales below refer to these entries
        // by position, so new ones belong at the end.
        const Med meds[] = {
            {"Amoxicillin 500mg capsules", "POM", "AMX-2411", "2025-01-29", 12, 150},
            {"ORS sachets (low osmolarity)", "OTC", "ORS-0925", "2025-01-31", 40, 200},
            {"Insulin glargine 100IU/ml pen", "POM", "INS-0325", "2025-02-20", 6, 30000},
            {"Ciprofloxacin 500mg tablets", "POM", "CIP-0725", "2025-04-15", 100, 120},
            {"Morphine sulphate 10mg/ml injection", "Controlled", "MOR-1226", "2026-12-31", 10, 4000},
            {"Paracetamol 500mg tablets x100", "OTC", "PCM-0827", "2027-08-31", 300, 35},
            {"Amoxicillin-clavulanate 625mg film-coated tablets (Augmentin)", "POM", "AUG-2025-000123", "2026-03-31",
             1200000, 950},
            {"Gauze roll 10cm", "OTC", "", "", 25, 500},
        };
        std::vector<std::int64_t> ids;
        // cold_chain is 1 only when the name starts with Insulin, where find() gives 0.
        for (const auto& m : meds) {
            const auto id =
                *ex("INSERT INTO products (name, drug_class, selling_price, unit, kind, cold_chain) "
                    "VALUES (?, ?, 2000, 'pcs', 'Product', ?)",
                    {m.name, m.cls, std::string(m.name).find("Insulin") == 0 ? 1 : 0});
            // The insert leaves the stock figure out; the quantity arrives with the lot. An empty
            // expiry is passed as no date at all, as for the gauze.
            add_batch(id, m.qty, m.batch, *m.expiry ? std::optional<std::string>(m.expiry) : std::nullopt, m.cost);
            ids.push_back(id);
        }
        // The dates run forward, and the first sale falls before its lot expires on 2025-01-29.
        // One entry has neither prescriber nor prescription number, so that blank fields are
        // pictured too.
        const struct {
            int med;
            double qty;
            const char* prescriber;
            const char* rx;
            const char* day;
        } sales[] = {
            {0, 2, "Dr. Okello", "RX-101", "2025-01-10"},
            {3, 10, "Dr. Nambi Sarah (Mbale Regional Referral Hospital)", "UCG/2025/RX/000123", "2025-01-14"},
            {4, 1, "Dr. Wanyama", "CD-7", "2025-01-20"},
            {6, 14, "", "", "2025-01-28"},
            {3, 6, "Dr. Okello", "RX-117", "2025-01-31"},
        };
        for (const auto& s : sales) {
            // Set before the sale is made, so that the sale is dated on its own day.
            set_test_clock(std::string(s.day) + "T11:00:00");
            CartLine l;
            l.product_id = ids[s.med];
            l.product_name = meds[s.med].name;
            l.unit = "pcs";
            l.qty = s.qty;
            l.unit_price = 2000;
            l.line_total = s.qty * 2000;
            l.kind = "Product";
            complete_sale({l}, "Walk-in", "Cash", s.qty * 2000, "admin", 0.0, "", s.prescriber, s.rx);
        }
        set_test_clock("2025-01-31T10:00:00");
    }

    static void shoot(App& app, int tab, const QString& file) {
        auto* tabs = child<QTabWidget>(app.content(), "pharmacy_tabs");
        QVERIFY(tabs);
        // The pharmacy tabs sit inside one of the Inventory tabs, so that outer tab has to be in
        // front before an inner one can be seen.
        child<QTabWidget>(app.content(), "inventory_tabs")->setCurrentWidget(tabs);
        tabs->setCurrentIndex(tab);
        settle();
        // The first row is selected so that the picture shows a table in use; a tab without a
        // table, or with an empty one, is taken as it is.
        if (auto* table = tabs->currentWidget()->findChild<QTreeWidget*>())
            if (table->topLevelItemCount() > 0)
                table->setCurrentItem(table->topLevelItem(0));
        QCoreApplication::processEvents();
        QVERIFY(app.grab().save(QDir(dir()).filePath(file)));
    }

private slots:
    void init() {
        // A skip in init() also skips the test function that was about to run, so no database or
        // window is created.
        if (dir().isEmpty())
            QSKIP("TARVELO_SHOT_DIR is not set");
    }

    void the_pharmacy_tabs() {
        for (const QSize size : {QSize(1366, 768), QSize(1024, 600)}) {
            // Both sizes start from a new database and App; otherwise the second round would add
            // the same products and sales again.
            DesktopDb env;
            ready_shop();
            App app;
            set_setting("business_type", "Pharmacy / Clinic");
            sign_in(app, "admin", "secret1");
            // Comes before the page is opened, so the tabs load the finished records.
            records();
            app.resize(size);
            app.show();
            app._select("📦  Inventory", "inventory");
            settle();
            // Gives names such as pharmacy_expiry-1366x768.png, so the two sizes don't overwrite
            // each other.
            const QString at = QString("-%1x%2.png").arg(size.width()).arg(size.height());
            shoot(app, 0, "pharmacy_expiry" + at);
            shoot(app, 1, "pharmacy_receive" + at);
            shoot(app, 2, "pharmacy_register" + at);
            shoot(app, 3, "pharmacy_pack" + at);
        }
    }
};

TARVELO_DESKTOP_TEST(PharmacyShots);

}  // namespace tarvelo::testing

#include "pharmacy_shots_test.moc"
