/*
 * Shows one month as a grid of day buttons and writes the chosen day into the entry it was opened
 * for. The constructor picks the starting month and builds the fixed parts, then draw() fills the
 * grid from m_year and m_month; step() changes those two and draws again. Choosing a day, Today or
 * Clear changes the entry and accepts the dialog, while Cancel leaves the entry as it was. The
 * entry is not owned and must outlive the popup.
 */
#include "app/calendar_popup.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/builders.h"
#include "app/theme.h"
#include "foundation/clock.h"

namespace tarvelo::ui {

namespace {
const char* const MONTHS[] = {"January", "February", "March",     "April",   "May",      "June",
                              "July",    "August",   "September", "October", "November", "December"};
// Order matters: draw() uses the index as the grid column, with Monday at 0.
const char* const WEEKDAYS[] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
}  // namespace

QDate today_date() {
    return QDate::fromString(QString::fromStdString(today_iso()), Qt::ISODate);
}

CalendarPopup::CalendarPopup(QWidget* master, QLineEdit* entry) : QDialog(master), m_entry(entry) {
    setObjectName("calendar_popup");
    setWindowTitle("Select date");
    setModal(true);
    setStyleSheet("QDialog { background: white; }");
    // Only the first ten characters are read, so "2024-05-31 14:20" still opens on May 2024. Empty
    // or unreadable text falls back to today.
    QDate start = QDate::fromString(entry->text().left(10), "yyyy-MM-dd");
    if (!start.isValid())
        start = today_date();
    m_year = start.year();
    m_month = start.month();

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(10, 10, 10, 10);
    auto* top = new QHBoxLayout;
    auto* prev = new QPushButton("◀", this);
    prev->setObjectName("cal_prev");
    auto* next = new QPushButton("▶", this);
    next->setObjectName("cal_next");
    m_title = label(this, "", 11, true, INK);
    m_title->setObjectName("cal_title");
    m_title->setAlignment(Qt::AlignCenter);
    top->addWidget(prev);
    top->addWidget(m_title, 1);
    top->addWidget(next);
    v->addLayout(top);
    m_days = new QWidget(this);
    m_grid = new QGridLayout(m_days);
    m_grid->setSpacing(2);
    m_grid->setContentsMargins(0, 4, 0, 4);
    v->addWidget(m_days);
    auto* bottom = new QHBoxLayout;
    auto* today = new QPushButton("Today", this);
    today->setObjectName("cal_today");
    auto* clear = new QPushButton("Clear", this);
    clear->setObjectName("cal_clear");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cal_cancel");
    bottom->addWidget(today);
    bottom->addWidget(clear);
    bottom->addStretch();
    bottom->addWidget(cancel);
    v->addLayout(bottom);
    connect(prev, &QPushButton::clicked, this, [this] { step(-1); });
    connect(next, &QPushButton::clicked, this, [this] { step(1); });
    connect(today, &QPushButton::clicked, this, [this] { pick(today_date()); });
    connect(clear, &QPushButton::clicked, this, [this] {
        m_entry->clear();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Drawn before the size is fixed, because sizeHint() needs the day cells in place.
    draw();
    setFixedSize(sizeHint());
}

QString CalendarPopup::title_text() const {
    return QString("%1 %2").arg(MONTHS[m_month - 1]).arg(m_year);
}

void CalendarPopup::step(int months) {
    // Counting in whole months carries the year by itself. December 2024 plus one is 2024 * 12 +
    // 11 + 1 = 24300, which divides into year 2025, remainder 0, so January; one step back gives
    // 24299, year 2024, remainder 11, December again.
    int index = m_year * 12 + (m_month - 1) + months;
    m_year = index / 12;
    m_month = index % 12 + 1;
    draw();
}

void CalendarPopup::pick(const QDate& day) {
    m_entry->setText(day.toString("yyyy-MM-dd"));
    accept();
}

void CalendarPopup::draw() {
    m_title->setText(title_text());
    // takeAt() hands over only the layout item, so its widget must be deleted too or old days
    // would stay on screen. Clicking a day closes the popup without a redraw, so a cell is not
    // destroyed inside its own click.
    while (auto* item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int c = 0; c < 7; ++c) {
        auto* head = label(m_days, WEEKDAYS[c], 9, true, "#4A5B66");
        head->setAlignment(Qt::AlignCenter);
        m_grid->addWidget(head, 0, c);
    }
    const QDate first(m_year, m_month, 1);
    const QDate today = today_date();
    // Gives the column of the 1st. May 2024 starts on a Wednesday, day 3, so column 2; its 31st
    // lands in row 5, column 4, a Friday. Row 0 holds the weekday names.
    int col = first.dayOfWeek() - 1;  // Monday is 1
    int row = 1;
    for (int d = 1; d <= first.daysInMonth(); ++d) {
        const QDate day(m_year, m_month, d);
        const bool is_today = day == today;
        FlatBtnOptions o;
        o.fg = is_today ? "white" : "#222";
        o.hover = is_today ? TEAL : "#bfe0e8";
        o.font_size = 10;
        o.padx = 6;
        o.pady = 4;
        o.width = 34;
        auto* cell = _flat_btn(
            m_days, QString::number(d), [this, day] { pick(day); }, is_today ? TEAL : "#eef3f4", o);
        cell->setObjectName(QString("cal_day_%1").arg(d));
        m_grid->addWidget(cell, row, col);
        if (++col == 7) {
            col = 0;
            ++row;
        }
    }
}

}  // namespace tarvelo::ui
