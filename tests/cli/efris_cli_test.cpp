/*
 * Takes two queued sales through the efris command: status, export, submit and mark, with a local
 * EfrisService standing in for the integration service. SetUp queues the sales directly with
 * efris_enqueue_sale, so no test has to make a real sale. The order of steps in the export test
 * matters, since each command works on the state the previous one left in the queue.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "connectivity/efris.h"
#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/settings.h"
#include "run_admin.h"
#include "support/efris_service.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

using testing::run_admin;

class EfrisCommand : public testing::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // database that init did not create.
        ASSERT_EQ(run_admin({"init"}).code, 0);
        efris_enqueue_sale("S20250131-001", "", 1000, 0, 1000);
        // With the sale above this gives the pending total that status prints: 1000 + 2360 =
        // 3,360.
        efris_enqueue_sale("S20250131-002", "Mary Achieng", 2000, 305.08, 2360);
    }
};

TEST_F(EfrisCommand, StatusShowsTheSummaryAndNeverTheToken) {
    set_setting("efris_api_url", "https://efris-bridge.example.ug");
    set_setting("efris_api_token", "tok-secret");
    auto r = run_admin({"efris", "status"});
    EXPECT_EQ(r.code, 0) << r.err;
    // Comparing the whole output also proves that the token itself is not printed, only that one
    // is set.
    EXPECT_EQ(r.out,
              "EFRIS queueing: off\n"
              "Integration service: https://efris-bridge.example.ug (token set)\n"
              "Pending: 2 - UGX 3,360\n"
              "Sent: 0 - UGX 0\n"
              "Fiscalised: 0 - UGX 0\n"
              "All queued: 2 - UGX 3,360\n");
}

TEST_F(EfrisCommand, ExportSubmitAndMark) {
    const std::string file = (m_dir / "batch.json").string();
    auto exported = run_admin({"efris", "export", file});
    EXPECT_EQ(exported.code, 0) << exported.err;
    EXPECT_EQ(exported.out, "Exported 2 sale(s) for EFRIS.\nFile: " + file + "\n");
    EXPECT_TRUE(std::filesystem::exists(file));

    // The first export took both sales out of Pending, so a second one has nothing left and fails
    // instead of writing an empty batch.
    auto again = run_admin({"efris", "export"});
    EXPECT_EQ(again.code, 1);
    EXPECT_EQ(again.err, "tarvelo-admin: Nothing pending - every sale is already exported/submitted.\n");

    testing::EfrisService service;
    set_setting("efris_api_url", service.url());
    set_setting("efris_api_token", "tok-secret");
    // Exported sales can still be submitted: both go out here although nothing is pending any
    // more.
    auto submitted = run_admin({"efris", "submit"});
    EXPECT_EQ(submitted.code, 0) << submitted.err;
    EXPECT_EQ(submitted.out, "Submitted 2 sale(s) to EFRIS.\n");
    EXPECT_EQ(service.received().size(), 2u);

    auto marked = run_admin({"efris", "mark", "S20250131-001", "FDN-55"});
    EXPECT_EQ(marked.code, 0) << marked.err;
    EXPECT_EQ(marked.out, "S20250131-001: Fiscalised (FDN-55)\n");
    // at(0) throws when no row is Fiscalised, which fails the test rather than reading past the
    // end.
    EXPECT_EQ(efris_queue_rows("Fiscalised").at(0).text("fiscal_no"), "FDN-55");
}

TEST_F(EfrisCommand, FailuresAreOneLineAndExitOne) {
    // The submit case relies on no URL or token having been set in this test. The mark case with
    // two spaces shows that a blank number counts as missing, even for a sale that is in the
    // queue.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"efris"},
         "tarvelo-admin: usage: tarvelo-admin efris status | export [FILE] | submit | mark SALE_REF FISCAL_NO\n"},
        {{"efris", "mark", "S20250131-001"},
         "tarvelo-admin: usage: tarvelo-admin efris status | export [FILE] | submit | mark SALE_REF FISCAL_NO\n"},
        {{"efris", "mark", "S19990101-001", "FDN-1"},
         "tarvelo-admin: no sale with reference 'S19990101-001' in the EFRIS queue\n"},
        {{"efris", "mark", "S20250131-001", "  "}, "tarvelo-admin: Enter the fiscal document number.\n"},
        {{"efris", "submit"},
         "tarvelo-admin: EFRIS API not configured. Enter your URA integration URL and token in EFRIS settings, or use "
         "'Export batch' with a licensed integrator.\n"},
    };
    for (const auto& c : cases) {
        auto r = run_admin(c.args);
        EXPECT_EQ(r.code, 1) << c.err;
        EXPECT_EQ(r.err, c.err);
    }
    // Both sales are still pending, so neither the refused mark nor the refused submit touched the
    // queue.
    EXPECT_EQ(efris_stats().pend_n, 2);
}

}  // namespace
}  // namespace tarvelo
