/*
 * Checks the life of an invoice against the local database: raising it, taking payments, adding up
 * the figures and printing it as receipt text or as a web page. Most tests raise an invoice
 * through the fixture's helper, act on it by id and then read the rows back. Refusals come in two
 * forms: create_invoice throws a UserError, while record_invoice_payment returns false with a
 * message. Two tests race a pair of threads to show that payments and invoice numbers hold up
 * under concurrent use. The fixture's fixed clock makes the expected dates and timestamps exact.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/documents/documents_fixture.h"
#include "documents/customers.h"
#include "documents/invoices.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/settings.h"

namespace tarvelo::testing {
namespace {

using Invoices = DocumentsTest;

// Builds the padding around centred lines in the expected text. The count must not be negative,
// because the cast would turn it into a huge length.
std::string sp(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

// Also checks that the customer's id is found from the name on the invoice and that blanks around
// the notes are cut off.
TEST_F(Invoices, VatIsAddedOnTopWhenTickedAndTheInvoiceStartsUnpaid) {
    struct Case {
        double subtotal;
        bool add_vat;
        double vat, total;
    };
    // VAT is rounded to cents: 18% of 333.33 is 59.9994, stored as 60, which gives a total of
    // 393.33. For 0.5 it is 0.09, so small amounts are not rounded to whole shillings.
    const Case cases[] = {
        {100000, true, 18000, 118000}, {100000, false, 0, 100000}, {333.33, true, 60, 393.33}, {0.5, true, 0.09, 0.59}};
    int n = 0;
    for (const auto& c : cases) {
        // The counter gives each case its own number, since a repeated one would be refused.
        const auto id = create_invoice(invoice("INV-" + std::to_string(++n), c.subtotal, c.add_vat, "  gloves  "));
        const Row r = invoice_row(id);
        EXPECT_DOUBLE_EQ(r.num("subtotal"), c.subtotal);
        EXPECT_DOUBLE_EQ(r.num("vat"), c.vat) << c.subtotal;
        EXPECT_DOUBLE_EQ(r.num("total"), c.total) << c.subtotal;
        EXPECT_DOUBLE_EQ(r.num("paid_amount"), 0);
        EXPECT_EQ(r.text("status"), "Unpaid");
        EXPECT_EQ(r.text("customer_name"), "Acme Traders");
        EXPECT_EQ(r.integer("customer_id"), m_customer);
        EXPECT_EQ(r.text("notes"), "gloves");
    }
}

TEST_F(Invoices, RefusalsNameTheFirstProblemAndWriteNothing) {
    // This invoice occupies the number that the "taken" cases try to reuse, and it is the single
    // row still expected at the end.
    create_invoice(invoice("INV-202501311000", 1000));
    struct Case {
        const char* what;
        NewInvoice in;
        const char* message;
    };
    // Takes the invoice by value, so the change lands on a copy and good stays valid for the next
    // case. Each case therefore differs from an acceptable invoice in one field.
    auto with = [](NewInvoice in, auto change) {
        change(in);
        return in;
    };
    const NewInvoice good = invoice("INV-2", 1000);
    // NaN has its own case because comparisons such as "<= 0" are false for it. The taken number
    // is also tried with blanks around it, so the number must be trimmed before it is looked up.
    // 2025-02-30 has the right shape but is no real day, so checking the pattern alone would not
    // be enough.
    const Case cases[] = {
        {"no customer", with(good, [](NewInvoice& i) { i.customer_name = ""; }), "Add and pick a customer first."},
        {"deleted customer", with(good, [](NewInvoice& i) { i.customer_name = "Gone Ltd"; }),
         "Add and pick a customer first."},
        {"zero", with(good, [](NewInvoice& i) { i.subtotal = 0; }), "Enter a subtotal."},
        {"negative", with(good, [](NewInvoice& i) { i.subtotal = -100; }), "Enter a subtotal."},
        {"nan", with(good, [](NewInvoice& i) { i.subtotal = std::nan(""); }), "Enter a subtotal."},
        {"blank number", with(good, [](NewInvoice& i) { i.number = "   "; }), "Enter an invoice number."},
        {"taken number", with(good, [](NewInvoice& i) { i.number = "INV-202501311000"; }),
         "Invoice number 'INV-202501311000' already exists."},
        {"taken number with blanks", with(good, [](NewInvoice& i) { i.number = " INV-202501311000 "; }),
         "Invoice number 'INV-202501311000' already exists."},
        {"day first", with(good, [](NewInvoice& i) { i.issue_date = "31/01/2025"; }),
         "The issue date must be a real date written YYYY-MM-DD (for example 2026-12-31)."},
        {"empty issue date", with(good, [](NewInvoice& i) { i.issue_date = ""; }),
         "The issue date must be a real date written YYYY-MM-DD (for example 2026-12-31)."},
        {"no such day", with(good, [](NewInvoice& i) { i.due_date = "2025-02-30"; }),
         "The due date must be a real date written YYYY-MM-DD (for example 2026-12-31)."},
        {"time in the date", with(good, [](NewInvoice& i) { i.due_date = "2025-02-28 10:00"; }),
         "The due date must be a real date written YYYY-MM-DD (for example 2026-12-31)."},
    };
    for (const auto& c : cases) {
        try {
            create_invoice(c.in);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const UserError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
    // One row is the invoice stored at the start; a second would mean that a refused one had been
    // written.
    EXPECT_EQ(count("invoices"), 1);
}

TEST_F(Invoices, DatesTypedWithBlanksAroundAreStoredTrimmed) {
    auto in = invoice("INV-7", 5000);
    in.issue_date = " 2025-01-31 ";
    in.due_date = "2024-02-29";  // a leap day is a real day
    // The due date here lies before the issue date and is still accepted: both must be real days,
    // but their order is not checked.
    const auto id = create_invoice(in);
    const auto r = q1("SELECT issue_date, due_date FROM invoices WHERE id = ?", {id});
    EXPECT_EQ(r->text("issue_date"), "2025-01-31");
    EXPECT_EQ(r->text("due_date"), "2024-02-29");
}

// Each case pays an invoice of UGX 118,000 in turn and says what every payment answers and where the invoice
// stands after the last one.
TEST_F(Invoices, PaymentsMoveTheInvoiceFromUnpaidThroughPartialToPaid) {
    // One payment attempt with the answer it must give. Attempts run in the order listed, so a
    // message depends on what was accepted before it.
    struct Pay {
        double amount;
        bool ok;
        const char* message;
    };
    struct Case {
        const char* what;
        std::vector<Pay> payments;
        double paid;
        const char* status;
    };
    // The edge cases pin down the tolerance. Half a cent over or under still counts as paid in
    // full, while a whole cent over is refused and a whole cent short stays Partial. Messages show
    // whole shillings, so 117,999.99 reads as 118,000 even though the status is Partial, but the
    // stored amount keeps its fraction.
    const Case cases[] = {
        {"nothing",
         {{0, false, "Enter an amount above zero."}, {-50, false, "Enter an amount above zero."}},
         0,
         "Unpaid"},
        {"part", {{50000, true, "UGX 50,000 received on INV-1 - Partial."}}, 50000, "Partial"},
        {"part then the rest",
         {{50000, true, "UGX 50,000 received on INV-1 - Partial."},
          {68000, true, "UGX 68,000 received on INV-1 - Paid."}},
         118000,
         "Paid"},
        {"in full at once", {{118000, true, "UGX 118,000 received on INV-1 - Paid."}}, 118000, "Paid"},
        {"more than owed",
         {{50000, true, "UGX 50,000 received on INV-1 - Partial."},
          {68001, false, "That is more than the UGX 68,000 still owed on this invoice."}},
         50000,
         "Partial"},
        {"a cent over",
         {{118000.01, false, "That is more than the UGX 118,000 still owed on this invoice."}},
         0,
         "Unpaid"},
        {"half a cent over is still taken",
         {{118000.005, true, "UGX 118,000 received on INV-1 - Paid."}},
         118000.005,
         "Paid"},
        {"half a cent left is paid", {{117999.995, true, "UGX 118,000 received on INV-1 - Paid."}}, 117999.995, "Paid"},
        {"a cent left is partial",
         {{117999.99, true, "UGX 118,000 received on INV-1 - Partial."}},
         117999.99,
         "Partial"},
        {"after paid in full nothing more",
         {{118000, true, "UGX 118,000 received on INV-1 - Paid."},
          {1, false, "That is more than the UGX 0 still owed on this invoice."}},
         118000,
         "Paid"},
    };
    for (const auto& c : cases) {
        // Both tables are emptied so that INV-1 can be raised again and the payment count starts
        // from zero for each case.
        ex("DELETE FROM invoices");
        ex("DELETE FROM invoice_payments");
        // VAT is added by default, so a subtotal of 100,000 gives the 118,000 that the cases are
        // written against.
        const auto id = create_invoice(invoice("INV-1", 100000));
        int accepted = 0;
        for (const auto& p : c.payments) {
            const auto [ok, message] = record_invoice_payment(id, p.amount, "Cash", "", "sarah");
            EXPECT_EQ(ok, p.ok) << c.what << " " << p.amount;
            EXPECT_EQ(message, p.message) << c.what << " " << p.amount;
            accepted += ok ? 1 : 0;
        }
        const Row r = invoice_row(id);
        EXPECT_DOUBLE_EQ(r.num("paid_amount"), c.paid) << c.what;
        EXPECT_EQ(r.text("status"), c.status) << c.what;
        // Refused attempts must leave no payment row, so the table holds exactly as many rows as
        // there were accepted payments.
        EXPECT_EQ(count("invoice_payments"), accepted) << c.what;
    }
}

TEST_F(Invoices, APaymentIsStoredWithItsDayMethodAndCashierAndAudited) {
    const auto id = create_invoice(invoice("INV-9", 100000));
    ASSERT_TRUE(record_invoice_payment(id, 20000, "Mobile Money", "2025-01-30", "sarah").first);
    // Expected below to be stored as a Cash payment dated with the fixture clock's day.
    ASSERT_TRUE(record_invoice_payment(id, 10000, "", "", "john").first);
    const auto rows =
        q("SELECT invoice_id, invoice_number, pay_date, amount, method, received_by, created_at "
          "FROM invoice_payments ORDER BY id");
    // Fatal on a mismatch, because the lines below index into the rows.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].integer("invoice_id"), id);
    EXPECT_EQ(rows[0].text("invoice_number"), "INV-9");
    EXPECT_EQ(rows[0].text("pay_date"), "2025-01-30");
    EXPECT_EQ(rows[0].text("method"), "Mobile Money");
    EXPECT_EQ(rows[0].text("received_by"), "sarah");
    // The creation time comes from the clock and not from the payment day: this payment is dated
    // the 30th but was recorded on the 31st.
    EXPECT_EQ(rows[0].text("created_at"), "2025-01-31T10:00:00");
    EXPECT_EQ(rows[1].text("pay_date"), "2025-01-31");  // today
    EXPECT_EQ(rows[1].text("method"), "Cash");
    const auto audit =
        q("SELECT username, action, details FROM audit_log WHERE action = 'Invoice payment' ORDER BY id");
    ASSERT_EQ(audit.size(), 2u);
    EXPECT_EQ(audit[0].text("username"), "sarah");
    // The audit line gives the status after the payment: 20,000 of 118,000 leaves the invoice
    // Partial.
    EXPECT_EQ(audit[0].text("details"), "INV-9 received UGX 20,000 (Mobile Money) - now Partial");
    EXPECT_EQ(audit[1].text("details"), "INV-9 received UGX 10,000 (Cash) - now Partial");
}

TEST_F(Invoices, RefusedPaymentsWriteNothing) {
    const auto id = create_invoice(invoice("INV-3", 1000, false));
    // An id that was never stored is answered with a message and not with an exception. The
    // expected text is wrapped in std::string so that the pair compares with the returned one.
    EXPECT_EQ(record_invoice_payment(id + 100, 500), std::make_pair(false, std::string("Invoice not found.")));
    EXPECT_EQ(record_invoice_payment(id, 500, "Cash", "2025-13-01"),
              std::make_pair(false, std::string("The payment date must be a real date written YYYY-MM-DD (for "
                                                "example 2026-12-31).")));
    // NaN has to be caught explicitly or by a check such as "not above zero", since it is neither
    // below nor equal to zero.
    EXPECT_EQ(record_invoice_payment(id, std::nan("")).second, "Enter an amount above zero.");
    EXPECT_EQ(count("invoice_payments"), 0);
    // A refusal must leave no trace in the audit log either, not just in the payments table.
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM audit_log WHERE action = 'Invoice payment'")->integer("n"), 0);
    EXPECT_EQ(invoice_row(id).text("status"), "Unpaid");
}

// Two cashiers taking payments on the same invoice at once: every accepted payment is counted, none is lost,
// and together they never take the invoice past its total.
TEST_F(Invoices, TwoThreadsPayingAtOnceNeverLoseAPaymentOrOverpay) {
    // Without VAT the total is 100,000, room for exactly 100 payments of 1,000. The two threads
    // make 160 attempts, so 60 must be refused.
    const auto id = create_invoice(invoice("INV-RACE", 100000, false));
    // Set up before the threads start. The slow insert stretches each payment, so that an
    // unguarded read by the other thread would see an old paid amount.
    slow_inserts("invoice_payments");
    constexpr int ATTEMPTS_EACH = 80;
    std::atomic<int> accepted{0}, refused{0};
    std::mutex m;
    std::vector<std::string> odd;
    auto till = [&](const char* who) {
        for (int i = 0; i < ATTEMPTS_EACH; ++i) {
            try {
                const auto [ok, message] = record_invoice_payment(id, 1000, "Cash", "", who);
                (ok ? accepted : refused)++;
                // A refusal is right only once nothing is owed. One that names a remaining amount
                // above zero came too early and is kept as odd, although it also counts as
                // refused.
                if (!ok && message != "That is more than the UGX 0 still owed on this invoice.") {
                    std::lock_guard lock(m);
                    odd.push_back(message);
                }
            } catch (const std::exception& e) {
                std::lock_guard lock(m);
                odd.push_back(e.what());
            }
        }
    };
    std::thread a(till, "sarah"), b(till, "john");
    a.join();
    b.join();
    EXPECT_TRUE(odd.empty()) << odd.front();
    // More than 100 accepted would be an overpayment; fewer would mean that a payment was turned
    // away while money was still owed.
    EXPECT_EQ(accepted.load(), 100);
    EXPECT_EQ(refused.load(), 60);
    const Row r = invoice_row(id);
    EXPECT_DOUBLE_EQ(r.num("paid_amount"), 100000);
    EXPECT_EQ(r.text("status"), "Paid");
    EXPECT_EQ(count("invoice_payments"), 100);
    // The invoice's running total and the sum of its payment rows must agree. If one thread
    // overwrote the other's update, paid_amount would fall behind this sum.
    EXPECT_DOUBLE_EQ(q1("SELECT SUM(amount) AS s FROM invoice_payments")->num("s"), 100000);
}

// Two tills proposing the same number in the same minute: one invoice is stored, the other is refused.
TEST_F(Invoices, TwoThreadsRaisingTheSameNumberStoreItOnce) {
    // A single race could pass by luck of timing, so it is repeated with a new number in each
    // round.
    constexpr int ROUNDS = 40;
    std::atomic<int> stored{0}, taken{0};
    std::mutex m;
    std::vector<std::string> odd;
    for (int round = 0; round < ROUNDS; ++round) {
        const std::string number = "INV-20250131100" + std::to_string(round);
        // Captures the round's number by reference, which is sound because both threads are joined
        // before the round ends and the string goes away.
        auto till = [&] {
            try {
                create_invoice(invoice(number, 1000));
                ++stored;
            } catch (const UserError& e) {
                if (std::string(e.what()) == "Invoice number '" + number + "' already exists.")
                    ++taken;
                else {
                    // Both threads may report here at once, so the vector is guarded; the counters
                    // are atomic and need no lock.
                    std::lock_guard lock(m);
                    odd.push_back(e.what());
                }
            } catch (const std::exception& e) {
                std::lock_guard lock(m);
                odd.push_back(e.what());
            }
        };
        std::thread a(till), b(till);
        a.join();
        b.join();
    }
    EXPECT_TRUE(odd.empty()) << odd.front();
    EXPECT_EQ(stored.load(), ROUNDS);
    EXPECT_EQ(taken.load(), ROUNDS);
    EXPECT_EQ(q1("SELECT COUNT(DISTINCT number) AS n FROM invoices")->integer("n"), ROUNDS);
    // Together with the distinct count above, this rules out a number stored twice: 40 rows
    // holding 40 different numbers.
    EXPECT_EQ(count("invoices"), ROUNDS);
}

TEST_F(Invoices, StatsCountWhatWasBilledReceivedAndIsStillOwed) {
    const auto a = create_invoice(invoice("INV-A", 100000));        // 118,000, paid in full
    const auto b = create_invoice(invoice("INV-B", 50000, false));  // 50,000, part paid
    create_invoice(invoice("INV-C", 20000, false));                 // 20,000, unpaid
    record_invoice_payment(a, 118000);
    record_invoice_payment(b, 15000);
    const InvoiceStats s = invoice_stats();
    EXPECT_EQ(s.sent, 3);
    // 118,000 + 50,000 + 20,000 billed, and 118,000 + 15,000 received. Still owed are 35,000 on
    // INV-B and 20,000 on INV-C, which makes 55,000.
    EXPECT_DOUBLE_EQ(s.billed, 188000);
    EXPECT_DOUBLE_EQ(s.received, 133000);
    EXPECT_EQ(s.paid_n, 1);
    EXPECT_EQ(s.open_n, 2);
    EXPECT_DOUBLE_EQ(s.pending, 55000);
    // An invoice someone overpaid by hand owes nothing rather than less than nothing.
    ex("UPDATE invoices SET paid_amount = 130000 WHERE id = ?", {a});
    // What is owed is worked out per invoice and stops at zero. Taking all receipts from all
    // billing would give 188,000 - 145,000 = 43,000, letting the extra 12,000 on INV-A hide part
    // of what others owe.
    EXPECT_DOUBLE_EQ(invoice_stats().pending, 55000);
    const auto rows = list_invoices();
    ASSERT_EQ(rows.size(), 3u);
    // All three invoices have the same issue date, yet the one raised last comes first.
    EXPECT_EQ(rows[0].text("number"), "INV-C");  // newest first
}

TEST_F(Invoices, TextIsFortyTwoColumnsWithLetterheadBillToDetailsAndBalance) {
    set_setting("company_address", "Plot 12 Market Street, Mbale");
    set_setting("company_pobox", "1234");
    set_setting("company_phone", "0700 000000");
    set_setting("company_tin", "1000123456");
    // A total of 118,000 less the 50,000 paid below gives the balance of 68,000 in the expected
    // text.
    const auto id = create_invoice(invoice("INV-202501311000", 100000, true, "Supply of 20 cartons of gloves"));
    record_invoice_payment(id, 50000);
    const std::string rule = std::string(42, '-');
    const std::string dbl = std::string(42, '=');
    // Centred lines are padded on both sides to 42 columns, and an odd space left over goes to the
    // right: "P.O. Box 1234" has 13 characters, which leaves 29, split into 14 and 15. Label and
    // amount rows fill the same width, with the amount flush right. The text ends with five lines
    // holding a single space.
    const std::string expected = sp(11) + "Kato Family Pharmacy" + sp(11) + "\n" + sp(7) +
                                 "Plot 12 Market Street, Mbale" + sp(7) + "\n" + sp(14) + "P.O. Box 1234" + sp(15) +
                                 "\n" + sp(13) + "Tel: 0700 000000" + sp(13) + "\n" + sp(13) + "TIN: 1000123456" +
                                 sp(14) + "\n" + dbl + "\n" + sp(14) + "I N V O I C E" + sp(15) + "\n" + dbl + "\n" +
                                 "Invoice no.: INV-202501311000\n"
                                 "Issue date : 2025-01-31\n"
                                 "Due date   : 2025-02-28\n" +
                                 rule +
                                 "\n"
                                 "BILL TO:\n"
                                 "  Acme Traders\n"
                                 "  Tel: 0772 123456\n"
                                 "  accounts@acme.ug\n"
                                 "  TIN: 1000555777\n" +
                                 rule +
                                 "\n"
                                 "DETAILS:\n"
                                 "  Supply of 20 cartons of gloves\n" +
                                 rule +
                                 "\n"
                                 "Subtotal                           100,000\n"
                                 "VAT                                 18,000\n"
                                 "TOTAL                          UGX 118,000\n"
                                 "Paid to date                    UGX 50,000\n"
                                 "BALANCE DUE                     UGX 68,000\n" +
                                 rule +
                                 "\n"
                                 "Status: Partial\n"
                                 "Please pay to: Kato Family Pharmacy (0700 000000)\n" +
                                 dbl + "\n" + sp(7) + "Thank you for your business!" + sp(7) + "\n \n \n \n \n ";
    // Compares the whole text, so any change to wording, spacing or line order in the layout has
    // to be made here too.
    EXPECT_EQ(invoice_text(id), expected);
}

TEST_F(Invoices, TextOfAnInvoiceWithoutVatOrCustomerRecordAndWithLongNotes) {
    // Notes are indented by two columns, which leaves 40 of the 42 for text. The 85 characters
    // therefore break into 40, 40 and 5, and a line break in the notes starts a new line.
    const std::string notes = std::string(40, 'a') + std::string(40, 'b') + "ccccc";  // 85 characters
    const auto id = create_invoice(invoice("INV-5", 20000, false, notes + "\nsecond line"));
    // The invoice keeps its own copy of the customer's name, so it still prints after the record
    // is gone; the phone, email and TIN do not.
    delete_customer(m_customer);
    const std::string text = *invoice_text(id);
    EXPECT_NE(text.find("BILL TO:\n  Acme Traders\n" + std::string(42, '-') + "\nDETAILS:\n  " + std::string(40, 'a') +
                        "\n  " + std::string(40, 'b') + "\n  ccccc\n  second line\n"),
              std::string::npos)
        << text;
    // Without VAT the row is left out altogether and not shown as zero.
    EXPECT_EQ(text.find("\nVAT "), std::string::npos);
    EXPECT_EQ(text.find("Tel:"), std::string::npos);  // no customer record, no company phone
    EXPECT_NE(text.find("BALANCE DUE                     UGX 20,000\n"), std::string::npos);
    // The double rule follows the status directly here, with no "Please pay to" line between them.
    EXPECT_NE(text.find("Status: Unpaid\n" + std::string(42, '=')), std::string::npos);
}

TEST_F(Invoices, TextFoldsToPlainCharactersAndAMissingInvoiceHasNone) {
    set_setting("receipt_style", "Plain");
    // This value already carries the prefix, which must not be printed twice. In the full layout
    // test a bare 1234 gets it added.
    set_setting("company_pobox", "P.O. Box 77");
    const auto id = create_invoice(invoice("INV-6", 1000));
    const std::string text = *invoice_text(id);
    EXPECT_NE(text.find("P.O. Box 77"), std::string::npos);
    EXPECT_EQ(text.find("P.O. Box P.O. Box"), std::string::npos);
    // Both renderers return an empty optional for an id that is not stored, so callers have to
    // check before dereferencing.
    EXPECT_FALSE(invoice_text(id + 1));
    EXPECT_FALSE(invoice_html(id + 1));
}

TEST_F(Invoices, PageHasTheLetteredSectionsEscapedValuesAndTheTotalInWords) {
    set_setting("company_tin", "");
    // This is the number expected as the seller's TIN in Section A.
    set_setting("efris_tin", "1000999888");
    set_setting("company_phone", "0700 000000");
    NewCustomer c;
    // Holds the five characters that matter in HTML: ampersand, both angle brackets, double quote
    // and single quote. The invoice number carries brackets too, because it also appears in the
    // page title.
    c.name = "Bob & <Sons> \"Ltd\" 'Kampala'";
    add_customer(c);
    auto in = invoice("INV-<1>", 100000);
    in.customer_name = c.name;
    const auto id = create_invoice(in);
    // 18,000 of 118,000 leaves the balance of 100,000 expected further down.
    record_invoice_payment(id, 18000);
    const std::string h = *invoice_html(id);
    EXPECT_TRUE(
        h.starts_with("<!DOCTYPE html><html><head><meta charset='utf-8'><title>Invoice INV-&lt;1&gt;</title>"
                      "<style>"))
        << h;
    EXPECT_TRUE(
        h.ends_with("<div class='end'>*** END OF INVOICE ***</div></div>"
                    "<script>window.onload=function(){window.print();};</script></body></html>"));
    // The page is one unbroken line, which lets the pieces below run across neighbouring tags
    // without allowing for line breaks.
    EXPECT_EQ(h.find('\n'), std::string::npos);
    // Fragments are matched instead of the whole page, so styling can change freely while labels,
    // order within a section and escaped values stay fixed. The total in words is taken from the
    // gross amount of 118,000, not from the balance.
    const char* pieces[] = {
        "<div class='title'>INVOICE / TAX INVOICE</div>",
        "<div class='sec'>Section A: Seller's Details</div><table><tr><td class='k'>Legal Name:</td><td>Kato Family "
        "Pharmacy</td></tr><tr><td class='k'>Trade Name:</td><td>Kato Family Pharmacy</td></tr><tr><td "
        "class='k'>TIN:</td><td>1000999888</td></tr><tr><td class='k'>Address:</td><td>-</td></tr><tr><td "
        "class='k'>Tel:</td><td>0700 000000</td></tr><tr><td class='k'>Email:</td><td>-</td></tr></table>",
        "<tr><td class='k'>Document Type:</td><td>Original</td></tr><tr><td class='k'>Invoice "
        "Number:</td><td>INV-&lt;1&gt;</td></tr><tr><td class='k'>Issued Date:</td><td>2025-01-31</td></tr>",
        "<tr><td class='k'>Status:</td><td>Partial</td></tr>",
        "<div class='sec'>Section C: Buyer's Details</div><table><tr><td class='k'>Name:</td><td>Bob &amp; "
        "&lt;Sons&gt; &quot;Ltd&quot; &#x27;Kampala&#x27;</td></tr><tr><td class='k'>TIN:</td><td>-</td></tr><tr><td "
        "class='k'>Tel:</td><td>-</td></tr></table><div class='sec'>Section D: Goods &amp; Services Details</div>",
        "<tr><td>1.</td><td>Goods / services as agreed</td><td class='num'>1</td><td class='num'>100,000</td><td "
        "class='num'>100,000</td><td>A</td></tr>",
        "<tr><td>A: Standard (18%)</td><td class='num'>100,000</td><td class='num'>18,000</td><td "
        "class='num'>118,000</td></tr>",
        "<tr><td class='k'>Gross Amount:</td><td>118,000</td></tr><tr><td class='k'></td><td>One hundred eighteen "
        "thousand shillings only.</td></tr><tr><td class='k'>Paid to date:</td><td>18,000</td></tr><tr><td "
        "class='k'>Balance Due:</td><td>100,000</td></tr><tr><td class='k'>Currency:</td><td>UGX</td></tr><tr><td "
        "class='k'>Remarks:</td><td>-</td></tr>",
    };
    for (const char* p : pieces)
        EXPECT_NE(h.find(p), std::string::npos) << p << "\n\n" << h;
    // The escaped name was found above; this makes sure that the raw one does not also appear
    // somewhere else on the page.
    EXPECT_EQ(h.find("Bob & <Sons>"), std::string::npos);
}

TEST_F(Invoices, AVatExemptInvoiceIsCategoryCAndAnotherRateIsNamedOnThePage) {
    // The currency changes the wording of the total: the UGX page ends in "shillings only", while
    // this one uses the code itself, "KES only".
    set_setting("currency", "KES");
    const auto exempt = create_invoice(invoice("INV-E", 5000, false, "Consulting"));
    const std::string h = *invoice_html(exempt);
    // Lines with VAT carry category A and lines without it category C, both in the goods table and
    // in the tax summary.
    EXPECT_NE(h.find("<td>C</td></tr>"), std::string::npos);
    EXPECT_NE(h.find("<tr><td>C: VAT-Exempt (-)</td><td class='num'>5,000</td><td class='num'>-</td><td "
                     "class='num'>5,000</td></tr>"),
              std::string::npos);
    EXPECT_NE(h.find("<td>Five thousand KES only.</td>"), std::string::npos);
    EXPECT_NE(h.find("<td class='k'>Remarks:</td><td>Consulting</td>"), std::string::npos);
    // The rate is stored as a fraction and shown as a percentage, so 0.16 must appear as 16%. It
    // is set before the next invoice is raised, so that invoice is created under the new rate.
    set_setting("vat_rate", 0.16);
    const auto kenyan = create_invoice(invoice("INV-K", 5000, true));
    EXPECT_NE(invoice_html(kenyan)->find("A: Standard (16%)"), std::string::npos);
}

}  // namespace
}  // namespace tarvelo::testing
