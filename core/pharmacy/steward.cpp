/*
 * Matches product text to a catalogue name, builds the advice shown for an indication, and logs
 * and sums up what was decided at the sale. steward_match yields the stored catalogue name, which
 * steward_abx, steward_warning and steward_same_abx can then compare. steward_key follows a reason
 * to its indication, and from there to the library entry and the bacterium. steward_log_entry
 * writes the steward_log rows that steward_summary and steward_recent read back. The reference
 * tables are only read; the two sorted key lists made from them are built on first use and kept.
 */
#include "pharmacy/steward.h"

#include <algorithm>
#include <cstdio>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/rounding.h"
#include "foundation/settings.h"
#include "foundation/trades.h"

namespace tarvelo {

namespace {

// Names in the tables are ASCII; bytes of other characters pass through unchanged.
char lower_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = lower_ascii(c);
    return out;
}

// The sizes are compared first because std::equal reads as many characters from `b` as `a` has.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower_ascii(x) == lower_ascii(y); });
}

bool is_blank(std::string_view s) {
    return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// Returns a view into the caller's text, which must outlive it; all-blank text gives an empty
// view.
std::string_view trim(std::string_view s) {
    const auto* ws = " \t\r\n\f\v";
    auto first = s.find_first_not_of(ws);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(ws) - first + 1);
}

// The code point that starts at byte `at` of UTF-8 text; a broken sequence reads as U+FFFD.
char32_t code_point_at(std::string_view s, std::size_t at) {
    auto b = static_cast<unsigned char>(s[at]);
    if (b < 0x80)
        return b;
    // The lead byte tells how many bytes follow. 0x80 to 0xBF can only continue a character, so
    // starting on one counts as broken, as does a sequence that runs past the end of the text.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0 || at + static_cast<std::size_t>(extra) >= s.size())
        return 0xFFFD;
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // further bytes. "é" is C3 A9: C3 leaves 3, and 3 << 6 with 0x29 gives 0xE9.
    char32_t cp = b & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        auto c = static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
        if ((c & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (c & 0x3F);
    }
    return cp;
}

// Letters and digits make words. Beyond ASCII, the Latin, Greek and Cyrillic letters count, so "Doxyé" is one
// word, while signs such as ®, ™, · or dashes end a word ("Augmentin® 625" names Augmentin).
bool is_word_code_point(char32_t cp) {
    if (cp < 0x80)
        return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
    // The signs ª, µ and º stand apart from the letter ranges below but count as letters.
    if (cp == 0xAA || cp == 0xB5 || cp == 0xBA)
        return true;
    // × (0xD7) and ÷ (0xF7) sit among the Latin letters without being letters; the Greek range
    // below leaves out two punctuation marks likewise.
    if (cp >= 0xC0 && cp <= 0x24F)
        return cp != 0xD7 && cp != 0xF7;
    return (cp >= 0x370 && cp <= 0x3FF && cp != 0x37E && cp != 0x387) || (cp >= 0x400 && cp <= 0x52F) ||
           (cp >= 0x1E00 && cp <= 0x1EFF);
}

bool word_char_before(std::string_view s, std::size_t pos) {
    if (pos == 0)
        return false;
    // Steps back over continuation bytes to the lead byte, so a letter such as "é" before the word
    // is read whole.
    std::size_t start = pos - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
        --start;
    return is_word_code_point(code_point_at(s, start));
}

bool word_char_at(std::string_view s, std::size_t pos) {
    return pos < s.size() && is_word_code_point(code_point_at(s, pos));
}

// Whether `word` occurs in `text` with no letter or digit touching it on either side.
bool contains_word(std::string_view text, std::string_view word) {
    // A rejected hit does not end the search: in "doxylamine doxy" the first "doxy" is followed by
    // a letter, the second stands alone. The comparison is by exact bytes, so both texts must
    // already be in the same case.
    for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1))
        if (!word_char_before(text, at) && !word_char_at(text, at + word.size()))
            return true;
    return false;
}

struct Candidate {
    std::string text;  // lower case
    std::size_t row;   // index into the table it came from
};

// AWaRe keys, longest first; keys of equal length keep table order.
const std::vector<Candidate>& aware_keys() {
    // Built once, on the first call. Longest first matters because the caller stops at the first
    // key found: a short name contained in a longer one must not win over it.
    static const std::vector<Candidate> keys = [] {
        std::vector<Candidate> out;
        for (std::size_t i = 0; i < AWARE_LOOKUP.size(); ++i)
            out.push_back({lower(AWARE_LOOKUP[i].name), i});
        std::stable_sort(out.begin(), out.end(),
                         [](const Candidate& a, const Candidate& b) { return a.text.size() > b.text.size(); });
        return out;
    }();
    return keys;
}

