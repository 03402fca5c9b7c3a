/*
 * Builds purchase orders line by line, stores them, and lists them with buttons to print, copy,
 * mark received or cancel. Lines gather in m_items through add_item and reach the store when
 * create_order sends the whole form. After a successful order the form is emptied and the cards
 * and table are read again. The four buttons under the table share on_button, which tells them
 * apart by object name and acts on the selected row's id.
 */
#include "documents/purchase_orders_tab.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>
#include <vector>

#include "app/app.h"
#include "app/builders.h"
#include "app/open_document.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "documents/doc_html.h"
#include "documents/doc_widgets.h"
#include "documents/figure_card.h"
#include "documents/purchase_orders.h"
#include "foundation/rounding.h"
#include "inventory/products.h"

namespace tarvelo::ui {

namespace {

constexpr const char* AMBER = "#b26a00";

// The unsaved order lives in two places that must stay in step: m_items holds the lines to be
// ordered and m_lines shows them. add_item appends to both and reset_form clears both; code that
// removes or reorders a line must change both as well.
class PurchaseOrdersTab : public QWidget {
public:
    PurchaseOrdersTab(App& app, QWidget* parent) : QWidget(parent), m_app(app) {
        setObjectName("purchase_orders_tab");
        auto* v = tab_column(this);
        // The content widget inside the scroll area. Cards, box, table and buttons are made as its
        // children from the start, instead of being moved there when the layout takes them.
        QWidget* inner = v->parentWidget();

        auto* cards = new QHBoxLayout;
        cards->setSpacing(10);
        m_raised = new FigureCard(inner, "po_card_raised", DARK);
        m_open = new FigureCard(inner, "po_card_open", AMBER);
        cards->addWidget(m_raised, 1);
        cards->addWidget(m_open, 1);
        v->addLayout(cards);

        auto* box = white_box(inner, "po_box", "New purchase order");
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(14);
        grid->setVerticalSpacing(3);
        m_supplier = new QComboBox(box);
        m_supplier->setObjectName("po_supplier");
        m_supplier->setEditable(true);
        // The user may type a supplier that is not listed. NoInsert keeps Enter from adding the
        // typed name to the drop-down, and create_order still reads it through currentText.
        m_supplier->setInsertPolicy(QComboBox::NoInsert);
        m_delivery = entry(box, "po_delivery");
        auto [validity_holder, validity] = _date_field(box, 12);
        m_validity = validity;
        m_validity->setObjectName("po_validity");
        m_invoicing = entry(box, "po_invoicing");
        m_prepared = entry(box, "po_prepared");
        m_approved = entry(box, "po_approved");
        grid_field(grid, 0, 0, "Supplier", m_supplier);
        grid_field(grid, 0, 1, "Delivery point", m_delivery);
        grid_field(grid, 0, 2, "Validity date", validity_holder);
        grid_field(grid, 1, 0, "Invoicing instructions", m_invoicing);
        grid_field(grid, 1, 1, "Prepared by", m_prepared);
        grid_field(grid, 1, 2, "Approved by", m_approved);
        for (int c = 0; c < 3; ++c)
            grid->setColumnStretch(c, 1);
        box_layout(box)->addLayout(grid);

        auto* items = new QGridLayout;
        items->setHorizontalSpacing(8);
        items->setVerticalSpacing(3);
        m_desc = entry(box, "po_item_desc");
        // Quantity and unit share one holder widget, so grid_field can place the pair under the
        // single label "Qty".
        auto* qty_row = new QWidget(box);
        auto* qty_lay = new QHBoxLayout(qty_row);
        qty_lay->setContentsMargins(0, 0, 0, 0);
        qty_lay->setSpacing(4);
        m_qty = entry(qty_row, "po_item_qty");
        m_qty->setFixedWidth(m_qty->fontMetrics().horizontalAdvance('0') * 7);
        m_unit = entry(qty_row, "po_item_unit");
        m_unit->setFixedWidth(m_unit->fontMetrics().horizontalAdvance('0') * 8);
        qty_lay->addWidget(m_qty);
        qty_lay->addWidget(m_unit);
        m_price = entry(box, "po_item_price");
        FlatBtnOptions bold;
        bold.bold = true;
        auto* add_line = _flat_btn(
            box, "＋ Line", [this] { add_item(); }, TEAL, bold);
        add_line->setObjectName("po_add_line");
        grid_field(items, 0, 0, "Item description", m_desc);
        grid_field(items, 0, 1, "Qty", qty_row);
        grid_field(items, 0, 2, "Unit price", m_price);
        // Grid row 1 is the field half of the only row of fields here, so the button stands level
        // with the edits and not with their labels.
        items->addWidget(add_line, 1, 3, Qt::AlignLeft | Qt::AlignBottom);
        // Description and price share the spare width three to one; the quantity column gets none
        // because its edits have fixed widths.
        items->setColumnStretch(0, 3);
        items->setColumnStretch(2, 1);
        box_layout(box)->addLayout(items);

        m_lines = new QListWidget(box);
        m_lines->setObjectName("po_lines");
        // Room for three lines of text plus 12 pixels; with a line spacing of 16 that is 60
        // pixels. Further lines scroll.
        m_lines->setFixedHeight(m_lines->fontMetrics().lineSpacing() * 3 + 12);
        box_layout(box)->addWidget(m_lines);
        auto* create = _flat_btn(
            box, "➕  Create purchase order", [this] { create_order(); }, GREEN, bold);
        create->setObjectName("po_create");
        auto* create_row = new QHBoxLayout;
        create_row->addWidget(create);
        create_row->addStretch(1);
        box_layout(box)->addLayout(create_row);
        v->addWidget(box);

        m_table = _mktree(inner,
                          {{"number", "PO number", 170},
                           {"supplier", "Supplier", 240},
                           {"date", "Date", 110},
                           {"total", "Total", 140},
                           {"status", "Status", 100}},
                          7);
        m_table->setObjectName("po_table");
        v->addWidget(m_table);

        auto* bar = new QHBoxLayout;
        bar->setSpacing(8);
        const std::pair<const char*, const char*> buttons[] = {{"po_print", "🖨  Print PO (A4)"},
                                                               {"po_copy", "📤  Copy for WhatsApp"},
                                                               {"po_received", "✓  Mark received"},
                                                               {"po_cancel", "✕  Cancel PO"}};
        // Matched to the buttons by position, so a button added or moved above needs the same
        // change here: index 2 is "po_received" with TEAL.
        const char* colours[] = {DARK, GREEN, TEAL, RED};
        for (int i = 0; i < 4; ++i) {
            const QString name = buttons[i].first;
            // The name is captured by value because it goes out of scope at the end of each pass,
            // long before a click. It serves both as the object name and as the command that
            // on_button compares.
            auto* b = _flat_btn(
                inner, buttons[i].second, [this, name] { on_button(name); }, colours[i], bold);
            b->setObjectName(name);
            bar->addWidget(b);
        }
        bar->addStretch(1);
        v->addLayout(bar);
        // The table has no stretch of its own, so this takes the spare height and keeps the
        // content at the top.
        v->addStretch(1);

        // Both calls need the widgets above: reset_form fills the form and refresh fills the cards
        // and the table.
        reset_form();
        refresh();
    }

private:
    static QLineEdit* entry(QWidget* parent, const QString& name) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(name);
        return e;
    }

