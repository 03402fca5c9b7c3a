/*
 * Draws the row of function-key buttons and registers the matching keyboard shortcuts. Clicks and
 * shortcuts both end in the same callback with the key's index in one table, so the bar knows
 * nothing about what a key does. The buttons belong to the bar, but the shortcuts belong to an
 * owner widget and can be moved to another one by binding again. A resize refits the labels.
 */
#include "pos/function_key_bar.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QShortcut>

#include "app/builders.h"
#include "app/theme.h"

namespace tarvelo::ui {

namespace {

struct FKey {
    Qt::Key key;
    Qt::Key digit;
    const char* name;
    const char* digit_name;
    const char* action;
};
// The index in this table is what the callback receives, so reordering rows changes what keys do.
// There is no F4 row: F5 is index 3, and F12 is index 7 with digit 9. The loops below count to 8
// and must follow the table's length.
constexpr FKey FKEYS[] = {
    {Qt::Key_F1, Qt::Key_1, "F1", "1", "Lookup"},    {Qt::Key_F2, Qt::Key_2, "F2", "2", "Qty"},
    {Qt::Key_F3, Qt::Key_3, "F3", "3", "Void line"}, {Qt::Key_F5, Qt::Key_5, "F5", "5", "Discount"},
    {Qt::Key_F6, Qt::Key_6, "F6", "6", "Hold"},      {Qt::Key_F7, Qt::Key_7, "F7", "7", "Recall"},
    {Qt::Key_F8, Qt::Key_8, "F8", "8", "Clear"},     {Qt::Key_F12, Qt::Key_9, "F12", "9", "Pay"},
};

}  // namespace

FunctionKeyBar::FunctionKeyBar(QWidget* owner, std::function<void(int)> press)
    : QFrame(owner), m_press(std::move(press)) {
    setObjectName("pos_fkey_bar");
    setStyleSheet(QString("QFrame#pos_fkey_bar { background: %1; }").arg(DARK));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(6, 5, 6, 5);
    h->setSpacing(5);
#ifdef __APPLE__
    const QString modifier = "⌘";
#else
    const QString modifier = "Ctrl+";
#endif
    for (int i = 0; i < 8; ++i) {
        const auto& k = FKEYS[i];
        FlatBtnOptions o;
        o.fg = "#d6ebf1";
        o.hover = TEAL;
        o.font_size = 9;
        o.padx = 4;
        o.pady = 6;
        auto* b = _flat_btn(
            this, QString("%1/%2%3  %4").arg(k.name, modifier, k.digit_name, k.action), [this, i] { m_press(i); },
            "#12505f", o);
        b->setObjectName(QString("pos_fkey_") + k.name);
        // Ignoring the text's own width, together with equal stretch, makes all keys equally wide.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(b, 1);
        m_buttons.push_back(b);
    }
    installEventFilter(this);
    bind_keys(owner);
}

// Replaces any earlier set of shortcuts. They are disabled before deleteLater(), which waits for
// the event loop: until then old and new would share the same keys, and Qt does not emit
// activated() for an ambiguous shortcut.
void FunctionKeyBar::bind_keys(QWidget* owner) {
    for (auto* sc : m_shortcuts) {
        sc->setEnabled(false);
        sc->deleteLater();
    }
    m_shortcuts.clear();
    for (int i = 0; i < 8; ++i) {
        // On macOS Qt maps ControlModifier to the Command key, which is why the labels show ⌘
        // there.
        for (const QKeySequence& keys :
             {QKeySequence(FKEYS[i].key), QKeySequence(QKeyCombination(Qt::ControlModifier, FKEYS[i].digit))}) {
            auto* sc = new QShortcut(keys, owner);
            sc->setContext(Qt::ApplicationShortcut);
            connect(sc, &QShortcut::activated, this, [this, i] { m_press(i); });
            m_shortcuts.push_back(sc);
        }
    }
}

// Only disables the shortcuts; they stay in the list, and a later bind_keys() disposes of them.
void FunctionKeyBar::release_keys() {
    for (auto* sc : m_shortcuts)
        sc->setEnabled(false);
}

// Equal keys keep their labels whole on a narrow window: a label that does not fit steps down in size.
void FunctionKeyBar::fit_keys() {
    // Starts from the full size on every resize, so labels grow back when the window widens. All
    // keys share one size, stepped down a point at a time until each label fits with 10 pixels to
    // spare; at 7 points it stops, fitting or not.
    QFont f = ui_font(9);
    auto fits = [&] {
        for (auto* b : m_buttons)
            if (QFontMetrics(f).horizontalAdvance(b->text()) + 10 > b->width())
                return false;
        return true;
    };
    while (f.pointSize() > 7 && !fits())
        f.setPointSize(f.pointSize() - 1);
    for (auto* b : m_buttons)
        b->setFont(f);
}

bool FunctionKeyBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this && event->type() == QEvent::Resize)
        fit_keys();
    return QFrame::eventFilter(watched, event);
}

}  // namespace tarvelo::ui
