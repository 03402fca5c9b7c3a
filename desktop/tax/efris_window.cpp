/*
 * Shows the EFRIS queue in a dialog: settings on top, four summary cards, the list of queued sales
 * and the action buttons. The constructor builds the widgets and ends with _reload(), which reads
 * figures and rows afresh; exporting, submitting and marking call it again afterwards, so the
 * window follows the stored queue. Export and submission share one busy state, set by set_busy()
 * before the background work starts and cleared when its result arrives, so the two cannot
 * overlap. Errors thrown while saving, marking or loading are caught here and shown as messages.
 */
#include "tax/efris_window.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>
#include <optional>
#include <utility>

#include "app/background.h"
#include "app/builders.h"
#include "app/seams.h"
#include "app/theme.h"
#include "connectivity/efris.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "selling/money.h"

namespace tarvelo::ui {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Places a caption and its editor as a pair, so a logical column takes two grid columns: col 0
// uses 0 and 1, col 1 uses 2 and 3. The editor starts with the value stored under key, or empty if
// there is none.
QLineEdit* field(QWidget* parent, QGridLayout* grid, int row, int col, const QString& caption, const char* name,
                 const char* key) {
    grid->addWidget(label(parent, caption, 9), row, col * 2);
    auto* e = new QLineEdit(qs(get_setting(key, "")), parent);
    e->setObjectName(name);
    grid->addWidget(e, row, col * 2 + 1);
    return e;
}

}  // namespace

EfrisWindow::EfrisWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("efris_window");
    setWindowTitle("EFRIS e-invoicing (URA)");
    resize(780, 600);
    setMinimumSize(700, 540);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 12, 16, 12);
    v->setSpacing(8);

    v->addWidget(label(this, "🧾  EFRIS e-invoicing", 13, true, DARK));
    auto* intro = label(this,
                        "When enabled, every completed sale joins the queue below in URA-compatible form. Compliance "
                        "becomes configuration - not new software.",
                        9, false, "#4A5B66");
    intro->setWordWrap(true);
    v->addWidget(intro);

    auto* box = new QFrame(this);
    box->setObjectName("efris_settings");
    box->setStyleSheet("QFrame#efris_settings { background: white; border: 1px solid #E2EBEE; }");
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setHorizontalSpacing(10);
    m_enabled = new QCheckBox("Enable EFRIS queueing for every sale", box);
    m_enabled->setObjectName("efris_enabled");
    // Anything stored other than "1" shows as off; _save_settings() writes "1" or "0" to match.
    m_enabled->setChecked(get_setting("efris_enabled", "0") == "1");
    grid->addWidget(m_enabled, 0, 0, 1, 4);
    m_tin = field(box, grid, 1, 0, "Seller TIN", "efris_tin", "efris_tin");
    m_device = field(box, grid, 1, 1, "Device no.", "efris_device_no", "efris_device_no");
    m_url = field(box, grid, 2, 0, "API URL (optional)", "efris_api_url", "efris_api_url");
    m_token = field(box, grid, 2, 1, "API token (optional)", "efris_api_token", "efris_api_token");
    m_token->setEchoMode(QLineEdit::Password);  // a secret: never shown
    // The editor columns share the spare width, while the captions in columns 0 and 2 keep their
    // natural size.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    FlatBtnOptions small;
    small.padx = 12;
    small.pady = 5;
    auto* save = _flat_btn(
        box, "Save settings", [this] { _save_settings(); }, TEAL, small);
    save->setObjectName("efris_save");
    grid->addWidget(save, 3, 3, Qt::AlignRight);
    v->addWidget(box);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(10);
    // The order here must match the figures and titles arrays in _reload(), which fill the cards
    // by the same index.
    const char* names[4] = {"efris_pending", "efris_sent", "efris_fiscalised", "efris_all"};
    const char* colours[4] = {"#B26A00", TEAL, GREEN, DARK};
    for (int i = 0; i < 4; ++i) {
        auto* card = new QFrame(this);
        card->setObjectName(QString(names[i]) + "_card");
        // The rule names the card itself because QLabel is also a QFrame; a bare QFrame rule would
        // draw the border round the labels inside too.
        card->setStyleSheet(QString("QFrame#%1_card { background: white; border: 1px solid #E2EBEE; }").arg(names[i]));
        auto* cv = new QVBoxLayout(card);
        cv->setContentsMargins(12, 8, 12, 8);
        m_card_title[i] = label(card, "", 9, true, "#4A5B66");
        m_card_title[i]->setObjectName(QString(names[i]) + "_title");
        m_card_sum[i] = label(card, "", 12, true, colours[i]);
        m_card_sum[i]->setObjectName(QString(names[i]) + "_sum");
        cv->addWidget(m_card_title[i]);
        cv->addWidget(m_card_sum[i]);
        cards->addWidget(card, 1);
    }
    v->addLayout(cards);

    // _reload() refers to these columns by number: 0 to find the selected sale again, 3 to align
    // the total, and 0, 1, 3 and 5 to fit widths. Moving a column means changing those numbers as
    // well.
    m_list = _mktree(this, {{"ref", "Sale ref", 130},
                            {"date", "Date", 90},
                            {"buyer", "Buyer", 160},
                            {"total", "Total", 110},
                            {"status", "Status", 90},
                            {"fiscal", "Fiscal no.", 140}});
    m_list->setObjectName("efris_queue_list");
    v->addWidget(m_list, 1);

    m_busy_line = label(this, "", 10, false, TEAL);
    m_busy_line->setObjectName("efris_busy");
    m_busy_line->hide();
    v->addWidget(m_busy_line);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    FlatBtnOptions action;
    action.font_size = 10;
    action.padx = 10;
    action.pady = 6;
    m_export = _flat_btn(
        this, "⬇  Export batch (JSON)", [this] { _export_batch(); }, TEAL, action);
    m_export->setObjectName("efris_export");
    m_submit = _flat_btn(
        this, "⬆  Submit via API", [this] { _submit(); }, DARK, action);
    m_submit->setObjectName("efris_submit");
    auto* mark = _flat_btn(
        this, "✓  Mark fiscalised…", [this] { _mark_fiscalised(); }, GREEN, action);
    mark->setObjectName("efris_mark");
    auto* refresh = _flat_btn(
        this, "⟳  Refresh", [this] { _reload(); }, "#5B6B75", action);
    refresh->setObjectName("efris_refresh");
    bar->addWidget(m_export);
    bar->addWidget(m_submit);
    bar->addWidget(mark);
    bar->addStretch(1);
    bar->addWidget(refresh);
    v->addLayout(bar);

    // Must come last, since it writes to the cards and the list created above.
    _reload();
}

