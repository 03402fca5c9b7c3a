#pragma once

#include <QWidget>

namespace tarvelo::ui {

class App;

// The password sign-in, centred in the window.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(App* app);
};

// A centred card on the page background, used by the start-up screens.
QWidget* centred_card(QWidget* screen, int width);

}  // namespace tarvelo::ui
