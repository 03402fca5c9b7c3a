/*
 * Queues six sales, forces each into its own state by SQL, then opens the queue window and saves
 * it at its opening size and again at 700 by 540. The rows must be in the database before the
 * window is built, because nothing here asks it to reload. As init() skips the slot when no folder
 * is given, the database is not even created in a normal run.
 */
#include <QCoreApplication>
#include <QDir>
#include <QTreeWidget>

#include "app/background.h"
#include "connectivity/efris.h"
#include "desktop/desktop_test.h"
#include "foundation/db.h"
#include "foundation/settings.h"
#include "tax/efris_window.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

// A picture of the EFRIS queue window with a row of every status, for a person to look at. Runs only when
// TARVELO_SHOT_DIR names a folder.
class EfrisShots : public QObject {
    Q_OBJECT

    static QString dir() { return qEnvironmentVariable("TARVELO_SHOT_DIR"); }

private slots:
    void init() {
        if (dir().isEmpty())
            QSKIP("TARVELO_SHOT_DIR is not set");
    }

    void the_queue_window() {
        DesktopDb env;
        ready_shop();
        set_setting("efris_enabled", "1");
        set_setting("efris_tin", "1000123456");
        set_setting("efris_device_no", "TCS-0001");
        set_setting("efris_api_url", "https://efris-bridge.example.ug/api");
        set_setting("efris_api_token", "tok-secret");
        // Each row holds the status, the second argument of the enqueue call, the fiscal number,
        // and "1" where a voided sale is wanted.
        const char* rows[][4] = {{"Pending", "", "", "0"},
                                 {"Exported", "Mary Achieng", "", "0"},
                                 {"Submitted", "", "FDN-325566101", "0"},
                                 {"Fiscalised", "Okello Pharmacy Ltd", "FDN-7788", "0"},
                                 {"Pending", "", "", "1"},
                                 {"Pending", "John Kato", "", "0"}};
        for (int i = 0; i < 6; ++i) {
            // The fixed "-00" keeps the reference three digits wide only up to nine rows.
            const std::string ref = "S20250131-00" + std::to_string(i + 1);
            // The total includes 18 %: the first row's 11,800 splits into 10,000 and 1,800.
            const double total = 11800.0 * (i + 1);
            efris_enqueue_sale(ref, rows[i][1], total / 1.18, total - total / 1.18, total);
            // NULLIF stores an empty fiscal number as NULL, not as an empty text.
            ex("UPDATE efris_queue SET status = ?, fiscal_no = NULLIF(?, '') WHERE sale_ref = ?",
               {rows[i][0], rows[i][2], ref});
            // The void is recorded on the sale and not in the queue, so this row still has the
            // status Pending there.
            if (std::string(rows[i][3]) == "1")
                ex("INSERT INTO sales (sale_ref, sale_date, total, vat, voided) VALUES (?, '2025-01-31', ?, 0, 1)",
                   {ref, total});
        }
        EfrisWindow w;
        w.show();
        auto* list = child<QTreeWidget>(&w, "efris_queue_list");
        list->setCurrentItem(list->topLevelItem(0));
        QCoreApplication::processEvents();
        QVERIFY(w.grab().save(QDir(dir()).filePath("efris_window.png")));
        w.resize(700, 540);
        // The new size has to be laid out before the second grab.
        QCoreApplication::processEvents();
        QVERIFY(w.grab().save(QDir(dir()).filePath("efris_window_small.png")));
    }
};

TARVELO_DESKTOP_TEST(EfrisShots);

}  // namespace tarvelo::testing

#include "efris_shots_test.moc"
