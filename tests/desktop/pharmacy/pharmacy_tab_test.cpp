/*
 * Drives the Inventory page's pharmacy tab through its widgets and checks the table text, the
 * dialogs raised and the rows left in the database. A Screen seeds stock, opens the Inventory page
 * and brings the pharmacy tab to the front; tests then find widgets by object name. Answers for
 * questions, prompts and file choosers are queued in env.dialogs before the click that needs them,
 * and what the user would have been told is read back from the same object. The expected days and
 * references all take 2025-01-31 as today.
 */
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "app/app.h"
#include "app/builders.h"
#include "app/open_document.h"
#include "desktop/desktop_test.h"
#include "documents/doc_html.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/settings.h"
#include "inventory/products.h"
#include "pharmacy/expiry_tab.h"
#include "pharmacy/inspection_pack.h"
#include "pharmacy/inspection_pack_tab.h"
#include "pharmacy/pharmacy_tab.h"
#include "pharmacy/receive_lot_tab.h"
#include "pharmacy/register_tab.h"
#include "selling/cart.h"
#include "selling/sales.h"
#include "selling/stock.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

namespace {

// The count starts at 0 because add_batch raises it: the syrup's count reads 20 after its one lot
// of 20. Returns the id that ex gives back for the insert.
std::int64_t medicine(const std::string& name, const std::string& drug_class) {
    return *ex(
        "INSERT INTO products (name, drug_class, selling_price, cost_price, stock_qty, unit, kind) "
        "VALUES (?, ?, 1000, 0, 0, 'pcs', 'Product')",
        {name, drug_class});
}

void lot(std::int64_t product, double qty, const std::string& batch, std::optional<std::string> expiry, double cost) {
    add_batch(product, qty, batch, expiry, cost);
}

// One cash line at 1,000 each, paid exactly, so no change is due. The caller does not name a lot;
// the lot is chosen inside complete_sale, and the expected tables show the units leaving the
// earliest-expiring one.
void sell(std::int64_t product, const std::string& name, double qty, const std::string& prescriber,
          const std::string& rx) {
    CartLine l;
    l.product_id = product;
    l.product_name = name;
    l.unit = "pcs";
    l.qty = qty;
    l.unit_price = 1000;
    l.line_total = qty * 1000;
    l.kind = "Product";
    complete_sale({l}, "Walk-in", "Cash", qty * 1000, "admin", 0.0, "", prescriber, rx);
}

// An expired amoxicillin lot of 12 (the count says 10), ORS expiring today, cough syrup for a year, gauze
// without a date; one amoxicillin sale with a prescription.
void pharmacy_stock() {
    const auto amox = medicine("Amoxicillin 500mg caps", "POM");
    const auto ors = medicine("ORS sachets", "OTC");
    const auto syrup = medicine("Cough syrup 100ml", "OTC");
    const auto gauze = medicine("Gauze roll", "OTC");
    lot(amox, 12, "AMX-1", std::string("2025-01-29"), 150);
    lot(amox, 30, "AMX-2", std::string("2026-06-30"), 150);
    lot(ors, 40, "ORS-5", std::string("2025-01-31"), 200);
    lot(syrup, 20, "CS-7", std::string("2026-01-31"), 2000);
    // No batch, no expiry and no cost: this lot covers the blank cells, the "-" status and the UGX
    // 0 value in the lots table.
    lot(gauze, 5, "", std::nullopt, 0);
    // The two lots add up to 42, so setting 40 makes the product's count disagree with its lots by
    // 2. The sale of 2 then brings the count to 38 and AMX-1 from 12 to 10, and the write-off test
    // relies on both numbers.
    ex("UPDATE products SET stock_qty = 40 WHERE id = ?", {amox});
    sell(amox, "Amoxicillin 500mg caps", 2, "Dr. Okello", "RX-101");
}

// Flattens each top-level row into one string, so that a whole table can be compared at once. An
// empty cell leaves two separators side by side, as in "Gauze roll||||5|UGX 0|-", where batch,
// expiry and days are blank.
QStringList rows(QTreeWidget* t) {
    QStringList out;
    for (int i = 0; i < t->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < t->columnCount(); ++c)
            cells << t->topLevelItem(i)->text(c);
        out << cells.join("|");
    }
    return out;
}

