/*
 * Lays out the cart's total, the payment toggles and the pay button, and keeps them inside
 * whatever width the bar gets. The constructor makes the toggles once; place_toggles then gives
 * them grid cells and choose_method colours the chosen one. A new total or a resize runs fit,
 * which measures the layout and gives way in steps. The choice is kept as text, and the same text
 * sits on each button as a property, so the two are matched by string.
 */
#include "pos/total_bar.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

#include "app/builders.h"
#include "app/qtext.h"
#include "app/theme.h"
#include "foundation/trades.h"

namespace tarvelo::ui {

namespace {

// The short labels of the payment methods, in PAYMENT_METHODS order.
constexpr const char* METHOD_LABELS[] = {"💵 Cash", "📱 MoMo", "💳 Card", "🏦 Bank", "＋ Split", "📒 Credit"};

}  // namespace

TotalBar::TotalBar(QWidget* parent, std::function<void()> pay)
    : QFrame(parent), m_method(qs(std::string(PAYMENT_METHODS[0]))) {
    setObjectName("pos_total_bar");
    setStyleSheet("QFrame#pos_total_bar { background: white; border: 1px solid #E2EBEE; }");
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(14, 6, 10, 6);
    h->setSpacing(8);
    h->addWidget(label(this, "TOTAL", 13, true, "#4A5B66"));
    m_total = new QLabel(this);
    m_total->setObjectName("pos_total");
    m_total->setFont(ui_font(32, true, true));
    m_total->setStyleSheet(QString("color: %1; background: transparent;").arg(DARK));
    m_total->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    h->addWidget(m_total);
    h->addSpacing(12);
    // The compact layout has no room for six toggles in a row beside the total: two rows of three.
    m_toggles = new QGridLayout;
    m_toggles->setSpacing(4);
    h->addLayout(m_toggles);
    // METHOD_LABELS is read with the same index, so it needs an entry for every payment method or
    // the index runs past its end.
    for (std::size_t i = 0; i < PAYMENT_METHODS.size(); ++i) {
        const QString method = qs(std::string(PAYMENT_METHODS[i]));
        FlatBtnOptions o;
        o.padx = 10;
        o.pady = 6;
        o.font_size = 10;
        auto* b = _flat_btn(
            this, METHOD_LABELS[i], [this, method] { choose_method(method); }, "white", o);
        b->setObjectName("pos_method_" + QString::number(i));
        b->setProperty("method", method);
        // As wide as the label in bold, the look of the chosen toggle: choosing moves nothing.
        b->setMinimumWidth(QFontMetrics(ui_font(10, true)).horizontalAdvance(METHOD_LABELS[i]) + 2 * o.padx + 6);
        b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        m_method_buttons.push_back(b);
    }
    // m_per_row is still 0 here, so this call cannot return early and the toggles get their first
    // cells.
    place_toggles(win_layout() ? 3 : 6);
    choose_method(m_method);
    h->addStretch(1);
    FlatBtnOptions o;
    o.hover = "#16996a";
    o.font_size = 16;
    o.bold = true;
    o.pady = 10;
    auto* b = _flat_btn(this, "  💳  Pay  (F12)  ", std::move(pay), GREEN, o);
    b->setObjectName("pos_pay");
    h->addWidget(b);
}

void TotalBar::set_total(const QString& text) {
    m_total->setText(text);
    fit();
}

// A button's cell follows from its index: with 3 per row, button 4 goes to row 1, column 1. All
// buttons leave the grid before the first is put back.
void TotalBar::place_toggles(int per_row) {
    if (per_row == m_per_row)
        return;
    m_per_row = per_row;
    for (auto* b : m_method_buttons)
        m_toggles->removeWidget(b);
    for (std::size_t i = 0; i < m_method_buttons.size(); ++i)
        m_toggles->addWidget(m_method_buttons[i], static_cast<int>(i) / per_row, static_cast<int>(i) % per_row);
}

void TotalBar::fit() {
    if (!layout() || width() <= 0)
        return;
    // The layout caches its sizes, so the cache is dropped before each measurement.
    auto needed = [this] {
        layout()->invalidate();
        return layout()->minimumSize().width();
    };
    // Each pass starts again from the full size, so the total grows back when the bar widens or
    // the text gets shorter.
    QFont f = ui_font(32, true, true);
    m_total->setFont(f);
    place_toggles(win_layout() ? 3 : 6);
    if (needed() > width())
        place_toggles(3);
    // The size goes 32, 30, 28 and so on until the bar fits, and stops at 14.
    while (f.pointSize() > 14 && needed() > width()) {
        f.setPointSize(f.pointSize() - 2);
        m_total->setFont(f);
    }
}

void TotalBar::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    fit();
}

void TotalBar::choose_method(const QString& method) {
    m_method = method;
    for (auto* b : m_method_buttons) {
        const bool on = b->property("method").toString() == method;
        b->setFont(ui_font(10, on));
        b->set_colors(on ? TEAL : "white", on ? "white" : "#55636a", on ? TEAL : "#eef4f6");
    }
}

}  // namespace tarvelo::ui
