#pragma once

// Antibiotic stewardship: recognising an antibiotic in a product, the guidance for a reason for purchase, and
// the log of each dispensing decision with its summaries by WHO AWaRe group.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/value.h"
#include "pharmacy/steward_data.h"

namespace tarvelo {

// Decisions over a range of days. Only "sold_ok", "sold_against_advice" and "referral" rows count.
struct StewardSummary {
    int sold = 0;            // sold_ok + sold_against_advice
    int watch_sold = 0;      // sold rows with letter "W"
    int reserve_sold = 0;    // sold rows with letter "R"
    int referrals = 0;       // referral rows
    int against_advice = 0;  // sold_against_advice rows
    // Sold rows by letter; "A", "W" and "R" are always present. Rows without a letter are in no key.
    std::map<std::string, int> aw{{"A", 0}, {"W", 0}, {"R", 0}};
    // Watch and Reserve share of the sold rows, whole percent, halves to even; 0 when nothing was sold.
    int watch_share = 0;
};

// The guidance for a reason for purchase; each piece is missing when there is nothing to say.
struct StewardKey {
    std::optional<std::string> recommendation;  // first-line option and its adult dose
    std::optional<std::string> avoid;           // the first two sentences of the avoid advice
    std::optional<std::string> resistance;      // local susceptibility line with its source tag
};

// The short AWaRe note of a cart line: "Access", "Watch" or "Reserve" for the names (product name, generic
// name...), or nothing when none of them names an antibiotic. Empty names are skipped.
std::optional<std::string> aware_flag(std::initializer_list<std::string_view> names);

// Feature `steward` is on and the setting steward_mode is not "off".
bool steward_enabled();

// The catalogue name of the antibiotic in a product row (`name`, and `generic_name` where the row has it).
std::optional<std::string> steward_match(const Row& product);
std::optional<std::string> steward_match(std::string_view name,
                                         std::optional<std::string_view> generic_name = std::nullopt);

// Recommendation, avoid advice and local resistance line for a reason for purchase.
StewardKey steward_key(std::string_view reason);

// Appends one decision to the stewardship log, stamped with the current local time and the catalogue's
// letter for `abx` (empty when it is not in the catalogue).
void steward_log_entry(std::int64_t product_id, std::string_view abx, std::string_view indication,
                       std::string_view action, std::string_view username = "", std::string_view sale_ref = "");

// Decisions logged on the days first_day..last_day ("YYYY-MM-DD"), both included.
StewardSummary steward_summary(std::string_view first_day, std::string_view last_day);

// The newest log rows, newest first, at most `limit`.
std::vector<Row> steward_recent(int limit = 200);

// Table look-ups for the till panel and the reports; nullptr / nothing when absent.
const StewardAbx* steward_abx(std::string_view name);  // letter case ignored
std::optional<std::string_view> steward_warning(std::string_view abx);
const StewardIndication* steward_indication(std::string_view reason);
const StewardLibraryEntry* steward_library(std::string_view syndrome);
const StewardBacterium* steward_bacterium(std::string_view name);
// "Access", "Watch" or "Reserve" for the letters "A", "W", "R"; empty otherwise.
std::string_view aware_group(std::string_view letter);
// Whether a preferred antibiotic (a reason's `best`) is the catalogue name `abx`: equal ignoring case, or one
// of the parts of a name such as "Cloxacillin/Flucloxacillin".
bool steward_same_abx(std::string_view best, std::string_view abx);

}  // namespace tarvelo
