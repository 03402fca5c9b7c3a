/*
 * Opens the print window on fake printers, grabs its pixels and saves them as a PNG, without
 * judging how the picture looks.
 */
#include <QDialog>
#include <QDir>

#include "desktop/desktop_test.h"
#include "desktop/fake_cups.h"
#include "printing/print_actions.h"

namespace tarvelo::testing {

// A picture of the print window on a receipt, with two printers installed, for a person to look at.
class PrintShots : public QObject {
    Q_OBJECT

private slots:
    void print_dialog() {
        const QString dir = qEnvironmentVariable("TARVELO_SHOT_DIR");
        // An unset variable fails the test here, before a database or window is set up.
        QVERIFY2(!dir.isEmpty(), "TARVELO_SHOT_DIR must name the folder for the pictures");
        DesktopDb db;
        ready_shop();
        FakeCups cups(db.dir);
        cups.printers("Office_Laser\nKitchen\n", "system default destination: Office_Laser\n");
        ui::_open_print_window(nullptr,
                               "      Kato Family Pharmacy      \n════════════════════════════════\n"
                               "Receipt: S20250131-007\nDate: 2025-01-31 14:05\n");
        // print_window() returns once the printer list is in, so the picture shows the list
        // filled.
        QDialog* dlg = print_window();
        QVERIFY(dlg);
        QVERIFY(dlg->grab().save(QDir(dir).filePath("print_dialog.png")));
        close_print_windows();
    }
};

TARVELO_DESKTOP_TEST(PrintShots);

}  // namespace tarvelo::testing

#include "print_shots_test.moc"
