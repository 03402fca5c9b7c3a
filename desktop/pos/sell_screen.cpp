/*
 * Runs the selling screen: it lays out the products, basket and right-hand columns between the top
 * bar and the total and function-key bars, and turns scans, clicks and keys into changes of the
 * cart. The cart, the held sales and the open tab belong to the application object, so a rebuilt
 * screen draws the same basket again. A product from the list or a scan goes through _cart_add(),
 * and changes to a line go through change_qty() or remove_line(). These end in _redraw_cart(),
 * which rebuilds the basket from the cart and then recalculates the totals. Row i of the basket is
 * line i of the cart, and the code relies on that match throughout.
 */
#include "pos/sell_screen.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

#include "app/app.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "foundation/errors.h"
#include "foundation/settings.h"
#include "foundation/trades.h"
#include "pharmacy/steward.h"
#include "pos/barcode_wedge.h"
#include "pos/checkout.h"
#include "pos/confirm_product_dialog.h"
#include "pos/function_key_bar.h"
#include "pos/link_barcode_dialog.h"
#include "pos/pos_style.h"
#include "pos/pos_top_bar.h"
#include "pos/products_card.h"
#include "pos/steward_panel.h"
#include "pos/total_bar.h"
#include "selling/doc_totals.h"
#include "selling/money.h"
#include "selling/stock.h"
#include "trades/tab_actions.h"

