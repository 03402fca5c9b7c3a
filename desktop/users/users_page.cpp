/*
 * Puts the accounts tab and the staff and payroll tab under one page header; the tab widget takes
 * ownership of both.
 */
#include "users/users_page.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "app/app.h"
#include "app/builders.h"
#include "tax/payroll_page.h"
#include "users/accounts_tab.h"

namespace tarvelo::ui {

UsersPage::UsersPage(App* app) {
    setObjectName("page_users");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 16, 24, 12);
    v->addWidget(_header(this, "👥  Users & Staff"));
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName("users_tabs");
    tabs->setDocumentMode(true);
    tabs->addTab(new AccountsTab(app), "  User Accounts  ");
    // A single & in a tab title marks a shortcut key, so && is what shows one ampersand.
    tabs->addTab(build_staff_payroll(tabs), "  Staff && Payroll  ");
    v->addWidget(tabs, 1);
}

}  // namespace tarvelo::ui
