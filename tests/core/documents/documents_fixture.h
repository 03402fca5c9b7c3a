#pragma once

#include <cstdint>
#include <string>

#include "documents/customers.h"
#include "documents/invoices.h"
#include "foundation/db.h"
#include "foundation/settings.h"
#include "support/test_support.h"

namespace tarvelo::testing {

// Every insert into the table takes a while (a trigger counts a cross join of 700 x 700 rows): another till's
// read then lands between an operation's read and its write, unless a lock keeps them apart.
inline void slow_inserts(const std::string& table) {
    ex("CREATE TABLE IF NOT EXISTS slow_filler (x INTEGER)");
    if (q1("SELECT COUNT(*) AS n FROM slow_filler")->integer("n") == 0)
        in_transaction([] {
            for (int i = 0; i < 700; ++i)
                ex("INSERT INTO slow_filler (x) VALUES (?)", {i});
        });
    ex("CREATE TRIGGER slow_" + table + " AFTER INSERT ON " + table +
       " BEGIN SELECT COUNT(*) FROM slow_filler a, slow_filler b; END");
}

// A set-up shop (clock at 2025-01-31 10:00) with one customer, and helpers to raise invoices for them.
class DocumentsTest : public InitDbTest {
protected:
    void SetUp() override {
        InitDbTest::SetUp();
        set_setting("company_name", "Kato Family Pharmacy");
        NewCustomer c;
        c.name = "Acme Traders";
        c.customer_type = "Wholesale";
        c.phone = "0772 123456";
        c.email = "accounts@acme.ug";
        c.tin = "1000555777";
        m_customer = add_customer(c);
    }

    static NewInvoice invoice(const std::string& number, double subtotal, bool add_vat = true,
                              const std::string& notes = "") {
        NewInvoice in;
        in.number = number;
        in.customer_name = "Acme Traders";
        in.issue_date = "2025-01-31";
        in.due_date = "2025-02-28";
        in.subtotal = subtotal;
        in.add_vat = add_vat;
        in.notes = notes;
        return in;
    }

    static Row invoice_row(std::int64_t id) {
        return *q1(
            "SELECT number, customer_id, customer_name, subtotal, vat, total, paid_amount, status, notes "
            "FROM invoices WHERE id = ?",
            {id});
    }
    static std::int64_t count(const std::string& table) {
        return q1("SELECT COUNT(*) AS n FROM " + table)->integer("n");
    }

    std::int64_t m_customer = 0;
};

}  // namespace tarvelo::testing
