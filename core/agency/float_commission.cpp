/*
 * Keeps the commission bands of mobile money providers in float_comm_bands and works out the
 * commission of a transaction from them. parse_commission reads what was typed and, for a blank
 * field with the automatic setting on, asks suggest_commission, which fills an empty table from
 * the built-in tariffs before looking up a band. Seeding, adding and deleting are passed to the
 * main till when is_client() holds. The functions ending in _json unpack an argument list and call
 * the same functions.
 */
#include "agency/float_commission.h"

#include <cmath>
#include <mutex>
#include <span>
#include <utility>

#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/rounding.h"
#include "foundation/routing.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "inventory/csv.h"
#include "selling/call_args.h"
#include "selling/cart.h"

namespace tarvelo {
namespace {

// A band of a published table: bounds, then the deposit and withdrawal entries; a percentage is marked.
struct TariffEntry {
    // Shillings, or a percentage of the transaction when percent is true.
    double amount;
    bool percent;
};
struct TariffBand {
    // Both bounds belong to the band, and in the tables below each band starts one shilling after
    // the previous one ends.
    double from, to;
    TariffEntry deposit, withdrawal;
};

constexpr TariffEntry fixed(double amount) {
    return {amount, false};
}

// The first deposit entry is the only percentage: a deposit of 1,000 earns 5%, which is 50, while
// a withdrawal of 1,000 earns a fixed 100.
constexpr TariffBand MTN_TARIFF[] = {
    {500, 2500, {5, true}, fixed(100)},           {2501, 5000, fixed(125), fixed(125)},
    {5001, 15000, fixed(175), fixed(200)},        {15001, 30000, fixed(225), fixed(300)},
    {30001, 45000, fixed(275), fixed(400)},       {45001, 60000, fixed(325), fixed(500)},
    {60001, 125000, fixed(400), fixed(650)},      {125001, 250000, fixed(500), fixed(1100)},
    {250001, 500000, fixed(950), fixed(2200)},    {500001, 1000000, fixed(1600), fixed(4400)},
    {1000001, 2000000, fixed(3000), fixed(6000)}, {2000001, 4000000, fixed(5500), fixed(8000)},
    {4000001, 7000000, fixed(9000), fixed(8000)},
};

constexpr TariffBand AIRTEL_TARIFF[] = {
    {500, 2500, fixed(150), fixed(100)},           {2501, 5000, fixed(150), fixed(125)},
    {5001, 15000, fixed(285), fixed(450)},         {15001, 30000, fixed(285), fixed(500)},
    {30001, 45000, fixed(285), fixed(525)},        {45001, 60000, fixed(285), fixed(575)},
    {60001, 125000, fixed(440), fixed(700)},       {125001, 250000, fixed(520), fixed(1300)},
    {250001, 500000, fixed(850), fixed(2600)},     {500001, 1000000, fixed(2500), fixed(5000)},
    {1000001, 2000000, fixed(4500), fixed(7500)},  {2000001, 3000000, fixed(8000), fixed(12500)},
    {3000001, 4000000, fixed(8000), fixed(12500)}, {4000001, 5000000, fixed(9000), fixed(15000)},
};

constexpr const char* UNREADABLE = "Enter numbers for amount / commission (commission also accepts e.g. 2%).";

double whole(double x) {
    // A half goes to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
    return round_half_even(x, 0);
}

void insert_band(std::string_view provider, std::string_view kind, double from, double to, double commission,
                 double pct) {
    ex("INSERT INTO float_comm_bands (provider, kind, min_amt, max_amt, commission, pct) VALUES (?, ?, ?, ?, ?, ?)",
       {provider, kind, from, to, commission, pct});
}

bool any_band() {
    return q1("SELECT 1 AS x FROM float_comm_bands LIMIT 1").has_value();
}

// "5%" as typed: the number before the sign, or nothing.
std::optional<double> percent_of(const std::string& text) {
    if (text.empty() || text.back() != '%')
        return std::nullopt;
    return csv_number(text.substr(0, text.size() - 1));
}

}  // namespace

// Returns the number of rows inserted. Without force, a table holding even one band is left as it
// is and the result is 0; with force, bands added by hand are deleted too.
int seed_commission_bands(bool force) {
    if (is_client())
        return static_cast<int>(
            json_id(call_main_till("seed_commission_bands", nlohmann::json::array({force}))).value_or(0));
    int inserted = 0;
    // Held from the test for existing bands to the last insert, so two seedings under this lock
    // cannot both find the table empty. The transaction keeps the old bands if an insert throws
    // after the delete.
    std::lock_guard lock(db_write_lock());
    in_transaction([&] {
        if (force)
            ex("DELETE FROM float_comm_bands");
        else if (any_band())
            return;
        const std::pair<std::string_view, std::span<const TariffBand>> tables[] = {{"MTN", MTN_TARIFF},
                                                                                   {"Airtel", AIRTEL_TARIFF}};
        // Each band becomes two rows, one per kind: 13 MTN and 14 Airtel bands make 54 rows.
        for (const auto& [provider, bands] : tables)
            for (const auto& b : bands)
                for (const auto& [kind, entry] :
                     {std::pair{"deposit", b.deposit}, std::pair{"withdrawal", b.withdrawal}}) {
                    // One of the two columns is always 0 here. The 5% entry is stored as
                    // commission 0 and pct 5, a fixed 100 as commission 100 and pct 0.
                    insert_band(provider, kind, b.from, b.to, entry.percent ? 0 : entry.amount,
                                entry.percent ? entry.amount : 0);
                    ++inserted;
                }
    });
    return inserted;
}

// Nothing is returned when no band applies, which differs from a band whose commission is 0.
// parse_commission turns the first case into 0.
std::optional<double> suggest_commission(const std::string& provider, const std::string& txn_type, double amount) {
    if (provider.empty() || !std::isfinite(amount) || amount == 0)
        return std::nullopt;
    std::string kind;
    // Only the start of the text is compared, so wording after it does not matter.
    if (txn_type.starts_with("Customer deposit"))
        kind = "deposit";
    else if (txn_type.starts_with("Customer withdrawal"))
        kind = "withdrawal";
    else
        return std::nullopt;
    if (!any_band())
        seed_commission_bands(false);
    // Tariffs are in whole shillings with no gap between bands: 2,500.40 is charged as 2,500, not as nothing.
    const double looked_up = whole(amount);
    // Where bands overlap, the one with the lowest id wins. With the built-in tariffs, an MTN
    // withdrawal of 10,000 falls in 5,001 to 15,000 and earns 200.
    auto band =
        q1("SELECT COALESCE(commission, 0) * 1.0 AS commission, COALESCE(pct, 0) * 1.0 AS pct FROM float_comm_bands "
           "WHERE provider = ? AND kind = ? AND min_amt <= ? AND max_amt >= ? ORDER BY id LIMIT 1",
           {provider, kind, looked_up, looked_up});
    if (!band)
        return std::nullopt;
    // A percentage takes precedence over a fixed commission and applies to the amount before
    // rounding: 5% of 2,500.40 is 125.02, returned as 125.
    if (band->num("pct") != 0)
        return whole(amount * band->num("pct") / 100);
    return band->num("commission");
}

double parse_commission(const std::string& text, double amount, const std::string& provider,
                        const std::string& txn_type) {
    const std::string typed = trim(text);
    if (typed.empty()) {
        // Only a blank field gets the suggestion; a typed 0 stays 0.
        if (get_setting("commission_auto", "0") == "1")
            return suggest_commission(provider, txn_type, amount).value_or(0.0);
        return 0;
    }
    std::optional<double> n;
    if (typed.back() == '%') {
        // "2%" of 50,000 gives 1,000. An unreadable percentage leaves n empty, which is refused
        // below, and a plain number is kept without rounding.
        if (auto pct = percent_of(typed); pct && std::isfinite(amount))
            n = whole(amount * *pct / 100);
    } else {
        n = csv_number(typed);
    }
    // A commission taken off the agent is no commission: a minus sign is a slip of the finger.
    if (!n || !std::isfinite(*n) || *n < 0)
        throw UserError(UNREADABLE);
    return *n;
}

std::vector<CommissionBand> commission_bands(const std::string& provider, const std::string& kind) {
    std::vector<CommissionBand> out;
    for (const auto& r :
         q("SELECT id, COALESCE(provider, '') AS provider, COALESCE(kind, '') AS kind, COALESCE(min_amt, 0) * 1.0 AS "
           "min_amt, COALESCE(max_amt, 0) * 1.0 AS max_amt, COALESCE(commission, 0) * 1.0 AS commission, "
           "COALESCE(pct, 0) * 1.0 AS pct FROM float_comm_bands WHERE provider = ? AND kind = ? ORDER BY min_amt, id",
           {provider, kind}))
        out.push_back({r.integer("id"), r.text("provider"), r.text("kind"), r.num("min_amt"), r.num("max_amt"),
                       r.num("commission"), r.num("pct")});
    return out;
}

std::int64_t add_commission_band(const std::string& provider, const std::string& kind, const std::string& from,
                                 const std::string& to, const std::string& commission) {
    if (is_client())
        return json_id(
                   call_main_till("add_commission_band", nlohmann::json::array({provider, kind, from, to, commission})))
            .value_or(0);
    const auto lo = csv_number(from);
    const auto hi = csv_number(to);
    const std::string typed = trim(commission);
    // Both start at 0, so a blank commission stores a band that pays nothing. Only the one that
    // was typed is replaced, and it becomes empty if it cannot be read, which the check below
    // refuses.
    std::optional<double> fixed_amount = 0.0, pct = 0.0;
    if (!typed.empty()) {
        if (typed.back() == '%')
            pct = percent_of(typed);
        else
            fixed_amount = csv_number(typed);
    }
    // Equal bounds are allowed and make a band for a single amount.
    if (!lo || !hi || *lo > *hi || !fixed_amount || !pct || *fixed_amount < 0 || *pct < 0)
        throw UserError("Check the numbers.");
    return *ex(
        "INSERT INTO float_comm_bands (provider, kind, min_amt, max_amt, commission, pct) VALUES (?, ?, ?, ?, ?, ?)",
        {provider, kind, *lo, *hi, *fixed_amount, *pct});
}

void delete_commission_band(std::int64_t id) {
    if (is_client()) {
        call_main_till("delete_commission_band", nlohmann::json::array({id}));
        return;
    }
    // An id that no longer exists deletes nothing and raises no error.
    ex("DELETE FROM float_comm_bands WHERE id = ?", {id});
}

nlohmann::json seed_commission_bands_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "seed_commission_bands");
    bool force = false;
    if (call_args::given(args, 0))
        force = args[0].is_boolean() ? args[0].get<bool>() : json_number(args[0]).value_or(0.0) != 0;
    return seed_commission_bands(force);
}

nlohmann::json add_commission_band_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "add_commission_band");
    call_args::require_count(args, 4, "add_commission_band");
    // The order must match the array that add_commission_band builds on a client.
    return add_commission_band(call_args::text(args, 0), call_args::text(args, 1), call_args::text(args, 2),
                               call_args::text(args, 3), call_args::text(args, 4));
}

nlohmann::json delete_commission_band_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "delete_commission_band");
    call_args::require_count(args, 1, "delete_commission_band");
    // Without a usable id nothing is deleted, and the answer is null as it is after a deletion.
    if (auto id = call_args::id(args, 0))
        delete_commission_band(*id);
    return nullptr;
}

}  // namespace tarvelo
