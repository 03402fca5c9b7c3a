#include "pos/sell_screen.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

#include "app/app.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/rounding.h"
#include "foundation/settings.h"
#include "foundation/trades.h"
#include "pharmacy/steward.h"
#include "pos/barcode_wedge.h"
#include "pos/checkout.h"
#include "pos/link_barcode_dialog.h"
#include "pos/product_list_model.h"
#include "pos/steward_panel.h"
#include "selling/cart.h"
#include "selling/doc_totals.h"
#include "selling/money.h"
#include "selling/stock.h"

namespace tarvelo::ui {

namespace {

QString money_text(double x) {
    return qs(money(x));
}

// The short labels of the payment methods, in PAYMENT_METHODS order.
constexpr const char* METHOD_LABELS[] = {"💵 Cash", "📱 MoMo", "💳 Card", "🏦 Bank", "＋ Split", "📒 Credit"};

struct FKey {
    Qt::Key key;
    Qt::Key digit;
    const char* name;
    const char* digit_name;
    const char* action;
};
constexpr FKey FKEYS[] = {
    {Qt::Key_F1, Qt::Key_1, "F1", "1", "Lookup"},    {Qt::Key_F2, Qt::Key_2, "F2", "2", "Qty"},
    {Qt::Key_F3, Qt::Key_3, "F3", "3", "Void line"}, {Qt::Key_F5, Qt::Key_5, "F5", "5", "Discount"},
    {Qt::Key_F6, Qt::Key_6, "F6", "6", "Hold"},      {Qt::Key_F7, Qt::Key_7, "F7", "7", "Recall"},
    {Qt::Key_F8, Qt::Key_8, "F8", "8", "Clear"},     {Qt::Key_F12, Qt::Key_9, "F12", "9", "Pay"},
};

const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "14:05:09   03 Mar 2025" from the program's clock.
QString clock_text() {
    const std::string m = now_iso();  // YYYY-MM-DDTHH:MM:SS
    if (m.size() < 19)
        return {};
    const int month = std::stoi(m.substr(5, 2));
    return qs(m.substr(11, 8)) + "   " + qs(m.substr(8, 2)) + " " + MONTHS[(month + 11) % 12] + " " +
           qs(m.substr(0, 4));
}

// Typed amounts: commas ignored, anything that is no number counts 0.
double typed_number(const QString& text) {
    QString t = text;
    t.remove(',');
    auto n = parse_number(t.trimmed().toStdString());
    if (!n || !std::isfinite(*n))
        return 0;
    return *n;
}

// The till table look: large type and tall rows for a counter.
void till_style(QAbstractItemView* view) {
    const bool win = win_layout();
    const double scale = font_scale();
    view->setFont(ui_font(win ? 13.5 : 15.5));
    const int row = static_cast<int>(std::lround((win ? 37 : 42) * scale));
    view->setStyleSheet(QString("QTreeView { background: white; color: %1; border: none; }"
                                "QTreeView::item { height: %2px; }"
                                "QTreeView::item:selected { background: %3; color: white; }"
                                "QHeaderView::section { font-size: %4pt; font-weight: bold; color: %1;"
                                " background: #F1F6F7; border: none; padding: 4px %5px; }")
                            .arg(INK)
                            .arg(row)
                            .arg(TEAL)
                            .arg(scaled_size(win ? 12 : 13, scale))
                            .arg(win ? 4 : 6));
}

QFrame* card(QWidget* parent, const QString& name) {
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setStyleSheet(QString("QFrame#%1 { background: white; border: 1px solid #E2EBEE; }").arg(name));
    return f;
}

QString stock_warning(double stock, const std::string& unit, const std::string& name) {
    return "Only " + qs(shortest_number(stock)) + " " + qs(unit) + " of " + qs(name) + " in stock.";
}

}  // namespace

std::function<bool(QWidget*, const QString&)>& SellScreen::photo_confirm_answer() {
    static std::function<bool(QWidget*, const QString&)> answer;
    return answer;
}

SellScreen::SellScreen(App& app, QWidget* parent)
    : QWidget(parent), m_app(app), m_wedge(BarcodeWedge::of(app)), m_method(qs(std::string(PAYMENT_METHODS[0]))) {
    setObjectName("sell_screen");
    // A screen that is being replaced keeps its keys no longer: one set of function keys at a time.
    if (SellScreen* old = m_wedge.screen())
        for (auto* sc : old->m_shortcuts)
            sc->setEnabled(false);
    m_wedge.attach(this);
    try {
        m_photo_confirm = get_setting("pos_photo_confirm", "") == "1";
    } catch (...) {
    }
    load_products();

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    v->addWidget(build_top_bar());
    auto* body = new QWidget(this);
    auto* cols = new QHBoxLayout(body);
    cols->setContentsMargins(0, 0, 0, 0);
    cols->setSpacing(8);
    // The columns share the width by weight alone, whatever their contents would ask for.
    auto by_weight = [](QWidget* w) {
        w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        return w;
    };
    cols->addWidget(by_weight(build_products_card()), 32);
    cols->addWidget(by_weight(build_basket_card()), 38);
    bool steward = false;
    try {
        steward = steward_enabled();
    } catch (...) {
    }
    if (steward) {
        m_panel = new StewardPanel(*this, body);
        m_panel->setObjectName("steward_panel");
        cols->addWidget(by_weight(m_panel), 30);
    } else {
        auto* empty = new QWidget(body);
        empty->setObjectName("steward_column");
        cols->addWidget(by_weight(empty), 30);
    }
    v->addWidget(body, 1);
    v->addWidget(build_total_bar());
    v->addWidget(build_fkey_bar());
    bind_keys();

    _filter();
    _redraw_cart();
    m_scan->setFocus();
    QTimer::singleShot(0, m_scan, [s = m_scan] { s->setFocus(); });
}

SellScreen::~SellScreen() = default;

// ---- building -----------------------------------------------------------------------------------------

void SellScreen::load_products() {
    std::vector<Row> rows;
    try {
        rows =
            q("SELECT id, name, selling_price, stock_qty, unit, vat_applicable, generic_name, drug_class, kind, "
              "reorder_level FROM products WHERE active = 1 AND (stock_qty > 0 OR kind = 'Service') ORDER BY name");
    } catch (const std::exception& e) {
        seams().error(this, e.what());
    }
    m_products.reserve(rows.size());
    for (auto& r : rows) {
        PosProduct p;
        p.lname = qs(r.text("name")).toLower().toStdString();
        p.lgeneric = qs(r.text("generic_name")).toLower().toStdString();
        p.row = std::move(r);
        m_products.push_back(std::move(p));
    }
}

QWidget* SellScreen::build_top_bar() {
    auto* bar = new QFrame(this);
    bar->setObjectName("pos_top_bar");
    bar->setStyleSheet(QString("QFrame#pos_top_bar { background: %1; }").arg(DARK));
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(14, 6, 14, 6);
    h->setSpacing(12);
    std::string company;
    try {
        company = get_setting("company_name", "");
    } catch (...) {
    }
    QString name = qs(company).trimmed();
    if (name.isEmpty())
        name = "Pharmacy";
    auto* title = label(bar, name.left(30), 16, true, "white");
    title->setObjectName("pos_company");
    h->addWidget(title);
    QString who;
    if (m_app.user)
        who = qs(m_app.user->full_name.empty() ? m_app.user->username : m_app.user->full_name);
    auto* chip = label(bar, who, 11, false, "white");
    chip->setObjectName("pos_user_chip");
    chip->setStyleSheet(QString("background: %1; color: white; padding: 3px 10px;").arg(TEAL));
    h->addWidget(chip);
    h->addStretch(1);
    m_clock = label(bar, clock_text(), 13, false, "#9fc4cf");
    m_clock->setObjectName("pos_clock");
    h->addWidget(m_clock);
    m_clock_timer = new QTimer(this);
    m_clock_timer->setInterval(1000);
    connect(m_clock_timer, &QTimer::timeout, this, &SellScreen::tick_clock);
    m_clock_timer->start();
    return bar;
}

void SellScreen::tick_clock() {
    m_clock->setText(clock_text());
}

QWidget* SellScreen::build_products_card() {
    auto* c = card(this, "pos_products_card");
    auto* v = new QVBoxLayout(c);
    v->setContentsMargins(10, 4, 10, 8);
    v->setSpacing(5);
    v->addWidget(_sect(c, "🛒  PRODUCTS"));

    m_scan = new QLineEdit(c);
    m_scan->setObjectName("pos_scan");
    m_scan->setFont(ui_font(13, false, true));
    m_scan->setStyleSheet(
        "QLineEdit { color: #04342C; background: #EAF6F2; border: 1px solid #b9ddd1; padding: 5px; }");
    connect(m_scan, &QLineEdit::returnPressed, this, &SellScreen::_pos_scan);
    v->addWidget(m_scan);
    auto* scan_hint = label(c, "▶ scan a barcode, or search below", 8, false, "#8aa0a8");
    scan_hint->setObjectName("pos_scan_hint");
    v->addWidget(scan_hint);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    m_search = new QLineEdit(c);
    m_search->setObjectName("pos_search");
    m_search->setFont(ui_font(13));
    m_search->setPlaceholderText("Search name or generic…");
    m_search->setMinimumWidth(80);
    m_search->installEventFilter(this);
    connect(m_search, &QLineEdit::textChanged, this, &SellScreen::_filter);
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        if (!m_wedge.return_ends_scan())  // a scanner's Return: the code is the product, not the highlighted row
            _add_from_list();
    });
    m_qty = new QSpinBox(c);
    m_qty->setObjectName("pos_qty");
    m_qty->setRange(1, 100000);
    m_qty->setValue(1);
    m_qty->setFont(ui_font(12));
    m_qty->setMinimumWidth(m_qty->fontMetrics().horizontalAdvance("100000") + 36);
    auto* add = new QPushButton("➕ Add", c);
    add->setObjectName("pos_add");
    add->setCursor(Qt::PointingHandCursor);
    connect(add, &QPushButton::clicked, this, &SellScreen::_add_from_list);
    row->addWidget(m_search, 1);
    row->addWidget(m_qty);
    row->addWidget(add);
    v->addLayout(row);

    auto* list_row = new QHBoxLayout;
    list_row->setSpacing(6);
    const int box = win_layout() ? 56 : 84;
    m_photo = new QLabel(c);
    m_photo->setObjectName("pos_photo");
    m_photo->setFixedSize(box, box);
    m_photo->setAlignment(Qt::AlignCenter);
    m_photo->setStyleSheet("background: white; border: 1px solid #E2EBEE;");
    m_photo->hide();
    list_row->addWidget(m_photo, 0, Qt::AlignTop);

    m_model = new ProductListModel(this);
    m_list = new QTreeView(c);
    m_list->setObjectName("pos_products");
    m_list->setModel(m_model);
    m_list->setRootIsDecorated(false);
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
    connect(m_list, &QTreeView::activated, this, [this](const QModelIndex& index) {
        if (m_wedge.return_ends_scan())
            return;
        highlight(index.row());
        _add_from_list();
    });
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { show_photo(); });
    list_row->addWidget(m_list, 1);
    v->addLayout(list_row, 1);

    m_hint = label(c, "", 10, true, "#8a5a00");
    m_hint->setObjectName("pos_hint");
    m_hint->setWordWrap(true);
    v->addWidget(m_hint);
    return c;
}

