#pragma once

#include <QWidget>

namespace tarvelo::ui {

// A page whose screens come later: its title, so the sidebar is complete from the start.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString& title, QWidget* parent = nullptr);
};

}  // namespace tarvelo::ui
