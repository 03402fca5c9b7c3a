/*
 * Fills a temporary shop database with sample customers, invoices, expenses and a purchase order,
 * then drives the full app and saves one PNG for each document tab. The records go in before the
 * App is built, so the tabs have rows to show as soon as they load. Each picture is reached
 * through the page navigation, then by the object names of the notebook and the tab.
 */
#include <QCoreApplication>
#include <QDir>
#include <QTabWidget>
#include <QTreeWidget>

#include "app/app.h"
#include "desktop/desktop_test.h"
#include "documents/customers.h"
#include "documents/expenses.h"
#include "documents/invoices.h"
#include "documents/purchase_orders.h"
#include "foundation/db.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

// Pictures of the customers, invoices, expenses and purchase-order tabs with a few records, for a person to
// look at. Runs only when TARVELO_SHOT_DIR names a folder.
class DocumentsShots : public QObject {
    Q_OBJECT

    static QString dir() { return qEnvironmentVariable("TARVELO_SHOT_DIR"); }

    static void records() {
        // Each row holds name, customer type, phone and TIN, the order in which the loop copies
        // them; an empty string leaves that customer without a TIN.
        const char* customers[][4] = {{"Acme Traders", "Wholesale", "0772 123456", "1000555777"},
                                      {"Mbale Clinic", "NGO", "0701 555000", ""},
                                      {"Ministry of Health", "Government", "0414 340874", "1000012345"}};
        for (const auto& c : customers) {
            NewCustomer n;
            n.name = c[0];
            n.customer_type = c[1];
            n.phone = c[2];
            n.tin = c[3];
            add_customer(n);
        }
        const auto a = create_invoice({"INV-202501290915", "Acme Traders", "2025-01-29", "2025-02-28", 1250000, true,
                                       "Gloves and masks, January"});
        const auto b = create_invoice(
            {"INV-202501301040", "Mbale Clinic", "2025-01-30", "2025-02-14", 480000, false, "ORS sachets"});
        create_invoice(
            {"INV-202501310900", "Ministry of Health", "2025-01-31", "2025-03-31", 3400000, true, "Malaria test kits"});
        // 500,000 is less than the first invoice's 1,250,000 subtotal, so it stays part paid;
        // 480,000 settles the second exactly because it carries no VAT; the third gets no payment.
        // The list therefore shows three payment states.
        record_invoice_payment(a, 500000, "Bank Transfer", "", "admin");
        record_invoice_payment(b, 480000, "Mobile Money", "", "admin");
        add_expense({"2025-01-29", "Rent", "Mbale Properties", "January rent", 800000, true});
        add_expense({"2025-01-30", "Transport", "Boda rider", "Stock from Kampala", 35000, false});
        add_expense({"2025-01-31", "Utilities", "UMEME", "Power tokens", 120000, false});
        ex("INSERT INTO suppliers (name) VALUES ('Quality Chemicals'), ('Abacus Pharma')");
        NewPurchaseOrder o;
        o.supplier_name = "Quality Chemicals";
        o.items = {{"Paracetamol 500mg x1000", 10, "box", 25000}, {"Examination gloves (M)", 20, "box", 18000}};
        o.prepared_by = "Administrator";
        create_purchase_order(o);
    }

    static void shoot(App& app, const char* page_label, const char* page, const char* notebook, const char* tab,
                      const char* file) {
        app._select(page_label, page);
        settle();
        auto* tabs = child<QTabWidget>(app.content(), notebook);
        // On failure QVERIFY returns from this helper only, so the caller still goes on to the
        // next picture.
        QVERIFY(tabs);
        tabs->setCurrentWidget(child<QWidget>(tabs, tab));
        settle();
        if (auto* table = tabs->currentWidget()->findChild<QTreeWidget*>())
            table->setCurrentItem(table->topLevelItem(0));
        // Handles pending layout and paint events, so the grab shows the selected tab and row.
        QCoreApplication::processEvents();
        QVERIFY(app.grab().save(QDir(dir()).filePath(file)));
    }

private slots:
    // Qt Test calls init() before each test function, and a skip here keeps the function's body
    // from running.
    void init() {
        if (dir().isEmpty())
            QSKIP("TARVELO_SHOT_DIR is not set");
    }

    void the_document_tabs() {
        // Declared before the App so that it is destroyed after it; the window never outlives its
        // database.
        DesktopDb env;
        ready_shop();
        records();
        App app;
        sign_in(app, "admin", "secret1");
        app.resize(1320, 820);
        app.show();
        shoot(app, "🛒  Point of Sale", "pos", "pos_tabs", "customers_tab", "customers_tab.png");
        shoot(app, "🛒  Point of Sale", "pos", "pos_tabs", "invoices_tab", "invoices_tab.png");
        shoot(app, "📦  Inventory", "inventory", "inventory_tabs", "expenses_tab", "expenses_tab.png");
        shoot(app, "📦  Inventory", "inventory", "inventory_tabs", "purchase_orders_tab", "purchase_orders_tab.png");
    }
};

TARVELO_DESKTOP_TEST(DocumentsShots);

}  // namespace tarvelo::testing

#include "documents_shots_test.moc"
