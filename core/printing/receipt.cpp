/*
 * Builds sales receipts as fixed-width text and saves them as files. A new sale arrives as a cart
 * with its figures and a reprint is looked up in the database by its reference; both fill one
 * ReceiptParts, which lay_out turns into header, boxed item table, totals and footer, so the two
 * kinds share one layout. Width is counted in characters rather than bytes, because the
 * box-drawing characters take several bytes each in UTF-8. Paper width, style, footer and company
 * details come from the settings while a receipt is being built, and nothing is kept here between
 * calls.
 */
#include "printing/receipt.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/rounding.h"
#include "foundation/settings.h"
#include "foundation/trades.h"
#include "printing/text_cells.h"
#include "selling/money.h"

namespace tarvelo {

namespace {

// One character each but several bytes, so a rule has to be made with repeat(); the count-and-char
// constructor of std::string cannot hold them.
constexpr std::string_view HLINE = "─";
constexpr std::string_view DLINE = "═";
constexpr std::string_view CREDIT_PREFIX = "Powered by";
constexpr std::string_view CREDIT_NAME = "Tarvelo Business Manager";
constexpr std::string_view DEFAULT_FOOTER = "Thank you!";

// A zero or negative count gives an empty string, so the W - 2 of the box rules needs no check of
// its own.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out.append(piece);
    return out;
}

// Clamping comes before the cast: a negative int turned straight into size_t would become a huge
// width.
std::size_t width_of(int w) {
    return static_cast<std::size_t>(std::max(w, 0));
}

// Newlines go between lines only, so the text does not end in one.
std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out.push_back('\n');
        out.append(lines[i]);
    }
    return out;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& lines) {
    to.insert(to.end(), lines.begin(), lines.end());
}

// The parts in which a new receipt and a reprint differ; the layout around them is the same.
struct ReceiptParts {
    // Stays empty on a new receipt, and _receipt_header then leaves the title line out.
    std::string title;
    std::string ref;
    std::string date;
    std::string served_by;
    std::string customer;
    std::vector<ReceiptItem> items;
    // Gives the lines printed under an item. Left empty for a trade other than a pharmacy, which
    // makes _receipt_table skip that step.
    ReceiptExtras extras;
    double subtotal = 0;
    double discount = 0;
    double vat = 0;
    std::string vat_label;
    double total = 0;
    std::string method;
    double paid = 0;
    std::optional<std::string> momo_line;
    double change = 0;
    std::optional<std::pair<std::string, double>> balance_line;
    std::string rx_presc;
    std::string rx_no;
    // A view, so it must point at text that outlives the layout; both builders assign constants.
    std::string_view rx_rule;
    bool voided = false;
};

