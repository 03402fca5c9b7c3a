/*
 * Shows the product list with its stock figures and expiry warnings, and starts the actions on a
 * product or on the whole list. Actions on one product go through selected(), which yields the id
 * kept in the table row or warns and yields nothing. Whatever changes stock or products ends in
 * refresh(), directly or through a dialog's signal, and that reads everything again. An import is
 * different: it may outlive this tab, so its end is handled by the main window. The category
 * filter is the one piece of state that refresh() carries over.
 */
#include "inventory/product_list_tab.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/app.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "foundation/settings.h"
#include "foundation/trades.h"
#include "inventory/csv.h"
#include "inventory/edit_product_dialog.h"
#include "inventory/product_import.h"
#include "inventory/product_import_run.h"
#include "inventory/products.h"
#include "inventory/receive_stock_dialog.h"
#include "selling/money.h"

namespace tarvelo::ui {

namespace {

constexpr const char* AMBER = "#b26a00";
constexpr const char* MUTED = "#7a8a90";

QPushButton* button(QWidget* parent, const QString& name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A warning line that wraps; a long one scrolls within three lines so the table keeps its room.
QLabel* warning_line(QWidget* parent, QVBoxLayout* into, const QString& name, const QString& colour) {
    auto* area = new QScrollArea(parent);
    area->setObjectName(name + "_area");
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(
        "QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: "
        "transparent; }");
    auto* l = label(area, {}, 10, true, colour);
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The scroll area takes the label over and puts it into its viewport. show_line depends on
    // this nesting to find the area from the label.
    area->setWidget(l);
    area->setMaximumHeight(l->fontMetrics().lineSpacing() * 3 + 6);
    into->addWidget(area);
    return l;
}

void show_line(QLabel* line, const QString& lead, const std::vector<ExpiryEntry>& entries) {
    QStringList parts;
    for (const auto& e : entries)
        parts << qs(e.name) + " (" + qs(e.date) + ")";
    line->setText(lead + parts.join(", "));
    // Two steps up: the label's parent is the viewport, and the viewport's parent is the scroll
    // area.
    auto* area = line->parentWidget() ? line->parentWidget()->parentWidget() : nullptr;
    if (auto* scroll = qobject_cast<QScrollArea*>(area)) {
        // Without entries the whole area is hidden, so it takes no room above the table.
        scroll->setVisible(!entries.empty());
        // Before the first layout the area is narrow; the page is never narrower than this.
        const int width = std::max(scroll->width(), 900) - 4;
        scroll->setFixedHeight(std::min(scroll->maximumHeight(), line->heightForWidth(width) + 4));
    }
}

// The lots box: a fixed-width table, so it is its own small window rather than a message box.
void lots_window(QWidget* parent, const QString& text) {
    auto* dlg = new QDialog(parent);
    dlg->setObjectName("lots_window");
    dlg->setWindowTitle(APP_TITLE);
    // open() returns at once while the window is still showing, so the window has to delete itself
    // when it is closed.
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    auto* v = new QVBoxLayout(dlg);
    v->setContentsMargins(18, 16, 18, 12);
    auto* body = new QLabel(text, dlg);
    body->setObjectName("lots_text");
    body->setFont(ui_font(10, false, true));
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->setStyleSheet(QString("color: %1;").arg(INK));
    v->addWidget(body);
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, dlg);
    QObject::connect(ok, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    v->addWidget(ok);
    dlg->open();
}

}  // namespace

std::function<void(QWidget*)>& ProductListTab::barcode_window() {
    // The tab knows the barcode window only through this function, shared by all instances and
    // empty until someone fills it. It is returned by reference so that the caller can assign to
    // it.
    static std::function<void(QWidget*)> open;
    return open;
}

ProductListTab::ProductListTab(App* app, QWidget* parent) : QWidget(parent), m_app(app) {
    setObjectName("product_list_tab");
    // On a 600-pixel laptop screen the figures, the list and its buttons do not all fit: the tab scrolls rather
    // than drawing its rows over one another.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = _scrollable(this);
    // The inner widget sits in the viewport of the scroll area, so its grandparent is the area
    // itself, and that is what the outer layout must hold.
    outer->addWidget(inner->parentWidget()->parentWidget());
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 12, 0, 6);
    v->setSpacing(8);

    // The holder keeps the place above the warnings while the row of tiles inside it is replaced
    // at each refresh.
    m_tiles_holder = new QWidget(this);
    m_tiles_lay = new QVBoxLayout(m_tiles_holder);
    m_tiles_lay->setContentsMargins(0, 0, 0, 0);
    v->addWidget(m_tiles_holder);

    m_expired = warning_line(this, v, "expired_line", RED);
    m_expiring = warning_line(this, v, "expiring_line", AMBER);

