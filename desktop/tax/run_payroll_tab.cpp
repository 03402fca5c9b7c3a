/*
 * Works out payslips from one typed LST amount, shows them in a table with totals, and stores them
 * as the run of a typed month. Preview and save read the LST through the same check, so an amount
 * refused by one is refused by the other. The rows on screen are never what gets saved: saving
 * hands over only the period, the LST and whether to replace. After a successful save the preview
 * is drawn again and the owner's `saved` callback runs.
 */
#include "tax/run_payroll_tab.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "documents/doc_widgets.h"
#include "foundation/clock.h"
#include "foundation/errors.h"
#include "selling/money.h"
#include "tax/payroll_runs.h"
#include "tax/tax_engine.h"

namespace tarvelo::ui {

namespace {

QString whole(double x) {
    return qs(whole_amount(x));
}

}  // namespace

// Builds the bar, the table and the summary, then fills them with a first preview. That call has
// to stay last: it reads m_lst and writes m_table and m_summary, which hold no usable pointer
// until they are created here.
RunPayrollTab::RunPayrollTab(QWidget* parent) : QWidget(parent) {
    setObjectName("run_payroll_tab");
    auto* v = tab_column(this);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    bar->addWidget(label(this, "Pay period", 10, true));
    // The first seven characters of a YYYY-MM-DD day are its month, so the box starts on the
    // current one.
    m_period = new QLineEdit(qs(today_iso().substr(0, 7)), this);
    m_period->setObjectName("payroll_period");
    m_period->setPlaceholderText("YYYY-MM");
    m_period->setFixedWidth(m_period->fontMetrics().horizontalAdvance("0000-00000"));
    bar->addWidget(m_period);
    bar->addSpacing(10);
    bar->addWidget(label(this, "LST per employee", 10, true));
    // A readable starting value, so the preview made while the tab is being built raises no
    // warning.
    m_lst = new QLineEdit("0", this);
    m_lst->setObjectName("payroll_lst");
    m_lst->setFixedWidth(m_lst->fontMetrics().horizontalAdvance("000,000,000"));
    bar->addWidget(m_lst);
    FlatBtnOptions bold;
    bold.bold = true;
    auto* preview_button = _flat_btn(
        this, "Preview", [this] { preview(); }, TEAL, bold);
    preview_button->setObjectName("payroll_preview");
    auto* save_button = _flat_btn(
        this, "💾  Save payroll run", [this] { save_run(); }, GREEN, bold);
    save_button->setObjectName("payroll_save");
    bar->addWidget(preview_button);
    bar->addWidget(save_button);
    bar->addStretch(1);
    v->addLayout(bar);

    // preview() fills the cells by position, so a column added or moved here must be moved there
    // too, along with the column number it colours red.
    m_table = _mktree(this,
                      {{"employee", "Employee", 220},
                       {"gross", "Gross", 120},
                       {"paye", "PAYE", 110},
                       {"nssf", "NSSF (emp)", 110},
                       {"lst", "LST", 90},
                       {"net", "Net pay", 120},
                       {"employer", "NSSF (employer)", 140}},
                      10);
    m_table->setObjectName("payroll_table");
    v->addWidget(m_table, 1);

    m_summary = label(this, {}, 11, true, DARK);
    m_summary->setObjectName("payroll_summary");
    m_summary->setWordWrap(true);
    v->addWidget(m_summary);
    preview();
}

std::optional<double> RunPayrollTab::typed_lst() {
    const QString text = m_lst->text().trimmed();
    // Emptiness is settled before the parser is asked: no text means 0, while text without a
    // readable number gives no value and is refused below.
    const auto lst = text.isEmpty() ? std::optional<double>(0.0) : typed_amount(text);
    // Read as 0, "10k" would save a month with no LST and PAYE on the whole pay, without a word.
    if (!lst) {
        seams().warn(this, "Enter the LST per employee as a number, for example 10,000.");
        return std::nullopt;
    }
    if (*lst < 0) {
        seams().warn(this, "The LST per employee cannot be below 0.");
        return std::nullopt;
    }
    return lst;
}

void RunPayrollTab::preview() {
    const auto lst = typed_lst();
    if (!lst)
        return;
    try {
        // Worked out before the table is cleared, so when the calculation throws, the rows of the
        // last good preview stay on screen.
        const PayrollRun run = preview_payroll(*lst);
        m_table->clear();
        for (const auto& line : run.lines) {
            const Payslip& s = line.slip;
            auto* item = tree_insert(m_table,
                                     {qs(line.name), whole(s.gross), whole(s.paye), whole(s.nssf_employee),
                                      whole(s.lst), whole(s.net), whole(s.nssf_employer)},
                                     QString::number(line.employee_id));
            // For example, a gross of 100,000 with 120,000 of deductions gives a net of -20,000.
            // Column 5 is the net pay.
            if (s.net < 0) {
                // Pay that does not cover the deductions: the shortfall is the employer's to settle.
                item->setForeground(5, QColor(RED));
                item->setToolTip(5, "The deductions are more than the pay: this employee owes the difference.");
            }
        }
        fit_columns(m_table);
        // The totals come from the run itself and are not added up from the rounded text in the
        // cells.
        m_summary->setText("Net wages: " + qmoney(run.net) + "   ·   PAYE to " + qs(tax_authority()) + ": " +
                           qmoney(run.paye) + "   ·   Social security: " + qmoney(run.social));
    } catch (const std::exception& e) {
        seams().error(this, e.what());
    }
}

void RunPayrollTab::save_run() {
    const QString typed = m_period->text().trimmed();
    if (typed.isEmpty())
        return;
    // Read before anything is looked up or asked, so a bad LST ends the save before the question
    // about replacing.
    const auto lst = typed_lst();
    if (!lst)
        return;
    try {
        // From here on the checked period is used and not the typed text, so the lookup, the
        // question and the save all speak of the same month.
        const std::string period = check_pay_period(typed.toStdString());
        bool replace = false;
        if (payroll_period_saved(period)) {
            // A second run of a month would count its PAYE and NSSF twice: the earlier run goes or this one does.
            if (!seams().ask_yes_no(this, "Payroll for " + qs(period) +
                                              " is already saved.\n\nReplace it with this run? The saved payslips "
                                              "of " +
                                              qs(period) + " are deleted and made again from the staff list now."))
                return;
            replace = true;
        }
        save_payroll_run(period, *lst, replace);
        seams().info(this, "Payroll for " + qs(period) + " saved.");
    } catch (const UserError& e) {
        // A UserError is shown as a warning and other exceptions as an error. Both return, so the
        // redraw and `saved` follow only a run that was stored.
        seams().warn(this, e.what());
        return;
    } catch (const std::exception& e) {
        seams().error(this, e.what());
        return;
    }
    preview();
    // Calling an empty std::function throws, so an owner that set no callback is allowed for.
    if (saved)
        saved();
}

}  // namespace tarvelo::ui
