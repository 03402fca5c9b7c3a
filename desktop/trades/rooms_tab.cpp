/*
 * Shows the rooms as tiles and turns a tap into a check-in or an opened folio, depending on the
 * status the room had when its tile was drawn. reload() joins three readings: the rooms, the open
 * tabs of kind "Room" and the tabs whose food is ready. The prompt methods gather answers, make
 * the change in storage and then call rebuild_pos() to show the result. A folio is an ordinary tab
 * linked by room_id, so opening one is handed to open_tab_on_till().
 */
#include "trades/rooms_tab.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <map>
#include <set>

#include "app/app.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "foundation/errors.h"
#include "foundation/settings.h"
#include "hospitality/kitchen.h"
#include "hospitality/rooms.h"
#include "hospitality/tabs.h"
#include "trades/tab_actions.h"
#include "trades/tile_grid.h"

namespace tarvelo::ui {

namespace {
// Tile colours: gold for food that is ready, rust for an occupied room and green for the rest.
constexpr const char* GOLD = "#b8860b";
constexpr const char* RUST = "#b0603a";
constexpr const char* FREE_GREEN = "#2c6d4f";
}  // namespace

RoomsTab::RoomsTab(App& app, QWidget* parent) : QWidget(parent), m_app(app) {
    setObjectName("rooms_tab");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(8, 8, 8, 8);
    v->setSpacing(8);
    auto* top = new QHBoxLayout;
    auto* hint =
        label(this, "Tap a room:  free → check a guest in,  occupied → open its folio.  🔔 = room-service food ready.",
              10, false, "#4A5B66");
    hint->setWordWrap(true);
    top->addWidget(hint, 1);
    auto* add = new QPushButton("➕  Add room", this);
    add->setObjectName("rooms_add");
    add->setCursor(Qt::PointingHandCursor);
    connect(add, &QPushButton::clicked, this, [this] { add_room_prompts(); });
    top->addWidget(add);
    v->addLayout(top);

    // A holder of its own lets reload() empty and refill the tiles without touching the hint and
    // the button above. It needs its layout before the first reload().
    m_grid = new QWidget(this);
    m_grid->setObjectName("tiles_holder");
    auto* gv = new QVBoxLayout(m_grid);
    gv->setContentsMargins(0, 0, 0, 0);
    v->addWidget(m_grid, 1);
    reload();
}

void RoomsTab::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Other tills change tabs, rooms and the kitchen's progress: coming back to the tab shows them as they are.
    if (m_shown)
        reload();
    // The constructor has already loaded the tiles, so the first showing skips a second read.
    m_shown = true;
}

// Safe to repeat, since it clears the old content first. If a reading fails part way, the error
// label stands above the tiles gathered so far.
void RoomsTab::reload() {
    auto* gv = m_grid->layout();
    while (auto* item = gv->takeAt(0)) {
        if (auto* w = item->widget())
            w->deleteLater();
        delete item;
    }
    std::vector<TileSpec> tiles;
    try {
        const std::set<std::int64_t> ready = tabs_ready();
        // emplace() keeps the first entry for a key: with tabs 11 and 15 both on room 4, the tile
        // follows 11. open_folio() also stops at the first match, so the bell and the tap concern
        // the same folio.
        std::map<std::int64_t, std::int64_t> folio_of_room;  // the first open folio of each room
        for (const auto& t : list_tabs(std::string("Room")))
            if (t.room_id)
                folio_of_room.emplace(*t.room_id, t.id);
        for (const auto& r : list_rooms()) {
            const std::int64_t id = r.integer("id");
            const QString number = qs(r.text("number"));
            const QString status = qs(r.text("status"));
            auto folio = folio_of_room.find(id);
            // Readiness is known by tab id and not by room id, hence the step through the folio. A
            // room without an open folio never shows the bell.
            const bool is_ready = folio != folio_of_room.end() && ready.count(folio->second) > 0;
            QString text = is_ready ? QString("🔔 READY\n") : QString();
            text += "Room " + number + "\n" + qs(r.text("room_type")) + "\n" + (status.isEmpty() ? "Free" : status);
            const bool occupied = status == "Occupied";
            // Ready food wins over occupied, so an occupied room with a waiting order is gold. Its
            // tap still opens the folio, because the handler looks at occupied and not at the
            // colour.
            const QString colour = is_ready ? GOLD : (occupied ? RUST : FREE_GREEN);
            tiles.push_back({QString("room_tile_%1").arg(id),
                             text,
                             colour,
                             [this, id, number, occupied] {
                                 if (occupied)
                                     open_folio(id, number);
                                 else
                                     check_in_prompts(id, number);
                             },
                             {}});
        }
    } catch (const std::exception& e) {
        gv->addWidget(label(m_grid, "Could not read the rooms: " + qs(e.what()), 10, false, RED));
    }
    // The count is zero only when no error label was added, so a failed read is not presented as
    // having no rooms.
    if (tiles.empty() && gv->count() == 0) {
        auto* none = label(m_grid, "No rooms yet - tap ➕  Add room to add the first.", 10, false, "#8aa0a8");
        none->setObjectName("tiles_none");
        gv->addWidget(none);
    }
    gv->addWidget(tile_grid(m_grid, tiles));
}

