#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <string>

#include "hospitality/kitchen.h"

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace tarvelo::ui {

class App;

// What one refresh of the board fetched, off the window thread.
struct KitchenFetch {
    KitchenBoard board;
    bool reached = false;      // false: the board could not be read (the main till is away)
    bool prints_here = false;  // this till prints new tickets
    std::string printer;       // the kitchen_printer setting
    std::string print_till;    // the kitchen_print_till setting
};

// "🍳  Kitchen": the board of tickets in three columns, redrawn every 5 seconds while on screen. Every reading
// and writing of the board happens off the window thread, so a main till that has gone away never freezes it.
class KitchenPage : public QWidget {
    Q_OBJECT
public:
    explicit KitchenPage(App* app, QWidget* parent = nullptr);

    // Asks for a fresh board; a refresh still on its way is not asked twice.
    void refresh();
    bool refreshing() const { return m_busy; }
    QTimer* timer() { return &m_timer; }
    // This computer's name, as `kitchen_print_till` holds it.
    static QString this_till();

    static constexpr int REFRESH_MS = 5000;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void draw(const KitchenFetch& fetch);
    void auto_print(const KitchenFetch& fetch);
    QWidget* card(const BoardTicket& t, const std::string& column);
    void advance(std::int64_t ticket_id, const std::string& from);
    void print_ticket(const BoardTicket& t);

    App* m_app;
    QTimer m_timer;
    bool m_busy = false;
    bool m_again = false;
    KitchenFetch m_last;
    std::array<QVBoxLayout*, 3> m_columns{};
    QCheckBox* m_print_here = nullptr;
    QLabel* m_status = nullptr;
};

}  // namespace tarvelo::ui
