#pragma once

#include <QFrame>
#include <functional>
#include <vector>

class QShortcut;

namespace tarvelo::ui {

class FlatButton;

// The row of eight function keys at the foot of the selling screen (F1 Lookup ... F12 Pay). Pressing a key, its
// modifier+digit twin anywhere in the application, or clicking it in the bar calls `press` with its place in
// the bar (0 = F1 ... 7 = F12). The keys belong to `owner`: they work while it is shown.
class FunctionKeyBar : public QFrame {
public:
    FunctionKeyBar(QWidget* owner, std::function<void(int)> press);
    // A screen that is being replaced gives up its keys: one set of function keys at a time.
    void release_keys();
    // The keys work while `owner` is shown (the point-of-sale page, whichever of its tabs is in front).
    void bind_keys(QWidget* owner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit_keys();

    std::function<void(int)> m_press;
    std::vector<FlatButton*> m_buttons;
    std::vector<QShortcut*> m_shortcuts;
};

}  // namespace tarvelo::ui
