#pragma once

#include <QString>

#include "selling/cart.h"

class QWidget;

namespace tarvelo::ui {

class App;
class StewardPanel;

// The figures of the cart as the selling screen shows them: the discount is the one typed in its field.
using PosTotals = CartTotals;

// What the payment window, the receipt area and the stewardship panel need from the selling screen.
// The selling screen implements it; the other pieces never reach into its widgets.
class SellScreenApi {
public:
    virtual ~SellScreenApi() = default;
    virtual App& app() = 0;
    // The widget that windows opened from the screen belong to.
    virtual QWidget* screen_widget() = 0;
    // Recalculates from the cart and the discount field, updates the total bar and the memo.
    virtual PosTotals _pos_totals() = 0;
    // The method toggled in the total bar (one of PAYMENT_METHODS), preselected in the payment window.
    virtual QString chosen_method() const = 0;
    virtual QString customer_text() const = 0;
    virtual QString prescriber_text() const = 0;
    virtual QString rx_no_text() const = 0;
    // Redraws the cart table after something outside the screen changed the cart (a referral).
    virtual void _redraw_cart() = 0;
    // Rebuilds the whole point-of-sale page after a completed sale; the screen object is gone afterwards.
    virtual void rebuild_page() = 0;
    // The stewardship panel when the screen has one.
    virtual StewardPanel* steward_panel() = 0;
};

}  // namespace tarvelo::ui
