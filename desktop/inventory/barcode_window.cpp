/*
 * Lists products with their codes, previews the selected one, and prints labels or a code list.
 * The filter box narrows the model behind the list, and a change of selection redraws the preview
 * from a freshly read product. Generating codes and printing labels both can add codes to
 * products, so each ends by reloading the list with the same products selected. Failures are
 * caught in the window's methods and shown as messages.
 */
#include "inventory/barcode_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "foundation/settings.h"
#include "inventory/barcode_preview.h"
#include "inventory/barcodes.h"
#include "inventory/label_products_model.h"
#include "inventory/products.h"
#include "printing/printers.h"

namespace tarvelo::ui {

BarcodeWindow::BarcodeWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("barcode_window");
    setWindowTitle("Product barcodes");
    resize(760, 680);
    setMinimumSize(680, 520);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(14, 12, 14, 12);
    v->setSpacing(8);

    auto* find_row = new QHBoxLayout;
    find_row->addWidget(label(this, "Filter:", 10));
    m_filter = new QLineEdit(this);
    m_filter->setObjectName("barcode_filter");
    m_filter->setClearButtonEnabled(true);
    find_row->addWidget(m_filter, 1);
    v->addLayout(find_row);

    m_model = new LabelProductsModel(this);
    m_list = new QTreeView(this);
    m_list->setObjectName("barcode_list");
    m_list->setModel(m_model);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The spare width goes to the first column instead of the last, so the other three keep the
    // widths set below.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->resizeSection(1, 150);
    m_list->header()->resizeSection(2, 100);
    m_list->header()->resizeSection(3, 80);
    v->addWidget(m_list, 1);
    // Key release, as typed: the list follows every letter.
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString& t) { m_model->set_filter(t); });
    // This has to follow setModel, which gives the view a new selection model; a connection made
    // earlier would be to a different object or to none.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { _show_preview(); });

    auto* bar = new QHBoxLayout;
    auto* generate = new QPushButton("⚙  Generate for all missing", this);
    generate->setObjectName("barcode_generate");
    auto* labels = primary_button(this, "🖨  Print labels (selected)");
    labels->setObjectName("barcode_print_labels");
    auto* list = new QPushButton("📄  Print code list", this);
    list->setObjectName("barcode_print_list");
    connect(generate, &QPushButton::clicked, this, [this] { _generate_missing(); });
    connect(labels, &QPushButton::clicked, this, [this] { _print_labels(); });
    connect(list, &QPushButton::clicked, this, [this] { _print_code_list(); });
    bar->addWidget(generate);
    bar->addWidget(labels);
    bar->addWidget(list);
    bar->addStretch(1);
    v->addLayout(bar);

    auto* panel = new QVBoxLayout;
    panel->setSpacing(4);
    m_name = label(this, "Select a product to preview its label", 11, true);
    m_name->setObjectName("barcode_preview_name");
    m_name->setAlignment(Qt::AlignCenter);
    m_preview = new BarcodePreview(this);
    m_price = label(this, {}, 11, true);
    m_price->setObjectName("barcode_preview_price");
    m_price->setAlignment(Qt::AlignCenter);
    panel->addWidget(m_name);
    panel->addWidget(m_preview, 0, Qt::AlignHCenter);
    panel->addWidget(m_price);
    v->addLayout(panel);
}

// Reads the product again by id instead of using what the list holds. With several rows selected,
// only the first one returned is previewed. An empty selection, or a product that is no longer
// found, leaves the previous preview standing.
void BarcodeWindow::_show_preview() {
    const auto rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    try {
        auto product = get_product(m_model->product_id(rows.first().row()));
        if (!product)
            return;
        m_name->setText(qs(product->text("name")));
        m_price->setText(qs(label_price_text((*product)["selling_price"])));
        m_preview->set_code(qs(product->text("sku")));
    } catch (const std::exception& e) {
        seams().error(this, e.what());
    }
}

