/*
 * Checks the tax calculations from the book's raw rows up to the status shown for a tax. Most
 * tests write sales, stock movements, expenses, invoices and payroll straight into the tables,
 * then compare the period figures, the amounts due and the VAT registration derived from them.
 * Figures feed the amount due, while figures, profile and turnover feed the status; where a test
 * leaves these out, the engine reads them from the database, so stored settings and the test clock
 * matter. The last tests cover the fixed lists of codes and labels, and how the default taxes are
 * seeded and refreshed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/settings.h"
#include "support/test_support.h"
#include "tax/presets.h"
#include "tax/tax_engine.h"
#include "tax/taxes.h"

namespace tarvelo {
namespace {

// The helpers insert rows directly instead of going through the sales or payroll code, so each
// test controls dates, references and voided flags exactly. They do no checking of their own.
class TaxEngine : public testing::InitDbTest {
protected:
    // The name is built from the cost, so two products with different costs also get different
    // names. The returned row id is what the stock movements refer to.
    std::int64_t product(double cost) {
        return *ex("INSERT INTO products (name, cost_price) VALUES (?, ?)", {"P" + std::to_string(cost), cost});
    }
    // The reference is a Value rather than a string so that a sale without one can be stored as
    // NULL.
    void sale(const Value& ref, const char* day, double total, double vat, int voided = 0) {
        ex("INSERT INTO sales (sale_ref, sale_date, total, vat, voided) VALUES (?, ?, ?, ?, ?)",
           {ref, day, total, vat, voided});
    }
    // A sale's stock movement, noted as sale completion notes it.
    void sold(std::int64_t product_id, const char* day, double qty, const Value& ref) {
        Value notes = ref.is_null() ? Value() : Value("Sale " + ref.text());
        // The quantity is stored negative because goods leave the stock, so the cost of goods has
        // to turn the sign: 3 pieces at 1,000 are stored as -3 and count as +3,000. The note is
        // the only link back to the sale, and through it the movements of a voided sale are left
        // out.
        ex("INSERT INTO stock_adjustments (product_id, adj_date, adj_type, qty, notes) VALUES (?, ?, 'Sale', ?, ?)",
           {product_id, day, -qty, notes});
    }
    void void_return(std::int64_t product_id, const char* day, double qty, const char* ref) {
        // A return has its own type and a positive quantity. If it counted towards the cost of
        // goods while the voided sale's movement is already left out, the 2,000 would come off
        // twice and 16,500 would turn into 14,500.
        ex("INSERT INTO stock_adjustments (product_id, adj_date, adj_type, qty, notes) "
           "VALUES (?, ?, 'Void return', ?, ?)",
           {product_id, day, qty, std::string("Void of ") + ref});
    }
    // The total includes the VAT, and the expenses figure takes it whole: 4,720 counts in full,
    // and its 720 shows up again as input VAT.
    void expense(const char* day, double total, double vat) {
        ex("INSERT INTO expenses (expense_date, total, vat) VALUES (?, ?, ?)", {day, total, vat});
    }
    void invoice(const char* day, double paid, double vat) {
        // The same amount goes in as paid and as total, so these invoices are fully collected.
        ex("INSERT INTO invoices (issue_date, paid_amount, vat, total) VALUES (?, ?, ?, ?)", {day, paid, vat, paid});
    }
    // The period is a month such as "2025-01", not a day, which is why a range touching a month
    // takes in its whole run.
    void payroll(const char* period, double gross, double paye, double employee, double employer) {
        ex("INSERT INTO payroll (period, gross, paye, nssf_employee, nssf_employer) VALUES (?, ?, ?, ?, ?)",
           {period, gross, paye, employee, employer});
    }

    // A small shop over December 2024 to February 2025; every figure below is worked from these rows.
    void shop() {
        auto a = product(1000), b = product(2500);
        sale("S20241231-001", "2024-12-31", 100000, 0);
        sold(a, "2024-12-31", 10, "S20241231-001");  // 10,000
        sale("S20250110-001", "2025-01-10", 11800, 1800);
        sold(a, "2025-01-10", 3, "S20250110-001");  // 3,000
        sold(b, "2025-01-10", 1, "S20250110-001");  // 2,500
        sold(a, "2025-01-11", 1, Value());          // an unnoted sale movement still counts: 1,000
        sale("S20250115-001", "2025-01-15", 5900, 900, 1);
        sold(a, "2025-01-15", 2, "S20250115-001");  // voided: its goods went back
        void_return(a, "2025-01-16", 2, "S20250115-001");
        // The NULL reference is a trap for SQL: NOT IN against a list that holds a NULL is never
        // true, so a query excluding voided references that way would lose every sale movement.
        // Its date in 2024 shows that the sale matters even outside the period.
        sale(Value(), "2024-06-01", 999, 0, 1);  // an old voided sale without a reference
        sale("S20250120-001", "2025-01-20", 23600, 3600);
        sold(b, "2025-01-20", 4, "S20250120-001");  // 10,000
        sale("S20250201-001", "2025-02-01", 50000, 0);
        sold(b, "2025-02-01", 1, "S20250201-001");  // 2,500
        expense("2024-12-20", 1000, 0);
        expense("2025-01-05", 4720, 720);
        expense("2025-01-18", 2360, 360);
        invoice("2025-01-12", 20000, 3060);
        invoice("2025-02-10", 5000, 900);
        payroll("2024-12", 500000, 52000, 25000, 50000);
        payroll("2025-01", 300000, 6500, 15000, 30000);
    }
};

// The braced lists in the tests depend on the member order of TaxFigures, which is the order
// compared here. Swapping two members would still compile but would put expected values in the
// wrong place.
void expect_figures(const TaxFigures& f, const TaxFigures& e) {
    EXPECT_DOUBLE_EQ(f.sales, e.sales);
    EXPECT_DOUBLE_EQ(f.gross, e.gross);
    EXPECT_DOUBLE_EQ(f.net, e.net);
    EXPECT_DOUBLE_EQ(f.expenses, e.expenses);
    EXPECT_DOUBLE_EQ(f.payroll, e.payroll);
    EXPECT_DOUBLE_EQ(f.paye, e.paye);
    EXPECT_DOUBLE_EQ(f.nssf, e.nssf);
    EXPECT_DOUBLE_EQ(f.output_vat, e.output_vat);
    EXPECT_DOUBLE_EQ(f.input_vat, e.input_vat);
}

TEST_F(TaxEngine, PeriodFiguresLeaveOutVoidedSalesAndTheirGoods) {
    shop();
    // 10th to 20th January. Sales 11,800 + 23,600 = 35,400 (the voided 5,900 left out).
    // Cost of goods 3,000 + 2,500 + 1,000 + 10,000 = 16,500 (the voided sale's 2,000 left out; the void's
    // return is no sale movement). Gross 35,400 - 16,500 = 18,900.
    // Expenses 2,360 (the 5th is outside). Invoices collected 20,000. Payroll: the whole January run,
    // 300,000 + 30,000 = 330,000; PAYE 6,500; NSSF 15,000 + 30,000 = 45,000.
    // Net 35,400 - 16,500 + 20,000 - 2,360 - 330,000 = -293,460.
    // Output VAT 1,800 + 3,600 + 3,060 = 8,460; input VAT 360.
    expect_figures(tax_figures("2025-01-10", "2025-01-20"),
                   {35400, 18900, -293460, 2360, 330000, 6500, 45000, 8460, 360});
    EXPECT_DOUBLE_EQ(cost_of_goods("2025-01-10", "2025-01-20"), 16500);

    // All time. Sales 100,000 + 11,800 + 23,600 + 50,000 = 185,400. Cost of goods 10,000 + 3,000 + 2,500 +
    // 1,000 + 10,000 + 2,500 = 29,000; gross 156,400. Expenses 1,000 + 4,720 + 2,360 = 8,080. Collected
    // 25,000. Payroll 330,000 + 550,000 = 880,000; PAYE 58,500; NSSF 45,000 + 75,000 = 120,000.
    // Net 185,400 - 29,000 + 25,000 - 8,080 - 880,000 = -706,680. VAT out 1,800 + 3,600 + 3,060 + 900 =
    // 9,360; in 720 + 360 = 1,080.
    const TaxFigures all = {185400, 156400, -706680, 8080, 880000, 58500, 120000, 9360, 1080};
    expect_figures(tax_figures(), all);
    // With one end missing or empty, the other end is ignored and the period is all time. If the
    // start alone were honoured, sales here would be 85,400 rather than 185,400.
    expect_figures(tax_figures("2025-01-01", std::nullopt), all);
    expect_figures(tax_figures(std::nullopt, "2025-01-31"), all);
    expect_figures(tax_figures("", "2025-01-31"), all);
    EXPECT_DOUBLE_EQ(cost_of_goods(), 29000);

    // Both ends count; a period across the year end takes both months' payroll.
    // Sales 100,000 + 11,800 = 111,800; cost 10,000 + 5,500 = 15,500; gross 96,300; expenses 4,720 (Dec 20th
    // is outside); payroll 880,000; net 111,800 - 15,500 - 4,720 - 880,000 = -788,420; VAT out 1,800, in 720.
    expect_figures(tax_figures("2024-12-31", "2025-01-10"),
                   {111800, 96300, -788420, 4720, 880000, 58500, 120000, 1800, 720});
}

TEST_F(TaxEngine, AnEmptyBookGivesZeroFigures) {
    // With no rows to add up, each figure must still come out as 0, for all time and for a given
    // period alike.
    expect_figures(tax_figures(), {});
    expect_figures(tax_figures("2025-01-01", "2025-01-31"), {});
}

TEST_F(TaxEngine, FiguresAreRoundedToTheCent) {
    for (int i = 0; i < 10; ++i)
        sale("S" + std::to_string(i), "2025-01-02", 0.1, 0.01);
    TaxFigures f = tax_figures();
    // EXPECT_EQ is deliberate: EXPECT_DOUBLE_EQ tolerates the last few bits and would accept an
    // unrounded 0.9999999999999999.
    EXPECT_EQ(f.sales, 1.0);  // ten times 0.1 is not 1.0 in binary until rounded
    EXPECT_EQ(f.output_vat, 0.1);
}

TEST_F(TaxEngine, TrailingYearTurnoverStartsOnTheSameDayAYearBefore) {
    // Each amount is a different power of ten, so the sum tells which sales were counted: 110 is B
    // and C, without A from the day before the window and without the voided D.
    sale("A", "2024-01-30", 1, 0);
    sale("B", "2024-01-31", 10, 0);
    sale("C", "2025-01-31", 100, 0);
    sale("D", "2024-06-01", 1000, 0, 1);
    EXPECT_EQ(annual_turnover(), 110);  // today is 2025-01-31

    // On 29 February the year before starts on 28 February.
    sale("E", "2023-02-27", 10000, 0);
    sale("F", "2023-02-28", 20000, 0);
    set_test_clock("2024-02-29T12:00:00");
    // The window has a start but no end: C, dated 2025-01-31, still counts although the clock now
    // stands at 2024-02-29. The voided D stays out.
    EXPECT_EQ(annual_turnover(), 20000 + 1 + 10 + 100);  // from 2023-02-28 on; the 27th is out
}

TEST_F(TaxEngine, VatRegistrationFollowsTheChoiceOrTheThreshold) {
    TaxProfile automatic{"Company", "Auto (from turnover)"};
    // The threshold itself counts as reached, and one shilling less does not. A plain Yes or No
    // overrides the turnover in both directions.
    EXPECT_TRUE(is_vat_registered(automatic, 150000000));
    EXPECT_FALSE(is_vat_registered(automatic, 149999999));
    EXPECT_TRUE(is_vat_registered(TaxProfile{"Company", "Yes"}, 0));
    EXPECT_FALSE(is_vat_registered(TaxProfile{"Company", "No"}, 900000000));

    // Read when not given: the stored choice, then the trailing year's sales.
    EXPECT_FALSE(is_vat_registered());
    // The date lies within the year before the test's today, 2025-01-31, so this sale alone lifts
    // the turnover to the threshold. It stays in the book below, where the stored No still wins.
    sale("BIG", "2024-09-01", 150000000, 0);
    EXPECT_TRUE(is_vat_registered());
    set_tax_profile("Company", "No");
    EXPECT_FALSE(is_vat_registered());
}

TEST_F(TaxEngine, TaxProfileDefaultsAndStorage) {
    TaxProfile p = tax_profile();
    EXPECT_EQ(p.entity, "Company");
    EXPECT_EQ(p.vat, "Auto (from turnover)");
    set_tax_profile("NGO", "Yes");
    p = tax_profile();
    EXPECT_EQ(p.entity, "NGO");
    EXPECT_EQ(p.vat, "Yes");
    // The profile is kept as two separate settings under these keys, so renaming a key would cut
    // off profiles already stored.
    EXPECT_EQ(get_setting("tax_entity", ""), "NGO");
    EXPECT_EQ(get_setting("tax_vat_registered", ""), "Yes");
}

TEST_F(TaxEngine, AccruedAmountsByCode) {
    // In member order: sales, gross, net, expenses, payroll, PAYE, NSSF, output VAT and input VAT.
    // All nine differ, so a code that reads the wrong figure gives a wrong amount.
    const TaxFigures f = {1000000, 400000, 250000, 80000, 330000, 6500, 45000, 180000, 30000};
    struct Case {
        const char* calc;
        // The rate is a percentage, so 1.5 means 1,000,000 x 1.5 / 100 = 15,000. Both values are
        // optional because a tax may lack either one; a missing one counts as 0.
        std::optional<double> rate, amount;
        double due;
    } cases[] = {
        {"sales", 1.5, 0, 15000},        // 1.5 % of 1,000,000
        {"gross", 10, 0, 40000},         // 10 % of 400,000
        {"net", 30, 0, 75000},           // 30 % of 250,000
        {"expenses", 5, 0, 4000},        // 5 % of 80,000
        {"payroll", 2, 0, 6600},         // 2 % of 330,000
        {"custom", 6, 1000000, 60000},   // 6 % of the tax's own 1,000,000
        {"custom", 6, std::nullopt, 0},  // no amount
        {"fixed", 99, 120000, 120000},   // the amount; the rate is not used
        {"manual", 0, 75000.5, 75000.5},
        {"vat_net", 18, 0, 150000},  // 180,000 - 30,000
        {"paye", 0, 0, 6500},
        {"nssf", 0, 0, 45000},
        {"sales", std::nullopt, 0, 0},  // a missing rate is 0
        {"mystery", 30, 500, 0},        // not one of the eleven codes
        {"", 30, 500, 0},
        {"sales", 12.5, 0, 125000},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(compute_tax(c.calc, c.rate, c.amount, f), c.due) << c.calc;

    // Halves to even: 12.5 % of 1 is 0.125.
    EXPECT_EQ(compute_tax("sales", 12.5, 0, TaxFigures{1, 0, 0, 0, 0, 0, 0, 0, 0}), 0.12);
}

TEST_F(TaxEngine, ALossOwesNoProfitTaxButVatCanBeReclaimed) {
    const TaxFigures loss = {50000, -20000, -300000, 0, 0, 0, 0, 1000, 9000};
    // The floor at 0 applies to the profit-based codes: 10 % of a gross loss of 20,000 would
    // otherwise be -2,000. Net VAT has no such floor, since 1,000 - 9,000 = -8,000 is a real
    // claim.
    EXPECT_EQ(compute_tax("net", 30, 0, loss), 0);
    EXPECT_EQ(compute_tax("gross", 10, 0, loss), 0);
    EXPECT_EQ(compute_tax("vat_net", 18, 0, loss), -8000);  // more input VAT than output: reclaimable

    // Without figures, the all-time figures of the book: a net loss here too.
    shop();
    // The shop's all-time net is -706,680, so the floor also holds when the engine reads the
    // figures itself.
    EXPECT_EQ(compute_tax("net", 30, 0), 0);
    EXPECT_EQ(compute_tax("gross", 10, 0), 15640);  // 10 % of 156,400
    EXPECT_EQ(compute_tax("vat_net", 0, 0), 8280);  // 9,360 - 1,080
}

TEST_F(TaxEngine, StatusRules) {
    const TaxFigures none{};
    // Each of these sets has a single non-zero figure. They show that a PAYE amount without a
    // payroll total, and a payroll total without an NSSF amount, are each enough to count as
    // having payroll.
    TaxFigures with_payroll{};
    with_payroll.payroll = 330000;
    TaxFigures with_paye{};
    with_paye.paye = 10;
    const TaxProfile automatic{"Company", "Auto (from turnover)"};
    const TaxProfile yes{"Company", "Yes"}, no{"Company", "No"};
    // Reasons are compared word for word, so a change of wording in tax_status has to be made here
    // too.
    const char* registered = "VAT-registered (turnover at/above UGX 150M, or set to Yes).";
    const char* voluntary = "Turnover below the UGX 150M VAT threshold - registration is voluntary.";
    const char* presumptive_yes = "Small business under UGX 150M and not VAT-registered.";
    const char* presumptive_no = "Only for non-VAT businesses under UGX 150M (you appear VAT-registered).";
    const char* payroll_yes = "You have payroll - withhold and remit by the 15th.";
    const char* payroll_no = "No payroll recorded yet for this period.";
    const char* entered = "Applies to this business - based on the value you entered.";
    const char* not_entered = "Only if it applies to you - enter the amount/value to include it.";
    // Members up to turnover are inputs, and the last three are the expected answer. Presumptive
    // tax is recognised by its name, in any case and anywhere in it, before the code is looked at:
    // "my PRESUMPTIVE levy" is a fixed tax with nothing due, yet it is Required rather than "If
    // applicable". VAT goes by registration and net-profit tax by entity, whatever is due; the
    // remaining taxes apply only when the amount due is above 0, so -50 does not.
    struct Case {
        const char* name;
        const char* calc;
        double due;
        TaxFigures figs;
        TaxProfile profile;
        double turnover;
        bool applies;
        const char* label;
        const char* reason;
    } cases[] = {
        {"VAT", "vat_net", 5000, none, automatic, 150000000, true, "Required", registered},
        {"VAT", "vat_net", 5000, none, automatic, 149999999, false, "Not required", voluntary},
        {"VAT", "vat_net", 0, none, yes, 0, true, "Required", registered},
        {"VAT", "vat_net", 0, none, no, 900000000, false, "Not required", voluntary},
        {"Presumptive Tax", "sales", 0, none, no, 0, false, "Not applicable", presumptive_no},
        {"Presumptive Tax", "sales", 15, none, no, 1000, true, "Required", presumptive_yes},
        {"my PRESUMPTIVE levy", "fixed", 0, none, automatic, 1000, true, "Required", presumptive_yes},
        {"Presumptive Tax", "sales", 15, none, yes, 1000, false, "Not applicable", presumptive_no},
        {"Presumptive Tax", "sales", 15, none, automatic, 150000000, false, "Not applicable", presumptive_no},
        {"PAYE", "paye", 0, none, automatic, 0, false, "No payroll", payroll_no},
        {"PAYE", "paye", 10, with_paye, automatic, 0, true, "Required", payroll_yes},
        {"NSSF", "nssf", 0, with_payroll, automatic, 0, true, "Required", payroll_yes},
        {"Income / Corporation Tax", "net", 0, none, automatic, 0, true, "Required", "Company - 30% of net profit."},
        {"Income Tax",
         "net",
         0,
         none,
         {"Sole proprietor", "No"},
         0,
         true,
         "Check rate",
         "Individual/partnership - graduated rates apply; adjust the rate from 30%."},
        {"Income Tax",
         "net",
         0,
         none,
         {"Partnership", "No"},
         0,
         true,
         "Check rate",
         "Individual/partnership - graduated rates apply; adjust the rate from 30%."},
        {"Income Tax",
         "net",
         900,
         none,
         {"NGO", "No"},
         0,
         false,
         "Usually exempt",
         "NGOs are often exempt on non-business income - confirm with your tax authority."},
        {"Trading License", "fixed", 150000, none, automatic, 0, true, "If applicable", entered},
        {"Trading License", "fixed", 0, none, automatic, 0, false, "If applicable", not_entered},
        {"Refund", "manual", -50, none, automatic, 0, false, "If applicable", not_entered},
        {"Mystery", "mystery", 0, none, automatic, 0, false, "If applicable", not_entered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " / " << c.calc << " / " << c.profile.vat);
        TaxStatus s = tax_status(c.name, c.calc, c.due, c.figs, c.profile, c.turnover);
        EXPECT_EQ(s.applies, c.applies);
        EXPECT_EQ(s.label, c.label);
        EXPECT_EQ(s.reason, c.reason);
    }

    // The preset stores KRA as the authority, and the NGO reason must now name it in place of the
    // general phrase expected in the table above.
    apply_country_preset("Kenya");
    EXPECT_EQ(tax_status("Income Tax", "net", 0, none, TaxProfile{"NGO", "No"}, 0).reason,
              "NGOs are often exempt on non-business income - confirm with KRA.");
    // Profile and turnover are read when not given.
    set_tax_profile("Company", "Yes");
    EXPECT_TRUE(tax_status("VAT", "vat_net", 0, none).applies);
    set_tax_profile("Company", "Auto (from turnover)");
    // No sales are in this book, so the automatic choice sees a turnover of 0 and VAT is not
    // required.
    EXPECT_FALSE(tax_status("VAT", "vat_net", 0, none).applies);
}

TEST_F(TaxEngine, TaxAuthorityFallsBackToAPlainName) {
    EXPECT_EQ(tax_authority(), "your tax authority");
    apply_country_preset("Uganda");
    EXPECT_EQ(tax_authority(), "URA");
    // The custom preset stores an empty authority, which must fall back to the same phrase as a
    // setting that was never stored.
    apply_country_preset("Other / Custom");
    EXPECT_EQ(tax_authority(), "your tax authority");
}

TEST_F(TaxEngine, CalculationCodesAndLabels) {
    std::vector<std::string_view> codes;
    for (const auto& c : TAX_CALCS)
        codes.push_back(c.code);
    // The codes are compared in order as well as by content, so adding or moving one needs a
    // change here.
    EXPECT_EQ(codes, (std::vector<std::string_view>{"sales", "gross", "net", "expenses", "payroll", "custom", "fixed",
                                                    "manual", "vat_net", "paye", "nssf"}));
    EXPECT_EQ(TAX_CALC_LABELS.at("vat_net"), "VAT: output − input (auto)");
    EXPECT_EQ(TAX_CALC_LABELS.at("manual"), "Manual amount (I enter it)");
    EXPECT_EQ(TAX_CALC_CODES.at("% of a custom amount"), "custom");
    // The reverse map has labels as keys, so two codes sharing a label would collapse into one
    // entry and the size would drop below 11.
    EXPECT_EQ(TAX_CALC_CODES.size(), 11u);
    EXPECT_EQ(TAX_PERIODS[3], "One-off");
    EXPECT_EQ(VAT_REG_OPTIONS[0], "Auto (from turnover)");
    EXPECT_EQ(ENTITY_TYPES[3], "NGO");
    EXPECT_EQ(TAX_NAME_SUGGESTIONS.back(), "Other");
}

TEST_F(TaxEngine, ANewBookGetsTheUgandaTaxesOnlyOnce) {
    auto rows = q("SELECT name, calc, rate, amount, period FROM taxes ORDER BY id");
    // The test has not seeded anything itself, so the 14 rows come from setting up the database.
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows[0].text("name"), "VAT");
    EXPECT_EQ(rows[13].text("name"), "Digital Services Tax");

    ex("DELETE FROM taxes");
    ex("INSERT INTO taxes (name, calc) VALUES ('Only mine', 'fixed')");
    // Seeding leaves a table that already holds a row alone. Without that rule, the user's single
    // tax would be joined by the 14 defaults.
    seed_default_taxes();
    rows = q("SELECT name, period FROM taxes");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text("period"), "Annual");  // the schema's default period
}

TEST_F(TaxEngine, RefreshingTheDefaultsKeepsTheUsersFigures) {
    // The lower-case name checks that defaults are matched without regard to case. A strict match
    // would add a second VAT, giving 3 added instead of 2.
    ex("UPDATE taxes SET name = 'vat', rate = 16, notes = 'mine' WHERE name = 'VAT'");
    ex("UPDATE taxes SET amount = 250000 WHERE name = 'Trading License'");
    // Two of the 14 defaults are removed, so the refresh must add 2 and update the other 12,
    // ending at 14 again.
    ex("DELETE FROM taxes WHERE name IN ('Stamp Duty', 'Excise Duty')");
    auto [added, updated] = apply_default_taxes();
    EXPECT_EQ(added, 2);
    EXPECT_EQ(updated, 12);
    EXPECT_EQ(q("SELECT id FROM taxes").size(), 14u);
    auto vat = q("SELECT name, rate, notes FROM taxes WHERE lower(name) = 'vat'");
    ASSERT_EQ(vat.size(), 1u);
    // On a matched tax the user's spelling and rate stay, while the notes are overwritten with the
    // default text. The amount set on the trading license is kept as well.
    EXPECT_EQ(vat[0].text("name"), "vat");
    EXPECT_EQ(vat[0].num("rate"), 16);
    EXPECT_EQ(vat[0].text("notes"), DEFAULT_TAXES_UG[0].notes);
    EXPECT_EQ(q1("SELECT amount FROM taxes WHERE name = 'Trading License'")->num("amount"), 250000);
    // A deleted default comes back complete, with its built-in code, rate and period.
    auto stamp = q1("SELECT calc, rate, period FROM taxes WHERE name = 'Stamp Duty'");
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->text("calc"), "custom");
    EXPECT_EQ(stamp->num("rate"), 1.5);
    EXPECT_EQ(stamp->text("period"), "One-off");
}

}  // namespace
}  // namespace tarvelo
