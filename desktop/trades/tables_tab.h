#pragma once

#include <QWidget>

namespace tarvelo::ui {

class App;

// "  🍽 Tables  " of the point-of-sale page: one tile per open table tab.
class TablesTab : public QWidget {
    Q_OBJECT
public:
    TablesTab(App& app, QWidget* parent = nullptr);

    void new_table();
    void close_table(std::int64_t tab_id);

    // Draws the tiles again from what is stored now.
    void reload();

protected:
    void showEvent(QShowEvent* e) override;

private:
    App& m_app;
    QWidget* m_grid = nullptr;
    bool m_shown = false;
};

}  // namespace tarvelo::ui