    // Brings the form to its starting state, at construction and after an order is stored. It
    // reloads the suppliers as well, so the drop-down follows the store.
    void reset_form() {
        m_supplier->clear();
        try {
            for (const auto& [id, name] : supplier_choices())
                if (id)
                    m_supplier->addItem(qs(name));
        } catch (const std::exception& e) {
            seams().error(this, e.what());
        }
        // Qt selects the first item added to an empty combo box. Without this the form would open
        // with a supplier already chosen.
        m_supplier->setCurrentIndex(-1);
        m_supplier->setEditText({});
        for (QLineEdit* e : {m_delivery, m_validity, m_invoicing, m_approved, m_desc, m_price})
            e->clear();
        // Offers the signed-in user's full name, or the username when the full name is empty, or
        // nothing when nobody is signed in. The user can overwrite it.
        m_prepared->setText(
            m_app.user ? qs(m_app.user->full_name.empty() ? m_app.user->username : m_app.user->full_name) : QString());
        m_qty->setText("1");
        m_unit->setText("pcs");
        // Cleared together with the visible list, otherwise the next order would contain lines the
        // user can no longer see.
        m_items.clear();
        m_lines->clear();
    }

    // Reads the figures first and the table second, within one try: if po_stats throws, the table
    // keeps its present rows.
    void refresh() {
        try {
            const PoStats s = po_stats();
            m_raised->set(QString("📄 Orders raised - %1").arg(s.sent), qmoney(s.value));
            m_open->set(QString("⏳ Still open - %1").arg(s.open_n), qmoney(s.open_v));
            m_table->clear();
            for (const auto& r : po_list())
                tree_insert(m_table,
                            {qs(r.text("number")), qs(r.text("supplier_name")), qs(r.text("po_date")),
                             qmoney(r.num("total")), qs(r.text("status"))},
                            QString::number(r.integer("id")));
            fit_columns(m_table);
        } catch (const std::exception& e) {
            seams().error(this, e.what());
        }
    }