// Stores the values one after another, with surrounding spaces trimmed from the text fields. The
// first one that throws ends the run, so the later ones are not attempted and the error replaces
// the confirmation.
void EfrisWindow::_save_settings() {
    try {
        set_setting("efris_enabled", m_enabled->isChecked() ? "1" : "0");
        set_setting("efris_tin", trim(m_tin->text().toStdString()));
        set_setting("efris_device_no", trim(m_device->text().toStdString()));
        set_setting("efris_api_url", trim(m_url->text().toStdString()));
        set_setting("efris_api_token", trim(m_token->text().toStdString()));
    } catch (const std::exception& e) {
        seams().error(this, qs(e.what()));
        return;
    }
    seams().info(this, "EFRIS settings saved.");
}

// An empty text means idle, so one argument carries both the state and the line to show. Marking
// and refreshing stay available during background work; the export and submit buttons are the ones
// disabled.
void EfrisWindow::set_busy(const QString& doing) {
    m_busy = !doing.isEmpty();
    m_export->setEnabled(!m_busy);
    m_submit->setEnabled(!m_busy);
    show_busy(this, m_busy_line, doing);
}

void EfrisWindow::_export_batch() {
    // The method is public and can be called without the button, so disabling the button is not
    // enough to keep a second run out.
    if (m_busy)
        return;
    set_busy("Writing the EFRIS batch file…");
    using Result = std::pair<std::optional<std::string>, std::string>;
    // The first function runs on the worker and touches no widget; the second takes the outcome
    // and updates the window.
    run_in_background<Result>(
        this, [] { return efris_export_json(); },
        [this](const std::optional<Result>& r) {
            set_busy({});
            // An empty result means the work delivered nothing to show. Otherwise the message is
            // always shown, and the file's path is added when there is one.
            if (!r) {
                seams().error(this, "The batch could not be exported.");
            } else {
                QString text = qs(r->second);
                if (r->first)
                    text += "\n\nFile: " + qs(*r->first);
                seams().info(this, text);
            }
            _reload();
        });
}

