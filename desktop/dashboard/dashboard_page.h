#pragma once

#include <QWidget>
#include <functional>

class QTreeWidget;

namespace tarvelo::ui {

class App;

// The owner's and manager's landing page: the backup warning, then the Overview, Reports and Taxes tabs.
// Built afresh from the database each time it is opened.
class DashboardPage : public QWidget {
public:
    explicit DashboardPage(App* app);
};

// The Overview tab: headline figures and lists for the trade, and the recent sales with reprint.
QWidget* _dash_overview(App& app, QWidget* parent);

// A requested tab "Reports/<tab name>" opens the dashboard on that report tab.
inline constexpr const char* REPORTS_TAB_PREFIX = "Reports/";

// The reports notebook (the dashboard's Reports tab). Opens on the tab the window asked for, if any. Each tab is
// built when it is first shown.
QWidget* _reports(App& app, QWidget* parent);

// How the recent sales reprint the selected sale: the printing actions' reprint unless a test replaced it.
std::function<void(QWidget* parent, QTreeWidget* table)>& dashboard_reprint();

}  // namespace tarvelo::ui