// Reads the paper width once and hands the same W to each part, so that header, box and footer
// agree.
std::string lay_out(const ReceiptParts& p) {
    const int W = _receipt_width();
    const std::size_t w = width_of(W);
    const bool pharmacy = is_pharmacy();

    std::vector<std::string> lines = _receipt_header(W, p.title);
    // The particulars are neither wrapped nor cut: a long customer name simply runs on.
    lines.push_back("Receipt: " + p.ref);
    lines.push_back("Date: " + p.date);
    lines.push_back(std::string(pharmacy ? "Dispensed by" : "Cashier") + ": " + p.served_by);
    lines.push_back("Customer: " + p.customer);
    lines.emplace_back();

    append(lines, _receipt_table(W, p.items, pharmacy ? p.extras : nullptr));
    append(lines, _receipt_total_line(W, "Subtotal", whole_amount(p.subtotal)));
    // Discount and VAT appear only when above zero. The discount is held as a positive amount and
    // gets its minus sign here.
    if (p.discount > 0)
        append(lines, _receipt_total_line(W, "Discount", "-" + whole_amount(p.discount)));
    if (p.vat > 0)
        append(lines, _receipt_total_line(W, p.vat_label, whole_amount(p.vat)));
    lines.push_back(_bx_dbl(W));
    lines.push_back(rtrim(center_text("TOTAL " + money(p.total), w)));
    lines.push_back(_bx_dbl(W));
    append(lines, _receipt_total_line(W, "Paid (" + p.method + ")", money(p.paid)));
    // Goes through _bx and not _receipt_total_line, so a long provider and reference are cut at
    // the box edge instead of wrapped.
    if (p.momo_line)
        lines.push_back(_bx(W, *p.momo_line));
    append(lines, _receipt_total_line(W, "Change", money(p.change)));
    if (p.balance_line)
        append(lines, _receipt_total_line(W, p.balance_line->first, money(p.balance_line->second)));
    lines.push_back(_bx_bot(W));
    lines.emplace_back();

    // One of the two is enough to print both lines; the other then shows "-".
    if (!p.rx_presc.empty() || !p.rx_no.empty()) {
        lines.push_back(take_chars("Prescriber: " + (p.rx_presc.empty() ? "-" : p.rx_presc), w));
        lines.push_back(take_chars("Rx no.: " + (p.rx_no.empty() ? "-" : p.rx_no), w));
        lines.push_back(repeat(p.rx_rule, W));
    }
    if (p.voided) {
        lines.push_back(center_text("*** VOIDED ***", w));
        lines.push_back(repeat(DLINE, W));
    }

    // Cut before centring, so a long footer takes one line of at most w characters.
    lines.push_back(center_text(take_chars(get_setting("receipt_footer", DEFAULT_FOOTER), w), w));
    append(lines, _powered_by(W));
    for (int i = 0; i < 5; ++i)
        lines.emplace_back(" ");  // paper feed past the tear bar
    // Style is applied last, to the finished text, so everything above can use the box characters
    // whatever the setting says.
    return _apply_style(join_lines(lines));
}

// Generic name and strength in brackets, when they say more than the product name does.
std::vector<std::string> generic_extra(const ReceiptItem& item, const std::map<std::int64_t, PharmInfo>& info) {
    // A line typed in without a product has nothing to look up. A product missing from the map is
    // treated the same way.
    if (!item.product_id)
        return {};
    auto found = info.find(*item.product_id);
    if (found == info.end())
        return {};
    std::string joined;
    for (const auto& part : {trim(found->second.generic_name), trim(found->second.strength)}) {
        if (part.empty())
            continue;
        if (!joined.empty())
            joined.push_back(' ');
        joined.append(part);
    }
    // Compared without regard to ASCII case: for a product named "Paracetamol 500mg", generic
    // "paracetamol" with strength "500mg" joins to the same words and adds no line.
    if (joined.empty() || lower_ascii(joined) == lower_ascii(trim(item.product_name)))
        return {};
    return {"  (" + joined + ")"};
}

// A figure right-aligned in its column. One that fills the column or runs past it gets a space in front, so
// that quantity 1 and price 150,000 never print as "1150,000".
std::string figure_column(const std::string& figure, std::size_t width) {
    return char_count(figure) >= width ? " " + figure : pad_left(figure, width);
}

// An extra line too long for the box is wrapped under its own indent instead of being cut, so a strength or an
// expiry date is never half printed.
std::vector<std::string> wrap_indented(const std::string& line, std::size_t width) {
    if (char_count(line) <= width)
        return {line};
    std::size_t indent = 0;
    while (indent < line.size() && line[indent] == ' ')
        ++indent;
    // Capped at half the width so that width - indent stays positive. Spaces beyond the cap are
    // dropped by _rwrap, which skips leading blanks.
    indent = std::min(indent, width / 2);
    std::vector<std::string> lines;
    for (const auto& piece : _rwrap(std::string_view(line).substr(indent), static_cast<int>(width - indent)))
        lines.push_back(std::string(indent, ' ') + piece);
    return lines;
}