// Follows the same course as _export_batch(), but the result is a success flag with a message. A
// refusal shows the service call's own message as a warning, and a missing result gets a fixed
// one.
void EfrisWindow::_submit() {
    if (m_busy)
        return;
    set_busy("Sending the queue to the EFRIS integration service…");
    using Result = std::pair<bool, std::string>;
    run_in_background<Result>(
        this, [] { return efris_submit_api(); },
        [this](const std::optional<Result>& r) {
            set_busy({});
            if (r && r->first)
                seams().info(this, qs(r->second));
            else
                seams().warn(this, r ? qs(r->second) : QString("The submission stopped unexpectedly."));
            _reload();
        });
}

void EfrisWindow::_mark_fiscalised() {
    auto* item = m_list->currentItem();
    // Qt can keep a current item after its selection is cleared, so both are checked; otherwise a
    // row that is not highlighted could be marked.
    if (!item || !item->isSelected()) {
        seams().info(this, "Select a sale in the queue first.");
        return;
    }
    const auto answer =
        seams().ask_text(this, windowTitle(), "Fiscal document number (from EFRIS/EFD):", false, QString());
    // Cancelling the question and answering with nothing but spaces both leave the sale unchanged.
    if (!answer || answer->trimmed().isEmpty())
        return;
    try {
        // The id that _reload() attached to the row as text is read back as a number, so the sale
        // is found by id and not by its displayed reference.
        efris_mark_fiscalised(item->data(0, Qt::UserRole).toLongLong(), answer->trimmed().toStdString());
    } catch (const std::exception& e) {
        seams().error(this, qs(e.what()));
    }
    // Runs after a failure too, so the list shows what is really stored.
    _reload();
}

void EfrisWindow::_reload() {
    try {
        // Read before anything on screen changes: if this throws, the cards and the list keep
        // their previous contents.
        const EfrisStats s = efris_stats();
        const std::pair<std::int64_t, double> figures[4] = {
            {s.pend_n, s.pend_v}, {s.sent_n, s.sent_v}, {s.fisc_n, s.fisc_v}, {s.all_n, s.all_v}};
        const char* titles[4] = {"⏳ Pending", "📤 Sent", "✅ Fiscalised", "Σ All queued"};
        for (int i = 0; i < 4; ++i) {
            m_card_title[i]->setText(QString::fromUtf8(titles[i]) + " - " + QString::number(figures[i].first));
            m_card_sum[i]->setText(qs(money(figures[i].second)));
        }
        // clear() deletes the items, so the selected sale is remembered by its reference text and
        // not by pointer. A sale no longer among the loaded rows simply loses its selection.
        const QString selected = m_list->currentItem() ? m_list->currentItem()->text(0) : QString();
        m_list->clear();
        for (const auto& r : efris_queue_rows(std::nullopt, 300)) {
            const std::string fiscal = r.text("fiscal_no");
            auto* item = tree_insert(
                m_list,
                {qs(r.text("sale_ref")), qs(r.text("sale_date")), qs(r.text("buyer")), qs(money(r.num("total"))),
                 qs(r.text("status")), fiscal.empty() ? QString("-") : qs(fiscal)},
                QString::number(r.integer("id")));
            item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
            if (!selected.isEmpty() && item->text(0) == selected)
                m_list->setCurrentItem(item);
        }
        // References, days and amounts are read whole: these columns follow the font the till really uses.
        for (int c : {0, 1, 3, 5})
            m_list->resizeColumnToContents(c);
    } catch (const std::exception& e) {
        seams().error(this, qs(e.what()));
    }
}

// No pointer is kept, so WA_DeleteOnClose is what frees the window. show() returns at once and the
// caller carries on. The parent is raised to its top-level window, and a null parent gives a
// window without an owner.
void open_efris_window(QWidget* parent) {
    auto* w = new EfrisWindow(parent ? parent->window() : nullptr);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
}

}  // namespace tarvelo::ui
