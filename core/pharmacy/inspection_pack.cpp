/*
 * Builds the inspection document as a list of text lines and joins them, either as plain text or
 * inside a printable page. inspection_pack_text settles and checks the period first, then each
 * section function runs its query, turns the rows into cells and appends a heading, a table or
 * named lines, and in most cases a count. The register, write-offs, goods received and purchase
 * orders follow the period, while expiry, cold chain and staff show the state at the moment of
 * printing. The sections share nothing but the growing list, so the order of the calls is the
 * order on paper.
 */
#include "pharmacy/inspection_pack.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "documents/doc_html.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "foundation/version.h"
#include "inventory/iso_date.h"
#include "pharmacy/lots.h"
#include "pharmacy/pack_table.h"
#include "printing/text_cells.h"
#include "reporting/report_dates.h"
#include "selling/money.h"

namespace tarvelo {
namespace {

using Lines = std::vector<std::string>;
using Cells = std::vector<std::vector<std::string>>;

// Centred in the page; of an odd number of spare places the extra one goes to the right. A text wider than
// the page is wrapped first, each piece centred.
Lines fitted(std::string_view text) {
    // Width is counted in characters, not bytes, because the text holds signs such as "·" that
    // take more than one byte in UTF-8.
    if (char_count(text) <= PACK_WIDTH)
        return {std::string(text)};
    return wrap_text(text, PACK_WIDTH);
}

void centred(Lines& out, std::string_view text) {
    for (const auto& piece : fitted(text)) {
        // The inner minimum keeps the unsigned subtraction from wrapping round if a piece is still
        // wider than the page. A title of 23 characters leaves 55 places: 27 go to the left and 28
        // to the right.
        const std::size_t free = PACK_WIDTH - std::min(PACK_WIDTH, char_count(piece));
        out.push_back(std::string(free / 2, ' ') + piece + std::string(free - free / 2, ' '));
    }
}

// A free line (a count, a note) kept inside the page.
void plain(Lines& out, std::string_view text) {
    for (auto& piece : fitted(text))
        out.push_back(std::move(piece));
}

// A heading is an empty line, a full-width rule, the centred title in capitals and a second rule.
// The section numbers are part of the titles, so moving a section means renumbering them by hand.
void section(Lines& out, std::string_view title) {
    out.emplace_back();
    out.push_back(std::string(PACK_WIDTH, '='));
    centred(out, upper_text(title));
    out.push_back(std::string(PACK_WIDTH, '='));
}

void table(Lines& out, const std::vector<PackColumn>& columns, const Cells& rows) {
    for (auto& line : pack_table(columns, rows, PACK_WIDTH))
        out.push_back(std::move(line));
}

// "  name  figures": the name padded to `pad`, wrapped when it would push the line past the page.
void named_line(Lines& out, const std::string& name, std::size_t pad, const std::string& rest) {
    // The 2 is the indent and the 1 the space before the figures. The minimum with PACK_WIDTH - 3
    // stops the unsigned result from going below zero when the figures are very long.
    const std::size_t room = PACK_WIDTH - 2 - 1 - std::min(PACK_WIDTH - 3, char_count(rest));
    // A name longer than its padding still stays on one line while there is room. With "12 vials
    // in stock" (17 characters) the room is 78 - 3 - 17 = 58, so a name of 50 characters passes
    // the padding of 40 and just moves the figures to the right.
    const auto pieces = wrap_text(name, std::max(pad, room));
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
        out.push_back("  " + pieces[i]);
    // Only the last piece of a wrapped name carries the figures; the pieces above it stand alone,
    // indented alike.
    out.push_back(rtrim("  " + pad_right(pieces.back(), pad) + " " + rest));
}

// Text of blanks alone counts as empty; other text is returned as it is, outer blanks included.
std::string or_dash(const std::string& s) {
    return trim(s).empty() ? std::string("-") : s;
}

std::string setting_or_dash(const char* key) {
    return or_dash(get_setting(key, ""));
}

// Cuts a moment such as "2024-05-03 14:20" down to its day; text shorter than ten characters, the
// empty one included, comes back whole.
std::string day_part(const std::string& text) {
    return text.substr(0, std::min<std::size_t>(10, text.size()));
}

void register_section(Lines& out, const std::string& first, const std::string& last) {
    section(out, "1. Prescription-only & controlled-drugs dispensing register");
    // One entry is one sale line, not one sale, so a receipt with two listed medicines adds two to
    // the count. Voided sales are already left out by the query.
    const auto lines = dispensing_register_in(first, last);
    Cells rows;
    rows.reserve(lines.size());
    int missing = 0;
    for (const auto& l : lines) {
        // Prescriber and prescription number share a column: eight columns of their own cannot keep a long
        // name, a batch number and a large quantity inside the page.
        std::string who = trim(l.prescriber);
        // With both parts the cell reads "name / number"; with one part alone the separator is
        // dropped.
        if (!trim(l.rx_no).empty())
            who += (who.empty() ? "" : " / ") + trim(l.rx_no);
        rows.push_back({l.day, l.sale_ref, l.medicine, quantity_text(l.qty), l.batch, who, l.served_by});
        // Tested on the prescriber alone, not on the joined cell: a line with just a prescription
        // number shows that number and still counts as missing a name.
        if (trim(l.prescriber).empty())
            ++missing;
    }
    table(out,
          {{"Date", 10, 10, PackCell::Wrap},
           {"Receipt", 14, 13, PackCell::Wrap},
           {"Medicine", 20, 10, PackCell::Wrap},
           {"Qty", 4, 0, PackCell::Number},
           {"Batch", 9, 5, PackCell::Wrap},
           {"Prescriber / Rx no.", 22, 10, PackCell::Wrap},
           {"By", 10, 5, PackCell::Shorten}},
          rows);
    plain(out, "(" + std::to_string(lines.size()) + " dispensing entries in period)");
    if (missing > 0)
        plain(out, "NOTE: " + std::to_string(missing) + " entr" + (missing == 1 ? "y is" : "ies are") +
                       " missing a prescriber name - complete before inspection.");
}

void expiry_section(Lines& out) {
    section(out, "2. Batch & expiry status (current stock)");
    // Takes no period, as it lists what is on the shelf now, in the order stock_lots gives:
    // earliest expiry first, undated lots last.
    const auto lots = stock_lots();
    Cells rows;
    rows.reserve(lots.size());
    double at_risk = 0;
    for (const auto& lot : lots) {
        const auto& e = lot.expiry_state;
        // A lot without a readable expiry date has no day count, so its Days cell stays empty and
        // its status reads "no date".
        rows.push_back({lot.product_name, lot.batch_no, day_part(lot.expiry), quantity_text(lot.qty_remaining),
                        e.days_left ? std::to_string(*e.days_left) : std::string(),
                        std::string(expiry_status_word(e.status))});
        // Lots already past their date are added to the sum as well as those with 0 to 30 days
        // left; a lot with 31 days is not.
        if (e.status == ExpiryStatus::Expired || e.status == ExpiryStatus::Within30)
            at_risk += lot.value();
    }
    table(out,
          {{"Medicine", 24, 10, PackCell::Wrap},
           {"Batch", 10, 5, PackCell::Wrap},
           {"Expiry", 11, 10, PackCell::Wrap},
           {"Qty", 7, 0, PackCell::Number},
           {"Days", 9, 0, PackCell::Number},
           {"Status", 10, 7, PackCell::Wrap}},
          rows);
    plain(out,
          "(" + std::to_string(lots.size()) + " active lots · value expiring within 30 days: " + money(at_risk) + ")");
}

void write_off_section(Lines& out, const std::string& first, const std::string& last) {
    section(out, "3. Expired / damaged write-offs in period");
    Cells rows;
    // The LOWER(adj_type) condition has to keep the wording used in ensure_pharmacy_indexes, or
    // the partial index no longer serves this query. The "~" sorts after digits, blanks and "T",
    // so the plain range still takes in "2024-05-31 18:20" when the last day is "2024-05-31"; the
    // substr test then fixes both ends by day. Write-offs are stored as negative changes, hence
    // the absolute value.
    for (const auto& r : q("SELECT adj_date, product_name, qty, notes FROM stock_adjustments "
                           "WHERE LOWER(adj_type) LIKE '%write-off%' AND adj_date >= ? AND adj_date <= ? "
                           "AND substr(adj_date, 1, 10) BETWEEN ? AND ? ORDER BY substr(adj_date, 1, 10), id",
                           {first, last + "~", first, last}))
        rows.push_back({day_part(r.text("adj_date")), r.text("product_name"), quantity_text(std::fabs(r.num("qty"))),
                        r.text("notes")});
    table(out,
          {{"Date", 11, 10, PackCell::Wrap},
           {"Medicine", 30, 10, PackCell::Wrap},
           {"Qty", 8, 0, PackCell::Number},
           {"Notes", 24, 10, PackCell::Wrap}},
          rows);
    plain(out, "(" + std::to_string(rows.size()) + " write-offs in period)");
}

void received_section(Lines& out, const std::string& first, const std::string& last) {
    section(out, "4. Stock received in period (goods-in)");
    Cells rows;
    // The left join keeps a batch whose product row is gone, with an empty name. The quantity is
    // what came in, not what is left, so later sales do not change this section for a past period.
    for (const auto& r : q("SELECT b.received_date, COALESCE(p.name, '') AS name, b.batch_no, b.expiry_date, "
                           "b.qty_received FROM product_batches b LEFT JOIN products p ON p.id = b.product_id "
                           "WHERE substr(b.received_date, 1, 10) BETWEEN ? AND ? "
                           "ORDER BY substr(b.received_date, 1, 10), b.id",
                           {first, last}))
        rows.push_back({day_part(r.text("received_date")), r.text("name"), r.text("batch_no"),
                        day_part(trim(r.text("expiry_date"))), quantity_text(r.num("qty_received"))});
    table(out,
          {{"Date", 11, 10, PackCell::Wrap},
           {"Medicine", 26, 10, PackCell::Wrap},
           {"Batch", 10, 5, PackCell::Wrap},
           {"Expiry", 11, 10, PackCell::Wrap},
           {"Qty", 8, 0, PackCell::Number}},
          rows);
    plain(out, "(" + std::to_string(rows.size()) + " receipts in period)");
}

void purchase_order_section(Lines& out, const std::string& first, const std::string& last) {
    section(out, "5. Purchase orders in period");
    Cells rows;
    // Orders of every status are listed, with the status in its own column, so the count under the
    // table is not a count of goods delivered.
    for (const auto& r : q("SELECT number, supplier_name, po_date, total, status FROM purchase_orders "
                           "WHERE substr(po_date, 1, 10) BETWEEN ? AND ? ORDER BY substr(po_date, 1, 10), id",
                           {first, last}))
        rows.push_back({r.text("number"), r.text("supplier_name"), day_part(r.text("po_date")), money(r["total"]),
                        r.text("status")});
    table(out,
          {{"PO number", 17, 15, PackCell::Wrap},
           {"Supplier", 26, 10, PackCell::Wrap},
           {"Date", 11, 10, PackCell::Wrap},
           {"Total", 12, 0, PackCell::Number},
           {"Status", 8, 6, PackCell::Wrap}},
          rows);
    plain(out, "(" + std::to_string(rows.size()) + " purchase orders in period)");
}

void cold_chain_section(Lines& out) {
    section(out, "6. Cold-chain items (require fridge storage)");
    // Only active products are asked for, but stock is not tested, so a flagged item that has run
    // out still appears with its quantity of 0.
    const auto items =
        q("SELECT name, stock_qty, unit FROM products WHERE active = 1 AND cold_chain = 1 ORDER BY name, id");
    if (items.empty())
        out.push_back("  (none flagged)");
    // The inner rtrim drops the blank left by a product without a unit, giving "12 in stock" with
    // a single space.
    for (const auto& p : items)
        named_line(out, p.text("name"), 40,
                   rtrim(quantity_text(p.num("stock_qty")) + " " + p.text("unit")) + " in stock");
}

void staff_section(Lines& out) {
    section(out, "7. Staff & system users");
    // Inactive users are listed too and marked as such. A user without a full name appears under
    // the username, so no line is left nameless.
    for (const auto& u : q("SELECT full_name, username, role, active FROM users ORDER BY role, id")) {
        const std::string name = trim(u.text("full_name")).empty() ? u.text("username") : u.text("full_name");
        named_line(out, name, 34,
                   pad_right(u.text("role"), 10) + " " + (u.num("active", 1) != 0 ? "Active" : "Inactive"));
    }
}

}  // namespace

std::string inspection_pack_text(const std::string& first_day, const std::string& last_day) {
    const std::string today = today_iso();
    std::string first = day_part(trim(first_day));
    std::string last = day_part(trim(last_day));
    // The default reaches from 30 days back through today, both included: on 2024-05-31 it starts
    // at 2024-05-01, which makes 31 days.
    if (first.empty())
        first = add_days(today, -30);
    if (last.empty())
        last = today;
    // Runs after the defaults are filled in, so a first day in the future with no last day is
    // compared with today, and before any section asks the database.
    check_report_period(first, last);

    Lines out;
    centred(out, "PHARMACY INSPECTION PACK");
    centred(out, setting_or_dash("company_name"));
    centred(out, setting_or_dash("company_address") + " · " + setting_or_dash("company_phone"));
    centred(out, "Licence/Reg no: " + setting_or_dash("company_reg_no") + "   TIN: " + setting_or_dash("company_tin"));
    centred(out, "Period: " + first + " to " + last + "   ·   Generated: " + now_minute());
    out.push_back("Produced by Tarvelo Business Manager v" + std::string(APP_VERSION));

    register_section(out, first, last);
    expiry_section(out);
    write_off_section(out, first, last);
    received_section(out, first, last);
    purchase_order_section(out, first, last);
    cold_chain_section(out);
    staff_section(out);

    out.emplace_back();
    out.push_back(std::string(PACK_WIDTH, '-'));
    out.push_back("Superintendent pharmacist: ______________________  Signature: ____________");
    out.push_back("Inspector name: __________________________________  Date: _______________");

    std::string text;
    // Adds up the line lengths first so that the text is allocated once; one line feed is counted
    // for each line, one more than the join uses.
    std::size_t size = 0;
    for (const auto& line : out)
        size += line.size() + 1;
    text.reserve(size);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The feed goes between lines only, so the text does not end with one.
        if (i > 0)
            text += '\n';
        text += out[i];
    }
    return text;
}

// The text is escaped because product names, notes and business details may hold "&" or "<", which
// a browser would read as markup. The pre-wrap style keeps the runs of spaces that line up the
// columns. A period that is refused throws from inspection_pack_text, so no half-built page is
// returned.
std::string inspection_pack_html(const std::string& first, const std::string& last) {
    // The page's own script opens the print dialog as it loads, as the other printable documents do.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Pharmacy Inspection Pack</title><style>"
           "body{font-family:Menlo,Consolas,monospace;font-size:11px;margin:28px;white-space:pre-wrap;"
           "overflow-wrap:anywhere;color:#000;background:#fff}"
           "@page{size:A4;margin:12mm}@media print{body{margin:0}}</style></head><body>" +
           html_escape(inspection_pack_text(first, last)) +
           "<script>window.onload=function(){window.print();};</script></body></html>";
}

}  // namespace tarvelo
