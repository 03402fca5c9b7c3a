#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QWidget;

namespace tarvelo::ui {

// A figure card: a coloured title ("📤 Invoices sent - 3") over a grey line ("billed UGX 188,000").
class FigureCard : public QFrame {
    Q_OBJECT
public:
    FigureCard(QWidget* parent, const QString& object_name, const QString& colour);
    void set(const QString& title, const QString& line);
    QLabel* title() const { return m_title; }
    QLabel* line() const { return m_line; }

private:
    QLabel* m_title;
    QLabel* m_line;
};

}  // namespace tarvelo::ui