// Makes the row both current and selected, so it does not matter which of the two the tab reads.
// The row must exist, because topLevelItem gives null past the end.
void pick(QTreeWidget* t, int row) {
    t->clearSelection();
    t->setCurrentItem(t->topLevelItem(row));
    t->topLevelItem(row)->setSelected(true);
}

// Reads the product's own count, not the sum of its lots; the two differ on purpose for
// amoxicillin. The name must match a product, since the result is used unchecked.
double stock_of(const char* name) {
    return q1("SELECT stock_qty FROM products WHERE name = ?", {std::string(name)})->num("stock_qty");
}

}  // namespace

class PharmacyTabTest : public QObject {
    Q_OBJECT

    // A pharmacy signed in as admin, open on the Inventory page's "💊 Pharmacy" tab.
    struct Screen {
        // Declared before app, so it is built first and outlives the app's widgets.
        DesktopDb env;
        std::unique_ptr<App> app;
        // The stock callback runs after sign-in but before the Inventory page is opened, so the
        // tables already have their rows when the tab is shown. An empty function skips the step
        // and leaves the shop without products from this test.
        explicit Screen(const std::function<void()>& stock = pharmacy_stock) {
            ready_shop();
            app = std::make_unique<App>();
            set_setting("business_type", "Pharmacy / Clinic");
            sign_in(*app, "admin", "secret1");
            if (stock)
                stock();
            click(child<FlatButton>(app->sidebar(), "side_inventory"));
            auto* tabs = w<QTabWidget>("inventory_tabs");
            tabs->setCurrentWidget(pharmacy());
        }
        // Takes the app down while env, which is destroyed after this body, is still there.
        ~Screen() { app.reset(); }
        template <typename T>
        T* w(const char* name) {
            // The search starts from the Inventory page, so a widget with the same name on another
            // page cannot be picked up.
            return child<T>(child<QWidget>(app->content(), "page_inventory"), name);
        }
        PharmacyTab* pharmacy() { return w<PharmacyTab>("pharmacy_tabs"); }
        QTreeWidget* lots() { return w<QTreeWidget>("pharm_lots"); }
        QTreeWidget* product_table() { return w<QTreeWidget>("product_table"); }
        // The added "|" makes the whole first column match, so one name that begins another is not
        // confused with it. Gives an empty string when no row fits.
        QString product_row(const QString& name) {
            for (const auto& r : rows(product_table()))
                if (r.startsWith(name + "|"))
                    return r;
            return {};
        }
    };

private slots:
    void four_tabs_in_order() {
        Screen s;
        QStringList titles;
        // Qt writes a literal ampersand in a tab title as "&&", because a single one marks a
        // shortcut key; the replace turns it back into what the user reads.
        for (int i = 0; i < s.pharmacy()->count(); ++i)
            titles << s.pharmacy()->tabText(i).replace("&&", "&");
        QCOMPARE(titles, (QStringList{"  Expiry & Batches  ", "  Receive Stock  ", "  Controlled Register  ",
                                      "  🧾 Inspection pack  "}));
    }

    void lots_by_expiry_with_days_value_and_status() {
        Screen s;
        // Rows run by expiry date, with the undated lot last. Value is quantity times cost, so
        // AMX-1 shows 10 x 150 = 1,500. A lot that expires today has 0 days left and still counts
        // as within 30 days; AMX-1, at -2, is expired.
        QCOMPARE(rows(s.lots()), (QStringList{
                                     "Amoxicillin 500mg caps|AMX-1|2025-01-29|-2|10|UGX 1,500|⛔ Expired",
                                     "ORS sachets|ORS-5|2025-01-31|0|40|UGX 8,000|🔴 ≤30d",
                                     "Cough syrup 100ml|CS-7|2026-01-31|365|20|UGX 40,000|🟢 OK",
                                     "Amoxicillin 500mg caps|AMX-2|2026-06-30|515|30|UGX 4,500|🟢 OK",
                                     "Gauze roll||||5|UGX 0|-",
                                 }));
    }

