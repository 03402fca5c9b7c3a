/*
 * Raises credit invoices, lists them with summary cards, records payments and prints, opens or
 * copies a selected invoice. The constructor builds the widgets, then fills the form, the cards
 * and the table, each through its own method. Creating an invoice or recording a payment writes to
 * the store and then reads the cards and table again, so neither is adjusted by hand. The payment
 * and document buttons work on the id kept with the selected table row. The number proposed for a
 * new invoice comes from the clock.
 */
#include "documents/invoices_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/app.h"
#include "app/builders.h"
#include "app/open_document.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "documents/customers.h"
#include "documents/doc_html.h"
#include "documents/doc_widgets.h"
#include "documents/figure_card.h"
#include "documents/invoices.h"
#include "foundation/clock.h"
#include "foundation/rounding.h"
#include "printing/print_actions.h"
#include "selling/doc_totals.h"

namespace tarvelo::ui {

namespace {

constexpr const char* AMBER = "#b26a00";
// The chosen text itself is handed to record_invoice_payment, so changing a word here changes the
// method passed on. The first entry is the one preselected.
constexpr const char* PAY_METHODS[] = {"Cash", "Mobile Money", "Card", "Bank Transfer"};

// Keeps a reference to the App, which must therefore outlive the tab; it is used to find who is
// signed in when a payment is recorded. The other members point to child widgets that Qt deletes
// with the tab.
class InvoicesTab : public QWidget {
public:
    InvoicesTab(App& app, QWidget* parent) : QWidget(parent), m_app(app) {
        setObjectName("invoices_tab");
        auto* v = tab_column(this);

        auto* cards = new QHBoxLayout;
        cards->setSpacing(10);
        m_sent = new FigureCard(this, "inv_card_sent", DARK);
        m_paid = new FigureCard(this, "inv_card_paid", GREEN);
        m_pending = new FigureCard(this, "inv_card_pending", AMBER);
        for (auto* c : {m_sent, m_paid, m_pending})
            cards->addWidget(c, 1);
        v->addLayout(cards);

        auto* box = white_box(this, "inv_box", "New invoice  (for B2B / credit billing - for walk-in sales use Sell)");
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(14);
        grid->setVerticalSpacing(3);
        m_customer = new QComboBox(box);
        m_customer->setObjectName("inv_customer");
        m_customer->setMinimumWidth(200);
        m_number = new QLineEdit(box);
        m_number->setObjectName("inv_number");
        // Each holder goes into the grid, while the edit that comes with it is kept as a member to
        // be read and written.
        auto [issue_holder, issue] = _date_field(box, 12);
        m_issue = issue;
        m_issue->setObjectName("inv_issue");
        auto [due_holder, due] = _date_field(box, 12);
        m_due = due;
        m_due->setObjectName("inv_due");
        m_subtotal = new QLineEdit(box);
        m_subtotal->setObjectName("inv_subtotal");
        m_add_vat = new QCheckBox("Add VAT", box);
        m_add_vat->setObjectName("inv_add_vat");
        FlatBtnOptions bold;
        bold.bold = true;
        auto* create = _flat_btn(
            box, "➕  Create invoice", [this] { _inv_create(); }, GREEN, bold);
        create->setObjectName("inv_create");
        grid_field(grid, 0, 0, "Customer", m_customer);
        grid_field(grid, 0, 1, "Invoice no.", m_number);
        grid_field(grid, 0, 2, "Issue date", issue_holder);
        grid_field(grid, 0, 3, "Due date", due_holder);
        grid_field(grid, 1, 0, "Subtotal (before VAT)", m_subtotal);
        // Grid row 3 is the field half of the second row of fields, since each grid_field takes
        // two grid rows. The check box and the button therefore line up with the subtotal field.
        grid->addWidget(m_add_vat, 3, 1);
        grid->addWidget(create, 3, 2, Qt::AlignLeft);
        for (int c = 0; c < 4; ++c)
            grid->setColumnStretch(c, 1);
        box_layout(box)->addLayout(grid);
        box_layout(box)->addWidget(
            label(box, "Details / description (appears on the printed invoice)", 9, true, "#4A5B66"));
        m_details = new QLineEdit(box);
        m_details->setObjectName("inv_details");
        box_layout(box)->addWidget(m_details);
        // load_customers shows this hint while the customer list is empty and hides it otherwise.
        m_no_customer = label(box, "Add a customer first (Customers tab).", 10, true, RED);
        m_no_customer->setObjectName("inv_no_customer");
        box_layout(box)->addWidget(m_no_customer);
        v->addWidget(box);

        m_table = _mktree(this,
                          {{"number", "Number", 150},
                           {"customer", "Customer", 200},
                           {"issued", "Issued", 110},
                           {"due", "Due", 110},
                           {"total", "Total", 130},
                           {"paid", "Paid", 130},
                           {"status", "Status", 90}},
                          9);
        m_table->setObjectName("inv_table");
        v->addWidget(m_table, 1);

        auto* pay_row = new QHBoxLayout;
        pay_row->setSpacing(8);
        pay_row->addWidget(label(this, "Record payment on selected - amount:", 10));
        m_amount = new QLineEdit(this);
        m_amount->setObjectName("inv_pay_amount");
        // Wide enough for about 14 digits in the current font, so the width follows the font size.
        m_amount->setFixedWidth(m_amount->fontMetrics().horizontalAdvance('0') * 14);
        pay_row->addWidget(m_amount);
        m_method = new QComboBox(this);
        m_method->setObjectName("inv_pay_method");
        for (const char* m : PAY_METHODS)
            m_method->addItem(m);
        pay_row->addWidget(m_method);
        auto* pay = _flat_btn(
            this, "Record payment", [this] { _inv_pay(); }, TEAL, bold);
        pay->setObjectName("inv_pay");
        pay_row->addWidget(pay);
        pay_row->addStretch(1);
        v->addLayout(pay_row);

        // The document buttons on a row of their own, so neither row is cut on a narrow screen.
        auto* doc_row = new QHBoxLayout;
        doc_row->setSpacing(8);
        auto* print = _flat_btn(
            this, "🖨  Print invoice", [this] { print_invoice(); }, "#5f6f78", bold);
        print->setObjectName("inv_print");
        auto* a4 = _flat_btn(
            this, "🧾  e-Invoice (A4)", [this] { a4_invoice(); }, DARK, bold);
        a4->setObjectName("inv_a4");
        auto* copy = _flat_btn(
            this, "📤  Copy for WhatsApp", [this] { copy_invoice(); }, GREEN, bold);
        copy->setObjectName("inv_copy");
        for (auto* b : {print, a4, copy})
            doc_row->addWidget(b);
        doc_row->addStretch(1);
        v->addLayout(doc_row);

        // These calls write to the combo box, the cards and the table, so they must stay after all
        // of those are built.
        reset_form();
        _inv_stats_draw();
        _inv2_refresh();
    }

protected:
    // A customer added on the Customers tab is offered as soon as this tab shows again.
    void showEvent(QShowEvent* e) override {
        QWidget::showEvent(e);
        if (!e->spontaneous())
            load_customers();
    }

private:
    // Refills the customer list while keeping the user's choice, which is remembered by name
    // because clear() loses the index. It runs from reset_form and whenever the tab is shown
    // again.
    void load_customers() {
        const QString chosen = m_customer->currentText();
        m_customer->clear();
        try {
            for (const auto& c : list_customers())
                m_customer->addItem(qs(c.text("name")));
        } catch (const std::exception& e) {
            seams().error(this, e.what());
        }
        const int at = m_customer->findText(chosen);
        // Falls back in steps: the earlier name if it is still listed, else the first customer,
        // else no selection. With customers A, B and C and B chosen, index 1 is restored; if B has
        // gone, index 0 is used; with an empty list the index is -1.
        m_customer->setCurrentIndex(at >= 0 ? at : (m_customer->count() > 0 ? 0 : -1));
        m_no_customer->setVisible(m_customer->count() == 0);
    }

