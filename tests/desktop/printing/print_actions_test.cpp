#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include "app/app.h"
#include "app/builders.h"
#include "app/theme.h"
#include "desktop/desktop_test.h"
#include "desktop/fake_cups.h"
#include "foundation/db.h"
#include "foundation/settings.h"
#include "printing/escpos.h"
#include "printing/print_actions.h"
#include "printing/printers.h"
#include "printing/serial_port.h"
#include "selling/sales.h"
#include "support/test_support.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

// Qt Test runs each private slot as a separate test. The slots that touch the print system build
// their own Env, so printers and settings from one do not carry into the next.
class PrintActionsTest : public QObject {
    Q_OBJECT

    struct Env {
        // Declared first, so it is destroyed last: the fake print system is built on its folder.
        DesktopDb db;
        // Optional so that it can be built after ready_shop() and ended at a chosen point in the
        // destructor, not in member order.
        std::optional<FakeCups> cups;
        QLabel status;
        Env() {
            ready_shop();
            cups.emplace(db.dir);
            set_print_status_label(&status);
        }
        // The body runs while the members still exist. The label has to be unregistered here, or
        // the print code would keep a pointer to a destroyed QLabel when the next test begins.
        ~Env() {
            cups.reset();
            close_print_windows();
            set_print_status_label(nullptr);
        }
    };

private slots:
    // The arguments are the labels, the saved printer and the system default; the result is an
    // index into the labels. The saved "Kitchen" at 1 beats the default at 0; a missing saved
    // printer gives way to the default, also 1; when neither is listed the first entry, 0, is
    // taken. An empty list gives -1, which QComboBox treats as no selection.
    void preselection_rules() {
        const QStringList labels = {"Office_Laser", "Kitchen", "COM5 - serial"};
        QCOMPARE(_preselected_printer(labels, "Kitchen", "Office_Laser"), 1);
        QCOMPARE(_preselected_printer(labels, "Gone_Printer", "Kitchen"), 1);
        QCOMPARE(_preselected_printer(labels, "Gone_Printer", "Also_Gone"), 0);
        QCOMPARE(_preselected_printer(labels, "", ""), 0);
        QCOMPARE(_preselected_printer({}, "Kitchen", "Kitchen"), -1);
    }

    void dialog_starts_on_the_saved_printer_else_the_default() {
        Env e;
        // The first text holds one printer name per line, the second is the line that names the
        // system default.
        e.cups->printers("Office_Laser\nKitchen\nFront\n", "system default destination: Front\n");
        set_setting("receipt_printer", "Kitchen");
        _open_print_window(nullptr, "Hello");
        auto* dlg = print_window();
        QVERIFY(dlg);
        QCOMPARE(dlg->windowTitle(), QString("Print receipt"));
        QCOMPARE(dlg->size(), QSize(390, 580));
        QCOMPARE(child<QPlainTextEdit>(dlg, "print_preview")->toPlainText(), QString("Hello"));
        QVERIFY(child<QPlainTextEdit>(dlg, "print_preview")->isReadOnly());
        QCOMPARE(child<QComboBox>(dlg, "print_printer")->currentText(), QString("Kitchen"));
        QCOMPARE(child<QSpinBox>(dlg, "print_copies")->value(), 1);
        QCOMPARE(child<QSpinBox>(dlg, "print_copies")->maximum(), 20);
        QVERIFY(!dlg->findChild<QLabel*>("print_none_note"));
        close_print_windows();

        // A saved printer that is no longer installed is not preselected.
        set_setting("receipt_printer", "Old_Printer");
        _open_print_window(nullptr, "Hello");
        QCOMPARE(child<QComboBox>(print_window(), "print_printer")->currentText(), QString("Front"));
        close_print_windows();

        // The printers were already listed in this test, so the cached answer has to be dropped
        // before a changed list can show. "Old_Printer" is still the saved one and there is no
        // default now, so the first entry is expected.
        clear_printer_cache();
        e.cups->printers("Office_Laser\nKitchen\n", "no system default destination\n");
        _open_print_window(nullptr, "Hello");
        QCOMPARE(child<QComboBox>(print_window(), "print_printer")->currentText(), QString("Office_Laser"));
    }

