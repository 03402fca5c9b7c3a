/*
 * Books mobile-money movements against a test database and checks the books after them. Deposits,
 * withdrawals, float trades, transfers, day closes and corrections go in through the ledger
 * functions; results are read back through balances, the summary, the report, the dashboard and
 * direct queries on float_txns and float_checks. Where calls must be refused, ledger_state is
 * taken beforehand and compared after each call, so a rejected call may write nothing. Amounts
 * within a test are cumulative, so the order of the calls decides the expected figures.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "agency/float_commission.h"
#include "agency/float_ledger.h"
#include "agency/float_report.h"
#include "core/agency/agency_fixture.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/users.h"
#include "reporting/dashboard.h"

namespace tarvelo::testing {
namespace {

// Turns the outcome of an action into text, so that a refusal can be checked with one comparison.
// Only UserError is caught; an exception of another type passes through and fails the test.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const UserError& e) {
        return e.what();
    }
    return "(no error)";
}

// One step of an agent's day and the three balances it must leave.
struct Step {
    const char* what;
    const char* account;  // "MTN", "Airtel" or "Drawer"
    const char* type;
    double amount;
    const char* commission;  // as typed in the box
    // Absolute balances after the step, not changes: a wrong step therefore also upsets the rows
    // after it.
    double mtn, airtel, drawer;
};

// The steps depend on one another, so adding or changing one means recalculating the balances
// below it and the sums after the loop.
TEST_F(AgencyTest, ADayOfMixedOperationsLeavesEveryBalanceAndFigureRight) {
    const auto mtn = add_float_account("MTN line", 500000, "MTN");
    const auto airtel = add_float_account("Airtel line", 200000, "Airtel");
    set_opening_cash(300000, "sarah");
    const auto drawer = cash_account_id();
    ASSERT_DOUBLE_EQ(balance(drawer), 300000);
    // Text other than the two line names falls through to the drawer, so a misspelt account in the
    // table would be booked there.
    const auto id_of = [&](const std::string& a) { return a == "MTN" ? mtn : a == "Airtel" ? airtel : drawer; };
    const auto provider_of = [](const std::string& a) { return a == "Drawer" ? std::string() : a; };

    // A deposit lowers the line and raises the drawer: 500,000 - 50,000 = 450,000 and 300,000 +
    // 50,000 = 350,000. A withdrawal does the reverse; buying float moves cash into the line and
    // selling float moves it back. Commission and adjustments touch just the chosen account, and a
    // withdrawal from the drawer itself has one side: 162,030 - 10,000 = 152,030. The commission
    // typed with a deposit counts as earnings and leaves the balances alone.
    const Step steps[] = {
        {"deposit, table commission typed", "MTN", "Customer deposit (cash in)", 50000, "325", 450000, 200000, 350000},
        {"withdrawal", "Airtel", "Customer withdrawal (cash out)", 120000, "700", 450000, 320000, 230000},
        {"buy float", "Airtel", "Buy float (top-up)", 100000, "", 450000, 420000, 130000},
        {"sell float", "MTN", "Sell float", 30000, "", 420000, 420000, 160000},
        {"commission paid into the line", "MTN", "Commission received", 3000, "", 423000, 420000, 160000},
        {"adjustment down", "Airtel", "Adjustment (+/-)", -1500, "", 423000, 418500, 160000},
        {"deposit with 5% of 2,030 = 101.5 -> 102", "MTN", "Customer deposit (cash in)", 2030, "5%", 420970, 418500,
         162030},
        {"withdrawal from the drawer itself", "Drawer", "Customer withdrawal (cash out)", 10000, "", 420970, 418500,
         152030},
        {"commission in cash into the drawer", "Drawer", "Commission received", 500, "", 420970, 418500, 152530},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        const double commission = parse_commission(s.commission, s.amount, provider_of(s.account), s.type);
        record_float_txn(id_of(s.account), s.type, s.amount, commission, "0772 000111", "", "sarah");
        EXPECT_DOUBLE_EQ(balance(mtn), s.mtn);
        EXPECT_DOUBLE_EQ(balance(airtel), s.airtel);
        EXPECT_DOUBLE_EQ(balance(drawer), s.drawer);
    }
    // The sender bears the fee: 420,970 - 100,000 - 1,000 = 319,970, while the receiver gains the
    // full 100,000, from 418,500 to 518,500.
    ASSERT_TRUE(transfer_float(mtn, airtel, 100000, 1000, "TRF-1", "sarah"));
    EXPECT_DOUBLE_EQ(balance(mtn), 319970);
    EXPECT_DOUBLE_EQ(balance(airtel), 518500);
    EXPECT_DOUBLE_EQ(balance(drawer), 152530);

    const FloatSummary s = float_summary();
    // 50,000 + 2,030. Float sold is not a customer deposit, although it also brings cash into the
    // drawer.
    EXPECT_DOUBLE_EQ(s.deposits, 52030);
    EXPECT_DOUBLE_EQ(s.withdrawals, 130000);
    // The two commission payments had nothing typed as commission and count at their full amounts,
    // 3,000 and 500.
    EXPECT_DOUBLE_EQ(s.commission, 325 + 700 + 3000 + 102 + 500);
    EXPECT_EQ(s.count, 15);  // 2 openings, the opening cash, 9 steps, 3 transfer rows
    EXPECT_DOUBLE_EQ(s.cash, 152530);
    ASSERT_EQ(s.accounts.size(), 3u);
    // This line comes first although it was added second, and the drawer closes the list.
    EXPECT_EQ(s.accounts[0].name, "Airtel line");
    EXPECT_EQ(s.accounts[1].name, "MTN line");
    EXPECT_EQ(s.accounts[2].name, "Cash drawer");

    const FloatReport r = float_report("2025-01-31", "2025-01-31");
    EXPECT_DOUBLE_EQ(r.deposits, 52030);
    EXPECT_EQ(r.deposits_n, 2);
    EXPECT_DOUBLE_EQ(r.withdrawals, 130000);
    EXPECT_EQ(r.withdrawals_n, 2);
    // Taken from the transfer's fee; the transfer itself counts neither as a deposit nor as a
    // withdrawal.
    EXPECT_DOUBLE_EQ(r.fees, 1000);
    EXPECT_DOUBLE_EQ(r.commission, 4627);
    ASSERT_EQ(r.per_account.size(), 3u);
    EXPECT_EQ(r.per_account[0].account_name, "Airtel line");  // 120,000 moved for customers
    // Opening, withdrawal, float bought, adjustment and transfer in; the fee row belongs to the
    // sending line.
    EXPECT_EQ(r.per_account[0].n, 5);
    EXPECT_EQ(r.per_account[1].account_name, "MTN line");  // 52,030
    EXPECT_DOUBLE_EQ(r.per_account[1].comm, 325 + 3000 + 102);

    // Without a date this reads today, newest row first, so a transfer written as out, in and fee
    // comes back in reverse.
    const auto today = float_txns_for();
    ASSERT_EQ(today.size(), 15u);
    EXPECT_EQ(today[0].text("txn_type"), "Adjustment (+/-)");
    EXPECT_EQ(today[0].text("notes"), "Transfer fee");
    EXPECT_DOUBLE_EQ(today[0].num("amount"), -1000);
    EXPECT_EQ(today[1].text("txn_type"), "Transfer in ← MTN line");
    EXPECT_EQ(today[2].text("txn_type"), "Transfer out → Airtel line");
    EXPECT_EQ(today[2].text("ref"), "TRF-1");
    EXPECT_EQ(today.back().text("notes"), "Opening balance");
    EXPECT_EQ(float_txns_for("2025-01-31", 4).size(), 4u);
    EXPECT_TRUE(float_txns_for("2025-01-30").empty());

    // The agent's dashboard reads the same figures.
    const DashboardOverview o = dashboard_overview(DashboardTrade::Agency);
    EXPECT_DOUBLE_EQ(o.deposits_today, 52030);
    EXPECT_DOUBLE_EQ(o.withdrawals_today, 130000);
    EXPECT_DOUBLE_EQ(o.float_commission_today, 4627);
    EXPECT_DOUBLE_EQ(o.cash_drawer, 152530);
    ASSERT_EQ(o.floats.size(), 3u);
    EXPECT_EQ(o.floats[2].kind, "cash");

    const std::string text = agency_report_text("2025-01-31", "2025-01-31");
    EXPECT_NE(text.find("*Balances now:*\n• Airtel line: UGX 518,500\n• MTN line: UGX 319,970\n"
                        "• Cash drawer: UGX 152,530\n"),
              std::string::npos)
        << text;
}

// Each refusal names what is wrong and leaves every balance, transaction, check and audit entry as it was.
TEST_F(AgencyTest, RefusedMovementsChangeNothing) {
    const auto mtn = add_float_account("MTN line", 40000, "MTN");
    // Several cases below miss by a single shilling: this till holds 100,999 against 100,000 +
    // 1,000, and the drawer holds 20,000 against 20,001.
    const auto bank = add_float_account("Bank till", 100999, "Bank / other");
    const auto gone = add_float_account("Old SIM", 0, "MTN");
    // The id is kept to show that a removed account is turned down like an unknown one.
    remove_float_account(gone, "sarah");
    set_opening_cash(20000);
    const auto drawer = cash_account_id();
    struct Case {
        const char* what;
        // Held as a function, so that nothing runs until the snapshot has been taken.
        std::function<void()> op;
        const char* message;
    };
    // Which side must have enough depends on the type: a deposit needs float on the line, while a
    // withdrawal or buying float needs cash in the drawer. NaN compares false with every number,
    // so a test such as amount <= 0 would not catch it by itself. An opening cash of -1 is booked
    // as a difference from 20,000, so the message speaks of 20,001.
    const Case cases[] = {
        {"deposit beyond the line", [&] { record_float_txn(mtn, "Customer deposit (cash in)", 50000); },
         "Not enough on MTN line: balance UGX 40,000, this needs UGX 50,000."},
        {"withdrawal beyond the drawer", [&] { record_float_txn(mtn, "Customer withdrawal (cash out)", 25000); },
         "Not enough cash in the drawer: balance UGX 20,000, this needs UGX 25,000."},
        {"buy float beyond the drawer", [&] { record_float_txn(bank, "Buy float (top-up)", 20001); },
         "Not enough cash in the drawer: balance UGX 20,000, this needs UGX 20,001."},
        {"withdrawal from the drawer itself",
         [&] { record_float_txn(drawer, "Customer withdrawal (cash out)", 20001); },
         "Not enough cash in the drawer: balance UGX 20,000, this needs UGX 20,001."},
        {"adjustment below zero", [&] { record_float_txn(mtn, "Adjustment (+/-)", -40001); },
         "Not enough on MTN line: balance UGX 40,000, this needs UGX 40,001."},
        {"zero deposit", [&] { record_float_txn(mtn, "Customer deposit (cash in)", 0); }, "Enter the amount."},
        {"negative deposit", [&] { record_float_txn(mtn, "Customer deposit (cash in)", -5000); }, "Enter the amount."},
        {"not a number", [&] { record_float_txn(mtn, "Sell float", std::nan("")); }, "Enter the amount."},
        {"no account", [&] { record_float_txn(0, "Sell float", 100); }, "Pick a float account."},
        {"removed account", [&] { record_float_txn(gone, "Commission received", 100); }, "Pick a float account."},
        {"transfer nothing", [&] { transfer_float(bank, mtn, 0); }, "Enter the amount to transfer."},
        {"transfer to itself", [&] { transfer_float(bank, bank, 10); }, "Pick two different accounts."},
        {"transfer from nowhere", [&] { transfer_float(0, bank, 10); }, "Pick both accounts."},
        {"transfer to a removed line", [&] { transfer_float(bank, gone, 10); }, "Pick both accounts."},
        {"negative fee", [&] { transfer_float(bank, mtn, 10, -5); }, "The transfer fee cannot be below 0."},
        {"one shilling short with the fee", [&] { transfer_float(bank, mtn, 100000, 1000); },
         "Not enough on Bank till: balance UGX 100,999, this transfer needs UGX 101,000 (amount + fee)."},
        {"negative opening cash", [&] { set_opening_cash(-1); },
         "Not enough cash in the drawer: balance UGX 20,000, this needs UGX 20,001."},
    };
    const std::string before = ledger_state();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(error_of(c.op), c.message);
        EXPECT_EQ(ledger_state(), before);
    }
}

TEST_F(AgencyTest, TransfersAndAdjustmentsAtTheEdges) {
    // Exactly amount plus fee, 100,000 + 1,000, so the transfer is allowed and leaves 0.
    const auto bank = add_float_account("Bank till", 101000);
    const auto mtn = add_float_account("MTN line", 0, "MTN");
    const auto txns = count("float_txns");
    // The reference is trimmed before it is stored, and the fee row carries it as well as the two
    // transfer rows.
    ASSERT_TRUE(transfer_float(bank, mtn, 100000, 1000, "  R-9 ", "sarah"));
    EXPECT_DOUBLE_EQ(balance(bank), 0);
    EXPECT_DOUBLE_EQ(balance(mtn), 100000);
    EXPECT_EQ(count("float_txns"), txns + 3);
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM float_txns WHERE ref = 'R-9'")->integer("n"), 3);
    // The drawer can be either side.
    set_opening_cash(5000);
    ASSERT_TRUE(transfer_float(cash_account_id(), mtn, 5000));
    EXPECT_DOUBLE_EQ(balance(cash_account_id()), 0);
    EXPECT_DOUBLE_EQ(balance(mtn), 105000);

    // Only adjustments take 0; commission received with a blank commission earns the amount.
    const auto zero = record_float_txn(mtn, "Adjustment (+/-)", 0);
    EXPECT_DOUBLE_EQ(balance(mtn), 105000);
    // A zero adjustment still writes a row and returns its id, unlike set_opening_cash, which
    // returns 0 when nothing changes.
    EXPECT_GT(zero, 0);
    record_float_txn(mtn, "Commission received", 3000);
    EXPECT_DOUBLE_EQ(balance(mtn), 108000);
    EXPECT_DOUBLE_EQ(q1("SELECT commission FROM float_txns ORDER BY id DESC LIMIT 1")->num("commission"), 3000);
    record_float_txn(mtn, "Commission received", 3000, 2500);
    EXPECT_DOUBLE_EQ(q1("SELECT commission FROM float_txns ORDER BY id DESC LIMIT 1")->num("commission"), 2500);
    // Awkward cents stay cents: three thirds of a shilling sum to exactly one.
    const auto airtel = add_float_account("Airtel line", 0.01, "Airtel");
    for (int i = 0; i < 3; ++i)
        record_float_txn(airtel, "Adjustment (+/-)", 0.33);
    // 0.01 + 3 x 0.33 = 1.00. 0.33 has no exact binary form; EXPECT_DOUBLE_EQ tolerates 4 units in
    // the last place, far less than a cent.
    EXPECT_DOUBLE_EQ(balance(airtel), 1.0);
}

TEST_F(AgencyTest, AccountsAreNamedOnceAndTheDrawerStaysPutAndNamed) {
    // Surrounding spaces are cut from both the name and the provider before storing.
    const auto mtn = add_float_account("  MTN line ", 5000, " MTN ");
    EXPECT_EQ(q1("SELECT name, provider, kind FROM float_accounts WHERE id = ?", {mtn})->text("name"), "MTN line");
    EXPECT_EQ(q1("SELECT provider FROM float_accounts WHERE id = ?", {mtn})->text("provider"), "MTN");
    EXPECT_EQ(q1("SELECT notes FROM float_txns WHERE account_id = ?", {mtn})->text("notes"), "Opening balance");
    const auto no_opening = add_float_account("Airtel line");
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM float_txns WHERE account_id = ?", {no_opening})->integer("n"), 0);
    const auto drawer = cash_account_id();
    EXPECT_EQ(cash_account_id(), drawer);
    const std::string before = ledger_state();
    // Name checks ignore case, so 'mtn LINE' clashes with the existing line. The drawer's name is
    // guarded more widely: a name that merely contains it, such as 'My CASH Drawer' or 'cash
    // drawer 2', is refused when adding and when renaming.
    const std::pair<std::function<void()>, const char*> refused[] = {
        {[] { add_float_account("   "); }, "Enter the account name."},
        {[] { add_float_account("mtn LINE"); }, "An account called 'mtn LINE' already exists."},
        {[] { add_float_account("My CASH Drawer"); },
         "The Cash drawer already exists - it is created automatically. Add only your e-float lines here."},
        {[] { add_float_account("Bank", -10); }, "The opening balance cannot be below 0."},
        {[&] { rename_float_account(mtn, " "); }, "Enter the new name."},
        {[&] { rename_float_account(mtn, "AIRTEL line"); }, "Another account already has that name."},
        {[&] { rename_float_account(drawer, "Till cash"); },
         "The Cash drawer is part of the system and keeps its name."},
        {[&] { rename_float_account(mtn, "cash drawer 2"); },
         "The Cash drawer already exists - it is created automatically. Add only your e-float lines here."},
        {[&] { remove_float_account(drawer, "sarah"); },
         "The Cash drawer is part of the system and cannot be removed."},
        {[&] { remove_float_account(999, "sarah"); }, "Account not found."},
    };
    for (const auto& [op, message] : refused) {
        SCOPED_TRACE(message);
        EXPECT_EQ(error_of(op), message);
        EXPECT_EQ(ledger_state(), before);
    }
    // A line renamed keeps its history under the old name; one renamed to its own name in other case is fine.
    record_float_txn(mtn, "Sell float", 1000);
    ASSERT_TRUE(rename_float_account(mtn, "MTN Line"));
    ASSERT_TRUE(rename_float_account(mtn, "MTN agent SIM"));
    // The row holds the name as it was when written, so two renames later it is unchanged.
    EXPECT_EQ(q1("SELECT account_name FROM float_txns ORDER BY id DESC LIMIT 1")->text("account_name"), "MTN line");
    ASSERT_TRUE(remove_float_account(mtn, "sarah"));
    const auto audit = audit_entries(1);
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0].text("action"), "Float account removed");
    EXPECT_EQ(audit[0].text("details"), "MTN agent SIM (balance UGX 4,000)");
    EXPECT_EQ(audit[0].text("username"), "sarah");
    // The name is free again once its line is gone.
    EXPECT_GT(add_float_account("MTN agent SIM"), mtn);
    // Passing false leaves out the drawer; by default it is included and comes last.
    EXPECT_EQ(list_float_accounts(false).size(), 2u);
    EXPECT_EQ(list_float_accounts().back().name, "Cash drawer");
}

// For each usable count the close writes a float_checks row and, where the count differs from the
// book, an adjustment for the difference, which brings the balance to the counted figure.
TEST_F(AgencyTest, DayCloseRecordsEachCountedLineAndSetsTheBookToIt) {
    const auto mtn = add_float_account("MTN line", 400000, "MTN");
    const auto airtel = add_float_account("Airtel line", 150000, "Airtel");
    const auto bank = add_float_account("Bank till", 80000);
    set_opening_cash(250000);
    const auto drawer = cash_account_id();
    // Set before the close, so that the date and time stamped on the checks are known.
    set_test_clock("2025-01-31T19:30:00");
    // Ids and counts arrive as numbers or as text, and thousands separators are accepted. A blank
    // count and an account that is absent or unknown are skipped without an error.
    const std::vector<FloatCount> counts = {
        {mtn, 400000},                        // as the book says
        {std::to_string(airtel), "148,500"},  // short, id and count as typed
        {drawer, 251200.5},                   // over, with cents
        {bank, ""},                           // left blank
        {Value(), 5},                         // no account
        {9999, 10},                           // no such account
    };
    const auto result = day_close_float(counts, "sarah");
    struct Expect {
        const char* name;
        double expected, actual, variance;
    };
    // Variance is counted minus book: 148,500 - 150,000 = -1,500 is a shortage, 251,200.5 -
    // 250,000 = 1,200.5 a surplus.
    const Expect want[] = {
        {"MTN line", 400000, 400000, 0},
        {"Airtel line", 150000, 148500, -1500},
        {"Cash drawer", 250000, 251200.5, 1200.5},
    };
    ASSERT_EQ(result.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(result[i].name, want[i].name);
        EXPECT_DOUBLE_EQ(result[i].expected, want[i].expected);
        EXPECT_DOUBLE_EQ(result[i].actual, want[i].actual);
        EXPECT_DOUBLE_EQ(result[i].variance, want[i].variance);
    }
    EXPECT_DOUBLE_EQ(balance(mtn), 400000);
    EXPECT_DOUBLE_EQ(balance(airtel), 148500);
    EXPECT_DOUBLE_EQ(balance(drawer), 251200.5);
    EXPECT_DOUBLE_EQ(balance(bank), 80000);
    EXPECT_EQ(count("float_checks"), 3);
    const auto checks = q("SELECT check_date, ts, account_name, variance, username FROM float_checks ORDER BY id");
    EXPECT_EQ(checks[0].text("check_date"), "2025-01-31");
    EXPECT_EQ(checks[0].text("ts"), "2025-01-31T19:30:00");
    EXPECT_DOUBLE_EQ(checks[0].num("variance"), 0);
    EXPECT_EQ(checks[2].text("username"), "sarah");
    // Only the lines that were off get a correction.
    const auto corrections =
        q("SELECT account_name, amount FROM float_txns WHERE notes = 'Day close correction' "
          "ORDER BY id");
    ASSERT_EQ(corrections.size(), 2u);
    EXPECT_EQ(corrections[0].text("account_name"), "Airtel line");
    EXPECT_DOUBLE_EQ(corrections[0].num("amount"), -1500);
    EXPECT_DOUBLE_EQ(corrections[1].num("amount"), 1200.5);
    const auto audit = audit_entries(1);
    EXPECT_EQ(audit[0].text("action"), "Float day close");
    // The audit text shows whole shillings: 1,200.5 appears as 1,200, while the correction row
    // keeps the cents.
    EXPECT_EQ(audit[0].text("details"),
              "MTN line: variance UGX 0; Airtel line: variance UGX -1,500; Cash drawer: variance UGX 1,200");

    // Nothing counted: a check of no lines, still logged.
    EXPECT_TRUE(day_close_float({{bank, Value()}}, "sarah").empty());
    EXPECT_EQ(audit_entries(1)[0].text("details"), "no lines");
}

TEST_F(AgencyTest, DayCloseRefusesACountItCannotReadNamingTheLine) {
    const auto mtn = add_float_account("MTN line", 400000, "MTN");
    const auto airtel = add_float_account("Airtel line", 150000, "Airtel");
    const std::string before = ledger_state();
    // The first has a letter O in place of a zero. The second begins with a valid number, so
    // reading the leading digits is not enough. The third has the form of a number but exceeds the
    // range of a double, about 1.8e308.
    const std::pair<Value, const char*> unreadable[] = {
        {"14O,000", "The count for Airtel line is not a number: 14O,000"},
        {"12abc", "The count for Airtel line is not a number: 12abc"},
        {"1e400", "The count for Airtel line is not a number: 1e400"},
    };
    for (const auto& [typed, message] : unreadable) {
        SCOPED_TRACE(message);
        // 399,000 differs from the book's 400,000, so a partly stored close would leave both a
        // check and a correction behind.
        EXPECT_EQ(error_of([&] { day_close_float({{mtn, 399000}, {airtel, typed}}, "sarah"); }), message);
        EXPECT_EQ(ledger_state(), before);  // the MTN line counted before it is not recorded either
    }
}

TEST_F(AgencyTest, OpeningCashIsTheDifferenceFromTheBookAtThatMoment) {
    const auto first = set_opening_cash(120000, "sarah");
    const auto drawer = cash_account_id();
    EXPECT_DOUBLE_EQ(balance(drawer), 120000);
    const auto row = q1("SELECT txn_type, amount, notes, username FROM float_txns WHERE id = ?", {first});
    EXPECT_EQ(row->text("txn_type"), "Adjustment (+/-)");
    EXPECT_EQ(row->text("notes"), "Opening cash set");
    EXPECT_EQ(row->text("username"), "sarah");
    set_opening_cash(95000.5, "sarah");
    EXPECT_DOUBLE_EQ(balance(drawer), 95000.5);
    // 95,000.5 - 120,000: the row stores the difference, not the new total.
    EXPECT_DOUBLE_EQ(q1("SELECT amount FROM float_txns ORDER BY id DESC LIMIT 1")->num("amount"), -24999.5);
    const auto txns = count("float_txns");
    EXPECT_EQ(set_opening_cash(95000.5), 0);  // nothing to record
    EXPECT_EQ(count("float_txns"), txns);
}

TEST_F(AgencyTest, OnlyAManagerOrAdministratorCorrectsABalanceAndItIsAudited) {
    ex("INSERT INTO users (username, password_hash, full_name, role, active) VALUES "
       "('amos', 'x', 'Amos', 'Cashier', 1), ('grace', 'x', 'Grace', 'Manager', 1), "
       "('olga', 'x', 'Olga', 'Manager', 0)");
    const auto mtn = add_float_account("MTN line", 5000, "MTN");
    const std::string before = ledger_state();
    // A wrong role, a disabled manager, an unknown user and an empty name: the user must exist, be
    // active and have the role.
    for (const char* who : {"amos", "olga", "nobody", ""}) {
        SCOPED_TRACE(who);
        EXPECT_EQ(error_of([&] { correct_float_balance(mtn, 7500, who); }),
                  "Only a manager or an administrator can correct a balance.");
        EXPECT_EQ(ledger_state(), before);
    }
    // Called as the active manager, so that the checks on the amount and the account are reached
    // at all.
    EXPECT_EQ(error_of([&] { correct_float_balance(mtn, -1, "grace"); }), "Enter a balance of 0 or more.");
    EXPECT_EQ(error_of([&] { correct_float_balance(999, 1, "grace"); }), "Account not found.");
    EXPECT_EQ(ledger_state(), before);

    ASSERT_TRUE(correct_float_balance(mtn, 7500, "grace"));
    EXPECT_DOUBLE_EQ(balance(mtn), 7500);
    const auto t = q1("SELECT txn_type, amount, notes, username FROM float_txns ORDER BY id DESC LIMIT 1");
    EXPECT_EQ(t->text("txn_type"), "Adjustment (+/-)");
    // 7,500 - 5,000: the correction is booked as an adjustment by the difference.
    EXPECT_DOUBLE_EQ(t->num("amount"), 2500);
    EXPECT_EQ(t->text("notes"), "Balance correction");
    const auto audit = audit_entries(1);
    EXPECT_EQ(audit[0].text("action"), "Float balance corrected");
    EXPECT_EQ(audit[0].text("details"), "MTN line: UGX 5,000 -> UGX 7,500");
    EXPECT_EQ(audit[0].text("username"), "grace");
    ASSERT_TRUE(correct_float_balance(mtn, 0, "admin"));
    EXPECT_DOUBLE_EQ(balance(mtn), 0);
}

}  // namespace
}  // namespace tarvelo::testing