    // The form as a freshly built page shows it.
    void reset_form() {
        // Because load_customers keeps the current choice, the customer picked for the last
        // invoice stays selected after the reset.
        load_customers();
        m_number->setText(proposed_invoice_number());
        const QString today = qs(today_iso());
        // Both dates start as today, so the user moves the due date when giving credit time.
        m_issue->setText(today);
        m_due->setText(today);
        m_subtotal->clear();
        m_add_vat->setChecked(vat_default_on());
        m_details->clear();
    }

    // Fills the three cards from one invoice_stats result, so their counts and amounts come from
    // the same reading.
    void _inv_stats_draw() {
        try {
            const InvoiceStats s = invoice_stats();
            m_sent->set(QString("📤 Invoices sent - %1").arg(s.sent), "billed " + qmoney(s.billed));
            m_paid->set(QString("✅ Paid in full - %1").arg(s.paid_n), "received " + qmoney(s.received));
            m_pending->set(QString("⏳ Pending - %1").arg(s.open_n), "owed " + qmoney(s.pending));
        } catch (const std::exception& e) {
            seams().error(this, e.what());
        }
    }

    // Rebuilds the table from the store. Clearing it drops the selection, which is why _inv_pay
    // selects its row again afterwards.
    void _inv2_refresh() {
        try {
            m_table->clear();
            for (const auto& r : list_invoices())
                tree_insert(m_table,
                            {qs(r.text("number")), qs(r.text("customer_name")), qs(r.text("issue_date")),
                             qs(r.text("due_date")), qmoney(r.num("total")), qmoney(r.num("paid_amount")),
                             qs(r.text("status"))},
                            QString::number(r.integer("id")));
            fit_columns(m_table);
        } catch (const std::exception& e) {
            seams().error(this, e.what());
        }
    }

