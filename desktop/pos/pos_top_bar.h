#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QTimer;

namespace tarvelo::ui {

class App;

// The selling screen's dark top bar: the business name, the signed-in user and a clock that ticks every second.
class PosTopBar : public QFrame {
public:
    PosTopBar(App& app, QWidget* parent);
    // Redraws the clock from the program's clock.
    void tick_clock();

private:
    QLabel* m_clock = nullptr;
    QTimer* m_clock_timer = nullptr;
};

// "14:05:09   03 Mar 2025" from the program's clock.
QString clock_text();

}  // namespace tarvelo::ui
