/*
 * Shows which taxes apply to the business and what has accrued in a chosen period, and lets the
 * user edit the tax list, the tax profile and the country setup. Nearly every action ends in
 * recompute(), which works the figures out on a background worker and hands them to
 * show_overview() to fill the cards, the table and the figures box. The period in m_start and
 * m_end is the input of that work, and m_lines keeps the lines last shown, so that the note, edit
 * and delete can find the selected tax. Loading a country redraws the whole dashboard instead.
 */
#include "tax/taxes_tab.h"

#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>
#include <map>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/background.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "dashboard/dashboard_page.h"
#include "documents/doc_widgets.h"
#include "foundation/clock.h"
#include "foundation/errors.h"
#include "foundation/settings.h"
#include "reporting/report_dates.h"
#include "tax/efris_entry.h"
#include "tax/presets.h"
#include "tax/tax_edit_dialog.h"
#include "tax/tax_list.h"
#include "tax/taxes.h"

namespace tarvelo::ui {

namespace {

constexpr const char* GREY = "#98A4AA";

// Only trims and tells empty from typed; whether the text is a real day is for the caller to
// check.
std::optional<std::string> day_or_none(const QString& typed) {
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t.toStdString();
}

// Has no signals of its own, so it needs no Q_OBJECT: the connections lead to lambdas with this
// tab as their context, and Qt drops them when the tab is destroyed.
class TaxesTab : public QWidget {
public:
    TaxesTab(App& app, QWidget* parent) : QWidget(parent), m_app(app) {
        setObjectName("taxes_tab");
        const std::string today = today_iso();
        // The page opens on the current month up to today, the same period as the "This month"
        // button.
        m_start = first_of_month(today);
        m_end = today;

        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        QWidget* inner = _scrollable(this);
        // A scroll area makes its widget a child of its viewport, so the area is two parents up.
        // Adding the inner frame itself would take it out of the scroll area.
        outer->addWidget(inner->parentWidget()->parentWidget());  // the scroll area holding the inner frame
        auto* v = new QVBoxLayout(inner);
        v->setContentsMargins(4, 10, 12, 12);
        v->setSpacing(8);

        auto* intro = label(inner,
                            "The app works out which taxes apply to your business and how much has accrued, so you "
                            "can file your returns without being a tax expert. Adjust a rate only if you need to.",
                            10, false, "#4A5B66");
        intro->setWordWrap(true);
        v->addWidget(intro);

        build_profile(inner, v);
        build_period_bar(inner, v);

        m_period_line = label(inner, {}, 10, true, DARK);
        m_period_line->setObjectName("tax_period_line");
        v->addWidget(m_period_line);
        m_busy = label(inner, {}, 9, false, "#6B7A82");
        m_busy->setObjectName("tax_busy");
        m_busy->hide();
        v->addWidget(m_busy);

        v->addWidget(_sect(inner, "💰  Taxes to pay"));
        QWidget* cards = _kpi_row(
            inner, {{"TOTAL TO PAY", {}, RED}, {"VAT", {}, TEAL}, {"PAYE + NSSF", {}, TEAL}, {"Income tax", {}, TEAL}});
        const char* card_names[] = {"tax_card_total", "tax_card_vat", "tax_card_payroll", "tax_card_income"};
        // The whole list is fetched before the loop gives the labels new names. They come in the
        // order of the cards, which is how each index finds its name.
        const auto values = cards->findChildren<QLabel*>("kpi_value");
        // Stops at the shorter of the two, so a card without a value label leaves its m_cards
        // entry null; show_overview() tests for that.
        for (int i = 0; i < 4 && i < values.size(); ++i) {
            values[i]->setObjectName(card_names[i]);
            // Four amounts side by side must fit a 1024-pixel laptop screen.
            values[i]->setFont(ui_font(16, true));
            m_cards[i] = values[i];
        }
        v->addWidget(cards);

        v->addWidget(_sect(inner,
                           "Each tax for your business  (✅ applies to you · select a row for the rule · "
                           "double-click to edit)"));
        m_table = _mktree(inner,
                          {{"tax", "Tax", 230},
                           {"applies", "Applies?", 170},
                           {"basis", "Basis", 220},
                           {"rate", "Rate / amount", 170},
                           {"accrued", "Accrued now", 140}},
                          11);
        m_table->setObjectName("tax_table");
        // This also fires when code changes the current row, as show_overview() does while it
        // refills the table.
        connect(m_table, &QTreeWidget::currentItemChanged, this, [this] { show_note(); });
        connect(m_table, &QTreeWidget::itemDoubleClicked, this, [this] { edit_tax(); });
        v->addWidget(m_table);

        m_note = label(inner, {}, 9, false, "#33505C");
        m_note->setObjectName("tax_note");
        m_note->setWordWrap(true);
        v->addWidget(m_note);

        auto* actions = new QHBoxLayout;
        actions->setSpacing(8);
        auto* edit = _flat_btn(
            inner, "✏️  Edit", [this] { edit_tax(); }, TEAL);
        edit->setObjectName("tax_edit");
        auto* remove = _flat_btn(
            inner, "🗑  Delete", [this] { delete_selected(); }, RED);
        remove->setObjectName("tax_delete");
        auto* defaults = _flat_btn(
            inner, "↻  Load Uganda defaults", [this] { load_uganda_defaults(); }, DARK);
        defaults->setObjectName("tax_load_defaults");
        m_total = label(inner, {}, 12, true, RED);
        m_total->setObjectName("tax_total_line");
        actions->addWidget(edit);
        actions->addWidget(remove);
        actions->addWidget(defaults);
        actions->addStretch(1);
        actions->addWidget(m_total);
        v->addLayout(actions);

        auto* figures_box = white_box(inner, "tax_figures_box", "Figures from your data for this period:");
        m_figures = new QLabel(figures_box);
        m_figures->setObjectName("tax_figures");
        m_figures->setFont(ui_font(10, false, true));
        m_figures->setTextInteractionFlags(Qt::TextSelectableByMouse);
        box_layout(figures_box)->addWidget(m_figures);
        v->addWidget(figures_box);

        build_add_box(inner, v);
        build_country_row(inner, v);

        m_footer = label(inner, {}, 9, false, "#6B7A82");
        m_footer->setObjectName("tax_footer");
        m_footer->setWordWrap(true);
        v->addWidget(m_footer);
        v->addStretch(1);

        // These come last because they use widgets made above: recompute() writes the period and
        // busy lines, and update_footer() reads the country box and writes the footer.
        fill_period_fields();
        recompute();
        update_footer();
    }

private:
    void build_profile(QWidget* inner, QVBoxLayout* v) {
        auto* box = white_box(inner, "tax_profile_box", "Your tax profile (decides eligibility):");
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        m_entity = new QComboBox(box);
        m_entity->setObjectName("tax_entity");
        for (auto e : ENTITY_TYPES)
            m_entity->addItem(qs(e));
        m_vat_reg = new QComboBox(box);
        m_vat_reg->setObjectName("tax_vat_registered");
        for (auto o : VAT_REG_OPTIONS)
            m_vat_reg->addItem(qs(o));
        try {
            // If the profile cannot be read, the error is shown and both boxes stay on their first
            // choice.
            const TaxProfile p = tax_profile();
            set_choice(m_entity, qs(p.entity));
            set_choice(m_vat_reg, qs(p.vat));
        } catch (const std::exception& e) {
            seams().error(this, e.what());
        }
        row->addWidget(new QLabel("Registered as", box));
        row->addWidget(m_entity);
        row->addSpacing(16);
        row->addWidget(new QLabel("VAT registered?", box));
        row->addWidget(m_vat_reg);
        row->addStretch(1);
        // `activated` fires only when the user picks an item. A signal for changed text would also
        // fire when code sets the box, and would write the profile back while it is being loaded.
        connect(m_entity, &QComboBox::activated, this, [this] { profile_changed(); });
        connect(m_vat_reg, &QComboBox::activated, this, [this] { profile_changed(); });
        box_layout(box)->addLayout(row);
        v->addWidget(box);
    }