    // Listing printers runs lpstat, which a busy print system can keep for seconds: the window opens at once
    // and fills its list when the answer comes; printing waits for it.
    void printers_are_listed_off_the_window_thread() {
        Env e;
        e.cups->printers("Office_Laser\nKitchen\n", "system default destination: Kitchen\n");
        // The "hold" file keeps the fake's listing from answering until a "go" file appears, which
        // freezes the window in its waiting state.
        std::ofstream(e.db.dir / "hold") << "";
        _open_print_window(nullptr, "Hello");
        settle();
        // Found by its object name rather than with print_window(), which further down is the call
        // that brings the finished list.
        auto* dlg = qobject_cast<QDialog*>(visible_window("print_window"));
        QVERIFY(dlg);
        auto* printer = child<QComboBox>(dlg, "print_printer");
        QCOMPARE(printer->count(), 0);
        QCOMPARE(printer->placeholderText(), QString("Looking for printers…"));
        QVERIFY(!child<QWidget>(dlg, "print_go")->isEnabled());
        QVERIFY(!dlg->findChild<QLabel*>("print_none_note"));

        std::ofstream(e.db.dir / "go") << "";
        // The same dialog is filled in place, not replaced by a new one. Nothing else waits
        // between the "go" file and the count, so the list must be in when print_window() returns.
        QCOMPARE(print_window(), dlg);
        QCOMPARE(printer->count(), 2);
        QCOMPARE(printer->currentText(), QString("Kitchen"));
        QVERIFY(child<QWidget>(dlg, "print_go")->isEnabled());
        QVERIFY(!dlg->findChild<QLabel*>("print_none_note"));
    }

    void empty_text_opens_nothing() {
        Env e;
        _open_print_window(nullptr, "");
        QVERIFY(!print_window());
    }

    void no_printers_shows_the_note() {
        // Without a printers() call the fake lists no printer at all.
        Env e;
        _open_print_window(nullptr, "Hello");
        auto* dlg = print_window();
        QVERIFY(dlg);
        QCOMPARE(child<QComboBox>(dlg, "print_printer")->count(), 0);
        QCOMPARE(child<QLabel>(dlg, "print_none_note")->text(),
                 QString("No printers found. Add a printer in your computer's Printers settings, then reopen this."));
        // Printing anyway goes to the default printer.
        click(child<QWidget>(dlg, "print_go"));
        wait_for_print_jobs();
        // There is no -P option in front of the copies, so lpr itself picks the destination.
        QVERIFY(e.cups->lpr_args().startsWith("-# 1 "));
        QCOMPARE(e.status.text(), QString("🧾 Printed to default printer."));
    }

    void print_reports_into_the_status_line_and_closes() {
        Env e;
        e.cups->printers("Office_Laser\nKitchen\n", "system default destination: Office_Laser\n");
        _open_print_window(nullptr, "Hello");
        auto* dlg = print_window();
        // Index 0 is preselected as the system default, so "-P Kitchen" below can only come from
        // this choice.
        child<QComboBox>(dlg, "print_printer")->setCurrentIndex(1);
        child<QSpinBox>(dlg, "print_copies")->setValue(2);
        click(child<QWidget>(dlg, "print_go"));
        wait_for_print_jobs();
        settle();
        // One lpr command carries both copies as "-# 2", and the receipt text is handed over as a
        // temporary file.
        QCOMPARE(e.cups->lpr_args(),
                 QString("-P Kitchen -# 2 %1 \n").arg(QString::fromStdString(_print_temp_file().string())));
        QCOMPARE(e.status.text(), QString("🧾 Printed to Kitchen."));
        QVERIFY(e.status.styleSheet().contains(GREEN));
        QVERIFY(!print_window());
    }

    void copies_typed_as_text_print_one() {
        Env e;
        e.cups->printers("Office_Laser\n", "");
        _open_print_window(nullptr, "Hello");
        auto* spin = child<QSpinBox>(print_window(), "print_copies");
        // The spin box refuses letters, so after clear() the field holds no number. The print must
        // still go ahead, with one copy.
        spin->clear();
        QTest::keyClicks(spin, "abc");
        click(child<QWidget>(print_window(), "print_go"));
        wait_for_print_jobs();
        QVERIFY(e.cups->lpr_args().startsWith("-P Office_Laser -# 1 "));
    }

