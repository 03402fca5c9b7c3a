/*
 * Assembles the report tabs in a fixed order, leaving out those that the trade's features or the
 * user's role do not allow. Each tab is registered as a title, an object name and a builder
 * function, and LazyTab receives the call to that builder. At the end a pending request for the
 * day tab is honoured and cleared.
 */
#include <QTabWidget>
#include <functional>

#include "app/app.h"
#include "dashboard/agency_tab.h"
#include "dashboard/balance_tab.h"
#include "dashboard/business_tab.h"
#include "dashboard/dashboard_page.h"
#include "dashboard/day_tab.h"
#include "dashboard/lazy_tab.h"
#include "dashboard/money_tabs.h"
#include "dashboard/people_tabs.h"
#include "dashboard/print_tab.h"
#include "dashboard/stock_tabs.h"
#include "foundation/trades.h"

namespace tarvelo::ui {

QWidget* _reports(App& app, QWidget* parent) {
    auto* tabs = new QTabWidget(parent);
    tabs->setObjectName("reports_tabs");
    tabs->setDocumentMode(true);
    tabs->setUsesScrollButtons(true);
    std::map<std::string, bool> flags;
    try {
        flags = features();
    } catch (const std::exception&) {
        // The money tabs still work; the trade's own tabs wait for a readable setting.
    }
    // A flag missing from the map counts as off, so after a failed features() call the optional
    // trade tabs are left out.
    const auto on = [&](const char* flag) { return flags.count(flag) && flags.at(flag); };
    const bool admin = app.user && app.user->role == "Admin";
    using Builder = QWidget* (*)(App&, QWidget*);
    const auto add = [&](const QString& title, const QString& name, Builder build) {
        // The builder is copied but `app` is held by reference, so it must outlive the tabs.
        auto* page = new LazyTab(tabs, [&app, build](QWidget* p) { return build(app, p); });
        page->setObjectName(name);
        // A lone "&" in a tab title would be taken for a keyboard accelerator and drawn as an underline.
        return tabs->addTab(page, QString(title).replace("&", "&&"));
    };
    add("  Business Report  ", "tab_business", _rep_business);
    add("  Profit & Loss  ", "tab_pl", _rep_pl);
    add("  Sales Report  ", "tab_sales", _rep_sales);
    if (on("inventory"))
        add("  Inventory Valuation  ", "tab_inventory", _rep_inventory);
    // The index is kept because it varies: 3 without the inventory tab before it, 4 with it.
    const int day = add("  Day / Cash-up  ", "tab_day", build_day_tab);
    add("  Mobile Money  ", "tab_momo", _rep_momo);
    if (on("alerts"))
        add("  Stock Alerts  ", "tab_alerts", _rep_alerts);
    if (on("steward"))
        add("  Stewardship  ", "tab_steward", _rep_steward);
    add("  Staff Performance  ", "tab_staff", _rep_staff);
    if (on("agency"))
        add("  Agency Report  ", "tab_agency", _rep_agency);
    add("  Balance Sheet  ", "tab_balance", _rep_balance);
    if (admin)
        add("  Audit Log  ", "tab_audit", _rep_audit);
    add("  Printable Reports  ", "tab_printable", _rep_printable);
    // Clearing the request makes it work once; otherwise the next build of this page would jump to
    // the day tab again.
    if (app.requested_tab == QString(REPORTS_TAB_PREFIX) + "Day / Cash-up") {
        tabs->setCurrentIndex(day);
        app.requested_tab.clear();
    }
    return tabs;
}

}  // namespace tarvelo::ui
