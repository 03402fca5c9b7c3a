/*
 * Drives the customers, invoices, expenses and purchase-order tabs through their widgets and
 * checks the result in three places: the dialogs shown, the table and summary cards, and the
 * database rows. Most tests build a single tab with the Tab fixture, which prepares the shop, adds
 * any starting records, and only then builds the tab. Widgets are found by object name, so
 * renaming one in a screen breaks these tests. Expected dates and document numbers rest on the
 * fixed clock, which stands at 2025-01-31. Each test reads as one long session, so later steps
 * depend on what earlier ones left in the form.
 */
#include <QApplication>
#include <QCoreApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "app/app.h"
#include "app/builders.h"
#include "app/open_document.h"
#include "desktop/desktop_test.h"
#include "documents/customers.h"
#include "documents/customers_tab.h"
#include "documents/expenses_tab.h"
#include "documents/invoices.h"
#include "documents/invoices_tab.h"
#include "documents/purchase_orders.h"
#include "documents/purchase_orders_tab.h"
#include "foundation/db.h"
#include "foundation/settings.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

namespace {

// Joins the displayed text of one row, column by column, so a whole row can be compared at once.
// The row must exist, since the item is used without a null check.
QStringList row(QTreeWidget* t, int i) {
    QStringList out;
    auto* item = t->topLevelItem(i);
    for (int c = 0; c < t->columnCount(); ++c)
        out << item->text(c);
    return out;
}

// Opens the file without text translation, so the \r\n line ends of an export reach the comparison
// unchanged. A file that cannot be opened gives a null string, which compares equal to an empty
// one.
QString read_file(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Key clicks insert at the cursor, so the old text is cleared first. Sending real key events also
// runs the field's own input handling, which setText would partly bypass.
void type_into(QLineEdit* e, const QString& text) {
    e->clear();
    QTest::keyClicks(e, text);
}

}  // namespace

class DocumentsTabsTest : public QObject {
    Q_OBJECT

    // One tab in a notebook, as its page holds it, with the owner signed in; pages the browser was asked
    // to open are kept.
    struct Tab {
        // Members are destroyed in reverse order, so keeping the database first means the app and
        // its widgets go before it does.
        DesktopDb env;
        std::unique_ptr<App> app;
        QTabWidget* tabs = nullptr;
        QWidget* tab = nullptr;
        QStringList opened;
        // This initialiser runs before the constructor body, so it holds the browser function as
        // it was before the recording one replaces it.
        std::function<bool(const QString&)> real_browser = open_in_browser();
        // The order matters: ready_shop() makes the database, before() adds records to it, and
        // only then is the tab built, so it can show those records on first load. The user is set
        // directly instead of going through the sign-in screen; its login name and full name turn
        // up later in received_by and prepared_by.
        explicit Tab(QWidget* (*build)(App&, QWidget*), const std::function<void()>& before = {}) {
            ready_shop();
            if (before)
                before();
            app = std::make_unique<App>(false);
            app->user = User{"owner", "Grace Owner", "Admin"};
            tabs = new QTabWidget(app.get());
            tab = build(*app, tabs);
            tabs->addTab(tab, "tab");
            app->setCentralWidget(tabs);
            app->resize(1320, 820);
            app->show();
            // Records the path and reports success, so no real browser starts. The lambda holds a
            // pointer to this Tab and must not stay installed after it is gone.
            open_in_browser() = [this](const QString& path) {
                opened << path;
                return true;
            };
        }
        // The browser function is shared by the whole program, so it is put back here even when a
        // failed check ends the test early.
        ~Tab() { open_in_browser() = real_browser; }
        template <typename T>
        T* w(const char* name) {
            return child<T>(tab, name);
        }
        void press(const char* name) { click(w<QWidget>(name)); }
        // The index is the position in the displayed order, not a database id, so it shifts when
        // newer rows are listed above.
        void select(const char* table, int i) {
            auto* t = w<QTreeWidget>(table);
            t->setCurrentItem(t->topLevelItem(i));
        }
    };

    static void acme() {
        NewCustomer c;
        c.name = "Acme Traders";
        c.phone = "0772 123456";
        add_customer(c);
    }

private slots:
    // The clipboard outlives each test, so text copied by one could otherwise satisfy a check in
    // the next.
    void cleanup() { QApplication::clipboard()->clear(); }