// Items without a product id are left out; if none has one, _pharm_info returns an empty map
// without a query.
std::map<std::int64_t, PharmInfo> pharm_info_of(const std::vector<ReceiptItem>& items) {
    std::vector<std::int64_t> ids;
    for (const auto& item : items)
        if (item.product_id)
            ids.push_back(*item.product_id);
    return _pharm_info(ids);
}

// The whole-number VAT percentage of a fraction: 0.18 -> 18, 0.075 -> 7. Rounded to a millionth first so that a
// rate such as 0.29, which is 28.999999... percent in binary, still shows as 29.
long long vat_percent(double rate) {
    return static_cast<long long>(std::trunc(round_half_even(rate * 100, 6)));
}

}  // namespace

// Walks the text one character at a time, since a table entry may be several bytes long. A
// character without an entry is copied unchanged. It runs after the layout is measured, so a
// replacement that is not one character wide would shift the columns.
std::string receipt_ascii_fold(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        next_char(text, i);
        const std::string_view ch = text.substr(start, i - start);
        auto fold = std::find_if(std::begin(_RECEIPT_ASCII), std::end(_RECEIPT_ASCII),
                                 [&](const auto& pair) { return pair.first == ch; });
        out.append(fold == std::end(_RECEIPT_ASCII) ? ch : fold->second);
    }
    return out;
}

// Batch number and expiry date stay empty here; receipt_for_sale fills them from the stored sale
// items.
ReceiptItem receipt_item(const CartLine& line) {
    ReceiptItem item;
    item.product_id = line.product_id;
    item.product_name = line.product_name;
    item.qty = line.qty;
    item.unit_price = line.unit_price;
    item.line_total = line.line_total;
    return item;
}

// Takes the first run of digits in the setting and ignores the rest, so "-40.5 mm" reads as 40
// before the limits apply. A setting without digits, or one that cannot be read, gives the default
// width.
int _receipt_width() {
    std::string text;
    try {
        text = get_setting("receipt_width", "32");
    } catch (const std::exception&) {
        return RECEIPT_WIDTH_DEFAULT;
    }
    auto first = std::find_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (first == text.end())
        return RECEIPT_WIDTH_DEFAULT;
    long long value = 0;
    for (auto it = first; it != text.end() && *it >= '0' && *it <= '9'; ++it) {
        value = value * 10 + (*it - '0');
        // Stopping as soon as the limit is passed also keeps value from overflowing on a long
        // string of digits.
        if (value > RECEIPT_WIDTH_MAX)
            return RECEIPT_WIDTH_MAX;  // however many digits follow
    }
    return static_cast<int>(std::clamp<long long>(value, RECEIPT_WIDTH_MIN, RECEIPT_WIDTH_MAX));
}

// Greedy word wrap that treats runs of blanks as one break. It returns at least one line, an empty
// one for blank text, and takes a width below 1 as 1, without which the splitting loop could not
// shorten a word.
std::vector<std::string> _rwrap(std::string_view text, int width) {
    const std::size_t w = width_of(std::max(width, 1));
    std::vector<std::string> lines;
    std::string current;
    std::size_t current_len = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank_char(text[i]))
            ++i;
        std::size_t end = i;
        while (end < text.size() && !is_blank_char(text[end]))
            ++end;
        if (end == i)
            break;
        std::string word(text.substr(i, end - i));
        i = end;
        std::size_t len = char_count(word);
        // A word wider than the line ends the current line and is split into full-width pieces. At
        // width 5, "ab abcdefg" gives "ab", "abcde" and "fg". The rest is never empty, because the
        // loop runs only while len is greater than w.
        while (len > w) {
            if (!current.empty()) {
                lines.push_back(current);
                current.clear();
                current_len = 0;
            }
            lines.push_back(take_chars(word, w));
            word = drop_chars(word, w);
            len -= w;
        }
        if (current.empty()) {
            current = word;
            current_len = len;
        } else if (current_len + 1 + len <= w) {
            current += " " + word;
            current_len += 1 + len;
        } else {
            lines.push_back(current);
            current = word;
            current_len = len;
        }
    }
    if (!current.empty() || lines.empty())
        lines.push_back(current);
    return lines;
}