    void large_quantities_show_every_digit() {
        Screen s([] {
            const auto aug = medicine("Augmentin 625mg", "POM");
            lot(aug, 1200000, "AUG-1", std::string("2026-03-31"), 950);
            sell(aug, "Augmentin 625mg", 14, "Dr. Okello", "RX-7");
        });
        // 1,200,000 less the 14 sold is 1,199,986, and at 950 each that is 1,139,986,700. A number
        // format that rounds or switches to an exponent would fail here.
        QCOMPARE(rows(s.lots()), QStringList{"Augmentin 625mg|AUG-1|2026-03-31|424|1199986|UGX 1,139,986,700|🟢 OK"});
        QCOMPARE(rows(s.w<QTreeWidget>("pharm_register")),
                 QStringList{"2025-01-31|S20250131-001|Augmentin 625mg|14|AUG-1|Dr. Okello|RX-7|admin"});
    }

    // Goes through the button three times: with nothing selected, with the question declined and
    // with it accepted. Only the last may change the lots or the count.
    void writing_off_a_whole_lot_asks_first() {
        Screen s;
        click(s.w<QWidget>("pharm_write_off"));
        QCOMPARE(s.env.dialogs.infos, QStringList{"Select a lot first."});
        s.env.dialogs.clear();

        pick(s.lots(), 0);
        // The answer has to be queued before the click, because the question is asked and answered
        // inside it.
        s.env.dialogs.answers = {false};
        click(s.w<QWidget>("pharm_write_off"));
        QCOMPARE(s.env.dialogs.questions, QStringList{"Write off this lot and remove it from stock?"});
        QCOMPARE(rows(s.lots()).size(), 5);
        QCOMPARE(stock_of("Amoxicillin 500mg caps"), 38.0);

        pick(s.lots(), 0);
        s.env.dialogs.answers = {true};
        click(s.w<QWidget>("pharm_write_off"));
        QCOMPARE(rows(s.lots()).size(), 4);
        QVERIFY(!rows(s.lots()).join("\n").contains("AMX-1"));
        // The lot's remaining 10 come off the product's count of 38, giving 28. The 30 units of
        // AMX-2 stay as they were.
        QCOMPARE(stock_of("Amoxicillin 500mg caps"), 28.0);
        // The newest adjustment is the write-off's own record; its quantity is negative because
        // stock left.
        const auto m = q1("SELECT adj_type, qty, notes FROM stock_adjustments ORDER BY id DESC LIMIT 1");
        QCOMPARE(QString::fromStdString(m->text("adj_type")), QString("Expired write-off"));
        QCOMPARE(m->num("qty"), -10.0);
        QCOMPARE(QString::fromStdString(m->text("notes")), QString("Lot #1 written off"));
        QCOMPARE(QString::fromStdString(q1("SELECT username FROM audit_log ORDER BY id DESC")->text("username")),
                 QString("admin"));
        // The product list beside it shows the new count at once.
        QVERIFY2(s.product_row("Amoxicillin 500mg caps").contains("|28|"),
                 qPrintable(s.product_row("Amoxicillin 500mg caps")));
    }

