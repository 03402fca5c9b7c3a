/*
 * Fills a shop with six products, signs in, opens the point of sale, rings up five of them by code
 * and picks a stewardship reason, then saves the window as pos_page.png. The order matters: the
 * products must exist before the page is opened, and the events must be worked off before the
 * picture is taken.
 */
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include "app/app.h"
#include "desktop/desktop_test.h"
#include "foundation/db.h"
#include "pos/sell_screen.h"
#include "selling/stock.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

// A picture of the whole point-of-sale page at the default window size, for a person to look at.
// Made by scripts/shots, into the folder TARVELO_SHOT_DIR names.
class PosShots : public QObject {
    Q_OBJECT

    static QString dir() { return qEnvironmentVariable("TARVELO_SHOT_DIR"); }

    static void stocked(const char* name, double price, double stock, const char* code, const char* generic,
                        const char* drug_class) {
        // The product goes in with stock 0; its quantity comes only from the lot added below.
        const auto id =
            *ex("INSERT INTO products (name, selling_price, stock_qty, sku, generic_name, drug_class, "
                "kind, reorder_level, vat_applicable, unit, active) "
                "VALUES (?, ?, 0, ?, ?, ?, 'Product', 10, 1, 'pcs', 1)",
                {name, price, code, generic, drug_class});
        add_batch(id, stock, "B-1", "2027-06-30");
    }

private slots:
    // Qt Test calls init before each case and skips the case when it fails, so nothing is built
    // without a target folder.
    void init() { QVERIFY2(!dir().isEmpty(), "TARVELO_SHOT_DIR must name the folder for the pictures"); }

    void selling_screen_with_five_lines() {
        DesktopDb env;
        ready_shop();
        stocked("Panadol Extra 500mg", 1200, 80, "6001", "Paracetamol", "OTC");
        stocked("Amoxil 500mg caps", 1500, 60, "6002", "Amoxicillin", "POM");
        stocked("Ciprofloxacin 500mg", 3000, 40, "6003", "Ciprofloxacin", "POM");
        stocked("ORS sachets", 1000, 6, "6004", "Oral rehydration salts", "OTC");
        stocked("Zinc tablets 20mg", 3000, 35, "6005", "Zinc", "OTC");
        stocked("Metformin 500mg", 500, 4, "6006", "Metformin", "POM");
        App app;
        sign_in(app, "admin", "secret1");
        app._select("🛒  Point of Sale", "pos");
        app.resize(1320, 820);
        app.show();
        settle();
        auto* screen = child<SellScreen>(&app, "sell_screen");
        QVERIFY(screen);
        // Metformin, code 6006, is left out of the basket, so it shows only in the product list.
        for (const char* code : {"6001", "6002", "6004", "6005", "6003"})
            screen->_handle_scan(code);
        settle();
        // Chosen as a cashier does: in the drop-down.
        const QString reason = "Burning urine, adult woman, not pregnant";
        auto* reasons = child<QComboBox>(&app, "steward_reason");
        QVERIFY(reasons);
        reasons->setCurrentText(reason);
        // Setting the text from code does not send textActivated, which Qt keeps for a choice by
        // the user, so it is sent by hand.
        emit reasons->textActivated(reason);
        settle();
        QCoreApplication::processEvents();
        QVERIFY(app.grab().save(QDir(dir()).filePath("pos_page.png")));
    }
};

TARVELO_DESKTOP_TEST(PosShots);

}  // namespace tarvelo::testing

#include "pos_shots_test.moc"
