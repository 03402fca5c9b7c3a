/*
 * Moves tabs between storage and this till's basket while other tills may be changing them.
 * load_tab() records the tab's id, version and starting lines on the App. Writes send that
 * version, and a refused write is merged from three sides: the stored lines, the starting lines
 * and the basket. Leaving a tab ends in forget_tab(), and rebuild_pos() then redraws the page from
 * the App's state, so that state must be settled first.
 */
#include "trades/tab_actions.h"

#include <QPointer>
#include <QTimer>
#include <QVariant>

#include "app/app.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "foundation/trades.h"
#include "hospitality/kitchen.h"

namespace tarvelo::ui {

namespace {

// Settings that cannot be read count as no kitchen, so hold_tab() then leaves out its question.
bool kitchen_offered() {
    try {
        return features()["tables"] || is_hotel();
    } catch (...) {
        return false;
    }
}

void show_sent(QWidget* parent, const std::pair<bool, std::string>& sent) {
    if (sent.first)
        seams().info(parent, qs(sent.second));
    else
        seams().warn(parent, qs(sent.second));
}

// Keeps the lines as the tab had them when loaded or last written. They show whether the basket
// has changed and serve as the starting point of a merge.
void set_loaded_lines(App& app, const std::vector<CartLine>& lines) {
    app.setProperty(LOADED_TAB_CART, qs(cart_to_json(lines).dump()));
}

// Depends on the open tab's kind, so it must be asked before forget_tab() clears it.
QString back_tab_of(const App& app) {
    return app.open_tab_kind == "Room" ? QString("Rooms") : QString("Tables");
}

}  // namespace

// Gives an empty list both when no tab is loaded and when the kept text cannot be parsed.
std::vector<CartLine> loaded_tab_lines(const App& app) {
    const QString text = app.property(LOADED_TAB_CART).toString();
    if (text.isEmpty())
        return {};
    try {
        return cart_from_json(nlohmann::ordered_json::parse(text.toStdString()));
    } catch (const std::exception&) {
        return {};
    }
}

// Replaces the basket without saving it, so callers first set it aside or work out a merge from
// it.
void load_tab(App& app, const TabView& tab) {
    app.open_tab_id = tab.id;
    app.open_tab_version = tab.version;
    app.open_tab_label = tab.label;
    app.open_tab_kind = tab.tab_kind;
    set_loaded_lines(app, tab.items);
    app.cart = Cart(tab.items);
    app.steward_pending.clear();
}

// Empties the way for another tab. A plain sale goes on hold, an unchanged tab is just let go, and
// a changed one is written back. If update_tab() throws, the tab and basket are still in place,
// because they are cleared last.
void set_aside_cart(App& app, QWidget* parent) {
    if (app.cart.empty() && !app.open_tab_id) {
        forget_tab(app);
        return;
    }
    if (!app.open_tab_id) {
        app.held_sales.hold(app.cart, "Walk-in");
        seams().info(parent, "The sale in the basket was put on hold - resume it from the Sell screen (Resume ▶).");
        return;
    }
    if (cart_to_json(app.cart.lines()) == cart_to_json(loaded_tab_lines(app))) {
        forget_tab(app);  // nothing changed here: the tab stays as it is, other tills' copies stay current
        app.cart.clear();
        return;
    }
    TabWrite w = update_tab(*app.open_tab_id, app.cart.lines(), app.open_tab_version);
    if (!w.ok && w.tab) {
        // Another till changed the tab: its dishes stay, this till's changes go on top of them.
        w = update_tab(*app.open_tab_id, merge_tab_cart(w.tab->items, loaded_tab_lines(app), app.cart.lines()),
                       w.tab->version);
    }
    // Also covers a refusal that came back without a tab. An empty basket has nothing to keep, so
    // it is dropped without a message.
    if (!w.ok && !app.cart.empty()) {
        app.held_sales.hold(app.cart, app.open_tab_label);
        seams().warn(parent, qs(w.message) + "\n\nThe basket was put on hold (Resume ▶), so nothing in it is lost.");
    }
    forget_tab(app);
    app.cart.clear();
}

// Leaves the basket alone, so what is in it becomes an ordinary sale unless the caller clears it
// too. Setting an invalid QVariant removes the property.
void forget_tab(App& app) {
    app.open_tab_id.reset();
    app.open_tab_version = 0;
    app.open_tab_label.clear();
    app.open_tab_kind.clear();
    app.setProperty(LOADED_TAB_CART, QVariant());
}

std::string signed_in_name(const App& app) {
    return app.user ? app.user->username : std::string();
}

// Does nothing when the user is on another page. An empty name means the Sell tab, and "Rooms"
// becomes "pos:Rooms"; the request must be set before the rerender that uses it.
void rebuild_pos(App& app, const QString& tab) {
    if (app.current_page != "pos" || !app.content())
        return;
    app.requested_tab = tab.isEmpty() ? QString("pos:Sell") : "pos:" + tab;
    app._rerender("pos");
}

void open_tab_on_till(App& app, std::int64_t tab_id, const QString& back_to) {
    std::optional<TabView> tab;
    try {
        // Checked before the basket is touched, so a tap on a tab that has since gone does not
        // disturb the sale in progress.
        tab = get_tab(tab_id);
    } catch (const std::exception& e) {
        seams().error(app.content(), qs(e.what()));
        return;
    }
    if (!tab) {
        rebuild_pos(app, back_to);
        return;
    }
    try {
        set_aside_cart(app, app.content());
        // Read again: what this till just wrote back belongs on the tab it loads.
        tab = get_tab(tab_id);
    } catch (const std::exception& e) {
        seams().error(app.content(), qs(e.what()));
        return;
    }
    if (!tab) {
        rebuild_pos(app, back_to);
        return;
    }
    load_tab(app, *tab);
    rebuild_pos(app);
}

// Cancelling the note does not cancel the sending; the order goes without a note.
void send_tab_from_tile(App& app, QWidget* parent, std::int64_t tab_id) {
    const auto note =
        seams().ask_text(parent, APP_TITLE, "Note for the kitchen (optional - e.g. 'no onions', 'rush'):", false, {});
    try {
        show_sent(parent, send_to_kitchen(tab_id, signed_in_name(app), note ? note->trimmed().toStdString() : ""));
    } catch (const std::exception& e) {
        seams().error(parent, qs(e.what()));
    }
    rebuild_pos(app, "Tables");
}

// Returns true while the tab is still loaded, now with its fresh version, and false when it is
// gone and the basket is on its own. Nothing is written here: the user presses again after
// checking the order.
bool take_fresh_tab(App& app, QWidget* parent, const TabWrite& refused) {
    if (!refused.tab) {
        seams().warn(parent, qs(refused.message) + "\n\nThe basket stays as an ordinary sale.");
        forget_tab(app);
        return false;
    }
    // Must come before load_tab(), which overwrites both the starting lines and the basket that
    // the merge needs.
    const auto merged = merge_tab_cart(refused.tab->items, loaded_tab_lines(app), app.cart.lines());
    load_tab(app, *refused.tab);
    app.cart = Cart(merged);
    seams().warn(parent, "Another till changed '" + qs(refused.tab->label) +
                             "' since you opened it, so nothing was written. Its dishes are now in the basket "
                             "together with yours - check the order, then press again.");
    return true;
}

// Stores the basket on its tab and frees the till. On an exception the tab stays loaded with its
// basket, so the user can try again.
void hold_tab(App& app, QWidget* parent) {
    if (!app.open_tab_id)
        return;
    const std::int64_t id = *app.open_tab_id;
    const QString back = back_tab_of(app);
    TabWrite w;
    try {
        w = update_tab(id, app.cart.lines(), app.open_tab_version);
    } catch (const std::exception& e) {
        seams().error(parent, qs(e.what()));
        return;
    }
    if (!w.ok) {
        take_fresh_tab(app, parent, w);
        // take_fresh_tab() may have dropped the tab, so its id is tested again: still loaded leads
        // to the Sell screen with the merged basket, gone leads back to the tiles.
        rebuild_pos(app, app.open_tab_id ? QString() : back);
        return;
    }
    forget_tab(app);
    app.cart.clear();
    app.steward_pending.clear();
    rebuild_pos(app, back);
    if (!kitchen_offered() || !w.tab || w.tab->items.empty())
        return;
    // Asked once the rebuilt page is on screen, not over the screen that is going away.
    QPointer<App> target(&app);
    const QString label = qs(w.tab->label);
    // A zero delay runs this once control returns to the event loop. The App is held weakly, and
    // the id and label are copies because the tab has been forgotten by then.
    QTimer::singleShot(0, &app, [target, id, label] {
        if (!target || !seams().ask_yes_no(target->content(), "Send the new items on '" + label + "' to the kitchen?"))
            return;
        try {
            show_sent(target->content(), send_to_kitchen(id, signed_in_name(*target), ""));
        } catch (const std::exception& e) {
            seams().error(target->content(), qs(e.what()));
        }
    });
}

// Stores the basket before sending, since send_to_kitchen() is given just the tab's id and not the
// lines. Unlike hold_tab(), it leaves the tab open on this till.
void send_loaded_tab(App& app, QWidget* parent) {
    if (!app.open_tab_id)
        return;
    if (app.cart.empty()) {
        seams().info(parent, "Add some dishes first, then send to kitchen.");
        return;
    }
    const std::int64_t id = *app.open_tab_id;
    try {
        const TabWrite w = update_tab(id, app.cart.lines(), app.open_tab_version);
        if (!w.ok) {
            const bool still = take_fresh_tab(app, parent, w);
            rebuild_pos(app, still ? QString() : QString("Tables"));
            return;
        }
        if (w.tab) {
            // The write moved the tab on, so the new version and lines become the starting point.
            // With the old version, this till's next write would be refused as if another till had
            // made the change.
            app.open_tab_version = w.tab->version;
            set_loaded_lines(app, w.tab->items);
        }
        const auto note = seams().ask_text(
            parent, APP_TITLE, "Note for the kitchen (optional - e.g. 'no onions', 'table in a hurry'):", false, {});
        show_sent(parent, send_to_kitchen(id, signed_in_name(app), note ? note->trimmed().toStdString() : ""));
    } catch (const std::exception& e) {
        seams().error(parent, qs(e.what()));
    }
}

}  // namespace tarvelo::ui