    void writing_off_damaged_units() {
        Screen s;
        pick(s.lots(), 2);  // cough syrup, 20
        s.env.dialogs.texts = {"50"};
        click(s.w<QWidget>("pharm_write_off_units"));
        QCOMPARE(
            s.env.dialogs.prompts,
            QStringList{"How many units of Cough syrup 100ml (batch CS-7) are damaged or broken?\nThe lot holds 20."});
        // The syrup was the fourth lot added, hence #4. Asking for 50 out of 20 is refused
        // outright, not cut down to 20, so the count stays at 20.
        QCOMPARE(s.env.dialogs.warns, QStringList{"Lot #4 holds only 20 - a write-off cannot take 50."});
        QCOMPARE(stock_of("Cough syrup 100ml"), 20.0);
        s.env.dialogs.clear();

        pick(s.lots(), 2);
        s.env.dialogs.texts = {"3"};
        click(s.w<QWidget>("pharm_write_off_units"));
        QVERIFY(s.env.dialogs.all().isEmpty());
        // 20 less 3 leaves 17, and 17 x 2,000 = 34,000. The lot keeps its place in the table
        // because only its quantity changed.
        QCOMPARE(rows(s.lots())[2], QString("Cough syrup 100ml|CS-7|2026-01-31|365|17|UGX 34,000|🟢 OK"));
        QCOMPARE(stock_of("Cough syrup 100ml"), 17.0);
        QCOMPARE(QString::fromStdString(
                     q1("SELECT adj_type FROM stock_adjustments ORDER BY id DESC LIMIT 1")->text("adj_type")),
                 QString("Damaged / Write-off"));

        pick(s.lots(), 2);
        s.env.dialogs.texts = {QString()};  // cancelled
        click(s.w<QWidget>("pharm_write_off_units"));
        QCOMPARE(stock_of("Cough syrup 100ml"), 17.0);
    }

    void receiving_a_lot() {
        Screen s;
        s.pharmacy()->setCurrentWidget(s.pharmacy()->receive_tab());
        auto* product = s.w<QComboBox>("pharm_receive_product");
        QStringList names;
        for (int i = 0; i < product->count(); ++i)
            names << product->itemText(i);
        // The list is alphabetical, not in the order the products were created, and its first
        // entry is already chosen.
        QCOMPARE(names, (QStringList{"Amoxicillin 500mg caps", "Cough syrup 100ml", "Gauze roll", "ORS sachets"}));
        QCOMPARE(product->currentText(), QString("Amoxicillin 500mg caps"));

        auto* go = s.w<QPushButton>("pharm_receive_go");
        // Each row breaks a single field, so the warning has to come from that field. 2026-02-30
        // has the right shape but is no real day, which a check of the pattern alone would let
        // through.
        const struct {
            const char* qty;
            const char* expiry;
            const char* cost;
            std::string warning;
        } refused[] = {
            {"", "2026-12-31", "100", "Enter a quantity."},
            {"abc", "2026-12-31", "100", "Enter a quantity."},
            {"-4", "2026-12-31", "100", "Enter a quantity."},
            {"24", "31/12/2026", "100", std::string(BAD_EXPIRY_MESSAGE)},
            {"24", "2026-02-30", "100", std::string(BAD_EXPIRY_MESSAGE)},
        };
        // The fixture has already added lots, so the refusals are judged against this number and
        // not against zero.
        const auto lots_before = q1("SELECT COUNT(*) AS n FROM product_batches")->integer("n");
        for (const auto& c : refused) {
            s.env.dialogs.clear();
            s.w<QLineEdit>("pharm_receive_qty")->setText(c.qty);
            s.w<QLineEdit>("pharm_receive_expiry")->setText(c.expiry);
            s.w<QLineEdit>("pharm_receive_cost")->setText(c.cost);
            click(go);
            QCOMPARE(s.env.dialogs.warns, QStringList{QString::fromStdString(c.warning)});
        }
        QCOMPARE(q1("SELECT COUNT(*) AS n FROM product_batches")->integer("n"), lots_before);

        s.env.dialogs.clear();
        product->setCurrentText("Gauze roll");
        s.w<QLineEdit>("pharm_receive_batch")->setText("  GZ-9 ");
        s.w<QLineEdit>("pharm_receive_expiry")->setText("2027-03-31");
        // A thousands comma is accepted, the batch loses its outer spaces and a blank cost counts
        // as 0. The new lot brings gauze from 5 to 1,205.
        s.w<QLineEdit>("pharm_receive_qty")->setText("1,200");
        s.w<QLineEdit>("pharm_receive_cost")->clear();
        click(go);
        QCOMPARE(s.env.dialogs.infos, QStringList{"Received 1200 of Gauze roll."});
        QCOMPARE(stock_of("Gauze roll"), 1205.0);
        QVERIFY(rows(s.lots()).contains("Gauze roll|GZ-9|2027-03-31|789|1200|UGX 0|🟢 OK"));
        // The form empties after a receipt, so a second press cannot book the same delivery again.
        QCOMPARE(s.w<QLineEdit>("pharm_receive_qty")->text(), QString());
        QCOMPARE(s.w<QLineEdit>("pharm_receive_batch")->text(), QString());
    }

