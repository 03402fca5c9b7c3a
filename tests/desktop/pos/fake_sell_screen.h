#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "app/app.h"
#include "desktop/desktop_test.h"
#include "foundation/db.h"
#include "foundation/schema.h"
#include "foundation/settings.h"
#include "pos/checkout.h"
#include "pos/pos_api.h"
#include "pos/steward_panel.h"
#include "selling/cart.h"

namespace tarvelo::testing {

// The selling screen as checkout and the stewardship panel see it: a cart on the window, a discount, a
// method and the customer fields. VAT is left out: the figures under test are paid, change and balance.
class FakeSellScreen : public QWidget, public ui::SellScreenApi {
public:
    FakeSellScreen(ui::App& app, bool with_panel) : QWidget(&app), m_app(app) {
        if (with_panel)
            panel = new ui::StewardPanel(*this, this);
    }
    ui::App& app() override { return m_app; }
    QWidget* screen_widget() override { return this; }
    ui::PosTotals _pos_totals() override {
        double sub = _cart_total(m_app.cart.lines());
        return {sub, 0, discount, sub - discount};
    }
    QString chosen_method() const override { return method; }
    QString customer_text() const override { return customer; }
    QString prescriber_text() const override { return prescriber; }
    QString rx_no_text() const override { return rx_no; }
    void _redraw_cart() override { ++redraws; }
    void rebuild_page() override { ++rebuilds; }
    ui::StewardPanel* steward_panel() override { return panel; }

    QString method = "Cash";
    QString customer = "Walk-in";
    QString prescriber, rx_no;
    double discount = 0;
    int redraws = 0;
    int rebuilds = 0;
    ui::StewardPanel* panel = nullptr;

private:
    ui::App& m_app;
};

// A shop, a window with a signed-in user and the fake screen on it.
struct Till {
    DesktopDb env;
    std::unique_ptr<ui::App> app;
    FakeSellScreen* screen = nullptr;

    // Only the approval window's own test needs admin's password; hashing it for every case is slow.
    explicit Till(const std::string& role = "Admin", bool with_panel = false, bool with_password = false) {
        if (with_password) {
            ready_shop();
        } else {
            init_db();
            set_setting("company_name", "Kampala Chemists");
        }
        app = std::make_unique<ui::App>(false);
        app->user =
            User{role == "Cashier" ? "cashier1" : "admin", role == "Cashier" ? "Cathy Cashier" : "Admin Person", role};
        screen = new FakeSellScreen(*app, with_panel);
    }
    ~Till() {
        ui::manager_approval_answer() = nullptr;
        app.reset();
    }

    static std::int64_t product(const std::string& name, double price, double stock, const std::string& generic = "") {
        return *ex(
            "INSERT INTO products (name, generic_name, selling_price, stock_qty, kind, active) "
            "VALUES (?, ?, ?, ?, 'Product', 1)",
            {name, generic, price, stock});
    }
    void add(std::int64_t id, const std::string& name, double qty, double price) {
        CartLine l;
        l.product_id = id;
        l.product_name = name;
        l.unit = "pcs";
        l.qty = qty;
        l.unit_price = price;
        l.line_total = qty * price;
        l.drug_class = "OTC";
        l.kind = "Product";
        std::vector<CartLine> lines = app->cart.lines();
        lines.push_back(l);
        app->cart = Cart(std::move(lines));
    }
    // A payment window on show, as the Pay key opens it.
    ui::PayDialog* pay() {
        auto* d = new ui::PayDialog(*screen, app.get());
        d->show();
        return d;
    }
    static std::int64_t count(const char* table) {
        return q1(std::string("SELECT COUNT(*) AS n FROM ") + table)->integer("n");
    }
};

}  // namespace tarvelo::testing
