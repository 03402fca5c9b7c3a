/*
 * Works out the VAT, withholding and net amounts of a document from its subtotal, reading the
 * business's rates from the settings at call time. doc_totals builds on apply_vat for the order
 * value and on wht_default_rate when no rate is given; po_totals returns its result unchanged.
 */
#include "selling/doc_totals.h"

#include <cmath>

#include "foundation/rounding.h"
#include "foundation/settings.h"

namespace tarvelo {

double vat_rate() {
    auto stored = get_setting("vat_rate");
    if (!stored)
        return 0.18;
    auto rate = parse_number(*stored);
    return rate && std::isfinite(*rate) ? *rate : 0.18;
}

VatTotal apply_vat(double subtotal, bool add_vat) {
    if (!add_vat)
        return {0.0, round2(subtotal)};
    const double vat = round2(subtotal * vat_rate());
    return {vat, round2(subtotal + vat)};
}

DocTotals doc_totals(double subtotal, bool add_vat, std::optional<double> wht_rate) {
    const auto [vat, order_value] = apply_vat(subtotal, add_vat);
    const double rate = wht_rate ? *wht_rate : wht_default_rate();
    // Withheld on the subtotal before VAT: 1,000 at VAT 0.18 and withholding 0.06 gives 180,
    // 1,180, 60 and a net of 1,120.
    const double wht = rate > 0 ? round2(subtotal * rate) : 0.0;
    DocTotals t;
    t.subtotal = round2(subtotal);
    t.vat = vat;
    t.total = order_value;
    t.wht = wht;
    t.net_payable = round2(order_value - wht);
    t.net_receivable = t.net_payable;
    return t;
}

DocTotals po_totals(double subtotal, bool add_vat, std::optional<double> wht_rate) {
    return doc_totals(subtotal, add_vat, wht_rate);
}

bool vat_default_on() {
    return get_setting("vat_default_on", "1") == "1";
}

double wht_default_rate() {
    auto rate = parse_number(get_setting("wht_rate", "0"));
    return rate && std::isfinite(*rate) ? *rate : 0.0;
}

}  // namespace tarvelo