// Catalogue names as matched in product text: cut before any " (", and a name with "/" also stands for each of
// its parts, so a product named Flucloxacillin finds "Cloxacillin/Flucloxacillin". Longest first; equal
// lengths keep catalogue order, so the first one contained in a text is the longest match.
const std::vector<Candidate>& catalogue_keys() {
    static const std::vector<Candidate> keys = [] {
        std::vector<Candidate> out;
        for (std::size_t i = 0; i < STEWARD_ABX.size(); ++i) {
            std::string_view name = STEWARD_ABX[i].name;
            // Without " (" find gives npos, and substr then keeps the whole name.
            name = name.substr(0, name.find(" ("));
            if (!name.empty())
                out.push_back({lower(name), i});
            if (name.find('/') == std::string_view::npos)
                continue;
            // The last part has no slash after it, so the end of the name stands in; `from` then
            // becomes size + 1 and ends the loop. Each part keeps the row of the full name, so a
            // hit on a part still leads to the combined entry.
            for (std::size_t from = 0; from <= name.size();) {
                auto slash = std::min(name.find('/', from), name.size());
                auto part = trim(name.substr(from, slash - from));
                if (!part.empty())
                    out.push_back({lower(part), i});
                from = slash + 1;
            }
        }
        std::stable_sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
            return a.text.size() != b.text.size() ? a.text.size() > b.text.size() : a.row < b.row;
        });
        return out;
    }();
    return keys;
}

// Uganda gets no tag, so a figure printed without one is a local figure or from a region not named
// here.
std::string_view region_tag(std::string_view region) {
    if (region == "East Africa")
        return " (E.Afr)";
    if (region == "Africa")
        return " (Afr)";
    if (region == "Global")
        return " (global)";
    return "";
}

const StewardRegion* find_region(const StewardBacterium& bug, std::string_view region) {
    for (const auto& r : bug.regions)
        if (r.region == region)
            return &r;
    return nullptr;
}

// An empty result means no figure on record, which is different from a recorded 0%.
std::optional<int> find_figure(const StewardRegion& region, std::string_view drug) {
    for (const auto& s : region.susceptibility)
        if (s.drug == drug)
            return s.pct;
    return std::nullopt;
}

// Builds one line such as "<pathogen> susceptible: X 40%, Y 55% (E.Afr)  [GLASS]". Drugs without a
// figure in any region are left out, and with no figures at all there is no line.
std::optional<std::string> resistance_line(const StewardIndication& ind) {
    if (ind.pathogen.empty())
        return std::nullopt;
    const StewardBacterium* bug = steward_bacterium(ind.pathogen);
    if (bug == nullptr)
        return std::nullopt;
    std::vector<std::string> parts;
    bool from_uganda = false;
    for (auto drug : ind.res_drugs) {
        // STEWARD_REGIONS sets the preference: the first region with a figure for this drug wins,
        // and the break below stops the search there. Reordering that table changes which figures
        // are shown.
        for (auto region_name : STEWARD_REGIONS) {
            const StewardRegion* region = find_region(*bug, region_name);
            if (region == nullptr)
                continue;
            auto pct = find_figure(*region, drug);
            if (!pct)
                continue;
            parts.push_back(std::string(drug) + " " + std::to_string(*pct) + "%" +
                            std::string(region_tag(region_name)));
            from_uganda = from_uganda || region_name == "Uganda";
            break;
        }
    }
    if (parts.empty())
        return std::nullopt;
    // One citation serves the whole line; a single Uganda figure is enough to take it from the
    // Uganda entry. A region that is not on record leaves it empty, which ends in the last tag
    // below.
    const StewardRegion* cited = find_region(*bug, from_uganda ? "Uganda" : "East Africa");
    std::string_view citation = cited ? cited->source : std::string_view{};
    std::string_view tag = citation.find("Kelbrin") != std::string_view::npos ? "[Kelbrin 2024]"
                           : citation.find("GLASS") != std::string_view::npos ? "[GLASS]"
                                                                              : "[library est.]";
    std::string line(ind.pathogen_short.empty() ? bug->name : ind.pathogen_short);
    line += " susceptible: ";
    for (std::size_t i = 0; i < parts.size(); ++i)
        line += (i ? ", " : "") + parts[i];
    line += "  ";
    line += tag;
    return line;
}

// Only the first of the first-line options is used. An indication can hold the advice back through
// show_first_line even when the library has an option.
std::optional<std::string> recommendation(const StewardIndication& ind, const StewardLibraryEntry* lib) {
    if (lib == nullptr || lib->first_line.empty() || !ind.show_first_line)
        return std::nullopt;
    const StewardOption& option = lib->first_line.front();
    // Keeps the dosing text before the first "•", or all of it when there is none. When nothing
    // stands before the bullet, the whole text is used instead.
    std::string_view adult = trim(option.dosing.substr(0, option.dosing.find("•")));
    if (adult.empty())
        adult = trim(option.dosing);
    // No dose on record: name the drug rather than show a dangling " - ".
    if (adult.empty())
        return std::string(option.name);
    return std::string(option.name) + " - " + std::string(adult);
}