    // Checks the item fields and adds one line to the order being built; nothing is stored yet.
    // Each refusal returns before m_items or the fields are touched, so the user can correct the
    // entry.
    void add_item() {
        const QString description = m_desc->text().trimmed();
        if (description.isEmpty()) {
            seams().info(this, "Type the item description first.");
            return;
        }
        const QString qty_text = m_qty->text().trimmed();
        const QString price_text = m_price->text().trimmed();
        // A blank field means a default, a quantity of 1 or a price of 0, while text that is not a
        // number gives no value and is refused just below.
        const auto qty = qty_text.isEmpty() ? std::optional<double>(1.0) : typed_amount(qty_text);
        const auto price = price_text.isEmpty() ? std::optional<double>(0.0) : typed_amount(price_text);
        if (!qty || !price) {
            seams().warn(this, "Qty and unit price must be numbers.");
            return;
        }
        // The list must show what will be ordered: a 0 is refused here rather than turned into 1 later.
        if (!(*qty > 0)) {
            seams().warn(this, "The quantity must be above zero.");
            return;
        }
        const QString unit = m_unit->text().trimmed();
        // Keeps the figures as numbers for the order; the list entry is text for the user. A
        // quantity of 3 at 2500 is stored as those two values and shown with the product, 7500.
        m_items.push_back({description.toStdString(), *qty, unit.toStdString(), *price});
        m_lines->addItem(description + " - " + qnum(*qty) + " " + (unit.isEmpty() ? QString("pcs") : unit) + " x " +
                         qmoney(*price) + " = " + qmoney(round2(*qty * *price)));
        m_lines->scrollToBottom();
        m_desc->clear();
        m_price->clear();
        // Quantity goes back to 1 and the cursor returns to the description for the next line. The
        // unit stays, so several lines in the same unit need it typed once.
        m_qty->setText("1");
        m_desc->setFocus();
    }

    // Sends the form and the collected lines to create_purchase_order. Text still standing in the
    // item fields is not part of the order until add_item has put it in m_items.
    void create_order() {
        NewPurchaseOrder o;
        o.supplier_name = m_supplier->currentText().toStdString();
        // A copy, so m_items is intact if the order is refused and the user can try again without
        // retyping the lines.
        o.items = m_items;
        o.delivery_point = m_delivery->text().trimmed().toStdString();
        o.validity_date = m_validity->text().trimmed().toStdString();
        o.invoicing_instructions = m_invoicing->text().trimmed().toStdString();
        o.prepared_by = m_prepared->text().trimmed().toStdString();
        o.approved_by = m_approved->text().trimmed().toStdString();
        o.user = m_app.user ? m_app.user->username : std::string();
        std::string number;
        try {
            // The second part of the result is the order number, which is shown to the user; the
            // first is not needed here.
            number = create_purchase_order(o).second;
        } catch (const std::exception& e) {
            seams().warn(this, e.what());
            return;
        }
        seams().info(this, QString("Purchase order %1 created.").arg(qs(number)));
        reset_form();
        refresh();
    }

    // Handles all four buttons under the table. The names compared here must match those in the
    // constructor's list.
    void on_button(const QString& name) {
        const qint64 id = selected_id(m_table);
        if (id < 0) {
            seams().info(this, "Select a purchase order first.");
            return;
        }
        try {
            if (name == "po_print") {
                const auto page = po_html(id);
                if (!page)
                    return;
                // Named after the row id, so order 7 is saved under "po-7".
                const QString path = qs(save_document_html(*page, "po-" + std::to_string(id)).string());
                if (!open_in_browser()(path))
                    seams().warn(this, "The purchase order was saved as\n" + path +
                                           "\nbut no web browser could open it. Open that file in a browser to "
                                           "print it.");
            } else if (name == "po_copy") {
                if (const auto text = po_text(id)) {
                    _copy_text(qs(*text));
                    seams().info(this, "Purchase order copied - paste into WhatsApp or an email.");
                }
            } else {
                // This branch takes whatever name was not matched above, and anything other than
                // "po_received" becomes "Cancelled". A new button therefore needs its own branch
                // before this one, or it would cancel the order.
                set_po_status(id, name == "po_received" ? "Received" : "Cancelled",
                              m_app.user ? m_app.user->username : std::string());
                // Only a status change alters the stored order, so printing and copying skip this
                // and keep the selected row.
                refresh();
            }
        } catch (const std::exception& e) {
            seams().warn(this, e.what());
        }
    }

    // Held by reference and asked for the current user when needed, so the App must outlive the
    // tab.
    App& m_app;
    FigureCard *m_raised, *m_open;
    QComboBox* m_supplier;
    QLineEdit *m_delivery, *m_validity, *m_invoicing, *m_prepared, *m_approved, *m_desc, *m_qty, *m_unit, *m_price;
    QListWidget* m_lines;
    QTreeWidget* m_table;
    std::vector<PoItem> m_items;
};

}  // namespace

// The caller's parent widget owns the returned tab and deletes it; app must stay alive as long as
// the tab does.
QWidget* build_purchase_orders_tab(App& app, QWidget* parent) {
    return new PurchaseOrdersTab(app, parent);
}

}  // namespace tarvelo::ui