namespace tarvelo::ui {

// One function shared by every selling screen. While it is empty confirm_photo() opens its dialog;
// once set, it answers in the dialog's place.
std::function<bool(QWidget*, const QString&)>& SellScreen::photo_confirm_answer() {
    static std::function<bool(QWidget*, const QString&)> answer;
    return answer;
}

SellScreen::SellScreen(App& app, QWidget* parent) : QWidget(parent), m_app(app), m_wedge(BarcodeWedge::of(app)) {
    setObjectName("sell_screen");
    // A screen that is being replaced keeps its keys no longer: one set of function keys at a time.
    if (SellScreen* old = m_wedge.screen(); old && old->m_fkey_bar)
        old->m_fkey_bar->release_keys();
    // The earlier screen is fetched above, before the wedge is given this one.
    m_wedge.attach(this);
    // A setting that cannot be read must not stop the till from opening, so the error is dropped
    // and building goes on.
    try {
        m_photo_confirm = get_setting("pos_photo_confirm", "") == "1";
    } catch (...) {
    }

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    m_top_bar = new PosTopBar(m_app, this);
    v->addWidget(m_top_bar);
    // On a short window the columns scroll as one rather than squeeze the basket and the fields under it.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("pos_body_scroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet("QScrollArea#pos_body_scroll { background: transparent; }");
    auto* body = new QWidget(scroll);
    body->setObjectName("pos_body");
    scroll->setWidget(body);
    auto* cols = new QHBoxLayout(body);
    cols->setContentsMargins(0, 0, 0, 0);
    cols->setSpacing(8);
    // The columns share the width by weight alone, whatever their contents would ask for.
    auto by_weight = [](QWidget* w) {
        w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        return w;
    };
    m_products_card = new ProductsCard(
        this, m_wedge, [this](const Row& product, double qty) { return _cart_add(product, qty); },
        [this] { _pos_scan(); });
    // The weights 32, 38 and 30 add up to 100: of 1000 pixels to share, the three columns get
    // about 320, 380 and 300.
    cols->addWidget(by_weight(m_products_card), 32);
    cols->addWidget(by_weight(build_basket_card()), 38);
    // If the setting cannot be read, the screen is built as if stewardship were off.
    bool steward = false;
    try {
        steward = steward_enabled();
    } catch (...) {
    }
    // The right column: the stewardship panel when it is on, and under it the receipt of the last sale, so the
    // basket keeps its height for lines and the customer's details.
    auto* right = new QWidget(body);
    right->setObjectName("pos_right_column");
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(6);
    if (steward) {
        m_panel = new StewardPanel(*this, right);
        m_panel->setObjectName("steward_panel");
        rv->addWidget(m_panel, 1);
    } else {
        // An empty widget takes the panel's stretch, so the receipt card stays at the bottom of
        // the column.
        auto* empty = new QWidget(right);
        empty->setObjectName("steward_column");
        rv->addWidget(empty, 1);
    }
    rv->addWidget(build_receipt_card(right));
    cols->addWidget(by_weight(right), 30);
    v->addWidget(scroll, 1);
    // The total bar's action goes through _fkey() like the pay key, so the same checks for an open
    // dialog and for the current page apply.
    m_total_bar = new TotalBar(this, [this] { _fkey(7); });
    v->addWidget(m_total_bar);
    m_fkey_bar = new FunctionKeyBar(this, [this](int i) { _fkey(i); });
    v->addWidget(m_fkey_bar);

    // Both need the finished layout: _filter() fills the product list, and _redraw_cart() writes
    // to the memo label and the total bar.
    _filter();
    _redraw_cart();
    QLineEdit* scan = scan_box();
    scan->setFocus();
    // Sets the focus again once the event loop runs, in case placing the new page moved it. The
    // scan box is the timer's context, so nothing is called if the box is deleted first.
    QTimer::singleShot(0, scan, [scan] { scan->setFocus(); });
}

SellScreen::~SellScreen() = default;

// ---- building -----------------------------------------------------------------------------------------

QWidget* SellScreen::build_basket_card() {
    auto* c = new QFrame(this);
    card_style(c, "pos_basket_card");
    auto* v = new QVBoxLayout(c);
    v->setContentsMargins(10, 4, 10, 8);
    v->setSpacing(5);
    v->addWidget(_sect(c, "🧺  BASKET"));
    // Decided once, while building: when the tab is let go later, the bar has to be hidden or the
    // page rebuilt.
    if (m_app.open_tab_id)
        v->addWidget(build_tab_bar(c));

    m_cart =
        _mktree(c, {{"item", "Item", 200}, {"qty", "Qty", 70}, {"price", "Price", 90}, {"total", "Total", 100}}, 4);
    m_cart->setObjectName("pos_cart");
    m_cart->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cart->setEditTriggers(QAbstractItemView::NoEditTriggers);
    till_style(m_cart);
    // Five lines always show; a longer sale scrolls within the basket.
    m_cart->setMinimumHeight(m_cart->header()->sizeHint().height() + BASKET_MIN_LINES * till_row_height() +
                             2 * m_cart->frameWidth() + 4);
    auto* head = m_cart->header();
    head->setStretchLastSection(false);
    head->setSectionResizeMode(0, QHeaderView::Stretch);
    const QFontMetrics fm(m_cart->font());
    m_cart->setColumnWidth(1, fm.horizontalAdvance("QTY0000"));
    m_cart->setColumnWidth(2, fm.horizontalAdvance("000,000") + 14);
    m_cart->setColumnWidth(3, fm.horizontalAdvance("0,000,000") + 14);
    m_cart->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    m_cart->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    m_cart->headerItem()->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    // A double-click also selects the line, so the quantity dialog opens for the line under the
    // pointer.
    connect(m_cart, &QTreeWidget::itemDoubleClicked, this, [this] { _cart_edit_qty(); });
    v->addWidget(m_cart, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(3);
    const double button_size = win_layout() ? 8 : 9;
    // Holds `buttons` by reference, so each button joins the row that variable points to at the
    // time of the call; after it is reassigned below, new buttons go to the second row.
    auto button = [&](const QString& text, const QString& name, auto slot) {
        auto* b = new QPushButton(text, c);
        b->setObjectName(name);
        b->setFont(ui_font(button_size));
        b->setStyleSheet("QPushButton { padding: 3px 6px; }");
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(text) + 24);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    button("－", "pos_minus", [this] { _cart_bump(-1); });
    button("＋", "pos_plus", [this] { _cart_bump(1); });
    button("Qty…", "pos_qty_line", [this] { _cart_edit_qty(); });
    button("Void", "pos_void", [this] { _void_line(); });
    button("Clear", "pos_clear", [this] { _clear_cart(); });
    buttons->addStretch(1);
    v->addLayout(buttons);
    // Holding and recalling on a row of their own, so every label stays whole on a narrow basket.
    buttons = new QHBoxLayout;
    buttons->setSpacing(3);
    button("⏸ Hold", "pos_hold", [this] { _pos_park(); });
    buttons->addStretch(1);
    button("Resume ▶", "pos_resume", [this] { _pos_resume_sale(); });
    m_held = new QComboBox(c);
    m_held->setObjectName("pos_held");
    m_held->setEditable(false);
    m_held->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_held->setMinimumContentsLength(16);
    m_held->setFont(ui_font(button_size));
    buttons->addWidget(m_held);
    v->addLayout(buttons);
    // Fills the combo box with sales already held before this screen was built.
    refresh_held();

    auto* disc = new QFrame(c);
    disc->setObjectName("pos_discount_row");
    disc->setStyleSheet("QFrame#pos_discount_row { background: #F7FAFB; border: none; }");
    auto* dv = new QVBoxLayout(disc);
    dv->setContentsMargins(6, 4, 6, 4);
    dv->setSpacing(2);
    auto* dh = new QHBoxLayout;
    dv->addLayout(dh);
    dh->addWidget(label(disc, "Order discount", 10));
    m_discount = new QLineEdit("0", disc);
    m_discount->setObjectName("pos_discount");
    m_discount->setFixedWidth(m_discount->fontMetrics().horizontalAdvance("000,000,000") + 14);
    // Connected after the field got its initial "0", so no recalculation runs while the total bar
    // does not exist yet.
    connect(m_discount, &QLineEdit::textChanged, this, &SellScreen::_pos_recalc);
    dh->addWidget(m_discount);
    m_memo = label(disc, "", 8, false, "#8aa0a8");
    m_memo->setObjectName("pos_memo");
    m_memo->setWordWrap(true);
    m_memo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // With its width ignored, a long memo wraps in the space left over instead of widening the
    // column.
    m_memo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Beside the field, not under it: the basket keeps the height for its lines.
    dh->addWidget(m_memo, 1);
    v->addWidget(disc);
    v->addWidget(build_customer_box(c));
    return c;
}

// The tab this basket belongs to, and what a waiter does with it: put it back on its table (with the offer to send
// new dishes to the kitchen) or send the new dishes now and keep working on it.
QWidget* SellScreen::build_tab_bar(QWidget* parent) {
    auto* bar = new QFrame(parent);
    bar->setObjectName("pos_tab_bar");
    bar->setStyleSheet("QFrame#pos_tab_bar { background: #FFF7E6; border: 1px solid #F0D9A8; }");
    // The name has a line of its own: beside the two buttons a 1024-pixel screen left it no room at all, and the
    // waiter could not see which table the basket was.
    auto* v = new QVBoxLayout(bar);
    v->setContentsMargins(8, 3, 6, 3);
    v->setSpacing(2);
    const QString icon = m_app.open_tab_kind == "Room" ? "🛏  " : "🍽  ";
    auto* name = label(bar, icon + qs(m_app.open_tab_label), 10, true, "#7a4a00");
    name->setObjectName("pos_tab_label");
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setToolTip(name->text());
    v->addWidget(name);
    auto* h = new QHBoxLayout;
    h->setSpacing(4);
    h->addStretch(1);
    v->addLayout(h);
    // Buttons are added after the stretch, so they sit at the right end of their row.
    auto add = [&](const QString& text, const QString& object, auto slot) {
        auto* b = new QPushButton(text, bar);
        b->setObjectName(object);
        b->setFont(ui_font(win_layout() ? 8 : 9));
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QPushButton::clicked, this, slot);
        h->addWidget(b);
    };
    add("⏸  Hold tab", "pos_tab_hold", [this] { hold_tab(m_app, this); });
    add("🍳  Send to kitchen", "pos_tab_send", [this] { send_loaded_tab(m_app, this); });
    return bar;
}

QWidget* SellScreen::build_customer_box(QWidget* parent) {
    auto* rx = new QFrame(parent);
    rx->setObjectName("pos_rx_box");
    rx->setStyleSheet("QFrame#pos_rx_box { background: white; border: 1px solid #E2EBEE; }");
    auto* g = new QGridLayout(rx);
    g->setContentsMargins(8, 4, 8, 6);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(4);
    g->addWidget(label(rx, "CUSTOMER & RX", 9, true, "#4A5B66"), 0, 0, 1, 4);
    m_customer = new QLineEdit("Walk-in", rx);
    m_customer->setObjectName("pos_customer");
    m_prescriber = new QLineEdit(rx);
    m_prescriber->setObjectName("pos_prescriber");
    m_rx_no = new QLineEdit(rx);
    m_rx_no->setObjectName("pos_rx_no");
    g->addWidget(label(rx, "Customer", 9), 1, 0);
    g->addWidget(m_customer, 1, 1, 1, 3);
    g->addWidget(label(rx, "Prescriber (optional)", 9), 2, 0);
    g->addWidget(m_prescriber, 2, 1);
    g->addWidget(label(rx, "Rx no.", 9), 2, 2);
    g->addWidget(m_rx_no, 2, 3);
    g->setColumnStretch(1, 3);
    g->setColumnStretch(3, 2);
    // The columns ignore what their contents ask for, so each field sets its own minimum: about
    // six letters wide and never less than its natural height.
    for (QLineEdit* field : {m_customer, m_prescriber, m_rx_no})
        field->setMinimumSize(field->fontMetrics().horizontalAdvance("Mmmmmm"), field->sizeHint().height());
    return rx;
}

QWidget* SellScreen::build_receipt_card(QWidget* parent) {
    auto* c = new QFrame(parent);
    card_style(c, "pos_receipt_card");
    auto* v = new QVBoxLayout(c);
    v->setContentsMargins(10, 4, 10, 8);
    v->setSpacing(4);
    m_auto_print = new QCheckBox("Auto-print receipt after each sale", c);
    m_auto_print->setObjectName("pos_auto_print");
    try {
        // Set before the signal is connected, so showing the stored choice does not write it back.
        // Any value other than "auto" leaves the box unchecked.
        m_auto_print->setChecked(get_setting("receipt_mode", "") == "auto");
    } catch (...) {
    }
    connect(m_auto_print, &QCheckBox::toggled, this, [this](bool on) {
        try {
            set_setting("receipt_mode", on ? std::string("auto") : std::string("show"));
        } catch (const std::exception& e) {
            seams().error(this, e.what());
        }
    });
    v->addWidget(m_auto_print);

    // There may be no receipt area to show, so the result is tested before it is added.
    auto* receipt = _render_receipt_area(m_app, c);
    if (receipt)
        v->addWidget(receipt);
    return c;
}

// ---- state --------------------------------------------------------------------------------------------

bool SellScreen::on_screen() const {
    // Both must hold: the wedge points to this screen rather than to a newer one, and the
    // application shows the selling page.
    return m_wedge.screen() == this && m_app.current_page == "pos";
}

// Redrawing the page replaces this screen, so callers do this as their last step and touch no
// members afterwards.
void SellScreen::rebuild_page() {
    if (m_app.current_page == "pos" && m_app.content())
        m_app._rerender("pos");
}

// Null when stewardship was off as the screen was built, so callers must test it.
StewardPanel* SellScreen::steward_panel() {
    return m_panel.data();
}

QString SellScreen::customer_text() const {
    return m_customer->text();
}

QString SellScreen::prescriber_text() const {
    return m_prescriber->text();
}

QString SellScreen::rx_no_text() const {
    return m_rx_no->text();
}

QString SellScreen::hint_text() const {
    return m_products_card->hint_text();
}

void SellScreen::set_hint(const QString& text) {
    m_products_card->set_hint(text);
}

QString SellScreen::chosen_method() const {
    return m_total_bar->chosen_method();
}

void SellScreen::tick_clock() {
    m_top_bar->tick_clock();
}

// ---- finding products ---------------------------------------------------------------------------------

void SellScreen::_filter() {
    m_products_card->_filter();
}

void SellScreen::_add_from_list() {
    m_products_card->_add_from_list();
}

QLineEdit* SellScreen::scan_box() const {
    return m_products_card->scan_box();
}

QLineEdit* SellScreen::search_field() const {
    return m_products_card->search_field();
}

int SellScreen::listed_count() const {
    return m_products_card->listed_count();
}

Row SellScreen::listed_row(int index) const {
    return m_products_card->listed_row(index);
}

int SellScreen::highlighted_row() const {
    return m_products_card->highlighted_row();
}

void SellScreen::highlight(int index) {
    m_products_card->highlight(index);
}

bool SellScreen::photo_shown() const {
    return m_products_card->photo_shown();
}

int SellScreen::photo_reads() const {
    return m_products_card->photos().reads();
}

// True means the addition may go ahead. A product with no photo, or with bytes that do not decode
// as an image, passes without a question.
bool SellScreen::confirm_photo(const Row& product) {
    const QByteArray& bytes = m_products_card->photos().bytes(product.integer("id"));
    QImage image;
    if (bytes.isEmpty() || !image.loadFromData(bytes))
        return true;  // nothing to compare against: the addition goes ahead as without photos
    const QString name = qs(product.text("name"));
    if (auto& answer = photo_confirm_answer())
        return answer(this, name);
    ConfirmProductDialog dlg(this, m_app, image, name, product.num("selling_price"));
    return dlg.exec() == QDialog::Accepted;
}

// ---- the cart -----------------------------------------------------------------------------------------

bool SellScreen::_cart_add(const Row& product, double qty) {
    // Written as a negation so that a quantity that is not a number is refused along with zero and
    // negatives.
    if (!(qty > 0))
        return false;  // nothing to add, so no photo to confirm
    // The photo is looked up only when confirmation is on; the cache then serves the same bytes to
    // confirm_photo() without a second read.
    if (m_photo_confirm && !m_products_card->photos().bytes(product.integer("id")).isEmpty() && !confirm_photo(product))
        return false;
    try {
        if (!m_app.cart.add(product, qty))
            return false;
    } catch (const UserError& e) {
        seams().warn(this, qs(e.what()));
        return false;
    }
    const std::string name = product.text("name");
    // If the trade cannot be determined, the product is already in the cart and only the
    // prescription hints are skipped.
    bool pharmacy = false;
    try {
        pharmacy = is_pharmacy();
    } catch (...) {
    }
    if (pharmacy) {
        const std::string generic = product.text("generic_name");
        const std::string dclass = product.text("drug_class");
        // The antibiotic group is tested before the drug class, so an antibiotic that is also
        // "POM" shows the AWaRe hint. A product with neither clears the hint left by the one
        // before it.
        if (auto group = aware_flag({name, generic}))
            set_hint("AWaRe: " + qs(*group) + " antibiotic - confirm a prescription where appropriate.");
        else if (dclass == "POM" || dclass == "Controlled")
            set_hint("℞ Prescription-only / controlled - record the prescriber.");
        else
            set_hint({});
    }
    _redraw_cart();
    bool steward = false;
    try {
        steward = steward_enabled();
    } catch (...) {
    }
    // The setting is read afresh, but the panel exists only if it was on when the screen was
    // built, so both are tested.
    if (steward && m_panel)
        if (auto abx = steward_match(product))
            m_panel->show_antibiotic(product.integer("id"), qs(*abx));
    return true;
}

int SellScreen::selected_line() const {
    auto* item = m_cart->currentItem();
    // A line can be current without being selected, for instance after clearSelection(). Only a
    // line the cashier sees marked counts.
    if (!item || !item->isSelected())
        return -1;
    return m_cart->indexOfTopLevelItem(item);
}

void SellScreen::select_line(int index) {
    // An index outside the basket gives no item, and then the selection is dropped rather than
    // left on another line.
    auto* item = m_cart->topLevelItem(index);
    if (!item) {
        forget_selection();
        return;
    }
    // selected_line() asks for an item that is both current and selected, so both are set here.
    m_cart->setCurrentItem(item);
    item->setSelected(true);
    m_cart->scrollToItem(item);
}

void SellScreen::_redraw_cart() {
    // Read before clear(), which deletes the items and the selection with them.
    const int selected = selected_line();
    m_cart->clear();
    for (const CartLine& line : m_app.cart.lines()) {
        auto* item = tree_insert(m_cart, {qs(cart_line_label(line)), qnum(line.qty), qs(whole_amount(line.unit_price)),
                                          qs(whole_amount(line.line_total))});
        item->setTextAlignment(1, Qt::AlignCenter);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        item->setToolTip(0, item->text(0));
    }
    const int n = m_cart->topLevelItemCount();
    if (selected >= 0 && selected < n)
        select_line(selected);
    else if (win_layout() && n > 0)
        select_line(n - 1);
    _pos_recalc();
}

// Works out the totals from the cart, the discount field and the current VAT rate, and writes them
// to the total bar and the memo on the way. The figures returned are therefore the ones on screen.
PosTotals SellScreen::_pos_totals() {
    const double rate = vat_rate();
    const PosTotals t = m_app.cart.totals(amount_from_text(m_discount->text()), rate);
    m_total_bar->set_total(qmoney(t.total));
    m_memo->setText(qs(totals_memo(t, rate)));
    return t;
}

void SellScreen::_pos_recalc() {
    _pos_totals();
}

// The line that the quantity actions work on: the selected one, or in the Windows layout the last
// line when none is selected. It is -1 when there is no such line. _void_line() does without this
// fallback and asks selected_line() directly.
int SellScreen::target_line() const {
    const int selected = selected_line();
    if (selected >= 0)
        return selected;
    if (win_layout() && !m_app.cart.empty())
        return static_cast<int>(m_app.cart.size()) - 1;
    return -1;
}

void SellScreen::forget_selection() {
    // Clearing the selection leaves the current item in place, so that is reset separately.
    m_cart->clearSelection();
    m_cart->setCurrentItem(nullptr);
}

// Called once the line has already left the cart; it brings the pending stewardship entries and
// the basket into step with that.
void SellScreen::line_removed(const std::optional<std::int64_t>& product_id) {
    if (product_id)
        m_app.steward_pending.erase(*product_id);
    forget_selection();
    _redraw_cart();
}

void SellScreen::remove_line(int index) {
    if (index < 0 || index >= static_cast<int>(m_app.cart.size()))
        return;
    line_removed(m_app.cart.remove(static_cast<std::size_t>(index)).product_id);
}

// Runs a quantity change on one line and refreshes the basket to match. The index must be a valid
// cart line, as it is used without a check. When the change throws, the message is shown and the
// basket is not redrawn.
void SellScreen::change_qty(int index, const std::function<Cart::QtyChange()>& change) {
    // Copied before the change runs, because the change may remove the line and its product id
    // with it.
    const std::optional<std::int64_t> product_id = m_app.cart[static_cast<std::size_t>(index)].product_id;
    Cart::QtyChange result{};
    try {
        result = change();
    } catch (const UserError& e) {
        seams().warn(this, qs(e.what()));
        return;
    } catch (const std::exception& e) {
        seams().error(this, e.what());
        return;
    }
    // A change can take the line out of the cart, and then the same tidying applies as for a
    // voided line.
    if (result == Cart::QtyChange::Removed) {
        line_removed(product_id);
        return;
    }
    _redraw_cart();
    // Keeps the changed line selected, so repeated presses of ＋ or － go on working on it.
    select_line(index);
}

void SellScreen::_cart_bump(int delta) {
    const int i = target_line();
    // An empty cart is passed over in silence; the message appears only when there are lines but
    // none is chosen.
    if (i < 0) {
        if (!m_app.cart.empty())
            seams().info(this, "Tap a line in the cart first, then use － / ＋.");
        return;
    }
    change_qty(i, [&] { return m_app.cart.bump(static_cast<std::size_t>(i), delta); });
}

void SellScreen::_cart_edit_qty() {
    const int i = target_line();
    if (i < 0)
        return;
    const QString name = qs(m_app.cart[static_cast<std::size_t>(i)].product_name);
    const QString current = qnum(m_app.cart[static_cast<std::size_t>(i)].qty);
    double qty = 0;
    // Asks until the answer is usable or the dialog is cancelled. "abc" and "-1" bring the warning
    // and the question again, while "0" and "2.5" are accepted; infinite values are refused.
    for (;;) {
        auto answer = seams().ask_text(this, "Quantity", QString("Quantity for %1:").arg(name), false, current);
        if (!answer)
            return;
        auto n = parse_number(answer->trimmed().toStdString());
        if (n && std::isfinite(*n) && *n >= 0) {
            qty = *n;
            break;
        }
        seams().warn(this, "Type a quantity of 0 or more.");
    }
    // The cart may have become shorter while the dialog was open, so the index is tested again
    // before it is used.
    if (i >= static_cast<int>(m_app.cart.size()))
        return;
    change_qty(i, [&] { return m_app.cart.set_qty(static_cast<std::size_t>(i), qty); });
}

void SellScreen::_void_line() {
    const int i = selected_line();
    if (i >= 0)
        remove_line(i);
}

void SellScreen::_clear_cart() {
    // Clearing leaves the tab on its table as it was stored; the basket is a new sale from here.
    const bool had_tab = m_app.open_tab_id.has_value();
    // The line above has to note the tab first, as afterwards there is no telling whether the
    // basket belonged to one.
    forget_tab(m_app);
    m_app.cart.clear();
    // Pending stewardship entries belong to products of the old basket, so they go with it, and
    // the panel is reset too.
    m_app.steward_pending.clear();
    if (m_panel)
        m_panel->reset();
    _redraw_cart();
    // The tab bar was put in while building, so a rebuild is what takes it off the screen. It
    // comes last because this screen is replaced.
    if (had_tab)
        rebuild_page();
}

// ---- held sales ---------------------------------------------------------------------------------------

void SellScreen::refresh_held() {
    m_held->clear();
    for (const auto& h : m_app.held_sales.sales())
        m_held->addItem(qs(h.choice_text()));
    // Selects the last entry. With no held sales this sets -1, which _pos_resume_sale() takes as
    // nothing to resume.
    m_held->setCurrentIndex(m_held->count() - 1);
}

void SellScreen::_pos_park() {
    // A loaded tab is held on its table, not among this till's held sales.
    if (m_app.open_tab_id) {
        hold_tab(m_app, this);
        return;
    }
    // When the cart is not taken into the held sales, the basket and the list stay as they are.
    if (!m_app.held_sales.hold(m_app.cart, m_customer->text().trimmed().toStdString()))
        return;
    _redraw_cart();
    refresh_held();
}

// Brings the chosen held sale into the basket. A loaded tab is set aside first, and if that fails
// the sale stays held.
void SellScreen::_pos_resume_sale() {
    const int chosen = m_held->currentIndex();
    if (chosen < 0)
        return;
    if (m_app.open_tab_id) {
        // The tab's basket goes back to its table first, so the resumed sale never pays the tab.
        const std::size_t held_before = m_app.held_sales.sales().size();
        try {
            set_aside_cart(m_app, this);
        } catch (const std::exception& e) {
            seams().error(this, qs(e.what()));
            return;
        }
        // A different number of held sales means `chosen` may no longer point to the sale the
        // cashier picked. The resume stops there, and the rebuilt page lets them choose again.
        if (m_app.held_sales.sales().size() != held_before) {
            rebuild_page();
            return;
        }
        // Hidden rather than removed by a rebuild, because this screen still has to load the
        // resumed sale.
        if (auto* bar = findChild<QWidget*>("pos_tab_bar"))
            bar->hide();
    }
    // The current customer text goes along with the cart, and the name returned is the one to show
    // for the resumed sale.
    const auto customer = m_app.held_sales.resume(static_cast<std::size_t>(chosen), m_app.cart,
                                                  m_customer->text().trimmed().toStdString());
    if (!customer)
        return;
    m_customer->setText(qs(*customer));
    forget_selection();  // the lines it pointed at went with the cart that was put aside
    _redraw_cart();
    refresh_held();
}

// ---- keys and payment ---------------------------------------------------------------------------------

void SellScreen::bind_function_keys(QWidget* page) {
    m_fkey_bar->bind_keys(page);
}

// Carries out one function-key action, with indexes counted from 0. Nothing happens while a modal
// dialog is open or when this is not the screen in use.
void SellScreen::_fkey(int index) {
    if (QApplication::activeModalWidget() || !on_screen())
        return;
    // Climbs to the nearest tab widget and brings this screen to the front, so that an action
    // setting the focus does so on a visible page. indexOf() gives -1 when the screen is not
    // itself one of its pages.
    for (QWidget* p = parentWidget(); p; p = p->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
            if (tabs->indexOf(this) >= 0)
                tabs->setCurrentWidget(this);
            break;
        }
    switch (index) {
        case 0:
            scan_box()->setFocus();
            break;
        case 1:
            _cart_edit_qty();
            break;
        case 2:
            _void_line();
            break;
        case 3:
            m_discount->setFocus();
            // With the old amount selected, the first digit typed replaces it.
            m_discount->selectAll();
            break;
        case 4:
            _pos_park();
            break;
        case 5:
            _pos_resume_sale();
            break;
        case 6:
            _clear_cart();
            break;
        case 7:
            _pay();
            break;
        default:
            break;
    }
}

void SellScreen::_pay() {
    // On a completed sale the page is rebuilt and this screen is on its way out: nothing may follow.
    _pos_pay_dialog(*this);
}

// ---- scanning -----------------------------------------------------------------------------------------

void SellScreen::_pos_scan() {
    // The code is copied and the box emptied before anything else, so the next scan starts clean
    // even if this one opens a dialog.
    const QString code = scan_box()->text().trimmed();
    scan_box()->clear();
    if (code.isEmpty())
        return;
    // Reported to the wedge before the code is handled; an empty box returns above and reports
    // nothing.
    m_wedge.note_scan_box_scan();
    _handle_scan(code);
}

// Looks the code up and adds one unit. A lookup that fails shows an error and stops, so it is not
// mistaken for an unknown barcode.
void SellScreen::_handle_scan(const QString& code) {
    std::optional<Row> product;
    try {
        product = find_product_by_code(code.toStdString());
    } catch (const std::exception& e) {
        seams().error(this, e.what());
        return;
    }
    if (!product) {
        _scan_unknown(code);
        return;
    }
    _cart_add(*product, 1);
    set_hint("✅ Scanned: " + qs(product->text("name")));
    // Puts the cursor back in the scan box, ready for the next packet.
    scan_box()->setFocus();
}

void SellScreen::_scan_unknown(const QString& code) {
    set_hint(QString("⚠️ Barcode '%1' isn't linked to any product yet.").arg(code));
    if (!seams().ask_yes_no(this, "No product carries the barcode:\n\n    " + code +
                                      "\n\nLink it to a product now? (Pick the item, and every future scan of this "
                                      "packet rings it up.)"))
        return;
    // Shown without blocking, so this function returns while the dialog is open. That is why it is
    // created on the heap and deletes itself when closed.
    auto* dlg = new LinkBarcodeDialog(*this, code);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->show();
}

}  // namespace tarvelo::ui