// The business name comes first and is always present, even if blank; the contact lines and the
// tax identity are left out when their settings are blank.
std::vector<std::string> company_heading_lines() {
    std::vector<std::string> lines{get_setting("company_name", "Business")};
    const std::pair<const char*, const char*> contact[] = {
        {"company_address", ""}, {"company_pobox", "P.O. Box "}, {"company_phone", "Tel: "}, {"company_email", ""}};
    for (const auto& [key, prefix] : contact) {
        const std::string value = trim(get_setting(key, ""));
        if (value.empty())
            continue;
        std::string shown = prefix;
        // "P.O. Box 77", "PO 77" or "Box 77" typed in full must not read "P.O. Box P.O. Box 77".
        if (!shown.empty() &&
            (starts_with_ci(value, "p.o") || starts_with_ci(value, "po ") || starts_with_ci(value, "box ")))
            shown.clear();
        lines.push_back(shown + value);
    }
    const std::string tin = trim(get_setting("company_tin", ""));
    const std::string reg = trim(get_setting("company_reg_no", ""));
    std::string identity;
    if (!tin.empty())
        identity = "TIN: " + tin;
    // Both numbers share one line, two spaces apart; with only one set, that one stands alone.
    if (!reg.empty())
        identity += (identity.empty() ? "" : "  ") + std::string("Reg: ") + reg;
    if (!identity.empty())
        lines.push_back(identity);
    return lines;
}

// Heading lines are wrapped to the paper width before centring, while the title is centred as it
// is and so has to be short enough to fit.
std::vector<std::string> _receipt_header(int W, std::string_view title) {
    const std::size_t w = width_of(W);
    std::vector<std::string> lines;
    const auto centred = [&](const std::string& text) {
        for (const auto& line : _rwrap(text, W))
            lines.push_back(center_text(line, w));
    };
    for (const auto& line : company_heading_lines())
        centred(line);

    lines.emplace_back();
    lines.push_back(repeat(DLINE, W));
    lines.emplace_back();
    if (!title.empty())
        lines.push_back(center_text(title, w));
    return lines;
}

std::map<std::int64_t, PharmInfo> _pharm_info(const std::vector<std::int64_t>& product_ids) {
    std::map<std::int64_t, PharmInfo> info;
    // The set drops repeats, so a product sold on two lines is asked for once.
    const std::set<std::int64_t> unique(product_ids.begin(), product_ids.end());
    if (unique.empty())
        return info;
    // One query for the whole receipt; only the count of placeholders comes from the input.
    std::string sql = "SELECT id, generic_name, strength, drug_class FROM products WHERE id IN (";
    Params params;
    for (auto id : unique) {
        // Whether params is empty tells the first placeholder from the later ones, so this must
        // run before the id is added: three ids give "?, ?, ?".
        sql += params.empty() ? "?" : ", ?";
        params.emplace_back(id);
    }
    sql += ")";
    // Ids without a products row are simply absent from the map, so callers must use find and not
    // assume an entry.
    for (const auto& row : q(sql, params))
        info[row.integer("id")] = {row.text("generic_name"), row.text("strength"), row.text("drug_class")};
    return info;
}

// The two corner characters account for the 2 taken off W, which makes each rule exactly W
// characters long.
std::string _bx_top(int W) {
    return "┌" + repeat(HLINE, W - 2) + "┐";
}
std::string _bx_bot(int W) {
    return "└" + repeat(HLINE, W - 2) + "┘";
}
std::string _bx_div(int W) {
    return "├" + repeat(HLINE, W - 2) + "┤";
}
std::string _bx_dbl(int W) {
    return "╞" + repeat(DLINE, W - 2) + "╡";
}
// A border and a space on each side take 4 characters. The text is cut or padded to the remaining
// W - 4, so callers wrap beforehand whatever must not be lost.
std::string _bx(int W, std::string_view text) {
    const std::size_t iw = width_of(W - 4);
    return "│ " + pad_right(take_chars(text, iw), iw) + " │";
}

