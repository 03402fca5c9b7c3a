/*
 * Checks how a tax list is judged and totalled against a shop's books in a test database. The
 * fixture writes sales, expenses and payroll rows with plain SQL; the tests then add taxes, set
 * the profile where it matters, and read the outcome through tax_overview. That call gives a line
 * per stored tax with its status and amount due, plus the total, the cards and the figures behind
 * them. Taxes, profile and books share one database, so a case that needs a different shop has to
 * delete or overwrite what the case before it left.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/settings.h"
#include "support/test_support.h"
#include "tax/presets.h"
#include "tax/tax_engine.h"
#include "tax/tax_list.h"

namespace tarvelo {
namespace {

// January 2025 of a small shop (clock at 2025-01-31): sales of 1,180,000 with 180,000 VAT, an expense of 59,000
// with 9,000 input VAT and one payslip (gross 500,000, PAYE 52,000, NSSF 25,000 + 50,000).
// Its January figures: sales 1,180,000, gross profit 1,180,000, expenses 59,000, payroll 550,000,
// net profit 571,000, output VAT 180,000, input VAT 9,000.
class TaxList : public testing::InitDbTest {
protected:
    // The base set-up runs first because the statements below need its database. The taxes table
    // is emptied so that line counts cover only what a test adds itself.
    void SetUp() override {
        InitDbTest::SetUp();
        ex("DELETE FROM taxes");
        // The NGO reason expected below names URA, and the Kenya test expects this value to have
        // become KRA.
        set_setting("tax_authority", "URA");
        ex("INSERT INTO sales (sale_ref, sale_date, total, vat, voided) VALUES ('S20250110-001', '2025-01-10', "
           "1180000, 180000, 0)");
        ex("INSERT INTO expenses (expense_date, total, vat) VALUES ('2025-01-12', 59000, 9000)");
        // Payroll cost is gross plus the employer's share, 500,000 + 50,000 = 550,000. NSSF due
        // adds both shares, 25,000 + 50,000 = 75,000, and net is 500,000 - 52,000 - 25,000 =
        // 423,000.
        ex("INSERT INTO payroll (employee_id, employee_name, period, gross, paye, nssf_employee, nssf_employer, lst, "
           "net) VALUES (1, 'Amina', '2025-01', 500000, 52000, 25000, 50000, 0, 423000)");
    }
    // The amount can stay 0 for calculations that take their base from the books; fixed, manual
    // and custom entries are worked out from it.
    static TaxEntry tax(const char* name, const char* calc, double rate, double amount = 0) {
        TaxEntry t;
        t.name = name;
        t.calc = calc;
        t.rate = rate;
        t.amount = amount;
        t.period = "Monthly";
        return t;
    }
};

// One tax under one profile and period, with the line and cards expected from it. Rows are filled
// by position, so a new field has to go into the same place in every row.
struct StatusCase {
    const char* what;
    const char* name;
    const char* calc;
    double rate;
    double amount;
    const char* entity;
    const char* vat;
    const char* from;  // "" for all time
    const char* to;
    // Decides whether the amount due counts towards the total. The label does not settle it: "If
    // applicable" occurs both with true and with false.
    bool applies;
    const char* label;
    const char* reason;
    // Worked out even for a tax that does not apply: VAT below the threshold still shows 180,000 -
    // 9,000 = 171,000 here while the total stays 0.
    double due;
    const char* rate_text;
    // The cards split the total by kind. A tax that is neither VAT, payroll nor income reaches the
    // total alone, as the presumptive 17,700 does.
    double total, vat_card, payroll_card, income_card;
};

TEST_F(TaxList, EachTaxGetsItsStatusAmountAndCard) {
    // Rates work on different bases: presumptive takes 1.5% of sales, 1,180,000 x 0.015 = 17,700;
    // income tax takes 30% of net profit, 571,000 x 0.3 = 171,300; withholding takes 6% of the
    // amount entered, 1,000,000 x 0.06 = 60,000. The last row has a code with no calculation
    // behind it, so its rate of 10 and amount of 500 still give 0 due.
    const StatusCase cases[] = {
        {"VAT below the threshold", "VAT", "vat_net", 18, 0, "Company", "Auto (from turnover)", "2025-01-01",
         "2025-01-31", false, "Not required", "Turnover below the UGX 150M VAT threshold - registration is voluntary.",
         171000, "auto", 0, 0, 0, 0},
        {"VAT registered by choice", "VAT", "vat_net", 18, 0, "Company", "Yes", "2025-01-01", "2025-01-31", true,
         "Required", "VAT-registered (turnover at/above UGX 150M, or set to Yes).", 171000, "auto", 171000, 171000, 0,
         0},
        {"presumptive for a small non-VAT shop", "Presumptive Tax", "sales", 1.5, 0, "Company", "No", "2025-01-01",
         "2025-01-31", true, "Required", "Small business under UGX 150M and not VAT-registered.", 17700, "1.5%", 17700,
         0, 0, 0},
        {"presumptive once VAT-registered", "presumptive tax", "sales", 1.5, 0, "Company", "Yes", "2025-01-01",
         "2025-01-31", false, "Not applicable",
         "Only for non-VAT businesses under UGX 150M (you appear VAT-registered).", 17700, "1.5%", 0, 0, 0, 0},
        {"PAYE with a saved run", "PAYE", "paye", 0, 0, "Company", "No", "2025-01-01", "2025-01-31", true, "Required",
         "You have payroll - withhold and remit by the 15th.", 52000, "auto", 52000, 0, 52000, 0},
        {"NSSF with a saved run", "NSSF", "nssf", 0, 0, "Company", "No", "2025-01-01", "2025-01-31", true, "Required",
         "You have payroll - withhold and remit by the 15th.", 75000, "auto", 75000, 0, 75000, 0},
        {"PAYE in a month without a run", "PAYE", "paye", 0, 0, "Company", "No", "2024-12-01", "2024-12-31", false,
         "No payroll", "No payroll recorded yet for this period.", 0, "auto", 0, 0, 0, 0},
        {"income tax of a company", "Income / Corporation Tax", "net", 30, 0, "Company", "No", "2025-01-01",
         "2025-01-31", true, "Required", "Company - 30% of net profit.", 171300, "30%", 171300, 0, 0, 171300},
        {"income tax of an NGO", "Income / Corporation Tax", "net", 30, 0, "NGO", "No", "2025-01-01", "2025-01-31",
         false, "Usually exempt", "NGOs are often exempt on non-business income - confirm with URA.", 171300, "30%", 0,
         0, 0, 0},
        {"income tax of a sole trader", "Income Tax", "net", 30, 0, "Sole proprietor", "No", "2025-01-01", "2025-01-31",
         true, "Check rate", "Individual/partnership - graduated rates apply; adjust the rate from 30%.", 171300, "30%",
         171300, 0, 0, 171300},
        {"withholding on an amount entered", "Withholding Tax", "custom", 6, 1000000, "Company", "No", "2025-01-01",
         "2025-01-31", true, "If applicable", "Applies to this business - based on the value you entered.", 60000,
         "6% of UGX 1,000,000", 60000, 0, 0, 0},
        {"a licence with no amount yet", "Trading License", "fixed", 0, 0, "Company", "No", "2025-01-01", "2025-01-31",
         false, "If applicable", "Only if it applies to you - enter the amount/value to include it.", 0, "UGX 0", 0, 0,
         0, 0},
        {"a manual amount", "Import Duty / Customs", "manual", 0, 250000, "Company", "No", "", "", true,
         "If applicable", "Applies to this business - based on the value you entered.", 250000, "UGX 250,000", 250000,
         0, 0, 0},
        {"a code of no calculation", "Odd levy", "weird", 10, 500, "Company", "No", "", "", false, "If applicable",
         "Only if it applies to you - enter the amount/value to include it.", 0, "10%", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the taxes of earlier cases would add lines and raise the total.
        ex("DELETE FROM taxes");
        add_tax(tax(c.name, c.calc, c.rate, c.amount));
        set_tax_profile(c.entity, c.vat);
        // An empty start date means all time, and then both ends are passed as nullopt.
        const bool period = *c.from != 0;
        const auto v = tax_overview(period ? std::optional<std::string>(c.from) : std::nullopt,
                                    period ? std::optional<std::string>(c.to) : std::nullopt);
        // ASSERT leaves the test at this point, because reading v.lines[0] from an empty list
        // would be out of range.
        ASSERT_EQ(v.lines.size(), 1u);
        const auto& line = v.lines[0];
        EXPECT_EQ(line.status.applies, c.applies);
        EXPECT_EQ(line.status.label, c.label);
        EXPECT_EQ(line.status.reason, c.reason);
        EXPECT_DOUBLE_EQ(line.due, c.due);
        EXPECT_EQ(tax_rate_text(line.tax), c.rate_text);
        EXPECT_DOUBLE_EQ(v.total, c.total);
        EXPECT_DOUBLE_EQ(v.vat, c.vat_card);
        EXPECT_DOUBLE_EQ(v.payroll, c.payroll_card);
        EXPECT_DOUBLE_EQ(v.income, c.income_card);
    }
}

// More input than output VAT gives a negative amount due, which is kept rather than cut to 0 and
// so reduces what the other taxes add up to.
TEST_F(TaxList, ReclaimableVatLowersTheTotalAndTaxesComeInNameOrder) {
    ex("INSERT INTO expenses (expense_date, total, vat) VALUES ('2025-01-20', 1298000, 198000)");
    set_tax_profile("Company", "Yes");
    // Added out of name order on purpose of the check below: VAT goes in first and must come out
    // last.
    add_tax(tax("VAT", "vat_net", 18));
    add_tax(tax("Business permit", "fixed", 0, 100000));
    add_tax(tax("Presumptive Tax", "sales", 1.5));  // VAT-registered: does not apply, adds nothing
    const auto v = tax_overview(std::string("2025-01-01"), std::string("2025-01-31"));
    ASSERT_EQ(v.lines.size(), 3u);
    EXPECT_EQ(v.lines[0].tax.name, "Business permit");
    EXPECT_EQ(v.lines[1].tax.name, "Presumptive Tax");
    EXPECT_EQ(v.lines[2].tax.name, "VAT");
    EXPECT_DOUBLE_EQ(v.lines[2].due, -27000);  // 180,000 out, 207,000 in
    EXPECT_DOUBLE_EQ(v.vat, -27000);
    // 100,000 for the permit less 27,000 of VAT; the presumptive 17,700 is left out because that
    // tax does not apply.
    EXPECT_DOUBLE_EQ(v.total, 73000);
    EXPECT_DOUBLE_EQ(v.figures.input_vat, 207000);
}

// A missing or empty end date drops the start date too. The 2024 sale shows it: 1,180,000 +
// 100,000 = 1,280,000 although the start is in 2025, and only a full range leaves it out.
TEST_F(TaxList, APeriodWithOneDayIsAllTime) {
    ex("INSERT INTO sales (sale_ref, sale_date, total, vat, voided) VALUES ('S20240610-001', '2024-06-10', 100000, "
       "0, 0)");
    EXPECT_DOUBLE_EQ(tax_overview(std::string("2025-01-01"), std::nullopt).figures.sales, 1280000);
    EXPECT_DOUBLE_EQ(tax_overview(std::string("2025-01-01"), std::string("")).figures.sales, 1280000);
    EXPECT_DOUBLE_EQ(tax_overview(std::string("2025-01-01"), std::string("2025-01-31")).figures.sales, 1180000);
}

TEST_F(TaxList, AddingAndEditingKeepWhatWasTyped) {
    // Outer spaces are trimmed from name and notes, while the rate is stored with its three
    // decimals.
    TaxEntry t = tax("  Rental Income Tax  ", "custom", 12.125, 2400000);
    t.notes = "  shop on Main Street  ";
    const auto id = add_tax(t);
    auto listed = list_taxes();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "Rental Income Tax");
    EXPECT_EQ(listed[0].notes, "shop on Main Street");
    EXPECT_DOUBLE_EQ(listed[0].rate, 12.125);  // never cut to the digits a list shows

    // NaN and infinity are stored as 0, since either would spoil any sum it entered, and an empty
    // period falls back to Annual.
    TaxEntry bad =
        tax("Levy", "fixed", std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity());
    bad.period = "";
    add_tax(bad);
    const auto levy = q1("SELECT rate, amount, period FROM taxes WHERE name = 'Levy'");
    EXPECT_DOUBLE_EQ(levy->num("rate"), 0);
    EXPECT_DOUBLE_EQ(levy->num("amount"), 0);
    EXPECT_EQ(levy->text("period"), "Annual");

    // The id returned by add_tax selects the row to change; the rest of the entry carries the new
    // values.
    t.id = id;
    t.name = "Rental tax";
    t.rate = 15;
    update_tax(t);
    EXPECT_EQ(q1("SELECT name, rate FROM taxes WHERE id = ?", {id})->text("name"), "Rental tax");

    // A name of spaces counts as empty. The inner try checks the message and rethrows, because
    // EXPECT_THROW can only see the type of an exception that leaves the block.
    for (const char* blank : {"", "   "}) {
        t.name = blank;
        EXPECT_THROW(
            {
                try {
                    add_tax(t);
                } catch (const UserError& e) {
                    EXPECT_STREQ(e.what(), "Enter a tax name.");
                    throw;
                }
            },
            UserError);
    }
    delete_tax(id);
    // Only Levy remains, which also shows that the two refused blank names stored nothing.
    EXPECT_EQ(list_taxes().size(), 1u);
}

// An unknown code is shown as it stands, so a stored tax still has a label, but an unknown label
// gives nullopt instead of a made-up code.
TEST_F(TaxList, CalculationLabelsAndCodesGoBothWays) {
    EXPECT_EQ(tax_calc_label("vat_net"), "VAT: output − input (auto)");
    EXPECT_EQ(tax_calc_label("mystery"), "mystery");
    EXPECT_EQ(tax_calc_code("Fixed amount"), std::optional<std::string>("fixed"));
    EXPECT_EQ(tax_calc_code("Something else"), std::nullopt);
}

// Profile changes: what each choice of entity and VAT registration does to the list of a shop with a
// trailing-year turnover of exactly the threshold, and one unit under it.
TEST_F(TaxList, ProfileChangesDecideEligibility) {
    struct Case {
        const char* entity;
        const char* vat;
        double turnover;
        bool vat_applies, presumptive_applies, income_applies;
        const char* income_label;
    };
    // The threshold is inclusive: 150,000,000 brings VAT in and 149,999,999 leaves presumptive
    // tax. A set Yes or No beats turnover, so the NGO at 150,000,000 with No is presumptive and
    // the partnership at 1,000 with Yes pays VAT.
    const Case cases[] = {
        {"Company", "Auto (from turnover)", 150000000, true, false, true, "Required"},
        {"Company", "Auto (from turnover)", 149999999, false, true, true, "Required"},
        {"NGO", "No", 150000000, false, true, false, "Usually exempt"},
        {"Partnership", "Yes", 1000, true, false, true, "Check rate"},
        {"Sole proprietor", "No", 1000, false, true, true, "Check rate"},
    };
    add_tax(tax("VAT", "vat_net", 18));
    add_tax(tax("Presumptive Tax", "sales", 1.5));
    add_tax(tax("Income Tax", "net", 30));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entity) + " / " + c.vat + " / " + std::to_string(c.turnover));
        // Removes the fixture's January sale as well, so the turnover is this one row. Its date
        // lies within the year before the clock's 2025-01-31. Expenses and payroll stay, so at
        // 1,000 of sales the shop makes a loss and income tax is still expected to apply.
        ex("DELETE FROM sales");
        ex("INSERT INTO sales (sale_ref, sale_date, total, vat, voided) VALUES ('S20240601-001', '2024-06-01', ?, "
           "0, 0)",
           {c.turnover});
        set_tax_profile(c.entity, c.vat);
        const TaxProfile p = tax_profile();
        EXPECT_EQ(p.entity, c.entity);
        EXPECT_EQ(p.vat, c.vat);
        const auto v = tax_overview(std::nullopt, std::nullopt);
        ASSERT_EQ(v.lines.size(), 3u);
        // The indexes below rely on name order: income, presumptive, VAT.
        EXPECT_EQ(v.lines[0].tax.name, "Income Tax");
        EXPECT_EQ(v.lines[0].status.applies, c.income_applies);
        EXPECT_EQ(v.lines[0].status.label, c.income_label);
        EXPECT_EQ(v.lines[1].status.applies, c.presumptive_applies);
        EXPECT_EQ(v.lines[2].status.applies, c.vat_applies);
    }
}

TEST_F(TaxList, LoadingKenyaReplacesTheListAndItsRates) {
    // This entry must be missing from the names below, as the preset replaces the list instead of
    // adding to it.
    add_tax(tax("My own levy", "fixed", 0, 5000));
    apply_country_preset("Kenya");
    const auto v = tax_overview(std::nullopt, std::nullopt);
    std::vector<std::string> names;
    for (const auto& l : v.lines)
        names.push_back(l.tax.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Business Permit", "Income / Corporation Tax", "NSSF / SHIF (payroll)",
                                               "PAYE (employees)", "Turnover Tax (TOT)", "VAT"}));
    EXPECT_EQ(get_setting("currency", ""), "KES");
    EXPECT_EQ(tax_authority(), "KRA");
}

}  // namespace
}  // namespace tarvelo