std::optional<std::string> avoid_advice(const StewardLibraryEntry* lib) {
    if (lib == nullptr)
        return std::nullopt;
    std::string_view text = trim(lib->avoid);
    if (text.empty())
        return std::nullopt;
    // Two sentences fit the panel; the split also cuts at abbreviations such as "P. falciparum".
    std::size_t cut = text.find(". ");
    // The second search starts past the first ". ". "One. Two. Three." is cut after "Two"; with
    // fewer than two such breaks the position is npos and the whole text stays.
    if (cut != std::string_view::npos)
        cut = text.find(". ", cut + 2);
    std::string_view kept = text.substr(0, cut);
    // Dots at the end are removed so that the one added below is the only one.
    while (!kept.empty() && kept.back() == '.')
        kept.remove_suffix(1);
    return std::string(kept) + ".";
}

}  // namespace

// Joins the names with blanks and returns the group of the longest key found in them. Keys match
// inside words too, unlike the aliases in steward_match. Nothing comes back when no name holds a
// key.
std::optional<std::string> aware_flag(std::initializer_list<std::string_view> names) {
    std::string text;
    for (auto name : names) {
        if (name.empty())
            continue;
        if (!text.empty())
            text += ' ';
        text += name;
    }
    text = lower(text);
    for (const auto& key : aware_keys())
        if (text.find(key.text) != std::string::npos)
            return std::string(AWARE_LOOKUP[key.row].group);
    return std::nullopt;
}

bool steward_enabled() {
    auto flags = features();
    auto it = flags.find("steward");
    // A missing feature flag counts as off. Once the feature is on, only the setting "off"
    // disables it; any other value leaves it running.
    return it != flags.end() && it->second && get_setting("steward_mode", "on") != "off";
}

// Aliases are tried before the catalogue, so an alias wins even if a full catalogue name also
// occurs in the text. Among aliases, the first in table order wins.
std::optional<std::string> steward_match(std::string_view name, std::optional<std::string_view> generic_name) {
    std::string text(name);
    if (generic_name && !is_blank(*generic_name)) {
        text += ' ';
        text += *generic_name;
    }
    if (is_blank(text))
        return std::nullopt;
    // Only the product text is lowered here; aliases are compared as stored, so one with an ASCII
    // capital in the table would not match.
    text = lower(text);
    // Brand and short names are whole words, so "Doxy 100mg" is Doxycycline and Doxylamine is not.
    for (const auto& alias : STEWARD_ALIASES)
        if (contains_word(text, alias.alias))
            return std::string(alias.abx);
    // Catalogue keys may match inside a word. The name returned is the full one from the table,
    // not the shortened key, so steward_abx can find it again.
    for (const auto& key : catalogue_keys())
        if (text.find(key.text) != std::string::npos)
            return std::string(STEWARD_ABX[key.row].name);
    return std::nullopt;
}

std::optional<std::string> steward_match(const Row& product) {
    std::string name = product.has("name") ? product.text("name") : std::string();
    if (!product.has("generic_name"))
        return steward_match(name);
    // Held in a local because the call below takes only a view of it.
    std::string generic = product.text("generic_name");
    return steward_match(name, std::string_view(generic));
}

// The library entry feeds both the recommendation and the avoid advice, while the resistance line
// comes from the indication's pathogen. Each part can be absent without affecting the others.
StewardKey steward_key(std::string_view reason) {
    static const StewardIndication NO_ENTRY{};
    const StewardIndication* found = steward_indication(reason);
    // An unknown reason falls back to the blank entry, so the helpers need no null check for the
    // indication.
    const StewardIndication& ind = found ? *found : NO_ENTRY;
    const StewardLibraryEntry* lib = ind.library.empty() ? nullptr : steward_library(ind.library);
    return {recommendation(ind, lib), avoid_advice(lib), resistance_line(ind)};
}

// Stores the letter the catalogue gives at this moment, so later table changes leave old rows as
// they were. A name not in the catalogue is still logged, with an empty letter.
void steward_log_entry(std::int64_t product_id, std::string_view abx, std::string_view indication,
                       std::string_view action, std::string_view username, std::string_view sale_ref) {
    const StewardAbx* entry = steward_abx(abx);
    ex("INSERT INTO steward_log (ts, product_id, abx, aware, indication, action, username, sale_ref) "
       "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
       {now_iso(), product_id, abx, entry ? entry->aware : std::string_view{}, indication, action, username, sale_ref});
}

