// The fiscal queue: queueing with a sale, the payload, the batch file, submission to a real integration service on
// 127.0.0.1, marking by hand, the summary, exactly-once sending, voided sales and a client till's forwarding.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "connectivity/efris.h"
#include "connectivity/lan.h"
#include "connectivity/net_config.h"
#include "core/selling/selling_fixture.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/paths.h"
#include "foundation/routing.h"
#include "foundation/settings.h"
#include "reporting/dayend.h"
#include "support/efris_service.h"

namespace tarvelo {
namespace {

using Answer = testing::EfrisService::Answer;
using OJson = nlohmann::ordered_json;

// Reads in binary mode, so comparisons see the exact bytes on disk. A file that cannot be opened
// gives an empty string and no error.
std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test has the queue switched on, the seller's details that the payload reports, and two
// products: one priced 1,180 with VAT inside and one exempt. Sales go through complete_sale(), so
// rows join the queue as they do at a till; tests that need exact amounts call
// efris_enqueue_sale() directly.
class Efris : public testing::SellingTest {
protected:
    void SetUp() override {
        SellingTest::SetUp();
        install_efris_queue();
        set_setting("efris_enabled", "1");
        set_setting("company_name", "Kampala Chemists");
        set_setting("company_address", "Plot 4 Main St");
        set_setting("efris_tin", "1000123456");
        set_setting("efris_device_no", "TCS-0001");
        m_vat_item = product({.name = "Cough syrup", .price = 1180, .stock = 100, .vat = 1});
        m_exempt_item = product({.name = "Panadol", .price = 500, .stock = 100});
    }
    // Stores the address with a "/" at its end, so each test that calls this also relies on that
    // slash being dropped before the path is added.
    void use(const testing::EfrisService& service, const std::string& token = "tok-secret") {
        set_setting("efris_api_url", service.url() + "/");
        set_setting("efris_api_token", token);
    }
    // Two at 500, paid exactly with 1,000 and carrying no VAT. The returned sale_ref is both the
    // key of the queue row and the invoice number the service receives.
    std::string sell_exempt(const std::string& buyer = "") {
        return complete_sale({line(m_exempt_item, "Panadol", 2, 500)}, buyer, "Cash", 1000, "Sarah").sale_ref;
    }
    // Reads through efris_queue_rows(), so a test sees the status as the program reports it. The
    // limit of 1000 is above the 305 rows of the largest test.
    static std::string status_of(const std::string& ref) {
        return efris_queue_rows(std::nullopt, 1000).at(row_index(ref)).text("status");
    }
    static std::size_t row_index(const std::string& ref) {
        const auto rows = efris_queue_rows(std::nullopt, 1000);
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].text("sale_ref") == ref)
                return i;
        // Records a failure but cannot stop the test from here. The caller goes on with row 0, or
        // gets an exception from at() when the queue is empty.
        ADD_FAILURE() << ref << " is not queued";
        return 0;
    }
    static Row row_of(const std::string& ref) { return efris_queue_rows(std::nullopt, 1000).at(row_index(ref)); }
    static std::int64_t count_status(const std::string& status) {
        return static_cast<std::int64_t>(efris_queue_rows(status, 1000).size());
    }
    std::int64_t m_vat_item = 0;
    std::int64_t m_exempt_item = 0;
};

// --- queueing -----------------------------------------------------------------------------------------------

TEST_F(Efris, OnlySalesCompletedWhileQueueingIsOnJoinTheQueue) {
    // The first sale is completed while queueing is off. Switching it on again must not bring that
    // sale in afterwards, so two rows are expected and not three.
    set_setting("efris_enabled", "0");
    sell_exempt();
    set_setting("efris_enabled", "1");
    const std::string later = sell_exempt("Mary Achieng");
    const std::string walk_in = sell_exempt();
    const auto rows = efris_queue_rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text("sale_ref"), walk_in);  // newest first
    EXPECT_EQ(rows[0].text("buyer"), "Walk-in");
    EXPECT_EQ(rows[1].text("sale_ref"), later);
    EXPECT_EQ(rows[1].text("buyer"), "Mary Achieng");
    EXPECT_EQ(rows[1].text("buyer_tin"), "");
    EXPECT_EQ(rows[1].text("sale_date"), "2025-01-31");
    EXPECT_EQ(rows[1].text("created_at"), "2025-01-31T10:00:00");
    EXPECT_EQ(rows[1].text("status"), "Pending");
    EXPECT_DOUBLE_EQ(rows[1].num("total"), 1000);
    EXPECT_DOUBLE_EQ(rows[1].num("vat"), 0);
}

