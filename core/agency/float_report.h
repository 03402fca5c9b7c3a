#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/value.h"

namespace tarvelo {

// The agent's figures over a period, read from the float ledger's tables (the ledger itself writes them).

struct FloatAccountFigures {
    std::string account_name;
    double dep = 0;
    double wd = 0;
    double comm = 0;
    std::int64_t n = 0;
};

struct FloatReport {
    double deposits = 0;
    std::int64_t deposits_n = 0;
    double withdrawals = 0;
    std::int64_t withdrawals_n = 0;
    double commission = 0;
    double fees = 0;  // transfer fees paid, as a positive figure
    std::int64_t count = 0;
    std::vector<FloatAccountFigures> per_account;  // by deposits + withdrawals, largest first
    std::vector<Row> txns;                         // the period's transactions, newest first, at most 500
};

// Transactions dated start..end inclusive ("YYYY-MM-DD").
FloatReport float_report(const std::string& start, const std::string& end);

// The owner's agency report as a chat message, with the balances as they stand now.
std::string agency_report_text(const std::string& start, const std::string& end, const std::string& label = "");

}  // namespace tarvelo
