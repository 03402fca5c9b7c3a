#pragma once

// Reference tables of antibiotic stewardship, compiled into the program. Table order is meaningful where the
// matching rules say so (aliases are tried in order, equal-length names go to the earlier row, reasons are
// offered in order). An empty text or list means "not recorded": screens show it as missing, never guessed.

#include <array>
#include <span>
#include <string_view>

namespace tarvelo {

// Lower-case antibiotic name and its WHO AWaRe class word: "Access", "Watch" or "Reserve".
struct AwareLookupEntry {
    std::string_view name{};
    std::string_view group{};
};

// One antibiotic of the catalogue, by display name; `aware` is the letter "A", "W" or "R".
struct StewardAbx {
    std::string_view name{};
    std::string_view aware{};
    std::string_view drug_class{};
    std::string_view route{};
    std::string_view notes{};
};

// Counselling warning shown on the till panel for a catalogue name.
struct StewardWarning {
    std::string_view abx{};
    std::string_view warning{};
};

// Brand or short name (lower case) and the catalogue name it stands for.
struct StewardAlias {
    std::string_view alias{};
    std::string_view abx{};
};

// A reason for purchase offered at the till and what guidance it draws on.
struct StewardIndication {
    std::string_view reason{};
    std::string_view verdict{};  // "ok", "warn" or "stop"
    bool refer = false;
    std::string_view best{};            // preferred antibiotic, empty when none
    std::string_view pathogen{};        // organism of STEWARD_BACTERIA, empty when none
    std::string_view pathogen_short{};  // short form of the organism, empty when none
    std::span<const std::string_view> res_drugs{};
    bool show_first_line = true;
    std::string_view library{};  // key of STEWARD_LIBRARY, empty when none
    std::string_view advice{};
    std::span<const std::string_view> counsel{};
};

// A treatment option: drug or regimen name, dosing text (adult dose, then the child dose after a "•"), and
// the AWaRe letter "A", "W", "R" or "-".
struct StewardOption {
    std::string_view name{};
    std::string_view dosing{};
    std::string_view aware{};
};

// Clinical guidance for one syndrome.
struct StewardLibraryEntry {
    std::string_view syndrome{};
    std::string_view setting{};
    std::span<const std::string_view> likely_pathogens{};
    std::span<const StewardOption> first_line{};
    std::span<const StewardOption> second_line{};
    std::string_view avoid{};  // sentences separated by ". "
    std::string_view notes{};
    std::span<const std::string_view> recommended_tests{};
    std::string_view clinical_score{};
};

// Whole percentage of isolates susceptible to a drug.
struct StewardSusceptibility {
    std::string_view drug{};
    int pct = 0;
};

// The figures of one region for an organism and the citation behind them.
struct StewardRegion {
    std::string_view region{};
    std::span<const StewardSusceptibility> susceptibility{};
    std::string_view source{};
};

// An organism of the resistance table; regions appear in the order of STEWARD_REGIONS.
struct StewardBacterium {
    std::string_view name{};
    std::string_view gram{};
    std::string_view family{};
    std::span<const std::string_view> diseases{};
    std::span<const std::string_view> resistance_mechanisms{};
    std::string_view key_notes{};
    std::span<const StewardRegion> regions{};
};

// Regions of the resistance table, nearest first: local figures win over wider ones.
inline constexpr std::array<std::string_view, 4> STEWARD_REGIONS = {"Uganda", "East Africa", "Africa", "Global"};

extern const std::array<AwareLookupEntry, 44> AWARE_LOOKUP;
extern const std::array<StewardAbx, 47> STEWARD_ABX;
extern const std::array<StewardWarning, 13> STEWARD_WARNINGS;
extern const std::array<StewardAlias, 14> STEWARD_ALIASES;
extern const std::array<StewardIndication, 11> STEWARD_INDICATIONS;
extern const std::array<StewardLibraryEntry, 8> STEWARD_LIBRARY;
extern const std::array<StewardBacterium, 6> STEWARD_BACTERIA;

}  // namespace tarvelo