// Only the room number is required. Cancelling the type or the rate does not stop the entry; each
// is passed to add_room() as empty text.
void RoomsTab::add_room_prompts() {
    const auto number = seams().ask_text(this, "Add room", "Room number:", false, {});
    if (!number || number->trimmed().isEmpty())
        return;
    const auto type = seams().ask_text(this, "Add room", "Room type (e.g. Double):", false, {});
    // Used in the wording of the rate prompt alone, so a failed settings read just leaves UGX
    // there.
    std::string currency = "UGX";
    try {
        currency = get_setting("currency", "UGX");
    } catch (...) {
    }
    const auto rate = seams().ask_text(this, "Add room", "Nightly rate (" + qs(currency) + "):", false, {});
    try {
        add_room(number->trimmed().toStdString(), type ? type->trimmed().toStdString() : std::string(),
                 Value(rate ? rate->trimmed().toStdString() : std::string()));
    } catch (const std::exception& e) {
        seams().error(this, qs(e.what()));
        // A refused room changes nothing, so the page is not rebuilt.
        return;
    }
    rebuild_pos(m_app, "Rooms");
}

// Needs a guest name. Cancelling the nights prompt means one night, while an answer left blank
// goes to check_in() as empty text.
void RoomsTab::check_in_prompts(std::int64_t room_id, const QString& number) {
    const auto guest = seams().ask_text(this, "Check in", "Guest name:", false, {});
    if (!guest || guest->trimmed().isEmpty())
        return;
    const auto nights = seams().ask_text(this, "Check in", "Number of nights:", false, {});
    try {
        const auto tab = check_in(room_id, guest->trimmed().toStdString(),
                                  Value(nights ? nights->trimmed().toStdString() : std::string("1")));
        // The message takes the nights from the new folio's first line and not from what was
        // typed, so it tells what was charged: a quantity of 3 there reads "3 night(s)". Without a
        // line it says 1.
        int charged = 1;
        if (auto t = get_tab(tab); t && !t->items.empty())
            charged = static_cast<int>(t->items.front().qty);
        seams().info(this,
                     QString("%1 checked into room %2 (%3 night(s)).").arg(guest->trimmed(), number).arg(charged));
    } catch (const std::exception& e) {
        seams().error(this, qs(e.what()));
    }
    // Reached after a failed check-in too, so the tiles show the room as it is now stored.
    rebuild_pos(m_app, "Rooms");
}

// Looks the folio up again at the moment of the tap, since the tile may be older than the last
// change made at another till.
void RoomsTab::open_folio(std::int64_t room_id, const QString& number) {
    std::optional<std::int64_t> folio;
    try {
        // room_id is optional, and an empty one equals no number, so tabs without a room are
        // passed over.
        for (const auto& t : list_tabs(std::string("Room")))
            if (t.room_id == room_id) {
                folio = t.id;
                break;
            }
    } catch (const std::exception& e) {
        seams().error(this, qs(e.what()));
        // Stops here because a list that could not be read says nothing about the folio. Going on
        // would offer to free a room that may still have one.
        return;
    }
    if (folio) {
        open_tab_on_till(m_app, *folio, "Rooms");
        return;
    }
    // Occupied with no folio (discarded, or paid by an older version): free it rather than leave a dead end.
    if (!seams().ask_yes_no(this, "No open folio - check the guest in first.\n\nRoom " + number +
                                      " is marked Occupied but has no open folio (it may have been paid or "
                                      "discarded at another till). Free the room so a guest can check in?"))
        return;
    try {
        // Reached only after a yes; any other answer leaves the room Occupied.
        free_room(room_id);
    } catch (const std::exception& e) {
        seams().error(this, qs(e.what()));
    }
    rebuild_pos(m_app, "Rooms");
}

}  // namespace tarvelo::ui
