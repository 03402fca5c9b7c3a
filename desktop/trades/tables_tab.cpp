/*
 * Draws one tile for each open table and turns taps and menu choices into actions on its tab.
 * reload() reads the ready tabs and the stored tabs, builds a TileSpec for each table and hands
 * the list to tile_grid(). A tile's actions hold the tab's id and not the tab itself, so they work
 * on what is stored when they run. new_table() and close_table() change the stored tabs first and
 * then have the whole point-of-sale page rebuilt.
 */
#include "trades/tables_tab.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <set>

#include "app/app.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "hospitality/kitchen.h"
#include "hospitality/tabs.h"
#include "trades/tab_actions.h"
#include "trades/tile_grid.h"

namespace tarvelo::ui {

namespace {
constexpr const char* GOLD = "#b8860b";
constexpr const char* SLATE = "#5b7d88";
}  // namespace

TablesTab::TablesTab(App& app, QWidget* parent) : QWidget(parent), m_app(app) {
    setObjectName("tables_tab");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(8, 8, 8, 8);
    v->setSpacing(8);
    auto* top = new QHBoxLayout;
    auto* hint = label(this, "Tap a table to take its order.  🔔 = food is ready to serve.", 10, false, "#4A5B66");
    hint->setWordWrap(true);
    top->addWidget(hint, 1);
    auto* add = primary_button(this, "➕  New table");
    add->setObjectName("tables_new");
    connect(add, &QPushButton::clicked, this, [this] { new_table(); });
    top->addWidget(add);
    v->addLayout(top);

    m_grid = new QWidget(this);
    m_grid->setObjectName("tiles_holder");
    auto* gv = new QVBoxLayout(m_grid);
    gv->setContentsMargins(0, 0, 0, 0);
    v->addWidget(m_grid, 1);
    reload();
}

void TablesTab::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Other tills change tabs, rooms and the kitchen's progress: coming back to the tab shows them as they are.
    if (m_shown)
        reload();
    // The constructor has already drawn the tiles, so the first showing skips a second read.
    m_shown = true;
}

void TablesTab::reload() {
    auto* gv = m_grid->layout();
    while (auto* item = gv->takeAt(0)) {
        // takeAt() hands over the layout item but leaves its widget alive, so both are freed here.
        // deleteLater() waits for the event loop, so a widget is not destroyed while it is still
        // handling an event.
        if (auto* w = item->widget())
            w->deleteLater();
        delete item;
    }
    std::vector<TileSpec> tiles;
    try {
        const std::set<std::int64_t> ready = tabs_ready();
        for (const auto& t : list_tabs(std::string("Table"))) {
            const bool is_ready = ready.count(t.id) > 0;
            QString text = is_ready ? QString("🔔 READY\n") : QString();
            text += qs(t.label) + "\n" + QString("%1 item(s)").arg(t.items.size()) + "\n" + qmoney(t.total);
            // Ready food outranks the item count. Otherwise a table without items is SLATE and one
            // with, say, 3 items is TEAL.
            const QString colour = is_ready ? GOLD : (t.items.empty() ? SLATE : QString(TEAL));
            // Copied because the actions run long after t is gone.
            const std::int64_t id = t.id;
            tiles.push_back(
                {QString("table_tile_%1").arg(id), text, colour, [this, id] { open_tab_on_till(m_app, id, "Tables"); },
                 [this, id](QMenu& menu) {
                     menu.addAction("▶  Open / add order", [this, id] { open_tab_on_till(m_app, id, "Tables"); });
                     menu.addAction("🍳  Send new items to kitchen",
                                    [this, id] { send_tab_from_tile(m_app, this, id); });
                     menu.addSeparator();
                     menu.addAction("🗑  Close table (discard)", [this, id] { close_table(id); });
                 }});
        }
    } catch (const std::exception& e) {
        gv->addWidget(label(m_grid, "Could not read the tables: " + qs(e.what()), 10, false, QString(RED)));
    }
    // After a failed read the error label is already in the layout, so count() is 1 and the page
    // does not also claim that no tables are open.
    if (tiles.empty() && gv->count() == 0) {
        auto* none = label(m_grid, "No open tables - tap ➕  New table to start one.", 10, false, "#8aa0a8");
        none->setObjectName("tiles_none");
        gv->addWidget(none);
    }
    gv->addWidget(tile_grid(m_grid, tiles));
}

void TablesTab::new_table() {
    const auto name = seams().ask_text(this, "New table", "Table name / number (e.g. Table 5):", false, {});
    if (!name || name->trimmed().isEmpty())
        return;
    try {
        // Has to come before load_tab(), which replaces the Sell screen's cart.
        set_aside_cart(m_app, this);
        const auto id = open_tab(name->trimmed().toStdString());
        // Describes the new, empty tab in case get_tab() finds nothing; a stored tab replaces it
        // whole.
        TabView fresh;
        fresh.id = id;
        fresh.label = name->trimmed().toStdString();
        fresh.tab_kind = "Table";
        fresh.version = 1;
        if (auto stored = get_tab(id))
            fresh = *stored;
        load_tab(m_app, fresh);
    } catch (const std::exception& e) {
        seams().error(this, qs(e.what()));
        return;
    }
    rebuild_pos(m_app);
}

void TablesTab::close_table(std::int64_t tab_id) {
    if (!seams().ask_yes_no(this, "Close this table and discard its order?"))
        return;
    try {
        delete_tab(tab_id);
        // Without this the till would go on editing a tab that is gone.
        if (m_app.open_tab_id == tab_id)
            forget_tab(m_app);
    } catch (const std::exception& e) {
        seams().error(this, qs(e.what()));
    }
    // Runs after a failed delete too, so the tiles show what is really stored.
    rebuild_pos(m_app, "Tables");
}

}  // namespace tarvelo::ui
