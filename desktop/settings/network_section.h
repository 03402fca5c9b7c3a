#pragma once

#include <QWidget>

class QVBoxLayout;

namespace tarvelo::ui {

class App;

// "🌐  Network & cloud": how this till reaches beyond itself. Each way is a subsection of its own, one below
// the other: the shop's tills on the local network, then the shop's cloud account, then the owner dashboard.
class NetworkSection : public QWidget {
    Q_OBJECT
public:
    NetworkSection(App* app, QWidget* parent);

private:
    // Adds a subsection below those already there, with a rule between them.
    void add(QWidget* subsection);

    App* m_app;  // for the subsections that redraw the page or sign the user out
    QVBoxLayout* m_layout;
    int m_count = 0;
};

}  // namespace tarvelo::ui
