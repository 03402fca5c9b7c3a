// The owner's dashboard page in headless Chromium: signing in, today's figures and the 30-day chart, at a
// phone's width and a desktop's. With TARVELO_SHOT_DIR set, the pictures are kept there for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>

#include "cdp_browser.h"
#include "cloud_fixture.h"
#include "connectivity/online.h"
#include "foundation/db.h"
#include "support/browser_pdf.h"

namespace tarvelo {
namespace {

using testing::CdpBrowser;
using testing::CloudServiceTest;

class OwnerPageTest : public CloudServiceTest {};

// Fills the till with one full trading day, 2025-01-31, and lighter history before it. The figures
// the test reads from the page are sums over these rows, so a changed amount here means a changed
// expectation there.
void busy_day() {
    // Panadol (2 in stock against a reorder level of 5) and Amoxicillin (0 against 10) are low,
    // while the syrup with 40 is not.
    ex("INSERT INTO products (id, name, cost_price, selling_price, stock_qty, reorder_level, unit) VALUES "
       "(1, 'Panadol Extra 500mg', 400, 1000, 2, 5, 'box'), (2, 'Cough syrup 100ml', 2000, 5000, 40, 5, 'btl'), "
       "(3, 'Amoxicillin 250mg', 150, 500, 0, 10, 'caps')");
    // The day's three totals add up to 10,000 + 5,000 + 5,000 = 20,000.
    ex("INSERT INTO sales (sale_ref, sale_date, total, vat, payment_method, served_by) VALUES "
       "('S1', '2025-01-31', 10000, 1525, 'Cash', 'amina'), ('S2', '2025-01-31', 5000, 763, 'Mobile Money', 'joseph'), "
       "('S3', '2025-01-31', 5000, 763, 'Cash', 'amina')");
    // One sale a day from the 2nd to the 30th makes 29 days, and the 31st completes the thirty.
    // The amounts vary with the date: day 2 gives 8,000 + 2 x 2,500 = 13,000, day 7 gives 8,000.
    // The zero put before one-digit days keeps the date in its ten-character form.
    for (int d = 2; d <= 30; d += 1)
        ex("INSERT INTO sales (sale_ref, sale_date, total, payment_method) VALUES (?, ?, ?, 'Cash')",
           {"H" + std::to_string(d), "2025-01-" + std::string(d < 10 ? "0" : "") + std::to_string(d),
            8000.0 + (d % 7) * 2500.0});
    // The sale ids 1 to 3 are those of S1 to S3, so these sales have to be the first ones
    // inserted.
    ex("INSERT INTO sale_items (sale_id, product_id, product_name, qty, line_total) VALUES "
       "(1, 1, 'Panadol Extra 500mg', 10, 10000), (2, 2, 'Cough syrup 100ml', 1, 5000), "
       "(3, 3, 'Amoxicillin 250mg', 10, 5000)");
    ex("INSERT INTO stock_adjustments (product_id, product_name, adj_date, adj_type, qty) VALUES "
       "(1, 'Panadol Extra 500mg', '2025-01-31', 'Sale', -10), (2, 'Cough syrup 100ml', '2025-01-31', 'Sale', -1), "
       "(3, 'Amoxicillin 250mg', '2025-01-31', 'Sale', -10)");
    // Expected cash is S1 and S3 only, 10,000 + 5,000, because S2 was paid by Mobile Money.
    // Counted less expected is -500, which the page must show.
    ex("INSERT INTO cash_ups (business_date, expected_cash, counted_cash, variance) VALUES "
       "('2025-01-31', 15000, 14500, -500)");
}

TEST_F(OwnerPageTest, SignsInAndShowsTodayAndThirtyDaysAtPhoneAndDesktopWidth) {
    std::string why;
    if (!testing::browser_available(&why))
        GTEST_SKIP() << why;
    const auto acct = register_shop("owner@example.com");
    use_till("till");
    busy_day();
    // The till pushes with the shop id and push token that the registration handed back, so
    // registering has to come first.
    set_online_config(true, m_service->url(), acct["shop"].get<std::string>(), acct["push_token"].get<std::string>(),
                      1);
    // The page shows what the service holds, not the till's own database, so without a successful
    // push every figure below would be missing.
    ASSERT_TRUE(push_online(10).first);

    const std::filesystem::path shots =
        std::getenv("TARVELO_SHOT_DIR") ? std::filesystem::path(std::getenv("TARVELO_SHOT_DIR")) : m_root / "shots";
    std::filesystem::create_directories(shots);
    CdpBrowser browser(m_root / "profile");
    browser.viewport(390, 844, true);
    browser.navigate(m_service->url() + "/");
    ASSERT_TRUE(browser.wait_for("!document.getElementById('sign-in').hidden"));
    browser.screenshot(shots / "owner_phone_sign_in.png");

    // A wrong password is said on the page and signs nobody in.
    browser.eval(
        "document.getElementById('email').value = 'owner@example.com';"
        "document.getElementById('password').value = 'wrong-one';"
        "document.getElementById('sign-in-form').requestSubmit(); true");
    ASSERT_TRUE(browser.wait_for("document.getElementById('sign-in-error').textContent !== ''"));
    EXPECT_EQ(browser.eval("document.getElementById('sign-in-error').textContent"), "Wrong email or password.");

    // The email typed before is still in its field, so only the password is replaced.
    // requestSubmit() raises the form's submit event, which submit() would skip, and the closing
    // true gives the script a plain value to return.
    browser.eval(
        "document.getElementById('password').value = 'pass-word-1';"
        "document.getElementById('sign-in-form').requestSubmit(); true");
    // The figures below are read once, without waiting, so the page must have filled them in by
    // the time it unhides the dashboard.
    ASSERT_TRUE(browser.wait_for("!document.getElementById('dashboard').hidden"));
    EXPECT_EQ(browser.eval("document.getElementById('t-sales').textContent"), "20,000");
    EXPECT_EQ(browser.eval("document.getElementById('t-tx').textContent"), "3 sales");
    EXPECT_EQ(browser.eval("document.getElementById('shop-name').textContent"), "Kampala Pharmacy");
    // One bar a day: the 29 days of history and the 31st. Any other rect drawn inside the chart
    // would upset this count.
    EXPECT_EQ(browser.eval("document.querySelectorAll('#chart rect').length"), 30);
    EXPECT_EQ(browser.eval("document.querySelector('#low tr td').textContent"), "Amoxicillin 250mg");
    // Rows and cells count from 0, so this is the second cell of the third row; moving the
    // variance within the table breaks the check.
    EXPECT_EQ(browser.eval("document.querySelectorAll('#cashup tr')[2].cells[1].textContent"), "-500");
    // Nothing is wider than a phone's screen.
    EXPECT_EQ(browser.eval("document.documentElement.scrollWidth <= window.innerWidth"), true);
    browser.screenshot(shots / "owner_phone.png");

    browser.viewport(1280, 800, false);
    // dispatchEvent runs the page's resize listeners before it returns, so the layout is settled
    // when the columns are counted.
    browser.eval("window.dispatchEvent(new Event('resize')); true");
    // For a laid-out grid the computed value lists the width of each column, separated by spaces,
    // so the number of pieces is the number of columns.
    EXPECT_EQ(browser.eval("getComputedStyle(document.querySelector('.tiles')).gridTemplateColumns.split(' ').length"),
              4);
    browser.screenshot(shots / "owner_desktop.png");

    // Signed out, a reload asks for the sign-in again.
    browser.eval("document.getElementById('sign-out').click(); true");
    ASSERT_TRUE(browser.wait_for("!document.getElementById('sign-in').hidden"));
    // Loading the page afresh shows that the session itself has ended, and not just that the
    // dashboard was hidden by script.
    browser.navigate(m_service->url() + "/");
    ASSERT_TRUE(browser.wait_for("!document.getElementById('sign-in').hidden"));
    EXPECT_EQ(browser.eval("document.getElementById('dashboard').hidden"), true);
}

}  // namespace
}  // namespace tarvelo
