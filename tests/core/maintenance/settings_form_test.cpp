/*
 * Checks how typed settings become stored ones. Rates are read as fractions or percentages, the
 * whole form is validated before anything is saved, and the printer test page is laid out from the
 * stored company name. The form tests start from one valid set of fields and change only what each
 * case is about, then read the settings back.
 */
#include "maintenance/settings_form.h"

#include <gtest/gtest.h>

#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/settings.h"
#include "printing/printer_test.h"
#include "selling/doc_totals.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

TEST(ReadRate, FractionsAndPercentagesBecomeFractions) {
    struct Case {
        const char* typed;
        std::optional<double> rate;
    };
    // Without a sign, a number below 1 is taken as a fraction and one from 1 up as a percentage:
    // 0.999 stays 0.999, but 1 becomes 0.01. A percent sign forces the division, so 0.18% is
    // 0.0018. Results must lie from 0 to under 1, which rules out 100, and text left over after
    // the number or a second sign is refused.
    const Case cases[] = {
        {"0.18", 0.18},
        {"18", 0.18},
        {" 18 ", 0.18},
        {"18%", 0.18},
        {"18 %", 0.18},
        {"0.18%", 0.0018},
        {"16", 0.16},
        {"17.3", 0.173},
        {"12.5", 0.125},
        {"0", 0.0},
        {"0%", 0.0},
        {"1", 0.01},
        {"0.999", 0.999},
        {"99.5", 0.995},
        {"0.05", 0.05},
        {"5", 0.05},
        {"10", 0.1},
        {"100", std::nullopt},
        {"100%", std::nullopt},
        {"250", std::nullopt},
        {"-0.18", std::nullopt},
        {"-18", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"%", std::nullopt},
        {"abc", std::nullopt},
        {"0.18abc", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e400", std::nullopt},
        {"18%%", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = read_rate(c.typed);
        // Ends the test on a mismatch, because the next step dereferences the result.
        ASSERT_EQ(got.has_value(), c.rate.has_value()) << "'" << c.typed << "'";
        if (c.rate) {
            // Compared exactly: EXPECT_DOUBLE_EQ would let a result pass that is off in its last
            // bits, and the rate is stored as text.
            EXPECT_EQ(*got, *c.rate) << "'" << c.typed << "'";
        }
    }
}

class BusinessSettingsSave : public testing::InitDbTest {
protected:
    // A form that saves without error. Its name, VAT rate of 0.16 and currency KSh differ from
    // what a fresh database holds, so a partial save would show.
    static BusinessSettings good() {
        BusinessSettings f;
        f.company_name = "Kampala Chemists";
        f.company_tin = "1000123456";
        f.company_reg_no = "PSU/123";
        f.company_pobox = "P.O. Box 7";
        f.company_phone = "0772 000000";
        f.company_email = "shop@example.com";
        f.company_address = "Plot 4, Kampala Road";
        f.currency = "KSh";
        f.vat_rate = "0.16";
        f.nssf_employee_rate = "0.05";
        f.nssf_employer_rate = "0.10";
        f.receipt_printer = "POS-58";
        f.kitchen_printer = "";
        f.receipt_width = "42 (80 mm paper)";
        f.receipt_footer = "  Get well soon!  ";
        return f;
    }
};

TEST_F(BusinessSettingsSave, StoresEveryFieldRatesAsFractions) {
    auto f = good();
    f.vat_rate = "18";
    f.nssf_employer_rate = "10 %";
    save_business_settings(f);
    EXPECT_EQ(get_setting("company_name", ""), "Kampala Chemists");
    EXPECT_EQ(get_setting("company_tin", ""), "1000123456");
    EXPECT_EQ(get_setting("company_reg_no", ""), "PSU/123");
    EXPECT_EQ(get_setting("company_pobox", ""), "P.O. Box 7");
    EXPECT_EQ(get_setting("company_phone", ""), "0772 000000");
    EXPECT_EQ(get_setting("company_email", ""), "shop@example.com");
    EXPECT_EQ(get_setting("company_address", ""), "Plot 4, Kampala Road");
    EXPECT_EQ(get_setting("currency", ""), "KSh");
    EXPECT_EQ(get_setting("vat_rate", ""), "0.18");
    EXPECT_EQ(get_setting("nssf_employee_rate", ""), "0.05");
    // The rate is written back as a short decimal: "10 %" is read as 0.1 and stored without a
    // trailing zero.
    EXPECT_EQ(get_setting("nssf_employer_rate", ""), "0.1");
    EXPECT_EQ(get_setting("receipt_printer", "x"), "POS-58");
    // The "x" default tells a stored empty value from a missing one: choosing no kitchen printer
    // has to be saved as such.
    EXPECT_EQ(get_setting("kitchen_printer", "x"), "");
    EXPECT_EQ(get_setting("receipt_width", ""), "42 (80 mm paper)");
    // The footer keeps its outer spaces, unlike the currency, which is trimmed.
    EXPECT_EQ(get_setting("receipt_footer", ""), "  Get well soon!  ");
    // The rate the till charges: 18 % of a price, not 18/19 of it.
    EXPECT_DOUBLE_EQ(vat_rate(), 0.18);
}

TEST_F(BusinessSettingsSave, ABadFieldStoresNothing) {
    struct Case {
        // Breaks one field of the valid form. The lambdas capture nothing, so they convert to this
        // plain function pointer.
        void (*spoil)(BusinessSettings&);
        const char* message;
    };
    const Case cases[] = {
        {[](BusinessSettings& f) { f.vat_rate = "118"; },
         "VAT rate must be a percentage from 0 to under 100: type 18 or 0.18 for 18 %."},
        {[](BusinessSettings& f) { f.vat_rate = ""; },
         "VAT rate must be a percentage from 0 to under 100: type 18 or 0.18 for 18 %."},
        {[](BusinessSettings& f) { f.nssf_employee_rate = "five"; },
         "NSSF employee rate must be a percentage from 0 to under 100: type 18 or 0.18 for 18 %."},
        {[](BusinessSettings& f) { f.nssf_employer_rate = "-0.1"; },
         "NSSF employer rate must be a percentage from 0 to under 100: type 18 or 0.18 for 18 %."},
        {[](BusinessSettings& f) { f.currency = "  "; }, "Enter the currency code (for example UGX)."},
        {[](BusinessSettings& f) { f.receipt_width = "wide"; },
         "Receipt width must be from 24 to 64 characters: 32 for 58 mm paper, 42 or 48 for 80 mm."},
        {[](BusinessSettings& f) { f.receipt_width = "80 mm"; },
         "Receipt width must be from 24 to 64 characters: 32 for 58 mm paper, 42 or 48 for 80 mm."},
        {[](BusinessSettings& f) { f.receipt_width = "20"; },
         "Receipt width must be from 24 to 64 characters: 32 for 58 mm paper, 42 or 48 for 80 mm."},
    };
    // The width is judged by its leading number: "80 mm" gives 80, above 64, while the accepted
    // "42 (80 mm paper)" gives 42. Settings are not reset between cases, so anything saved by a
    // bad form would also show in the cases after it.
    for (const auto& c : cases) {
        auto f = good();
        c.spoil(f);
        try {
            save_business_settings(f);
            ADD_FAILURE() << "saved: " << c.message;
        } catch (const UserError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_NE(get_setting("company_name", ""), "Kampala Chemists") << c.message;
        // The old rate and currency must survive even when a later field, such as the width, is
        // the bad one. That holds only if all checks come before the first write.
        EXPECT_EQ(get_setting("vat_rate", ""), "0.18") << c.message;
        EXPECT_EQ(get_setting("currency", ""), "UGX") << c.message;
    }
}

TEST_F(BusinessSettingsSave, CurrencyIsTrimmedAndWidthsInRangeAreKept) {
    // Both limits, 24 and 64, are allowed, and the text is stored as chosen, with its paper note,
    // not cut down to the number.
    for (const char* width : {"24", "32 (58 mm paper)", "40", "64"}) {
        auto f = good();
        f.currency = " TZS ";
        f.receipt_width = width;
        save_business_settings(f);
        EXPECT_EQ(get_setting("currency", ""), "TZS");
        EXPECT_EQ(get_setting("receipt_width", ""), width);
    }
}

class PrinterTestPage : public testing::InitDbTest {};

TEST_F(PrinterTestPage, NameCentredDateToTheMinute) {
    set_setting("company_name", "Kampala Chemists");
    // The name is centred in 32 columns: 16 letters leave 16 spaces, 8 on each side. The seconds
    // of the clock are left out.
    EXPECT_EQ(printer_test_text(),
              "\n"
              "        Kampala Chemists        \n"
              "================================\n"
              "   PRINTER TEST\n"
              "   2025-01-31 10:00\n"
              "   If you can read this,\n"
              "   the printer is set up.\n"
              "================================\n");
    // The row is deleted, not blanked, to reach the fallback for a name that was never stored.
    ex("DELETE FROM settings WHERE key = 'company_name'");
    // 34 characters are the first newline, the 32 columns and the closing newline. TARVELO leaves
    // 25 spaces, and the odd one goes to the right: 12 before, 13 after.
    EXPECT_EQ(printer_test_text().substr(0, 34), "\n            TARVELO             \n");
}

}  // namespace
}  // namespace tarvelo
