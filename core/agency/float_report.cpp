/*
 * Adds up the float ledger's transactions over a range of dates and writes the result as a chat
 * message. float_report runs three queries on the same pair of dates: one row of totals, one row
 * per account name, and the transactions themselves. agency_report_text starts from that result,
 * then reads the balances straight from float_accounts, so those are the current figures even when
 * the period lies in the past.
 */
#include "agency/float_report.h"

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/rounding.h"
#include "foundation/settings.h"
#include "selling/money.h"

namespace tarvelo {

FloatReport float_report(const std::string& start, const std::string& end) {
    FloatReport f;
    const Params period{start, end};
    // An aggregate without GROUP BY gives one row even when no transaction matches, so t is read
    // without a check, and COALESCE turns the empty sums into 0. The lengths 16 and 19 are those
    // of the texts compared, so a type with more text after 'Customer deposit' still counts. A row
    // noted 'Transfer fee' with amount -50 adds 50 to the fees.
    auto t = q1(
        "SELECT COALESCE(SUM(CASE WHEN substr(txn_type, 1, 16) = 'Customer deposit' THEN amount END), 0) AS deposits, "
        "COALESCE(SUM(CASE WHEN substr(txn_type, 1, 16) = 'Customer deposit' THEN 1 END), 0) AS deposits_n, "
        "COALESCE(SUM(CASE WHEN substr(txn_type, 1, 19) = 'Customer withdrawal' THEN amount END), 0) AS withdrawals, "
        "COALESCE(SUM(CASE WHEN substr(txn_type, 1, 19) = 'Customer withdrawal' THEN 1 END), 0) AS withdrawals_n, "
        "COALESCE(SUM(commission), 0) AS commission, "
        "COALESCE(SUM(CASE WHEN notes = 'Transfer fee' THEN -amount END), 0) AS fees, COUNT(*) AS n "
        "FROM float_txns WHERE txn_date BETWEEN ? AND ?",
        period);
    f.deposits = round2(t->num("deposits"));
    f.deposits_n = t->integer("deposits_n");
    f.withdrawals = round2(t->num("withdrawals"));
    f.withdrawals_n = t->integer("withdrawals_n");
    f.commission = round2(t->num("commission"));
    f.fees = round2(t->num("fees"));
    f.count = t->integer("n");
    // An account whose transactions are neither deposits nor withdrawals still gets a line, with 0
    // for both.
    for (const auto& r :
         q("SELECT account_name, "
           "COALESCE(SUM(CASE WHEN substr(txn_type, 1, 16) = 'Customer deposit' THEN amount END), 0) AS dep, "
           "COALESCE(SUM(CASE WHEN substr(txn_type, 1, 19) = 'Customer withdrawal' THEN amount END), 0) AS wd, "
           "COALESCE(SUM(commission), 0) AS comm, COUNT(*) AS n FROM float_txns WHERE txn_date BETWEEN ? AND ? "
           "GROUP BY account_name ORDER BY dep + wd DESC, account_name",
           period))
        f.per_account.push_back(
            {r.text("account_name"), round2(r.num("dep")), round2(r.num("wd")), round2(r.num("comm")), r.integer("n")});
    // The limit applies to this list alone: with 620 transactions in the period, f.count is 620
    // and txns holds the 500 with the highest ids.
    f.txns = q("SELECT * FROM float_txns WHERE txn_date BETWEEN ? AND ? ORDER BY id DESC LIMIT 500", period);
    return f;
}

std::string agency_report_text(const std::string& start, const std::string& end, const std::string& label) {
    const FloatReport f = float_report(start, end);
    std::string company = get_setting("company_name", "");
    if (company.empty())
        company = "My business";
    std::string period = label;
    // A range of one day shows its date once, without the "to".
    if (period.empty())
        period = start == end ? start : start + " to " + end;
    const auto n = [](std::int64_t v) { return std::to_string(v); };

    std::string text = "*" + company + " - Agency report*\nPeriod: " + period + "\n\nTransactions: " + n(f.count) +
                       "\nDeposits: " + money(f.deposits) + " (" + n(f.deposits_n) + ")" +
                       "\nWithdrawals: " + money(f.withdrawals) + " (" + n(f.withdrawals_n) + ")" +
                       "\nCommission earned: " + money(f.commission) + "\nFees paid: " + money(f.fees) +
                       "\n\n*Per account:*";
    for (const auto& a : f.per_account)
        text +=
            "\n• " + a.account_name + " - dep " + money(a.dep) + " | wd " + money(a.wd) + " | comm " + money(a.comm);
    text += "\n\n*Balances now:*";
    // The lines as the ledger lists them: e-float lines first, then the drawer, each by name.
    for (const auto& a : q("SELECT name, balance FROM float_accounts WHERE active = 1 "
                           "ORDER BY kind = 'cash', name COLLATE NOCASE, id"))
        text += "\n• " + a.text("name") + ": " + money(a.num("balance"));
    text += "\n\nGenerated " + now_minute() + " - Tarvelo Business Manager";
    return text;
}

}  // namespace tarvelo