// Remembers product ids and not row numbers, because a reload may put a product on another row:
// one that moves from row 2 to row 3 is still found by its id. A product that is gone after the
// reload just drops out of the selection.
void BarcodeWindow::reload_keeping_selection() {
    std::vector<std::int64_t> chosen;
    for (const auto& index : m_list->selectionModel()->selectedRows())
        chosen.push_back(m_model->product_id(index.row()));
    m_model->reload();
    QItemSelection again;
    // Each range runs from the first to the last column, since selectedRows() returns only rows
    // that are selected in full.
    for (int r = 0; r < m_model->rowCount() && !chosen.empty(); ++r)
        if (std::find(chosen.begin(), chosen.end(), m_model->product_id(r)) != chosen.end())
            again.select(m_model->index(r, 0), m_model->index(r, m_model->columnCount() - 1));
    m_list->selectionModel()->select(again, QItemSelectionModel::ClearAndSelect);
    // A code made just now shows in the preview as well as in the list.
    _show_preview();
}

// A failure returns before the reload, so the list is read again only after
// generate_missing_barcodes has come back with its count.
void BarcodeWindow::_generate_missing() {
    int made = 0;
    try {
        made = generate_missing_barcodes();
    } catch (const std::exception& e) {
        seams().warn(this, e.what());
        return;
    }
    reload_keeping_selection();
    seams().info(this,
                 QString("Generated barcodes for %1 product(s) that had none. They are saved permanently.").arg(made));
}

void BarcodeWindow::_print_labels() {
    // Selection order: the first chosen prints first.
    std::vector<std::int64_t> ids;
    for (const auto& index : m_list->selectionModel()->selectedRows())
        ids.push_back(m_model->product_id(index.row()));
    if (ids.empty()) {
        seams().info(this, "Select one or more products (Cmd/Ctrl-click for several).");
        return;
    }
    // No value means the question was cancelled, and nothing is printed or reloaded.
    auto typed = seams().ask_text(this, "Labels", "Labels per product?", false, "1");
    if (!typed)
        return;
    // toInt sets the flag to false for text such as "2.5" or an empty answer, so these are refused
    // along with 0 and 101, while " 3 " is trimmed and accepted as 3.
    bool whole = false;
    const int copies = typed->trimmed().toInt(&whole);
    if (!whole || copies < 1 || copies > 100) {
        seams().warn(this, "Labels per product must be a whole number from 1 to 100.");
        return;
    }
    const int n = copies;
    PrintResult r;
    // Building the labels and sending them share one try. An exception from either becomes a
    // failed PrintResult, so the code below runs in both cases and reports through a single path.
    try {
        const std::string stream = labels_stream(ids, n);
        r = _print_raw_payload(stream);
    } catch (const std::exception& e) {
        r = {false, e.what()};
    }
    // Codes made for the labels stay, whatever the printer said.
    reload_keeping_selection();
    if (r.ok)
        seams().info(this, QString("%1 product(s) × %2 label(s) sent to %3.").arg(ids.size()).arg(n).arg(qs(r.info)));
    else
        seams().warn(this, "Could not print: " + qs(r.info));
}

// Works from the model's visible_rows and ignores the selection. The printer name comes from the
// receipt_printer setting, or is empty when that is not set, and an exception is turned into a
// failed result as for the labels.
void BarcodeWindow::_print_code_list() {
    PrintResult r;
    try {
        r = _print_text_to(barcode_list_text(m_model->visible_rows()), get_setting("receipt_printer", ""), 1);
    } catch (const std::exception& e) {
        r = {false, e.what()};
    }
    if (r.ok)
        seams().info(this, "Code list sent to " + qs(r.info) + ".");
    else
        seams().warn(this, "Could not print: " + qs(r.info));
}

void open_barcode_window(QWidget* parent) {
    // The top-level window is made the parent, so the dialog belongs to the whole window and not
    // to a tab inside it.
    auto* w = new BarcodeWindow(parent ? parent->window() : nullptr);
    // show() returns at once and no pointer is kept, so without this attribute each closed window
    // would stay in memory, hidden, until its parent was destroyed.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
}

}  // namespace tarvelo::ui
