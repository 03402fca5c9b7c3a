#pragma once

#include <QDate>
#include <QDialog>

class QLineEdit;
class QGridLayout;
class QLabel;

namespace tarvelo::ui {

// The month calendar behind every date field: opens on the entry's date (or today), weeks start on
// Monday, a click writes the day as YYYY-MM-DD into the entry.
class CalendarPopup : public QDialog {
    Q_OBJECT
public:
    CalendarPopup(QWidget* master, QLineEdit* entry);
    int year() const { return m_year; }
    int month() const { return m_month; }
    QString title_text() const;
    void step(int months);  // "◀" is -1, "▶" is +1
    void pick(const QDate& day);

private:
    void draw();
    QLineEdit* m_entry;
    int m_year;
    int m_month;
    QLabel* m_title = nullptr;
    QGridLayout* m_grid = nullptr;
    QWidget* m_days = nullptr;
};

// Today by the program's one clock.
QDate today_date();

}  // namespace tarvelo::ui