    void customers_are_saved_refused_and_deleted() {
        Tab t(build_customers_tab, acme);
        QCOMPARE(t.w<QTreeWidget>("cust_table")->topLevelItemCount(), 1);
        t.press("cust_save");
        QCOMPARE(t.env.dialogs.warns, QStringList{"Enter a customer name."});
        // Names are matched without regard to case: "acme traders" clashes with the stored "Acme
        // Traders", and the message quotes the spelling just typed.
        type_into(t.w<QLineEdit>("cust_name"), "acme traders");
        t.press("cust_save");
        QCOMPARE(t.env.dialogs.warns.last(), QString("A customer named 'acme traders' already exists."));
        QCOMPARE(t.w<QLineEdit>("cust_name")->text(), QString("acme traders"));  // kept for correcting

        type_into(t.w<QLineEdit>("cust_name"), "Mbale Clinic");
        t.w<QComboBox>("cust_type")->setCurrentText("NGO");
        type_into(t.w<QLineEdit>("cust_phone"), "0701 555000");
        type_into(t.w<QLineEdit>("cust_email"), "clinic@mbale.org");
        type_into(t.w<QLineEdit>("cust_tin"), "1002003004");
        // A credit limit that is not a number does not stop the save: it is stored as 0, and the
        // warning count stays at the two from earlier.
        type_into(t.w<QLineEdit>("cust_limit"), "a lot");
        t.press("cust_save");
        QCOMPARE(t.env.dialogs.warns.size(), 2);
        auto* table = t.w<QTreeWidget>("cust_table");
        QCOMPARE(table->topLevelItemCount(), 2);
        QCOMPARE(row(table, 1), (QStringList{"Mbale Clinic", "NGO", "0701 555000", "clinic@mbale.org", "1002003004"}));
        const auto stored = q1("SELECT credit_limit, customer_type FROM customers WHERE name = 'Mbale Clinic'");
        QCOMPARE(stored->num("credit_limit"), 0.0);
        for (const char* f : {"cust_name", "cust_phone", "cust_email", "cust_tin", "cust_limit"})
            QVERIFY(t.w<QLineEdit>(f)->text().isEmpty());
        QCOMPARE(t.w<QComboBox>("cust_type")->currentIndex(), 0);

        t.press("cust_delete");
        QCOMPARE(t.env.dialogs.infos, QStringList{"Select a customer first."});
        t.select("cust_table", 1);
        // Answers are queued before the click because the question is asked and answered while the
        // click is being handled. The "no" leaves both rows in place, and the later "yes" removes
        // one.
        t.env.dialogs.answers = {false};
        t.press("cust_delete");
        QCOMPARE(table->topLevelItemCount(), 2);
        t.select("cust_table", 1);
        t.env.dialogs.answers = {true};
        t.press("cust_delete");
        QCOMPARE(t.env.dialogs.questions, (QStringList{"Delete this customer?", "Delete this customer?"}));
        QCOMPARE(table->topLevelItemCount(), 1);
        QCOMPARE(row(table, 0).first(), QString("Acme Traders"));
    }

    void without_customers_the_invoice_form_says_to_add_one() {
        Tab t(build_invoices_tab);
        QVERIFY(t.w<QLabel>("inv_no_customer")->isVisible());
        QCOMPARE(t.w<QLabel>("inv_no_customer")->text(), QString("Add a customer first (Customers tab)."));
        // With a subtotal filled in, the missing customer is the thing left to refuse, and the
        // count below proves that nothing was written.
        type_into(t.w<QLineEdit>("inv_subtotal"), "1000");
        t.press("inv_create");
        QCOMPARE(t.env.dialogs.warns, QStringList{"Add and pick a customer first."});
        QCOMPARE(q1("SELECT COUNT(*) AS n FROM invoices")->integer("n"), 0);
    }