QWidget* SellScreen::build_basket_card() {
    auto* c = card(this, "pos_basket_card");
    auto* v = new QVBoxLayout(c);
    v->setContentsMargins(10, 4, 10, 8);
    v->setSpacing(5);
    v->addWidget(_sect(c, "🧺  BASKET"));

    m_cart =
        _mktree(c, {{"item", "Item", 200}, {"qty", "Qty", 70}, {"price", "Price", 90}, {"total", "Total", 100}}, 4);
    m_cart->setObjectName("pos_cart");
    m_cart->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cart->setEditTriggers(QAbstractItemView::NoEditTriggers);
    till_style(m_cart);
    // The basket takes what height is left; on a short window it scrolls rather than push the buttons over it.
    m_cart->setMinimumHeight(m_cart->header()->sizeHint().height() +
                             2 * static_cast<int>(std::lround((win_layout() ? 37 : 42) * font_scale())));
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
    connect(m_cart, &QTreeWidget::itemDoubleClicked, this, [this] { _cart_edit_qty(); });
    v->addWidget(m_cart, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(3);
    const double button_size = win_layout() ? 8 : 9;
    auto button = [&](const QString& text, const QString& name, auto slot) {
        auto* b = new QPushButton(text, c);
        b->setObjectName(name);
        b->setFont(ui_font(button_size));
        b->setStyleSheet("QPushButton { padding: 5px 6px; }");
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
    connect(m_discount, &QLineEdit::textChanged, this, &SellScreen::_pos_recalc);
    dh->addWidget(m_discount);
    m_memo = label(disc, "", 8, false, "#8aa0a8");
    m_memo->setObjectName("pos_memo");
    m_memo->setWordWrap(true);
    m_memo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    dh->addStretch(1);
    dv->addWidget(m_memo);
    v->addWidget(disc);

    auto* rx = new QFrame(c);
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
    v->addWidget(rx);

    m_auto_print = new QCheckBox("Auto-print receipt after each sale", c);
    m_auto_print->setObjectName("pos_auto_print");
    try {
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

    auto* receipt = _render_receipt_area(m_app, c);
    if (receipt)
        v->addWidget(receipt);
    return c;
}

QWidget* SellScreen::build_total_bar() {
    auto* bar = new QFrame(this);
    bar->setObjectName("pos_total_bar");
    bar->setStyleSheet("QFrame#pos_total_bar { background: white; border: 1px solid #E2EBEE; }");
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(14, 6, 10, 6);
    h->setSpacing(8);
    h->addWidget(label(bar, "TOTAL", 13, true, "#4A5B66"));
    m_total = new QLabel(bar);
    m_total->setObjectName("pos_total");
    m_total->setFont(ui_font(32, true, true));
    m_total->setStyleSheet(QString("color: %1; background: transparent;").arg(DARK));
    m_total->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    h->addWidget(m_total);
    h->addSpacing(12);
    // The compact layout has no room for six toggles in a row beside the total: two rows of three.
    auto* toggles = new QGridLayout;
    toggles->setSpacing(4);
    const int per_row = win_layout() ? 3 : 6;
    h->addLayout(toggles);
    for (std::size_t i = 0; i < PAYMENT_METHODS.size(); ++i) {
        const QString method = qs(std::string(PAYMENT_METHODS[i]));
        FlatBtnOptions o;
        o.padx = 10;
        o.pady = 6;
        o.font_size = 10;
        auto* b = _flat_btn(
            bar, METHOD_LABELS[i], [this, method] { choose_method(method); }, "white", o);
        b->setObjectName("pos_method_" + QString::number(i));
        b->setProperty("method", method);
        m_method_buttons.push_back(b);
        toggles->addWidget(b, static_cast<int>(i) / per_row, static_cast<int>(i) % per_row);
    }
    choose_method(m_method);
    h->addStretch(1);
    FlatBtnOptions pay;
    pay.hover = "#16996a";
    pay.font_size = 16;
    pay.bold = true;
    pay.pady = 10;
    auto* b = _flat_btn(
        bar, "  💳  Pay  (F12)  ", [this] { _fkey(7); }, GREEN, pay);
    b->setObjectName("pos_pay");
    h->addWidget(b);
    return bar;
}

void SellScreen::choose_method(const QString& method) {
    m_method = method;
    for (auto* b : m_method_buttons) {
        const bool on = b->property("method").toString() == method;
        b->setFont(ui_font(10, on));
        b->set_colors(on ? TEAL : "white", on ? "white" : "#55636a", on ? TEAL : "#eef4f6");
    }
}

QWidget* SellScreen::build_fkey_bar() {
    auto* bar = new QFrame(this);
    bar->setObjectName("pos_fkey_bar");
    bar->setStyleSheet(QString("QFrame#pos_fkey_bar { background: %1; }").arg(DARK));
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(6, 5, 6, 5);
    h->setSpacing(5);
#ifdef __APPLE__
    const QString modifier = "⌘";
#else
    const QString modifier = "Ctrl+";
#endif
    for (int i = 0; i < 8; ++i) {
        const auto& k = FKEYS[i];
        FlatBtnOptions o;
        o.fg = "#d6ebf1";
        o.hover = TEAL;
        o.font_size = 9;
        o.padx = 4;
        o.pady = 6;
        auto* b = _flat_btn(
            bar, QString("%1/%2%3  %4").arg(k.name, modifier, k.digit_name, k.action), [this, i] { _fkey(i); },
            "#12505f", o);
        b->setObjectName(QString("pos_fkey_") + k.name);
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(b, 1);
        m_fkey_buttons.push_back(b);
    }
    bar->installEventFilter(this);
    m_fkey_bar = bar;
    return bar;
}

void SellScreen::bind_keys() {
    for (int i = 0; i < 8; ++i) {
        for (const QKeySequence& keys :
             {QKeySequence(FKEYS[i].key), QKeySequence(QKeyCombination(Qt::ControlModifier, FKEYS[i].digit))}) {
            auto* sc = new QShortcut(keys, this);
            sc->setContext(Qt::ApplicationShortcut);
            connect(sc, &QShortcut::activated, this, [this, i] { _fkey(i); });
            m_shortcuts.push_back(sc);
        }
    }
}

// ---- state --------------------------------------------------------------------------------------------

bool SellScreen::on_screen() const {
    return m_wedge.screen() == this && m_app.current_page == "pos";
}

void SellScreen::rebuild_page() {
    if (m_app.current_page == "pos" && m_app.content())
        m_app._rerender("pos");
}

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
    return m_hint->text();
}

void SellScreen::set_hint(const QString& text) {
    m_hint->setText(text);
}

// ---- finding products ---------------------------------------------------------------------------------

// Equal keys keep their labels whole on a narrow window: a label that does not fit steps down in size.
void SellScreen::fit_fkeys() {
    QFont f = ui_font(9);
    auto fits = [&] {
        for (auto* b : m_fkey_buttons)
            if (QFontMetrics(f).horizontalAdvance(b->text()) + 10 > b->width())
                return false;
        return true;
    };
    while (f.pointSize() > 7 && !fits())
        f.setPointSize(f.pointSize() - 1);
    for (auto* b : m_fkey_buttons)
        b->setFont(f);
}

bool SellScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_fkey_bar && event->type() == QEvent::Resize)
        fit_fkeys();
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            const int n = listed_count();
            if (n > 0) {
                const int at = highlighted_row();
                highlight(std::clamp(at + (key == Qt::Key_Down ? 1 : -1), 0, n - 1));
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SellScreen::_filter() {
    const std::string needle = m_search->text().trimmed().toLower().toStdString();
    std::vector<const PosProduct*> rows;
    rows.reserve(needle.empty() ? m_products.size() : 64);
    for (const auto& p : m_products)
        if (needle.empty() || p.lname.find(needle) != std::string::npos || p.lgeneric.find(needle) != std::string::npos)
            rows.push_back(&p);
    m_model->set_rows(std::move(rows));
    if (m_model->rowCount() > 0)
        highlight(0);
    else
        show_photo();
}

int SellScreen::listed_count() const {
    return m_model->rowCount();
}

Row SellScreen::listed_row(int index) const {
    const PosProduct* p = m_model->at(index);
    return p ? p->row : Row();
}

int SellScreen::highlighted_row() const {
    const QModelIndex at = m_list->currentIndex();
    return at.isValid() ? at.row() : -1;
}

void SellScreen::highlight(int index) {
    const QModelIndex at = m_model->index(index, 0);
    if (!at.isValid())
        return;
    m_list->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_list->scrollTo(at);
}

void SellScreen::_add_from_list() {
    if (listed_count() == 0)
        return;
    int at = highlighted_row();
    if (at < 0)
        at = 0;
    const Row product = listed_row(at);
    const double qty = m_qty->value();
    _cart_add(product, qty);
    m_search->clear();
    m_qty->setValue(1);
    _filter();
    m_search->setFocus();
}

const QByteArray& SellScreen::photo_bytes(std::int64_t product_id) {
    auto it = m_photo_bytes.find(product_id);
    if (it != m_photo_bytes.end())
        return it->second;
    QByteArray bytes;
    ++m_photo_reads;
    try {
        if (auto r = q1("SELECT photo_b64 FROM products WHERE id = ?", {product_id}))
            bytes = QByteArray::fromBase64(QByteArray::fromStdString(r->text("photo_b64")));
    } catch (...) {
        // A photo that cannot be read is no photo: selling goes on without it.
    }
    return m_photo_bytes.emplace(product_id, bytes).first->second;
}

bool SellScreen::photo_shown() const {
    return !m_photo->isHidden();
}

void SellScreen::show_photo() {
    const PosProduct* p = m_model->at(highlighted_row());
    if (!p) {
        m_photo->hide();
        return;
    }
    const std::int64_t id = p->row.integer("id");
    auto it = m_thumbs.find(id);
    if (it == m_thumbs.end()) {
        QPixmap thumb;
        const QByteArray& bytes = photo_bytes(id);
        QImage image;
        if (!bytes.isEmpty() && image.loadFromData(bytes)) {
            const int box = m_photo->width();
            thumb = QPixmap::fromImage(image.scaled(box, box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        it = m_thumbs.emplace(id, thumb).first;
    }
    if (it->second.isNull()) {
        m_photo->hide();
        return;
    }
    m_photo->setPixmap(it->second);
    m_photo->show();
}

bool SellScreen::confirm_photo(const Row& product) {
    const QByteArray& bytes = photo_bytes(product.integer("id"));
    QImage image;
    if (bytes.isEmpty() || !image.loadFromData(bytes))
        return true;  // nothing to compare against: the addition goes ahead as without photos
    const QString name = qs(product.text("name"));
    if (auto& answer = photo_confirm_answer())
        return answer(this, name);

    QDialog dlg(this);
    dlg.setObjectName("confirm_product");
    dlg.setWindowTitle("Confirm product");
    dlg.setModal(true);
    dlg.setStyleSheet("QDialog { background: white; }");
    auto* v = new QVBoxLayout(&dlg);
    const int screen_h = screen() ? screen()->availableGeometry().height() : 900;
    const int side = std::max(320, std::min(660, screen_h - 280));
    auto* pic = new QLabel(&dlg);
    pic->setAlignment(Qt::AlignCenter);
    pic->setPixmap(QPixmap::fromImage(image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    v->addWidget(pic);
    auto* n = label(&dlg, name, 17, true);
    n->setAlignment(Qt::AlignCenter);
    n->setWordWrap(true);
    v->addWidget(n);
    auto* price = label(&dlg, money_text(product.num("selling_price")), 16, true, "#0F6E56");
    price->setAlignment(Qt::AlignCenter);
    v->addWidget(price);
    auto* row = new QHBoxLayout;
    auto* yes = primary_button(&dlg, "✓  Correct item (Enter)");
    yes->setObjectName("confirm_yes");
    yes->setDefault(true);
    auto* no = new QPushButton("✗  Wrong item (Esc)", &dlg);
    no->setObjectName("confirm_no");
    connect(yes, &QPushButton::clicked, &dlg, &QDialog::accept);
    connect(no, &QPushButton::clicked, &dlg, &QDialog::reject);
    row->addWidget(yes);
    row->addWidget(no);
    v->addLayout(row);
    dlg.adjustSize();
    const QRect main = m_app.geometry();
    dlg.move(main.x() + (main.width() - dlg.width()) / 2, main.y() + main.height() / 3 - dlg.height() / 3);
    return dlg.exec() == QDialog::Accepted;
}

// ---- the cart -----------------------------------------------------------------------------------------

bool SellScreen::_cart_add(const Row& product, double qty) {
    if (!(qty > 0))
        return false;
    const std::int64_t id = product.integer("id");
    if (m_photo_confirm && !photo_bytes(id).isEmpty() && !confirm_photo(product))
        return false;
    auto& cart = m_app.cart;
    int existing = -1;
    for (std::size_t i = 0; i < cart.size(); ++i) {
        auto pid = json_number(cart[i].value("product_id", nlohmann::ordered_json()));
        if (pid && static_cast<std::int64_t>(*pid) == id) {
            existing = static_cast<int>(i);
            break;
        }
    }
    const std::string name = product.text("name");
    const bool service = product.text("kind") == "Service";
    if (!service) {
        const double held = existing >= 0 ? json_number(cart[existing]["qty"]).value_or(0) : 0;
        const double stock = product.num("stock_qty");
        if (held + qty > stock + 1e-9) {
            seams().warn(this, stock_warning(stock, product.text("unit"), name));
            return false;
        }
    }
    if (existing >= 0) {
        auto& line = cart[static_cast<std::size_t>(existing)];
        const double total_qty = json_number(line["qty"]).value_or(0) + qty;
        line["qty"] = total_qty;
        line["line_total"] = round2(json_number(line["unit_price"]).value_or(0) * total_qty);
    } else {
        CartLine l;
        l.product_id = id;
        l.product_name = name;
        l.unit = product.text("unit");
        l.qty = qty;
        l.unit_price = product.num("selling_price");
        l.discount_pct = 0.0;
        l.line_total = round2(l.unit_price * qty);
        l.vat_applicable = product.num("vat_applicable") != 0;
        l.drug_class = product.text("drug_class").empty() ? std::string("OTC") : product.text("drug_class");
        l.generic_name = product.text("generic_name");
        l.kind = service ? "Service" : "Product";
        cart.push_back(cart_line_to_json(l));
    }
    bool pharmacy = false;
    try {
        pharmacy = is_pharmacy();
    } catch (...) {
    }
    if (pharmacy) {
        const std::string generic = product.text("generic_name");
        const std::string dclass = product.text("drug_class");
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
    if (steward && m_panel)
        if (auto abx = steward_match(product))
            m_panel->show_antibiotic(id, qs(*abx));
    return true;
}

int SellScreen::selected_line() const {
    auto* item = m_cart->currentItem();
    if (!item || !item->isSelected())
        return -1;
    return m_cart->indexOfTopLevelItem(item);
}

void SellScreen::select_line(int index) {
    auto* item = m_cart->topLevelItem(index);
    if (!item) {
        m_cart->clearSelection();
        m_cart->setCurrentItem(nullptr);
        return;
    }
    m_cart->setCurrentItem(item);
    item->setSelected(true);
    m_cart->scrollToItem(item);
}

void SellScreen::_redraw_cart() {
    const int selected = selected_line();
    m_cart->clear();
    for (const auto& json : m_app.cart) {
        const CartLine line = cart_line_from_json(json);
        QString name = qs(line.product_name);
        if (line.kind == "Service" && !line.commissions.empty()) {
            QStringList splits;
            for (const auto& c : line.commissions) {
                char pct[64];
                std::snprintf(pct, sizeof pct, "%g", c.pct);
                splits << qs(c.staff) + " " + pct + "%";
            }
            name += "  · " + splits.join(" + ");
        }
        auto* item = tree_insert(m_cart, {name, qs(shortest_number(line.qty)), qs(whole_amount(line.unit_price)),
                                          qs(whole_amount(line.line_total))});
        item->setTextAlignment(1, Qt::AlignCenter);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    }
    const int n = m_cart->topLevelItemCount();
    if (selected >= 0 && selected < n)
        select_line(selected);
    else if (win_layout() && n > 0)
        select_line(n - 1);
    _pos_recalc();
}

PosTotals SellScreen::_pos_totals() {
    PosTotals t;
    const double rate = vat_rate();
    for (const auto& json : m_app.cart) {
        const CartLine line = cart_line_from_json(json);
        t.subtotal += line.line_total;
        if (line.vat_applicable)
            t.vat += line.line_total * rate / (1 + rate);  // contained in the price
    }
    // A negative discount would raise the price behind the cashier's back: it counts as none.
    t.discount = std::max(0.0, typed_number(m_discount->text()));
    t.total = std::max(0.0, t.subtotal - t.discount);
    if (t.discount > 0 && t.subtotal > 0)
        t.vat = round2(t.vat * t.total / t.subtotal);  // as the stored sale will carry it
    m_total->setText(money_text(t.total));
    QString memo = "Subtotal " + money_text(t.subtotal);
    if (t.discount > 0)
        memo += "   Discount -" + money_text(t.discount);
    if (t.vat > 0) {
        // The small nudge keeps 0.29 at 29 % instead of 28 % after binary rounding.
        const int pct = static_cast<int>(std::trunc(rate * 100 + 1e-9));
        memo += "   incl. VAT " + QString::number(pct) + "% " + money_text(t.vat);
    }
    m_memo->setText(memo);
    return t;
}

void SellScreen::_pos_recalc() {
    _pos_totals();
}

int SellScreen::target_line() const {
    const int selected = selected_line();
    if (selected >= 0)
        return selected;
    if (win_layout() && !m_app.cart.empty())
        return static_cast<int>(m_app.cart.size()) - 1;
    return -1;
}

void SellScreen::remove_line(int index) {
    auto& cart = m_app.cart;
    if (index < 0 || index >= static_cast<int>(cart.size()))
        return;
    if (auto pid = json_number(cart[static_cast<std::size_t>(index)].value("product_id", nlohmann::ordered_json())))
        m_app.steward_pending.erase(static_cast<std::int64_t>(*pid));
    cart.erase(cart.begin() + index);
    m_cart->clearSelection();
    m_cart->setCurrentItem(nullptr);
    _redraw_cart();
}

bool SellScreen::stock_refused(const nlohmann::ordered_json& line, double qty) {
    auto pid = json_number(line.value("product_id", nlohmann::ordered_json()));
    if (!pid)
        return false;
    std::optional<Row> p;
    try {
        p = q1("SELECT name, stock_qty, unit, kind FROM products WHERE id = ?", {static_cast<std::int64_t>(*pid)});
    } catch (const std::exception& e) {
        seams().error(this, e.what());
        return true;
    }
    if (!p || p->text("kind") == "Service")
        return false;
    const double stock = p->num("stock_qty");
    if (qty > stock + 1e-9) {
        seams().warn(this, stock_warning(stock, p->text("unit"), p->text("name")));
        return true;
    }
    return false;
}

void SellScreen::set_line_qty(int index, double qty) {
    auto& line = m_app.cart[static_cast<std::size_t>(index)];
    line["qty"] = qty;
    line["line_total"] = round2(json_number(line["unit_price"]).value_or(0) * qty);
    _redraw_cart();
    select_line(index);
}

void SellScreen::_cart_bump(int delta) {
    const int i = target_line();
    if (i < 0) {
        if (!m_app.cart.empty())
            seams().info(this, "Tap a line in the cart first, then use － / ＋.");
        return;
    }
    const auto& line = m_app.cart[static_cast<std::size_t>(i)];
    const double qty = json_number(line["qty"]).value_or(0) + delta;
    if (qty <= 0) {
        remove_line(i);
        return;
    }
    if (delta > 0 && stock_refused(line, qty))
        return;
    set_line_qty(i, qty);
}

void SellScreen::_cart_edit_qty() {
    const int i = target_line();
    if (i < 0)
        return;
    const QString name = qs(json_text(m_app.cart[static_cast<std::size_t>(i)]["product_name"]));
    double qty = 0;
    for (;;) {
        auto answer = seams().ask_text(this, "Quantity", QString("Quantity for %1:").arg(name), false);
        if (!answer)
            return;
        auto n = parse_number(answer->trimmed().toStdString());
        if (n && std::isfinite(*n) && *n >= 0) {
            qty = *n;
            break;
        }
        seams().warn(this, "Type a quantity of 0 or more.");
    }
    if (i >= static_cast<int>(m_app.cart.size()))
        return;
    if (qty == 0) {
        remove_line(i);
        return;
    }
    if (stock_refused(m_app.cart[static_cast<std::size_t>(i)], qty))
        return;
    set_line_qty(i, qty);
}

void SellScreen::_void_line() {
    const int i = selected_line();
    if (i >= 0)
        remove_line(i);
}

void SellScreen::_clear_cart() {
    m_app.cart.clear();
    m_app.steward_pending.clear();
    if (m_panel)
        m_panel->reset();
    _redraw_cart();
}

// ---- held sales ---------------------------------------------------------------------------------------

void SellScreen::refresh_held() {
    m_held->clear();
    for (const auto& h : m_app.held_sales) {
        QString text = qs(json_text(h.value("label", nlohmann::ordered_json())));
        const QString customer = qs(json_text(h.value("customer", nlohmann::ordered_json())));
        if (!customer.isEmpty() && customer != "Walk-in")
            text += " · " + customer;
        m_held->addItem(text);
    }
    m_held->setCurrentIndex(m_held->count() - 1);
}

void SellScreen::_pos_park() {
    if (m_app.cart.empty())
        return;
    QString customer = m_customer->text().trimmed();
    if (customer.isEmpty())
        customer = "Walk-in";
    const std::string now = now_iso();
    const QString label_text = qs(now.size() >= 16 ? now.substr(11, 5) : std::string()) + " · " +
                               QString::number(m_app.cart.size()) + " item(s)";
    nlohmann::ordered_json held;
    held["customer"] = customer.toStdString();
    held["cart"] = nlohmann::ordered_json::array();
    for (const auto& line : m_app.cart)
        held["cart"].push_back(line);
    held["label"] = label_text.toStdString();
    m_app.held_sales.push_back(std::move(held));
    m_app.cart.clear();
    _redraw_cart();
    refresh_held();
}

void SellScreen::_pos_resume_sale() {
    const int chosen = m_held->currentIndex();
    if (chosen < 0 || chosen >= static_cast<int>(m_app.held_sales.size()))
        return;
    if (!m_app.cart.empty())
        _pos_park();  // appended after the chosen one, so its place does not move
    nlohmann::ordered_json held = m_app.held_sales[static_cast<std::size_t>(chosen)];
    m_app.held_sales.erase(m_app.held_sales.begin() + chosen);
    m_app.cart.clear();
    const auto& lines = held["cart"];
    if (lines.is_array())
        for (const auto& line : lines)
            if (line.is_object())
                m_app.cart.push_back(line);
    m_customer->setText(qs(json_text(held.value("customer", nlohmann::ordered_json()))));
    _redraw_cart();
    refresh_held();
}

// ---- keys and payment ---------------------------------------------------------------------------------

void SellScreen::_fkey(int index) {
    if (QApplication::activeModalWidget() || !on_screen())
        return;
    switch (index) {
        case 0:
            m_scan->setFocus();
            break;
        case 1:
            _cart_edit_qty();
            break;
        case 2:
            _void_line();
            break;
        case 3:
            m_discount->setFocus();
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
    const QString code = m_scan->text().trimmed();
    m_scan->clear();
    if (code.isEmpty())
        return;
    m_wedge.note_scan_box_scan();
    _handle_scan(code);
}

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
    m_scan->setFocus();
}

void SellScreen::_scan_unknown(const QString& code) {
    set_hint(QString("⚠️ Barcode '%1' isn't linked to any product yet.").arg(code));
    if (!seams().ask_yes_no(this, "No product carries the barcode:\n\n    " + code +
                                      "\n\nLink it to a product now? (Pick the item, and every future scan of this "
                                      "packet rings it up.)"))
        return;
    auto* dlg = new LinkBarcodeDialog(*this, code);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->show();
}

}  // namespace tarvelo::ui
