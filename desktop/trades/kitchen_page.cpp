/*
 * Draws the kitchen board and keeps it current through one cycle: refresh() has fetch_board() read
 * the tickets and print settings in the background, then draw() rebuilds the columns and
 * auto_print() prints new tickets when this till is the one that prints. Taps on a card or on the
 * print tick box also do their writing in the background and end in refresh(), so the screen
 * changes from what was stored and not from the tap itself. m_busy and m_again keep one read in
 * progress at a time, and App::kitchen_printed remembers which tickets were already sent to the
 * printer.
 */
#include "trades/kitchen_page.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSysInfo>
#include <QVBoxLayout>
#include <chrono>

#include "app/app.h"
#include "app/background.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "foundation/clock.h"
#include "foundation/settings.h"
#include "printing/print_actions.h"
#include "selling/money.h"
#include "trades/tab_actions.h"

namespace tarvelo::ui {

namespace {

// The key does several jobs: it finds the tickets in the board, forms the widgets' object names
// and is passed to advance() as the column a card is leaving.
struct Column {
    const char* key;
    const char* title;
    const char* button;
};
// The order is shared with m_columns: index 0 here is drawn into m_columns[0]. A fourth entry
// would need that array enlarged too.
constexpr std::array<Column, 3> COLUMNS = {{{"New", "🆕  NEW ORDERS", "▶  Start cooking"},
                                            {"Preparing", "🍳  PREPARING", "✅  Ready"},
                                            {"Ready", "✅  READY TO SERVE", "🤝  Served"}}};

// Gives the age shown after the tab label, or nothing when the time cannot be worked out. Part
// minutes are dropped: a ticket from 12:00:00 seen at 12:07:59 reads "7 min".
QString minutes_since(const std::string& created_at) {
    const auto then = parse_local_moment(created_at);
    // Nineteen characters is the length of a date with a time to the second, such as
    // 2024-05-01T12:00:00. A shorter text gives no age.
    if (!then || created_at.size() < 19)
        return {};
    const auto now = parse_local_moment(now_iso());
    if (!now)
        return {};
    const auto mins = std::chrono::duration_cast<std::chrono::minutes>(*now - *then).count();
    // A creation time ahead of this till's clock would give a negative age, so it is shown as 0.
    return QString("  ·  %1 min").arg(std::max<long long>(0, mins));
}

// Runs on a background thread, so it touches no widget and reports failure through the result:
// reached stays false when the board cannot be read.
KitchenFetch fetch_board(const std::string& till) {
    KitchenFetch f;
    f.board = {{"New", {}}, {"Preparing", {}}, {"Ready", {}}};
    try {
        f.board = kitchen_board();
        f.reached = true;
    } catch (...) {
        return f;
    }
    // Read separately from the board, so that failing settings still leave the tickets on screen.
    // prints_here then keeps its default of false and nothing prints by itself.
    try {
        f.printer = get_setting("kitchen_printer", "");
        f.print_till = get_setting("kitchen_print_till", "");
        f.prints_here = kitchen_prints_here(till);
    } catch (...) {
    }
    return f;
}

}  // namespace

KitchenPage::KitchenPage(App* app, QWidget* parent) : QWidget(parent), m_app(app) {
    setObjectName("page_kitchen");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(14, 8, 14, 8);
    v->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->addWidget(_header(this, "🍳  Kitchen"));
    head->addStretch(1);
    m_print_here = new QCheckBox("🖨  This till prints new tickets on the kitchen printer", this);
    m_print_here->setObjectName("kitchen_print_here");
    m_print_here->setEnabled(false);  // until the first board says how things stand
    // Tied to clicked, which a user's tap emits and setChecked() does not. draw() can therefore
    // set the box without writing the setting back.
    connect(m_print_here, &QCheckBox::clicked, this, [this](bool on) {
        // Unticking stores an empty name, which draw() words as the Main till.
        const std::string till = on ? this_till().toStdString() : std::string();
        run_in_background<bool>(
            this,
            [till] {
                set_setting("kitchen_print_till", till);
                return true;
            },
            [this](const std::optional<bool>& ok) {
                if (!ok)
                    seams().error(this, "Could not save which till prints kitchen tickets - is the Main till on?");
                // Done after a failed save as well, so the box goes back to what the next read
                // reports.
                refresh();
            });
    });
    head->addWidget(m_print_here);
    v->addLayout(head);
    auto* hint = label(
        this,
        "👨‍🍳  Kitchen: tap a card to move it  New → Preparing → Ready.    🧑‍💼  Waiter: when you "
        "deliver a "
        "Ready order, tap 🤝 Served to clear it.",
        10, false, "#4A5B66");
    hint->setWordWrap(true);
    v->addWidget(hint);
    m_status = label(this, "", 9, false, "#8aa0a8");
    m_status->setObjectName("kitchen_status");
    v->addWidget(m_status);

    auto* cols = new QHBoxLayout;
    cols->setSpacing(8);
    for (std::size_t i = 0; i < COLUMNS.size(); ++i) {
        auto* col = new QFrame(this);
        col->setObjectName(QString("kitchen_col_%1").arg(COLUMNS[i].key));
        // The object name limits the style to this frame. QLabel is itself a QFrame, so a bare
        // QFrame rule would put a border round each label inside.
        col->setStyleSheet(
            QString("QFrame#%1 { background: white; border: 1px solid #D9E4E8; }").arg(col->objectName()));
        auto* cv = new QVBoxLayout(col);
        cv->setContentsMargins(0, 0, 0, 0);
        cv->setSpacing(0);
        auto* bar = label(col, COLUMNS[i].title, 11, true, "white");
        bar->setStyleSheet(QString("background: %1; color: white; padding: 8px 10px;").arg(DARK));
        cv->addWidget(bar);
        auto* scroll = new QScrollArea(col);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* body = new QWidget(scroll);
        body->setObjectName(QString("kitchen_body_%1").arg(COLUMNS[i].key));
        scroll->setWidget(body);
        m_columns[i] = new QVBoxLayout(body);
        m_columns[i]->setContentsMargins(6, 6, 6, 6);
        m_columns[i]->setSpacing(6);
        cv->addWidget(scroll, 1);
        cols->addWidget(col, 1);
    }
    v->addLayout(cols, 1);

    m_timer.setInterval(REFRESH_MS);
    connect(&m_timer, &QTimer::timeout, this, &KitchenPage::refresh);
    // An empty board marked as reached fills the columns with "- none -" without the warning about
    // the Main till. Having no printer name, it also keeps the tick box disabled.
    KitchenFetch empty;
    empty.board = {{"New", {}}, {"Preparing", {}}, {"Ready", {}}};
    empty.reached = true;
    draw(empty);
    // Must follow draw(), which writes its own status text.
    m_status->setText("⏳  Reading the board…");
    refresh();
}

// The same name is stored by the tick box and compared in fetch_board(), so both must get it from
// here. A computer without a host name uses "this till".
QString KitchenPage::this_till() {
    const QString name = QSysInfo::machineHostName().trimmed();
    return name.isEmpty() ? QString("this till") : name;
}

void KitchenPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    m_timer.start();
}