TEST_F(Efris, AmountsAreRoundedToTwoDecimalsWhenQueued) {
    // Each amount is rounded by itself: 847.4576271 becomes 847.46, 152.5423729 becomes 152.54 and
    // 1000.004 becomes 1000.00, so net and VAT still add up to the total. The call returns the id
    // of the new row.
    const auto id = efris_enqueue_sale("S20250131-900", "", 847.4576271, 152.5423729, 1000.004);
    const auto rows = efris_queue_rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].integer("id"), id);
    EXPECT_DOUBLE_EQ(rows[0].num("net"), 847.46);
    EXPECT_DOUBLE_EQ(rows[0].num("vat"), 152.54);
    EXPECT_DOUBLE_EQ(rows[0].num("total"), 1000.0);
}

// --- payload --------------------------------------------------------------------------------------------

TEST_F(Efris, AMixedSaleIsReportedWithTheVatItCarriedNotARateAppliedAfterwards) {
    // 1,180 with VAT inside (180) and 500 exempt: net 1,500, VAT 180 - not 1,500 × 18 % = 270.
    const auto r =
        complete_sale({line(m_vat_item, "Cough syrup", 1, 1180, true), line(m_exempt_item, "Panadol", 1, 500)}, "",
                      "Cash", 2000, "Sarah");
    const OJson p = _efris_payload(row_of(r.sale_ref));
    // Comparing the whole text also fixes the order of the keys, which ordered_json keeps as they
    // were inserted. The sale had two lines, but the payload has a single goods line with the
    // sale's net and tax.
    EXPECT_EQ(p.dump(),
              R"({"sellerDetails":{"tin":"1000123456","legalName":"Kampala Chemists","address":"Plot 4 Main St",)"
              R"("deviceNo":"TCS-0001"},"buyerDetails":{"buyerTin":"","buyerLegalName":"Walk-in","buyerType":"1"},)"
              R"("basicInformation":{"invoiceNo":"S20250131-001","issuedDate":"2025-01-31","currency":"UGX",)"
              R"("invoiceType":"1","invoiceKind":"2"},"goodsDetails":[{"item":"Goods/Services","qty":1,)"
              R"("unitPrice":1500.0,"total":1500.0,"taxRate":0.18,"tax":180.0}],"taxDetails":[{"taxCategory":)"
              R"("Standard","netAmount":1500.0,"taxRate":0.18,"taxAmount":180.0,"grossAmount":1680.0}],)"
              R"("summary":{"netAmount":1500.0,"taxAmount":180.0,"grossAmount":1680.0,"itemCount":1}})");
}

TEST_F(Efris, ASaleWithoutVatIsZeroRatedInBothPlaces) {
    // This setting cannot be read as a number, yet the exempt sale must still show 0.0: with no
    // VAT on the row, the rate setting plays no part.
    set_setting("vat_rate", "not a rate");
    // With company_address empty, the seller's address is taken from the address setting.
    set_setting("company_address", "");
    set_setting("address", "PO Box 77, Gulu");
    set_setting("currency", "KES");
    const OJson p = _efris_payload(row_of(sell_exempt()));
    EXPECT_EQ(p["taxDetails"][0]["taxCategory"], "Zero");
    EXPECT_EQ(p["taxDetails"][0]["taxRate"], 0.0);
    EXPECT_EQ(p["goodsDetails"][0]["taxRate"], 0.0);
    EXPECT_EQ(p["goodsDetails"][0]["tax"], 0.0);
    EXPECT_EQ(p["sellerDetails"]["address"], "PO Box 77, Gulu");
    EXPECT_EQ(p["basicInformation"]["currency"], "KES");
    // A rate that is no number gives 0.18 to a sale that carries VAT.
    efris_enqueue_sale("S20250131-901", "", 100, 18, 118);
    EXPECT_EQ(_efris_payload(row_of("S20250131-901"))["taxDetails"][0]["taxRate"], 0.18);
}

