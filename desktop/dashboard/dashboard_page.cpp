#include "dashboard/dashboard_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/app.h"
#include "app/builders.h"
#include "app/live_refresh.h"
#include "app/seams.h"
#include "dashboard/day_tab.h"
#include "dashboard/lazy_tab.h"
#include "foundation/paths.h"
#include "maintenance/backup.h"
#include "reporting/change_mark.h"
#include "tax/taxes_tab.h"

namespace tarvelo::ui {

namespace {

// "" when a backup is recent enough; 999 days or more means there never was one.
QString backup_warning(int days) {
    if (days < 7)
        return {};
    const QString when =
        days >= 999 ? QString("No backup has ever been saved") : QString("Last backup was %1 days ago").arg(days);
    return QString("⚠️  %1 - copy a backup to a flash disk or Drive: Settings → Download backup.").arg(when);
}

}  // namespace

DashboardPage::DashboardPage(App* app) {
    setObjectName("page_dashboard");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 16, 24, 12);
    v->setSpacing(8);
    v->addWidget(_header(this, "📊  Dashboard"));

    int days = 0;
    try {
        // A demo shop makes no backups by design: no warning to act on.
        days = till_in_demo() ? 0 : days_since_backup();
    } catch (const std::exception&) {
        days = 0;  // an unreadable setting is no reason to nag
    }
    const QString warning = backup_warning(days);
    if (!warning.isEmpty()) {
        auto* band = label(this, warning, 10, true, "#7A4B00");
        band->setObjectName("backup_warning");
        band->setWordWrap(true);
        band->setStyleSheet(
            "QLabel { background: #FFE9B8; color: #7A4B00; border: 1px solid #E8A54B; "
            "padding: 8px 12px; }");
        v->addWidget(band);
    }

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName("dash_tabs");
    tabs->setDocumentMode(true);
    // The overview follows other tills' sales, payments and voids (and this till's own voids on the Reports tab)
    // without leaving the page: redrawn when it comes back into view or the figures moved.
    auto* overview = new QWidget(tabs);
    overview->setObjectName("dash_overview");
    auto* holder = new QVBoxLayout(overview);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(_dash_overview(*app, overview));
    tabs->addTab(overview, "  Overview  ");
    new LiveRefresh(
        overview, [] { return sales_change_mark(); },
        [app, overview, holder] {
            QWidget* fresh = nullptr;
            try {
                fresh = _dash_overview(*app, overview);
            } catch (const std::exception&) {
                return;  // the figures on show stay until they can be read again
            }
            while (auto* item = holder->takeAt(0)) {
                if (auto* w = item->widget())
                    w->deleteLater();
                delete item;
            }
            holder->addWidget(fresh);
        });
    const bool to_reports = app->requested_tab.startsWith(REPORTS_TAB_PREFIX);
    // The report notebook is made only when someone opens the Reports tab, and each report when it is chosen.
    auto* reports_page = new LazyTab(tabs, [app](QWidget* parent) { return _reports(*app, parent); });
    reports_page->setObjectName("dash_reports");
    const int reports = tabs->addTab(reports_page, "  Reports  ");
    // The taxes tab reads a year of sales for its turnover test: only when someone opens it.
    auto* taxes_page = new LazyTab(tabs, [app](QWidget* parent) { return build_taxes_tab(*app, parent); });
    taxes_page->setObjectName("dash_taxes");
    const int taxes = tabs->addTab(taxes_page, "  Taxes  ");
    if (app->requested_tab == TAXES_TAB) {
        app->requested_tab.clear();
        taxes_page->build();
        tabs->setCurrentIndex(taxes);
    }
    if (to_reports) {
        reports_page->build();  // takes the request now, whether or not the window is on screen yet
        tabs->setCurrentIndex(reports);
    }
    v->addWidget(tabs, 1);
}

}  // namespace tarvelo::ui
