#pragma once

#include <QWidget>
#include <cstdint>

namespace tarvelo::ui {

class App;

// "  🛏 Rooms  " of the point-of-sale page: one tile per active room.
class RoomsTab : public QWidget {
    Q_OBJECT
public:
    RoomsTab(App& app, QWidget* parent = nullptr);

    void add_room_prompts();
    void check_in_prompts(std::int64_t room_id, const QString& number);
    void open_folio(std::int64_t room_id, const QString& number);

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