    void a_failure_stays_in_the_window() {
        Env e;
        // The fake's lpr fails for a printer named "broken".
        e.cups->printers("broken\n", "");
        _open_print_window(nullptr, "Hello");
        click(child<QWidget>(print_window(), "print_go"));
        wait_for_print_jobs();
        // A failed print leaves the window open with the error in its own label, and the status
        // line outside stays empty; a successful one does the reverse.
        auto* dlg = print_window();
        QVERIFY(dlg);
        QCOMPARE(child<QLabel>(dlg, "print_status")->text(),
                 QString("⚠️ lpr: The printer or class does not exist."));
        QCOMPARE(e.status.text(), QString());
    }

    void the_window_keeps_running_while_a_serial_printer_is_busy() {
        Env e;
        // The print system lists nothing, so the automatic print can reach the serial printer only
        // through its saved name.
        e.cups->printers("", "");
        std::string received;
        // Replaces the real port with one that appends each write to `received`. The recorder
        // holds a plain pointer to that string, so the print job must be over before the string
        // goes out of scope.
        set_serial_opener([&received](const std::string&, const SerialSettings&) -> std::unique_ptr<SerialLine> {
            struct Rec : SerialLine {
                std::string* out;
                explicit Rec(std::string* o) : out(o) {}
                void write(std::string_view b) override { out->append(b); }
                void flush() override {}
            };
            return std::make_unique<Rec>(&received);
        });
        set_setting("receipt_printer", "COM7 - Standard Serial over Bluetooth link");
        App app(false);
        app.last_receipt_text = "Receipt";
        {
            // Another writer holds the port: the sale's print waits for it, the window does not.
            std::lock_guard busy(printer_port_lock());
            // The call returns while this thread still holds the port lock, so the lock must be
            // waited for on another thread. The scope has to end before wait_for_print_jobs(), or
            // the job could never get the port.
            _auto_print_receipt(app);
            QCOMPARE(e.status.text(), QString("🖨  Printing to COM7 - Standard Serial over Bluetooth link…"));
            QVERIFY(received.empty());
        }
        wait_for_print_jobs();
        // The final message names only the port, the part of the saved name before " - ".
        QCOMPARE(e.status.text(), QString("🧾 Printed to COM7."));
        QCOMPARE(received, escpos_payload("Receipt") + std::string(ESCPOS_CUT));
        QVERIFY(!print_window());
    }

    void automatic_print_falls_back_to_the_dialog() {
        Env e;
        e.cups->printers("broken\nOffice_Laser\n", "");
        App app(false);
        app.last_receipt_text = "Receipt";
        // First case: the saved printer fails, so the window opens on the same receipt text and
        // another printer can be chosen.
        set_setting("receipt_printer", "broken");
        _auto_print_receipt(app);
        wait_for_print_jobs();
        QVERIFY(print_window());
        QCOMPARE(child<QPlainTextEdit>(print_window(), "print_preview")->toPlainText(), QString("Receipt"));
        close_print_windows();

        // Second case: with no saved printer there is nothing to try, and the window opens
        // directly.
        set_setting("receipt_printer", "");
        _auto_print_receipt(app);
        QVERIFY(print_window());
        close_print_windows();

        // Third case: the saved printer works, so the receipt goes out with no window and only the
        // status line tells of it.
        set_setting("receipt_printer", "Office_Laser");
        _auto_print_receipt(app);
        wait_for_print_jobs();
        QVERIFY(!print_window());
        QCOMPARE(e.status.text(), QString("🧾 Printed to Office_Laser."));

        // Printing the last receipt by hand opens the window even though the saved printer works.
        _print_last_receipt(app);
        QVERIFY(print_window());
    }