// Both days are included and compared as text, so they must be written like the start of ts:
// "YYYY-MM-DD".
StewardSummary steward_summary(std::string_view first_day, std::string_view last_day) {
    StewardSummary s;
    // The moments of the period lie between the first day and the day after the last in text order: a range of the
    // index on ts, however long the log; the exact test on the day then applies within it.
    std::string after_last(last_day);
    // Raising the last character needs one to exist and to stay within ASCII. When the test fails,
    // the upper bound is dropped and the day test alone limits the end.
    const bool bounded =
        !after_last.empty() && after_last.size() <= 10 && static_cast<unsigned char>(after_last.back()) < 0x7F;
    if (bounded)
        ++after_last.back();
    // The third value is passed only when the query contains ?3, so the two conditions on
    // `bounded` must change together.
    auto rows = q(std::string("SELECT COALESCE(aware, '') AS aware, action, COUNT(*) AS n FROM steward_log "
                              "WHERE substr(ts, 1, 10) BETWEEN ?1 AND ?2 AND ts >= ?1") +
                      (bounded ? " AND ts < ?3" : "") + " GROUP BY 1, 2",
                  bounded ? Params{first_day, last_day, after_last} : Params{first_day, last_day});
    for (const auto& row : rows) {
        auto n = static_cast<int>(row.integer("n"));
        std::string action = row.text("action");
        std::string letter = row.text("aware");
        // Referrals are counted apart and do not enter the sold figures or the share below.
        if (action == "referral") {
            s.referrals += n;
            continue;
        }
        // Actions other than the two kinds of sale are ignored, so a new action logged elsewhere
        // has no effect until it is handled here.
        if (action != "sold_ok" && action != "sold_against_advice")
            continue;
        s.sold += n;
        if (action == "sold_against_advice")
            s.against_advice += n;
        if (letter == "W")
            s.watch_sold += n;
        if (letter == "R")
            s.reserve_sold += n;
        // Sales without a letter count in `sold` but not here, so the letters can add up to less
        // than `sold`.
        if (!letter.empty())
            s.aw[letter] += n;
    }
    // Avoids dividing by zero. The share is W and R together out of all sold, those without a
    // letter included: 3 W and 1 R in 10 give 40.
    if (s.sold > 0)
        s.watch_share = static_cast<int>(round_half_even(100.0 * (s.watch_sold + s.reserve_sold) / s.sold, 0));
    return s;
}

std::vector<Row> steward_recent(int limit) {
    // A zero or negative limit is answered here and never reaches the LIMIT clause.
    if (limit <= 0)
        return {};
    // Newest means last inserted: the order follows id, not ts.
    return q("SELECT * FROM steward_log ORDER BY id DESC LIMIT ?", {limit});
}

// Compares the whole name, ignoring ASCII case. The pointer leads into the table itself, so
// callers do not own it, and it is null when nothing matches.
const StewardAbx* steward_abx(std::string_view name) {
    for (const auto& abx : STEWARD_ABX)
        if (iequals(abx.name, name))
            return &abx;
    return nullptr;
}

std::optional<std::string_view> steward_warning(std::string_view abx) {
    for (const auto& w : STEWARD_WARNINGS)
        if (iequals(w.abx, abx))
            return w.warning;
    return std::nullopt;
}

// The reason must match exactly, case included, as must the keys of steward_library and
// steward_bacterium below.
const StewardIndication* steward_indication(std::string_view reason) {
    for (const auto& ind : STEWARD_INDICATIONS)
        if (ind.reason == reason)
            return &ind;
    return nullptr;
}

const StewardLibraryEntry* steward_library(std::string_view syndrome) {
    for (const auto& entry : STEWARD_LIBRARY)
        if (entry.syndrome == syndrome)
            return &entry;
    return nullptr;
}

const StewardBacterium* steward_bacterium(std::string_view name) {
    for (const auto& bug : STEWARD_BACTERIA)
        if (bug.name == name)
            return &bug;
    return nullptr;
}

std::string_view aware_group(std::string_view letter) {
    if (letter == "A")
        return "Access";
    if (letter == "W")
        return "Watch";
    if (letter == "R")
        return "Reserve";
    return {};
}

// True when `best` is the whole of `abx` or one of its parts between slashes. The order of
// arguments matters: "Flucloxacillin" against "Cloxacillin/Flucloxacillin" is true, the reverse is
// false.
bool steward_same_abx(std::string_view best, std::string_view abx) {
    if (iequals(trim(best), trim(abx)))
        return true;
    if (abx.find('/') == std::string_view::npos)
        return false;
    for (std::size_t from = 0; from <= abx.size();) {
        auto slash = std::min(abx.find('/', from), abx.size());
        if (iequals(trim(abx.substr(from, slash - from)), trim(best)))
            return true;
        from = slash + 1;
    }
    return false;
}

}  // namespace tarvelo