void KitchenPage::hideEvent(QHideEvent* e) {
    m_timer.stop();
    QWidget::hideEvent(e);
}

// Requests made during a read are folded into one more read after it. If a card is moved while a
// read is running, that read may hold the old column, and the extra one picks up the move.
void KitchenPage::refresh() {
    if (m_busy) {
        m_again = true;
        return;
    }
    m_busy = true;
    const std::string till = this_till().toStdString();
    run_in_background<KitchenFetch>(
        this, [till] { return fetch_board(till); },
        [this](const std::optional<KitchenFetch>& f) {
            // Cleared before anything else, because the refresh() below would otherwise take
            // itself for a waiting request. A read that gave no result leaves the previous board
            // on screen.
            m_busy = false;
            if (f) {
                draw(*f);
                auto_print(*f);
            }
            if (m_again) {
                m_again = false;
                refresh();
            }
        });
}

// Rebuilds all columns from one fetch and keeps that fetch in m_last, from which print_ticket()
// takes the printer name.
void KitchenPage::draw(const KitchenFetch& f) {
    m_last = f;
    for (std::size_t i = 0; i < COLUMNS.size(); ++i) {
        QVBoxLayout* col = m_columns[i];
        // Deleting a layout item does not delete its widget, so the two are released separately.
        // The stretch at the end has no widget and just loses its item.
        while (auto* item = col->takeAt(0)) {
            if (auto* w = item->widget())
                w->deleteLater();
            delete item;
        }
        const auto it = f.board.find(COLUMNS[i].key);
        if (it == f.board.end() || it->second.empty()) {
            auto* none = label(col->parentWidget(), "- none -", 10, false, "#8aa0a8");
            none->setAlignment(Qt::AlignCenter);
            col->addWidget(none);
        } else {
            for (const auto& t : it->second)
                col->addWidget(card(t, COLUMNS[i].key));
        }
        col->addStretch(1);
    }
    if (!f.reached)
        m_status->setText("⚠  The board could not be read (is the Main till on?) - trying again every 5 seconds.");
    else if (f.printer.empty())
        m_status->setText("No kitchen printer is set (Settings) - tickets are not printed.");
    else if (f.prints_here)
        m_status->setText("New tickets print on " + qs(f.printer) + " from this till.");
    else
        m_status->setText("New tickets print on " + qs(f.printer) + " from " +
                          (f.print_till.empty() ? QString("the Main till") : qs(f.print_till)) + ".");
    m_print_here->setEnabled(f.reached && !f.printer.empty());
    m_print_here->setChecked(f.reached && !f.printer.empty() && f.prints_here);
}

