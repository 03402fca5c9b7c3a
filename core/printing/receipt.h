#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "selling/cart.h"

namespace tarvelo {

// The letterhead, particulars, boxed item table, boxed totals, footer and credit of a sale as fixed-width
// lines joined by a line feed (none after the last line). Widths count characters, not bytes.

inline constexpr int RECEIPT_WIDTH_DEFAULT = 32;
inline constexpr int RECEIPT_WIDTH_MIN = 24;
inline constexpr int RECEIPT_WIDTH_MAX = 64;

// Box-drawing characters and what they become on printers that cannot draw them.
inline constexpr std::pair<std::string_view, std::string_view> _RECEIPT_ASCII[] = {
    {"─", "-"}, {"│", "|"}, {"┌", "+"}, {"┐", "+"}, {"└", "+"}, {"┘", "+"},
    {"├", "+"}, {"┤", "+"}, {"╞", "+"}, {"╡", "+"}, {"═", "="},
};
// The fold itself; every other character is left as it is.
std::string receipt_ascii_fold(std::string_view text);

// One row of the item table: a cart line of a new sale, or a stored sale line of a reprint.
struct ReceiptItem {
    std::optional<std::int64_t> product_id;
    std::string product_name;
    double qty = 0;
    double unit_price = 0;
    double line_total = 0;
    std::string batch_no;     // stored lines only
    std::string expiry_date;  // stored lines only
};
ReceiptItem receipt_item(const CartLine& line);

struct PharmInfo {
    std::string generic_name;
    std::string strength;
    std::string drug_class;
};

// Characters per line: the first run of digits in `receipt_width` ("42 (80 mm paper)" gives 42), 32 when there
// is none or the setting cannot be read, clamped to 24..64.
int _receipt_width();
// Word wrap at `width` characters; a word longer than the width is cut into pieces. No words: one empty line.
std::vector<std::string> _rwrap(std::string_view text, int width);
// The business as every printed document heads it: name, contact lines, TIN and registration, unwrapped.
std::vector<std::string> company_heading_lines();
std::vector<std::string> _receipt_header(int W, std::string_view title = "");
// Generic name, strength and class of the given products, in one query.
std::map<std::int64_t, PharmInfo> _pharm_info(const std::vector<std::int64_t>& product_ids);

std::string _bx_top(int W);
std::string _bx_bot(int W);
std::string _bx_div(int W);
std::string _bx_dbl(int W);
std::string _bx(int W, std::string_view text);

using ReceiptExtras = std::function<std::vector<std::string>(const ReceiptItem&)>;
std::vector<std::string> _receipt_table(int W, const std::vector<ReceiptItem>& rows,
                                        const ReceiptExtras& extras = nullptr);
// A label with its value right-aligned, boxed; a label too long for the line goes on lines of its own.
std::vector<std::string> _receipt_total_line(int W, std::string_view label, std::string_view value);

// The receipt of a sale just completed. Amounts are in the business currency; `method` is the payment
// method's name; `balance` is what a credit sale leaves on account.
std::string build_receipt_text(const std::string& ref, const std::vector<CartLine>& cart, double subtotal,
                               double vat_amount, double total, double order_disc, const std::string& method,
                               double paid, double change, const std::string& customer_name,
                               const std::string& served_by, double balance = 0, const std::string& rx_presc = "",
                               const std::string& rx_no = "", const std::string& momo_provider = "",
                               const std::string& momo_ref = "");

// A stored sale laid out as a marked reprint with batch details; nothing when no sale has that reference.
std::optional<std::string> receipt_for_sale(const std::string& sale_ref);

// The ASCII fold when `receipt_style` begins with "plain" (any case), else the text unchanged.
std::string _apply_style(std::string_view text);
// The `receipt_footer` setting trimmed; "Thank you!" when it is absent or cannot be read.
std::string _FOOT_TXT();
std::vector<std::string> _powered_by(int W);

// Saves the text as receipts/<ref>.txt in the data folder (the current time when ref is empty) and returns the
// path. Characters that would lead out of that folder or are not allowed in file names become "-".
std::filesystem::path save_receipt_file(const std::string& text, const std::string& ref = "");

}  // namespace tarvelo