    void the_register_lists_dispensing_and_says_when_there_is_none() {
        {
            // The inner block destroys this Screen before the empty one is built, so two apps
            // never exist together.
            Screen s;
            QCOMPARE(rows(s.w<QTreeWidget>("pharm_register")),
                     QStringList{"2025-01-31|S20250131-001|Amoxicillin 500mg caps|2|AMX-1|Dr. Okello|RX-101|admin"});
            // isHidden reads the label's own flag. The register tab is not in front here, so
            // isVisible would be false whether or not the label had been hidden.
            QVERIFY(s.w<QLabel>("pharm_register_empty")->isHidden());
        }
        Screen empty{std::function<void()>()};
        QCOMPARE(s_rows(empty), 0);
        QVERIFY(!empty.w<QLabel>("pharm_register_empty")->isHidden());
        QCOMPARE(empty.w<QLabel>("pharm_register_empty")->text(),
                 QString("No prescription-only / controlled dispensing recorded yet."));
    }

    void the_pack_opens_in_the_browser_and_saves_as_text() {
        Screen s;
        QString opened;
        auto keep = open_in_browser();
        open_in_browser() = [&opened](const QString& path) {
            opened = path;
            return true;
        };
        // The period starts out as the first of the current month up to today.
        QCOMPARE(s.w<QLineEdit>("pharm_pack_from")->text(), QString("2025-01-01"));
        QCOMPARE(s.w<QLineEdit>("pharm_pack_to")->text(), QString("2025-01-31"));
        click(s.w<QWidget>("pharm_pack_print"));
        QCOMPARE(opened, QString::fromStdString((documents_dir() / "inspection-pack.html").string()));
        QFile page(opened);
        QVERIFY(page.open(QIODevice::ReadOnly));
        // The page must equal what inspection_pack_html makes for the dates in the two fields, so
        // a wrong period shows up as a difference.
        QCOMPARE(page.readAll().toStdString(), inspection_pack_html("2025-01-01", "2025-01-31"));

        // A mistyped day is refused before anything is made.
        opened.clear();
        s.w<QLineEdit>("pharm_pack_from")->setText("1/1/2025");
        click(s.w<QWidget>("pharm_pack_print"));
        QCOMPARE(s.env.dialogs.warns,
                 QStringList{"The From date must be a real date written YYYY-MM-DD, for example 2025-03-31."});
        QVERIFY(opened.isEmpty());
        s.env.dialogs.clear();

        // The spaces are trimmed before the date is checked. The To field still holds 2025-01-31,
        // which gives the period compared below.
        s.w<QLineEdit>("pharm_pack_from")->setText(" 2025-01-15 ");
        const QString file = QString::fromStdString((s.env.dir / "pack.txt").string());
        s.env.dialogs.files = {file};
        click(s.w<QWidget>("pharm_pack_save"));
        QCOMPARE(s.env.dialogs.infos, QStringList{"Saved."});
        QFile text(file);
        QVERIFY(text.open(QIODevice::ReadOnly));
        QCOMPARE(text.readAll().toStdString(), inspection_pack_text("2025-01-15", "2025-01-31"));

        s.env.dialogs.clear();
        // A null name stands for a closed file chooser: nothing is saved, and no message appears.
        s.env.dialogs.files = {QString()};  // cancelled
        click(s.w<QWidget>("pharm_pack_save"));
        QVERIFY(s.env.dialogs.all().isEmpty());
        open_in_browser() = keep;
    }

private:
    static int s_rows(Screen& s) { return s.w<QTreeWidget>("pharm_register")->topLevelItemCount(); }
};

TARVELO_DESKTOP_TEST(PharmacyTabTest);

}  // namespace tarvelo::testing

#include "pharmacy_tab_test.moc"