    // A stored value that is none of the choices is shown as it is, so the screen never claims another one.
    static void set_choice(QComboBox* box, const QString& value) {
        // findText() gives -1 when the value is missing. Without adding it, setCurrentText() would
        // leave a box that is not editable on another choice.
        if (box->findText(value) < 0)
            box->addItem(value);
        box->setCurrentText(value);
    }

    void build_period_bar(QWidget* inner, QVBoxLayout* v) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(label(inner, "Period:", 10, true));
        // Captures `row` by reference, so a button lands in whichever row is current when this is
        // called: the four quick periods in the first, Apply in the second.
        auto button = [&](const char* name, const QString& text, auto command) {
            auto* b = new QPushButton(text, inner);
            b->setObjectName(name);
            connect(b, &QPushButton::clicked, this, command);
            row->addWidget(b);
        };
        button("tax_this_month", "This month", [this] { quick_period('m'); });
        button("tax_this_quarter", "This quarter", [this] { quick_period('q'); });
        button("tax_this_year", "This year", [this] { quick_period('y'); });
        button("tax_all_time", "All time", [this] { quick_period('a'); });
        // The typed days go on a line of their own, so the bar fits a small laptop screen.
        row->addStretch(1);
        v->addLayout(row);
        // The same variable now points to a new layout, and that is what sends the Apply button to
        // this line.
        row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(new QLabel("  or From", inner));
        // The holder goes into the layout, while the field inside it is kept for reading and
        // writing the day.
        auto [from_holder, from] = _date_field(inner, 10);
        m_from = from;
        m_from->setObjectName("tax_from");
        row->addWidget(from_holder);
        row->addWidget(new QLabel("To", inner));
        auto [to_holder, to] = _date_field(inner, 10);
        m_to = to;
        m_to->setObjectName("tax_to");
        row->addWidget(to_holder);
        button("tax_apply", "Apply", [this] { apply_typed_period(); });
        connect(m_from, &QLineEdit::returnPressed, this, [this] { apply_typed_period(); });
        connect(m_to, &QLineEdit::returnPressed, this, [this] { apply_typed_period(); });
        row->addStretch(1);
        v->addLayout(row);
    }

