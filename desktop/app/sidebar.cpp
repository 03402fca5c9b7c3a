/*
 * Walks one fixed table of pages and keeps the rows a role may open and the business's features
 * call for, so the result always follows the table's order. The role test comes first, then the
 * two pages that hang on a feature, and what is left is copied out as label and page key.
 */
#include "app/sidebar.h"

#include <QStringList>
#include <algorithm>
#include <array>

namespace tarvelo::ui {

namespace {

struct Row {
    const char* label;
    const char* page;
    std::array<const char*, 3> roles;
};

const Row ENTRIES[] = {
    {"📱  Float / Agency", "agency", {"Admin", "Manager", "Cashier"}},
    {"📊  Dashboard", "dashboard", {"Admin", "Manager", ""}},
    {"🛒  Point of Sale", "pos", {"Admin", "Manager", "Cashier"}},
    {"🍳  Kitchen", "kitchen", {"Admin", "Manager", "Cashier"}},
    {"📦  Inventory", "inventory", {"Admin", "Manager", ""}},
    {"👥  Users", "users", {"Admin", "", ""}},
    {"⚙️  Settings", "settings", {"Admin", "", ""}},
};

// A name missing from the map counts as off, the same as one stored as false.
bool flag(const std::map<std::string, bool>& features, const std::string& name) {
    auto it = features.find(name);
    return it != features.end() && it->second;
}

}  // namespace

std::vector<SideEntry> sidebar_entries(const std::string& role, const std::map<std::string, bool>& features,
                                       bool hotel) {
    std::vector<SideEntry> out;
    for (const auto& e : ENTRIES) {
        if (std::none_of(e.roles.begin(), e.roles.end(), [&](const char* r) { return role == r; }))
            continue;
        const std::string page = e.page;
        if (page == "agency" && !flag(features, "agency"))
            continue;
        // Either condition is enough here: with "tables" off and hotel true the row stays, and it
        // drops out only when both are false.
        if (page == "kitchen" && !flag(features, "tables") && !hotel)
            continue;
        out.push_back({QString::fromUtf8(e.label), QString::fromUtf8(e.page)});
    }
    return out;
}

// value(0) gives an empty string for a blank label instead of reading past the list; "📊
// Dashboard" gives "📊".
QString entry_icon(const QString& label) {
    return label.split(' ', Qt::SkipEmptyParts).value(0);
}

}  // namespace tarvelo::ui