std::vector<std::string> _receipt_table(int W, const std::vector<ReceiptItem>& rows, const ReceiptExtras& extras) {
    const std::size_t iw = width_of(W - 4);
    const std::size_t qw = 4;
    const std::size_t pw = W >= 40 ? 9 : 7;
    const std::size_t aw = W >= 40 ? 10 : 8;
    // The name column takes what the figures leave: at W = 32 that is 28 - 4 - 7 - 8 = 9, at W =
    // 40 it is 36 - 4 - 9 - 10 = 13. The arithmetic is unsigned, so W must be at least 23 or the
    // result wraps round to a huge number.
    const std::size_t nw = iw - qw - pw - aw;

    std::vector<std::string> lines;
    lines.push_back(_bx_top(W));
    lines.push_back(
        _bx(W, pad_right("ITEM", nw) + pad_left("QTY", qw) + pad_left("PRICE", pw) + pad_left("AMOUNT", aw)));
    lines.push_back(_bx_dbl(W));
    for (const auto& row : rows) {
        const std::string name = trim(row.product_name);
        // An overlong figure is printed whole and pushes the name off the line rather than being cut.
        const std::string numbers = pad_left(shortest_number(row.qty), qw) +
                                    figure_column(whole_amount(row.unit_price), pw) +
                                    figure_column(whole_amount(row.line_total), aw);
        const std::size_t numbers_len = char_count(numbers);
        const std::size_t name_width = numbers_len < iw ? iw - numbers_len : 0;
        // Strictly less, so at least one space parts the name from the quantity. At W = 32,
        // quantity 2, price 1,500 and amount 3,000 take 19 characters, which leaves 9; a name of
        // up to 8 shares the row and a longer one goes above its figures.
        if (char_count(name) < name_width) {
            lines.push_back(_bx(W, pad_right(name, name_width) + numbers));
        } else {
            for (const auto& piece : _rwrap(name, W - 4))
                lines.push_back(_bx(W, piece));
            lines.push_back(_bx(W, pad_left(numbers, iw)));
        }
        if (extras)
            for (const auto& extra : extras(row))
                for (const auto& piece : wrap_indented(extra, iw))
                    lines.push_back(_bx(W, piece));
    }
    lines.push_back(_bx_div(W));
    return lines;
}

// Puts label and value on one row when they fit, otherwise the wrapped label first and the value
// right-aligned below. At W = 32 a value of up to 10 characters leaves 17 for the label, so the 18
// of "Balance on account" move to a row of their own; at W = 36 they fit in 19.
std::vector<std::string> _receipt_total_line(int W, std::string_view label, std::string_view value) {
    const std::size_t iw = width_of(W - 4);
    const std::size_t rw = W >= 36 ? 12 : 10;
    const std::size_t vw = std::max(rw, char_count(value));
    // Testing iw > vw first keeps the unsigned subtraction from wrapping when the value fills the
    // box.
    const std::size_t lw = iw > vw ? iw - vw - 1 : 0;
    if (iw > vw && char_count(label) <= lw)
        return {_bx(W, pad_right(label, lw) + " " + pad_left(value, vw))};
    std::vector<std::string> lines;
    for (const auto& piece : _rwrap(label, W - 4))
        lines.push_back(_bx(W, piece));
    lines.push_back(_bx(W, pad_left(value, iw)));
    return lines;
}

