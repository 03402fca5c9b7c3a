/*
 * Gives the agency tests a database set up as a mobile money business, and reads its tables with
 * direct SQL. Tests can so compare the stored rows with what the agency functions report.
 */
#pragma once

#include <cstdint>
#include <string>

#include "agency/float_ledger.h"
#include "foundation/db.h"
#include "foundation/settings.h"
#include "support/test_support.h"

namespace tarvelo::testing {

// An agent's shop (clock at 2025-01-31 10:00) with helpers to read balances and count rows.
class AgencyTest : public InitDbTest {
protected:
    // The base class comes first, because the settings are written to the database it prepares.
    void SetUp() override {
        InitDbTest::SetUp();
        set_setting("business_type", "Mobile Money / Agent Banking");
        set_setting("company_name", "Kato Mobile Money");
    }
    // The id must exist, as the row is used unchecked.
    static double balance(std::int64_t id) {
        return q1("SELECT balance FROM float_accounts WHERE id = ?", {id})->num("balance");
    }
    // A table name cannot be a bound parameter, so it is joined into the SQL; pass literal names.
    static std::int64_t count(const std::string& table) {
        return q1("SELECT COUNT(*) AS n FROM " + table)->integer("n");
    }
    static std::int64_t drawers() {
        return q1("SELECT COUNT(*) AS n FROM float_accounts WHERE kind = 'cash' AND active = 1")->integer("n");
    }
    // Everything a refused operation must leave as it was.
    static std::string ledger_state() {
        // Accounts are written out by value but the other three tables only counted, so an edited
        // row there would not show.
        std::string s;
        for (const auto& r : q("SELECT id, balance, active, name FROM float_accounts ORDER BY id"))
            s += r.text("id") + ":" + r.text("balance") + ":" + r.text("active") + ":" + r.text("name") + ";";
        s += "|" + std::to_string(count("float_txns")) + "|" + std::to_string(count("float_checks")) + "|" +
             std::to_string(count("audit_log"));
        return s;
    }
};

}  // namespace tarvelo::testing
