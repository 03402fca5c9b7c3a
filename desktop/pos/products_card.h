#pragma once

#include <QFrame>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "foundation/value.h"
#include "pos/product_photos.h"

class QLabel;
class QLineEdit;
class QSpinBox;
class QTreeView;

namespace tarvelo::ui {

class BarcodeWedge;
class ProductListModel;

// A product row of the list with its name and generic name lower-cased once, for filtering at every key.
struct PosProduct {
    Row row;
    std::string lname;
    std::string lgeneric;
};

// The selling screen's left card, "🛒  PRODUCTS": the scan box, the search row (search field, quantity spin box,
// "➕ Add"), the list of products in stock and services with the highlighted one's photo beside it, and the hint
// line. The rows are loaded once, when the card is built.
class ProductsCard : public QFrame {
public:
    // `add` puts a product row into the cart with a quantity; `scan` takes what was typed in the scan box.
    ProductsCard(QWidget* parent, BarcodeWedge& wedge, std::function<bool(const Row&, double)> add,
                 std::function<void()> scan);

    void _filter();
    // Adds the highlighted row (the first when none is) with the quantity asked, then starts a fresh search.
    void _add_from_list();

    QLineEdit* scan_box() const { return m_scan; }
    QLineEdit* search_field() const { return m_search; }
    QString hint_text() const;
    void set_hint(const QString& text);
    int listed_count() const;
    Row listed_row(int index) const;
    int highlighted_row() const;
    void highlight(int index);
    bool photo_shown() const;
    ProductPhotos& photos() { return m_photos; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load_products();
    void show_photo();

    BarcodeWedge& m_wedge;
    std::function<bool(const Row&, double)> m_add;
    std::vector<PosProduct> m_products;
    ProductListModel* m_model = nullptr;
    ProductPhotos m_photos;
    QLineEdit* m_scan = nullptr;
    QLineEdit* m_search = nullptr;
    QSpinBox* m_qty = nullptr;
    QTreeView* m_list = nullptr;
    QLabel* m_photo = nullptr;
    QLabel* m_hint = nullptr;
};

}  // namespace tarvelo::ui