std::string build_receipt_text(const std::string& ref, const std::vector<CartLine>& cart, double subtotal,
                               double vat_amount, double total, double order_disc, const std::string& method,
                               double paid, double change, const std::string& customer_name,
                               const std::string& served_by, double balance, const std::string& rx_presc,
                               const std::string& rx_no, const std::string& momo_provider,
                               const std::string& momo_ref) {
    ReceiptParts p;
    p.ref = ref;
    // Sixteen characters keep date, hour and minute; the seconds are dropped.
    std::string moment = now_iso().substr(0, 16);
    std::replace(moment.begin(), moment.end(), 'T', ' ');
    p.date = moment;
    p.served_by = served_by.empty() ? "-" : served_by;
    p.customer = customer_name;
    for (const auto& line : cart)
        p.items.push_back(receipt_item(line));
    if (is_pharmacy()) {
        // The callback shares ownership of the map, so it stays valid after this block and copying
        // the callback does not copy the product details.
        auto info = std::make_shared<std::map<std::int64_t, PharmInfo>>(pharm_info_of(p.items));
        p.extras = [info](const ReceiptItem& item) { return generic_extra(item, *info); };
    }
    p.subtotal = subtotal;
    p.discount = order_disc;
    p.vat = vat_amount;
    // Used for the label only; the VAT amount is printed as the caller passed it. Text that is not
    // a number falls back to 0.18, shown as 18%.
    const double rate = parse_number(get_setting("vat_rate", "0.18")).value_or(0.18);
    p.vat_label = "incl. VAT " + std::to_string(vat_percent(rate)) + "%";
    p.total = total;
    p.method = method;
    p.paid = paid;
    if (!momo_provider.empty() || !momo_ref.empty())
        p.momo_line =
            (momo_provider.empty() ? "Mobile Money" : momo_provider) + " ref: " + (momo_ref.empty() ? "-" : momo_ref);
    p.change = change;
    if (balance > 0)
        p.balance_line = std::pair<std::string, double>("Balance on account", balance);
    p.rx_presc = rx_presc;
    p.rx_no = rx_no;
    p.rx_rule = DLINE;
    return lay_out(p);
}

std::optional<std::string> receipt_for_sale(const std::string& sale_ref) {
    // Should several sales carry the same reference, the one with the lowest id is printed.
    const auto sale = q1("SELECT * FROM sales WHERE sale_ref = ? ORDER BY id LIMIT 1", {sale_ref});
    if (!sale)
        return std::nullopt;
    // A column absent from the row reads as empty text or zero instead of being asked for.
    const auto text_of = [&](std::string_view column) { return sale->has(column) ? sale->text(column) : ""; };
    const auto num_of = [&](std::string_view column) { return sale->has(column) ? sale->num(column) : 0.0; };

    ReceiptParts p;
    p.title = "** REPRINT **";
    p.ref = sale->text("sale_ref");
    p.date = text_of("sale_date");
    p.served_by = !text_of("served_by").empty() ? text_of("served_by")
                  : !text_of("staff").empty()   ? text_of("staff")
                                                : "-";
    p.customer = text_of("customer_name").empty() ? "Walk-in" : text_of("customer_name");
    // Names, quantities and prices come from the stored sale items, so later changes to a product
    // do not alter them. The generic name and strength fetched below are read from products as it
    // stands now.
    for (const auto& row :
         q("SELECT product_id, product_name, qty, unit_price, line_total, batch_no, expiry_date FROM sale_items "
           "WHERE sale_id = ? ORDER BY id",
           {sale->integer("id")})) {
        ReceiptItem item;
        if (auto id = row["product_id"].number())
            item.product_id = static_cast<std::int64_t>(*id);
        item.product_name = row.text("product_name");
        item.qty = row.num("qty");
        item.unit_price = row.num("unit_price");
        item.line_total = row.num("line_total");
        item.batch_no = row.text("batch_no");
        item.expiry_date = row.text("expiry_date");
        p.items.push_back(std::move(item));
    }
    if (is_pharmacy()) {
        auto info = std::make_shared<std::map<std::int64_t, PharmInfo>>(pharm_info_of(p.items));
        // Same inner width as _bx, needed here to decide whether batch and expiry share a line.
        const int iw = _receipt_width() - 4;
        p.extras = [info, iw](const ReceiptItem& item) {
            auto lines = generic_extra(item, *info);
            if (!item.batch_no.empty()) {
                std::string batch = "  batch " + item.batch_no;
                const std::string expiry = item.expiry_date.empty() ? "" : "exp " + take_chars(item.expiry_date, 10);
                // On narrow paper the expiry date goes on a line of its own rather than losing its day.
                if (expiry.empty() || char_count(batch) + 1 + char_count(expiry) <= width_of(iw)) {
                    lines.push_back(expiry.empty() ? batch : batch + " " + expiry);
                } else {
                    lines.push_back(batch);
                    lines.push_back("  " + expiry);
                }
            }
            return lines;
        };
    }
    p.subtotal = num_of("subtotal");
    p.discount = num_of("discount");
    p.vat = num_of("vat");
    // No percentage, unlike a new receipt: vat_rate holds the present rate, which need not be the
    // one this sale was charged at.
    p.vat_label = "incl. VAT";
    p.total = num_of("total");
    p.method = text_of("payment_method").empty() ? "-" : text_of("payment_method");
    p.paid = num_of("paid_amount");
    if (!text_of("momo_ref").empty())
        p.momo_line = (text_of("momo_provider").empty() ? "Mobile Money" : text_of("momo_provider")) +
                      " ref: " + text_of("momo_ref");
    p.change = num_of("change_given");
    // Worked out from the stored figures: a total of 10,000 with 4,000 paid shows 6,000. The
    // status alone decides, so a credit sale prints this line even at zero.
    if (text_of("status") == "Credit")
        p.balance_line = std::pair<std::string, double>("BALANCE OWED", p.total - p.paid);
    p.rx_presc = text_of("prescriber_name");
    p.rx_no = text_of("prescription_no");
    p.rx_rule = "=";
    p.voided = num_of("voided") != 0;
    return lay_out(p);
}

