#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/value.h"
#include "pos/pos_api.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QShortcut;
class QSpinBox;
class QTimer;
class QTreeView;
class QTreeWidget;

namespace tarvelo::ui {

class App;
class BarcodeWedge;
class FlatButton;
class ProductListModel;
class StewardPanel;

// A product row of the list with its name and generic name lower-cased once, for filtering at every key.
struct PosProduct {
    Row row;
    std::string lname;
    std::string lgeneric;
};

// The selling screen of the point of sale: find or scan products, build the cart, hold and recall it, and go
// to payment. The cart, the held sales and the pending stewardship decisions belong to the window, so they
// survive every rebuild of this screen.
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
    QString chosen_method() const override { return m_method; }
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

    // The function keys, by their place in the bar (0 = F1 Lookup ... 7 = F12 Pay).
    void _fkey(int index);

    // The top bar's clock, redrawn every second.
    void tick_clock();
    // The screen is the one the window shows now (its cart table exists).
    bool on_screen() const;
    QLineEdit* scan_box() const { return m_scan; }
    QLineEdit* search_field() const { return m_search; }
    QString hint_text() const;
    // The product rows shown in the list, in order.
    int listed_count() const;
    Row listed_row(int index) const;
    int highlighted_row() const;
    void highlight(int index);
    // The photo shown beside the list, when the highlighted product has one.
    bool photo_shown() const;
    int photo_reads() const { return m_photo_reads; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* build_top_bar();
    QWidget* build_products_card();
    QWidget* build_basket_card();
    QWidget* build_total_bar();
    QWidget* build_fkey_bar();
    void bind_keys();
    void fit_fkeys();
    void load_products();
    void show_photo();
    // The product's photo as stored, read once per page; empty when it has none.
    const QByteArray& photo_bytes(std::int64_t product_id);
    bool confirm_photo(const Row& product);
    void set_hint(const QString& text);
    void refresh_held();
    void choose_method(const QString& method);
    // The line the line buttons act on: the selected one, or the last in the compact layout.
    int target_line() const;
    void remove_line(int index);
    // The stock warning, when the product (re-read) cannot cover qty; true when it was shown.
    bool stock_refused(const nlohmann::ordered_json& line, double qty);
    void set_line_qty(int index, double qty);

    App& m_app;
    BarcodeWedge& m_wedge;
    std::vector<PosProduct> m_products;
    ProductListModel* m_model = nullptr;
    std::map<std::int64_t, QByteArray> m_photo_bytes;
    std::map<std::int64_t, QPixmap> m_thumbs;
    int m_photo_reads = 0;
    bool m_photo_confirm = false;
    QString m_method;

    QLabel* m_clock = nullptr;
    QTimer* m_clock_timer = nullptr;
    QLineEdit* m_scan = nullptr;
    QLineEdit* m_search = nullptr;
    QSpinBox* m_qty = nullptr;
    QTreeView* m_list = nullptr;
    QLabel* m_photo = nullptr;
    QLabel* m_hint = nullptr;
    QTreeWidget* m_cart = nullptr;
    QComboBox* m_held = nullptr;
    QLineEdit* m_discount = nullptr;
    QLabel* m_memo = nullptr;
    QLineEdit* m_customer = nullptr;
    QLineEdit* m_prescriber = nullptr;
    QLineEdit* m_rx_no = nullptr;
    QCheckBox* m_auto_print = nullptr;
    QLabel* m_total = nullptr;
    std::vector<FlatButton*> m_method_buttons;
    std::vector<FlatButton*> m_fkey_buttons;
    QWidget* m_fkey_bar = nullptr;
    std::vector<QShortcut*> m_shortcuts;
    QPointer<StewardPanel> m_panel;
};

}  // namespace tarvelo::ui
