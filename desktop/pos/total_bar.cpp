#include "pos/total_bar.h"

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
    auto* toggles = new QGridLayout;
    toggles->setSpacing(4);
    const int per_row = win_layout() ? 3 : 6;
    h->addLayout(toggles);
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
        m_method_buttons.push_back(b);
        toggles->addWidget(b, static_cast<int>(i) / per_row, static_cast<int>(i) % per_row);
    }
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