// --- batch export ---------------------------------------------------------------------------------------

TEST_F(Efris, ExportingWith305PendingWritesTheNewest300AndLeavesFivePending) {
    // One transaction for all the rows. The loop numbers them in the order they are queued, so the
    // invoice number tells a row's age in the checks below.
    in_transaction([] {
        for (int i = 1; i <= 305; ++i) {
            char ref[32];
            std::snprintf(ref, sizeof ref, "S20250131-%03d", i);
            efris_enqueue_sale(ref, "", 100, 0, 100);
        }
    });
    const auto [path, message] = efris_export_json();
    ASSERT_TRUE(path);
    EXPECT_EQ(message, "Exported 300 sale(s) for EFRIS.");
    EXPECT_EQ(std::filesystem::path(*path), data_dir() / "EFRIS_batch_2025-01-31.json");
    const auto batch = OJson::parse(read_text(*path));
    ASSERT_EQ(batch.size(), 300u);
    EXPECT_EQ(batch[0]["basicInformation"]["invoiceNo"], "S20250131-305");
    // A batch holds at most 300 rows, newest first: from 305 down to 305 - 300 + 1 = 006.
    EXPECT_EQ(batch[299]["basicInformation"]["invoiceNo"], "S20250131-006");
    EXPECT_EQ(read_text(*path).substr(0, 24), "[\n  {\n    \"sellerDetails");  // indented by two
    // The five oldest keep their status, so another export can still pick them up.
    const auto left = efris_queue_rows("Pending");
    ASSERT_EQ(left.size(), 5u);
    EXPECT_EQ(left[0].text("sale_ref"), "S20250131-005");
    EXPECT_EQ(left[4].text("sale_ref"), "S20250131-001");
    EXPECT_EQ(count_status("Exported"), 300);
}

TEST_F(Efris, ASecondExportTheSameDayNeverOverwritesTheFirst) {
    const std::string first_sale = sell_exempt();
    const auto first = efris_export_json();
    ASSERT_TRUE(first.first);
    const std::string first_text = read_text(*first.first);

    // With nothing pending there is no path and no file. That is why the next export gets the
    // suffix -2 and not -3.
    EXPECT_EQ(efris_export_json(), (std::pair<std::optional<std::string>, std::string>{
                                       std::nullopt, "Nothing pending - every sale is already exported/submitted."}));

    const std::string second_sale = sell_exempt();
    const auto second = efris_export_json();
    ASSERT_TRUE(second.first);
    // The plain name for the day is taken, so a number is added. The two files hold different
    // sales, and the first must stay byte for byte as it was handed over.
    EXPECT_EQ(std::filesystem::path(*second.first), data_dir() / "EFRIS_batch_2025-01-31-2.json");
    EXPECT_EQ(read_text(*first.first), first_text);
    EXPECT_EQ(OJson::parse(read_text(*second.first))[0]["basicInformation"]["invoiceNo"], second_sale);
    EXPECT_EQ(OJson::parse(first_text)[0]["basicInformation"]["invoiceNo"], first_sale);

    // A named file that is already there is not overwritten either.
    sell_exempt();
    // A name chosen by the caller is refused if taken, with no number added. The sale stays
    // pending, so the next call, with a free name, still finds it.
    const auto named = efris_export_json(*first.first);
    EXPECT_FALSE(named.first);
    EXPECT_EQ(named.second, "A file is already at " + *first.first + "; nothing was exported. Choose another name.");
    EXPECT_EQ(read_text(*first.first), first_text);
    EXPECT_EQ(count_status("Pending"), 1);
    const auto to_named = efris_export_json((m_dir / "for-integrator.json").string());
    EXPECT_EQ(to_named.first, (m_dir / "for-integrator.json").string());
    EXPECT_EQ(count_status("Pending"), 0);
}

