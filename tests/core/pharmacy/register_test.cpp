/*
 * Checks two views of the dispensing register over the sales that RegisterShopTest sets up: the
 * tab's list, newest first with voided lines, and the list for a period, oldest first without
 * them. Lines are flattened into text, so one comparison covers order, lots, prescriber and server
 * together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pharmacy/pharmacy_fixture.h"
#include "pharmacy/lots.h"

namespace tarvelo::testing {
namespace {

// The quantity is cut to a whole number, 2.0 to x2, so a fraction would not show.
std::vector<std::string> summary(const std::vector<RegisterLine>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        out.push_back(l.day + " " + l.sale_ref + " " + l.medicine + " x" + std::to_string(static_cast<int>(l.qty)) +
                      " [" + l.batch + "] " + l.prescriber + " / " + l.rx_no + " / " + l.served_by +
                      (l.voided ? " VOID" : ""));
    return out;
}

TEST_F(RegisterShopTest, TheRegisterTabListsTheNewestLinesVoidedIncluded) {
    // The four blanks after [AMX-1] are the separators around a prescriber stored as two blanks.
    // The paracetamol sale is absent because its class is OTC.
    EXPECT_EQ(summary(dispensing_register()),
              (std::vector<std::string>{
                  "2025-01-31 S20250131-002 Amoxicillin 500mg caps x1 [AMX-1] Dr. Okello / RX-102 / sarah VOID",
                  "2025-01-31 S20250131-001 Amoxicillin 500mg caps x3 [AMX-1]    /  / sarah",
                  "2025-01-20 S20250120-001 Morphine sulphate 10mg/ml x2 [MOR-8; MOR-9] Dr. Nambi / CD-7 / peter",
                  "2025-01-10 S20250110-001 Amoxicillin 500mg caps x2 [AMX-1] Dr. Okello / RX-101 / sarah",
                  "2024-12-31 S20241231-001 Amoxicillin 500mg caps x1 [AMX-1] Dr. Okello / RX-099 / sarah",
              }));
    EXPECT_EQ(dispensing_register(2).size(), 2u);
}

TEST_F(RegisterShopTest, TheProductsClassAsItIsNowDecides) {
    ex("UPDATE products SET drug_class = 'POM' WHERE id = ?", {m_para});
    ex("UPDATE products SET drug_class = 'OTC' WHERE id = ?", {m_morphine});
    const auto lines = summary(dispensing_register());
    ASSERT_EQ(lines.size(), 5u);
    // Paracetamol comes in as morphine drops out, so the count stays at five. The brackets are
    // empty because that lot was received without a batch number.
    EXPECT_EQ(lines[2], "2025-01-15 S20250115-001 Paracetamol 500mg x1 []  /  / peter");
}

TEST_F(RegisterShopTest, ThePeriodHoldsBothEndsAndLeavesOutVoidedSales) {
    EXPECT_EQ(summary(dispensing_register_in("2025-01-10", "2025-01-31")),
              (std::vector<std::string>{
                  "2025-01-10 S20250110-001 Amoxicillin 500mg caps x2 [AMX-1] Dr. Okello / RX-101 / sarah",
                  "2025-01-20 S20250120-001 Morphine sulphate 10mg/ml x2 [MOR-8; MOR-9] Dr. Nambi / CD-7 / peter",
                  "2025-01-31 S20250131-001 Amoxicillin 500mg caps x3 [AMX-1]    /  / sarah",
              }));
    // The only sale within these days is the OTC one of the 15th.
    EXPECT_EQ(dispensing_register_in("2025-01-11", "2025-01-19").size(), 0u);
    EXPECT_EQ(dispensing_register_in("2024-12-31", "2024-12-31").size(), 1u);
    // A sale stored with its moment rather than its day still belongs to that day.
    ex("UPDATE sales SET sale_date = '2025-01-20T16:45:00' WHERE sale_ref = 'S20250120-001'");
    // As text, 2025-01-20T16:45:00 sorts after 2025-01-20, so a plain comparison with the end day
    // would leave this sale out.
    EXPECT_EQ(dispensing_register_in("2025-01-20", "2025-01-20").size(), 1u);
}

}  // namespace
}  // namespace tarvelo::testing