    // Sends the form to create_invoice. If that throws, the message is shown and the method
    // returns before reset_form, so nothing the user typed is lost.
    void _inv_create() {
        NewInvoice in;
        in.customer_name = m_customer->currentText().toStdString();
        in.number = m_number->text().toStdString();
        in.issue_date = m_issue->text().toStdString();
        in.due_date = m_due->text().toStdString();
        // Text that gives no amount is passed on as 0.0, so any refusal has to come from
        // create_invoice as an exception.
        in.subtotal = typed_amount(m_subtotal->text()).value_or(0.0);
        in.add_vat = m_add_vat->isChecked();
        in.notes = m_details->text().toStdString();
        try {
            create_invoice(in);
        } catch (const std::exception& e) {
            seams().warn(this, e.what());
            return;
        }
        // The total in the message is worked out from the form: the subtotal goes through round2
        // before apply_vat, and the saved invoice is not read back.
        const double total = apply_vat(round2(in.subtotal), in.add_vat).total;
        // The number must be read before reset_form runs, because the reset replaces it with a new
        // proposal.
        seams().info(this, "Invoice " + m_number->text().trimmed() + " created - " + qmoney(total) + ".");
        // What rebuilding the page would show: fresh figures, the new invoice on top, an empty form.
        reset_form();
        _inv_stats_draw();
        _inv2_refresh();
    }

    // Records a payment against the selected invoice. A refusal can arrive in two ways, as an
    // exception or as a false first value with the reason in the second; both show a warning and
    // leave the typed amount in place.
    void _inv_pay() {
        const qint64 id = selected_id(m_table);
        if (id < 0) {
            seams().info(this, "Select an invoice first.");
            return;
        }
        const auto amount = typed_amount(m_amount->text());
        // Written as "not above zero" so that NaN is stopped along with zero and negative amounts.
        // All of these, and text that gives no amount, end here without a message.
        if (!amount || !(*amount > 0))
            return;
        // With nobody signed in, the payment is recorded under an empty user name.
        const std::string user = m_app.user ? m_app.user->username : std::string();
        std::pair<bool, std::string> result;
        try {
            result = record_invoice_payment(id, *amount, m_method->currentText().toStdString(), "", user);
        } catch (const std::exception& e) {
            seams().warn(this, e.what());
            return;
        }
        if (!result.first) {
            seams().warn(this, qs(result.second));
            return;
        }
        m_amount->clear();
        _inv2_refresh();
        _inv_stats_draw();
        // Must follow _inv2_refresh, which rebuilt the rows and dropped the selection. Selecting
        // by id keeps the same invoice ready for printing or a further payment even if its place
        // in the list has changed.
        select_row(id);
    }

