#pragma once

#include <QWidget>

namespace tarvelo::ui {

class App;

// The licence agreement, shown once per database before the first sign-in.
class EulaScreen : public QWidget {
    Q_OBJECT
public:
    explicit EulaScreen(App* app);
};

extern const char* const AGREEMENT_TEXT;

}  // namespace tarvelo::ui
