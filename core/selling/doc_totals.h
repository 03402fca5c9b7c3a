#pragma once

#include <optional>

namespace tarvelo {

// VAT added on top of a document's subtotal (invoices and purchase orders are priced without VAT).
struct VatTotal {
    double vat = 0;
    double total = 0;
};

// The money of an invoice or purchase order.
struct DocTotals {
    double subtotal = 0;
    double vat = 0;
    double total = 0;  // the order value: subtotal plus VAT
    double wht = 0;    // withholding tax, taken from the subtotal
    double net_payable = 0;
    double net_receivable = 0;
};

// The VAT rate of the business as a fraction (setting `vat_rate`, 0.18 when unset or not a number).
double vat_rate();

VatTotal apply_vat(double subtotal, bool add_vat);
// wht_rate is a fraction (0.06); without one the business's default applies.
DocTotals doc_totals(double subtotal, bool add_vat = true, std::optional<double> wht_rate = std::nullopt);
DocTotals po_totals(double subtotal, bool add_vat = true, std::optional<double> wht_rate = std::nullopt);

// Whether the VAT box starts ticked on new invoices and purchase orders.
bool vat_default_on();
// The withholding rate as a fraction; 0 means the business does not withhold.
double wht_default_rate();

}  // namespace tarvelo
