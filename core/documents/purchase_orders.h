#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/value.h"

namespace tarvelo {

// Terms printed when neither the order nor the setting po_terms gives any.
inline constexpr const char* PO_STANDARD_TERMS =
    "This order is not valid unless it is signed by an authorised person. Prices on this order are fixed and "
    "unalterable unless a replacement order is issued. Kindly notify us immediately if unable to complete the "
    "order by the required date.";

// One line of a new order. A quantity left out counts 1, a price left out 0.
struct PoItem {
    std::string description;
    std::optional<double> qty;
    std::string unit;
    std::optional<double> unit_price;
};

struct NewPurchaseOrder {
    std::string supplier_name;
    std::vector<PoItem> items;
    std::string po_date;  // YYYY-MM-DD; empty: today
    std::string delivery_point;
    std::string validity_date;  // YYYY-MM-DD or empty
    std::string invoicing_instructions;
    std::string terms;  // empty: po_terms, else the standard terms
    std::string prepared_by;
    std::string approved_by;
    std::string user;
    std::optional<bool> add_vat;     // not given: the setting vat_default_on
    std::optional<double> wht_rate;  // not given: the business's withholding rate
};

// The next free number: "PO-" + today as YYYYmmdd + "-" + the count of stored orders + 1, at least three
// digits (PO-20250131-007); counting on past a number some order already holds.
std::string next_po_number();

// Numbers and stores the order with its lines in one transaction and returns (id, number). Refused
// (UserError) without a supplier, without a line that has a description, with a quantity of 0 or less, or a
// date that is not a real YYYY-MM-DD day; nothing is written then. On a network client the main till does it.
std::pair<std::int64_t, std::string> create_purchase_order(const NewPurchaseOrder& order);

// Open, Received or Cancelled; anything else is refused. The last one set wins.
void set_po_status(std::int64_t po_id, const std::string& status, const std::string& user = "");

// Every order, newest first: id, number, supplier_name, po_date, total, vat, wht, net_payable, status.
std::vector<Row> po_list();
// An order's lines in the order they were added: id, description, qty, unit, unit_price, line_total.
std::vector<Row> po_lines(std::int64_t po_id);

struct PoStats {
    std::int64_t sent = 0;
    double value = 0;
    std::int64_t open_n = 0;
    double open_v = 0;
};
PoStats po_stats();

// The order 42 characters wide, and as an A4 page; nothing for a missing order. Both show the VAT, and the
// withholding tax when the business withholds, above and below the order's total.
std::optional<std::string> po_text(std::int64_t po_id);
std::optional<std::string> po_html(std::int64_t po_id);

// The forms a client till's request arrives in.
nlohmann::json create_purchase_order_json(const nlohmann::json& args);
nlohmann::json set_po_status_json(const nlohmann::json& args);

}  // namespace tarvelo
