/*
 * Pins the stewardship tables row by row and then the guidance that steward_key draws from them.
 * Sampled rows are read by index, so moving a row fails as surely as changing its wording. The
 * tables refer to each other by name: a reason names a library syndrome and a pathogen, while
 * warnings and aliases name a catalogue drug, and closing loops check that these names resolve.
 * Changing a dose, an avoid text or a susceptibility figure can therefore mean updating both a
 * table test and the expected guidance in the last test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "pharmacy/steward.h"
#include "pharmacy/steward_data.h"

// The stewardship tables are transcribed by hand; these look-ups guard the transcription (first, last and
// rows between) and the guidance texts the till shows, byte for byte.

namespace tarvelo {
namespace {

// The sampled rows sit on both sides of the group borders: Access ends at index 20, Watch runs
// from 21 to 38, and Reserve starts at 39.
TEST(StewardTables, AwareLookupHoldsTheThreeGroupsInOrder) {
    struct Row {
        std::size_t index;
        const char* name;
        const char* group;
    } rows[] = {
        {0, "amoxicillin", "Access"},
        {1, "amoxicillin-clavulanate", "Access"},
        {9, "cephalexin", "Access"},
        {20, "chloramphenicol", "Access"},
        {21, "ceftriaxone", "Watch"},
        {36, "piperacillin-tazobactam", "Watch"},
        {38, "teicoplanin", "Watch"},
        {39, "colistin", "Reserve"},
        {42, "ceftazidime-avibactam", "Reserve"},
        {43, "daptomycin", "Reserve"},
    };
    for (const auto& r : rows) {
        // at() throws on an index past the end, so a table that lost rows fails the test instead
        // of being read out of bounds.
        EXPECT_EQ(AWARE_LOOKUP.at(r.index).name, r.name) << r.index;
        EXPECT_EQ(AWARE_LOOKUP.at(r.index).group, r.group) << r.index;
    }
    auto count = [](std::string_view g) {
        return std::count_if(AWARE_LOOKUP.begin(), AWARE_LOOKUP.end(), [&](const auto& e) { return e.group == g; });
    };
    // The counts agree with the borders above: 0 to 20 is 21 rows, 21 to 38 is 18, and 39 to 43 is
    // 5. An entry filed under the wrong group changes two of them, even if it is not among the
    // sampled rows.
    EXPECT_EQ(count("Access"), 21);
    EXPECT_EQ(count("Watch"), 18);
    EXPECT_EQ(count("Reserve"), 5);
    // Names must be stored in lower case. Each is compared with its own lowered copy, so a stray
    // capital is caught in rows that are not sampled above.
    for (const auto& e : AWARE_LOOKUP) {
        std::string lowered(e.name);
        // The lambda takes unsigned char because std::tolower is undefined for negative values
        // other than EOF, which a plain char can hold for bytes above 127.
        std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        EXPECT_EQ(e.name, lowered);
    }
}

TEST(StewardTables, CatalogueRowsKeepTheirLetterClassAndRoute) {
    struct Row {
        std::size_t index;
        const char* name;
        const char* aware;
        const char* drug_class;
        const char* route;
    } rows[] = {
        {0, "Amikacin", "A", "Aminoglycoside", "IV/IM"},
        {6, "Bedaquiline", "R", "Diarylquinoline", "PO"},
        {7, "Benzathine penicillin G", "A", "Penicillin (long-acting)", "IM"},
        {15, "Ceftazidime", "W", "Cephalosporin (3G anti-Pseudomonal)", "IV"},
        {16, "Ceftazidime-avibactam", "R", "Cephalosporin+BLI", "IV"},
        {22, "Cloxacillin/Flucloxacillin", "A", "Penicillin (anti-staph)", "PO/IV"},
        {23, "Co-trimoxazole", "A", "Sulfonamide+Trimethoprim", "PO/IV"},
        {24, "Colistin", "R", "Polymyxin", "IV/Inhaled"},
        {25, "Cotrimoxazole", "A", "Sulfonamide combo", "PO"},
        {30, "Fosfomycin", "A", "Phosphonic acid", "PO (IV=R)"},
        {41, "Procaine penicillin", "A", "Penicillin (intermediate-acting)", "IM"},
        {46, "Vancomycin", "W", "Glycopeptide", "IV (PO for C. diff)"},
    };
    // Co-trimoxazole at 23 and Cotrimoxazole at 25 are separate rows with different class and
    // route. Both spellings are in use: warnings and aliases name the second, the resistance table
    // the first. Merging them would also shift the later indexes, such as Vancomycin at 46.
    for (const auto& r : rows) {
        const auto& abx = STEWARD_ABX.at(r.index);
        EXPECT_EQ(abx.name, r.name) << r.index;
        EXPECT_EQ(abx.aware, r.aware) << r.name;
        EXPECT_EQ(abx.drug_class, r.drug_class) << r.name;
        EXPECT_EQ(abx.route, r.route) << r.name;
    }
    // The catalogue allows just these three letters, while the treatment options in the library
    // may also carry a dash.
    for (const auto& abx : STEWARD_ABX)
        EXPECT_TRUE(abx.aware == "A" || abx.aware == "W" || abx.aware == "R") << abx.name;
}

// Rows are checked by position first, then each name is followed into the catalogue. Adding a
// warning at the end moves back(), so the Cefixime lines below would need to change with it.
TEST(StewardTables, WarningsAndAliasesPointIntoTheCatalogue) {
    EXPECT_EQ(STEWARD_WARNINGS.front().abx, "Ciprofloxacin");
    EXPECT_EQ(STEWARD_WARNINGS.front().warning,
              "Avoid in pregnancy and children where possible. Tendon pain risk. Avoid taking with milk or antacids.");
    EXPECT_EQ(STEWARD_WARNINGS.at(3).abx, "Cotrimoxazole");
    EXPECT_EQ(STEWARD_WARNINGS.at(3).warning, "Ask about sulfa allergy. Avoid in late pregnancy.");
    EXPECT_EQ(STEWARD_WARNINGS.at(8).abx, "Ampicillin-cloxacillin");
    EXPECT_EQ(STEWARD_WARNINGS.at(8).warning, "Ask about penicillin allergy.");
    EXPECT_EQ(STEWARD_WARNINGS.back().abx, "Cefixime");
    EXPECT_EQ(STEWARD_WARNINGS.back().warning, "Ask about severe penicillin allergy (cross-reaction possible).");
    // The look-up finds its row from a name written in lower case.
    EXPECT_EQ(steward_warning("metronidazole"), "No alcohol during and 48h after the course (severe reaction).");
    // A name without a warning gives no value at all, which callers can tell apart from an empty
    // text.
    EXPECT_EQ(steward_warning("Cefalexin"), std::nullopt);

    // Each entry is an index, the alias in lower case and the catalogue spelling it leads to. The
    // alias co-trimoxazole leads to Cotrimoxazole, although the catalogue also has a row spelled
    // Co-trimoxazole.
    const std::pair<std::size_t, std::pair<const char*, const char*>> aliases[] = {
        {0, {"augmentin", "Amoxicillin-clavulanate"}}, {3, {"flagyl", "Metronidazole"}},
        {8, {"co-trimoxazole", "Cotrimoxazole"}},      {9, {"trimethoprim-sulfamethoxazole", "Cotrimoxazole"}},
        {10, {"ampiclox", "Ampicillin-cloxacillin"}},  {13, {"erythro", "Erythromycin"}},
    };
    for (const auto& [i, a] : aliases) {
        EXPECT_EQ(STEWARD_ALIASES.at(i).alias, a.first) << i;
        EXPECT_EQ(STEWARD_ALIASES.at(i).abx, a.second) << i;
    }
    // steward_abx gives null for a name it cannot find, so a misspelt drug in either table fails
    // here and the message shows which row it was.
    for (const auto& w : STEWARD_WARNINGS)
        EXPECT_NE(steward_abx(w.abx), nullptr) << w.abx;
    for (const auto& a : STEWARD_ALIASES)
        EXPECT_NE(steward_abx(a.abx), nullptr) << a.alias;
}

// Position matters here, because the order of the table is the order in which reasons are offered.
// Inserting a reason shifts the indexes 5, 8 and 9 used below.
TEST(StewardTables, ReasonsForPurchaseInTheOrderOffered) {
    const auto& first = STEWARD_INDICATIONS.front();
    EXPECT_EQ(first.reason, "Cough or cold, no danger signs");
    EXPECT_EQ(first.verdict, "stop");
    EXPECT_FALSE(first.refer);
    // No drug is named for this reason and the first-line flag is off. The last test likewise
    // expects no recommendation for it, though an avoid text and a resistance line are still
    // given.
    EXPECT_EQ(first.best, "");
    EXPECT_EQ(first.pathogen, "Streptococcus pneumoniae");
    EXPECT_EQ(first.pathogen_short, "S. pneumoniae");
    EXPECT_FALSE(first.show_first_line);

    const auto* uti = steward_indication("Burning urine, man, or pregnant woman, or child");
    // A failed ASSERT ends the test here, before the pointer is used in the lines below.
    ASSERT_NE(uti, nullptr);
    // Subtracting the start of the table gives the row's index, so this is the sixth reason. It
    // works only because the look-up returns a pointer into the table itself, not to a copy.
    EXPECT_EQ(uti - STEWARD_INDICATIONS.data(), 5);
    EXPECT_EQ(uti->verdict, "warn");
    EXPECT_TRUE(uti->refer);
    // The order of the drugs counts: the resistance line for this reason lists them the same way,
    // Ceftriaxone 28%, Ciprofloxacin 36%, Gentamicin 57%. The list is copied into a vector so that
    // it can be compared in one step.
    EXPECT_EQ(std::vector<std::string_view>(uti->res_drugs.begin(), uti->res_drugs.end()),
              (std::vector<std::string_view>{"Ceftriaxone", "Ciprofloxacin", "Gentamicin"}));
    // This text must equal a library syndrome, since the library entry is found by that name.
    EXPECT_EQ(uti->library, "Pyelonephritis & complicated UTI");

    const auto& skin = STEWARD_INDICATIONS.at(8);
    EXPECT_EQ(skin.reason, "Wound or skin infection, localised");
    // The drug has its short name here, while the resistance table keeps its figure under
    // Cloxacillin/Flucloxacillin. The two spellings are not interchangeable in an exact
    // comparison.
    EXPECT_EQ(skin.best, "Flucloxacillin");
    // The short form is what opens the resistance line, as in "S. aureus susceptible:", while the
    // full pathogen name serves for the look-up.
    EXPECT_EQ(skin.pathogen_short, "S. aureus");

    const auto& rx = STEWARD_INDICATIONS.at(9);
    EXPECT_EQ(rx.reason, "Customer has a prescription");
    EXPECT_EQ(rx.verdict, "ok");
    EXPECT_EQ(rx.advice,
              "Dispense per the prescription. Check the dose against the packet and counsel on completing the course.");
    EXPECT_EQ(std::vector<std::string_view>(rx.counsel.begin(), rx.counsel.end()),
              (std::vector<std::string_view>{"Confirm dose and duration match the prescription",
                                             "Counsel on completing the full course"}));

    const auto& last = STEWARD_INDICATIONS.back();
    EXPECT_EQ(last.reason, "Customer insists, no assessment");
    EXPECT_EQ(last.verdict, "warn");
    EXPECT_TRUE(last.refer);
    // With no library entry there is no first choice or avoid text to take, and the last test
    // expects no guidance for this reason.
    EXPECT_TRUE(last.library.empty());
    EXPECT_EQ(last.advice,
              "Selling antibiotics without assessment is what stewardship exists to reduce. Ask about fever, duration "
              "and danger signs, or advise referral. If you still sell, the sale is logged without an indication.");
    EXPECT_EQ(
        std::vector<std::string_view>(last.counsel.begin(), last.counsel.end()),
        (std::vector<std::string_view>{"Ask: fever? how long? danger signs?", "Offer referral to the nearest facility",
                                       "Log honestly, the data protects everyone"}));

    // Both links are optional and an empty name means there is none. A name that is filled in must
    // resolve, otherwise the look-up would give null for a reason the till offers.
    for (const auto& ind : STEWARD_INDICATIONS) {
        if (!ind.library.empty()) {
            EXPECT_NE(steward_library(ind.library), nullptr) << ind.reason;
        }
        if (!ind.pathogen.empty()) {
            EXPECT_NE(steward_bacterium(ind.pathogen), nullptr) << ind.reason;
        }
    }
}

// The first option of each entry is pinned because it is the one the recommendation names: bloody
// diarrhoea leads with Ciprofloxacin, and so does the guidance for dysentery in the last test.
TEST(StewardTables, LibraryEntriesLeadWithTheirFirstLineChoice) {
    struct Row {
        const char* syndrome;
        const char* first;
        const char* letter;
    } rows[] = {
        {"Upper respiratory tract infection (pharyngitis, sinusitis, otitis media)", "Amoxicillin", "A"},
        {"Acute watery diarrhoea (AWD)", "ORS + Zinc", "A"},
        {"Acute bloody diarrhoea / dysentery", "Ciprofloxacin", "W"},
        {"Acute uncomplicated cystitis (lower UTI, female)", "Nitrofurantoin", "A"},
        {"Pyelonephritis & complicated UTI",
         "Gentamicin (NON-SEVERE / community-onset pyelonephritis — DATA-PREFERRED)", "A"},
        {"Malaria, uncomplicated (P. falciparum)", "Artemether-Lumefantrine (AL / Coartem)", "A"},
        {"Typhoid / enteric fever", "Ciprofloxacin", "W"},
        {"Cellulitis / erysipelas", "Flucloxacillin", "A"},
    };
    // The loop reads both lists with one index, so the test stops here if their sizes differ. A
    // new syndrome needs its own row above.
    ASSERT_EQ(std::size(rows), STEWARD_LIBRARY.size());
    for (std::size_t i = 0; i < STEWARD_LIBRARY.size(); ++i) {
        const auto& entry = STEWARD_LIBRARY[i];
        EXPECT_EQ(entry.syndrome, rows[i].syndrome);
        // front() on an empty list is undefined, so an entry without a first-line option must end
        // the test before the next line.
        ASSERT_FALSE(entry.first_line.empty()) << entry.syndrome;
        EXPECT_EQ(entry.first_line.front().name, rows[i].first);
        EXPECT_EQ(entry.first_line.front().aware, rows[i].letter);
        // First-line and second-line options are checked alike. An empty second-line list passes,
        // since there is nothing in it to check.
        for (const auto& list : {entry.first_line, entry.second_line})
            for (const auto& option : list)
                EXPECT_TRUE(std::set<std::string_view>({"A", "W", "R", "-"}).count(option.aware)) << option.name;
    }
    const auto* cystitis = steward_library("Acute uncomplicated cystitis (lower UTI, female)");
    ASSERT_NE(cystitis, nullptr);
    // The whole dosing text is pinned, though the till shows only part of it. The recommendation
    // takes the adult dose up to the bullet before Paed, so it ends at "(sustained-release)" and
    // leaves out the child's dose and the bracketed sources.
    EXPECT_EQ(cystitis->first_line.front().dosing,
              "Adult: 100mg PO QDS × 5d (immediate-release) or 100mg BD × 5d (sustained-release)  •  Paed (>1mo): "
              "5–7mg/kg/day PO ÷ Q6h × 5d (max 400mg/day) - first-line in non-pregnant adults & children  [UCG 2023; "
              "IDSA UTI 2011]");
    // Only the beginning is compared. The blank after the last full stop belongs to the stored
    // text, whereas the avoid advice in the last test ends at that full stop.
    EXPECT_TRUE(
        cystitis->avoid.starts_with("Ciprofloxacin / fluoroquinolones empirically (high resistance, collateral damage "
                                    "to microbiome - IDSA 2011 reserves for pyelonephritis). Nitrofurantoin in CrCl "
                                    "<30 (poor renal levels) or in pyelonephritis (no systemic levels). "));
}

TEST(StewardTables, ResistanceTableHoldsTheFiguresGuidanceReads) {
    const char* names[] = {"Escherichia coli",
                           "Shigella spp.",
                           "Salmonella typhi",
                           "Staphylococcus aureus",
                           "Group A Streptococcus (S. pyogenes)",
                           "Streptococcus pneumoniae"};
    for (std::size_t i = 0; i < STEWARD_BACTERIA.size(); ++i)
        EXPECT_EQ(STEWARD_BACTERIA[i].name, names[i]);

    // Regions are collected in stored order, so the comparisons check order as well as presence.
    // The result of the look-up is dereferenced at once, so the name passed in must be a known
    // organism.
    auto regions = [](std::string_view bug) {
        std::vector<std::string_view> out;
        for (const auto& r : steward_bacterium(bug)->regions)
            out.push_back(r.region);
        return out;
    };
    using V = std::vector<std::string_view>;
    // The lists run from the nearest region to the widest.
    const V all = {"Uganda", "East Africa", "Africa", "Global"};
    const V no_uganda = {"East Africa", "Africa", "Global"};
    EXPECT_EQ(regions("Escherichia coli"), all);
    EXPECT_EQ(regions("Staphylococcus aureus"), all);
    EXPECT_EQ(regions("Salmonella typhi"), no_uganda);
    EXPECT_EQ(regions("Group A Streptococcus (S. pyogenes)"), no_uganda);
    EXPECT_EQ(regions("Streptococcus pneumoniae"), no_uganda);
    // Shigella has neither a Uganda nor an Africa row, so its figures can come only from East
    // Africa or Global.
    EXPECT_EQ(regions("Shigella spp."), (V{"East Africa", "Global"}));

    // Organism, drug, the first region (nearest first) that holds a figure, and the figure.
    struct Figure {
        const char* bug;
        const char* drug;
        const char* region;
        int pct;
    } figures[] = {
        {"Streptococcus pneumoniae", "Amoxicillin", "East Africa", 85},
        {"Streptococcus pneumoniae", "Co-trimoxazole", "East Africa", 40},
        {"Streptococcus pneumoniae", "Azithromycin", "East Africa", 65},
        {"Group A Streptococcus (S. pyogenes)", "Amoxicillin", "East Africa", 100},
        {"Group A Streptococcus (S. pyogenes)", "Azithromycin", "East Africa", 75},
        {"Shigella spp.", "Ciprofloxacin", "East Africa", 64},
        {"Shigella spp.", "Azithromycin", "East Africa", 78},
        {"Shigella spp.", "Co-trimoxazole", "East Africa", 20},
        {"Escherichia coli", "Nitrofurantoin", "East Africa", 90},
        {"Escherichia coli", "Ciprofloxacin", "Uganda", 36},
        {"Escherichia coli", "Co-trimoxazole", "Uganda", 15},
        {"Escherichia coli", "Ceftriaxone", "Uganda", 28},
        {"Escherichia coli", "Gentamicin", "Uganda", 57},
        {"Salmonella typhi", "Azithromycin", "East Africa", 88},
        {"Salmonella typhi", "Ciprofloxacin", "East Africa", 40},
        {"Salmonella typhi", "Co-trimoxazole", "East Africa", 45},
        {"Staphylococcus aureus", "Cloxacillin/Flucloxacillin", "Uganda", 44},
        {"Staphylococcus aureus", "Erythromycin", "Uganda", 34},
        {"Staphylococcus aureus", "Co-trimoxazole", "Uganda", 32},
    };
    // This repeats the search for the nearest figure by hand, directly on the tables, so a wrong
    // number shows up here apart from any fault in the guidance wording.
    for (const auto& f : figures) {
        const StewardRegion* found = nullptr;
        int pct = -1;
        // The outer loop follows STEWARD_REGIONS, so the nearest region that holds the drug wins
        // whatever order the organism's own rows are in. E. coli has a Uganda row without a
        // Nitrofurantoin figure, so that search goes on to East Africa and finds 90, while
        // Ciprofloxacin stops at Uganda with 36.
        for (auto region : STEWARD_REGIONS) {
            for (const auto& r : steward_bacterium(f.bug)->regions)
                if (r.region == region)
                    for (const auto& s : r.susceptibility)
                        if (s.drug == f.drug && found == nullptr) {
                            // Once set, this pointer blocks later matches, so a wider region
                            // cannot replace a nearer one.
                            found = &r;
                            pct = s.pct;
                        }
        }
        // Without a match the test stops before the pointer is read, and pct would still be -1,
        // which is no percentage.
        ASSERT_NE(found, nullptr) << f.bug << " " << f.drug;
        EXPECT_EQ(found->region, f.region) << f.bug << " " << f.drug;
        EXPECT_EQ(pct, f.pct) << f.bug << " " << f.drug;
    }
}

// The guidance the till panel shows for every reason, exactly.
TEST(StewardKey, EveryReasonGivesItsRecommendationAvoidAdviceAndResistanceLine) {
    const std::optional<std::string> DYSENTERY_AVOID =
        "Loperamide and other antimotility drugs in bloody diarrhoea. Co-trimoxazole empirically (high Shigella "
        "resistance).";
    // An empty optional means that this part of the guidance is absent. It does not equal an empty
    // string, so steward_key must leave the part unset rather than return blank text.
    struct Case {
        const char* reason;
        std::optional<std::string> recommendation;
        std::optional<std::string> avoid;
        std::optional<std::string> resistance;
    } cases[] = {
        {"Cough or cold, no danger signs", std::nullopt,
         "Antibiotics for viral URTI. Amoxicillin if EBV suspected (rash).",
         "S. pneumoniae susceptible: Amoxicillin 85% (E.Afr), Co-trimoxazole 40% (E.Afr), Azithromycin 65% (E.Afr)  "
         "[library est.]"},
        {"Sore throat, adult, mild", std::nullopt, "Antibiotics for viral URTI. Amoxicillin if EBV suspected (rash).",
         "S. pyogenes susceptible: Amoxicillin 100% (E.Afr), Azithromycin 75% (E.Afr)  [library est.]"},
        {"Diarrhoea, watery, no blood", "ORS + Zinc - Adult: ORS to replace losses (low-osmolarity formula)",
         "Routine antibiotics (>80% AWD is viral). Loperamide in dysentery / suspected EHEC (HUS risk).", std::nullopt},
        {"Diarrhoea with blood (dysentery)", "Ciprofloxacin - Adult: 500mg PO BD × 3d", DYSENTERY_AVOID,
         "Shigella susceptible: Ciprofloxacin 64% (E.Afr), Azithromycin 78% (E.Afr), Co-trimoxazole 20% (E.Afr)  "
         "[GLASS]"},
        {"Burning urine, adult woman, not pregnant",
         "Nitrofurantoin - Adult: 100mg PO QDS × 5d (immediate-release) or 100mg BD × 5d (sustained-release)",
         "Ciprofloxacin / fluoroquinolones empirically (high resistance, collateral damage to microbiome - IDSA 2011 "
         "reserves for pyelonephritis). Nitrofurantoin in CrCl <30 (poor renal levels) or in pyelonephritis (no "
         "systemic levels).",
         "E. coli susceptible: Nitrofurantoin 90% (E.Afr), Ciprofloxacin 36%, Co-trimoxazole 15%  [Kelbrin 2024]"},
        {"Burning urine, man, or pregnant woman, or child",
         "Gentamicin (NON-SEVERE / community-onset pyelonephritis — DATA-PREFERRED) - Adult: 5–7mg/kg IV/IM OD × 7–10d",
         "Nitrofurantoin (no systemic concentrations - fails in pyelonephritis). Fosfomycin (similar).",
         "E. coli susceptible: Ceftriaxone 28%, Ciprofloxacin 36%, Gentamicin 57%  [Kelbrin 2024]"},
        {"Fever, suspected malaria not yet tested",
         "Artemether-Lumefantrine (AL / Coartem) - Adult: 4 tabs (80/480mg) at 0, 8, 24, 36, 48, 60h (6 doses over 3d)",
         "Chloroquine monotherapy (widespread P. falciparum resistance in Uganda).", std::nullopt},
        {"Fever, suspected typhoid", "Ciprofloxacin - Adult: 500mg PO BD × 10–14d",
         "Empiric typhoid Rx without blood culture confirmation when possible. Chloramphenicol monotherapy (relapse, "
         "marrow suppression).",
         "S. typhi susceptible: Azithromycin 88% (E.Afr), Ciprofloxacin 40% (E.Afr), Co-trimoxazole 45% (E.Afr)  "
         "[library est.]"},
        {"Wound or skin infection, localised",
         "Flucloxacillin - Adult: 500mg–1g PO/IV QDS × 5–7d (mild–moderate, oral); 1–2g IV QDS (severe)",
         "Routine empiric MRSA cover (not needed for non-purulent cellulitis - IDSA 2014). Topical antibiotics for "
         "cellulitis (no benefit).",
         "S. aureus susceptible: Cloxacillin/Flucloxacillin 44%, Erythromycin 34%, Co-trimoxazole 32%  [Kelbrin 2024]"},
        {"Customer has a prescription", std::nullopt, std::nullopt, std::nullopt},
        {"Customer insists, no assessment", std::nullopt, std::nullopt, std::nullopt},
        {"Not a reason of the list", std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
    };
    // The 2 stands for the last two cases, an unknown reason and an empty one: 11 reasons and 2
    // extras make 13. Adding a reason without its expected guidance fails here.
    ASSERT_EQ(std::size(cases), STEWARD_INDICATIONS.size() + 2);
    for (const auto& c : cases) {
        // The three parts are independent of each other. Watery diarrhoea has a recommendation and
        // avoid advice but no resistance line, while the mild sore throat has the last two but no
        // recommendation.
        StewardKey key = steward_key(c.reason);
        // The text is the first option's name, a dash and its adult dose, as in "Ciprofloxacin -
        // Adult: 500mg PO BD × 3d".
        EXPECT_EQ(key.recommendation, c.recommendation) << c.reason;
        EXPECT_EQ(key.avoid, c.avoid) << c.reason;
        // Figures from Uganda stand without a mark and those from East Africa carry (E.Afr). One
        // line can mix them: E. coli gives Nitrofurantoin 90% (E.Afr) next to Ciprofloxacin 36%.
        EXPECT_EQ(key.resistance, c.resistance) << c.reason;
    }
}

}  // namespace
}  // namespace tarvelo