    auto* filter_row = new QHBoxLayout;
    filter_row->addWidget(label(this, "Filter by category", 10, false, INK));
    m_filter = new QComboBox(this);
    m_filter->setObjectName("category_filter");
    m_filter->setMinimumWidth(220);
    m_filter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    filter_row->addWidget(m_filter);
    filter_row->addStretch(1);
    v->addLayout(filter_row);

    m_table = _mktree(this,
                      {{"name", "Name", 280},
                       {"category", "Category", 170},
                       {"supplier", "Supplier", 170},
                       {"price", "Price", 120},
                       {"cost", "Cost", 100},
                       {"stock", "Stock", 80},
                       {"unit", "Unit", 80},
                       {"status", "Status", 90}},
                      6);
    m_table->setObjectName("product_table");
    v->addWidget(m_table, 1);

    auto* restock = new QHBoxLayout;
    restock->setSpacing(6);
    restock->addWidget(label(this, "Restock selected - add qty", 10, false, INK));
    m_qty = new QLineEdit(this);
    m_qty->setObjectName("restock_qty");
    m_qty->setFixedWidth(90);
    restock->addWidget(m_qty);
    auto* add = button(this, "btn_add_stock", "📥  Add to stock");
    auto* edit = button(this, "btn_edit", "✏️  Edit selected");
    auto* deact = button(this, "btn_deactivate", "🗑  Deactivate");
    auto* receive = button(this, "btn_receive", "📦  Receive stock");
    auto* lots = button(this, "btn_lots", "🧾  Lots");
    restock->addWidget(add);
    restock->addWidget(edit);
    restock->addWidget(deact);
    restock->addStretch(1);
    v->addLayout(restock);

    // The rest of the actions on a row of their own, so the buttons keep their words on a 1024-pixel screen.
    auto* more = new QHBoxLayout;
    more->setSpacing(6);
    // Tested once, while the tab is built: a hook filled later brings no button to this tab. The
    // click reads the hook again and calls whatever it then holds.
    if (barcode_window()) {
        auto* codes = button(this, "btn_barcodes", "🏷  Barcodes");
        more->addWidget(codes);
        connect(codes, &QPushButton::clicked, this, [this] { barcode_window()(this); });
    }
    more->addWidget(receive);
    more->addWidget(lots);
    more->addStretch(1);
    v->addLayout(more);

    auto* bulk = new QHBoxLayout;
    bulk->setSpacing(6);
    bulk->addWidget(label(this, "Bulk add products:", 10, true, INK));
    auto* import = button(this, "btn_import", "⬆  Import from CSV");
    auto* tmpl = button(this, "btn_template", "⬇  Download CSV template");
    bulk->addWidget(import);
    bulk->addWidget(tmpl);
    bulk->addStretch(1);
    v->addLayout(bulk);

    auto* tip = label(this,
                      "Tip: double-click a product to edit. CSV columns: name, category, unit, cost_price, "
                      "selling_price, stock_qty, reorder_level, sku, vat, supplier, expiry_date.",
                      9, false, "#666");
    tip->setObjectName("inventory_tip");
    tip->setWordWrap(true);
    v->addWidget(tip);