    void build_add_box(QWidget* inner, QVBoxLayout* v) {
        auto* box = white_box(inner, "tax_add_box", "Add a tax (only if one is missing)");
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(3);
        m_add_name = new QComboBox(box);
        m_add_name->setObjectName("tax_add_name");
        // Editable, so the suggestions are only a help and a tax of another name can be typed.
        m_add_name->setEditable(true);
        for (auto s : TAX_NAME_SUGGESTIONS)
            m_add_name->addItem(qs(s));
        // The box would otherwise start on its first suggestion, and a click on "Add tax" would
        // add that one. Blank, it is refused by add_tax_row() until a name is given.
        m_add_name->setCurrentText({});
        m_add_calc = new QComboBox(box);
        m_add_calc->setObjectName("tax_add_calc");
        for (const auto& c : TAX_CALCS)
            m_add_calc->addItem(qs(c.label));
        m_add_rate = new QLineEdit(box);
        m_add_rate->setObjectName("tax_add_rate");
        m_add_amount = new QLineEdit(box);
        m_add_amount->setObjectName("tax_add_amount");
        m_add_period = new QComboBox(box);
        m_add_period->setObjectName("tax_add_period");
        for (auto p : TAX_PERIODS)
            m_add_period->addItem(qs(p));
        m_add_period->setCurrentText("Annual");
        m_add_note = new QLineEdit(box);
        m_add_note->setObjectName("tax_add_note");
        grid_field(grid, 0, 0, "Tax name", m_add_name);
        grid_field(grid, 0, 1, "How is it calculated?", m_add_calc);
        grid_field(grid, 0, 2, "Rate %", m_add_rate);
        grid_field(grid, 0, 3, "Amount (fixed/manual/custom)", m_add_amount);
        grid_field(grid, 1, 0, "Period", m_add_period);
        grid_field(grid, 1, 1, "Note (optional)", m_add_note);
        FlatBtnOptions bold;
        bold.bold = true;
        auto* add = _flat_btn(
            box, "➕  Add tax", [this] { add_tax_row(); }, GREEN, bold);
        add->setObjectName("tax_add");
        grid->addWidget(add, 3, 3, Qt::AlignLeft | Qt::AlignBottom);
        for (int c = 0; c < 4; ++c)
            grid->setColumnStretch(c, 1);
        box_layout(box)->addLayout(grid);
        v->addWidget(box);
    }