TEST_F(Efris, AnExportThatCannotWriteItsFileMarksNothing) {
    sell_exempt();
    // The folder does not exist, so the write fails. The row must still be Pending: marked
    // Exported without a file, it would be missed by later exports.
    const auto [path, message] = efris_export_json((m_dir / "no-such-folder" / "batch.json").string());
    EXPECT_FALSE(path);
    EXPECT_TRUE(message.starts_with("Could not write the batch file ")) << message;
    EXPECT_EQ(count_status("Pending"), 1);
}

// --- voided sales ---------------------------------------------------------------------------------------

TEST_F(Efris, AVoidedSaleIsNeverExportedNorSubmittedAndShowsAsVoided) {
    testing::EfrisService service;
    use(service);
    const std::string kept = sell_exempt();
    const std::string voided = sell_exempt();
    const std::string voided_after_export = sell_exempt();
    // Voiding takes the sale out of the pending count at once, leaving 2 of the 3.
    ASSERT_TRUE(
        void_sale(q1("SELECT id FROM sales WHERE sale_ref = ?", {voided})->integer("id"), "wrong item", "manager"));
    EXPECT_EQ(status_of(voided), "Voided");
    EXPECT_EQ(efris_stats().pend_n, 2);

    const auto [path, message] = efris_export_json();
    EXPECT_EQ(message, "Exported 2 sale(s) for EFRIS.");
    const auto batch = OJson::parse(read_text(*path));
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0]["basicInformation"]["invoiceNo"], voided_after_export);
    EXPECT_EQ(batch[1]["basicInformation"]["invoiceNo"], kept);

    // This sale is already in a batch file but has not been sent. Exported rows are normally
    // submitted too, so the void has to hold it back at this stage as well.
    ASSERT_TRUE(void_sale(q1("SELECT id FROM sales WHERE sale_ref = ?", {voided_after_export})->integer("id"),
                          "returned", "manager"));
    EXPECT_EQ(efris_submit_api(5), (std::pair<bool, std::string>{true, "Submitted 1 sale(s) to EFRIS."}));
    EXPECT_EQ(service.invoice_numbers(), std::vector<std::string>{kept});
    EXPECT_EQ(status_of(voided), "Voided");
    EXPECT_EQ(status_of(voided_after_export), "Voided");
    // Reads the table itself, to show that the status is stored there and not just worked out when
    // the rows are listed.
    EXPECT_EQ(q1("SELECT status FROM efris_queue WHERE sale_ref = ?", {voided})->text("status"), "Voided");
    EXPECT_EQ(count_status("Voided"), 2);
}

// --- submission -----------------------------------------------------------------------------------------

struct SubmitCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    // Requests beyond the end of the list are accepted, so an empty list means that all five are.
    // In the cases that stop early the failing answer is the last one, which makes the list's
    // length the number of requests expected.
    std::deque<Answer> answers;  // for the five rows, newest first
    bool ok;
    std::string message;
    std::vector<std::string> statuses;  // of the five rows, newest first
};

class EfrisSubmit : public Efris, public ::testing::WithParamInterface<SubmitCase> {};

// Sells five times, submits once against the scripted answers, then compares the result, its
// message, the status of each row and the number of requests the service received.
TEST_P(EfrisSubmit, FiveRows) {
    const SubmitCase& c = GetParam();
    testing::EfrisService service;
    use(service);
    service.script(c.answers);
    std::vector<std::string> refs;
    // Each new reference goes to the front, so refs has the order of submission and lines up with
    // the answers and statuses of the case.
    for (int i = 0; i < 5; ++i)
        refs.insert(refs.begin(), sell_exempt());
    // The time-out is 1.5 seconds, short because the Slow case has to wait it out.
    const auto [ok, message] = efris_submit_api(1.5);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(message, c.message);
    std::vector<std::string> statuses;
    for (const auto& ref : refs)
        statuses.push_back(status_of(ref));
    EXPECT_EQ(statuses, c.statuses);
    // Nothing after the failing row was sent.
    EXPECT_EQ(service.received().size(), c.ok ? 5u : std::min<std::size_t>(5, c.answers.size()));
}

