/*
 * Ties an unknown barcode to a product the user picks, then puts that product in the basket.
 * Typing reruns the search and refills the list, whose items carry product ids. Linking takes the
 * selected id, saves the barcode against it, closes the dialog and looks the code up again to add
 * the sale line. A refused or failed link leaves the dialog open for another try.
 */
#include "pos/link_barcode_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/builders.h"
#include "app/seams.h"
#include "app/theme.h"
#include "foundation/db.h"
#include "pos/sell_screen.h"
#include "selling/money.h"
#include "selling/stock.h"

namespace tarvelo::ui {

LinkBarcodeDialog::LinkBarcodeDialog(SellScreen& screen, const QString& code)
    : QDialog(&screen), m_screen(screen), m_code(code) {
    setObjectName("link_barcode");
    setWindowTitle("Link barcode");
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(460, 430);
    setStyleSheet(QString("QDialog#link_barcode { background: %1; }").arg(BG));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(14, 12, 14, 12);
    v->setSpacing(6);
    v->addWidget(label(this, "Link barcode  " + code, 13, true));
    v->addWidget(label(this, "Search for the product this packet is:", 9, false, "#666"));
    m_search = new QLineEdit(this);
    m_search->setObjectName("link_search");
    m_search->setFont(ui_font(13));
    connect(m_search, &QLineEdit::textChanged, this, &LinkBarcodeDialog::search);
    v->addWidget(m_search);
    m_list = new QListWidget(this);
    m_list->setObjectName("link_list");
    m_list->setFont(ui_font(12));
    v->addWidget(m_list, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    FlatBtnOptions o;
    o.hover = "#16996a";
    o.bold = true;
    o.font_size = 11;
    auto* go = _flat_btn(
        this, "🔗  Link & add to sale", [this] { link(); }, GREEN, o);
    go->setObjectName("link_go");
    row->addWidget(go);
    FlatBtnOptions c;
    c.font_size = 11;
    auto* cancel = _flat_btn(
        this, "Cancel", [this] { close(); }, "#666", c);
    cancel->setObjectName("link_cancel");
    row->addWidget(cancel);
    v->addLayout(row);
    // The field is still empty, so the pattern is "%%", which matches every name: the list opens
    // with the first 40 active products.
    search();
    m_search->setFocus();
}

// Runs on every change of the text. Typing "para" gives the pattern "%para%", matching anywhere in
// the name, and the text is passed as a bound parameter, so quotes in it cannot break the query.
// After a database error the list stays empty.
void LinkBarcodeDialog::search() {
    m_list->clear();
    std::vector<Row> rows;
    // Appended rather than "%" + text: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal plus a temporary.
    std::string pattern = "%";
    pattern += m_search->text().toStdString();
    pattern += '%';
    try {
        rows =
            q("SELECT id, name, selling_price, sku FROM products WHERE active = 1 AND name LIKE ? "
              "ORDER BY name LIMIT 40",
              {pattern});
    } catch (const std::exception& e) {
        seams().error(this, e.what());
        return;
    }
    for (const auto& r : rows) {
        QString text =
            QString::fromStdString(r.text("name")) + "   " + QString::fromStdString(money(r["selling_price"]));
        // Shows that a product already carries a code, so the user can notice before linking
        // another.
        const std::string sku = r.text("sku");
        if (!sku.empty())
            text += "   [has " + QString::fromStdString(sku) + "]";
        auto* item = new QListWidgetItem(text, m_list);
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(r.integer("id")));
    }
}

void LinkBarcodeDialog::link() {
    auto* item = m_list->currentItem();
    // A list can have a current item that is not selected, for instance after merely gaining
    // focus; requiring both keeps a product nobody picked from being linked.
    if (!item || !item->isSelected()) {
        seams().warn(this, "Pick the product first.");
        return;
    }
    const std::int64_t id = item->data(Qt::UserRole).toLongLong();
    std::pair<bool, std::string> result;
    try {
        result = link_barcode(id, m_code.toStdString());
    } catch (const std::exception& e) {
        seams().error(this, e.what());
        return;
    }
    // A refusal comes back as false with a message for the user, while a database failure throws;
    // both return before close().
    if (!result.first) {
        seams().warn(this, QString::fromStdString(result.second));
        return;
    }
    // Copied out first so that nothing after close() touches a member. The code below stays valid
    // even if the dialog is deleted on closing, and the messages use the screen as parent since
    // the dialog is gone from view.
    SellScreen& screen = m_screen;
    const QString code = m_code;
    close();
    seams().info(&screen, QString::fromStdString(result.second));
    try {
        // Looks the product up by the scanned code, as a scan would, so the line uses the record
        // as it stands after linking. If nothing is found, nothing is added.
        if (auto product = find_product_by_code(code.toStdString()))
            screen._cart_add(*product, 1);
    } catch (const std::exception& e) {
        seams().error(&screen, e.what());
    }
}

}  // namespace tarvelo::ui
