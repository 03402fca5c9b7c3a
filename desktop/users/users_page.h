#pragma once

#include <QWidget>

namespace tarvelo::ui {

class App;

// "👥  Users & Staff": the accounts tab, and the staff & payroll tab.
class UsersPage : public QWidget {
    Q_OBJECT
public:
    explicit UsersPage(App* app);
};

}  // namespace tarvelo::ui