// For a run that fails on its very first row, where all five stay as they were.
const std::vector<std::string> P5(5, "Pending");
// Two kinds of trouble are told apart. A refusal concerns one sale: its row stays pending, the run
// goes on and still counts as a success, as with Refuse, Accept, Refuse, where rows 2, 4 and 5
// give 3 submitted. A time-out, an HTTP error, an unreadable answer or a dropped connection ends
// the run, and the message gives the number accepted before it.
INSTANTIATE_TEST_SUITE_P(
    Answers, EfrisSubmit,
    ::testing::Values(
        SubmitCase{"AllAccepted", {}, true, "Submitted 5 sale(s) to EFRIS.", std::vector<std::string>(5, "Submitted")},
        SubmitCase{"ThirdTimesOut",
                   {Answer::Accept, Answer::Accept, Answer::Slow},
                   false,
                   "Submitted 2, then failed: the integration service did not answer in time",
                   {"Submitted", "Submitted", "Pending", "Pending", "Pending"}},
        SubmitCase{"ReturnCode00WithOkFalse",
                   {Answer::ReturnCode00, Answer::ReturnCode00},
                   true,
                   "Submitted 5 sale(s) to EFRIS.",
                   std::vector<std::string>(5, "Submitted")},
        SubmitCase{"RefusedRowsStayAndTheNextIsSent",
                   {Answer::Refuse, Answer::Accept, Answer::Refuse},
                   true,
                   "Submitted 3 sale(s) to EFRIS.",
                   {"Pending", "Submitted", "Pending", "Submitted", "Submitted"}},
        SubmitCase{"HttpErrorStops",
                   {Answer::Accept, Answer::HttpError},
                   false,
                   "Submitted 1, then failed: the integration service answered HTTP 500",
                   {"Submitted", "Pending", "Pending", "Pending", "Pending"}},
        SubmitCase{"UnreadableAnswerStops",
                   {Answer::Garbage},
                   false,
                   "Submitted 0, then failed: the integration service's answer could not be read",
                   P5},
        SubmitCase{"DroppedConnectionStops",
                   {Answer::Accept, Answer::Accept, Answer::Accept, Answer::DropAfterTake},
                   false,
                   "Submitted 3, then failed: the integration service did not answer in time",
                   {"Submitted", "Submitted", "Submitted", "Pending", "Pending"}}),
    [](const ::testing::TestParamInfo<SubmitCase>& p) { return std::string(p.param.name); });

TEST_F(Efris, TheRequestCarriesTheTokenThePayloadAndTheHeaders) {
    testing::EfrisService service;
    use(service, "tok-secret");
    const std::string ref = sell_exempt("Mary Achieng");
    EXPECT_EQ(efris_submit_api(5), (std::pair<bool, std::string>{true, "Submitted 1 sale(s) to EFRIS."}));
    const auto got = service.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].path, "/invoice");  // the trailing "/" of the address dropped
    EXPECT_EQ(got[0].user_agent, "TarveloBusinessManager/3.0");
    EXPECT_EQ(got[0].content_type, "application/json");
    EXPECT_EQ(got[0].body["token"], "tok-secret");
    // The received body is plain json, so the ordered payload is converted first and the order of
    // the keys does not matter here. The row is read after submission, yet gives the same payload,
    // as its new status and fiscal number are not part of it.
    EXPECT_EQ(got[0].body["invoice"], nlohmann::json(_efris_payload(row_of(ref))));
    // The fiscal number and verification code from the service's answer are stored with the row.
    const Row row = row_of(ref);
    EXPECT_EQ(row.text("status"), "Submitted");
    EXPECT_EQ(row.text("fiscal_no"), "FDN-1000");
    EXPECT_EQ(row.text("verification_code"), "VC-FDN-1000");
}

