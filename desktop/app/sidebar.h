#pragma once

#include <QString>
#include <map>
#include <string>
#include <vector>

namespace tarvelo::ui {

struct SideEntry {
    QString label;  // icon, two blanks, name
    QString page;   // the page key App builds
};

// The entries a role sees for a business's feature flags, in sidebar order.
std::vector<SideEntry> sidebar_entries(const std::string& role, const std::map<std::string, bool>& features,
                                       bool hotel);

// The first blank-separated word of a label.
QString entry_icon(const QString& label);

}  // namespace tarvelo::ui