    // Finds a row by the id stored in column 0 under Qt::UserRole. The id was given to tree_insert
    // as text, so it is turned back into a number to compare. If no row has the id, the selection
    // is left as it is.
    void select_row(qint64 id) {
        for (int i = 0; i < m_table->topLevelItemCount(); ++i)
            if (m_table->topLevelItem(i)->data(0, Qt::UserRole).toLongLong() == id)
                m_table->setCurrentItem(m_table->topLevelItem(i));
    }

    // The selected invoice for a document button; -1 (after saying so) when none is selected.
    qint64 chosen_for_document() {
        const qint64 id = selected_id(m_table);
        if (id < 0)
            seams().info(this, "Select an invoice in the list first.");
        return id;
    }

    // Opens the invoice text in the print window. When invoice_text returns no value, nothing
    // opens and no message is shown.
    void print_invoice() {
        const qint64 id = chosen_for_document();
        if (id < 0)
            return;
        try {
            if (auto text = invoice_text(id))
                _open_print_window(this, qs(*text));
        } catch (const std::exception& e) {
            seams().error(this, e.what());
        }
    }

    // Writes the invoice as an HTML page and opens it in the browser, where the user prints it.
    // Saving and opening are separate steps: a failed save ends the method, while a failed opening
    // still leaves the saved file.
    void a4_invoice() {
        const qint64 id = chosen_for_document();
        if (id < 0)
            return;
        QString path;
        try {
            const auto page = invoice_html(id);
            if (!page)
                return;
            // The name is built from the row id, not the invoice number: id 12 gives "invoice-12".
            path = qs(save_document_html(*page, "invoice-" + std::to_string(id)).string());
        } catch (const std::exception& e) {
            seams().error(this, e.what());
            return;
        }
        // open_in_browser() returns something callable; the second pair of brackets calls it with
        // the path, and its result tells whether a browser opened.
        if (!open_in_browser()(path))
            seams().warn(this, "The invoice was saved as\n" + path +
                                   "\nbut no web browser could open it. Open that file in a browser to print it.");
    }

    // Puts the same text that print_invoice uses on the clipboard. The confirmation is inside the
    // check, so it appears only when there was text to copy.
    void copy_invoice() {
        const qint64 id = chosen_for_document();
        if (id < 0)
            return;
        try {
            if (auto text = invoice_text(id)) {
                _copy_text(qs(*text));
                seams().info(this, "Invoice copied - paste it into WhatsApp, SMS or an email.");
            }
        } catch (const std::exception& e) {
            seams().error(this, e.what());
        }
    }

    App& m_app;
    FigureCard *m_sent, *m_paid, *m_pending;
    QComboBox* m_customer;
    QLineEdit *m_number, *m_issue, *m_due, *m_subtotal, *m_details, *m_amount;
    QCheckBox* m_add_vat;
    QLabel* m_no_customer;
    QTreeWidget* m_table;
    QComboBox* m_method;
};

}  // namespace

QString proposed_invoice_number() {
    std::string moment = now_iso();  // YYYY-MM-DDTHH:MM:SS
    std::string digits;
    // Keeps the first 16 characters, which drops the seconds, and then the digits alone. For
    // 2025-03-07T14:05:09 that leaves 2025-03-07T14:05 and so INV-202503071405. The proposal
    // changes once a minute, and the user can edit it in the form.
    for (char c : moment.substr(0, 16))
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    return "INV-" + qs(digits);
}

// The tab belongs to parent under Qt's ownership rules, while app is only referred to and has to
// live as long as the tab.
QWidget* build_invoices_tab(App& app, QWidget* parent) {
    return new InvoicesTab(app, parent);
}

}  // namespace tarvelo::ui
