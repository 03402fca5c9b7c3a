/*
 * Holds the constant reference tables behind the antibiotic guidance: a product name is resolved
 * through aliases and the catalogue, and a reason for purchase leads to its treatment, its advice
 * and the local susceptibility of the likely germ. The tables are joined by text alone. A reason's
 * `library` repeats a library syndrome, its `pathogen` repeats a bacterium's name, and its
 * `res_drugs` repeat drug names from that bacterium's susceptibility figures. The compiler checks
 * none of these links, so a spelling changed on one side has to be changed on the other. Arrays
 * used by an entry stand above it, since its initialiser names them.
 */
#include "pharmacy/steward_data.h"

// Sources. The class lists, catalogue, warnings, aliases, reasons for purchase, the first-line choice of each
// syndrome with its adult dose, the start of each "avoid" text and the susceptibility figures with their
// citations are this program's stewardship reference. Dosing and advice added to it name their source where
// they stand ("[WHO ...]", "(IDSA 2019)"); likely pathogens, diseases and resistance mechanisms are standard
// microbiology. Whatever could not be taken from a source with certainty (other treatment options, most child
// doses, figures and citations of wider regions, the catalogue's free notes) is left empty on purpose: an empty
// field is shown as missing, never filled in by the program.

namespace tarvelo {

// Longer keys are tried first by the lookup, so table order only decides between keys of equal length.
constexpr std::array<AwareLookupEntry, 44> AWARE_LOOKUP = {{
    {"amoxicillin", "Access"},
    {"amoxicillin-clavulanate", "Access"},
    {"co-amoxiclav", "Access"},
    {"ampicillin", "Access"},
    {"benzylpenicillin", "Access"},
    {"phenoxymethylpenicillin", "Access"},
    {"cloxacillin", "Access"},
    {"flucloxacillin", "Access"},
    {"cefalexin", "Access"},
    {"cephalexin", "Access"},
    {"gentamicin", "Access"},
    {"amikacin", "Access"},
    {"doxycycline", "Access"},
    {"metronidazole", "Access"},
    {"co-trimoxazole", "Access"},
    {"cotrimoxazole", "Access"},
    {"trimethoprim", "Access"},
    {"nitrofurantoin", "Access"},
    {"erythromycin", "Access"},
    {"clindamycin", "Access"},
    {"chloramphenicol", "Access"},
    {"ceftriaxone", "Watch"},
    {"cefuroxime", "Watch"},
    {"ceftazidime", "Watch"},
    {"cefepime", "Watch"},
    {"cefixime", "Watch"},
    {"cefpodoxime", "Watch"},
    {"ciprofloxacin", "Watch"},
    {"levofloxacin", "Watch"},
    {"moxifloxacin", "Watch"},
    {"norfloxacin", "Watch"},
    {"azithromycin", "Watch"},
    {"clarithromycin", "Watch"},
    {"meropenem", "Watch"},
    {"imipenem", "Watch"},
    {"ertapenem", "Watch"},
    {"piperacillin-tazobactam", "Watch"},
    {"vancomycin", "Watch"},
    {"teicoplanin", "Watch"},
    {"colistin", "Reserve"},
    {"linezolid", "Reserve"},
    {"tigecycline", "Reserve"},
    {"ceftazidime-avibactam", "Reserve"},
    {"daptomycin", "Reserve"},
}};

// Each row gives name, AWaRe letter, class, route and notes. The letter is what the log stamps on
// a decision, so changing it alters the Watch and Reserve counts of later decisions.
// Co-trimoxazole has two rows, both "A": the aliases lead to "Cotrimoxazole", which also carries
// the warning, while the susceptibility figures and the reasons use "Co-trimoxazole". Change the
// count 47 together with the rows: too many rows fail to compile, but too few compile and leave
// blank rows at the end.
constexpr std::array<StewardAbx, 47> STEWARD_ABX = {{
    {"Amikacin", "A", "Aminoglycoside", "IV/IM", ""},
    {"Amoxicillin", "A", "Penicillin", "PO", ""},
    {"Amoxicillin-clavulanate", "A", "Penicillin+BLI", "PO/IV", ""},
    {"Ampicillin", "A", "Penicillin", "IV", ""},
    {"Ampicillin-cloxacillin", "A", "Penicillin combo", "PO", ""},
    {"Azithromycin", "W", "Macrolide", "PO/IV", ""},
    {"Bedaquiline", "R", "Diarylquinoline", "PO", ""},
    {"Benzathine penicillin G", "A", "Penicillin (long-acting)", "IM", ""},
    {"Benzylpenicillin", "A", "Penicillin", "IV/IM", ""},
    {"Cefalexin", "A", "Cephalosporin (1G)", "PO", ""},
    {"Cefepime", "W", "Cephalosporin (4G)", "IV", ""},
    {"Cefiderocol", "R", "Siderophore cephalosporin", "IV", ""},
    {"Cefixime", "W", "Cephalosporin (3G oral)", "PO", ""},
    {"Cefotaxime", "W", "Cephalosporin (3G)", "IV", ""},
    {"Cefpodoxime", "W", "Cephalosporin (3G oral)", "PO", ""},
    {"Ceftazidime", "W", "Cephalosporin (3G anti-Pseudomonal)", "IV", ""},
    {"Ceftazidime-avibactam", "R", "Cephalosporin+BLI", "IV", ""},
    {"Ceftriaxone", "W", "Cephalosporin (3G)", "IV/IM", ""},
    {"Cefuroxime", "W", "Cephalosporin (2G)", "PO/IV", ""},
    {"Chloramphenicol", "A", "Amphenicol", "PO/IV", ""},
    {"Ciprofloxacin", "W", "Fluoroquinolone", "PO/IV", ""},
    {"Clindamycin", "A", "Lincosamide", "PO/IV", ""},
    {"Cloxacillin/Flucloxacillin", "A", "Penicillin (anti-staph)", "PO/IV", ""},
    {"Co-trimoxazole", "A", "Sulfonamide+Trimethoprim", "PO/IV", ""},
    {"Colistin", "R", "Polymyxin", "IV/Inhaled", ""},
    {"Cotrimoxazole", "A", "Sulfonamide combo", "PO", ""},
    {"Doxycycline", "A", "Tetracycline", "PO", ""},
    {"Ertapenem", "W", "Carbapenem", "IV/IM", ""},
    {"Erythromycin", "A", "Macrolide", "PO/IV", ""},
    {"Fluconazole", "A", "Azole antifungal", "PO/IV", ""},
    {"Fosfomycin", "A", "Phosphonic acid", "PO (IV=R)", ""},
    {"Gentamicin", "A", "Aminoglycoside", "IV/IM", ""},
    {"Imipenem-cilastatin", "W", "Carbapenem", "IV", ""},
    {"Isoniazid", "A", "Anti-TB", "PO", ""},
    {"Levofloxacin", "W", "Fluoroquinolone", "PO/IV", ""},
    {"Linezolid", "R", "Oxazolidinone", "PO/IV", ""},
    {"Meropenem", "W", "Carbapenem", "IV", ""},
    {"Metronidazole", "A", "Nitroimidazole", "PO/IV", ""},
    {"Moxifloxacin", "W", "Fluoroquinolone", "PO/IV", ""},
    {"Nitrofurantoin", "A", "Nitrofuran", "PO", ""},
    {"Piperacillin-tazobactam", "W", "Penicillin+BLI", "IV", ""},
    {"Procaine penicillin", "A", "Penicillin (intermediate-acting)", "IM", ""},
    {"Rifampicin", "A", "Anti-TB", "PO/IV", ""},
    {"Spectinomycin", "A", "Aminocyclitol", "IM", ""},
    {"Teicoplanin", "W", "Glycopeptide", "IV/IM", ""},
    {"Tigecycline", "R", "Glycylcycline", "IV", ""},
    {"Vancomycin", "W", "Glycopeptide", "IV (PO for C. diff)", ""},
}};

// Keyed by the exact catalogue name, not by a brand or an alias: "Flagyl" has to become
// "Metronidazole" through the aliases before its alcohol warning can be found. Each alias target
// has a warning here. Catalogue drugs without a row, such as Vancomycin, simply have no warning,
// so absence is a normal result and not a sign that the drug needs no caution.
constexpr std::array<StewardWarning, 13> STEWARD_WARNINGS = {{
    {"Ciprofloxacin",
     "Avoid in pregnancy and children where possible. Tendon pain risk. Avoid taking with milk or antacids."},
    {"Doxycycline", "Never in pregnancy or under 8 years (teeth/bones). Take with plenty of water, sitting up."},
    {"Metronidazole", "No alcohol during and 48h after the course (severe reaction)."},
    {"Cotrimoxazole", "Ask about sulfa allergy. Avoid in late pregnancy."},
    {"Azithromycin", "Caution with heart rhythm problems and with other QT-prolonging medicines."},
    {"Erythromycin", "Stomach upset common. Interacts with many medicines, ask what else the customer takes."},
    {"Amoxicillin", "Ask about penicillin allergy (rash, swelling, difficulty breathing)."},
    {"Amoxicillin-clavulanate", "Ask about penicillin allergy. Take with food to reduce stomach upset."},
    {"Ampicillin-cloxacillin", "Ask about penicillin allergy."},
    {"Nitrofurantoin", "Avoid at term of pregnancy and in kidney disease."},
    {"Ceftriaxone", "Injectable, facility use. Ask about severe penicillin allergy (cross-reaction possible)."},
    {"Gentamicin", "Injectable. Kidney and hearing toxicity, facility use only."},
    {"Cefixime", "Ask about severe penicillin allergy (cross-reaction possible)."},
}};

// Tried in this order before the catalogue; the first whole-word match wins.
constexpr std::array<StewardAlias, 14> STEWARD_ALIASES = {{
    {"augmentin", "Amoxicillin-clavulanate"},
    {"amoxiclav", "Amoxicillin-clavulanate"},
    {"co-amoxiclav", "Amoxicillin-clavulanate"},
    {"flagyl", "Metronidazole"},
    {"cipro", "Ciprofloxacin"},
    {"zithromax", "Azithromycin"},
    {"azithro", "Azithromycin"},
    {"septrin", "Cotrimoxazole"},
    {"co-trimoxazole", "Cotrimoxazole"},
    {"trimethoprim-sulfamethoxazole", "Cotrimoxazole"},
    {"ampiclox", "Ampicillin-cloxacillin"},
    {"amoxil", "Amoxicillin"},
    {"doxy", "Doxycycline"},
    {"erythro", "Erythromycin"},
}};

namespace {

// The `RES_` lists say which drugs a reason's resistance line is about. Each name is spelled as in
// the susceptibility figures of that reason's pathogen; here S. pneumoniae gives Amoxicillin 85,
// Co-trimoxazole 40 and Azithromycin 65. A name without a matching figure has nothing to show.
constexpr std::string_view RES_COUGH[] = {"Amoxicillin", "Co-trimoxazole", "Azithromycin"};
// Two drugs only, because the S. pyogenes figures hold no others. The reason's verdict is still
// "stop": these names inform about resistance and do not recommend a sale.
constexpr std::string_view RES_SORE_THROAT[] = {"Amoxicillin", "Azithromycin"};
// Includes Co-trimoxazole although the dysentery advice says to avoid it empirically; its figure
// of 20 is the ground for that advice.
constexpr std::string_view RES_DYSENTERY[] = {"Ciprofloxacin", "Azithromycin", "Co-trimoxazole"};
// The figures for these three come from two regions: Nitrofurantoin 90 from East Africa,
// Ciprofloxacin 36 and Co-trimoxazole 15 from Uganda. A search that stopped at the first region
// with any figures would miss the preferred drug.
constexpr std::string_view RES_CYSTITIS[] = {"Nitrofurantoin", "Ciprofloxacin", "Co-trimoxazole"};
// Same germ as the cystitis list but different drugs. Nitrofurantoin is left out because it does
// not reach useful levels outside the bladder, which the library entry for this reason gives as
// its reason to avoid it. All three names have a figure in the Uganda row.
constexpr std::string_view RES_UTI_REFER[] = {"Ceftriaxone", "Ciprofloxacin", "Gentamicin"};
// Not in the order of the figures: Co-trimoxazole has 45 and Ciprofloxacin 40, yet it stands last.
// Do not read a ranking into the position.
constexpr std::string_view RES_TYPHOID[] = {"Azithromycin", "Ciprofloxacin", "Co-trimoxazole"};
// The first name is the joint catalogue name, because the S. aureus figure is stored under it. The
// reason's `best` is plain "Flucloxacillin", which `steward_same_abx` accepts as one part of the
// joint name; the figures have no such row of their own.
constexpr std::string_view RES_SKIN[] = {"Cloxacillin/Flucloxacillin", "Erythromycin", "Co-trimoxazole"};

// The two counsel lists belong to the reasons that have no `library` entry. With no syndrome to
// supply treatment or avoid text, such a reason carries its own `advice` and these points instead.
constexpr std::string_view COUNSEL_PRESCRIPTION[] = {"Confirm dose and duration match the prescription",
                                                     "Counsel on completing the full course"};
// Used with verdict "warn" and `refer` set, so the questions and the referral offer come first.
// The last point matters for the summaries: a sale made against advice is counted there only if it
// is logged as such.
constexpr std::string_view COUNSEL_INSISTS[] = {"Ask: fever? how long? danger signs?",
                                                "Offer referral to the nearest facility",
                                                "Log honestly, the data protects everyone"};

}  // namespace

// In the order the till offers them.
constexpr std::array<StewardIndication, 11> STEWARD_INDICATIONS = {{
    {
        .reason = "Cough or cold, no danger signs",
        .verdict = "stop",
        .refer = false,
        .pathogen = "Streptococcus pneumoniae",
        .pathogen_short = "S. pneumoniae",
        .res_drugs = RES_COUGH,
        .show_first_line = false,
        .library = "Upper respiratory tract infection (pharyngitis, sinusitis, otitis media)",
    },
    {
        .reason = "Sore throat, adult, mild",
        .verdict = "stop",
        .refer = false,
        .pathogen = "Group A Streptococcus (S. pyogenes)",
        .pathogen_short = "S. pyogenes",
        .res_drugs = RES_SORE_THROAT,
        .show_first_line = false,
        .library = "Upper respiratory tract infection (pharyngitis, sinusitis, otitis media)",
    },
    {
        .reason = "Diarrhoea, watery, no blood",
        .verdict = "stop",
        .refer = false,
        .show_first_line = true,
        .library = "Acute watery diarrhoea (AWD)",
    },
    {
        .reason = "Diarrhoea with blood (dysentery)",
        .verdict = "ok",
        .refer = false,
        .best = "Ciprofloxacin",
        .pathogen = "Shigella spp.",
        .pathogen_short = "Shigella",
        .res_drugs = RES_DYSENTERY,
        .show_first_line = true,
        .library = "Acute bloody diarrhoea / dysentery",
    },
    {
        .reason = "Burning urine, adult woman, not pregnant",
        .verdict = "ok",
        .refer = false,
        .best = "Nitrofurantoin",
        .pathogen = "Escherichia coli",
        .pathogen_short = "E. coli",
        .res_drugs = RES_CYSTITIS,
        .show_first_line = true,
        .library = "Acute uncomplicated cystitis (lower UTI, female)",
    },
    {
        .reason = "Burning urine, man, or pregnant woman, or child",
        .verdict = "warn",
        .refer = true,
        .pathogen = "Escherichia coli",
        .pathogen_short = "E. coli",
        .res_drugs = RES_UTI_REFER,
        .show_first_line = true,
        .library = "Pyelonephritis & complicated UTI",
    },
    {
        .reason = "Fever, suspected malaria not yet tested",
        .verdict = "stop",
        .refer = false,
        .show_first_line = true,
        .library = "Malaria, uncomplicated (P. falciparum)",
    },
    {
        .reason = "Fever, suspected typhoid",
        .verdict = "warn",
        .refer = true,
        .pathogen = "Salmonella typhi",
        .pathogen_short = "S. typhi",
        .res_drugs = RES_TYPHOID,
        .show_first_line = true,
        .library = "Typhoid / enteric fever",
    },
    {
        .reason = "Wound or skin infection, localised",
        .verdict = "ok",
        .refer = false,
        .best = "Flucloxacillin",
        .pathogen = "Staphylococcus aureus",
        .pathogen_short = "S. aureus",
        .res_drugs = RES_SKIN,
        .show_first_line = true,
        .library = "Cellulitis / erysipelas",
    },
    {
        .reason = "Customer has a prescription",
        .verdict = "ok",
        .refer = false,
        .show_first_line = true,
        .advice = "Dispense per the prescription. Check the dose against the packet and counsel on completing the "
                  "course.",
        .counsel = COUNSEL_PRESCRIPTION,
    },
    {
        .reason = "Customer insists, no assessment",
        .verdict = "warn",
        .refer = true,
        .show_first_line = true,
        .advice = "Selling antibiotics without assessment is what stewardship exists to reduce. Ask about fever, "
                  "duration and danger signs, or advise referral. If you still sell, the sale is logged without an "
                  "indication.",
        .counsel = COUNSEL_INSISTS,
    },
}};

namespace {

// Upper respiratory tract infection
constexpr std::string_view URTI_PATHOGENS[] = {"Respiratory viruses (most cases)", "Streptococcus pyogenes (group A)",
                                               "Streptococcus pneumoniae", "Haemophilus influenzae",
                                               "Moraxella catarrhalis"};
// Dosing left empty: no dose is shown for the reasons that use this entry, and none is recorded here.
constexpr StewardOption URTI_FIRST[] = {{"Amoxicillin", "", "A"}};

// Acute watery diarrhoea
constexpr std::string_view AWD_PATHOGENS[] = {"Rotavirus", "Norovirus", "Enterotoxigenic Escherichia coli (ETEC)",
                                              "Vibrio cholerae (outbreaks)"};
// Dosing texts share one shape: the adult part first, then a bullet, then the child part, then the
// source in square brackets. The recommendation is meant to carry only the adult dose, so keep the
// parts in this order and keep the separator. "ORS + Zinc" is not in the antibiotic catalogue; it
// is guidance text, and the reason that leads here names no `best`.
constexpr StewardOption AWD_FIRST[] = {
    {"ORS + Zinc",
     "Adult: ORS to replace losses (low-osmolarity formula)  •  Child: ORS to replace losses; zinc 20mg OD × 10–14d "
     "(10mg OD under 6 months)  [WHO/UNICEF joint statement 2004]",
     "A"}};

// Acute bloody diarrhoea
constexpr std::string_view DYS_PATHOGENS[] = {"Shigella spp.", "Campylobacter jejuni", "Non-typhoidal Salmonella",
                                              "Enterohaemorrhagic Escherichia coli (EHEC)", "Entamoeba histolytica"};
// The name equals the `best` of the dysentery reason and the letter equals the catalogue's "W";
// change them together. The child dose goes by weight: at 20kg, 15mg/kg gives 300mg, twice a day
// for 3 days. A first-line choice does not follow from the highest figure: Shigella has
// Azithromycin at 78 and Ciprofloxacin at 64.
constexpr StewardOption DYS_FIRST[] = {
    {"Ciprofloxacin",
     "Adult: 500mg PO BD × 3d  •  Child: 15mg/kg PO BD × 3d  [WHO Pocket Book of Hospital Care for "
     "Children 2013]",
     "W"}};
// Microscopy decides whether amoebiasis is treated at all, since the entry's notes ask for
// trophozoites to be seen first. Culture shows whether the chosen antibiotic works on the strain
// at hand.
constexpr std::string_view DYS_TESTS[] = {"Stool microscopy (E. histolytica trophozoites)",
                                          "Stool culture and susceptibility where available"};

// Acute uncomplicated cystitis
constexpr std::string_view CYS_PATHOGENS[] = {"Escherichia coli", "Klebsiella pneumoniae", "Proteus mirabilis",
                                              "Staphylococcus saprophyticus", "Enterococcus spp."};
// The two adult schedules are for different tablets and cannot be swapped: immediate release comes
// to 4 × 100mg = 400mg a day, sustained release to 2 × 100mg = 200mg. The child dose is a daily
// total to be divided: at 20kg, 5–7mg/kg is 100–140mg a day, or 25–35mg every 6 hours. The 400mg
// ceiling takes effect from about 57kg at the upper rate.
constexpr StewardOption CYS_FIRST[] = {
    {"Nitrofurantoin",
     "Adult: 100mg PO QDS × 5d (immediate-release) or 100mg BD × 5d (sustained-release)  •  Paed (>1mo): 5–7mg/kg/day "
     "PO ÷ Q6h × 5d (max 400mg/day) - first-line in non-pregnant adults & children  [UCG 2023; IDSA UTI 2011]",
     "A"}};
// The pregnancy test guards the choice of reason: a pregnant woman with burning urine belongs
// under the separate reason that has verdict "warn" and advises referral, not under this one.
constexpr std::string_view CYS_TESTS[] = {"Urine dipstick (nitrite, leukocyte esterase)",
                                          "Pregnancy test where pregnancy is possible"};

// Pyelonephritis and complicated urinary infection
constexpr std::string_view PYE_PATHOGENS[] = {"Escherichia coli", "Klebsiella pneumoniae", "Proteus mirabilis",
                                              "Enterococcus spp.",
                                              "Pseudomonas aeruginosa (complicated or catheter-related)"};
// The qualifier is part of the name field, so this text does not equal the catalogue name
// "Gentamicin" and cannot serve as a key. Nothing here needs it to, as the reason that leads to
// this entry sets no `best`. The preference agrees with the Ugandan E. coli figures: Gentamicin
// 57, against Ciprofloxacin 36 and Ceftriaxone 28. The dose goes by weight, so 70kg gives
// 350–490mg once a day.
constexpr StewardOption PYE_FIRST[] = {{"Gentamicin (NON-SEVERE / community-onset pyelonephritis — DATA-PREFERRED)",
                                        "Adult: 5–7mg/kg IV/IM OD × 7–10d", "A"}};
// Order in time matters for both. Urine taken after the first dose may no longer grow the germ,
// and gentamicin is cleared by the kidneys and can harm them, so their function has to be known
// beforehand.
constexpr std::string_view PYE_TESTS[] = {"Urine culture and susceptibility before the first dose",
                                          "Serum creatinine before gentamicin"};

// Uncomplicated falciparum malaria
constexpr std::string_view MAL_PATHOGENS[] = {"Plasmodium falciparum"};
// The adult dose is four 20/120mg tablets, hence 80/480mg, and six doses make 24 tablets. The
// child bands include their lower limit and exclude the upper one: 15kg exactly takes 2 tablets a
// dose, 12 for the course, and from 35kg the dose equals the adult one. The hours count from the
// first dose, so the sixth, at 60h, still falls within the third day.
constexpr StewardOption MAL_FIRST[] = {
    {"Artemether-Lumefantrine (AL / Coartem)",
     "Adult: 4 tabs (80/480mg) at 0, 8, 24, 36, 48, 60h (6 doses over 3d)  •  Child, same 6 doses, tablets of "
     "20/120mg by weight: 5 to <15kg 1 tab, 15 to <25kg 2 tabs, 25 to <35kg 3 tabs, 35kg and over 4 tabs  [WHO "
     "Guidelines for malaria]",
     "A"}};
// The test comes first because the entry's avoid text rules out treatment without a positive
// result. The matching reason has verdict "stop" and names no pathogen or resistance drugs: the
// parasite is not a bacterium and has no row in the bacteria table.
constexpr std::string_view MAL_TESTS[] = {"Malaria RDT or blood-smear microscopy before any treatment [WHO]"};

// Typhoid
constexpr std::string_view TYP_PATHOGENS[] = {"Salmonella enterica serovar Typhi",
                                              "Salmonella enterica serovar Paratyphi A, B, C"};
// The typhoid reason sets no `best` and advises referral, so this row supplies guidance text, not
// a preferred drug to compare a sale with. Its resistance line also covers Azithromycin, which has
// a higher figure (88, against 40 for this drug).
constexpr StewardOption TYP_FIRST[] = {{"Ciprofloxacin", "Adult: 500mg PO BD × 10–14d", "W"}};
// One test, not two: the adjacent literals are joined by the compiler. A comma between them would
// split the sentence into two entries, and the space before the closing quote keeps the words
// apart.
constexpr std::string_view TYP_TESTS[] = {
    "Blood culture before antibiotics where available (the Widal test is "
    "unreliable)"};

// Cellulitis
constexpr std::string_view CEL_PATHOGENS[] = {"Streptococcus pyogenes (group A)", "Other beta-haemolytic streptococci",
                                              "Staphylococcus aureus"};
// Two routes and two severities share this text. By mouth, four doses of 500mg–1g make 2–4g a day;
// the severe range, 1–2g IV, makes 4–8g. "Flucloxacillin" repeats the skin reason's `best`, while
// the catalogue lists it only inside "Cloxacillin/Flucloxacillin".
constexpr StewardOption CEL_FIRST[] = {
    {"Flucloxacillin", "Adult: 500mg–1g PO/IV QDS × 5–7d (mild–moderate, oral); 1–2g IV QDS (severe)", "A"}};

}  // namespace

// Keyed by syndrome. The first first-line option is the one the till recommends, so it stays first.
constexpr std::array<StewardLibraryEntry, 8> STEWARD_LIBRARY = {{
    {
        .syndrome = "Upper respiratory tract infection (pharyngitis, sinusitis, otitis media)",
        .setting = "Community",
        .likely_pathogens = URTI_PATHOGENS,
        .first_line = URTI_FIRST,
        .avoid = "Antibiotics for viral URTI. Amoxicillin if EBV suspected (rash).",
        .notes = "Most upper respiratory infections are viral and get better without antibiotics [WHO AWaRe "
                 "antibiotic book 2022].",
        .clinical_score = "Centor score (sore throat)",
    },
    {
        .syndrome = "Acute watery diarrhoea (AWD)",
        .setting = "Community",
        .likely_pathogens = AWD_PATHOGENS,
        .first_line = AWD_FIRST,
        .avoid = "Routine antibiotics (>80% AWD is viral). Loperamide in dysentery / suspected EHEC (HUS risk).",
        .notes = "Antibiotics only for bloody diarrhoea and for suspected cholera with severe dehydration [WHO, The "
                 "treatment of diarrhoea, 2005].",
        .clinical_score = "WHO dehydration assessment (no, some or severe dehydration)",
    },
    {
        .syndrome = "Acute bloody diarrhoea / dysentery",
        .setting = "Community",
        .likely_pathogens = DYS_PATHOGENS,
        .first_line = DYS_FIRST,
        .avoid = "Loperamide and other antimotility drugs in bloody diarrhoea. Co-trimoxazole empirically (high "
                 "Shigella resistance).",
        .notes = "Shigella is the commonest cause of bloody diarrhoea; treat amoebiasis only when microscopy shows "
                 "E. histolytica trophozoites [WHO, The treatment of diarrhoea, 2005].",
        .recommended_tests = DYS_TESTS,
        .clinical_score = "WHO dehydration assessment (no, some or severe dehydration)",
    },
    {
        .syndrome = "Acute uncomplicated cystitis (lower UTI, female)",
        .setting = "Community",
        .likely_pathogens = CYS_PATHOGENS,
        .first_line = CYS_FIRST,
        .avoid = "Ciprofloxacin / fluoroquinolones empirically (high resistance, collateral damage to microbiome - "
                 "IDSA 2011 reserves for pyelonephritis). Nitrofurantoin in CrCl <30 (poor renal levels) or in "
                 "pyelonephritis (no systemic levels). Co-trimoxazole empirically (E. coli susceptibility 15% in "
                 "Uganda). Antibiotics for asymptomatic bacteriuria outside pregnancy (IDSA 2019).",
        .recommended_tests = CYS_TESTS,
    },
    {
        .syndrome = "Pyelonephritis & complicated UTI",
        .setting = "Community / Hospital",
        .likely_pathogens = PYE_PATHOGENS,
        .first_line = PYE_FIRST,
        .avoid = "Nitrofurantoin (no systemic concentrations - fails in pyelonephritis). Fosfomycin (similar).",
        .recommended_tests = PYE_TESTS,
    },
    {
        .syndrome = "Malaria, uncomplicated (P. falciparum)",
        .setting = "Community",
        .likely_pathogens = MAL_PATHOGENS,
        .first_line = MAL_FIRST,
        .avoid = "Chloroquine monotherapy (widespread P. falciparum resistance in Uganda). Oral artemisinin "
                 "monotherapy (promotes resistance). Treatment without a positive malaria test.",
        .notes = "Malaria is not treated with antibiotics; test every suspected case before treating [WHO Guidelines "
                 "for malaria].",
        .recommended_tests = MAL_TESTS,
    },
    {
        .syndrome = "Typhoid / enteric fever",
        .setting = "Community / Hospital",
        .likely_pathogens = TYP_PATHOGENS,
        .first_line = TYP_FIRST,
        .avoid = "Empiric typhoid Rx without blood culture confirmation when possible. Chloramphenicol monotherapy "
                 "(relapse, marrow suppression).",
        .recommended_tests = TYP_TESTS,
    },
    {
        .syndrome = "Cellulitis / erysipelas",
        .setting = "Community",
        .likely_pathogens = CEL_PATHOGENS,
        .first_line = CEL_FIRST,
        .avoid = "Routine empiric MRSA cover (not needed for non-purulent cellulitis - IDSA 2014). Topical antibiotics "
                 "for cellulitis (no benefit).",
    },
}};

namespace {

// Figures are the percentage of isolates that are susceptible, so a higher number is better: 15
// for Co-trimoxazole means that about 85 in 100 are not. The cystitis avoid text quotes the same
// 15% for Uganda in words, so a new figure here has to be carried over there.
constexpr StewardSusceptibility ECOLI_UGANDA[] = {
    {"Ciprofloxacin", 36}, {"Co-trimoxazole", 15}, {"Ceftriaxone", 28}, {"Gentamicin", 57}};
// Kept apart from the Ugandan figures because it belongs to a wider region. It is the only figure
// for Nitrofurantoin in these tables, and the cystitis reason depends on it.
constexpr StewardSusceptibility ECOLI_EAST_AFRICA[] = {{"Nitrofurantoin", 90}};
// Regions run from nearest to widest, so a walk from the front meets the most local figure first.
// Each row holds the region, its figures and their citation. `{}` means that no figures are
// recorded, not that susceptibility is zero; an empty citation likewise means that no source is
// given, as for the East African Nitrofurantoin figure.
constexpr StewardRegion ECOLI_REGIONS[] = {
    {"Uganda", ECOLI_UGANDA, "Kelbrin 2024 multi-hospital study (Uganda)"},
    {"East Africa", ECOLI_EAST_AFRICA, ""},
    {"Africa", {}, ""},
    {"Global", {}, ""},
};
// Plain descriptive text. No other table refers to these strings, so unlike drug and bacterium
// names they can be reworded without breaking a link.
constexpr std::string_view ECOLI_DISEASES[] = {"Urinary tract infection", "Pyelonephritis", "Bloodstream infection",
                                               "Neonatal sepsis and meningitis", "Diarrhoea (ETEC, EHEC)"};
// These account for low figures above: ESBL enzymes break down Ceftriaxone (28), the gyrase and
// topoisomerase changes defeat Ciprofloxacin (36), and the modifying enzymes act on Gentamicin
// (57).
constexpr std::string_view ECOLI_MECHANISMS[] = {
    "Extended-spectrum beta-lactamases (ESBL, e.g. CTX-M)", "Carbapenemases (e.g. NDM, OXA-48)",
    "DNA gyrase and topoisomerase IV mutations (fluoroquinolones)", "Aminoglycoside-modifying enzymes"};

// Holds exactly the three drugs that the dysentery reason lists. If a drug is added to that list,
// it needs a figure here or in another region of this germ.
constexpr StewardSusceptibility SHIGELLA_EAST_AFRICA[] = {
    {"Ciprofloxacin", 64}, {"Azithromycin", 78}, {"Co-trimoxazole", 20}};
// The set of regions differs between bacteria: this one has neither Uganda nor Africa. The first
// row is therefore East Africa here but Uganda for E. coli, so find a region by its name and not
// by its position.
constexpr StewardRegion SHIGELLA_REGIONS[] = {
    {"East Africa", SHIGELLA_EAST_AFRICA, "WHO GLASS (East Africa)"},
    {"Global", {}, ""},
};
constexpr std::string_view SHIGELLA_DISEASES[] = {"Bacillary dysentery (shigellosis)"};
// The macrolide entry concerns Azithromycin, the drug with the highest figure for this germ; the
// gyrase entry concerns Ciprofloxacin, the first-line drug.
constexpr std::string_view SHIGELLA_MECHANISMS[] = {"DNA gyrase and topoisomerase IV mutations (fluoroquinolones)",
                                                    "Extended-spectrum beta-lactamases (ESBL)",
                                                    "Acquired macrolide resistance genes (e.g. mph(A))"};

// Ciprofloxacin and Co-trimoxazole are both below 50, which means that more than half of the
// isolates are not susceptible to them.
constexpr StewardSusceptibility TYPHI_EAST_AFRICA[] = {
    {"Azithromycin", 88}, {"Ciprofloxacin", 40}, {"Co-trimoxazole", 45}};
// The source tag says "Library estimate", in contrast to the study or surveillance programme cited
// for other germs. Keep that wording while the numbers remain estimates, since the tag is what
// tells the reader how much weight they carry.
constexpr StewardRegion TYPHI_REGIONS[] = {
    {"East Africa", TYPHI_EAST_AFRICA, "Library estimate (East Africa)"},
    {"Africa", {}, ""},
    {"Global", {}, ""},
};
constexpr std::string_view TYPHI_DISEASES[] = {"Typhoid (enteric) fever"};
// The first entry bears on two other places: the Co-trimoxazole figure of 45, and the library
// advice against Chloramphenicol alone.
constexpr std::string_view TYPHI_MECHANISMS[] = {
    "Multidrug resistance (chloramphenicol, ampicillin, co-trimoxazole)",
    "DNA gyrase mutations (reduced fluoroquinolone susceptibility)",
    "Extended-spectrum beta-lactamases in extensively drug-resistant strains"};

// The joint name has to stay as in the catalogue and in the skin reason's list. Splitting it into
// two drugs would leave that list without its first figure.
constexpr StewardSusceptibility SAUREUS_UGANDA[] = {
    {"Cloxacillin/Flucloxacillin", 44}, {"Erythromycin", 34}, {"Co-trimoxazole", 32}};
// The citation is the same text as in the E. coli regions but is stored separately, so a
// correction to it has to be made in both places.
constexpr StewardRegion SAUREUS_REGIONS[] = {
    {"Uganda", SAUREUS_UGANDA, "Kelbrin 2024 multi-hospital study (Uganda)"},
    {"East Africa", {}, ""},
    {"Africa", {}, ""},
    {"Global", {}, ""},
};
constexpr std::string_view SAUREUS_DISEASES[] = {"Skin and soft-tissue infection", "Bone and joint infection",
                                                 "Bloodstream infection"};
// Flucloxacillin withstands penicillinase, so the first mechanism does not explain its figure of
// 44; mecA does, because it makes the target itself insensitive. The erm genes bear on
// Erythromycin (34).
constexpr std::string_view SAUREUS_MECHANISMS[] = {"Penicillinase (beta-lactamase)",
                                                   "mecA / PBP2a (methicillin resistance, MRSA)",
                                                   "erm genes (macrolide and lincosamide resistance)"};

// 100 is the top of the scale, yet both sore-throat and cough reasons keep verdict "stop" and hide
// the first-line drug. Susceptibility says whether a drug would work on the germ, not whether an
// antibiotic is needed.
constexpr StewardSusceptibility PYOGENES_EAST_AFRICA[] = {{"Amoxicillin", 100}, {"Azithromycin", 75}};
// These regions hang on the name "Group A Streptococcus (S. pyogenes)". The library's pathogen
// lists write "Streptococcus pyogenes (group A)" instead; that is descriptive text and does not
// lead to this row.
constexpr StewardRegion PYOGENES_REGIONS[] = {
    {"East Africa", PYOGENES_EAST_AFRICA, "Library estimate (East Africa)"},
    {"Africa", {}, ""},
    {"Global", {}, ""},
};
constexpr std::string_view PYOGENES_DISEASES[] = {"Pharyngitis", "Cellulitis and erysipelas", "Impetigo",
                                                  "Rheumatic fever after pharyngitis"};
// Only macrolides appear, in line with the figures: Azithromycin has 75, while Amoxicillin has 100
// and so no resistance to explain.
constexpr std::string_view PYOGENES_MECHANISMS[] = {"Macrolide resistance (erm, mef genes)"};

// Covers the three drugs of the cough reason. As that reason does not show its first-line drug,
// these numbers inform the resistance line without turning Amoxicillin into a recommendation.
constexpr StewardSusceptibility PNEUMO_EAST_AFRICA[] = {
    {"Amoxicillin", 85}, {"Co-trimoxazole", 40}, {"Azithromycin", 65}};
constexpr StewardRegion PNEUMO_REGIONS[] = {
    {"East Africa", PNEUMO_EAST_AFRICA, "Library estimate (East Africa)"},
    {"Africa", {}, ""},
    {"Global", {}, ""},
};
constexpr std::string_view PNEUMO_DISEASES[] = {"Pneumonia", "Otitis media", "Sinusitis", "Meningitis"};
// The altered binding proteins lower the effect of penicillins such as Amoxicillin (85), and the
// macrolide genes that of Azithromycin (65).
constexpr std::string_view PNEUMO_MECHANISMS[] = {"Altered penicillin-binding proteins",
                                                  "Macrolide resistance (erm(B), mef genes)"};

}  // namespace

// The first field is the key and has to equal a reason's `pathogen` letter for letter; "Shigella
// spp." matches, while the short form "Shigella" from `pathogen_short` does not. Each name here is
// used by at least one reason, and E. coli by two. The initialisers are positional, so the empty
// string before the regions has to stay: it holds the place of a field with nothing recorded.
constexpr std::array<StewardBacterium, 6> STEWARD_BACTERIA = {{
    {"Escherichia coli", "Gram-negative rod", "Enterobacterales (Enterobacteriaceae)", ECOLI_DISEASES, ECOLI_MECHANISMS,
     "", ECOLI_REGIONS},
    {"Shigella spp.", "Gram-negative rod", "Enterobacterales (Enterobacteriaceae)", SHIGELLA_DISEASES,
     SHIGELLA_MECHANISMS, "", SHIGELLA_REGIONS},
    {"Salmonella typhi", "Gram-negative rod", "Enterobacterales (Enterobacteriaceae)", TYPHI_DISEASES, TYPHI_MECHANISMS,
     "", TYPHI_REGIONS},
    {"Staphylococcus aureus", "Gram-positive coccus (clusters)", "Staphylococcaceae", SAUREUS_DISEASES,
     SAUREUS_MECHANISMS, "", SAUREUS_REGIONS},
    {"Group A Streptococcus (S. pyogenes)", "Gram-positive coccus (chains)", "Streptococcaceae", PYOGENES_DISEASES,
     PYOGENES_MECHANISMS, "", PYOGENES_REGIONS},
    {"Streptococcus pneumoniae", "Gram-positive diplococcus", "Streptococcaceae", PNEUMO_DISEASES, PNEUMO_MECHANISMS,
     "", PNEUMO_REGIONS},
}};

}  // namespace tarvelo