    void an_invoice_is_created_paid_in_part_and_refused_beyond_its_balance() {
        Tab t(build_invoices_tab, acme);
        QVERIFY(!t.w<QLabel>("inv_no_customer")->isVisible());
        QCOMPARE(t.w<QComboBox>("inv_customer")->currentText(), QString("Acme Traders"));
        // The proposed number is INV- followed by the clock's date and time to the minute, so
        // 2025-01-31 10:00 gives INV-202501311000. Both dates start as the same day.
        QCOMPARE(t.w<QLineEdit>("inv_number")->text(), QString("INV-202501311000"));
        QCOMPARE(t.w<QLineEdit>("inv_issue")->text(), QString("2025-01-31"));
        QCOMPARE(t.w<QLineEdit>("inv_due")->text(), QString("2025-01-31"));
        QVERIFY(t.w<QCheckBox>("inv_add_vat")->isChecked());
        QCOMPARE(t.w<QLabel>("inv_card_sent_title")->text(), QString("📤 Invoices sent - 0"));

        t.press("inv_create");
        QCOMPARE(t.env.dialogs.warns, QStringList{"Enter a subtotal."});
        // Amounts may be typed with thousands separators. The refused due date leaves this
        // subtotal in the field, so the next attempt needs only the date put right, and 100,000
        // plus 18% VAT gives the UGX 118,000 below.
        type_into(t.w<QLineEdit>("inv_subtotal"), "100,000");
        type_into(t.w<QLineEdit>("inv_due"), "28/02/2025");
        t.press("inv_create");
        QCOMPARE(t.env.dialogs.warns.last(),
                 QString("The due date must be a real date written YYYY-MM-DD (for example 2026-12-31)."));
        type_into(t.w<QLineEdit>("inv_due"), "2025-02-28");
        type_into(t.w<QLineEdit>("inv_details"), "Gloves, 20 cartons");
        t.press("inv_create");
        QCOMPARE(t.env.dialogs.infos, QStringList{"Invoice INV-202501311000 created - UGX 118,000."});
        auto* table = t.w<QTreeWidget>("inv_table");
        QCOMPARE(table->topLevelItemCount(), 1);
        QCOMPARE(row(table, 0), (QStringList{"INV-202501311000", "Acme Traders", "2025-01-31", "2025-02-28",
                                             "UGX 118,000", "UGX 0", "Unpaid"}));
        QCOMPARE(t.w<QLabel>("inv_card_sent_title")->text(), QString("📤 Invoices sent - 1"));
        QCOMPARE(t.w<QLabel>("inv_card_sent_line")->text(), QString("billed UGX 118,000"));
        QCOMPARE(t.w<QLabel>("inv_card_pending_line")->text(), QString("owed UGX 118,000"));
        QVERIFY(t.w<QLineEdit>("inv_subtotal")->text().isEmpty());

        // The same proposed number within the same minute.
        type_into(t.w<QLineEdit>("inv_subtotal"), "5000");
        t.press("inv_create");
        QCOMPARE(t.env.dialogs.warns.last(), QString("Invoice number 'INV-202501311000' already exists."));
        QCOMPARE(table->topLevelItemCount(), 1);

        // Without VAT.
        type_into(t.w<QLineEdit>("inv_number"), "INV-2");
        // The 5,000 typed for the refused number is still in the form, so this invoice comes to
        // exactly UGX 5,000; with VAT it would have been 5,900.
        t.w<QCheckBox>("inv_add_vat")->setChecked(false);
        t.press("inv_create");
        QCOMPARE(t.env.dialogs.infos.last(), QString("Invoice INV-2 created - UGX 5,000."));

        // Empties the recorded messages so that the exact list comparisons below start from
        // nothing; queued answers are not touched.
        t.env.dialogs.clear();
        t.press("inv_pay");
        QCOMPARE(t.env.dialogs.infos, QStringList{"Select an invoice first."});
        t.select("inv_table", 1);  // INV-202501311000, below the newer INV-2
        // Text that is no amount records no payment and shows no message, which is why the check
        // after the next payment still finds only the "Select an invoice first." from above.
        type_into(t.w<QLineEdit>("inv_pay_amount"), "abc");
        t.press("inv_pay");
        QCOMPARE(q1("SELECT COUNT(*) AS n FROM invoice_payments")->integer("n"), 0);
        type_into(t.w<QLineEdit>("inv_pay_amount"), "50,000");
        t.w<QComboBox>("inv_pay_method")->setCurrentText("Mobile Money");
        t.press("inv_pay");
        QCOMPARE(t.env.dialogs.all(), QStringList{"Select an invoice first."});
        QVERIFY(t.w<QLineEdit>("inv_pay_amount")->text().isEmpty());
        // Skipping the first five columns leaves the paid amount and the status.
        QCOMPARE(row(table, 1).mid(5), (QStringList{"UGX 50,000", "Partial"}));
        QCOMPARE(t.w<QLabel>("inv_card_paid_line")->text(), QString("received UGX 50,000"));
        // The card adds up both invoices: 118,000 - 50,000 = 68,000 on the first, plus the unpaid
        // 5,000 of INV-2, makes 73,000.
        QCOMPARE(t.w<QLabel>("inv_card_pending_line")->text(), QString("owed UGX 73,000"));
        const auto pay = q1("SELECT method, received_by FROM invoice_payments");
        QCOMPARE(QString::fromStdString(pay->text("method")), QString("Mobile Money"));
        // The payment keeps the login name, not the full name "Grace Owner".
        QCOMPARE(QString::fromStdString(pay->text("received_by")), QString("owner"));

        t.select("inv_table", 1);
        // 70,000 is above the 68,000 still owed on this one invoice, though below the 73,000 owed
        // in all, so the limit is set per invoice. The refusal keeps the typed amount and leaves
        // the row as it was.
        type_into(t.w<QLineEdit>("inv_pay_amount"), "70000");
        t.press("inv_pay");
        QCOMPARE(t.env.dialogs.warns, QStringList{"That is more than the UGX 68,000 still owed on this invoice."});
        QCOMPARE(t.w<QLineEdit>("inv_pay_amount")->text(), QString("70000"));
        QCOMPARE(row(table, 1).mid(5), (QStringList{"UGX 50,000", "Partial"}));
    }

