/*
 * Lists the saved payslips and offers three actions on them: printing one, opening a month's
 * payslips in the browser, and deleting a month. refresh() rebuilds the table from the stored
 * records and gives each row its record id, which print_payslip() reads back; payslips_page()
 * takes the month from the selected row instead. delete_period() works from the typed month, not
 * from the selection, then refreshes the table and tells the owner through the changed callback.
 */
#include "tax/payroll_history_tab.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/builders.h"
#include "app/open_document.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "documents/doc_html.h"
#include "documents/doc_widgets.h"
#include "printing/print_actions.h"
#include "selling/money.h"
#include "tax/payroll_runs.h"
#include "tax/payslip_docs.h"

namespace tarvelo::ui {

namespace {

QString whole(double x) {
    return qs(whole_amount(x));
}

// The month of the selected payslip, or empty.
QString selected_period(QTreeWidget* table) {
    auto* item = table->currentItem();
    // Column 0 holds the period, so this depends on the column order set in the constructor. The
    // selection is checked as well because a current item may no longer be highlighted.
    return item && item->isSelected() ? item->text(0) : QString();
}

}  // namespace

PayrollHistoryTab::PayrollHistoryTab(QWidget* parent) : QWidget(parent) {
    setObjectName("payroll_history_tab");
    auto* v = tab_column(this);
    m_table = _mktree(this,
                      {{"period", "Period", 100},
                       {"employee", "Employee", 220},
                       {"gross", "Gross", 120},
                       {"paye", "PAYE", 110},
                       {"nssf", "NSSF (emp)", 110},
                       {"lst", "LST", 90},
                       {"net", "Net", 120}},
                      12);
    m_table->setObjectName("payroll_history_table");
    v->addWidget(m_table, 1);

    FlatBtnOptions bold;
    bold.bold = true;
    auto* docs = new QHBoxLayout;
    docs->setSpacing(8);
    auto* print_button = _flat_btn(
        this, "🖨  Print payslip", [this] { print_payslip(); }, TEAL, bold);
    print_button->setObjectName("payslip_print");
    auto* page_button = _flat_btn(
        this, "🌐  Month's payslips (A4 / PDF)", [this] { payslips_page(); }, DARK, bold);
    page_button->setObjectName("payslip_page");
    docs->addWidget(print_button);
    docs->addWidget(page_button);
    docs->addStretch(1);
    v->addLayout(docs);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    bar->addWidget(label(this, "Delete a saved period:", 10, true));
    m_period = new QLineEdit(this);
    m_period->setObjectName("payroll_delete_period");
    m_period->setPlaceholderText("YYYY-MM");
    // Measured from a ten-character sample in the field's own font: a month needs seven
    // characters, and the rest leaves room for the frame.
    m_period->setFixedWidth(m_period->fontMetrics().horizontalAdvance("0000-00000"));
    bar->addWidget(m_period);
    auto* remove = _flat_btn(
        this, "Delete period", [this] { delete_period(); }, RED, bold);
    remove->setObjectName("payroll_delete");
    bar->addWidget(remove);
    bar->addStretch(1);
    v->addLayout(bar);
    // Comes last because it fills the table created above.
    refresh();
}

// Amounts are turned into display text here, so the table holds no figures to calculate with; the
// payslip actions go back to the stored records.
void PayrollHistoryTab::refresh() {
    try {
        m_table->clear();
        for (const auto& r : payroll_history())
            tree_insert(m_table,
                        {qs(r.text("period")), qs(r.text("employee_name")), whole(r.num("gross")), whole(r.num("paye")),
                         whole(r.num("nssf_employee")), whole(r.num("lst")), whole(r.num("net"))},
                        QString::number(r.integer("id")));
        fit_columns(m_table);
    } catch (const std::exception& e) {
        seams().error(this, e.what());
    }
}

void PayrollHistoryTab::delete_period() {
    const QString period = m_period->text().trimmed();
    // An empty or blank field ends here, before the question is asked, so a deletion always has
    // some period text to work with.
    if (period.isEmpty())
        return;
    if (!seams().ask_yes_no(this, "Delete all payroll records for " + period + "?"))
        return;
    try {
        delete_payroll_period(period.toStdString());
    } catch (const std::exception& e) {
        seams().error(this, e.what());
    }
    m_period->clear();
    refresh();
    // The callback is optional, and calling an empty std::function throws.
    if (changed)
        changed();
}

void PayrollHistoryTab::print_payslip() {
    const qint64 id = selected_id(m_table);
    // A negative id stands for no selection.
    if (id < 0) {
        seams().info(this, "Select a payslip in the list first.");
        return;
    }
    try {
        // Without a text for this id, no print window opens and no message appears.
        if (auto text = payslip_text(id))
            _open_print_window(this, qs(*text));
    } catch (const std::exception& e) {
        seams().error(this, e.what());
    }
}

// The selected payslip merely picks the month; the page is made for that whole month. It is saved
// to a file first, because the browser is given a path to open.
void PayrollHistoryTab::payslips_page() {
    const QString period = selected_period(m_table);
    if (period.isEmpty()) {
        seams().info(this, "Select a payslip in the list first.");
        return;
    }
    QString path;
    try {
        const auto page = payslips_html(period.toStdString());
        if (!page)
            return;
        // The month becomes part of the file name, in the form payslips-YYYY-MM. The path is
        // declared outside the try block because the browser step below still needs it.
        path = qs(save_document_html(*page, "payslips-" + period.toStdString()).string());
    } catch (const std::exception& e) {
        seams().error(this, e.what());
        return;
    }
    // The file already exists at this point, so when no browser opens, the warning gives its path
    // and the page can still be printed by hand.
    if (!open_in_browser()(path))
        seams().warn(this, "The payslips were saved as\n" + path +
                               "\nbut no web browser could open them. Open that file in a browser to print them.");
}

}  // namespace tarvelo::ui