    void build_country_row(QWidget* inner, QVBoxLayout* v) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* efris = _flat_btn(
            inner, "🧾  EFRIS e-invoicing (URA)…", [this] { efris_window_opener()(this); }, DARK);
        efris->setObjectName("tax_efris");
        row->addWidget(efris);
        row->addStretch(1);
        v->addLayout(row);
        row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(label(inner, "🌍 Country tax setup:", 10, true));
        m_country = new QComboBox(inner);
        m_country->setObjectName("tax_country");
        for (auto name : country_preset_names())
            m_country->addItem(qs(name));
        // Stays "Uganda" when the setting cannot be read or names a country without a preset.
        QString current = "Uganda";
        try {
            const std::string stored = get_setting("country", "");
            if (find_country_preset(stored))
                current = qs(stored);
        } catch (const std::exception&) {
        }
        m_country->setCurrentText(current);
        // Connected only after the box has its starting value: update_footer() writes m_footer,
        // which is still null here because the constructor makes the footer after this row.
        connect(m_country, &QComboBox::currentTextChanged, this, [this] { update_footer(); });
        row->addWidget(m_country);
        auto* load = _flat_btn(
            inner, "Load country defaults", [this] { load_country(); }, TEAL);
        load->setObjectName("tax_load_country");
        row->addWidget(load);
        // The preset rewrites the currency and the VAT and NSSF rates, which only an Admin may change.
        const bool admin = m_app.user && m_app.user->role == "Admin";
        if (!admin) {
            load->setEnabled(false);
            load->set_colors("#C9D3D7", "#6B7A82", "#C9D3D7");
            const QString why = "Only an Admin can load a country's tax setup: it changes the currency and rates.";
            load->setToolTip(why);
            m_country->setEnabled(false);
            // The reason is also written out below the row, since a tooltip is seen only by
            // someone who points at the button.
            auto* hint = label(inner, why, 9, false, "#6B7A82");
            hint->setObjectName("tax_country_hint");
            hint->setWordWrap(true);
            row->addStretch(1);
            v->addLayout(row);
            v->addWidget(hint);
            return;
        }
        row->addStretch(1);
        v->addLayout(row);
    }

    void fill_period_fields() {
        // An open end is shown as an empty field, which apply_typed_period() reads back as open.
        m_from->setText(m_start ? qs(*m_start) : QString());
        m_to->setText(m_end ? qs(*m_end) : QString());
    }

    // Takes 'm', 'q', 'y' or 'a' for month, quarter, year or all time. Except for all time, the
    // period ends today and not on the last day of the month, quarter or year.
    void quick_period(char which) {
        const std::string today = today_iso();
        if (which == 'a') {
            m_start.reset();
            m_end.reset();
        } else {
            // The start for 'm'; a quarter or a year replaces it below.
            std::string start = first_of_month(today);
            if (which == 'q') {
                const int month = std::stoi(today.substr(5, 2));
                // Whole-number division finds the first month of the quarter. August: (8 - 1) / 3
                // is 2, times 3 is 6, plus 1 is 7, so July. December: 11 / 3 is 3, giving 10, so
                // October.
                const int first = (month - 1) / 3 * 3 + 1;
                // The first five characters are the year and its hyphen. Months below 10 get a
                // leading zero to keep the YYYY-MM-DD form.
                start = today.substr(0, 5) + (first < 10 ? "0" : "") + std::to_string(first) + "-01";
            } else if (which == 'y') {
                start = today.substr(0, 4) + "-01-01";
            }
            m_start = start;
            m_end = today;
        }
        fill_period_fields();
        recompute();
    }

    // Each typed day must be a real day, and From no later than To; an empty field leaves that end open, and a
    // period with an open end is all time.
    void apply_typed_period() {
        // Kept in locals until the checks have passed, so a refused entry leaves the period and
        // the figures on screen as they were.
        const auto start = day_or_none(m_from->text());
        const auto end = day_or_none(m_to->text());
        try {
            // The text passed along names the field, so that "From" and "To" can be told apart.
            if (start)
                check_report_day(*start, "From");
            if (end)
                check_report_day(*end, "To");
            // The order of the two days can be checked only when both are given.
            if (start && end)
                check_report_period(*start, *end);
        } catch (const UserError& e) {
            seams().warn(this, e.what());
            return;
        }
        m_start = start;
        m_end = end;
        recompute();
    }

