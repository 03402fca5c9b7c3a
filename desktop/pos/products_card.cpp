/*
 * Builds the product side of the selling screen and lets the cashier find a product by typing. The
 * products are read once into a vector, and each change of the search text hands the model
 * pointers to the matching ones. The view's current row is the single record of what is
 * highlighted: arrow keys, clicks and filtering all move it, and the photo follows it. Return, the
 * Add button and activating a row end in the same add step, which passes a copy of the row to the
 * callback given at construction. The list stays empty until _filter() is first called.
 */
#include "pos/products_card.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "foundation/db.h"
#include "pos/barcode_wedge.h"
#include "pos/pos_style.h"
#include "pos/product_list_model.h"

namespace tarvelo::ui {

ProductsCard::ProductsCard(QWidget* parent, BarcodeWedge& wedge, std::function<bool(const Row&, double)> add,
                           std::function<void()> scan)
    : QFrame(parent), m_wedge(wedge), m_add(std::move(add)) {
    card_style(this, "pos_products_card");
    // Runs before any widget exists, and fills only the vector; the model gets its rows from
    // _filter().
    load_products();
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(10, 4, 10, 8);
    v->setSpacing(5);
    v->addWidget(_sect(this, "🛒  PRODUCTS"));

    m_scan = new QLineEdit(this);
    m_scan->setObjectName("pos_scan");
    m_scan->setFont(ui_font(13, false, true));
    m_scan->setStyleSheet(
        "QLineEdit { color: #04342C; background: #EAF6F2; border: 1px solid #b9ddd1; padding: 5px; }");
    connect(m_scan, &QLineEdit::returnPressed, this, std::move(scan));
    v->addWidget(m_scan);
    auto* scan_hint = label(this, "▶ scan a barcode, or search below", 8, false, "#8aa0a8");
    scan_hint->setObjectName("pos_scan_hint");
    v->addWidget(scan_hint);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    m_search = new QLineEdit(this);
    m_search->setObjectName("pos_search");
    m_search->setFont(ui_font(13));
    m_search->setPlaceholderText("Search name or generic…");
    m_search->setMinimumWidth(80);
    // Sends the field's key presses through eventFilter(), so Up and Down move the list while the
    // cursor stays in the search text.
    m_search->installEventFilter(this);
    connect(m_search, &QLineEdit::textChanged, this, &ProductsCard::_filter);
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        if (!m_wedge.return_ends_scan())  // a scanner's Return: the code is the product, not the highlighted row
            _add_from_list();
    });
    m_qty = new QSpinBox(this);
    m_qty->setObjectName("pos_qty");
    m_qty->setRange(1, 100000);
    m_qty->setValue(1);
    m_qty->setFont(ui_font(12));
    // Sized for the largest value the range allows, so a long quantity is never cut off.
    m_qty->setMinimumWidth(m_qty->fontMetrics().horizontalAdvance("100000") + 36);
    auto* add_button = new QPushButton("➕ Add", this);
    add_button->setObjectName("pos_add");
    add_button->setCursor(Qt::PointingHandCursor);
    connect(add_button, &QPushButton::clicked, this, &ProductsCard::_add_from_list);
    row->addWidget(m_search, 1);
    row->addWidget(m_qty);
    row->addWidget(add_button);
    v->addLayout(row);

    auto* list_row = new QHBoxLayout;
    list_row->setSpacing(6);
    // The same size is later read back as the photo label's width and becomes the thumbnail's box.
    const int box = win_layout() ? 56 : 84;
    m_photo = new QLabel(this);
    m_photo->setObjectName("pos_photo");
    m_photo->setFixedSize(box, box);
    m_photo->setAlignment(Qt::AlignCenter);
    m_photo->setStyleSheet("background: white; border: 1px solid #E2EBEE;");
    m_photo->hide();
    list_row->addWidget(m_photo, 0, Qt::AlignTop);

    m_model = new ProductListModel(this);
    m_list = new QTreeView(this);
    m_list->setObjectName("pos_products");
    m_list->setModel(m_model);
    m_list->setRootIsDecorated(false);
    // Lets the view take one row's height for all, so a long catalogue needs no measuring row by
    // row.
    m_list->setUniformRowHeights(true);
    m_list->setItemsExpandable(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    till_style(m_list);
    auto* head = m_list->header();
    head->setStretchLastSection(false);
    head->setSectionResizeMode(0, QHeaderView::Stretch);
    head->setSectionResizeMode(1, QHeaderView::Fixed);
    head->setSectionResizeMode(2, QHeaderView::Fixed);
    // Wide enough for the figures and for the bold heading above them.
    const QFontMetrics fm(m_list->font());
    const QFontMetrics hm(ui_font(win_layout() ? 12 : 13, true));
    m_list->setColumnWidth(1, std::max(fm.horizontalAdvance("000,000"), hm.horizontalAdvance("PRICE")) + 20);
    m_list->setColumnWidth(2, std::max(fm.horizontalAdvance("000 ⚠"), hm.horizontalAdvance("STOCK")) + 20);
    // A scanner types its code and then Return, which can reach the list too, so the wedge is
    // asked here as it is in the search field.
    connect(m_list, &QTreeView::activated, this, [this](const QModelIndex& index) {
        if (m_wedge.return_ends_scan())
            return;
        // _add_from_list() takes whatever row is highlighted, so the activated row has to become
        // that one first.
        highlight(index.row());
        _add_from_list();
    });
    // Must come after setModel(), which gives the view a new selection model; a connection made
    // earlier would listen to the wrong one.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { show_photo(); });
    list_row->addWidget(m_list, 1);
    v->addLayout(list_row, 1);

    m_hint = label(this, "", 10, true, "#8a5a00");
    m_hint->setObjectName("pos_hint");
    m_hint->setWordWrap(true);
    v->addWidget(m_hint);
}