// Any setting that begins with "plain", in either case, selects ASCII; every other value keeps the
// box characters.
std::string _apply_style(std::string_view text) {
    if (starts_with_ci(trim(get_setting("receipt_style", "fancy")), "plain"))
        return receipt_ascii_fold(text);
    return std::string(text);
}

// A setting that cannot be read gives the default footer instead of an exception. The text is
// trimmed but not fitted to the paper.
std::string _FOOT_TXT() {
    try {
        return trim(get_setting("receipt_footer", DEFAULT_FOOTER));
    } catch (const std::exception&) {
        return std::string(DEFAULT_FOOTER);
    }
}

std::vector<std::string> _powered_by(int W) {
    const std::size_t w = width_of(W);
    const std::string one_line = std::string(CREDIT_PREFIX) + " " + std::string(CREDIT_NAME);
    // The credit on one line is 35 characters, so 32-character paper gets it on two. Both forms
    // begin with a blank line.
    if (w >= char_count(one_line))
        return {"", center_text(one_line, w)};
    return {"", center_text(CREDIT_PREFIX, w), center_text(CREDIT_NAME, w)};
}

// Creates the folder when needed and replaces a file of the same name. Without a reference the
// current time, to the second, becomes the name.
std::filesystem::path save_receipt_file(const std::string& text, const std::string& ref) {
    const std::filesystem::path folder = data_dir() / "receipts";
    std::filesystem::create_directories(folder);
    std::string name = ref;
    if (name.empty()) {
        name = now_iso();  // YYYY-MM-DDTHH:MM:SS -> YYYYmmdd_HHMMSS
        std::erase_if(name, [](char c) { return c == '-' || c == ':'; });
        std::replace(name.begin(), name.end(), 'T', '_');
    }
    // A reference comes from the database or a peer: whatever it holds, the file stays in the receipts folder.
    const std::filesystem::path path = folder / (safe_file_name(name) + ".txt");
    // Binary mode keeps the line ends as plain "\n" on Windows too.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the check, because buffered text may reach the disk only now and a full disk
    // would otherwise go unnoticed.
    out.close();
    if (!out)
        throw std::runtime_error("Could not write the receipt file " + path.string());
    return path;
}

}  // namespace tarvelo