    void the_invoice_documents_print_open_in_the_browser_and_copy() {
        Tab t(build_invoices_tab, [] {
            acme();
            NewInvoice in{"INV-7", "Acme Traders", "2025-01-31", "2025-02-28", 100000, true, "Gloves"};
            create_invoice(in);
        });
        for (const char* b : {"inv_print", "inv_a4", "inv_copy"})
            t.press(b);
        // Builds a list of three equal strings, one for each button pressed without a selection.
        QCOMPARE(t.env.dialogs.infos, QStringList(3, "Select an invoice in the list first."));
        QVERIFY(t.opened.isEmpty());
        t.env.dialogs.clear();

        t.select("inv_table", 0);
        // The saved file is named after the database id, not the invoice number INV-7, so the id
        // is read back first.
        const std::int64_t id = q1("SELECT id FROM invoices")->integer("id");
        t.press("inv_a4");
        QCOMPARE(t.opened.size(), 1);
        QVERIFY(t.opened[0].endsWith("/documents/invoice-" + QString::number(id) + ".html"));
        QCOMPARE(read_file(t.opened[0]), QString::fromStdString(*invoice_html(id)));

        t.press("inv_copy");
        // The clipboard and the print preview are both held to invoice_text(), so the copied and
        // the printed wording cannot drift apart.
        QCOMPARE(QApplication::clipboard()->text(), QString::fromStdString(*invoice_text(id)));
        QCOMPARE(t.env.dialogs.infos, QStringList{"Invoice copied - paste it into WhatsApp, SMS or an email."});

        t.press("inv_print");
        // The click has already returned while the window is still open, so it can be looked up,
        // read and closed from here.
        auto* dialog = visible_window("print_window");
        QVERIFY(dialog);
        QCOMPARE(child<QPlainTextEdit>(dialog, "print_preview")->toPlainText(),
                 QString::fromStdString(*invoice_text(id)));
        dialog->close();

        // A browser that cannot be started leaves the saved file and says where it is.
        open_in_browser() = [](const QString&) { return false; };
        // The failing browser stays installed until the Tab destructor restores the saved one.
        // Only the start of the warning is checked, as the rest depends on the temporary folder.
        t.press("inv_a4");
        QCOMPARE(t.env.dialogs.warns.size(), 1);
        QVERIFY(t.env.dialogs.warns[0].startsWith("The invoice was saved as\n"));
    }