void ProductsCard::load_products() {
    std::vector<Row> rows;
    try {
        rows =
            q("SELECT id, name, selling_price, stock_qty, unit, vat_applicable, generic_name, drug_class, kind, "
              "reorder_level FROM products WHERE active = 1 AND (stock_qty > 0 OR kind = 'Service') ORDER BY name");
    } catch (const std::exception& e) {
        // After a failed query the rows stay empty, and the card is still built, with nothing to
        // list.
        seams().error(this, e.what());
    }
    // _filter() hands out pointers into this vector, so nothing may be added to or removed from it
    // once the list is in use.
    m_products.reserve(rows.size());
    for (auto& r : rows) {
        PosProduct p;
        // The names are read before the row is moved into the product, as the moved-from row can
        // no longer be relied on for its text.
        p.lname = qs(r.text("name")).toLower().toStdString();
        p.lgeneric = qs(r.text("generic_name")).toLower().toStdString();
        p.row = std::move(r);
        m_products.push_back(std::move(p));
    }
}

bool ProductsCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            const int n = listed_count();
            if (n > 0) {
                const int at = highlighted_row();
                // With 5 rows, Down on row 4 gives 5 and is held at 4. With nothing highlighted
                // the row is -1, and either key lands on row 0.
                highlight(std::clamp(at + (key == Qt::Key_Down ? 1 : -1), 0, n - 1));
            }
            // The key is consumed even when the list is empty, so the field never acts on it.
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// The needle is lower-cased like the stored names, and a match may start anywhere: "  CETA "
// becomes "ceta" and finds "Paracetamol". Blank text lists every product.
void ProductsCard::_filter() {
    const std::string needle = m_search->text().trimmed().toLower().toStdString();
    std::vector<const PosProduct*> rows;
    rows.reserve(needle.empty() ? m_products.size() : 64);
    for (const auto& p : m_products)
        if (needle.empty() || p.lname.find(needle) != std::string::npos || p.lgeneric.find(needle) != std::string::npos)
            rows.push_back(&p);
    // The reset inside set_rows() clears the current row without a currentChanged signal.
    // Highlighting row 0 then brings the photo up to date, and with no rows show_photo() has to be
    // called directly.
    m_model->set_rows(std::move(rows));
    if (m_model->rowCount() > 0)
        highlight(0);
    else
        show_photo();
}

int ProductsCard::listed_count() const {
    return m_model->rowCount();
}

// Returns a copy, and an empty row when the index is outside the list.
Row ProductsCard::listed_row(int index) const {
    const PosProduct* p = m_model->at(index);
    return p ? p->row : Row();
}

// -1 when no row is current, which the model's at() turns into no product.
int ProductsCard::highlighted_row() const {
    const QModelIndex at = m_list->currentIndex();
    return at.isValid() ? at.row() : -1;
}

// An index outside the list gives an invalid model index and leaves the highlight as it was. A new
// current row also updates the photo, through the selection model's signal.
void ProductsCard::highlight(int index) {
    const QModelIndex at = m_model->index(index, 0);
    if (!at.isValid())
        return;
    m_list->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_list->scrollTo(at);
}

void ProductsCard::_add_from_list() {
    if (listed_count() == 0)
        return;
    int at = highlighted_row();
    if (at < 0)
        at = 0;
    // A copy, so the product stays whole whatever the callback does to the list.
    const Row product = listed_row(at);
    const double qty = m_qty->value();
    m_add(product, qty);
    m_search->clear();
    m_qty->setValue(1);
    // Clearing a field that was already empty emits no textChanged, so the filter is run here to
    // put the highlight back on the first row in that case too.
    _filter();
    m_search->setFocus();
}

bool ProductsCard::photo_shown() const {
    return !m_photo->isHidden();
}

// Hides the label when no row is highlighted or the product has no readable photo, so the list
// takes the label's width.
void ProductsCard::show_photo() {
    const PosProduct* p = m_model->at(highlighted_row());
    // The pointer refers to the photo cache's own entry, which stays in place, so the pixmap is
    // not copied just to test it.
    const QPixmap* thumb = p ? &m_photos.thumbnail(p->row.integer("id"), m_photo->width()) : nullptr;
    if (!thumb || thumb->isNull()) {
        m_photo->hide();
        return;
    }
    m_photo->setPixmap(*thumb);
    m_photo->show();
}

QString ProductsCard::hint_text() const {
    return m_hint->text();
}

void ProductsCard::set_hint(const QString& text) {
    m_hint->setText(text);
}

}  // namespace tarvelo::ui