    void profile_changed() {
        try {
            set_tax_profile(m_entity->currentText().toStdString(), m_vat_reg->currentText().toStdString());
        } catch (const std::exception& e) {
            seams().error(this, e.what());
            // Without a stored profile there is nothing new to work out, so the figures on screen
            // stay.
            return;
        }
        recompute();
    }

    // A year of a busy shop's sales takes the engine most of a second: the figures are worked out on a
    // background worker and shown when they arrive, so the window never waits for them. Only the newest
    // request is shown; an answer to a period already left behind is dropped.
    struct Computed {
        // Set when the work succeeded. When it threw, this stays empty and `error` holds the
        // exception's text.
        std::optional<TaxOverview> view;
        std::string error;
    };

    // Starts the work and returns at once; the table and the cards keep their old figures until
    // the answer arrives. It is called after each change of period, profile or tax list made on
    // this tab.
    void recompute() {
        // Both ends are needed to speak of a period; with either one open the line says "all
        // time".
        const bool period = m_start && m_end;
        m_period_line->setText(period ? "Showing what's accrued for " + qs(*m_start) + " → " + qs(*m_end)
                                      : QString("Showing what's accrued: all time"));
        // If "This month" is request 5 and "This year" follows as request 6, the answer to 5 no
        // longer matches m_request and is dropped, whichever of the two finishes first.
        const int request = ++m_request;
        show_busy(this, m_busy, "Working out the taxes…");
        run_in_background<Computed>(
            this,
            [start = m_start, end = m_end] {
                // This part runs on the worker, so it uses its own copies of the two days and
                // touches no widget or member. Exceptions become text here, to be shown by the
                // callback that follows.
                Computed c;
                try {
                    c.view = tax_overview(start, end);
                } catch (const std::exception& e) {
                    c.error = e.what();
                }
                return c;
            },
            [this, request](const std::optional<Computed>& c) {
                // Tested before the busy line is cleared: a late answer must not hide the message
                // while the newest request is still being worked out.
                if (request != m_request)
                    return;
                show_busy(this, m_busy, {});
                // There may be no result at all, or a result without a view. The general message
                // covers the case where no error text came along.
                if (!c || !c->view) {
                    seams().error(
                        this, c && !c->error.empty() ? qs(c->error) : QString("The taxes could not be worked out."));
                    return;
                }
                // Replaces everything on screen in one go; after an error the earlier figures
                // remain.
                show_overview(*c->view);
            });
    }

    void show_overview(const TaxOverview& view) {
        // Remembered before the table is cleared, because clearing drops the selection. It is
        // given back below if the tax is still in the list.
        const std::int64_t selected = selected_id(m_table);
        show_figures(view.figures);

        m_table->clear();
        m_lines.clear();
        for (const auto& line : view.lines) {
            const TaxEntry& t = line.tax;
            const QString applies = (line.status.applies ? "✅ " : "➖ ") + qs(line.status.label);
            // A tax that does not apply shows "-" and not an amount, so it cannot be mistaken for
            // one with nothing due.
            auto* item = tree_insert(m_table,
                                     {qs(t.name), applies, qs(tax_calc_label(t.calc)), qs(tax_rate_text(t)),
                                      line.status.applies ? qmoney(line.due) : QString("-")},
                                     QString::number(t.id));
            // Each cell has its own colour, so the whole row is greyed column by column.
            if (!line.status.applies)
                for (int c = 0; c < m_table->columnCount(); ++c)
                    item->setForeground(c, QColor(GREY));
            // Has to come before setCurrentItem(): selecting the row runs show_note(), which looks
            // the tax up in this map.
            m_lines.emplace(t.id, line);
            if (t.id == selected)
                m_table->setCurrentItem(item);
        }
        fit_columns(m_table);
        // In the order of the cards built in the constructor: total, VAT, payroll, income tax. The
        // two lists have to change together.
        const double cards[] = {view.total, view.vat, view.payroll, view.income};
        for (int i = 0; i < 4; ++i)
            if (m_cards[i])
                m_cards[i]->setText(qmoney(cards[i]));
        m_total->setText("Total tax to pay: " + qmoney(view.total));
        // Needed although selecting a row does this too: when the selected tax is gone, no row is
        // selected again and the old note has to be cleared.
        show_note();
    }

