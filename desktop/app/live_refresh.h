#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <string>

class QWidget;

namespace tarvelo::ui {

// Keeps a screen current with what other tills write: when the screen comes back into view, and on a light timer
// while it is in view with no window open over it, a cheap mark is read and the screen redrawn when it moved.
// A failed read (a main till gone quiet) is not retried by the timer until the screen is shown again.
class LiveRefresh : public QObject {
    Q_OBJECT
public:
    LiveRefresh(QWidget* screen, std::function<std::string()> mark, std::function<void()> redraw);
    // The timer's period; tests shorten it.
    static int& interval_ms();
    // Reads the mark and redraws when it moved; true when it could be read.
    bool check();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_screen;
    std::function<std::string()> m_mark;
    std::function<void()> m_redraw;
    std::string m_last;
    bool m_paused = false;
    QTimer m_timer;
};

}  // namespace tarvelo::ui
