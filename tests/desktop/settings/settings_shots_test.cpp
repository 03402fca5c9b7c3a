/*
 * Signs in to an app over a prepared shop and saves one PNG per settings section key, first with
 * the business settings left as they are and then as a restaurant. Qt Test calls init() before
 * each slot, so without an output folder neither slot reaches shoot(). The only check is that each
 * picture could be written; what it shows is not judged.
 */
#include <QCoreApplication>
#include <QDir>
#include <QLayout>
#include <QTest>

#include "app/app.h"
#include "connectivity/net_config.h"
#include "desktop/desktop_test.h"
#include "desktop/fake_cups.h"
#include "foundation/settings.h"
#include "settings/settings_page.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

// Pictures of every settings section, in a pharmacy and in a restaurant, for a person to look at.
// Runs only when TARVELO_SHOT_DIR names a folder.
class SettingsShots : public QObject {
    Q_OBJECT

    static QString dir() { return qEnvironmentVariable("TARVELO_SHOT_DIR"); }

    static void shoot(const char* business, const QString& prefix) {
        DesktopDb env;
        ready_shop();
        // Built on the folder of env, so it has to be declared after env, which also means it is
        // destroyed first.
        FakeCups cups(env.dir);
        cups.printers("Front_Desk\nPOS-58\n", "system default destination: Front_Desk\n");
        set_setting("company_tin", "1000123456");
        set_setting("company_phone", "0772 123456");
        set_setting("receipt_printer", "POS-58");
        set_setting("receipt_width", "32");
        set_net_config("server", "", DEFAULT_PORT, "shop-pass-1");
        App app;
        if (business) {
            set_setting("business_type", business);
            set_setting("company_name", "Nile Garden Restaurant");
        }
        sign_in(app, "admin", "secret1");
        app.resize(1320, 820);
        app.show();
        for (const char* key : {"biz", "feat", "backup", "net", "acct"}) {
            // Each key is put back to closed explicitly, so a section opened in the previous pass
            // does not stay open in this picture.
            app.settings_open.clear();
            for (const char* other : {"biz", "feat", "backup", "net", "acct"})
                app.settings_open[other] = false;
            app.open_settings(key);
            settle();
            // Pending layout and paint events have to run before the grab, or the picture could
            // show the previous section.
            QCoreApplication::processEvents();
            QTest::qWait(50);
            // The prefix "settings_pharmacy" with the key "biz" gives settings_pharmacy_biz.png. A
            // failed save returns from shoot(), so the sections after it are not taken.
            QVERIFY(app.grab().save(QDir(dir()).filePath(prefix + "_" + key + ".png")));
        }
    }

private slots:
    void init() {
        if (dir().isEmpty())
            QSKIP("TARVELO_SHOT_DIR is not set");
    }

    void pharmacy() { shoot(nullptr, "settings_pharmacy"); }
    void restaurant() { shoot("Restaurant / Bar", "settings_restaurant"); }
};

TARVELO_DESKTOP_TEST(SettingsShots);

}  // namespace tarvelo::testing

#include "settings_shots_test.moc"
