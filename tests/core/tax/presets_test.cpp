/*
 * Applies country presets to a database and reads back what they leave in the settings, the taxes
 * table and the audit log. Two small helpers do the reading: one lists the taxes in insertion
 * order, the other makes a setting that was never stored visible. The table-driven test runs its
 * presets one after another in the same database, so each must replace what the one before it
 * wrote, and the order of its cases matters. The remaining tests cover lookup by name, single rows
 * of the tax lists, refusal of unknown names, and the rollback when a write fails midway.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/settings.h"
#include "foundation/users.h"
#include "support/test_support.h"
#include "tax/presets.h"

namespace tarvelo {
namespace {

class Presets : public testing::InitDbTest {};

// Ordering by id gives the order of insertion, so row i can be compared with entry i of the
// preset's own list.
std::vector<Row> tax_rows() {
    return q("SELECT name, calc, rate, amount, period, notes FROM taxes ORDER BY id");
}

// The marker keeps a setting that was never stored apart from one stored as empty text, such as
// the authority of the custom preset.
std::string setting(const char* key) {
    return get_setting(key, "<absent>");
}

TEST_F(Presets, AreListedInTheirFixedOrder) {
    std::vector<std::string_view> expected = {"Uganda",        "Kenya",          "Tanzania",
                                              "Rwanda",        "Nigeria",        "South Africa",
                                              "United States", "United Kingdom", "Other / Custom"};
    EXPECT_EQ(country_preset_names(), expected);
    // Comparing addresses shows that the lookup hands out the table's own entry. A name must match
    // in case too, and a miss gives nullptr here, whereas apply_country_preset throws.
    EXPECT_EQ(find_country_preset("Kenya"), &COUNTRY_PRESETS[1]);
    EXPECT_EQ(find_country_preset("kenya"), nullptr);
}

// Every preset writes its own settings, its whole tax list in order and one audit line.
TEST_F(Presets, EachPresetWritesItsSettingsTaxesAndAuditEntry) {
    struct Case {
        const char* country;
        const char* currency;  // as stored afterwards
        const char* authority;
        const char* vat;
        const char* employee;
        const char* employer;
        std::size_t taxes;
        const char* first_tax;
        const char* audit;
    } cases[] = {
        {"Kenya", "KES", "KRA", "0.16", "0.06", "0.06", 6, "VAT", "Kenya (KES, KRA)"},
        {"Tanzania", "TZS", "TRA", "0.18", "0.1", "0.1", 5, "VAT", "Tanzania (TZS, TRA)"},
        {"Rwanda", "RWF", "RRA", "0.18", "0.06", "0.08", 5, "VAT", "Rwanda (RWF, RRA)"},
        {"Nigeria", "NGN", "FIRS", "0.075", "0.08", "0.1", 4, "VAT", "Nigeria (NGN, FIRS)"},
        {"South Africa", "ZAR", "SARS", "0.15", "0.01", "0.01", 4, "VAT", "South Africa (ZAR, SARS)"},
        {"United States", "USD", "IRS / State", "0", "0.0765", "0.0765", 4, "Sales Tax (state + local)",
         "United States (USD, IRS / State)"},
        {"United Kingdom", "GBP", "HMRC", "0.2", "0.08", "0.138", 4, "VAT", "United Kingdom (GBP, HMRC)"},
        // The custom preset keeps the currency of the preset before it.
        {"Other / Custom", "GBP", "", "0", "0", "0", 3, "Sales Tax / VAT", "Other / Custom (-, custom)"},
        {"Uganda", "UGX", "URA", "0.18", "0.05", "0.1", 14, "VAT", "Uganda (UGX, URA)"},
    };
    // The user's own row goes in before the first preset. Kenya must then leave exactly 6 rows,
    // which proves that the old list is cleared rather than added to.
    ex("INSERT INTO taxes (name, calc, rate) VALUES ('My own levy', 'fixed', 0)");
    // Nothing is reset between cases. United Kingdom has to stay directly before Other / Custom,
    // or the GBP expected there no longer holds.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.country);
        apply_country_preset(c.country);
        EXPECT_EQ(setting("country"), c.country);
        EXPECT_EQ(setting("currency"), c.currency);
        EXPECT_EQ(setting("tax_authority"), c.authority);
        EXPECT_EQ(setting("vat_rate"), c.vat);
        EXPECT_EQ(setting("nssf_employee_rate"), c.employee);
        EXPECT_EQ(setting("nssf_employer_rate"), c.employer);

        const CountryPreset* preset = find_country_preset(c.country);
        ASSERT_NE(preset, nullptr);
        auto rows = tax_rows();
        ASSERT_EQ(rows.size(), c.taxes);
        EXPECT_EQ(rows[0].text("name"), c.first_tax);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const TaxDef& t = preset->taxes[i];
            EXPECT_EQ(rows[i].text("name"), t.name);
            EXPECT_EQ(rows[i].text("calc"), t.calc);
            EXPECT_EQ(rows[i].num("rate"), t.rate);
            // Reading with -1 as the fallback keeps a missing amount from passing as a stored 0.
            EXPECT_EQ(rows[i].num("amount", -1), 0);
            EXPECT_EQ(rows[i].text("period"), t.period);
            EXPECT_EQ(rows[i].text("notes"), t.notes);
        }

        // Asking for one entry must give the newest, since each round expects the country it has
        // just applied.
        auto audit = audit_entries(1);
        ASSERT_EQ(audit.size(), 1u);
        EXPECT_EQ(audit[0].text("action"), "Country preset");
        EXPECT_EQ(audit[0].text("username"), "-");
        EXPECT_EQ(audit[0].text("details"), c.audit);
    }
    // Nine cases must give nine entries in all. A preset that logged twice would pass the
    // newest-entry check above but fail here.
    EXPECT_EQ(q("SELECT id FROM audit_log WHERE action = 'Country preset'").size(), std::size(cases));
}

// Spot checks against the published table, so a typo in a shared note or rate cannot hide behind the loop.
TEST_F(Presets, TaxListsHoldTheirPublishedRows) {
    apply_country_preset("Kenya");
    auto rows = tax_rows();
    EXPECT_EQ(rows[1].text("name"), "Turnover Tax (TOT)");
    EXPECT_EQ(rows[1].text("calc"), "sales");
    EXPECT_EQ(rows[1].num("rate"), 3);
    EXPECT_EQ(rows[2].text("notes"),
              "Withheld from staff salaries using KRA's graduated bands - compute on iTax and enter the amount here.");
    EXPECT_EQ(rows[5].text("name"), "Business Permit");

    apply_country_preset("Nigeria");
    rows = tax_rows();
    // Rates in the taxes table are percentages, while the vat_rate setting is a fraction: Nigeria
    // has 7.5 here and 0.075 there.
    EXPECT_EQ(rows[0].num("rate"), 7.5);
    EXPECT_EQ(rows[3].text("name"), "Companies Income Tax");

    apply_country_preset("United Kingdom");
    rows = tax_rows();
    EXPECT_EQ(rows[0].text("period"), "Quarterly");
    EXPECT_EQ(rows[3].num("rate"), 25);

    apply_country_preset("United States");
    rows = tax_rows();
    EXPECT_EQ(rows[2].text("period"), "Quarterly");
    EXPECT_EQ(rows[2].text("calc"), "manual");

    apply_country_preset("Uganda");
    rows = tax_rows();
    EXPECT_EQ(rows[13].text("name"), "Digital Services Tax");
    EXPECT_EQ(rows[5].num("rate"), 1.5);
}

TEST_F(Presets, AnUnknownCountryIsRefusedAndChangesNothing) {
    set_setting("currency", "UGX");
    auto before = tax_rows();
    auto audit_before = audit_entries().size();
    // The lookup neither folds case nor trims blanks, so "uganda" and "Uganda " are refused like a
    // made-up name.
    for (const char* name : {"Narnia", "", "uganda", "Uganda "}) {
        try {
            apply_country_preset(name);
            ADD_FAILURE() << "accepted '" << name << "'";
        } catch (const UserError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Unknown country preset: ") + name);
        }
    }
    EXPECT_EQ(tax_rows().size(), before.size());
    EXPECT_EQ(setting("country"), "<absent>");
    EXPECT_EQ(setting("currency"), "UGX");
    EXPECT_EQ(audit_entries().size(), audit_before);
}

// A write that fails half-way through the new list must leave the old list and settings as they were.
TEST_F(Presets, AFailureHalfWayLeavesTheOldListAndSettings) {
    ex("INSERT INTO taxes (name, calc, rate) VALUES ('My own levy', 'fixed', 0)");
    // Business Permit is the last of Kenya's six taxes, so the insert fails after the five before
    // it. RAISE(ABORT) undoes only the failing statement; the earlier writes are undone only if
    // the whole preset runs in one transaction.
    ex("CREATE TRIGGER refuse_permit BEFORE INSERT ON taxes WHEN NEW.name = 'Business Permit' "
       "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    auto before = tax_rows();
    auto audit_before = audit_entries().size();

    EXPECT_THROW(apply_country_preset("Kenya"), DbError);

    auto after = tax_rows();
    ASSERT_EQ(after.size(), before.size());
    // The user's row has the highest id of the old list, so finding it last shows that the old
    // rows are back and no Kenyan row follows them.
    EXPECT_EQ(after.back().text("name"), "My own levy");
    EXPECT_EQ(setting("currency"), "UGX");
    EXPECT_EQ(setting("vat_rate"), "0.18");
    EXPECT_EQ(setting("tax_authority"), "<absent>");
    EXPECT_EQ(setting("country"), "<absent>");
    EXPECT_EQ(audit_entries().size(), audit_before);
}

}  // namespace
}  // namespace tarvelo