TEST_F(Efris, SubmissionTakesPendingThenExportedRowsNewestFirst) {
    testing::EfrisService service;
    use(service);
    const std::string a = sell_exempt();
    const std::string b = sell_exempt();
    // Moves a and b to Exported, while c and d, sold afterwards, are Pending. The run takes d and
    // c first and then b and a, and all four end as Submitted.
    efris_export_json();
    const std::string c = sell_exempt();
    const std::string d = sell_exempt();
    efris_submit_api(5);
    EXPECT_EQ(service.invoice_numbers(), (std::vector<std::string>{d, c, b, a}));
    EXPECT_EQ(count_status("Submitted"), 4);
    EXPECT_EQ(efris_submit_api(5), (std::pair<bool, std::string>{true, "Queue is clear - nothing to submit."}));
}

TEST_F(Efris, WithoutAnAddressOrTokenNothingIsSent) {
    testing::EfrisService service;
    sell_exempt();
    const std::pair<bool, std::string> not_configured{
        false,
        "EFRIS API not configured. Enter your URA integration URL and token in EFRIS settings, or use 'Export "
        "batch' with a licensed integrator."};
    // Here there is an address but no token. Below it is the other way round, with an address of
    // blanks alone, which counts as none. Both give the same message.
    set_setting("efris_api_url", service.url());
    EXPECT_EQ(efris_submit_api(5), not_configured);
    set_setting("efris_api_url", "  ");
    set_setting("efris_api_token", "tok");
    EXPECT_EQ(efris_submit_api(5), not_configured);
    EXPECT_TRUE(service.received().empty());
}

TEST_F(Efris, ADeadServiceFailsWithoutChangingTheQueueOrShowingTheToken) {
    int dead_port = 0;
    {
        // Started just to learn a port number. The service is gone at the end of the block, so the
        // connection below finds nobody listening.
        testing::EfrisService gone;
        // The port is what follows the last ":" of the address; the first colon belongs to
        // "http:".
        dead_port = std::stoi(gone.url().substr(gone.url().rfind(':') + 1));
    }
    set_setting("efris_api_url", "http://127.0.0.1:" + std::to_string(dead_port));
    set_setting("efris_api_token", "tok-secret");
    sell_exempt();
    const auto [ok, message] = efris_submit_api(2);
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, "Submitted 0, then failed: the integration service cannot be reached");
    // The message may be shown to staff, so the token must not be in it.
    EXPECT_EQ(message.find("tok-secret"), std::string::npos);
    EXPECT_EQ(count_status("Pending"), 1);
}

// --- exactly once ---------------------------------------------------------------------------------------

TEST_F(Efris, TwoRunsAtOnceNeverSendOneSaleTwice) {
    testing::EfrisService service;
    use(service);
    // The first request is held until a second arrives: without the claim the second run would send the same
    // newest sale while it is in flight.
    service.script({Answer::HoldForSecond});
    for (int i = 0; i < 4; ++i)
        sell_exempt();
    // Each thread writes its own pair, and both are read after the joins, so no lock is needed.
    std::pair<bool, std::string> first, second;
    std::thread t1([&] { first = efris_submit_api(10); });
    std::thread t2([&] { second = efris_submit_api(10); });
    t1.join();
    t2.join();
    EXPECT_TRUE(first.first && second.first) << first.second << " / " << second.second;
    auto sent = service.invoice_numbers();
    // Which run takes which sale depends on timing, so the numbers are sorted first. Four entries,
    // each a different sale, show that none was left out or sent twice.
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"S20250131-001", "S20250131-002", "S20250131-003", "S20250131-004"}));
    EXPECT_EQ(service.repeats(), 0);
    EXPECT_EQ(count_status("Submitted"), 4);
}

