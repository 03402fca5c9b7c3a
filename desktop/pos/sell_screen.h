#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "foundation/value.h"
#include "pos/pos_api.h"
#include "selling/cart.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;

namespace tarvelo::ui {

class App;
class BarcodeWedge;
class FunctionKeyBar;
class PosTopBar;
class ProductsCard;
class StewardPanel;
class TotalBar;

// The selling screen of the point of sale: find or scan products, build the cart, hold and recall it, and go
// to payment. The cart, the held sales and the pending stewardship decisions belong to the window, so they
// survive every rebuild of this screen; the cart's rules are the Cart's, this screen only shows and wires them.
class SellScreen : public QWidget, public SellScreenApi {
    Q_OBJECT
public:
    SellScreen(App& app, QWidget* parent);
    ~SellScreen() override;

    // Tests answer the photo confirmation through this when it is set: true for "Correct item".
    static std::function<bool(QWidget* parent, const QString& product_name)>& photo_confirm_answer();

    // SellScreenApi
    App& app() override { return m_app; }
    QWidget* screen_widget() override { return this; }
    PosTotals _pos_totals() override;
    QString chosen_method() const override;
    QString customer_text() const override;
    QString prescriber_text() const override;
    QString rx_no_text() const override;
    void _redraw_cart() override;
    void rebuild_page() override;
    StewardPanel* steward_panel() override;

    // Finding products.
    void _filter();
    void _add_from_list();
    // Adds qty of a product row (the columns of the product list or of a code look-up); false when nothing was
    // added (refused, abandoned or a quantity of 0 or less).
    bool _cart_add(const Row& product, double qty);

    // Cart lines.
    void _cart_bump(int delta);
    void _cart_edit_qty();
    void _void_line();
    void _clear_cart();
    void _pos_park();
    void _pos_resume_sale();
    void _pos_recalc();
    void _pay();
    void select_line(int index);
    int selected_line() const;

    // Scanning.
    void _pos_scan();
    void _handle_scan(const QString& code);
    void _scan_unknown(const QString& code);

    // The function keys, by their place in the bar (0 = F1 Lookup ... 7 = F12 Pay). Pressed while another tab
    // of the page is in front, they bring the selling screen forward first.
    void _fkey(int index);
    // The function keys work while `page` is shown, not only while this tab is in front.
    void bind_function_keys(QWidget* page);

    // The top bar's clock, redrawn every second.
    void tick_clock();
    // The screen is the one the window shows now (its cart table exists).
    bool on_screen() const;
    QLineEdit* scan_box() const;
    QLineEdit* search_field() const;
    QString hint_text() const;
    // The product rows shown in the list, in order.
    int listed_count() const;
    Row listed_row(int index) const;
    int highlighted_row() const;
    void highlight(int index);
    // The photo shown beside the list, when the highlighted product has one.
    bool photo_shown() const;
    int photo_reads() const;

    // Lines the basket always shows, however short the window: a longer sale scrolls within it.
    static constexpr int BASKET_MIN_LINES = 5;

private:
    QWidget* build_basket_card();
    QWidget* build_customer_box(QWidget* parent);
    QWidget* build_tab_bar(QWidget* parent);
    QWidget* build_receipt_card(QWidget* parent);
    bool confirm_photo(const Row& product);
    void set_hint(const QString& text);
    void refresh_held();
    // The line the line buttons act on: the selected one, or the last in the compact layout.
    int target_line() const;
    void forget_selection();
    // After a line left the cart: its product's pending stewardship decision goes too.
    void line_removed(const std::optional<std::int64_t>& product_id);
    void remove_line(int index);
    // Runs a change of line `index`'s quantity: a refusal is shown, a line brought to 0 leaves the cart.
    void change_qty(int index, const std::function<Cart::QtyChange()>& change);

    App& m_app;
    BarcodeWedge& m_wedge;
    bool m_photo_confirm = false;

    PosTopBar* m_top_bar = nullptr;
    ProductsCard* m_products_card = nullptr;
    QTreeWidget* m_cart = nullptr;
    QComboBox* m_held = nullptr;
    QLineEdit* m_discount = nullptr;
    QLabel* m_memo = nullptr;
    QLineEdit* m_customer = nullptr;
    QLineEdit* m_prescriber = nullptr;
    QLineEdit* m_rx_no = nullptr;
    QCheckBox* m_auto_print = nullptr;
    TotalBar* m_total_bar = nullptr;
    FunctionKeyBar* m_fkey_bar = nullptr;
    QPointer<StewardPanel> m_panel;
};

}  // namespace tarvelo::ui
