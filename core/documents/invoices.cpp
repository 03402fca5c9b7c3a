/*
 * Raises invoices, takes payments against them, and renders them as 42-column text or as an HTML
 * page that opens the print dialogue on loading. An invoice starts Unpaid with nothing paid;
 * recorded payments add to paid_amount and move the status to Partial or Paid, and the statistics
 * and both renderings read those stored fields. A client till forwards creating and paying to the
 * main till; elsewhere they run under the write lock in one transaction. The _json functions
 * unpack the forwarded arrays, so their order must match the one sent.
 */
#include "documents/invoices.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "documents/amount_words.h"
#include "documents/customers.h"
#include "documents/doc_fields.h"
#include "documents/doc_html.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/rounding.h"
#include "foundation/routing.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "foundation/users.h"
#include "inventory/iso_date.h"
#include "printing/receipt.h"
#include "printing/text_cells.h"
#include "selling/call_args.h"
#include "selling/cart.h"
#include "selling/doc_totals.h"
#include "selling/money.h"

namespace tarvelo {
namespace {

// Width of the printed text in columns. The 26 and 16 of amount_line, and the two-space indent
// plus 40 characters of a details row, both add up to it and must change with it.
constexpr std::size_t W = 42;
// Absorbs the binary error of sums such as 118000 - 117999.995, so "0.005 or less" holds at exactly 0.005.
constexpr double EPS = 1e-9;

// Shared by the single lookup and the list, so both return the same columns. customer_id is left
// without a COALESCE because customer_of tests it for null.
constexpr const char* INVOICE_COLUMNS =
    "SELECT id, COALESCE(number, '') AS number, customer_id, COALESCE(customer_name, '') AS customer_name, "
    "COALESCE(issue_date, '') AS issue_date, COALESCE(due_date, '') AS due_date, "
    "COALESCE(subtotal, 0) * 1.0 AS subtotal, COALESCE(vat, 0) * 1.0 AS vat, COALESCE(total, 0) * 1.0 AS total, "
    "COALESCE(paid_amount, 0) * 1.0 AS paid_amount, COALESCE(status, '') AS status, COALESCE(notes, '') AS notes "
    "FROM invoices";

std::optional<Row> invoice_row(std::int64_t id) {
    return q1(std::string(INVOICE_COLUMNS) + " WHERE id = ?", {id});
}

// The customer record an invoice was raised for; nothing once the customer was deleted.
std::optional<Row> customer_of(const Row& invoice) {
    // An invoice without a customer id has no record to look up. The buyer's name does not depend
    // on this, as it is stored on the invoice itself.
    if (invoice["customer_id"].is_null())
        return std::nullopt;
    return q1(
        "SELECT COALESCE(phone, '') AS phone, COALESCE(email, '') AS email, COALESCE(tin, '') AS tin "
        "FROM customers WHERE id = ?",
        {invoice["customer_id"]});
}

std::string rule(char c) {
    return std::string(W, c);
}

// A label left in 26 columns and its value right in 16.
std::string amount_line(std::string_view label, std::string_view value) {
    return pad_right(label, 26) + pad_left(value, 16);
}

// Values from data on the page: escaped, and "-" when empty.
std::string shown(std::string_view value) {
    return value.empty() ? std::string("-") : html_escape(value);
}

// The value goes into the page as it stands, so a caller must first pass data through shown or
// html_escape. The key is not escaped either and has to be fixed text.
std::string kv(std::string_view key, std::string_view html_value) {
    return "<tr><td class='k'>" + std::string(key) + ":</td><td>" + std::string(html_value) + "</td></tr>";
}

// The standard-rated category names the rate in force, so a business outside Uganda does not print 18 %.
std::string tax_category(double vat) {
    // The stored VAT amount decides the category. Rounding to two places removes the noise of the
    // multiplication: 0.07 * 100 is 7.000000000000001 in binary and becomes 7. The letter must
    // stay in front, because invoice_html cuts off the first character for its item table.
    if (vat > 0)
        return "A: Standard (" + shortest_number(round_half_even(vat_rate() * 100, 2)) + "%)";
    return "C: VAT-Exempt (-)";
}

std::pair<bool, std::string> refused(std::string why) {
    return {false, std::move(why)};
}

}  // namespace

std::int64_t create_invoice(const NewInvoice& in) {
    if (is_client())
        return json_id(
            call_main_till("create_invoice", nlohmann::json::array({in.number, in.customer_name, in.issue_date,
                                                                    in.due_date, in.subtotal, in.add_vat, in.notes})));
    // Tests and insert under one lock and in one transaction: of two tills raising the same number at the
    // same moment, the second sees the first's invoice and is refused.
    std::lock_guard lock(db_write_lock());
    std::int64_t id = 0;
    in_transaction([&] {
        // The customer must already be stored under exactly this name. The id links the invoice to
        // the record, and the name is written to the invoice as well, so it can still be printed
        // after the customer is deleted.
        const auto customer = customer_named(in.customer_name);
        if (!customer)
            throw UserError("Add and pick a customer first.");
        // Tested as it will be stored: less than a cent would raise an invoice of nothing.
        if (!(round2(in.subtotal) > 0) || !std::isfinite(in.subtotal))
            throw UserError("Enter a subtotal.");
        // Trimmed before both the duplicate test and the insert, so "INV-7 " is refused when
        // "INV-7" exists.
        const std::string number = trim(in.number);
        if (number.empty())
            throw UserError("Enter an invoice number.");
        if (q1("SELECT 1 FROM invoices WHERE number = ?", {number}))
            throw UserError("Invoice number '" + number + "' already exists.");
        // Both dates come back as YYYY-MM-DD text, in which the order of the characters is the
        // order of the days. That is what lets the plain string comparison below work:
        // "2026-02-01" sorts after "2026-01-31". A due date equal to the issue date is accepted.
        const std::string issued = require_real_date(in.issue_date, "issue date");
        const std::string due = require_real_date(in.due_date, "due date");
        // A year typed wrong in the due date would show the invoice overdue from the day it is raised.
        if (due < issued)
            throw UserError("The due date (" + due + ") is before the issue date (" + issued + ").");
        const double subtotal = round2(in.subtotal);
        const VatTotal vt = apply_vat(subtotal, in.add_vat);
        id =
            *ex("INSERT INTO invoices (number, customer_id, customer_name, issue_date, due_date, subtotal, vat, "
                "total, paid_amount, status, notes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, 'Unpaid', ?)",
                {number, (*customer)["id"], customer->text("name"), issued, due, subtotal, vt.vat, vt.total,
                 trim(in.notes)});
    });
    return id;
}

// Returns whether the payment was taken, with the message to show. An unknown invoice, a bad
// amount or a bad date comes back as false with its reason; the exception thrown here is kept for
// an answer from the main till that cannot be read.
std::pair<bool, std::string> record_invoice_payment(std::int64_t invoice_id, double amount, const std::string& method,
                                                    const std::string& pay_date, const std::string& user) {
    if (is_client()) {
        const auto answer = call_main_till("record_invoice_payment",
                                           nlohmann::json::array({invoice_id, amount, method, pay_date, user}));
        // The two-element array led by a boolean is the form record_invoice_payment_json builds.
        // Anything else is reported, not read as a success or a refusal.
        if (!answer.is_array() || answer.size() != 2 || !answer[0].is_boolean())
            throw UserError("The main till answered the payment in a form this till does not know.");
        return {answer[0].get<bool>(), json_text(answer[1])};
    }
    const std::string how = method.empty() ? std::string("Cash") : method;
    // Read, test and write under one lock and in one transaction: a payment made meanwhile at another till is
    // seen before this one is tested against what is owed, so none is lost and the total is never passed.
    std::lock_guard lock(db_write_lock());
    // Filled from inside the lambda. Each refusal sets it and returns before the first write, so a
    // refused payment changes nothing.
    std::pair<bool, std::string> result;
    in_transaction([&] {
        const auto inv = invoice_row(invoice_id);
        if (!inv) {
            result = refused("Invoice not found.");
            return;
        }
        // This form also catches NaN. Infinity gets past it and is stopped by the comparison with
        // what is owed.
        if (!(amount > 0)) {
            result = refused("Enter an amount above zero.");
            return;
        }
        std::string day = trim(pay_date);
        if (day.empty())
            day = today_iso();
        else if (!is_iso_date(day)) {
            result = refused("The payment date must be a real date written YYYY-MM-DD (for example 2026-12-31).");
            return;
        }
        const double total = inv->num("total");
        const double paid = inv->num("paid_amount");
        const double owed = total - paid;
        // Money shows whole units, so an invoice whose VAT left cents reads, and is paid, as its rounded
        // balance: paying the figure shown is never "more than owed" and settles the invoice.
        const double shown = round_half_even(owed, 0);
        // The limit is the larger of the exact and the rounded balance. With 1180.60 owed the
        // figure shown is 1181, and 1181 is accepted; with 1180.40 owed it is 1180, and either
        // 1180 or the full 1180.40 may be paid.
        if (amount > std::max(owed, shown) + INVOICE_TOLERANCE + EPS) {
            result = refused("That is more than the " + money(owed) + " still owed on this invoice.");
            return;
        }
        // The payment gets a row of its own and is also added to the invoice's paid_amount. Both
        // writes belong to this transaction, so the payment rows and the running sum move
        // together.
        const std::string number = inv->text("number");
        ex("INSERT INTO invoice_payments (invoice_id, invoice_number, pay_date, amount, method, received_by, "
           "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
           {invoice_id, number, day, amount, how, user, now_iso()});
        const double new_paid = paid + amount;
        // There are two ways to settle: the new sum reaches the total within the tolerance, or the
        // rounded balance lay below the exact one and was paid. Owing 1180.40 and paying 1180
        // leaves 0.40 open, yet shown is below owed and the amount reaches shown, so the invoice
        // is Paid.
        const bool settled =
            new_paid >= total - INVOICE_TOLERANCE - EPS || (shown < owed && amount >= shown - INVOICE_TOLERANCE - EPS);
        // This status serves the audit entry and the message; the stored one is decided by the
        // UPDATE below. The flag passed there is 1 only when the rounded balance alone settled the
        // invoice, a case the SQL comparison of sum and total would call Partial.
        const std::string status = settled ? "Paid" : "Partial";
        // A change of what was paid, the status from the row as it stands: payments taken on two tills of the
        // shop at once both count.
        ex("UPDATE invoices SET status = CASE WHEN ? = 1 OR COALESCE(paid_amount, 0) + ? >= total - ? - ? THEN 'Paid' "
           "ELSE 'Partial' END, paid_amount = COALESCE(paid_amount, 0) + ? WHERE id = ?",
           {settled && new_paid < total - INVOICE_TOLERANCE - EPS ? 1 : 0, amount, INVOICE_TOLERANCE, EPS, amount,
            invoice_id});
        // Logged after both writes and inside the transaction, so a refused payment leaves no such
        // entry.
        log_audit(user, "Invoice payment", number + " received " + money(amount) + " (" + how + ") - now " + status);
        result = {true, money(amount) + " received on " + number + " - " + status + "."};
    });
    return result;
}

// One query supplies the figures, so they describe the same moment, and it yields a row even when
// there are no invoices. The pending sum cuts each invoice off at 0: one of 100.60 paid with 101
// adds 0, not -0.40, so pending can differ from billed less received.
InvoiceStats invoice_stats() {
    const auto r =
        q1("SELECT COUNT(*) AS sent, COALESCE(SUM(COALESCE(total, 0)), 0) AS billed, "
           "COALESCE(SUM(COALESCE(paid_amount, 0)), 0) AS received, "
           "COALESCE(SUM(CASE WHEN status = 'Paid' THEN 1 ELSE 0 END), 0) AS paid_n, "
           "COALESCE(SUM(MAX(0, COALESCE(total, 0) - COALESCE(paid_amount, 0))), 0) AS pending FROM invoices");
    InvoiceStats s;
    s.sent = r->integer("sent");
    s.billed = r->num("billed");
    s.received = r->num("received");
    s.paid_n = r->integer("paid_n");
    // Whatever is not marked Paid counts as open, so Unpaid and Partial invoices are both in it.
    s.open_n = s.sent - s.paid_n;
    s.pending = r->num("pending");
    return s;
}

std::vector<Row> list_invoices() {
    return q(std::string(INVOICE_COLUMNS) + " ORDER BY id DESC");
}

// Gathers the rows in print order and leaves the joining to document_text. An unknown id gives
// nothing. Contact rows, details, VAT and the pay-to row are left out when there is nothing to put
// in them.
std::optional<std::string> invoice_text(std::int64_t invoice_id) {
    const auto inv = invoice_row(invoice_id);
    if (!inv)
        return std::nullopt;
    std::vector<std::string> lines;
    for (const auto& line : company_heading_lines())
        lines.push_back(center_text(line, W));

    lines.push_back(rule('='));
    lines.push_back(center_text("I N V O I C E", W));
    lines.push_back(rule('='));
    lines.push_back("Invoice no.: " + inv->text("number"));
    lines.push_back("Issue date : " + inv->text("issue_date"));
    lines.push_back("Due date   : " + inv->text("due_date"));

    lines.push_back(rule('-'));
    lines.push_back("BILL TO:");
    lines.push_back("  " + inv->text("customer_name"));
    // Contact details come from the customer record as it is now, while the name above is the one
    // stored on the invoice. Without a record the name stands alone.
    if (const auto customer = customer_of(*inv)) {
        if (!customer->text("phone").empty())
            lines.push_back("  Tel: " + customer->text("phone"));
        if (!customer->text("email").empty())
            lines.push_back("  " + customer->text("email"));
        if (!customer->text("tin").empty())
            lines.push_back("  TIN: " + customer->text("tin"));
    }

    const std::string notes = inv->text("notes");
    if (!trim(notes).empty()) {
        lines.push_back(rule('-'));
        lines.push_back("DETAILS:");
        // Line by line as typed; a line break at the very end starts no further line.
        std::size_t start = 0;
        while (true) {
            // Capping the end at the size lets a last line without a line feed be handled like the
            // others. For "ab", a line feed and "cd", the slices are 0 to 2 and 3 to 5; start then
            // becomes 6, past the size of 5, and the loop ends. An empty line in between still
            // prints as a row.
            const std::size_t end = std::min(notes.find('\n', start), notes.size());
            std::string rest = notes.substr(start, end - start);
            // Cuts by count, not at word ends: 85 characters print as rows of 40, 40 and 5, and
            // exactly 40 stay on one row.
            while (char_count(rest) > 40) {
                lines.push_back("  " + take_chars(rest, 40));
                rest = drop_chars(rest, 40);
            }
            lines.push_back("  " + rest);
            start = end + 1;
            if (start >= notes.size())
                break;
        }
    }

    const double total = inv->num("total");
    const double paid = inv->num("paid_amount");
    lines.push_back(rule('-'));
    lines.push_back(amount_line("Subtotal", whole_amount(inv->num("subtotal"))));
    if (inv->num("vat") > 0)
        lines.push_back(amount_line("VAT", whole_amount(inv->num("vat"))));
    lines.push_back(amount_line("TOTAL", money(total)));
    lines.push_back(amount_line("Paid to date", money(paid)));
    // Paying a balance that was rounded up, such as 1181 on 1180.60, would otherwise print as a
    // negative balance.
    lines.push_back(amount_line("BALANCE DUE", money(std::max(0.0, total - paid))));
    lines.push_back(rule('-'));
    lines.push_back("Status: " + inv->text("status"));
    const std::string phone = get_setting("company_phone", "");
    if (!phone.empty())
        lines.push_back("Please pay to: " + get_setting("company_name", "Business") + " (" + phone + ")");
    lines.push_back(rule('='));
    lines.push_back(center_text(get_setting("receipt_footer", "Thank you for your business!"), W));
    return document_text(std::move(lines));
}

// Builds the page as one string, section by section. Text from the invoice, the customer and the
// settings goes through shown or html_escape, while formatted figures and fixed text go in
// directly; a new field must keep to this. The invoice is read once, so the sections agree on its
// figures.
std::optional<std::string> invoice_html(std::int64_t invoice_id) {
    const auto inv = invoice_row(invoice_id);
    if (!inv)
        return std::nullopt;
    const auto customer = customer_of(*inv);
    const std::string number = inv->text("number");
    const double subtotal = inv->num("subtotal");
    const double vat = inv->num("vat");
    const double total = inv->num("total");
    const double paid = inv->num("paid_amount");
    const std::string notes = trim(inv->text("notes"));
    const std::string currency = get_setting("currency", "UGX");
    const std::string category = tax_category(vat);
    const std::string company = get_setting("company_name", "Business");
    // company_tin wins and efris_tin is used only when it is empty; the address falls back from
    // company_address to address in the same way.
    std::string tin = get_setting("company_tin", "");
    if (tin.empty())
        tin = get_setting("efris_tin", "");
    std::string address = get_setting("company_address", "");
    if (address.empty())
        address = get_setting("address", "");

    std::string h = "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Invoice " + html_escape(number) +
                    "</title>" + _doc_css() + "</head><body><div class='doc'>";
    h += "<div class='title'>INVOICE / TAX INVOICE</div>";

    h += "<div class='sec'>Section A: Seller's Details</div><table>";
    h += kv("Legal Name", shown(company));
    h += kv("Trade Name", shown(company));
    h += kv("TIN", shown(tin));
    h += kv("Address", shown(address));
    h += kv("Tel", shown(get_setting("company_phone", "")));
    h += kv("Email", shown(get_setting("company_email", "")));
    h += "</table>";

    h += "<div class='sec'>Section B: Document Information</div><table>";
    h += kv("Document Type", "Original");
    h += kv("Invoice Number", shown(number));
    h += kv("Issued Date", shown(inv->text("issue_date")));
    h += kv("Due Date", shown(inv->text("due_date")));
    h += kv("Status", shown(inv->text("status")));
    h += "</table>";

    h += "<div class='sec'>Section C: Buyer's Details</div><table>";
    h += kv("Name", shown(inv->text("customer_name")));
    // Without a customer record these cells receive empty text, which shown turns into a dash.
    h += kv("TIN", shown(customer ? customer->text("tin") : ""));
    h += kv("Tel", shown(customer ? customer->text("phone") : ""));

    h += "</table><div class='sec'>Section D: Goods &amp; Services Details</div><table>";
    h += "<tr><th>No.</th><th>Item</th><th>Quantity</th><th>Unit Price</th><th>Total</th><th>Tax Category</th></tr>";
    // An invoice holds one subtotal and no item rows, so the table has a single line of quantity 1
    // whose unit price equals its total. The notes serve as its description, with a fixed phrase
    // when they are blank.
    h += "<tr><td>1.</td><td>" + (notes.empty() ? std::string("Goods / services as agreed") : html_escape(notes)) +
         "</td><td class='num'>1</td><td class='num'>" + whole_amount(subtotal) + "</td><td class='num'>" +
         whole_amount(subtotal) + "</td><td>" + category.substr(0, 1) + "</td></tr>";

    h += "</table><div class='sec'>Section E: Tax Details</div><table>";
    h += "<tr><th>Tax Category</th><th>Net Amount</th><th>Tax Amount</th><th>Gross Amount</th></tr>";
    h += "<tr><td>" + html_escape(category) + "</td><td class='num'>" + whole_amount(subtotal) +
         "</td><td class='num'>" + (vat > 0 ? whole_amount(vat) : std::string("-")) + "</td><td class='num'>" +
         whole_amount(total) + "</td></tr>";
    h += "</table>";

    h += "<div class='sec'>Section F: Summary</div><table>";
    h += kv("Net Amount", whole_amount(subtotal));
    h += kv("Tax Amount", whole_amount(vat));
    h += kv("Gross Amount", whole_amount(total));
    // The amount in words stands under the figure it spells, without a key of its own.
    h += "<tr><td class='k'></td><td>" +
         html_escape(amount_in_words(total, currency == "UGX" ? std::string("shillings") : currency)) + "</td></tr>";
    h += kv("Paid to date", whole_amount(paid));
    h += kv("Balance Due", whole_amount(std::max(0.0, total - paid)));
    h += kv("Currency", shown(currency));
    h += kv("Remarks", shown(notes));
    h += "</table><div class='end'>*** END OF INVOICE ***</div></div>";
    h += "<script>window.onload=function(){window.print();};</script></body></html>";
    return h;
}

nlohmann::json create_invoice_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "create_invoice");
    call_args::require_count(args, 5, "create_invoice");
    NewInvoice in;
    in.number = call_args::text(args, 0);
    in.customer_name = call_args::text(args, 1);
    in.issue_date = call_args::text(args, 2);
    in.due_date = call_args::text(args, 3);
    in.subtotal = call_args::number(args, 4);
    // VAT is on unless the sender turns it off: an argument not given counts as yes, and a given
    // one must read as 0 to mean no.
    in.add_vat = !call_args::given(args, 5) || call_args::number(args, 5) != 0;
    in.notes = call_args::text(args, 6);
    return create_invoice(in);
}

nlohmann::json record_invoice_payment_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "record_invoice_payment");
    call_args::require_count(args, 2, "record_invoice_payment");
    const auto id = call_args::id(args, 0);
    // An id that cannot be read is answered like an unknown invoice, in the array form the client
    // till checks for.
    if (!id)
        return nlohmann::json::array({false, "Invoice not found."});
    const auto [ok, message] = record_invoice_payment(*id, call_args::number(args, 1), call_args::text(args, 2, "Cash"),
                                                      call_args::text(args, 3), call_args::text(args, 4));
    return nlohmann::json::array({ok, message});
}

}  // namespace tarvelo