// Builds a card without a parent; adding it to the column's layout in draw() gives it one.
QWidget* KitchenPage::card(const BoardTicket& t, const std::string& column) {
    auto* c = new QFrame;
    c->setObjectName(QString("kitchen_card_%1").arg(t.id));
    c->setStyleSheet(QString("QFrame#%1 { background: #FBFCFC; border: 1px solid #D9E4E8; }").arg(c->objectName()));
    auto* v = new QVBoxLayout(c);
    v->setContentsMargins(8, 6, 8, 6);
    v->setSpacing(2);
    const QString first =
        qs(t.ticket_no) + "   " + (t.tab_label.empty() ? QString("-") : qs(t.tab_label)) + minutes_since(t.created_at);
    auto* title = label(c, first, 11, true, INK);
    title->setWordWrap(true);
    v->addWidget(title);
    for (const auto& item : t.item_list) {
        // A line without a quantity counts as 1.
        const QString qty = item.qty ? qs(shortest_number(*item.qty)) : QString("1");
        v->addWidget(label(c, "   " + qty + " ×  " + (item.name.empty() ? QString("?") : qs(item.name)), 11));
    }
    if (!t.note.empty()) {
        auto* note = label(c, "✏️  " + qs(t.note), 10, true, RED);
        note->setWordWrap(true);
        v->addWidget(note);
    }
    if (!t.waiter.empty())
        v->addWidget(label(c, "by " + qs(t.waiter), 8, false, "#888888"));
    auto* row = new QHBoxLayout;
    // Starts at the first column, so a name that matches none still gets a button text.
    const Column* col = &COLUMNS[0];
    for (const auto& cc : COLUMNS)
        if (column == cc.key)
            col = &cc;
    const std::int64_t id = t.id;
    auto* move = _flat_btn(c, col->button, [this, id, column] { advance(id, column); }, TEAL,
                           {"white", DARK, 10, true, Qt::AlignCenter, 10, 6});
    move->setObjectName(QString("kitchen_move_%1").arg(id));
    row->addWidget(move, 1);
    // The button outlives the fetched board that t belongs to, so its handler keeps a copy of the
    // ticket.
    const BoardTicket copy = t;
    auto* print = _flat_btn(c, "🖨", [this, copy] { print_ticket(copy); }, "#EAF3F5",
                            {DARK, "#D9E4E8", 11, false, Qt::AlignCenter, 10, 6});
    print->setObjectName(QString("kitchen_print_%1").arg(id));
    row->addWidget(print);
    v->addLayout(row);
    return c;
}

void KitchenPage::advance(std::int64_t ticket_id, const std::string& from) {
    // Read here on the window thread, so the background work carries a plain copy and does not
    // touch the App.
    const std::string user = m_app ? signed_in_name(*m_app) : std::string();
    run_in_background<std::string>(
        this, [ticket_id, user, from] { return kitchen_advance(ticket_id, user, from); },
        [this](const std::optional<std::string>& moved) {
            if (!moved)
                seams().error(this, "The ticket could not be moved - is the Main till on? Try again.");
            refresh();
        });
}

// Prints the tickets in the New column that this App has not printed yet. A ticket that has moved
// on before this till sees it there is left to the card's print button.
void KitchenPage::auto_print(const KitchenFetch& f) {
    if (!m_app || !f.reached || !f.prints_here)
        return;
    // A copy stripped of spaces, used just for this test: a name made of spaces counts as no
    // printer, while the print call gets the name as stored.
    std::string printer = f.printer;
    std::erase_if(printer, [](char ch) { return ch == ' '; });
    if (printer.empty())
        return;
    const auto it = f.board.find("New");
    if (it == f.board.end())
        return;
    for (const auto& t : it->second) {
        // insert() both tests and marks: it reports false for an id already in the set. The set
        // belongs to the App, so a newly built page does not print the same tickets again.
        if (!m_app->kitchen_printed.insert(t.id).second)
            continue;
        // A failed print is not tried again: the kitchen has the card on its screen and the 🖨 button.
        _print_text_async(m_app, qs(kitchen_ticket_text(t)), qs(f.printer), 1, [](const PrintResult&) {});
    }
}

// Prints on request, whether or not the ticket was printed before, and shows a failure because
// somebody is waiting for the paper.
void KitchenPage::print_ticket(const BoardTicket& t) {
    _print_text_async(this, qs(kitchen_ticket_text(t)), qs(m_last.printer), 1, [this](const PrintResult& r) {
        if (!r.ok)
            seams().warn(this, qs(r.info));
    });
}

}  // namespace tarvelo::ui