    void a_customer_added_on_its_tab_is_offered_on_the_invoices_tab() {
        // Uses the full app rather than the Tab fixture, because the point is two tabs living side
        // by side in one notebook.
        DesktopDb env;
        ready_shop();
        App app;
        sign_in(app, "admin", "secret1");
        app.show();
        app._select("🛒  Point of Sale", "pos");
        QCoreApplication::processEvents();  // the new page shows once the event loop runs
        auto* tabs = child<QTabWidget>(app.content(), "pos_tabs");
        QVERIFY(tabs);
        // Both tab widgets are looked up before the customer is added and used again afterwards,
        // so the new name has to reach the existing invoices tab without the page being rebuilt.
        auto* invoices = child<QWidget>(tabs, "invoices_tab");
        auto* customers = child<QWidget>(tabs, "customers_tab");
        tabs->setCurrentWidget(customers);
        type_into(child<QLineEdit>(customers, "cust_name"), "Mbale Clinic");
        click(child<QWidget>(customers, "cust_save"));
        QCOMPARE(env.dialogs.all(), QStringList());
        QCOMPARE(child<QTreeWidget>(customers, "cust_table")->topLevelItemCount(), 1);
        tabs->setCurrentWidget(invoices);
        settle();
        QCOMPARE(child<QComboBox>(invoices, "inv_customer")->currentText(), QString("Mbale Clinic"));
        QVERIFY(!child<QLabel>(invoices, "inv_no_customer")->isVisible());
    }

    void expenses_add_vat_on_top_refuse_bad_input_delete_and_export() {
        Tab t(build_expenses_tab);
        QCOMPARE(t.w<QLineEdit>("exp_date")->text(), QString("2025-01-31"));
        QCOMPARE(t.w<QCheckBox>("exp_input_vat")->text(),
                 QString("Add recoverable input VAT (18%) on top of the amount"));
        QVERIFY(!t.w<QCheckBox>("exp_input_vat")->isChecked());
        t.press("exp_add");
        QCOMPARE(t.env.dialogs.warns, QStringList{"Enter an amount."});

        t.w<QComboBox>("exp_category")->setCurrentText("Rent");
        // The spaces around the vendor are typed on purpose: the table must show "Landlord"
        // trimmed.
        type_into(t.w<QLineEdit>("exp_vendor"), " Landlord ");
        type_into(t.w<QLineEdit>("exp_amount"), "50,000");
        type_into(t.w<QLineEdit>("exp_description"), "January rent");
        t.w<QCheckBox>("exp_input_vat")->setChecked(true);
        t.press("exp_add");
        auto* table = t.w<QTreeWidget>("exp_table");
        QCOMPARE(table->topLevelItemCount(), 1);
        QCOMPARE(row(table, 0), (QStringList{"2025-01-31", "Rent", "Landlord", "January rent", "UGX 59,000"}));
        const auto stored = q1("SELECT subtotal, vat, total FROM expenses");
        // The typed amount is the subtotal and VAT goes on top: 18% of 50,000 is 9,000, so the
        // total is 59,000. Without the tick the total equals the amount, as with the 8,000 below.
        QCOMPARE(stored->num("subtotal"), 50000.0);
        QCOMPARE(stored->num("vat"), 9000.0);
        QCOMPARE(stored->num("total"), 59000.0);
        for (const char* f : {"exp_vendor", "exp_amount", "exp_description"})
            QVERIFY(t.w<QLineEdit>(f)->text().isEmpty());
        QVERIFY(!t.w<QCheckBox>("exp_input_vat")->isChecked());
        QCOMPARE(t.w<QComboBox>("exp_category")->currentText(), QString("Rent"));  // date and category stay
        QCOMPARE(t.w<QLabel>("exp_total")->text(), QString("Total expenses: UGX 59,000"));

        type_into(t.w<QLineEdit>("exp_date"), "31/01/2025");
        type_into(t.w<QLineEdit>("exp_amount"), "8000");
        t.press("exp_add");
        QCOMPARE(t.env.dialogs.warns.last(),
                 QString("The date must be a real date written YYYY-MM-DD (for example 2026-12-31)."));
        // The amount survives the refused date, and the next attempt uses it without typing it
        // again.
        QCOMPARE(t.w<QLineEdit>("exp_amount")->text(), QString("8000"));
        t.w<QLineEdit>("exp_date")->clear();
        t.w<QComboBox>("exp_category")->setCurrentText("Transport");
        t.press("exp_add");  // an empty date is today
        // Of two expenses on the same date, the one added later is listed first.
        QCOMPARE(row(table, 0), (QStringList{"2025-01-31", "Transport", "", "", "UGX 8,000"}));
        QCOMPARE(t.w<QLabel>("exp_total")->text(), QString("Total expenses: UGX 67,000"));

        const QString csv = QString::fromStdString((t.env.dir / "expenses.csv").string());
        // The file dialog takes its answer from this queue, so the path must be there before the
        // export button is pressed.
        t.env.dialogs.files << csv;
        t.press("exp_export");
        // The export follows the order of the table and writes plain numbers, without UGX or
        // separators, so 59,000 appears as 59000. Empty vendor and description leave nothing
        // between their commas.
        QCOMPARE(read_file(csv), QString("date,category,vendor,description,subtotal,vat,total\r\n"
                                         "2025-01-31,Transport,,,8000,0,8000\r\n"
                                         "2025-01-31,Rent,Landlord,January rent,50000,9000,59000\r\n"));

        t.env.dialogs.clear();
        t.press("exp_delete");
        QCOMPARE(t.env.dialogs.infos, QStringList{"Select an expense first."});
        // Row 0 is the Transport expense, so removing its 8,000 takes the total from 67,000 back
        // to 59,000.
        t.select("exp_table", 0);
        t.env.dialogs.answers = {true};
        t.press("exp_delete");
        QCOMPARE(t.env.dialogs.questions, QStringList{"Delete this expense?"});
        QCOMPARE(table->topLevelItemCount(), 1);
        QCOMPARE(t.w<QLabel>("exp_total")->text(), QString("Total expenses: UGX 59,000"));
    }

