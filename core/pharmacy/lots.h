#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvelo {

// The pharmacy's view of its stock lots: how close each is to expiry, writing a lot off, and the register of
// prescription-only and controlled medicines dispensed.

// Where a lot stands, from the days left (expiry minus today, whole days).
enum class ExpiryStatus {
    NoDate,    // no expiry, or one that is not a real day
    Expired,   // below 0
    Within30,  // 0 to 30
    Within90,  // 31 to 90
    Fine,      // more than 90
};

struct LotExpiry {
    std::optional<int> days_left;  // none without a readable date
    ExpiryStatus status = ExpiryStatus::NoDate;
};
// Reads the first ten characters of the expiry (blanks around it trimmed) against today "YYYY-MM-DD".
LotExpiry lot_expiry(std::string_view expiry, std::string_view today);

// "⛔ Expired", "🔴 ≤30d", "🟡 ≤90d", "🟢 OK", "-": as the Expiry & Batches tab shows it.
std::string_view expiry_status_label(ExpiryStatus status);
// "EXPIRED", "<=30d", "<=90d", "OK", "no date": as the inspection pack prints it.
std::string_view expiry_status_word(ExpiryStatus status);

struct StockLot {
    std::int64_t id = 0;
    std::int64_t product_id = 0;
    std::string product_name;
    std::string batch_no;
    std::string expiry;         // as stored, blanks trimmed; empty without one
    std::string received_date;  // as stored
    double qty_remaining = 0;
    double cost_price = 0;
    LotExpiry expiry_state;
    double value() const { return qty_remaining * cost_price; }
};
// Every lot still holding stock: lots with an expiry by that date (then by id), lots without one last.
std::vector<StockLot> stock_lots();

// The active products by name, for choosing what a delivery is: (id, name).
std::vector<std::pair<std::int64_t, std::string>> active_products_by_name();

// The two kinds of write-off and the movement type each writes.
inline constexpr std::string_view EXPIRED_WRITE_OFF = "Expired write-off";
inline constexpr std::string_view DAMAGED_WRITE_OFF = "Damaged / Write-off";

enum class WriteOffReason { Expired, Damaged };

struct WriteOff {
    std::string product_name;
    double qty = 0;  // units taken out of the lot
    std::string adj_type;
};

// Takes a lot out of stock: the whole of what it holds when qty is none, else that many units (a few broken
// bottles). The lot, the product's count (never below 0), the movement and the audit entry change together
// or not at all, under the write lock. Nothing for a lot that no longer exists. Throws UserError for a lot
// that holds nothing any more, a quantity that is not above 0, or more than the lot holds. Forwarded to the
// main till on a network client.
std::optional<WriteOff> write_off_lot(std::int64_t lot_id, const std::string& username,
                                      WriteOffReason reason = WriteOffReason::Expired,
                                      std::optional<double> qty = std::nullopt);

// The main till's side: [lot_id, username, reason ("Expired" or "Damaged"), qty or null]; null for a lot that
// no longer exists, else {product_name, qty, adj_type}.
nlohmann::json write_off_lot_json(const nlohmann::json& args);

// One dispensed line of a prescription-only or controlled medicine.
struct RegisterLine {
    std::int64_t line_id = 0;
    std::string day;  // the sale's day
    std::string sale_ref;
    std::string medicine;
    double qty = 0;
    std::string batch;  // the lots the line was taken from
    std::string prescriber;
    std::string rx_no;
    std::string served_by;
    bool voided = false;
};
// The newest `limit` lines (newest first) whose product is now "POM" or "Controlled", voided sales included.
std::vector<RegisterLine> dispensing_register(int limit = 1000);

// The lines of sales that were not voided, whose day lies in first..last (both included, compared as text),
// by day then line id.
std::vector<RegisterLine> dispensing_register_in(const std::string& first, const std::string& last);

}  // namespace tarvelo
