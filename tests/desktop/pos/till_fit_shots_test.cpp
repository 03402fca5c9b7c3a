/*
 * Stocks a shop, makes one sale, fills a second basket and saves a picture of the whole main
 * window, once per window size. The checks only make sure that each step worked; the layout itself
 * is judged from the pictures. Every size gets its own database and App, so no basket or receipt
 * carries over.
 */
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include "app/app.h"
#include "desktop/desktop_test.h"
#include "foundation/db.h"
#include "pos/checkout.h"
#include "pos/sell_screen.h"
#include "selling/stock.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

// The point of sale as a cashier meets it on a laptop: a basket of several lines with long names and their
// strengths, the customer fields and the receipt of the sale before, at the window sizes of a 1366 × 768 and a
// 1024 × 600 screen (the whole screen, and the window the program opens with there).
// Made by scripts/shots, into the folder TARVELO_SHOT_DIR names.
class TillFitShots : public QObject {
    Q_OBJECT

    static QString dir() { return qEnvironmentVariable("TARVELO_SHOT_DIR"); }

    // Adds a product with zero stock and then enters 80 units as a batch, so the stock has a batch
    // behind it. The code is what _handle_scan() is given later.
    static void stocked(const char* name, double price, const char* code, const char* generic, const char* drug_class) {
        const auto id =
            *ex("INSERT INTO products (name, selling_price, stock_qty, sku, generic_name, drug_class, "
                "kind, reorder_level, vat_applicable, unit, active) "
                "VALUES (?, ?, 0, ?, ?, ?, 'Product', 10, 1, 'pcs', 1)",
                {name, price, code, generic, drug_class});
        add_batch(id, 80, "B-1", "2027-06-30");
    }

private slots:
    // Runs before the test function, which Qt Test skips if this check fails.
    void init() { QVERIFY2(!dir().isEmpty(), "TARVELO_SHOT_DIR must name the folder for the pictures"); }

    void basket_customer_and_receipt_at_laptop_sizes() {
        // The second and fourth sizes are the screen before them less 60 in width and 120 in
        // height: 1366 - 60 = 1306 and 768 - 120 = 648.
        const QSize sizes[] = {{1366, 768}, {1306, 648}, {1024, 600}, {964, 480}};
        for (const QSize& size : sizes) {
            DesktopDb env;
            ready_shop();
            stocked("Amoxicillin/Clavulanic acid 625mg tablets", 2500, "7001", "Co-amoxiclav", "POM");
            stocked("Ciprofloxacin 500mg tablets", 3000, "7002", "Ciprofloxacin", "POM");
            stocked("Amoxil 500mg caps", 1500, "7003", "Amoxicillin", "POM");
            stocked("Amoxil 250mg caps", 1000, "7004", "Amoxicillin", "POM");
            stocked("Paracetamol 500mg tablets x100", 1200, "7005", "Paracetamol", "OTC");
            stocked("ORS sachets (low osmolarity)", 1000, "7006", "Oral rehydration salts", "OTC");
            stocked("Zinc tablets 20mg dispersible", 3000, "7007", "Zinc", "OTC");
            stocked("Metformin 500mg tablets", 500, "7008", "Metformin", "POM");
            // Declared after the database, so it is destroyed first and the database outlives it.
            App app;
            sign_in(app, "admin", "secret1");
            app._select("🛒  Point of Sale", "pos");
            app.resize(size);
            app.show();
            settle();
            auto* screen = app.findChild<SellScreen*>("sell_screen");
            QVERIFY(screen);
            // This one-line sale exists only to leave a receipt on the screen for the picture.
            screen->_handle_scan("7005");
            {
                // The block destroys the dialog before the events are processed and the next
                // basket is started.
                PayDialog pay(*screen, &app);
                pay.choose_method("Card");
                QVERIFY(pay._pos_complete());
            }
            QCoreApplication::processEvents();
            settle();
            // Looked up again, so nothing relies on the widget from before the sale still being
            // there.
            screen = app.findChild<SellScreen*>("sell_screen");
            for (const char* code : {"7001", "7002", "7003", "7004", "7006", "7007", "7008"})
                screen->_handle_scan(code);
            screen->findChild<QLineEdit*>("pos_customer")->setText("Sarah Nakato");
            screen->findChild<QLineEdit*>("pos_prescriber")->setText("Dr. Okello, Mulago");
            screen->findChild<QLineEdit*>("pos_rx_no")->setText("RX-2291");
            settle();
            QCoreApplication::processEvents();
            const QString name = QString("till_%1x%2.png").arg(size.width()).arg(size.height());
            // save() returns false when the file cannot be written, for example if the folder does
            // not exist, and that fails the test.
            QVERIFY(app.grab().save(QDir(dir()).filePath(name)));
        }
    }
};

TARVELO_DESKTOP_TEST(TillFitShots);

}  // namespace tarvelo::testing

#include "till_fit_shots_test.moc"