TEST_F(Efris, ARetryAfterALostAnswerSendsTheSameInvoiceNumberAndKeepsTheFirstFiscalNumber) {
    testing::EfrisService service;
    use(service);
    // The service takes the invoice and gives it a fiscal number, then drops the connection. The
    // till cannot tell this from a request that never arrived.
    service.script({Answer::DropAfterTake});
    const std::string ref = sell_exempt();
    EXPECT_FALSE(efris_submit_api(5).first);
    EXPECT_EQ(status_of(ref), "Pending");  // not known to have arrived: ready to send again at once
    EXPECT_EQ(service.fiscalised(), (std::map<std::string, std::string>{{ref, "FDN-1000"}}));

    // Sending again is harmless because the invoice number is the same: the service recognises the
    // sale and answers with FDN-1000 as before, so the sale does not end up with two fiscal
    // numbers.
    EXPECT_EQ(efris_submit_api(5), (std::pair<bool, std::string>{true, "Submitted 1 sale(s) to EFRIS."}));
    EXPECT_EQ(service.invoice_numbers(), (std::vector<std::string>{ref, ref}));
    EXPECT_EQ(service.repeats(), 1);  // the service saw it was the same sale
    EXPECT_EQ(row_of(ref).text("fiscal_no"), "FDN-1000");
    EXPECT_EQ(efris_submit_api(5).second, "Queue is clear - nothing to submit.");
    EXPECT_EQ(service.received().size(), 2u);
}

TEST_F(Efris, ARowInFlightIsLeftOutOfAnExportAndASecondRunUntilItsClaimLapses) {
    testing::EfrisService service;
    use(service);
    const std::string ref = sell_exempt();
    const std::int64_t id = *efris_queue_id(ref);
    // A till that crashed while sending: the row is claimed for the time-out and a minute more.
    ex("UPDATE efris_queue SET claimed_until = ? WHERE id = ?", {"2025-01-31T10:01:20", id});
    // The clock stands at 10:00:00. A time-out of 20 seconds and a minute more put the end of the
    // claim at 10:01:20, so for now neither a submission nor an export may touch the row, although
    // it is still Pending.
    EXPECT_EQ(efris_submit_api(20).second, "Queue is clear - nothing to submit.");
    EXPECT_EQ(efris_export_json().second, "Nothing pending - every sale is already exported/submitted.");
    // Exactly the moment the claim ends: from here on it no longer holds, and the sale can be sent
    // without anyone clearing it by hand.
    set_test_clock("2025-01-31T10:01:20");
    EXPECT_EQ(efris_submit_api(20).second, "Submitted 1 sale(s) to EFRIS.");
    EXPECT_EQ(service.invoice_numbers(), std::vector<std::string>{ref});
}

// --- marking and summary --------------------------------------------------------------------------------

TEST_F(Efris, MarkingByHandMakesAnyStatusFiscalised) {
    // The status is set directly in the table, so each starting point is reached without a service
    // or an export. Each round uses a sale of its own, and a row that is already Fiscalised can be
    // marked again.
    for (const char* before : {"Pending", "Exported", "Submitted", "Fiscalised"}) {
        SCOPED_TRACE(before);
        const std::string ref = sell_exempt();
        const auto id = *efris_queue_id(ref);
        ex("UPDATE efris_queue SET status = ? WHERE id = ?", {before, id});
        // Blanks around both values are dropped before they are stored.
        efris_mark_fiscalised(id, "  FDN-778899 ", " 12ab ");
        const Row r = row_of(ref);
        EXPECT_EQ(r.text("status"), "Fiscalised");
        EXPECT_EQ(r.text("fiscal_no"), "FDN-778899");
        EXPECT_EQ(r.text("verification_code"), "12ab");
    }
}

TEST_F(Efris, MarkingNeedsARowAndANumber) {
    const auto id = *efris_queue_id(sell_exempt());
    // A number of blanks alone counts as missing. An id that is not in the queue is refused too,
    // and neither attempt changes the row that exists.
    EXPECT_THROW(efris_mark_fiscalised(id, "   "), UserError);
    EXPECT_THROW(efris_mark_fiscalised(id + 50, "FDN-1"), UserError);
    EXPECT_EQ(count_status("Pending"), 1);
}