    void show_figures(const TaxFigures& f) {
        auto line = [](const char* caption, const QString& amounts) {
            // Pads the caption to 20 characters so that the amounts start in one column: "Sales
            // (turnover):" has 17 and gets three spaces. A longer caption is not cut and would
            // push its amount to the right.
            return "   " + QString(caption).leftJustified(20) + amounts;
        };
        QStringList lines;
        // The last line is output VAT less input VAT, so it goes below zero when more was paid on
        // purchases than charged on sales: 500,000 out and 700,000 in gives -200,000.
        lines << line("Sales (turnover):", qmoney(f.sales)) << line("Gross profit:", qmoney(f.gross))
              << line("Net profit:", qmoney(f.net)) << line("Expenses:", qmoney(f.expenses))
              << line("Payroll (gross):", qmoney(f.payroll))
              << line("PAYE / NSSF:", qmoney(f.paye) + " / " + qmoney(f.nssf))
              << line("Output / Input VAT:", qmoney(f.output_vat) + " / " + qmoney(f.input_vat))
              << line("Net VAT payable:", qmoney(f.output_vat - f.input_vat));
        m_figures->setText(lines.join('\n'));
    }

    void show_note() {
        const std::int64_t id = selected_id(m_table);
        auto it = m_lines.find(id);
        // Also covers a row whose id is not in the map, which leaves the note empty.
        if (id < 0 || it == m_lines.end()) {
            m_note->clear();
            return;
        }
        const TaxLine& l = it->second;
        QString note = "ℹ️  " + qs(l.tax.name) + " - " + qs(l.status.label) + ": " + qs(l.status.reason);
        if (!l.tax.notes.empty())
            note += "\n     " + qs(l.tax.notes);
        m_note->setText(note);
    }

    // Tells the user when nothing is selected, so callers just return on null. The pointer leads
    // into m_lines and is good only until show_overview() clears the map, which can happen
    // whenever a background answer arrives.
    const TaxLine* selected_line() {
        auto it = m_lines.find(selected_id(m_table));
        if (it == m_lines.end()) {
            seams().info(this, "Select a tax first.");
            return nullptr;
        }
        return &it->second;
    }

    void edit_tax() {
        const TaxLine* line = selected_line();
        if (!line)
            return;
        // The dialog takes the entry by value, so a refresh of the table while it is open does not
        // touch what is being edited.
        auto* dialog = new TaxEditDialog(this, line->tax);
        // open() returns at once and nobody keeps the pointer, so the dialog has to delete itself
        // when it closes.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &TaxEditDialog::saved, this, [this] { recompute(); });
        dialog->open();
    }

    void delete_selected() {
        const TaxLine* line = selected_line();
        if (!line)
            return;
        // Copied out before the question: while that waits for an answer, a finished recompute can
        // rebuild m_lines and leave `line` pointing at nothing.
        const std::int64_t id = line->tax.id;
        if (!seams().ask_yes_no(this, "Delete this tax?"))
            return;
        try {
            delete_tax(id);
        } catch (const std::exception& e) {
            // The recompute below runs after a failure as well, so the table shows the list as it
            // is stored.
            seams().error(this, e.what());
        }
        recompute();
    }

    void add_tax_row() {
        TaxEntry t;
        t.name = m_add_name->currentText().trimmed().toStdString();
        // The name was trimmed first, so spaces alone are refused too.
        if (t.name.empty()) {
            seams().warn(this, "Enter a tax name.");
            return;
        }
        // A label without a code is stored as "manual".
        t.calc = tax_calc_code(m_add_calc->currentText().toStdString()).value_or("manual");
        t.rate = typed_amount(m_add_rate->text()).value_or(0.0);
        t.amount = typed_amount(m_add_amount->text()).value_or(0.0);
        t.period = m_add_period->currentText().toStdString();
        t.notes = m_add_note->text().trimmed().toStdString();
        try {
            add_tax(t);
        } catch (const std::exception& e) {
            seams().warn(this, e.what());
            // Returning here keeps the typed values for a second try.
            return;
        }
        // The calculation and the period keep their choice, ready for another tax of the same
        // kind.
        m_add_name->setCurrentText({});
        m_add_rate->clear();
        m_add_amount->clear();
        m_add_note->clear();
        recompute();
    }

