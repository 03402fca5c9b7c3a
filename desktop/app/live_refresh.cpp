/*
 * Keeps one screen up to date by comparing a mark string with the last one read. The timer and the
 * screen's Show event both end in check(), and they share m_paused: a failed read on the timer
 * sets it and a Show clears it.
 */
#include "app/live_refresh.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <exception>

namespace tarvelo::ui {

int& LiveRefresh::interval_ms() {
    static int period = 10000;
    return period;
}

LiveRefresh::LiveRefresh(QWidget* screen, std::function<std::string()> mark, std::function<void()> redraw)
    : QObject(screen), m_screen(screen), m_mark(std::move(mark)), m_redraw(std::move(redraw)) {
    setObjectName("live_refresh");
    try {
        m_last = m_mark();  // the screen was just drawn from the same data
    } catch (const std::exception&) {
    }
    // The screen is also this object's parent, so the filter and the timer cannot outlive the
    // widget they watch.
    screen->installEventFilter(this);
    m_timer.setInterval(interval_ms());
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!m_paused && m_screen->isVisible() && !QApplication::activeModalWidget())
            m_paused = !check();
    });
    m_timer.start();
}

bool LiveRefresh::check() {
    std::string now;
    try {
        now = m_mark();
    } catch (const std::exception&) {
        return false;
    }
    if (now != m_last) {
        m_last = now;
        m_redraw();
    }
    return true;
}

bool LiveRefresh::eventFilter(QObject* watched, QEvent* event) {
    // Spontaneous shows come from the window system, such as restoring a minimised window, and do
    // not end a pause.
    if (watched == m_screen && event->type() == QEvent::Show && !event->spontaneous()) {
        m_paused = false;
        check();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tarvelo::ui