    connect(m_filter, &QComboBox::currentIndexChanged, this, [this] { fill_table(); });
    // The press that begins a double click has already selected the row, so _edit_selected finds
    // it like a click on the button does.
    connect(m_table, &QTreeWidget::itemDoubleClicked, this, [this] { _edit_selected(); });
    connect(m_qty, &QLineEdit::returnPressed, this, &ProductListTab::_restock);
    connect(add, &QPushButton::clicked, this, &ProductListTab::_restock);
    connect(edit, &QPushButton::clicked, this, &ProductListTab::_edit_selected);
    connect(deact, &QPushButton::clicked, this, &ProductListTab::_deactivate);
    connect(receive, &QPushButton::clicked, this, &ProductListTab::_receive_stock);
    connect(lots, &QPushButton::clicked, this, &ProductListTab::_show_lots);
    connect(import, &QPushButton::clicked, this, &ProductListTab::_import_csv);
    connect(tmpl, &QPushButton::clicked, this, &ProductListTab::_download_template);
    // The first fill comes last, because it writes into the widgets created above.
    refresh();
}

// The categories come before the table, because the table is filled for the category the filter
// then shows. Clearing the table also drops the selection, so after a refresh a product must be
// selected again.
void ProductListTab::refresh() {
    fill_figures();
    fill_expiry();
    fill_categories();
    fill_table();
}

void ProductListTab::fill_figures() {
    const auto f = stock_figures();
    // The row of tiles is built anew instead of having its texts changed. deleteLater removes the
    // old one when control is back in the event loop; on the first call there is none.
    if (m_tiles)
        m_tiles->deleteLater();
    m_tiles =
        _kpi_row(m_tiles_holder, {{"Stock at cost", qs(money(f.at_cost)), DARK},
                                  {"Stock at selling", qs(money(f.at_selling)), TEAL},
                                  {"Low-stock items", QString::number(f.low_stock), f.low_stock > 0 ? RED : MUTED}});
    m_tiles->setObjectName("inventory_tiles");
    m_tiles_lay->addWidget(m_tiles);
}

void ProductListTab::fill_expiry() {
    // With the expiry feature off both lists stay empty, and show_line then hides both warning
    // lines.
    ExpiryLines lines;
    if (features()["expiry"])
        lines = expiry_lines();
    show_line(m_expired, "⛔ Expired stock: ", lines.expired);
    show_line(m_expiring, "⏳ Expiring within 60 days: ", lines.expiring);
}

void ProductListTab::fill_categories() {
    // The choice is remembered as text, because positions shift when categories come or go.
    const QString chosen = m_filter->currentText();
    // Clearing and refilling would fire currentIndexChanged and fill the table for half-built
    // lists. The blocker holds the signals until the function ends; refresh() fills the table
    // itself afterwards.
    const QSignalBlocker quiet(m_filter);
    m_filter->clear();
    m_filter->addItem("All");
    for (const auto& c : product_categories())
        m_filter->addItem(qs(c));
    const int keep = m_filter->findText(chosen);
    // With All, Drinks and Food in the box, Food is found at 2 and chosen again. A category that
    // has disappeared gives -1 and falls back to 0, which is All.
    m_filter->setCurrentIndex(keep > 0 ? keep : 0);
}

void ProductListTab::fill_table() {
    // The position decides, not the text: entry 0 is All, and an empty category is passed for it,
    // as it is for an empty box at -1.
    const QString chosen = m_filter->currentIndex() > 0 ? m_filter->currentText() : QString();
    const auto rows = product_list(chosen.toStdString());
    // 20,000 products: the rows are built first and handed over in one go, with painting held off.
    m_table->setUpdatesEnabled(false);
    m_table->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    const QColor zebra(ZEBRA);
    const QColor red(RED);
    const int columns = m_table->columnCount();
    // The currency is read once: a settings read per row was most of the time on a large list.
    const std::string currency = get_setting("currency", "UGX") + " ";
    for (const auto& r : rows) {
        const bool low = is_low_stock(r);
        auto* item = new QTreeWidgetItem(
            QStringList{qs(r.text("name")), qs(r.text("category")), qs(r.text("supplier_name")),
                        qs(currency + whole_amount(r.num("selling_price"))), qs(whole_amount(r.num("cost_price"))),
                        qs(shortest_number(r.num("stock_qty"))), qs(r.text("unit")), low ? "🔴 Low" : "🟢 OK"});
        // selected() reads the id back from here as text and turns it into a number, so both
        // places must use column 0 and the same role.
        item->setData(0, Qt::UserRole, QString::number(r.integer("id")));
        // The item is not in the list yet, so the size is its own row number: 0 stays plain, 1 is
        // striped, 2 is plain again.
        if (items.size() % 2 == 1)
            for (int c = 0; c < columns; ++c)
                item->setBackground(c, zebra);
        // Column 7 is Status; moving the columns means changing this number too.
        if (low)
            item->setForeground(7, red);
        items.append(item);
    }
    // The table takes ownership of the items here and deletes them at the next clear().
    m_table->addTopLevelItems(items);
    m_table->setUpdatesEnabled(true);
}

std::optional<std::pair<std::int64_t, QString>> ProductListTab::selected(const QString& none_message) {
    auto* item = m_table->currentItem();
    // An item can be current without being selected, for instance after the selection was taken
    // away. Both are required, so that no action hits a product that is not highlighted.
    if (!item || !item->isSelected()) {
        seams().warn(this, none_message);
        return std::nullopt;
    }
    // The name is the text shown in the first column, meant for messages; the id is what the
    // actions work with.
    return std::make_pair(item->data(0, Qt::UserRole).toString().toLongLong(), item->text(0));
}

void ProductListTab::_restock() {
    const auto product = selected("Select a product in the list first.");
    if (!product)
        return;
    // An empty or unreadable quantity reads 0. Written as !(qty > 0), the test stops zero and
    // negative numbers and also NaN, for which the comparison is false. Nothing is said in these
    // cases.
    const double qty = csv_number(m_qty->text().toStdString()).value_or(0);
    if (!(qty > 0))
        return;
    try {
        restock_product(product->first, qty);
    } catch (const std::exception& e) {
        seams().error(this, e.what());
        return;
    }
    // Cleared only after success: when the restock fails the typed quantity stays for another try.
    m_qty->clear();
    refresh();
}

void ProductListTab::_edit_selected() {
    const auto product = selected("Select a product first.");
    if (!product)
        return;
    auto* dlg = new EditProductDialog(m_app, product->first, this);
    // open() does not wait for the dialog, so the list is brought up to date by the saved signal
    // and not by the lines after it.
    connect(dlg, &EditProductDialog::saved, this, &ProductListTab::refresh);
    dlg->open();
}

void ProductListTab::_deactivate() {
    const auto product = selected("Select a product first.");
    if (!product)
        return;
    if (!seams().ask_yes_no(this, "Deactivate '" + product->second +
                                      "'? It will be hidden from lists and the POS, but its sales history is kept."))
        return;
    try {
        // A failure ends here with a message and leaves the table and its selection untouched.
        deactivate_product(product->first);
    } catch (const std::exception& e) {
        seams().error(this, e.what());
        return;
    }
    refresh();
}

void ProductListTab::_receive_stock() {
    const auto product = selected("Select a product first.");
    if (!product)
        return;
    auto* dlg = new ReceiveStockDialog(product->first, this);
    // As with editing, the dialog reports back by signal, since this function has returned by the
    // time stock is received.
    connect(dlg, &ReceiveStockDialog::received, this, &ProductListTab::refresh);
    dlg->open();
}

void ProductListTab::_show_lots() {
    const auto product = selected("Select a product first.");
    if (!product)
        return;
    const auto lots = product_lots(product->first);
    // A product without lots gets a hint on how to record one instead of an empty table.
    if (lots.empty()) {
        seams().info(this, "No stock lots recorded for " + product->second +
                               " yet.\n\nUse 'Receive stock' when a delivery arrives to track each lot's expiry.");
        return;
    }
    lots_window(this, qs(lots_text(product->second.toStdString(), lots)));
}

void ProductListTab::_import_csv() {
    // The file is asked for first, so closing that window ends everything before the question
    // about restocking.
    const auto path = seams().open_file(this, "Import products from CSV", "CSV (*.csv);;All files (*)");
    if (!path)
        return;
    const bool restock = seams().ask_yes_no(
        this,
        "Top up stock for products that ALREADY exist?\n\nYES - a row whose product exists adds its stock_qty to "
        "current stock as a new batch (with the row's expiry date). Prices are not changed.\n\nNO - existing "
        "products are skipped; only new ones are added.");
    // The run is a child of this window and lives as long as it at most. The main window is
    // preferred because this tab is destroyed when the page is drawn again; without an app the
    // top-level window around the tab serves. The cast gives both branches one type.
    QWidget* window = m_app ? static_cast<QWidget*>(m_app) : this->window();
    App* app = m_app;
    // The callback captures the window and the app but not this tab, which may be gone when the
    // import ends. The page is drawn again only if the inventory is the one on show.
    ProductImportRun::start(window, *path, restock, [window, app](const ImportResult& result) {
        seams().info(window, qs(import_summary(result)));
        // The page is built afresh (new categories, figures, rows), wherever it stands now.
        if (app && app->current_page == "inventory")
            app->_rerender("inventory");
    });
}

void ProductListTab::_download_template() {
    try {
        // When the workbook's path is found it is copied to the chosen place and the function ends
        // there; otherwise a CSV template is written instead.
        if (const auto xlsx = product_template_path()) {
            const auto path = seams().save_file(this, "Save the product template",
                                                qs(std::string(PRODUCT_TEMPLATE_XLSX)), "Excel workbook (*.xlsx)");
            if (!path)
                return;
            // Going through UTF-16 keeps letters outside ASCII in the path intact on every
            // platform.
            const QString from = QString::fromStdU16String(xlsx->u16string());
            // QFile::copy refuses to overwrite, so an existing target is removed first. The
            // comparison keeps the template itself from being removed when its own path is chosen;
            // in that case nothing is copied and the file is simply reported as saved.
            if (QFile::exists(*path) && from != *path)
                QFile::remove(*path);
            if (from != *path && !QFile::copy(from, *path)) {
                seams().error(this, "Could not save the template to " + *path + ".");
                return;
            }
            seams().info(this, "Excel template saved:\n" + *path +
                                   "\n\nPick Category / Unit / Type from the drop-down menus, fill in your products,"
                                   "\nthen Save As CSV and use 'Import from CSV'.");
            return;
        }
        const auto path =
            seams().save_file(this, "Save the product template", "tarvelo_products_template.csv", "CSV (*.csv)");
        if (!path)
            return;
        // fs_path carries the chosen name over as UTF-8; a failure while writing reaches the catch
        // below and is shown as an error.
        write_product_csv_template(fs_path(*path));
        seams().info(this,
                     "Template saved:\n" + *path + "\n\nFill it in (one product per row) and use 'Import from CSV'.");
    } catch (const std::exception& e) {
        seams().error(this, e.what());
    }
}

}  // namespace tarvelo::ui
