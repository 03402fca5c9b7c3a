/*
 * Drives customer, invoice, purchase order and expense operations from client tills against a main
 * till on the loopback address. The fixture stores a customer, then starts the server, and its
 * port is needed before a client can connect. Some tests turn the whole process into a client and
 * later read the main till's data under a local-execution guard. The racing tests leave the
 * process as the server and let two threads call operations by name over their own connections,
 * then check the totals in the database directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "connectivity/lan.h"
#include "connectivity/net_config.h"
#include "core/documents/documents_fixture.h"
#include "documents/customers.h"
#include "documents/expenses.h"
#include "documents/invoices.h"
#include "documents/purchase_orders.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/routing.h"

namespace tarvelo::testing {
namespace {

// The server settings, the client settings and the threads' own connections are all given this one
// key.
constexpr const char* SECRET = "back-office-key";

// A main till serving on a port the system picked, with one customer on file.
class DocumentsMainTill : public DocumentsTest {
protected:
    // Port 0 lets the system pick a free port, so clients must use m_port and not the DEFAULT_PORT
    // written to the settings. The base set-up runs first, so the customer is stored before the
    // networking settings change.
    void SetUp() override {
        DocumentsTest::SetUp();
        set_net_config("server", "", DEFAULT_PORT, SECRET);
        m_port = start_server_at("127.0.0.1", 0).port;
    }
    // Call this after SetUp, which fills m_port. From here on, a test that wants to look at the
    // main till's own tables needs a ScopedLocalExecution.
    void become_client() {
        set_net_config("client", "127.0.0.1", m_port, SECRET);
        use_network_config();
        ASSERT_TRUE(is_client());
    }
    // Arguments go as a positional JSON array in the order of the function's parameters. A
    // returned pair comes back as a two-element array, and a refusal at the main till is thrown
    // here as an exception.
    Json call(RpcClient& till, const char* fn, Json args) {
        return till.call("/call", Json{{"fn", fn}, {"args", std::move(args)}})["result"];
    }
    int m_port = 0;
};

TEST_F(DocumentsMainTill, AClientTillsDocumentsAreStoredAtTheMainTill) {
    become_client();
    NewCustomer c;
    c.name = "Mbale Clinic";
    c.credit_limit = "300000";
    add_customer(c);
    try {
        // The second add must fail with the main till's exact wording, which shows that the
        // message survives the trip over the network.
        add_customer(c);
        ADD_FAILURE() << "a second Mbale Clinic was stored";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "A customer named 'Mbale Clinic' already exists.");
    }
    auto in = invoice("INV-LAN-1", 100000);
    in.customer_name = "Mbale Clinic";
    const auto inv = create_invoice(in);
    // 100,000 plus 18% VAT makes 118,000, so 40,000 leaves 78,000 owing and the 90,000 tried next
    // is refused.
    EXPECT_EQ(record_invoice_payment(inv, 40000, "Mobile Money", "", "sarah"),
              std::make_pair(true, std::string("UGX 40,000 received on INV-LAN-1 - Partial.")));
    EXPECT_EQ(record_invoice_payment(inv, 90000, "Cash", "", "sarah"),
              std::make_pair(false, std::string("That is more than the UGX 78,000 still owed on this invoice.")));
    try {
        create_invoice(in);
        ADD_FAILURE() << "the number was used twice";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "Invoice number 'INV-LAN-1' already exists.");
    }
    NewPurchaseOrder o;
    o.supplier_name = "Quality Chemicals";
    // A line without a quantity counts as one: 4 x 2,500 + 1 x 1,000 = 11,000, and 18% VAT brings
    // the stored total to 12,980.
    o.items = {{"Gloves", 4, "box", 2500}, {"Masks", std::nullopt, "", 1000}};
    o.user = "sarah";
    const auto [po, number] = create_purchase_order(o);
    EXPECT_EQ(number, "PO-20250131-001");
    set_po_status(po, "Received", "sarah");
    const auto expense = add_expense({"2025-01-30", "Transport", "Boda", "Delivery", 5000, true});
    add_expense({"", "Rent", "", "", 1000, false});
    delete_expense(expense);

    // Until this guard goes out of scope, queries read the main till's database in this same
    // process instead of being forwarded.
    ScopedLocalExecution main_till;
    const auto r = q1("SELECT paid_amount, status FROM invoices WHERE id = ?", {inv});
    EXPECT_DOUBLE_EQ(r->num("paid_amount"), 40000);
    EXPECT_EQ(r->text("status"), "Partial");
    EXPECT_EQ(q1("SELECT received_by FROM invoice_payments")->text("received_by"), "sarah");
    EXPECT_DOUBLE_EQ(q1("SELECT credit_limit FROM customers WHERE name = 'Mbale Clinic'")->num("credit_limit"), 300000);
    EXPECT_EQ(q1("SELECT status FROM purchase_orders WHERE id = ?", {po})->text("status"), "Received");
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM po_items WHERE po_id = ?", {po})->integer("n"), 2);
    EXPECT_DOUBLE_EQ(q1("SELECT total FROM purchase_orders WHERE id = ?", {po})->num("total"), 12980);
    EXPECT_EQ(count("expenses"), 1);
    EXPECT_EQ(q1("SELECT category FROM expenses")->text("category"), "Rent");
}

// The order and its lines go to the main till as one operation: a line the main till cannot store leaves no
// order behind, which statement-by-statement forwarding could not promise.
TEST_F(DocumentsMainTill, AClientTillsOrderIsStoredWholeOrNotAtAll) {
    // The trigger rejects the second line and lets the first through, so the failure comes partway
    // through the order. It is created before the switch to client, straight in the main till's
    // database.
    ex("CREATE TRIGGER refuse_line BEFORE INSERT ON po_items WHEN NEW.description = 'Masks' "
       "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    become_client();
    NewPurchaseOrder o;
    o.supplier_name = "Quality Chemicals";
    o.items = {{"Gloves", 4, "box", 2500}, {"Masks", 1, "", 1000}};
    EXPECT_THROW(create_purchase_order(o), UserError);
    ScopedLocalExecution main_till;
    EXPECT_EQ(count("purchase_orders"), 0);
    EXPECT_EQ(count("po_items"), 0);
}

// Two client tills paying the same invoice at once through the main till.
TEST_F(DocumentsMainTill, TwoClientTillsPayingAtOnceNeverLoseAPaymentOrOverpay) {
    // The invoice carries no VAT, so exactly 50 payments of 1,000 fit. Two tills with 40 attempts
    // make 80, which leaves 30 to be refused.
    const auto id = create_invoice(invoice("INV-RACE", 50000, false));
    slow_inserts("invoice_payments");
    constexpr int ATTEMPTS_EACH = 40;
    std::atomic<int> accepted{0}, refused{0};
    std::mutex m;
    std::vector<std::string> odd;
    auto till = [&](const std::string& who) {
        // Each thread opens its own connection, so the two tills' requests can overlap at the main
        // till.
        RpcClient conn(_net_target("127.0.0.1", m_port), SECRET);
        for (int i = 0; i < ATTEMPTS_EACH; ++i) {
            try {
                const Json answer = call(conn, "record_invoice_payment", Json::array({id, 1000, "Cash", "", who}));
                if (answer[0].get<bool>())
                    ++accepted;
                else if (answer[1] == "That is more than the UGX 0 still owed on this invoice.")
                    ++refused;
                else {
                    // The counters are atomic, but the vector is shared by both threads and needs
                    // the mutex.
                    std::lock_guard lock(m);
                    odd.push_back(answer.dump());
                }
            } catch (const std::exception& e) {
                std::lock_guard lock(m);
                odd.push_back(e.what());
            }
        }
    };
    std::thread a(till, "till-1"), b(till, "till-2");
    a.join();
    b.join();
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(odd.empty()) << odd.front();
    EXPECT_EQ(accepted.load(), 50);
    EXPECT_EQ(refused.load(), 30);
    const Row r = invoice_row(id);
    EXPECT_DOUBLE_EQ(r.num("paid_amount"), 50000);
    EXPECT_EQ(r.text("status"), "Paid");
    EXPECT_DOUBLE_EQ(q1("SELECT SUM(amount) AS s FROM invoice_payments")->num("s"), 50000);
}

// Two client tills raising purchase orders, and the same invoice number, at the same moment.
TEST_F(DocumentsMainTill, TwoClientTillsNeverShareAnOrderOrInvoiceNumber) {
    slow_inserts("purchase_orders");
    constexpr int EACH = 15;
    std::mutex m;
    std::vector<std::string> po_numbers, errors;
    std::atomic<int> invoices_stored{0}, invoices_taken{0};
    auto till = [&](const std::string& supplier) {
        RpcClient conn(_net_target("127.0.0.1", m_port), SECRET);
        for (int i = 0; i < EACH; ++i) {
            try {
                const Json items = Json::array({Json{{"description", "Gloves"}, {"qty", 2}, {"unit_price", 500}}});
                const Json made = call(conn, "create_purchase_order", Json::array({supplier, items}));
                // Both tills walk through the same numbers, INV-0 to INV-14, so each number is
                // asked for twice and whichever request comes second must be refused.
                const Json args = Json::array(
                    {"INV-" + std::to_string(i), "Acme Traders", "2025-01-31", "2025-02-28", 1000, true, ""});
                // The inner try keeps a taken invoice number from skipping the bookkeeping below,
                // where the order number still has to be recorded.
                std::string invoice_error;
                try {
                    call(conn, "create_invoice", args);
                    ++invoices_stored;
                } catch (const UserError& e) {
                    invoice_error = e.what();
                }
                // Locked only after both remote calls have returned; holding it during them would
                // make the tills take turns and remove the race.
                std::lock_guard lock(m);
                po_numbers.push_back(made[1].get<std::string>());
                if (invoice_error == "Invoice number 'INV-" + std::to_string(i) + "' already exists.")
                    ++invoices_taken;
                else if (!invoice_error.empty())
                    errors.push_back(invoice_error);
            } catch (const std::exception& e) {
                std::lock_guard lock(m);
                errors.push_back(e.what());
            }
        }
    };
    std::thread a(till, "Supplier A"), b(till, "Supplier B");
    a.join();
    b.join();
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(po_numbers.size(), 2u * EACH);
    // A set drops duplicates, so a size of 30 means that all 30 order numbers differ.
    EXPECT_EQ(std::set<std::string>(po_numbers.begin(), po_numbers.end()).size(), 2u * EACH);
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM po_items")->integer("n"), 2 * EACH);
    EXPECT_EQ(invoices_stored.load(), EACH);
    EXPECT_EQ(invoices_taken.load(), EACH);
    EXPECT_EQ(q1("SELECT COUNT(DISTINCT number) AS n FROM invoices")->integer("n"), EACH);
}

}  // namespace
}  // namespace tarvelo::testing
