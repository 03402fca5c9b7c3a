#pragma once

#include <QWidget>

#include "foundation/value.h"

namespace tarvelo::ui {

class App;

// Offered at start-up when the last user has a PIN: unlock with it, or sign in with a password.
class PinLockScreen : public QWidget {
    Q_OBJECT
public:
    PinLockScreen(App* app, const Row& account);
};

}  // namespace tarvelo::ui
