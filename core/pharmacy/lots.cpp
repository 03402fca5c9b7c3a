/*
 * Reads the pharmacy's batches and its dispensing register, and writes off stock from a single
 * lot. Expiry is worked out from the date at each read by lot_expiry, not taken from a stored
 * status. A write-off on a client till is sent to the main till, where write_off_lot_json unpacks
 * the arguments and calls the same write_off_lot, which there changes the lot, the product's
 * count, the adjustments and the audit together. Both register readers share one SELECT and one
 * row mapping and differ in their filter and order.
 */
#include "pharmacy/lots.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/routing.h"
#include "foundation/text.h"
#include "foundation/users.h"
#include "inventory/iso_date.h"
#include "selling/call_args.h"
#include "selling/cart.h"
#include "selling/money.h"
#include "selling/stock.h"

namespace tarvelo {
namespace {

// The text must have passed is_iso_date already: the parts are cut out by position, and std::stoi
// throws on anything that does not start with a number.
std::chrono::sys_days day_of(std::string_view iso) {
    using namespace std::chrono;
    const auto num = [&](std::size_t at, std::size_t len) { return std::stoi(std::string(iso.substr(at, len))); };
    return sys_days{year_month_day{year{num(0, 4)}, month{static_cast<unsigned>(num(5, 2))},
                                   day{static_cast<unsigned>(num(8, 2))}}};
}

// These words travel to the main till, where write_off_lot_json compares them exactly, so both
// places must change together.
std::string_view reason_word(WriteOffReason reason) {
    return reason == WriteOffReason::Damaged ? "Damaged" : "Expired";
}

std::vector<RegisterLine> register_lines(const std::vector<Row>& rows) {
    std::vector<RegisterLine> out;
    out.reserve(rows.size());
    for (const auto& r : rows) {
        RegisterLine line;
        line.line_id = r.integer("id");
        line.day = r.text("sale_date").substr(0, 10);
        line.sale_ref = r.text("sale_ref");
        line.medicine = r.text("product_name");
        line.qty = r.num("qty");
        line.batch = r.text("batch_no");
        line.prescriber = r.text("prescriber_name");
        line.rx_no = r.text("prescription_no");
        line.served_by = r.text("served_by");
        line.voided = r.num("voided") != 0;
        out.push_back(std::move(line));
    }
    return out;
}

// Ends inside the WHERE clause with a space, so a caller can add either "AND ..." or "ORDER BY
// ..." directly. The class is read from the product as it stands now, so reclassifying a medicine
// also changes which past sales appear.
constexpr std::string_view REGISTER_SELECT =
    "SELECT si.id, s.sale_date, s.sale_ref, si.product_name, si.qty, si.batch_no, s.prescriber_name, "
    "s.prescription_no, s.served_by, COALESCE(s.voided, 0) AS voided "
    "FROM sale_items si JOIN sales s ON s.id = si.sale_id JOIN products p ON p.id = si.product_id "
    "WHERE p.drug_class IN ('POM', 'Controlled') ";

}  // namespace

LotExpiry lot_expiry(std::string_view expiry, std::string_view today) {
    const std::string day = trim(expiry).substr(0, 10);
    // An empty or impossible date on either side gives a result without a day count instead of an
    // error, so one mistyped batch cannot stop the whole list.
    if (!is_iso_date(day) || !is_iso_date(today))
        return {};
    // Whole calendar days. With today at 2024-05-01, an expiry of 2024-04-30 gives -1 and is
    // expired, 2024-05-01 gives 0 and is within 30, 2024-05-31 gives 30 and is still within 30,
    // and 2024-06-01 gives 31 and falls in the 90-day group.
    const int days = static_cast<int>((day_of(day) - day_of(today)).count());
    ExpiryStatus status = ExpiryStatus::Fine;
    if (days < 0)
        status = ExpiryStatus::Expired;
    else if (days <= 30)
        status = ExpiryStatus::Within30;
    else if (days <= 90)
        status = ExpiryStatus::Within90;
    return {days, status};
}

std::string_view expiry_status_label(ExpiryStatus status) {
    // There is no default case, so compilers that check enum switches can warn when a status is
    // added; NoDate leaves the switch for the dash below.
    switch (status) {
        case ExpiryStatus::Expired:
            return "⛔ Expired";
        case ExpiryStatus::Within30:
            return "🔴 ≤30d";
        case ExpiryStatus::Within90:
            return "🟡 ≤90d";
        case ExpiryStatus::Fine:
            return "🟢 OK";
        case ExpiryStatus::NoDate:
            break;
    }
    return "-";
}

// The same states in plain ASCII for the inspection pack, whose columns are lined up by character
// count in a monospace font.
std::string_view expiry_status_word(ExpiryStatus status) {
    switch (status) {
        case ExpiryStatus::Expired:
            return "EXPIRED";
        case ExpiryStatus::Within30:
            return "<=30d";
        case ExpiryStatus::Within90:
            return "<=90d";
        case ExpiryStatus::Fine:
            return "OK";
        case ExpiryStatus::NoDate:
            break;
    }
    return "no date";
}

std::vector<StockLot> stock_lots() {
    // Read once, so all lots are judged against the same day even if midnight passes during the
    // loop.
    const std::string today = today_iso();
    std::vector<StockLot> out;
    // The first sort key is 0 for a lot with a date and 1 for one without, which puts undated lots
    // last; the ISO dates then sort as text, and the id settles equal ones. Lots holding no more
    // than STOCK_DUST count as empty and are left out.
    for (const auto& r :
         q("SELECT b.id, b.product_id, COALESCE(p.name, '') AS name, b.batch_no, b.expiry_date, b.received_date, "
           "b.qty_remaining, b.cost_price FROM product_batches b LEFT JOIN products p ON p.id = b.product_id "
           "WHERE b.qty_remaining > ? "
           "ORDER BY TRIM(COALESCE(b.expiry_date, '')) = '', TRIM(COALESCE(b.expiry_date, '')), b.id",
           {STOCK_DUST})) {
        StockLot lot;
        lot.id = r.integer("id");
        lot.product_id = r.integer("product_id");
        lot.product_name = r.text("name");
        lot.batch_no = r.text("batch_no");
        lot.expiry = trim(r.text("expiry_date"));
        lot.received_date = r.text("received_date");
        lot.qty_remaining = r.num("qty_remaining");
        lot.cost_price = r.num("cost_price");
        lot.expiry_state = lot_expiry(lot.expiry, today);
        out.push_back(std::move(lot));
    }
    return out;
}

std::vector<std::pair<std::int64_t, std::string>> active_products_by_name() {
    std::vector<std::pair<std::int64_t, std::string>> out;
    // The id as second key keeps products of the same name in a fixed order from one call to the
    // next.
    for (const auto& r : q("SELECT id, name FROM products WHERE active = 1 ORDER BY name, id"))
        out.emplace_back(r.integer("id"), r.text("name"));
    return out;
}

std::optional<WriteOff> write_off_lot(std::int64_t lot_id, const std::string& username, WriteOffReason reason,
                                      std::optional<double> qty) {
    // Checked before the till's role is looked at, so a bad quantity is refused here without a
    // call to the main till. Written as !(x > 0) beside isfinite, the test refuses zero,
    // negatives, infinities and NaN; an absent quantity passes and means the whole lot.
    if (qty && (!std::isfinite(*qty) || !(*qty > 0)))
        throw UserError("Enter a quantity above 0 to write off.");
    if (qty && *qty >= MAX_AMOUNT)
        throw UserError("The quantity to write off is too large.");
    if (is_client()) {
        // The order of this array is the one write_off_lot_json reads by position: lot, user,
        // reason, quantity. A null quantity stands for the whole lot.
        const auto answer =
            call_main_till("write_off_lot", nlohmann::json::array({lot_id, username, std::string(reason_word(reason)),
                                                                   qty ? nlohmann::json(*qty) : nlohmann::json()}));
        // Null is how the main till reports that there is no such lot, matching the empty result
        // of a local call.
        if (answer.is_null())
            return std::nullopt;
        if (!answer.is_object())
            throw UserError("The main till answered the write-off in a form this till does not know.");
        WriteOff w;
        w.product_name = json_text(answer.value("product_name", nlohmann::json("")));
        w.qty = json_number(answer.value("qty", nlohmann::json(0))).value_or(0);
        w.adj_type = json_text(answer.value("adj_type", nlohmann::json("")));
        return w;
    }
    // Read and write under one lock and in one transaction: a sale taking from this lot at the same moment is
    // either counted before the lot is read or waits, so the count never loses or doubles the units.
    std::lock_guard lock(db_write_lock());
    std::optional<WriteOff> done;
    in_transaction([&] {
        const auto lot =
            q1("SELECT b.product_id, b.batch_no, b.qty_remaining, COALESCE(p.name, '') AS name "
               "FROM product_batches b LEFT JOIN products p ON p.id = b.product_id WHERE b.id = ?",
               {lot_id});
        // Leaves only the lambda: nothing has been written and done stays empty, so the caller
        // gets no result instead of an error.
        if (!lot)
            return;
        const double holds = lot->num("qty_remaining");
        const std::string lot_name = "Lot #" + std::to_string(lot_id);
        if (!(holds > STOCK_DUST))
            throw UserError(lot_name +
                            " holds no stock any more - it may just have been sold or written off at another till.");
        // The tolerance lets a rounded figure through: if the lot holds 4.9999999 and 5 is asked
        // for, the request is accepted and the minimum below takes 4.9999999. Like the check
        // before it, this throws before the first write.
        if (qty && *qty > holds + STOCK_DUST)
            throw UserError(lot_name + " holds only " + quantity_text(holds) + " - a write-off cannot take " +
                            quantity_text(*qty) + ".");
        const double take = std::min(qty.value_or(holds), holds);
        const std::int64_t product_id = lot->integer("product_id");
        const std::string adj_type(reason == WriteOffReason::Damaged ? DAMAGED_WRITE_OFF : EXPIRED_WRITE_OFF);
        // What is left within a millionth of zero is binary dust, stored as 0 as a sale leaves it. Both are
        // changes, never figures, so another till of the shop replaying the write-off after its own sales from
        // the lot ends with the same counts; the floor at 0 is worked out here, from the count on hand.
        ex("UPDATE product_batches SET qty_remaining = CASE WHEN ABS(qty_remaining - ?) <= ? THEN 0.0 "
           "ELSE qty_remaining - ? END WHERE id = ?",
           {take, STOCK_DUST, take, lot_id});
        const auto held = q1("SELECT COALESCE(stock_qty, 0) AS s FROM products WHERE id = ?", {product_id});
        const double on_hand = held ? held->num("s") : 0.0;
        // The product's count is lowered by no more than it shows. With 3 on hand and 5 taken it
        // drops by 3 to 0; with -2 on hand it drops by 0 and stays at -2. The lot itself still
        // loses the full 5.
        const double lowered = std::min(take, std::max(on_hand, 0.0));
        ex("UPDATE products SET stock_qty = CASE WHEN ABS(COALESCE(stock_qty, 0) - ?) <= ? THEN 0.0 "
           "ELSE COALESCE(stock_qty, 0) - ? END WHERE id = ?",
           {lowered, STOCK_DUST, lowered, product_id});
        // Stored as a negative change of the full quantity taken, even where the product's count
        // dropped by less. The inspection pack picks these rows by the "write-off" in adj_type and
        // prints the quantity without its sign.
        ex("INSERT INTO stock_adjustments (product_id, product_name, adj_date, adj_type, qty, notes, created_at) "
           "VALUES (?, ?, ?, ?, ?, ?, ?)",
           {product_id, lot->text("name"), today_iso(), adj_type, -take, lot_name + " written off", now_iso()});
        const std::string batch = trim(lot->text("batch_no"));
        log_audit(username, "Stock write-off",
                  lot->text("name") + ": " + quantity_text(take) + " from " + lot_name + " (batch " +
                      (batch.empty() ? std::string("-") : batch) + ") - " +
                      (reason == WriteOffReason::Damaged ? "damaged" : "expired"));
        // Set as the last step, so a result exists only when every write before it went through.
        done = WriteOff{lot->text("name"), take, adj_type};
    });
    return done;
}

// The main till's side of the call. A missing id or an unknown lot both answer null, and the three
// keys of the answer are the ones write_off_lot reads back on the client.
nlohmann::json write_off_lot_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "write_off_lot");
    call_args::require_count(args, 1, "write_off_lot");
    const auto id = call_args::id(args, 0);
    if (!id)
        return nullptr;
    // A missing reason counts as expired, but a word that is given must match exactly: "damaged"
    // in small letters is refused rather than booked as expired.
    const std::string word = call_args::text(args, 2, "Expired");
    WriteOffReason reason = WriteOffReason::Expired;
    if (word == "Damaged")
        reason = WriteOffReason::Damaged;
    else if (word != "Expired")
        throw UserError("A write-off is for expired or damaged stock, not '" + word + "'.");
    std::optional<double> qty;
    // Without a quantity qty stays empty, which write_off_lot takes as the whole lot; 0 would be
    // refused there.
    if (call_args::given(args, 3))
        qty = call_args::required_number(args, 3, "write_off_lot", "qty");
    const auto done = write_off_lot(*id, call_args::text(args, 1), reason, qty);
    if (!done)
        return nullptr;
    return {{"product_name", done->product_name}, {"qty", done->qty}, {"adj_type", done->adj_type}};
}

std::vector<RegisterLine> dispensing_register(int limit) {
    // Newest sale lines first, voided ones included; the voided field of each line tells them
    // apart, whereas the period's register leaves them out.
    return register_lines(q(std::string(REGISTER_SELECT) + "ORDER BY si.id DESC LIMIT ?", {limit}));
}

std::vector<RegisterLine> dispensing_register_in(const std::string& first, const std::string& last) {
    // The range on sale_date itself lets the period's sales be found by their index; the day test then holds
    // both ends exactly whether a sale carries its day alone or a moment.
    return register_lines(q(std::string(REGISTER_SELECT) +
                                "AND COALESCE(s.voided, 0) = 0 AND s.sale_date >= ? AND s.sale_date <= ? "
                                "AND substr(s.sale_date, 1, 10) BETWEEN ? AND ? ORDER BY s.sale_date, si.id",
                            {first, last + "~", first, last}));
}

}  // namespace tarvelo
