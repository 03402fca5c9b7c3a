#pragma once

#include <QWidget>

#include "foundation/users.h"

namespace tarvelo::ui {

class App;

// An account still on the built-in initial password chooses its own before it may go on.
class PasswordChangeScreen : public QWidget {
    Q_OBJECT
public:
    PasswordChangeScreen(App* app, const User& who);
};

}  // namespace tarvelo::ui
