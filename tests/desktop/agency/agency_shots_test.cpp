/*
 * Fills a shop database with one long trading day on a fixed clock, then opens the App window on
 * it and grabs what is on screen into PNG files. The data goes in first, so the page already has a
 * full day behind it when it opens. The slot takes the page at two sizes, then opens each window
 * by its button, saves it and closes it before the next.
 */
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QTreeWidget>
#include <chrono>

#include "agency/float_commission.h"
#include "agency/float_ledger.h"
#include "app/app.h"
#include "desktop/desktop_test.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/settings.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

// Pictures of the agency page and its three windows after a busy day, for a person to look at. Runs only when
// TARVELO_SHOT_DIR names a folder.
class AgencyShots : public QObject {
    Q_OBJECT

    static QString dir() { return qEnvironmentVariable("TARVELO_SHOT_DIR"); }

    // A day of 400 customers from 07:30: deposits and withdrawals on two SIMs with the table's commission, a
    // bank line topped up, transfers between lines, a commission payout.
    static void busy_day() {
        set_setting("business_type", "Mobile Money / Agent Banking");
        set_setting("company_name", "Kato Mobile Money");
        set_test_clock("2025-01-31T07:30:00");
        const auto mtn = add_float_account("MTN agent SIM", 3000000, "MTN");
        const auto airtel = add_float_account("Airtel agent SIM", 2000000, "Airtel");
        const auto bank = add_float_account("Stanbic agency till", 1500000, "Bank / other");
        set_opening_cash(2500000, "amos");
        for (int i = 0; i < 400; ++i) {
            // Four hundred steps of 95 seconds make 38,000 seconds, so the last customer comes at
            // 18:03:20 on the same date.
            advance_test_clock(std::chrono::seconds(95));
            const bool on_mtn = i % 3 != 2;
            const std::int64_t line = on_mtn ? mtn : airtel;
            const std::string provider = on_mtn ? "MTN" : "Airtel";
            const char* type = i % 2 == 0 ? "Customer deposit (cash in)" : "Customer withdrawal (cash out)";
            // The product is taken before the remainder: i = 1 gives 7919 % 250 = 169, so 174,000.
            // Amounts run from 5,000 to 254,000 and repeat exactly on each run.
            const double amount = 5000.0 + (i * 7919 % 250) * 1000;
            try {
                record_float_txn(line, type, amount, suggest_commission(provider, type, amount).value_or(0),
                                 "07" + std::to_string(72000000 + i * 1301), "", "amos");
            } catch (const std::exception&) {
                // a line run dry turns a customer away, as it would at the counter
            }
            // True at i = 40, 120, 200, 280 and 360; the first, third and fifth go to mtn, the
            // others to airtel. They sit outside the try, so a refused transfer would end the day.
            if (i % 80 == 40)
                transfer_float(bank, i % 160 == 40 ? mtn : airtel, 250000, 1000, "TRF-" + std::to_string(i), "amos");
        }
        record_float_txn(mtn, "Commission received", 45000, 0, "Jan payout", "", "amos");
    }

    static void save(QWidget* w, const char* file) {
        QCoreApplication::processEvents();
        // QVERIFY returns from this helper only: after a failed save the slot still goes on to the
        // next picture, with the failure recorded.
        QVERIFY(w->grab().save(QDir(dir()).filePath(file)));
    }

private slots:
    void init() {
        if (dir().isEmpty())
            QSKIP("TARVELO_SHOT_DIR is not set");
    }

    void the_agency_screens_after_a_busy_day() {
        DesktopDb env;
        ready_shop();
        busy_day();
        App app;
        sign_in(app, "admin", "secret1");
        app.resize(1320, 820);
        app.show();
        app._select("📱  Float / Agency", "agency");
        settle();
        save(&app, "agency_page.png");
        app.resize(1024, 600);
        settle();
        save(&app, "agency_page_1024x600.png");
        app.resize(1320, 820);
        settle();

        click(child<QWidget>(app.content(), "agency_transfer"));
        QWidget* transfer = visible_window("transfer_window");
        // Ends the slot when the window did not open, since save() calls grab() through this
        // pointer.
        QVERIFY(transfer);
        save(transfer, "agency_transfer.png");
        transfer->close();

        click(child<QWidget>(app.content(), "agency_day_close"));
        QWidget* close_day = visible_window("day_close_window");
        QVERIFY(close_day);
        const auto fields = close_day->findChildren<QLineEdit*>();
        if (!fields.isEmpty())
            fields.first()->setText("1,234,000");
        save(close_day, "agency_day_close.png");
        close_day->close();

        click(child<QWidget>(app.content(), "agency_rates"));
        QWidget* rates = visible_window("rates_window");
        QVERIFY(rates);
        save(rates, "agency_rates.png");
        rates->close();
    }
};

TARVELO_DESKTOP_TEST(AgencyShots);

}  // namespace tarvelo::testing

#include "agency_shots_test.moc"
