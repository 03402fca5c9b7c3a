/*
 * Numbers and stores purchase orders, moves them between statuses, and reads them back for lists,
 * totals and two printed forms. A client till sends its order as a JSON array; on the main till
 * create_purchase_order_json turns that array back into a NewPurchaseOrder and calls the same
 * create_purchase_order a local caller uses, so both pass the same checks. Amounts and terms are
 * settled once, at creation, and stored; the text and HTML forms print those stored figures and
 * derive just the subtotal. Both writing paths take db_write_lock first and then open one
 * transaction.
 */
#include "documents/purchase_orders.h"

#include <cmath>
#include <cstdio>
#include <mutex>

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
#include "printing/receipt.h"
#include "printing/text_cells.h"
#include "selling/call_args.h"
#include "selling/cart.h"
#include "selling/doc_totals.h"
#include "selling/money.h"

namespace tarvelo {
namespace {

// Characters per line in po_text: the rules, the centred headings and the right-aligned sums all
// use it, so a change here moves them together.
constexpr std::size_t W = 42;
constexpr const char* UNDERSCORES = "____________";
// What set_po_status accepts, compared letter for letter. 'Open' is also written out in the INSERT
// of create_purchase_order and in the sums of po_stats, so renaming it means changing it there
// too.
constexpr const char* PO_STATUSES[] = {"Open", "Received", "Cancelled"};

// Ends right after the table name so that callers can append their own WHERE or ORDER BY. COALESCE
// turns a null column into '' or 0, and * 1.0 makes an amount stored as an integer come back as a
// real.
constexpr const char* ORDER_COLUMNS =
    "SELECT id, COALESCE(number, '') AS number, COALESCE(supplier_name, '') AS supplier_name, "
    "COALESCE(po_date, '') AS po_date, COALESCE(delivery_point, '') AS delivery_point, "
    "COALESCE(validity_date, '') AS validity_date, COALESCE(invoicing_instructions, '') AS invoicing_instructions, "
    "COALESCE(terms, '') AS terms, COALESCE(prepared_by, '') AS prepared_by, "
    "COALESCE(approved_by, '') AS approved_by, COALESCE(total, 0) * 1.0 AS total, COALESCE(vat, 0) * 1.0 AS vat, "
    "COALESCE(wht, 0) * 1.0 AS wht, COALESCE(net_payable, 0) * 1.0 AS net_payable, "
    "COALESCE(status, '') AS status, COALESCE(created_at, '') AS created_at FROM purchase_orders";

// An id that is not stored gives nullopt, which po_text and po_html pass on as their own empty
// answer.
std::optional<Row> order_row(std::int64_t id) {
    return q1(std::string(ORDER_COLUMNS) + " WHERE id = ?", {id});
}

// Takes the day on which the order is numbered, not its po_date: an order dated next week still
// carries today's digits. The day comes from the program's clock, so a fixed test clock fixes the
// number as well.
std::string po_prefix() {
    std::string day = today_iso();
    std::erase(day, '-');
    return "PO-" + day + "-";
}

// Three is the least width, not the limit: 7 gives "007" and 1234 gives "1234", so numbers go on
// past 999 without being cut.
std::string sequence(std::int64_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%03lld", static_cast<long long>(n));
    return buf;
}

std::string right(std::string_view text) {
    return pad_left(text, W);
}

// The fallback is for print alone; a line stored without a unit keeps its empty unit in po_items.
std::string unit_or_pcs(const Row& line) {
    const std::string unit = line.text("unit");
    return unit.empty() ? std::string("pcs") : unit;
}

// The order's value before VAT: what its lines add up to.
double subtotal_of(const Row& order) {
    // There is no subtotal column, so it is worked back from what is stored: a total of 118,000
    // with VAT of 18,000 gives 100,000. Rounding drops the tiny remainder a subtraction of doubles
    // can leave.
    return round2(order.num("total") - order.num("vat"));
}

// A quantity or price that was left out travels as null, not as 0. items_from_json reads null as
// left out again, so the defaults of 1 and 0 are applied in create_purchase_order and a missing
// quantity is not refused as a zero one.
nlohmann::json items_to_json(const std::vector<PoItem>& items) {
    auto out = nlohmann::json::array();
    for (const auto& i : items)
        out.push_back({{"description", i.description},
                       {"qty", i.qty ? nlohmann::json(*i.qty) : nlohmann::json()},
                       {"unit", i.unit},
                       {"unit_price", i.unit_price ? nlohmann::json(*i.unit_price) : nlohmann::json()}});
    return out;
}

// Something other than an array is refused at once, while an element that is not an object is
// passed over. If nothing usable remains, the empty list goes on to create_purchase_order, which
// refuses it with the same message.
std::vector<PoItem> items_from_json(const nlohmann::json& array) {
    std::vector<PoItem> out;
    if (!array.is_array())
        throw UserError("Add at least one item line.");
    for (const auto& o : array) {
        if (!o.is_object())
            continue;
        PoItem i;
        i.description = o.contains("description") ? json_text(o["description"]) : "";
        i.unit = o.contains("unit") ? json_text(o["unit"]) : "";
        // Keeps "not given" apart from "not a number": a missing key or null leaves the field
        // unset, but a value json_number cannot read is refused, since otherwise a mistyped
        // quantity would quietly become the default of 1.
        const auto number = [&](const char* key) -> std::optional<double> {
            if (!o.contains(key) || o[key].is_null())
                return std::nullopt;
            if (auto n = json_number(o[key]))
                return n;
            throw UserError("Qty and unit price must be numbers.");
        };
        i.qty = number("qty");
        i.unit_price = number("unit_price");
        out.push_back(std::move(i));
    }
    return out;
}

}  // namespace

// Reserves nothing: the number stays free until an order is inserted with it.
// create_purchase_order therefore calls this inside its own transaction, and a number fetched
// earlier, for display say, may differ from the one finally stored.
std::string next_po_number() {
    const std::string prefix = po_prefix();
    // The count covers the orders of all days, so the sequence does not start again each morning:
    // with 6 orders stored, the next is tried as 007 whatever their dates. COUNT without GROUP BY
    // yields one row even for an empty table, which is why the result is dereferenced directly.
    std::int64_t n = q1("SELECT COUNT(*) AS n FROM purchase_orders")->integer("n") + 1;
    // Orders are never deleted, so the count only grows; a number already held (an order copied in from
    // elsewhere, or one of a day with erased data) is passed over rather than given twice.
    while (q1("SELECT 1 FROM purchase_orders WHERE number = ?", {prefix + sequence(n)}))
        ++n;
    return prefix + sequence(n);
}

std::pair<std::int64_t, std::string> create_purchase_order(const NewPurchaseOrder& o) {
    if (is_client()) {
        // The position of each value is the contract with create_purchase_order_json, which reads
        // them by index from 0 to 11; a new field belongs at the end, on both sides. The input
        // goes unchecked and unset options go as null, so the checks and the defaults are the main
        // till's.
        const auto answer = call_main_till(
            "create_purchase_order",
            nlohmann::json::array({o.supplier_name, items_to_json(o.items), o.po_date, o.delivery_point,
                                   o.validity_date, o.invoicing_instructions, o.terms, o.prepared_by, o.approved_by,
                                   o.user, o.add_vat ? nlohmann::json(*o.add_vat) : nlohmann::json(),
                                   o.wht_rate ? nlohmann::json(*o.wht_rate) : nlohmann::json()}));
        // The expected answer is the pair [id, number] that create_purchase_order_json returns.
        if (!answer.is_array() || answer.size() != 2)
            throw UserError("The main till answered the order in a form this till does not know.");
        return {json_id(answer[0]), json_text(answer[1])};
    }

    const std::string supplier = trim(o.supplier_name);
    if (supplier.empty())
        throw UserError("Pick or type the supplier the order goes to.");
    // Holds the trimmed and checked values, with defaults filled in, so that the insert further
    // down has no need to go back to the raw items.
    struct Line {
        std::string description, unit;
        double qty, price, total;
    };
    std::vector<Line> lines;
    double sum = 0;
    for (const auto& item : o.items) {
        const std::string description = trim(item.description);
        // Skipped before its numbers are looked at, so a blank row left in a form does not refuse
        // the order even when its quantity is 0.
        if (description.empty())
            continue;
        const double qty = item.qty.value_or(1.0);
        const double price = item.unit_price.value_or(0.0);
        // An infinite or NaN value would spread through the line total into the sum and from there
        // into the order's stored amounts.
        if (!std::isfinite(qty) || !std::isfinite(price))
            throw UserError("Qty and unit price must be numbers.");
        // A quantity of 0 stored as 1 would order goods nobody asked for.
        if (!(qty > 0))
            throw UserError("Each line needs a quantity above zero (" + description + ").");
        // Rounded per line, before adding, so the subtotal equals the sum of the line totals as
        // printed. Three lines of 2.5 at 1,333.333 are 3,333.33 each and add up to 9,999.99;
        // rounding only at the end would give 10,000.00.
        const double line_total = round2(qty * price);
        lines.push_back({description, trim(item.unit), qty, price, line_total});
        sum += line_total;
    }
    if (lines.empty())
        throw UserError("Add at least one item line.");
    const std::string day = trim(o.po_date).empty() ? today_iso() : require_real_date(o.po_date, "order date");
    // A blank validity date stays empty and po_text then leaves its line out, whereas a blank
    // order date becomes today.
    const std::string validity =
        trim(o.validity_date).empty() ? std::string() : require_real_date(o.validity_date, "validity date");
    // The first text that is not blank wins: the order's own, then the setting, then the standard
    // terms. The result is stored with the order, so changing the setting later does not alter the
    // terms of orders already made.
    std::string terms = trim(o.terms);
    if (terms.empty())
        terms = trim(get_setting("po_terms", ""));
    if (terms.empty())
        terms = PO_STANDARD_TERMS;
    const DocTotals t = po_totals(sum, o.add_vat.value_or(vat_default_on()), o.wht_rate);

    // Numbering, order and lines in one step under the write lock: two tills never draw the same number, and
    // an order is never stored without its lines.
    std::lock_guard lock(db_write_lock());
    // Filled in by the transaction's body, which has no return value of its own, and returned once
    // in_transaction has come back without throwing.
    std::pair<std::int64_t, std::string> made;
    in_transaction([&] {
        const std::string number = next_po_number();
        // ex answers the new row's id for an INSERT that added a row; the lines below need it as
        // their po_id, so the order has to go in first.
        const std::int64_t id =
            *ex("INSERT INTO purchase_orders (number, supplier_name, po_date, delivery_point, validity_date, "
                "invoicing_instructions, terms, prepared_by, approved_by, total, vat, wht, net_payable, status, "
                "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'Open', ?)",
                {number, supplier, day, o.delivery_point, validity, o.invoicing_instructions, terms, o.prepared_by,
                 o.approved_by, t.total, t.vat, t.wht, t.net_payable, now_iso()});
        // Inserted in the order they were given, which po_lines restores by sorting on id.
        for (const auto& l : lines)
            ex("INSERT INTO po_items (po_id, description, qty, unit, unit_price, line_total) VALUES (?, ?, ?, ?, ?, ?)",
               {id, l.description, l.qty, l.unit, l.price, l.total});
        log_audit(o.user, "Purchase order", number + " to " + supplier + " - " + money(t.total));
        made = {id, number};
    });
    return made;
}

// Any of the three statuses may follow any other, so a Cancelled order can be set to Open again.
// The amounts and lines are left as they are.
void set_po_status(std::int64_t po_id, const std::string& status, const std::string& user) {
    if (is_client()) {
        call_main_till("set_po_status", nlohmann::json::array({po_id, status, user}));
        return;
    }
    bool known = false;
    for (const char* s : PO_STATUSES)
        known = known || status == s;
    if (!known)
        throw UserError("A purchase order can only be Open, Received or Cancelled.");
    std::lock_guard lock(db_write_lock());
    in_transaction([&] {
        // Read for the wording of the audit entry, under the same lock and transaction as the
        // update.
        const auto order = q1("SELECT number FROM purchase_orders WHERE id = ?", {po_id});
        ex("UPDATE purchase_orders SET status = ? WHERE id = ?", {status, po_id});
        log_audit(user, "Purchase order",
                  (order ? order->text("number") : std::to_string(po_id)) + " marked " + status);
    });
}

// Newest means last stored: an order entered today with last month's po_date still comes first.
std::vector<Row> po_list() {
    return q(std::string(ORDER_COLUMNS) + " ORDER BY id DESC");
}

std::vector<Row> po_lines(std::int64_t po_id) {
    return q(
        "SELECT id, COALESCE(description, '') AS description, COALESCE(qty, 0) * 1.0 AS qty, "
        "COALESCE(unit, '') AS unit, COALESCE(unit_price, 0) * 1.0 AS unit_price, "
        "COALESCE(line_total, 0) * 1.0 AS line_total FROM po_items WHERE po_id = ? ORDER BY id",
        {po_id});
}

// value adds up every order whatever its status, while open_n and open_v take the Open ones alone.
// With 100,000 Open, 50,000 Received and 20,000 Cancelled it gives sent 3, value 170,000, open_n 1
// and open_v 100,000. The outer COALESCE is for an empty table, where SUM is null.
PoStats po_stats() {
    const auto r =
        q1("SELECT COUNT(*) AS sent, COALESCE(SUM(COALESCE(total, 0)), 0) AS value, "
           "COALESCE(SUM(CASE WHEN status = 'Open' THEN 1 ELSE 0 END), 0) AS open_n, "
           "COALESCE(SUM(CASE WHEN status = 'Open' THEN COALESCE(total, 0) ELSE 0 END), 0) AS open_v "
           "FROM purchase_orders");
    // Filled by position, so the values must keep the order in which PoStats declares its fields.
    return {r->integer("sent"), r->num("value"), r->integer("open_n"), r->num("open_v")};
}

std::optional<std::string> po_text(std::int64_t po_id) {
    const auto order = order_row(po_id);
    if (!order)
        return std::nullopt;
    std::vector<std::string> lines;
    lines.push_back(center_text(get_setting("company_name", "Business"), W));
    if (const std::string address = get_setting("company_address", ""); !address.empty())
        lines.push_back(center_text(address, W));
    if (const std::string phone = get_setting("company_phone", ""); !phone.empty())
        lines.push_back(center_text("Tel: " + phone, W));
    lines.emplace_back(W, '=');
    lines.push_back(center_text("P U R C H A S E   O R D E R", W));
    lines.emplace_back(W, '=');
    lines.push_back("PO number : " + order->text("number"));
    lines.push_back("Date      : " + order->text("po_date"));
    lines.push_back("Supplier  : " + order->text("supplier_name"));
    lines.emplace_back(W, '-');
    // Numbers the lines by their place on the page; the row ids from po_items are not shown.
    int n = 0;
    for (const auto& line : po_lines(po_id)) {
        lines.push_back(std::to_string(++n) + ". " + line.text("description"));
        lines.push_back("   " + shortest_number(line.num("qty")) + " " + unit_or_pcs(line) + " x " +
                        money(line.num("unit_price")) + " = " + money(line.num("line_total")));
    }
    lines.emplace_back(W, '-');
    lines.push_back(right("Subtotal " + money(subtotal_of(*order))));
    lines.push_back(right("VAT " + money(order->num("vat"))));
    lines.push_back(right("TOTAL " + money(order->num("total"))));
    // Decided by the amount stored with the order, so a later change of the business's withholding
    // rate leaves a reprint as it was.
    if (order->num("wht") > 0) {
        lines.push_back(right("Less withholding tax " + money(order->num("wht"))));
        lines.push_back(right("NET PAYABLE " + money(order->num("net_payable"))));
    }
    lines.emplace_back(W, '-');
    const std::pair<const char*, const char*> particulars[] = {{"Delivery point : ", "delivery_point"},
                                                               {"Validity date  : ", "validity_date"},
                                                               {"Invoicing      : ", "invoicing_instructions"}};
    for (const auto& [label, column] : particulars)
        if (!order->text(column).empty())
            lines.push_back(label + order->text(column));
    lines.emplace_back();
    const std::string prepared = order->text("prepared_by");
    const std::string approved = order->text("approved_by");
    // A name left empty prints as a line to be filled in by hand.
    lines.push_back("Prepared by: " + (prepared.empty() ? std::string(UNDERSCORES) : prepared));
    lines.push_back("Approved by: " + (approved.empty() ? std::string(UNDERSCORES) : approved));
    lines.emplace_back();
    lines.push_back(order->text("terms"));
    lines.emplace_back(W, '=');
    return document_text(std::move(lines));
}

std::optional<std::string> po_html(std::int64_t po_id) {
    const auto order = order_row(po_id);
    if (!order)
        return std::nullopt;
    // Escapes a column's text for HTML. number below is already escaped, so it goes into the page
    // as it is; a second pass would show an ampersand as "&amp;".
    const auto e = [&](const char* column) { return html_escape(order->text(column)); };
    const std::string number = e("number");
    std::string h = "<!DOCTYPE html><html><head><meta charset='utf-8'><title>" + number + "</title>" + _doc_css() +
                    "</head><body><div class='doc'>";
    h += "<div class='title'>" + html_escape(get_setting("company_name", "Business")) + "<br>" +
         html_escape(get_setting("company_address", "")) +
         " &nbsp;|&nbsp; Tel: " + html_escape(get_setting("company_phone", "")) + "<br>PURCHASE ORDER</div>";
    h += "<table><tr><td class='k'>PO Number:</td><td>" + number + "</td>";
    h += "<td class='k'>Date:</td><td>" + e("po_date") + "</td></tr>";
    h += "<tr><td class='k'>To (Supplier):</td><td colspan='3'>" + e("supplier_name") + "</td></tr></table>";

    h += "<table><tr><th>SN</th><th>Description</th><th>Quantity</th><th>Unit</th><th>Unit Price</th>"
         "<th>Total Price</th></tr>";
    int n = 0;
    for (const auto& line : po_lines(po_id))
        h += "<tr><td class='num'>" + std::to_string(++n) + "</td><td>" + html_escape(line.text("description")) +
             "</td><td class='num'>" + shortest_number(line.num("qty")) + "</td><td>" + html_escape(unit_or_pcs(line)) +
             "</td><td class='num'>" + decimal_amount(line.num("unit_price")) + "</td><td class='num'>" +
             decimal_amount(line.num("line_total")) + "</td></tr>";
    // Read when the page is made, as the order stores no currency of its own.
    const std::string currency = html_escape(get_setting("currency", "UGX"));
    // The label spans five columns and the amount takes the sixth, matching the six headings of
    // the item table; adding a column there means raising the colspan here.
    const auto sum_row = [&](const std::string& label, double amount, bool bold) {
        const std::string open = bold ? "<b>" : "", close = bold ? "</b>" : "";
        return "<tr><td colspan='5' class='num'>" + open + label + close + "</td><td class='num'>" + open +
               decimal_amount(amount) + close + "</td></tr>";
    };
    h += sum_row("Subtotal", subtotal_of(*order), false);
    h += sum_row("VAT", order->num("vat"), false);
    h += sum_row("Total " + currency, order->num("total"), true);
    if (order->num("wht") > 0) {
        h += sum_row("Less withholding tax", order->num("wht"), false);
        h += sum_row("Net payable " + currency, order->num("net_payable"), true);
    }
    h += "</table>";

    h += "<table class='sig'><tr><th style='width:50%'>Prepared by:</th><th>Approved by:</th></tr><tr>";
    for (const char* who : {"prepared_by", "approved_by"})
        h += "<td>Sign: ______________________<br><br>Name: " + e(who) + "<br><br>Date: ______________</td>";
    h += "</tr></table>";

    // create_purchase_order does not store empty terms, so this serves rows whose terms column is
    // blank or null.
    const std::string terms = order->text("terms").empty() ? std::string(PO_STANDARD_TERMS) : order->text("terms");
    h += "<table><tr><td>" + html_escape(terms) + "</td></tr>";
    h += "<tr><td>Delivery Point: " + e("delivery_point") + " &nbsp;&nbsp;&nbsp; Validity Date: " + e("validity_date") +
         "</td></tr>";
    h += "<tr><td>Invoicing Instructions: " + e("invoicing_instructions") + "</td></tr></table>";
    h += "<div class='end'>*** END OF PURCHASE ORDER " + number + " ***</div></div>";
    // Opens the browser's print dialog as soon as the page has loaded.
    h += "<script>window.onload=function(){window.print();};</script></body></html>";
    return h;
}

nlohmann::json create_purchase_order_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "create_purchase_order");
    // Only the supplier and the items are required; this also guarantees that args[1] exists when
    // it is indexed directly below.
    call_args::require_count(args, 2, "create_purchase_order");
    NewPurchaseOrder o;
    o.supplier_name = call_args::text(args, 0);
    o.items = items_from_json(args[1]);
    o.po_date = call_args::text(args, 2);
    o.delivery_point = call_args::text(args, 3);
    o.validity_date = call_args::text(args, 4);
    o.invoicing_instructions = call_args::text(args, 5);
    o.terms = call_args::text(args, 6);
    o.prepared_by = call_args::text(args, 7);
    o.approved_by = call_args::text(args, 8);
    o.user = call_args::text(args, 9);
    // Left unset when not given, so that the setting decides; when given, 0 means no VAT and any
    // other number means VAT.
    if (call_args::given(args, 10))
        o.add_vat = call_args::number(args, 10) != 0;
    if (call_args::given(args, 11))
        o.wht_rate = call_args::number(args, 11);
    const auto [id, number] = create_purchase_order(o);
    return nlohmann::json::array({id, number});
}

// The id and the status are required, the user is not. An id that cannot be read is refused here,
// and success is answered with null because there is nothing to report.
nlohmann::json set_po_status_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "set_po_status");
    call_args::require_count(args, 2, "set_po_status");
    const auto id = call_args::id(args, 0);
    if (!id)
        throw UserError("Purchase order not found.");
    set_po_status(*id, call_args::text(args, 1), call_args::text(args, 2));
    return nullptr;
}

}  // namespace tarvelo