    void load_uganda_defaults() {
        if (!seams().ask_yes_no(this,
                                "Add any missing Uganda default taxes and refresh their eligibility notes?\n\nYour own "
                                "rates/amounts are kept - only notes are updated, and missing taxes are added."))
            return;
        try {
            const auto [added, updated] = apply_default_taxes();
            // Reports two counts: taxes that were missing and got added, and taxes that were there
            // and got updated.
            seams().info(this, QString("Done - %1 tax(es) added, %2 updated.").arg(added).arg(updated));
        } catch (const std::exception& e) {
            seams().error(this, e.what());
        }
        recompute();
    }

    void load_country() {
        // The same test that disables the button, made again at the moment of loading against the
        // user of that moment.
        if (!(m_app.user && m_app.user->role == "Admin"))
            return;
        // Copied once, so the question, the loading and the closing message all name the same
        // country.
        const QString country = m_country->currentText();
        const CountryPreset* preset = find_country_preset(country.toStdString());
        if (!preset)
            return;
        // An empty currency or authority in the preset is put into words, so the question has no
        // blank in it.
        const QString currency = preset->currency.empty() ? QString("unchanged") : qs(preset->currency);
        const QString authority = preset->authority.empty() ? QString("custom") : qs(preset->authority);
        // The three values are filled in by one arg() call, so a percent sign inside one of them
        // is not taken for the next placeholder.
        if (!seams().ask_yes_no(this, QString("Load the tax setup for %1?\n\nThis sets the currency (%2) and "
                                              "authority (%3), and REPLACES the tax list with that country's "
                                              "defaults. You can edit every tax afterwards.")
                                          .arg(country, currency, authority)))
            return;
        try {
            apply_country_preset(country.toStdString());
        } catch (const std::exception& e) {
            seams().error(this, e.what());
            // A failed load stops before the success message and the redraw.
            return;
        }
        seams().info(
            this,
            QString("Tax setup loaded for %1. Every tax is editable - select one and use ✏️ Edit.").arg(country));
        // The currency shows on every figure of the page: the whole dashboard is drawn again, on this tab.
        m_app.requested_tab = TAXES_TAB;
        m_app._rerender("dashboard");
    }

    // Names the country picked in the box, which need not be loaded yet, together with the
    // authority from the settings. An authority that is empty or cannot be read is replaced by a
    // general phrase, without an error message.
    void update_footer() {
        QString authority;
        try {
            authority = qs(get_setting("tax_authority", ""));
        } catch (const std::exception&) {
        }
        if (authority.isEmpty())
            authority = "your local revenue authority";
        m_footer->setText(QString("These are starting figures for %1 - verify current rates with %2. Every tax here "
                                  "is fully editable: rates, amounts, periods, or add your own.")
                              .arg(m_country->currentText(), authority));
    }

    // Held by reference, so the App has to outlive this tab.
    App& m_app;
    // The period shown, as YYYY-MM-DD texts; an empty one is an open end. Changed only by
    // quick_period() and apply_typed_period(), which both recompute afterwards.
    std::optional<std::string> m_start, m_end;
    QComboBox *m_entity = nullptr, *m_vat_reg = nullptr;
    QLineEdit *m_from = nullptr, *m_to = nullptr;
    QLabel* m_period_line = nullptr;
    QLabel* m_busy = nullptr;
    // The number of the newest recompute; answers to earlier ones are ignored.
    int m_request = 0;
    QLabel* m_cards[4] = {nullptr, nullptr, nullptr, nullptr};
    QTreeWidget* m_table = nullptr;
    // The lines last shown, by tax id. They are copies, rebuilt together with the table, so each
    // row's id leads to its line here.
    std::map<std::int64_t, TaxLine> m_lines;
    QLabel *m_note = nullptr, *m_total = nullptr, *m_figures = nullptr, *m_footer = nullptr;
    QComboBox *m_add_name = nullptr, *m_add_calc = nullptr, *m_add_period = nullptr;
    QLineEdit *m_add_rate = nullptr, *m_add_amount = nullptr, *m_add_note = nullptr;
    QComboBox* m_country = nullptr;
};

}  // namespace

QWidget* build_taxes_tab(App& app, QWidget* parent) {
    // Given a parent, the new tab belongs to it and is deleted along with it, as with other Qt
    // widgets.
    return new TaxesTab(app, parent);
}

}  // namespace tarvelo::ui