    void reprint_of_the_selected_sale() {
        Env e;
        // For this insert ex() gives back the new row's id, which the cart line needs.
        const auto pid = *ex("INSERT INTO products (name, selling_price, stock_qty, active) VALUES ('ORS', 500, 9, 1)");
        CartLine l;
        l.product_id = pid;
        l.product_name = "ORS";
        l.qty = 2;
        l.unit_price = 500;
        l.line_total = 1000;
        l.kind = "Product";
        const auto sale = complete_sale({l}, "Walk-in", "Cash", 1000, "admin");
        const auto id = q1("SELECT id FROM sales WHERE sale_ref = ?", {sale.sale_ref})->integer("id");

        QTreeWidget table;
        table.setColumnCount(1);
        // No row is current yet, so the user is told to pick one.
        _reprint_selected(nullptr, &table);
        QCOMPARE(e.db.dialogs.infos, QStringList{"Select a sale in the list first."});

        // The last argument is the row's id as text. One that is not a number is passed over in
        // silence: no window and no error.
        auto* not_number = tree_insert(&table, {"x"}, "abc");
        table.setCurrentItem(not_number);
        _reprint_selected(nullptr, &table);
        QVERIFY(!print_window());
        QVERIFY(e.db.dialogs.errors.isEmpty());

        // "999" is a proper number but no sale has it, so this time an error is shown.
        auto* missing = tree_insert(&table, {"y"}, "999");
        table.setCurrentItem(missing);
        _reprint_selected(nullptr, &table);
        QCOMPARE(e.db.dialogs.errors, QStringList{"Could not find that sale."});

        auto* row = tree_insert(&table, {"z"}, QString::number(id));
        table.setCurrentItem(row);
        _reprint_selected(nullptr, &table);
        QVERIFY(print_window());
        // The text is rebuilt from the stored sale, not taken from the last receipt printed, and
        // it is marked as a reprint on top.
        QCOMPARE(child<QPlainTextEdit>(print_window(), "print_preview")->toPlainText(),
                 QString::fromStdString(*_reconstruct_receipt(id)));
        QVERIFY(child<QPlainTextEdit>(print_window(), "print_preview")->toPlainText().startsWith("*** REPRINT ***"));
    }

    // The desktop's serial port writes a receipt to a pseudo-terminal standing in for the printer.
    void serial_port_writes_the_exact_payload() {
        Env e;
        int master = -1, slave = -1;
        char name[256] = {};
        // openpty() puts the path of the slave end in `name`, which then serves as the port name.
        // The test reads the master end as the printer would. Keeping its own slave handle open
        // matters: on Linux, reading the master fails once the last slave handle is closed.
        QVERIFY(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
        install_qt_serial_port();
        const std::string text = "Kato Family Pharmacy\nTOTAL UGX 104,000\n\n";
        const std::string expected = escpos_payload(text) + std::string(ESCPOS_CUT);
        // Through the print worker, a thread of the toolkit's own, as the window runs it.
        QObject context;
        // Stays empty until the job's callback has run, so it also shows whether the callback came
        // at all.
        std::optional<PrintResult> result;
        run_print_job(
            &context, [&] { return _print_escpos_to_com(text, name); }, [&](const PrintResult& r) { result = r; });
        std::string got;
        char buf[4096];
        // The master is drained while the job writes, since a pseudo-terminal buffers only a
        // limited amount. Ten seconds without data or a failed read ends the loop, so a short
        // payload fails the comparison below and does not hang the test.
        while (got.size() < expected.size()) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0)
                break;
            const auto n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        wait_for_print_jobs();
        QVERIFY(result);
        const auto r = *result;
        // A poll with no wait, once the job is over, finds bytes beyond the payload. A terminal in
        // its usual output mode sends "\n" as "\r\n", which would make the data longer than
        // expected.
        pollfd rest{master, POLLIN, 0};
        const bool extra = ::poll(&rest, 1, 0) > 0;
        ::close(master);
        ::close(slave);
        QVERIFY2(r.ok, r.info.c_str());
        QCOMPARE(QString::fromStdString(r.info), QString(name));
        QCOMPARE(QByteArray::fromStdString(got), QByteArray::fromStdString(expected));
        QVERIFY(!extra);
    }
};

TARVELO_DESKTOP_TEST(PrintActionsTest);

}  // namespace tarvelo::testing

#include "print_actions_test.moc"
