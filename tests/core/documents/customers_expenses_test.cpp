/*
 * Checks customers, expenses and saved document pages against a real test database and data
 * folder. Most tests run a table of typed inputs through the add functions, then read the row back
 * with SQL, so they cover what is stored and not just what is returned. Refused input must raise
 * UserError with the exact text the user sees. The three suite names are aliases of one fixture,
 * and the row counts rely on each test starting with empty tables.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "documents/customers.h"
#include "documents/doc_html.h"
#include "documents/expenses.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/paths.h"
#include "foundation/settings.h"
#include "support/test_support.h"

namespace tarvelo::testing {
namespace {

using Customers = InitDbTest;
using Expenses = InitDbTest;
using Documents = InitDbTest;

// Fills in only the name and the credit limit as typed text; the other fields keep their defaults,
// which the customer type test relies on.
NewCustomer named(const std::string& name, const std::string& limit = "") {
    NewCustomer c;
    c.name = name;
    c.credit_limit = limit;
    return c;
}

TEST_F(Customers, ANameIsRequiredAndMayNotRepeatInAnyCase) {
    add_customer(named("Kato Traders"));
    struct Case {
        const char* name;
        const char* message;
    };
    // Names are trimmed before they are checked, so spaces alone count as empty. The duplicate
    // message quotes the name as typed, without its outer spaces, not the stored spelling.
    const Case cases[] = {
        {"", "Enter a customer name."},
        {"   ", "Enter a customer name."},
        {"kato traders", "A customer named 'kato traders' already exists."},
        {"  KATO TRADERS ", "A customer named 'KATO TRADERS' already exists."},
    };
    for (const auto& c : cases) {
        try {
            add_customer(named(c.name));
            // Reached only when no exception came; without it a wrongly accepted name would pass
            // unnoticed.
            ADD_FAILURE() << c.name;
        } catch (const UserError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // None of the refused names may have left a row behind.
    EXPECT_EQ(list_customers().size(), 1u);
}

TEST_F(Customers, TheCreditLimitIsANumberOrZeroAndTheTypeDefaultsToTheFirst) {
    struct Case {
        const char* typed;
        double stored;
    };
    // Text that is no number is stored as 0 instead of being refused. "nan" needs its own case
    // because common number parsers accept it as a value.
    const Case cases[] = {{"500000", 500000}, {"", 0}, {"five hundred", 0}, {" 250.5 ", 250.5}, {"nan", 0}};
    int n = 0;
    for (const auto& c : cases) {
        // The counter gives each round its own name, since a repeated one would be refused.
        NewCustomer in = named("Customer " + std::to_string(++n), c.typed);
        in.phone = "0772 000000";
        const auto id = add_customer(in);
        const auto r = q1("SELECT credit_limit, customer_type, phone FROM customers WHERE id = ?", {id});
        EXPECT_DOUBLE_EQ(r->num("credit_limit"), c.stored) << c.typed;
        EXPECT_EQ(r->text("customer_type"), "Retail");
        EXPECT_EQ(r->text("phone"), "0772 000000");
    }
}

TEST_F(Customers, ListedByNameAndDeleted) {
    const auto zed = add_customer(named("Zed Ltd"));
    add_customer(named("Acme"));
    ASSERT_EQ(list_customers().size(), 2u);
    EXPECT_EQ(list_customers()[0].text("name"), "Acme");
    delete_customer(zed);
    ASSERT_EQ(list_customers().size(), 1u);
    EXPECT_FALSE(customer_named("Zed Ltd"));
    EXPECT_TRUE(customer_named("Acme"));
}

// The box on the form reads "add input VAT on top": the stored figures say the same.
TEST_F(Expenses, InputVatIsAddedOnTopOfTheAmountBeforeVat) {
    struct Case {
        double amount;
        bool input_vat;
        const char* rate;
        double subtotal, vat, total;
    };
    // VAT is rounded to cents before it is added: 12345.67 * 0.18 = 2222.2206 is stored as
    // 2222.22, and the total is 14567.89. The last case shows that the rate comes from the
    // setting, not from a fixed 18%.
    const Case cases[] = {
        {50000, true, "0.18", 50000, 9000, 59000},
        {50000, false, "0.18", 50000, 0, 50000},
        {12345.67, true, "0.18", 12345.67, 2222.22, 14567.89},
        {10000, true, "0.16", 10000, 1600, 11600},
    };
    for (const auto& c : cases) {
        // Set anew for each case, so every expense must use the rate in force when it is added.
        set_setting("vat_rate", c.rate);
        NewExpense e{"2025-01-30", "Rent", "  Landlord  ", " January ", c.amount, c.input_vat};
        const auto id = add_expense(e);
        const auto r = q1("SELECT * FROM expenses WHERE id = ?", {id});
        EXPECT_DOUBLE_EQ(r->num("subtotal"), c.subtotal);
        EXPECT_DOUBLE_EQ(r->num("vat"), c.vat) << c.amount;
        EXPECT_DOUBLE_EQ(r->num("total"), c.total) << c.amount;
        EXPECT_EQ(r->text("vendor"), "Landlord");
        EXPECT_EQ(r->text("description"), "January");
        EXPECT_EQ(r->text("expense_date"), "2025-01-30");
    }
    EXPECT_DOUBLE_EQ(expenses_total(), 59000 + 50000 + 14567.89 + 11600);
}

TEST_F(Expenses, DatesAreTodayWhenEmptyAndMustBeRealDays) {
    struct Case {
        const char* typed;
        const char* stored;  // nullptr: refused
    };
    // 2025 is no leap year, so 29 February is well formed but no real day. "2025-1-5" is a real
    // day but lacks the leading zeros. Empty or blank text becomes the test clock's today.
    const Case cases[] = {{"", "2025-01-31"},      {"   ", "2025-01-31"},   {" 2025-01-15 ", "2025-01-15"},
                          {"15/01/2025", nullptr}, {"2025-02-29", nullptr}, {"2025-1-5", nullptr},
                          {"yesterday", nullptr}};
    for (const auto& c : cases) {
        NewExpense e{c.typed, "Transport", "Boda", "", 5000, false};
        if (c.stored) {
            const auto id = add_expense(e);
            EXPECT_EQ(q1("SELECT expense_date FROM expenses WHERE id = ?", {id})->text("expense_date"), c.stored);
        } else {
            try {
                add_expense(e);
                ADD_FAILURE() << c.typed;
            } catch (const UserError& err) {
                EXPECT_STREQ(err.what(), "The date must be a real date written YYYY-MM-DD (for example 2026-12-31).");
            }
        }
    }
    // Just the three accepted dates left a row.
    EXPECT_EQ(list_expenses().size(), 3u);
}

TEST_F(Expenses, AnAmountOfZeroOrLessIsRefusedAndDeletingRemovesOne) {
    // NaN is neither above nor below zero, so a plain test for "zero or less" would let it
    // through.
    for (double amount : {0.0, -100.0, std::nan("")}) {
        try {
            add_expense({"", "Rent", "", "", amount, false});
            ADD_FAILURE() << amount;
        } catch (const UserError& e) {
            EXPECT_STREQ(e.what(), "Enter an amount.");
        }
    }
    const auto first = add_expense({"", "Rent", "", "", 100, false});
    add_expense({"", "Utilities", "", "", 200, false});
    // Both expenses carry today's date, so the order between them must come from which was added
    // last.
    EXPECT_EQ(list_expenses()[0].text("category"), "Utilities");  // newest first
    delete_expense(first);
    EXPECT_EQ(list_expenses().size(), 1u);
    EXPECT_DOUBLE_EQ(expenses_total(), 200);
}

TEST_F(Documents, SavedPagesStayInTheDocumentsFolderUnderASafeName) {
    struct Case {
        const char* name;
        const char* file;
    };
    // Slashes, backslashes and colons become dashes while dots stay. "../../etc/passwd" thus turns
    // into one odd file name that cannot climb out of the folder.
    const Case cases[] = {{"invoice-7", "invoice-7.html"},
                          {"INV/2025/01", "INV-2025-01.html"},
                          {"../../etc/passwd", "..-..-etc-passwd.html"},
                          {"a\\b:c", "a-b-c.html"}};
    for (const auto& c : cases) {
        const auto path = save_document_html("<p>Café ✓</p>", c.name);
        EXPECT_EQ(path, documents_dir() / c.file);
        EXPECT_EQ(path.parent_path(), data_dir() / "documents");
        // Binary reading compares the exact bytes, so the accented letter and the tick must be
        // stored as the UTF-8 they came in.
        std::ifstream in(path, std::ios::binary);
        std::stringstream got;
        got << in.rdbuf();
        EXPECT_EQ(got.str(), "<p>Café ✓</p>");
    }
    save_document_html("second", "invoice-7");  // replaces the file of that name
    std::ifstream in(documents_dir() / "invoice-7.html");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "second");
}

TEST_F(Documents, EscapingCoversTheFiveCharactersAndLeavesTheRest) {
    // The ampersand has to be handled before or together with the others: escaped afterwards, it
    // would turn &lt; into &amp;lt;.
    EXPECT_EQ(html_escape("a&b<c>d\"e'f ✓"), "a&amp;b&lt;c&gt;d&quot;e&#x27;f ✓");
    EXPECT_EQ(html_escape(""), "");
    EXPECT_NE(_doc_css().find(".sig td{height:52px}"), std::string::npos);
    EXPECT_TRUE(_doc_css().starts_with("<style>"));
}

}  // namespace
}  // namespace tarvelo::testing
