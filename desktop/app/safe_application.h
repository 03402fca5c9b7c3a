#pragma once

#include <QApplication>

namespace tarvelo::ui {

// The program's application object. An error that escapes a screen's handler (a main till that stopped
// answering halfway through building a page, a setting that could not be read) is shown in words and the
// window goes on, instead of ending the program with the sale in hand.
class SafeApplication : public QApplication {
    Q_OBJECT
public:
    SafeApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace tarvelo::ui
