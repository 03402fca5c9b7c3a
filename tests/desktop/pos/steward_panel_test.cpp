/*
 * Drives the antibiotic guidance panel on a fake sell screen, then reads its labels, the app's
 * pending decisions and the steward_log table. Showing an antibiotic opens a decision in
 * steward_pending under the product id, and the reason list and prescription box then change that
 * decision. A completed payment turns decisions into log rows and empties the map, while the refer
 * button logs at once without a sale. Reasons and ticks go to the antibiotic shown at that moment,
 * so the order of sell() and reason() calls matters. Basket and decisions are separate state, and
 * some tests change one without the other.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTextBrowser>

#include "app/builders.h"
#include "desktop/pos/fake_sell_screen.h"
#include "pharmacy/steward.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

// Qt Test runs the private slots as tests, apart from cleanup(), so a helper must stay out of that
// section. Q_OBJECT in a .cpp file needs the .moc include at the end of the file.
class StewardPanelTest : public QObject {
    Q_OBJECT

    // A pharmacy till with the panel, Amoxicillin, Ciprofloxacin and Paracetamol on the shelf.
    struct Pharmacy : Till {
        // The Till base is constructed before these initialisers run, so product() can already be
        // used here. They run in the order they are declared.
        std::int64_t amox = product("Amoxil 500mg caps", 1500, 50, "Amoxicillin");
        std::int64_t cipro = product("Ciprofloxacin 500mg", 3000, 50, "Ciprofloxacin");
        std::int64_t para = product("Paracetamol 500mg", 500, 50, "Paracetamol");
        Pharmacy() : Till("Admin", true) {}
        StewardPanel* panel() { return screen->panel; }
        // Puts the product in the basket and hands its antibiotic to the panel, as the basket does.
        void sell(std::int64_t id, const char* abx = nullptr) {
            // The row is dereferenced without a check, so id must belong to a product that exists,
            // such as one of the three above. Name and price come from the database, so the basket
            // line agrees with the shelf.
            auto row = *q1("SELECT name, selling_price FROM products WHERE id = ?", {id});
            add(id, row.text("name"), 1, row.num("selling_price"));
            if (abx)
                panel()->show_antibiotic(id, abx);
        }
        // Acts as a cashier choosing a reason for the antibiotic now on the panel. The antibiotic
        // must have been shown first, and after two sells the reason goes to the second one.
        void reason(const QString& r) {
            auto* box = child<QComboBox>(panel(), "steward_reason");
            box->setCurrentText(r);
            // A combo box that is not editable ignores a text missing from its list, so this
            // catches a misspelt reason. A failed QCOMPARE leaves only this helper: the signal is
            // not sent, but the calling test goes on.
            QCOMPARE(box->currentText(), r);
            // Qt sends textActivated only when a user picks an item, not when code sets the text,
            // so it is sent by hand.
            emit box->textActivated(r);
        }
        QString text(const char* name) { return child<QLabel>(panel(), name)->text(); }
        // The method is set before pay() is called, and the result tells whether the sale went
        // through. No amount is typed on this path, whereas a cash payment with nothing typed is
        // refused.
        bool pay_by_card() {
            screen->method = "Card";
            return pay()->_pos_complete();
        }
        // Sorted by id, because the tests pick rows by position and expect them in the order they
        // were logged.
        std::vector<Row> log() { return q("SELECT * FROM steward_log ORDER BY id"); }
    };

private slots:
    void idle_body_and_strip() {
        Pharmacy p;
        QVERIFY(p.panel()->findChild<QLabel*>("steward_idle"));
        QCOMPARE(p.text("steward_idle"),
                 QString("Add an antibiotic to the basket\nand guidance appears here,\nat the moment of sale."));
        QStringList legend;
        // The texts are collected into a list and compared as a whole, so a missing, extra or
        // reordered legend entry fails.
        for (auto* l : p.panel()->findChildren<QLabel*>("steward_legend"))
            legend << l->text();
        QCOMPARE(legend, (QStringList{"🟢  ACCESS - appropriate", "🟡  WATCH - caution",
                                      "🔴  RESERVE - avoid unless justified"}));
        QCOMPARE(p.text("steward_strip"),
                 QString("📡 Today: 0 antibiotic sale(s) · Watch/Reserve 0%\n0 referral(s) advised"));
    }

    void antibiotic_body_starts_from_its_class() {
        // The table has one antibiotic for each of the three classes and one made-up name. The
        // made-up name shows the fallback: it is treated as ACCESS with a green light, and its
        // class line is just the separator with nothing on either side.
        struct Case {
            const char* abx;
            const char* chip;
            const char* class_line;
            const char* headline;
            const char* detail;
            QString level;
            const char* warning;  // nullptr: no counselling box
        } cases[] = {
            {"Amoxicillin", " ACCESS ", "Penicillin · PO", "🟢 ACCESS - appropriate first-line class",
             "Choose the reason above to confirm.", "green",
             "⚠ Ask about penicillin allergy (rash, swelling, difficulty breathing)."},
            {"Ciprofloxacin", " WATCH ", "Fluoroquinolone · PO/IV", "🟡 WATCH - stewardship concern",
             "Caution class. Choose the reason above and document it.", "amber",
             "⚠ Avoid in pregnancy and children where possible. Tendon pain risk. Avoid taking with milk or antacids."},
            {"Linezolid", " RESERVE ", "Oxazolidinone · PO/IV", "🔴 RESERVE - avoid unless clearly justified",
             "Last-resort class. Needs a specialist reason.", "red", nullptr},
            {"Zzzcillin", " ACCESS ", " · ", "🟢 ACCESS - appropriate first-line class",
             "Choose the reason above to confirm.", "green", nullptr},
        };
        for (const auto& c : cases) {
            Pharmacy p;
            // The product is the same in all the cases, so what differs on the panel comes from
            // the antibiotic name alone and not from the product row.
            p.sell(p.amox, c.abx);
            QCOMPARE(p.text("steward_chip"), QString(c.chip));
            QCOMPARE(p.text("steward_abx_name"), QString(c.abx));
            QCOMPARE(p.text("steward_class_line"), QString(c.class_line));
            QCOMPARE(p.text("steward_headline"), QString(c.headline));
            QCOMPARE(p.text("steward_detail"), QString(c.detail));
            QCOMPARE(child<QFrame>(p.panel(), "steward_light")->property("level").toString(), c.level);
            auto* warning = p.panel()->findChild<QLabel*>("steward_warning");
            // A label that is absent and a null expectation both become an empty string, so one
            // comparison covers the cases with a counselling box and those without.
            QCOMPARE(warning ? warning->text() : QString(), c.warning ? QString(c.warning) : QString());
            QCOMPARE(child<QComboBox>(p.panel(), "steward_reason")->count(), 11);
            // Index -1 means nothing is preselected. The reason has to be a deliberate choice, or
            // an untouched list would be logged as if someone had assessed the customer.
            QCOMPARE(child<QComboBox>(p.panel(), "steward_reason")->currentIndex(), -1);
            // isVisibleTo() asks whether the button would show if the panel did, so the answer
            // does not depend on the window being on screen.
            QVERIFY(!child<QWidget>(p.panel(), "steward_library")->isVisibleTo(p.panel()));
            QVERIFY(!p.panel()->findChild<QLabel*>("steward_idle"));
            // The decision exists as soon as the antibiotic is shown, before a reason is picked.
            // That is what lets a sale without a reason still be logged.
            const auto& d = p.app->steward_pending.at(p.amox);
            QCOMPARE(d.abx, std::string(c.abx));
            QVERIFY(d.indication.empty());
            // An empty verdict means no reason has been judged yet, which is different from "ok".
            QVERIFY(!d.verdict);
            QVERIFY(!d.rx_verified);
        }
    }

    // Light and verdict are separate results. Ciprofloxacin for dysentery is amber and Linezolid
    // on prescription is red, yet both have the verdict "ok", because the light also reflects the
    // class. The log action follows the verdict, so neither value can be worked out from the
    // other.
    void reason_sets_the_light() {
        struct Case {
            const char* abx;
            const char* reason;
            const char* headline;
            QString level;
            const char* better;
            std::string verdict;
            // Whether the button to the library entry is offered. It is hidden for the
            // prescription and no-assessment reasons, which name no condition to look up.
            bool library;
        } cases[] = {
            {"Amoxicillin", "Cough or cold, no danger signs", "🔴 NOT RECOMMENDED for this reason", "red", "", "stop",
             true},
            {"Ciprofloxacin", "Burning urine, adult woman, not pregnant", "🟡 A better option exists", "amber",
             "Norvane first choice: Nitrofurantoin", "warn", true},
            {"Ciprofloxacin", "Diarrhoea with blood (dysentery)", "🟡 Appropriate here - Watch class", "amber", "",
             "ok", true},
            {"Amoxicillin", "Customer has a prescription", "🟢 APPROPRIATE - Access class", "green", "", "ok", false},
            {"Amoxicillin", "Customer insists, no assessment", "🟡 CAUTION - stewardship concern", "amber", "",
             "warn", false},
            {"Linezolid", "Customer has a prescription", "🔴 RESERVE class - justify and document", "red", "", "ok",
             false},
            {"Cloxacillin/Flucloxacillin", "Wound or skin infection, localised", "🟢 APPROPRIATE - Access class",
             "green", "", "ok", true},
        };
        for (const auto& c : cases) {
            Pharmacy p;
            p.sell(p.amox, c.abx);
            p.reason(c.reason);
            QCOMPARE(p.text("steward_headline"), QString(c.headline));
            QCOMPARE(child<QFrame>(p.panel(), "steward_light")->property("level").toString(), c.level);
            QCOMPARE(p.text("steward_better"), QString(c.better));
            QCOMPARE(child<QWidget>(p.panel(), "steward_library")->isVisibleTo(p.panel()), c.library);
            const auto& d = p.app->steward_pending.at(p.amox);
            QCOMPARE(d.indication, std::string(c.reason));
            // value_or turns a missing verdict into "none", which matches no case, so it fails as
            // a plain mismatch and does not throw.
            QCOMPARE(d.verdict.value_or("none"), c.verdict);
        }
    }

    void reason_details_and_reference_lines() {
        {
            // The inner block destroys this till before the next one is built, so the two never
            // exist side by side.
            Pharmacy w;
            w.sell(w.cipro, "Ciprofloxacin");
            w.reason("Diarrhoea with blood (dysentery)");
            QVERIFY(w.text("steward_detail").endsWith("\nDocument the reason."));
            // Together with the line above, this proves that some advice stands before the closing
            // sentence, without fixing its wording.
            QVERIFY(w.text("steward_detail").size() > QString("\nDocument the reason.").size());
        }
        Pharmacy p;
        p.sell(p.amox, "Amoxicillin");
        // That reason hides the first-line recommendation: only the avoid advice (or the advice) remains.
        p.reason("Cough or cold, no danger signs");
        // The expected texts come from the same lookup by reason, so the clinical wording is not
        // copied here. An entry without a text is expected to leave its label empty.
        auto key = steward_key("Cough or cold, no danger signs");
        QVERIFY(!key.recommendation);
        QCOMPARE(p.text("steward_detail"), QString::fromStdString(key.avoid.value_or("")));
        QCOMPARE(p.text("steward_reference"), QString::fromStdString(key.resistance.value_or("")));

        // A second reason on the same panel must replace everything the first one left. The
        // library button was offered for the cough reason and has to disappear again.
        p.reason("Customer has a prescription");
        QCOMPARE(p.text("steward_detail"),
                 QString("Dispense per the prescription. Check the dose against the packet and counsel on completing "
                         "the course."));
        QCOMPARE(p.text("steward_reference"), QString("Counsel:\n• Confirm dose and duration match the prescription\n"
                                                      "• Counsel on completing the full course"));
        QVERIFY(!child<QWidget>(p.panel(), "steward_library")->isVisibleTo(p.panel()));

        // The reference now opens with referral criteria where the prescription reason had
        // counselling points. With Amoxicillin the verdicts of these two reasons are "warn" and
        // "ok".
        p.reason("Customer insists, no assessment");
        QCOMPARE(p.text("steward_reference"),
                 QString("Referral criteria:\n• Ask: fever? how long? danger signs?\n• Offer referral to the nearest "
                         "facility\n• Log honestly, the data protects everyone"));
    }

    void library_window() {
        Pharmacy p;
        p.sell(p.cipro, "Ciprofloxacin");
        p.reason("Burning urine, adult woman, not pregnant");
        auto* btn = child<FlatButton>(p.panel(), "steward_library");
        QCOMPARE(btn->text(), QString("📖 Full Norvane entry"));
        // The click returns while the dialog is still open, so the test can look for it
        // afterwards.
        click(btn);
        auto* dlg = qobject_cast<QDialog*>(visible_window("steward_library_dialog"));
        if (!dlg) {
            // Attached to the main window, so it is not top-level on every platform.
            dlg = p.app->findChild<QDialog*>("steward_library_dialog");
        }
        QVERIFY(dlg && dlg->isVisible());
        QCOMPARE(dlg->windowTitle(), QString("Norvane Library"));
        QCOMPARE(dlg->size(), QSize(680, 600));
        QCOMPARE(child<QLabel>(dlg, "steward_library_title")->text(),
                 QString("Acute uncomplicated cystitis (lower UTI, female)"));
        // toPlainText() drops the formatting, so the checks below see only the words, bullets and
        // line breaks.
        QString text = child<QTextBrowser>(dlg, "steward_library_text")->toPlainText();
        QVERIFY(text.contains("First line\n• Nitrofurantoin (Access)\n   Adult: 100mg PO QDS"));
        // indexOf() gives the first occurrence, so these two lines fix the order of the sections:
        // setting, first line, avoid.
        QVERIFY(text.indexOf("Setting") < text.indexOf("First line"));
        QVERIFY(text.indexOf("First line") < text.indexOf("Avoid"));
        QVERIFY(text.endsWith("\nSource: Norvane Data Library (author-verified), references as cited in each entry."));
    }

    void rx_box_updates_the_decision_at_once() {
        Pharmacy p;
        p.sell(p.amox, "Amoxicillin");
        // setChecked() sends toggled but not clicked, so this passes only if the panel follows the
        // state of the box.
        child<QCheckBox>(p.panel(), "steward_rx")->setChecked(true);
        QVERIFY(p.app->steward_pending.at(p.amox).rx_verified);
        p.reason("Customer has a prescription");
        // Choosing a reason after the tick must update the decision in place. Building a fresh one
        // would lose the prescription mark.
        QVERIFY(p.app->steward_pending.at(p.amox).rx_verified);
        child<QCheckBox>(p.panel(), "steward_rx")->setChecked(false);
        QVERIFY(!p.app->steward_pending.at(p.amox).rx_verified);
    }

    void logged_action_and_indication() {
        // Both functions work on a decision alone, so no till is needed. No verdict and "ok" give
        // sold_ok, while "warn" and "stop" give sold_against_advice. The prescription mark only
        // adds a suffix to the indication and does not change the action.
        struct Case {
            std::optional<std::string> verdict;
            const char* reason;
            bool rx;
            const char* action;
            const char* indication;
        } cases[] = {
            {std::nullopt, "", false, "sold_ok", "not recorded"},
            {std::nullopt, "", true, "sold_ok", "not recorded · Rx verified"},
            {"ok", "Customer has a prescription", true, "sold_ok", "Customer has a prescription · Rx verified"},
            {"warn", "Customer insists, no assessment", false, "sold_against_advice",
             "Customer insists, no assessment"},
            {"stop", "Cough or cold, no danger signs", false, "sold_against_advice", "Cough or cold, no danger signs"},
        };
        for (const auto& c : cases) {
            // Filled by position: antibiotic, indication, verdict, prescription mark. Reordering
            // the members of StewardDecision would break this line.
            StewardDecision d{"Amoxicillin", c.reason, c.verdict, c.rx};
            QCOMPARE(steward_action(d), std::string(c.action));
            QCOMPARE(steward_logged_indication(d), std::string(c.indication));
        }
    }

    void completed_sale_logs_each_antibiotic_with_its_reference() {
        Pharmacy p;
        p.sell(p.amox, "Amoxicillin");
        p.reason("Cough or cold, no danger signs");
        p.sell(p.cipro, "Ciprofloxacin");
        p.reason("Diarrhoea with blood (dysentery)");
        // Ciprofloxacin is on the panel now, so the tick belongs to it alone. Only the second log
        // row carries the "Rx verified" suffix.
        child<QCheckBox>(p.panel(), "steward_rx")->setChecked(true);
        // Sold without an antibiotic name, so it opens no decision. Three products are paid for
        // but two rows are logged.
        p.sell(p.para);
        QVERIFY(p.pay_by_card());
        auto ref = p.app->last_receipt_ref.toStdString();
        auto rows = p.log();
        QCOMPARE(rows.size(), std::size_t(2));
        QCOMPARE(rows[0].integer("product_id"), p.amox);
        QCOMPARE(rows[0].text("abx"), std::string("Amoxicillin"));
        QCOMPARE(rows[0].text("action"), std::string("sold_against_advice"));
        QCOMPARE(rows[0].text("indication"), std::string("Cough or cold, no danger signs"));
        QCOMPARE(rows[1].integer("product_id"), p.cipro);
        QCOMPARE(rows[1].text("action"), std::string("sold_ok"));
        QCOMPARE(rows[1].text("indication"), std::string("Diarrhoea with blood (dysentery) · Rx verified"));
        QCOMPARE(rows[1].text("aware"), std::string("W"));
        for (const auto& r : rows) {
            QCOMPARE(r.text("sale_ref"), ref);
            QCOMPARE(r.text("username"), std::string("admin"));
        }
        QVERIFY(p.app->steward_pending.empty());
        QVERIFY(p.panel()->findChild<QLabel*>("steward_idle"));
        // One of the two antibiotics sold, Ciprofloxacin, is in the Watch class, which gives 1 / 2
        // = 50%.
        QCOMPARE(p.text("steward_strip"),
                 QString("📡 Today: 2 antibiotic sale(s) · Watch/Reserve 50%\n0 referral(s) advised"));
    }

    // Guidance does not block the sale. Without a reason there is no verdict, so the action is
    // sold_ok and the indication says that nothing was recorded.
    void sale_without_a_reason_logs_not_recorded() {
        Pharmacy p;
        p.sell(p.amox, "Amoxicillin");
        QVERIFY(p.pay_by_card());
        auto rows = p.log();
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].text("action"), std::string("sold_ok"));
        QCOMPARE(rows[0].text("indication"), std::string("not recorded"));
    }

    void line_gone_before_payment_is_not_logged() {
        Pharmacy p;
        p.sell(p.amox, "Amoxicillin");
        p.reason("Cough or cold, no danger signs");
        p.sell(p.para);
        // The line is voided; even a decision left behind is not logged with a sale it was not part of.
        p.app->cart.remove(0);
        // Paracetamol is still in the basket, so there is a sale to complete.
        QVERIFY(p.pay_by_card());
        QVERIFY(p.log().empty());
        // The leftover decision is dropped with this sale, otherwise it would wait in the map for
        // a later one.
        QVERIFY(p.app->steward_pending.empty());
    }

    void refused_payment_keeps_decisions_pending() {
        Pharmacy p;
        p.sell(p.amox, "Amoxicillin");
        p.reason("Customer has a prescription");
        auto* d = p.pay();
        QVERIFY(!d->_pos_complete());  // cash, nothing typed
        // Rows are written only once a sale completes. The decision and the panel stay as they
        // were, so the cashier can try the payment again without choosing the reason a second
        // time.
        QVERIFY(p.log().empty());
        QCOMPARE(p.app->steward_pending.size(), std::size_t(1));
        QCOMPARE(p.text("steward_abx_name"), QString("Amoxicillin"));
    }

    void referral_removes_the_antibiotic_and_logs_at_once() {
        struct Case {
            const char* reason;  // nullptr: none chosen
            const char* indication;
        } cases[] = {
            {"Fever, suspected typhoid", "Fever, suspected typhoid"},
            {nullptr, "not recorded"},
        };
        for (const auto& c : cases) {
            Pharmacy p;
            // Paracetamol goes in first and must be the one line left, which shows that the
            // referral removes by product and does not empty the basket.
            p.sell(p.para);
            p.sell(p.amox, "Amoxicillin");
            p.add(p.amox, "Amoxil 500mg caps", 2, 1500);  // a second line of the same product
            if (c.reason)
                p.reason(c.reason);
            click(child<FlatButton>(p.panel(), "steward_refer"));
            auto rows = p.log();
            // One row although two basket lines held the product: a referral is logged per
            // decision, not per line.
            QCOMPARE(rows.size(), std::size_t(1));
            QCOMPARE(rows[0].text("action"), std::string("referral"));
            QCOMPARE(rows[0].text("indication"), std::string(c.indication));
            // No sale took place, so there is no receipt reference to store.
            QCOMPARE(rows[0].text("sale_ref"), std::string());
            QCOMPARE(rows[0].integer("product_id"), p.amox);
            QCOMPARE(p.app->cart.size(), std::size_t(1));
            QCOMPARE(p.app->cart[0].product_id, std::optional<std::int64_t>(p.para));
            // Both lines disappear with a single redraw of the basket.
            QCOMPARE(p.screen->redraws, 1);
            QVERIFY(p.app->steward_pending.empty());
            QVERIFY(p.panel()->findChild<QLabel*>("steward_idle"));
            QCOMPARE(p.text("steward_strip"),
                     QString("📡 Today: 0 antibiotic sale(s) · Watch/Reserve 0%\n1 referral(s) advised"));
        }
    }

    void late_reason_does_not_bring_back_a_removed_line() {
        Pharmacy p;
        p.sell(p.amox, "Amoxicillin");
        // Basket and decisions are cleared directly on the app, so the panel still shows
        // Amoxicillin and its reason list can still be used.
        p.app->cart.clear();
        p.app->steward_pending.clear();
        p.reason("Customer has a prescription");
        QVERIFY(p.app->steward_pending.empty());
        // The light still answers the choice, but the map stays empty: a reason may update a
        // decision that exists and must not create one.
        QCOMPARE(p.text("steward_headline"), QString("🟢 APPROPRIATE - Access class"));
    }

    // Qt Test calls this after each test function, even a failed one. The tills are locals of the
    // tests, so they are already destroyed by then.
    void cleanup() { settle(); }
};

TARVELO_DESKTOP_TEST(StewardPanelTest);

}  // namespace tarvelo::testing

#include "steward_panel_test.moc"
