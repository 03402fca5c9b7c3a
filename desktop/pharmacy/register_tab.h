#pragma once

#include <QWidget>

class QLabel;
class QTreeWidget;

namespace tarvelo::ui {

// "Controlled Register": the newest lines of prescription-only and controlled medicines dispensed.
class RegisterTab : public QWidget {
    Q_OBJECT
public:
    explicit RegisterTab(QWidget* parent = nullptr);
    void refresh();

private:
    QTreeWidget* m_table;
    QLabel* m_empty;
};

}  // namespace tarvelo::ui