TEST_F(Efris, TheSummaryCountsAndSumsEachKind) {
    efris_enqueue_sale("S20250131-101", "", 100, 0, 100);
    efris_enqueue_sale("S20250131-102", "", 200, 0, 200);
    efris_enqueue_sale("S20250131-103", "", 300, 0, 300);
    efris_enqueue_sale("S20250131-104", "", 400, 0, 400);
    efris_enqueue_sale("S20250131-105", "", 500, 0, 500);
    ex("UPDATE efris_queue SET status = 'Exported' WHERE sale_ref = 'S20250131-102'");
    ex("UPDATE efris_queue SET status = 'Submitted' WHERE sale_ref = 'S20250131-103'");
    ex("UPDATE efris_queue SET status = 'Fiscalised' WHERE sale_ref = 'S20250131-104'");
    // The five rows divide into three groups without overlap. Pending is 100 + 500 = 600, sent is
    // Exported and Submitted together, 200 + 300 = 500, and fiscalised is 400. Together they make
    // the 1,500 of all rows.
    const EfrisStats s = efris_stats();
    EXPECT_EQ(s.all_n, 5);
    EXPECT_DOUBLE_EQ(s.all_v, 1500);
    EXPECT_EQ(s.pend_n, 2);
    EXPECT_DOUBLE_EQ(s.pend_v, 600);
    EXPECT_EQ(s.sent_n, 2);
    EXPECT_DOUBLE_EQ(s.sent_v, 500);
    EXPECT_EQ(s.fisc_n, 1);
    EXPECT_DOUBLE_EQ(s.fisc_v, 400);
}

// --- a client till --------------------------------------------------------------------------------------

TEST_F(Efris, AClientTillsExportAndSubmissionRunOnTheMainTill) {
    testing::EfrisService service;
    use(service);
    // These two sales are made before any network is set up, so they are queued locally, in what
    // then becomes the main till's database.
    const std::string a = sell_exempt();
    const std::string b = sell_exempt();
    set_net_config("server", "", DEFAULT_PORT, "shop-secret");
    // Port 0 lets the system choose a free one. The same process then becomes a client of its own
    // server, with the same secret, so both tills share one database and one data folder.
    const int port = start_server_at("127.0.0.1", 0).port;
    set_net_config("client", "127.0.0.1", port, "shop-secret");
    use_network_config();
    ASSERT_TRUE(is_client());

    // The named copy is written where the client asked for it, while the batch under its usual
    // name is left in the main till's data folder, as checked at the end.
    const auto [path, message] = efris_export_json((m_dir / "copy.json").string());
    EXPECT_EQ(path, (m_dir / "copy.json").string());
    EXPECT_EQ(message, "Exported 2 sale(s) for EFRIS.");
    EXPECT_EQ(OJson::parse(read_text(m_dir / "copy.json")).size(), 2u);
    const std::string c = sell_exempt();  // forwarded as a sale, queued by the main till
    EXPECT_EQ(efris_stats().pend_n, 1);
    // The count of 3 takes in c, still pending, and then b and a, which the export had marked.
    EXPECT_EQ(efris_submit_api(5), (std::pair<bool, std::string>{true, "Submitted 3 sale(s) to EFRIS."}));
    EXPECT_EQ(service.invoice_numbers(), (std::vector<std::string>{c, b, a}));
    // Looking up the id and marking by hand are also called as a client here; the last check finds
    // the number in the main till's table.
    const auto id = *efris_queue_id(a);
    efris_mark_fiscalised(id, "FDN-9");
    EXPECT_EQ(efris_queue_rows("Fiscalised").size(), 1u);

    // From here to the end of the test, calls run on this till's own database and are not
    // forwarded, so the checks see what the main till holds.
    ScopedLocalExecution main_till;
    EXPECT_TRUE(std::filesystem::exists(data_dir() / "EFRIS_batch_2025-01-31.json"));
    EXPECT_EQ(q1("SELECT fiscal_no FROM efris_queue WHERE sale_ref = ?", {a})->text("fiscal_no"), "FDN-9");
}

}  // namespace
}  // namespace tarvelo
