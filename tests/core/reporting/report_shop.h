#pragma once

#include "reporting_fixture.h"
#include "support/report_shop_data.h"

namespace tarvelo::testing {

// The hand-counted shop of report_shop_data.h in a fresh database.
class ReportShopTest : public ReportingTest {
protected:
    void SetUp() override {
        ReportingTest::SetUp();
        const ReportShop shop = seed_report_shop();
        m_panadol = shop.panadol;
        m_amox = shop.amox;
        m_vitc = shop.vitc;
    }

    std::int64_t m_panadol = 0, m_amox = 0, m_vitc = 0;
};

}  // namespace tarvelo::testing