    void a_purchase_order_is_built_line_by_line_created_printed_and_received() {
        Tab t(build_purchase_orders_tab,
              [] { ex("INSERT INTO suppliers (name) VALUES ('Quality Chemicals'), ('Abacus Pharma')"); });
        auto* supplier = t.w<QComboBox>("po_supplier");
        QCOMPARE(supplier->count(), 2);
        // The suppliers were inserted in the opposite order, so this shows that the list is sorted
        // by name.
        QCOMPARE(supplier->itemText(0), QString("Abacus Pharma"));
        QCOMPARE(t.w<QLineEdit>("po_prepared")->text(), QString("Grace Owner"));
        QCOMPARE(t.w<QLineEdit>("po_item_qty")->text(), QString("1"));
        QCOMPARE(t.w<QLineEdit>("po_item_unit")->text(), QString("pcs"));

        t.press("po_add_line");
        QCOMPARE(t.env.dialogs.infos, QStringList{"Type the item description first."});
        // "Gloves" is typed once and stays through both refused quantities, until the line is
        // added.
        type_into(t.w<QLineEdit>("po_item_desc"), "Gloves");
        type_into(t.w<QLineEdit>("po_item_qty"), "two");
        t.press("po_add_line");
        QCOMPARE(t.env.dialogs.warns, QStringList{"Qty and unit price must be numbers."});
        type_into(t.w<QLineEdit>("po_item_qty"), "0");
        t.press("po_add_line");
        QCOMPARE(t.env.dialogs.warns.last(), QString("The quantity must be above zero."));
        auto* lines = t.w<QListWidget>("po_lines");
        QCOMPARE(lines->count(), 0);

        type_into(t.w<QLineEdit>("po_item_qty"), "10");
        type_into(t.w<QLineEdit>("po_item_unit"), "box");
        type_into(t.w<QLineEdit>("po_item_price"), "25,000");
        t.press("po_add_line");
        QCOMPARE(lines->count(), 1);
        QCOMPARE(lines->item(0)->text(), QString("Gloves - 10 box x UGX 25,000 = UGX 250,000"));
        QVERIFY(t.w<QLineEdit>("po_item_desc")->text().isEmpty());
        QVERIFY(t.w<QLineEdit>("po_item_price")->text().isEmpty());
        // Adding a line sets the quantity back to 1 and empties the description and price, ready
        // for the next item.
        QCOMPARE(t.w<QLineEdit>("po_item_qty")->text(), QString("1"));
        QCOMPARE(t.w<QLineEdit>("po_item_unit")->text(), QString("box"));  // the unit stays
        type_into(t.w<QLineEdit>("po_item_desc"), "Masks");
        t.w<QLineEdit>("po_item_qty")->clear();  // empty: one
        // An empty unit falls back to pcs and an empty price counts as 0, so this line adds
        // nothing to the order's total.
        t.w<QLineEdit>("po_item_unit")->clear();
        t.press("po_add_line");
        QCOMPARE(lines->item(1)->text(), QString("Masks - 1 pcs x UGX 0 = UGX 0"));

        t.press("po_create");
        // Two suppliers are listed, yet none is taken by default; the user has to choose one or
        // type a name.
        QCOMPARE(t.env.dialogs.warns.last(), QString("Pick or type the supplier the order goes to."));
        QCOMPARE(lines->count(), 2);  // kept for another try
        // A name outside the list is accepted, so an order can go to a supplier not yet on file.
        supplier->setEditText("New Supplier Ltd");
        // The text has the right shape but February has no 30th day, so the check has to follow
        // the calendar and not just the pattern.
        type_into(t.w<QLineEdit>("po_validity"), "2025-02-30");
        t.press("po_create");
        QCOMPARE(t.env.dialogs.warns.last(),
                 QString("The validity date must be a real date written YYYY-MM-DD (for example 2026-12-31)."));
        type_into(t.w<QLineEdit>("po_validity"), "2025-02-28");
        type_into(t.w<QLineEdit>("po_delivery"), "Main shop");
        t.press("po_create");
        QCOMPARE(t.env.dialogs.infos.last(), QString("Purchase order PO-20250131-001 created."));
        QCOMPARE(lines->count(), 0);
        auto* table = t.w<QTreeWidget>("po_table");
        // The lines come to 250,000 + 0, and 18% VAT of 45,000 makes UGX 295,000.
        QCOMPARE(row(table, 0),
                 (QStringList{"PO-20250131-001", "New Supplier Ltd", "2025-01-31", "UGX 295,000", "Open"}));
        QCOMPARE(t.w<QLabel>("po_card_raised_title")->text(), QString("📄 Orders raised - 1"));
        QCOMPARE(t.w<QLabel>("po_card_open_line")->text(), QString("UGX 295,000"));
        const auto lines_stored = q("SELECT description, qty, unit FROM po_items ORDER BY id");
        // Ordering by id returns the lines as they were added, so index 1 is Masks, whose empty
        // quantity was stored as 1.
        QCOMPARE(lines_stored.size(), std::size_t(2));
        QCOMPARE(lines_stored[1].num("qty"), 1.0);
        const auto order = q1("SELECT prepared_by, delivery_point, validity_date FROM purchase_orders");
        QCOMPARE(QString::fromStdString(order->text("prepared_by")), QString("Grace Owner"));
        QCOMPARE(QString::fromStdString(order->text("validity_date")), QString("2025-02-28"));

        t.env.dialogs.clear();
        t.press("po_received");
        QCOMPARE(t.env.dialogs.infos, QStringList{"Select a purchase order first."});
        t.select("po_table", 0);
        const std::int64_t id = q1("SELECT id FROM purchase_orders")->integer("id");
        t.press("po_print");
        QCOMPARE(t.opened.size(), 1);
        QVERIFY(t.opened[0].endsWith("/documents/po-" + QString::number(id) + ".html"));
        QCOMPARE(read_file(t.opened[0]), QString::fromStdString(*po_html(id)));
        t.press("po_copy");
        QCOMPARE(QApplication::clipboard()->text(), QString::fromStdString(*po_text(id)));
        QCOMPARE(t.env.dialogs.infos.last(), QString("Purchase order copied - paste into WhatsApp or an email."));
        t.select("po_table", 0);
        t.press("po_received");
        QCOMPARE(row(table, 0).last(), QString("Received"));
        // Receiving the order takes it out of the open count, which drops from 1 to 0.
        QCOMPARE(t.w<QLabel>("po_card_open_title")->text(), QString("⏳ Still open - 0"));
        t.select("po_table", 0);
        // Cancelling also works on an order already received: the status goes from Received to
        // Cancelled.
        t.press("po_cancel");
        QCOMPARE(row(table, 0).last(), QString("Cancelled"));
    }
};

TARVELO_DESKTOP_TEST(DocumentsTabsTest);

}  // namespace tarvelo::testing

#include "documents_tabs_test.moc"
