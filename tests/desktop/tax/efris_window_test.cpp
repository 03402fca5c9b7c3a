/*
 * Drives the EFRIS queue window through its named widgets and checks labels, list columns, stored
 * settings and recorded dialogs. Each test builds a Win, which prepares a shop, queues six sales
 * and only then opens the window, so the expected figures all rest on that one queue. Exporting
 * and submitting run as background jobs, so their results may be read only after
 * wait_for_background_jobs(). The submission test talks to a scripted local service, which it
 * holds back to look at the window while a request is under way.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <memory>

#include "app/background.h"
#include "app/builders.h"
#include "connectivity/efris.h"
#include "desktop/desktop_test.h"
#include "foundation/db.h"
#include "foundation/settings.h"
#include "support/efris_service.h"
#include "tax/efris_window.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

namespace {

// A queue with a row of every status, newest last: 1,000 pending, 2,000 exported, 3,000 submitted, 4,000
// fiscalised, 5,000 pending whose sale was voided, 6,000 pending.
void queue_of_every_status() {
    const char* statuses[] = {"Pending", "Exported", "Submitted", "Fiscalised", "Pending", "Pending"};
    for (int i = 0; i < 6; ++i) {
        const std::string ref = "S20250131-00" + std::to_string(i + 1);
        // The fourth argument is 0, so the third and the last are the same amount. Only the second
        // sale gets a name.
        efris_enqueue_sale(ref, i == 1 ? "Mary Achieng" : "", (i + 1) * 1000.0, 0, (i + 1) * 1000.0);
        ex("UPDATE efris_queue SET status = ? WHERE sale_ref = ?", {statuses[i], ref});
    }
    ex("UPDATE efris_queue SET fiscal_no = 'FDN-1000' WHERE sale_ref = 'S20250131-003'");
    ex("UPDATE efris_queue SET fiscal_no = 'FDN-0042' WHERE sale_ref = 'S20250131-004'");
    // "Voided" is not a queue status: the queue row stays Pending, and the window shows it as
    // voided because of this sale with the same reference.
    ex("INSERT INTO sales (sale_ref, sale_date, total, vat, voided) VALUES ('S20250131-005', '2025-01-31', 5000, 0, "
       "1)");
}

}  // namespace

class EfrisWindowTest : public QObject {
    Q_OBJECT

    struct Win {
        // Declared before the window so that the window is destroyed first, while the database
        // still exists.
        DesktopDb env;
        std::unique_ptr<EfrisWindow> w;
        Win() {
            ready_shop();
            queue_of_every_status();
            // Created only after the queue is filled, so the rows are there when the window first
            // loads.
            w = std::make_unique<EfrisWindow>();
            w->show();
        }
        template <typename T>
        T* at(const char* name) {
            return child<T>(w.get(), name);
        }
        QString text(const char* name) { return at<QLabel>(name)->text(); }
        // Texts are returned in the order displayed, newest sale first, so index 0 is
        // S20250131-006 and index 4 is S20250131-002.
        QStringList column(int c) {
            QStringList out;
            auto* list = at<QTreeWidget>("efris_queue_list");
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                out << list->topLevelItem(i)->text(c);
            return out;
        }
        // Finds the row by its reference, so callers do not depend on its position. An unknown
        // reference changes nothing, and the check after it has to catch that.
        void select(const QString& ref) {
            auto* list = at<QTreeWidget>("efris_queue_list");
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                if (list->topLevelItem(i)->text(0) == ref) {
                    list->setCurrentItem(list->topLevelItem(i));
                    list->topLevelItem(i)->setSelected(true);
                }
        }
    };

private slots:
    void it_shows_the_summary_and_every_status() {
        Win t;
        QCOMPARE(t.w->windowTitle(), QString("EFRIS e-invoicing (URA)"));
        QCOMPARE(t.w->minimumSize(), QSize(700, 540));
        // The voided sale is left out of the pending figures: 1,000 + 6,000 = 7,000 for two sales.
        QCOMPARE(t.text("efris_pending_title"), QString::fromUtf8("⏳ Pending - 2"));
        QCOMPARE(t.text("efris_pending_sum"), QString("UGX 7,000"));
        // Exported and submitted sales are counted together: 2,000 + 3,000 = 5,000.
        QCOMPARE(t.text("efris_sent_title"), QString::fromUtf8("📤 Sent - 2"));
        QCOMPARE(t.text("efris_sent_sum"), QString("UGX 5,000"));
        QCOMPARE(t.text("efris_fiscalised_title"), QString::fromUtf8("✅ Fiscalised - 1"));
        QCOMPARE(t.text("efris_fiscalised_sum"), QString("UGX 4,000"));
        // The total does include the voided sale: 1,000 to 6,000 add up to 21,000 for six rows.
        QCOMPARE(t.text("efris_all_title"), QString::fromUtf8("Σ All queued - 6"));
        QCOMPARE(t.text("efris_all_sum"), QString("UGX 21,000"));
        QCOMPARE(t.column(0), (QStringList{"S20250131-006", "S20250131-005", "S20250131-004", "S20250131-003",
                                           "S20250131-002", "S20250131-001"}));
        QCOMPARE(t.column(4), (QStringList{"Pending", "Voided", "Fiscalised", "Submitted", "Exported", "Pending"}));
        QCOMPARE(t.column(5), (QStringList{"-", "-", "FDN-0042", "FDN-1000", "-", "-"}));
        QCOMPARE(t.column(3)[0], QString("UGX 6,000"));
        QCOMPARE(t.column(2)[4], QString("Mary Achieng"));
    }

    void settings_are_saved_trimmed_and_the_token_stays_hidden() {
        Win t;
        set_setting("efris_api_token", "tok-secret");
        // The window in t was opened before the token was stored, so a second one is needed to see
        // how a stored token is loaded.
        EfrisWindow again;
        auto* token = child<QLineEdit>(&again, "efris_api_token");
        QCOMPARE(token->echoMode(), QLineEdit::Password);
        QCOMPARE(token->displayText().contains("tok"), false);
        child<QCheckBox>(&again, "efris_enabled")->setChecked(true);
        child<QLineEdit>(&again, "efris_tin")->setText("  1000123456 ");
        child<QLineEdit>(&again, "efris_device_no")->setText("TCS-0001");
        child<QLineEdit>(&again, "efris_api_url")->setText(" https://efris.example.ug/api ");
        token->setText(" tok-new ");
        click(child<QWidget>(&again, "efris_save"));
        QCOMPARE(t.env.dialogs.infos, QStringList{"EFRIS settings saved."});
        QCOMPARE(QString::fromStdString(get_setting("efris_enabled", "")), QString("1"));
        QCOMPARE(QString::fromStdString(get_setting("efris_tin", "")), QString("1000123456"));
        QCOMPARE(QString::fromStdString(get_setting("efris_api_url", "")), QString("https://efris.example.ug/api"));
        QCOMPARE(QString::fromStdString(get_setting("efris_api_token", "")), QString("tok-new"));
        // Switching off must store "0"; the empty default passed to get_setting would show up if
        // the key were missing.
        child<QCheckBox>(&again, "efris_enabled")->setChecked(false);
        click(child<QWidget>(&again, "efris_save"));
        QCOMPARE(QString::fromStdString(get_setting("efris_enabled", "")), QString("0"));
    }

    void marking_needs_a_selected_row_and_a_number() {
        Win t;
        // No row has been selected yet, so this press must stop at the message without asking for
        // a number.
        click(t.at<QWidget>("efris_mark"));
        QCOMPARE(t.env.dialogs.infos, QStringList{"Select a sale in the queue first."});
        t.select("S20250131-002");
        // A number of only spaces counts as none, so the row keeps its status.
        t.env.dialogs.texts = {"   "};
        click(t.at<QWidget>("efris_mark"));
        // Exactly one prompt after two presses proves that the press without a selection never
        // reached the question.
        QCOMPARE(t.env.dialogs.prompts, QStringList{"Fiscal document number (from EFRIS/EFD):"});
        QCOMPARE(t.column(4)[4], QString("Exported"));
        // Selected again so that the second try does not depend on the selection surviving the
        // first.
        t.select("S20250131-002");
        t.env.dialogs.texts = {" FDN-7788 "};
        click(t.at<QWidget>("efris_mark"));
        QCOMPARE(t.column(4)[4], QString("Fiscalised"));
        QCOMPARE(t.column(5)[4], QString("FDN-7788"));
        QCOMPARE(t.text("efris_fiscalised_title"), QString::fromUtf8("✅ Fiscalised - 2"));
    }

    void export_says_where_the_batch_went() {
        Win t;
        // Only the two pending sales that are not voided go out, -006 and -001. The sale already
        // exported, -002, is not counted again.
        click(t.at<QWidget>("efris_export"));
        wait_for_background_jobs();
        QCOMPARE(t.env.dialogs.infos.size(), 1);
        QVERIFY2(t.env.dialogs.infos[0].startsWith("Exported 2 sale(s) for EFRIS.\n\nFile: "),
                 qPrintable(t.env.dialogs.infos[0]));
        QVERIFY(t.env.dialogs.infos[0].endsWith("EFRIS_batch_2025-01-31.json"));
        QCOMPARE(t.column(4), (QStringList{"Exported", "Voided", "Fiscalised", "Submitted", "Exported", "Exported"}));
    }

    void a_slow_service_never_holds_the_window_and_a_double_click_sends_once() {
        Win t;
        EfrisService service;
        // Address and token must be stored before the press, otherwise the submission ends in the
        // "not configured" warning tested below.
        set_setting("efris_api_url", service.url());
        set_setting("efris_api_token", "tok-secret");
        // Only the first request is held back; the statuses at the end show the other two
        // accepted.
        service.script({EfrisService::Answer::Slow});
        click(t.at<QWidget>("efris_submit"));
        click(t.at<QWidget>("efris_submit"));  // the second press while the first runs
        // The window is back at once: busy line up, the two sending buttons resting.
        QVERIFY(t.w->busy());
        QVERIFY(t.at<QLabel>("efris_busy")->isVisible());
        QVERIFY(!t.at<QWidget>("efris_submit")->isEnabled());
        QVERIFY(!t.at<QWidget>("efris_export")->isEnabled());
        // Waits until the first request has really arrived, so that release() lets go of a request
        // the service is already holding.
        QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(service.received().size()), 1, 10000);
        service.release();  // the service answers late: refused, the row stays
        wait_for_background_jobs();
        QVERIFY(!t.w->busy());
        QVERIFY(t.at<QWidget>("efris_submit")->isEnabled());
        QCOMPARE(t.env.dialogs.infos, QStringList{"Submitted 2 sale(s) to EFRIS."});
        // Three requests for three sales: a second run started by the double click would have sent
        // some of them twice.
        auto sent = service.invoice_numbers();
        QCOMPARE(static_cast<int>(sent.size()), 3);
        QCOMPARE(QString::fromStdString(sent[0]), QString("S20250131-006"));
        QCOMPARE(QString::fromStdString(sent[1]), QString("S20250131-001"));  // pending first, then exported
        QCOMPARE(QString::fromStdString(sent[2]), QString("S20250131-002"));
        // The late answer concerned -006, which stays Pending and can be sent again. That is why
        // three were sent but the message says two.
        QCOMPARE(t.column(4), (QStringList{"Pending", "Voided", "Fiscalised", "Submitted", "Submitted", "Submitted"}));
    }

    void a_failed_submission_is_a_warning() {
        Win t;
        // No address or token is stored in this test, so the job fails and must report through a
        // warning, not an info.
        click(t.at<QWidget>("efris_submit"));
        wait_for_background_jobs();
        QCOMPARE(t.env.dialogs.warns,
                 QStringList{"EFRIS API not configured. Enter your URA integration URL and token in EFRIS settings, "
                             "or use 'Export batch' with a licensed integrator."});
    }
};

TARVELO_DESKTOP_TEST(EfrisWindowTest);

}  // namespace tarvelo::testing

#include "efris_window_test.moc"
