/*
 * Fills the selling screen's top bar once with the business name and user, then redraws only the
 * clock, from a one-second timer. The name and user are read in the constructor, so a change to
 * either appears only when the bar is built again.
 */
#include "pos/pos_top_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include "app/app.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/theme.h"
#include "foundation/clock.h"
#include "foundation/settings.h"

namespace tarvelo::ui {

namespace {

const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

// Cuts the timestamp by position: "2025-03-03T14:05:09" gives "14:05:09   03 Mar 2025". Anything
// shorter than 19 characters gives an empty text, which keeps every substr() in range.
QString clock_text() {
    const std::string m = now_iso();  // YYYY-MM-DDTHH:MM:SS
    if (m.size() < 19)
        return {};
    const int month = std::stoi(m.substr(5, 2));
    // Turns month 1-12 into index 0-11: March is (3 + 11) % 12 = 2. Month 0 would wrap to 11 and
    // stay inside the table.
    return qs(m.substr(11, 8)) + "   " + qs(m.substr(8, 2)) + " " + MONTHS[(month + 11) % 12] + " " +
           qs(m.substr(0, 4));
}

PosTopBar::PosTopBar(App& app, QWidget* parent) : QFrame(parent) {
    setObjectName("pos_top_bar");
    setStyleSheet(QString("QFrame#pos_top_bar { background: %1; }").arg(DARK));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(14, 6, 14, 6);
    h->setSpacing(12);
    std::string company;
    // An unreadable setting is treated like a blank one and falls back to the default name, so the
    // screen still opens.
    try {
        company = get_setting("company_name", "");
    } catch (...) {
    }
    QString name = qs(company).trimmed();
    if (name.isEmpty())
        name = "Pharmacy";
    auto* title = label(this, name.left(30), 16, true, "white");
    title->setObjectName("pos_company");
    h->addWidget(title);
    QString who;
    if (app.user)
        who = qs(app.user->full_name.empty() ? app.user->username : app.user->full_name);
    auto* chip = label(this, who, 11, false, "white");
    chip->setObjectName("pos_user_chip");
    chip->setStyleSheet(QString("background: %1; color: white; padding: 3px 10px;").arg(TEAL));
    h->addWidget(chip);
    h->addStretch(1);
    m_clock = label(this, clock_text(), 13, false, "#9fc4cf");
    m_clock->setObjectName("pos_clock");
    h->addWidget(m_clock);
    m_clock_timer = new QTimer(this);
    m_clock_timer->setInterval(1000);
    connect(m_clock_timer, &QTimer::timeout, this, [this] { tick_clock(); });
    m_clock_timer->start();
}

void PosTopBar::tick_clock() {
    m_clock->setText(clock_text());
}

}  // namespace tarvelo::ui
