#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/value.h"

namespace tarvelo {

// An invoice paid in full leaves no more than this owing; a payment may exceed what is owed by as much.
inline constexpr double INVOICE_TOLERANCE = 0.005;

// An invoice as the invoices tab raises it: for a stored customer, priced before VAT.
struct NewInvoice {
    std::string number;
    std::string customer_name;
    std::string issue_date;  // YYYY-MM-DD as typed
    std::string due_date;
    double subtotal = 0;
    bool add_vat = true;
    std::string notes;  // the details line, printed as the invoice's description
};

// Stores the invoice unpaid and returns its id. Refused (UserError), in this order: a customer that is not
// stored, a subtotal of 0 or less, an empty number, a number already used, a date that is not a real
// YYYY-MM-DD day. The number test and the insert are one step, so two tills never store the same number.
// On a network client the main till does it.
std::int64_t create_invoice(const NewInvoice& invoice);

// A payment on an invoice: (true, "UGX 50,000 received on INV-1 - Partial.") or (false, why); nothing is
// written when it is refused. Never takes an invoice past its total, whatever other tills pay meanwhile.
std::pair<bool, std::string> record_invoice_payment(std::int64_t invoice_id, double amount,
                                                    const std::string& method = "Cash",
                                                    const std::string& pay_date = "", const std::string& user = "");

struct InvoiceStats {
    std::int64_t sent = 0;  // invoices raised
    double billed = 0;      // sum of totals
    double received = 0;    // sum of amounts paid
    std::int64_t paid_n = 0;
    std::int64_t open_n = 0;
    double pending = 0;  // still owed, never below 0 per invoice
};
InvoiceStats invoice_stats();

// Every invoice, newest first: id, number, customer_name, issue_date, due_date, total, paid_amount, status.
std::vector<Row> list_invoices();

// The invoice 42 characters wide, for thermal printers and messages; nothing for a missing invoice.
std::optional<std::string> invoice_text(std::int64_t invoice_id);
// The A4 page in the lettered sections of the revenue authority's e-invoice; nothing for a missing invoice.
std::optional<std::string> invoice_html(std::int64_t invoice_id);

// The forms a client till's request arrives in.
nlohmann::json create_invoice_json(const nlohmann::json& args);
nlohmann::json record_invoice_payment_json(const nlohmann::json& args);

}  // namespace tarvelo
