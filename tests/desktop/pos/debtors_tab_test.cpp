/*
 * Drives the debtors tab through its own widgets and checks the result on screen and in the
 * database. The first four cases build a Tab: a shop with two open debts and one settled sale, and
 * a window that holds the tab. A case queues replies in env.dialogs, presses a button, then reads
 * the banner, the tab title, the rows and the recorded messages. Replies have to be queued before
 * the press, because the press itself uses them up. The last case leaves the tab out and opens the
 * real question boxes.
 */
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "app/app.h"
#include "app/builders.h"
#include "app/default_no_question.h"
#include "app/live_refresh.h"
#include "app/seams.h"
#include "desktop/desktop_test.h"
#include "foundation/db.h"
#include "foundation/users.h"
#include "pos/debtors_tab.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

namespace {

// Returns the id of the new sale, so a case can change that row later. The status is 'Credit' even
// when paid equals total, so the tab has to go by the amounts: 3,000 paid of 3,000 is no debt.
std::int64_t credit_sale(const char* ref, const char* day, const char* customer, double total, double paid) {
    return *ex(
        "INSERT INTO sales (sale_ref, sale_date, customer_name, total, paid_amount, payment_method, status, "
        "voided) VALUES (?, ?, ?, ?, ?, 'Credit / Account', 'Credit', 0)",
        {ref, day, customer, total, paid});
}

// The row must exist: the item is not tested for null, so check topLevelItemCount() first.
QStringList row(QTreeWidget* t, int i) {
    QStringList out;
    auto* item = t->topLevelItem(i);
    for (int c = 0; c < t->columnCount(); ++c)
        out << item->text(c);
    return out;
}

}  // namespace

class DebtorsTabTest : public QObject {
    Q_OBJECT

    // The tab in a notebook, as the point-of-sale page holds it, with admin signed in.
    struct Tab {
        // Declared first and so destroyed last: the window in app is gone before the database and
        // the recorded dialogs are.
        DesktopDb env;
        std::unique_ptr<App> app;
        // Both pointers are plain because the window owns the widgets through their Qt parents;
        // they die with app.
        QTabWidget* tabs = nullptr;
        QWidget* tab = nullptr;
        // The payment-method question, asked with No (cash) on Return; answered from env.dialogs.answers.
        QStringList momo_questions;
        Tab() {
            // The lambda keeps a pointer to this Tab in a global hook, which is why the destructor
            // resets the hook. With no answer queued it replies No, the same as Return in the real
            // box.
            ask_yes_no_default_no() = [this](QWidget*, const QString& text) {
                momo_questions << text;
                if (env.dialogs.answers.empty())
                    return false;
                const bool a = env.dialogs.answers.front();
                env.dialogs.answers.pop_front();
                return a;
            };
            ready_shop();
            // Open debts: 10,000 for Sarah and 5,000 - 2,000 = 3,000 for John, which gives the
            // 13,000 and the two customers the cases start from.
            credit_sale("S20250130-004", "2025-01-30", "Sarah Nakato", 10000, 0);
            credit_sale("S20250131-002", "2025-01-31", "John Okello", 5000, 2000);
            credit_sale("S20250131-003", "2025-01-31", "Paid Up", 3000, 3000);  // not a debt
            app = std::make_unique<App>(false);
            app->user = User{"admin", "Administrator", "Admin"};
            tabs = new QTabWidget(app.get());
            tab = build_debtors_tab(*app, tabs);
            tabs->addTab(tab, debtors_tab_title());
            app->setCentralWidget(tabs);
            app->show();
        }
        ~Tab() { reset_default_no_question(); }
        QLabel* banner() { return child<QLabel>(tab, "debtors_banner"); }
        QTreeWidget* table() { return child<QTreeWidget>(tab, "debtors_table"); }
        void select(int i) { table()->setCurrentItem(table()->topLevelItem(i)); }
    };

private slots:
    void banner_table_and_title_follow_the_payments() {
        Tab t;
        QCOMPARE(t.banner()->text(), QString("   2 customer(s) owe you UGX 13,000 in total"));
        QCOMPARE(t.tabs->tabText(0), QString("  📒 Debtors (2)  "));
        QCOMPARE(t.table()->topLevelItemCount(), 2);
        // The later sale comes first: John's of 31 January stands above Sarah's of 30 January. The
        // last column is the balance, 5,000 - 2,000.
        QCOMPARE(row(t.table(), 0),
                 (QStringList{"John Okello", "S20250131-002", "2025-01-31", "UGX 5,000", "UGX 2,000", "UGX 3,000"}));
        QCOMPARE(row(t.table(), 1).first(), QString("Sarah Nakato"));

        // John clears his debt in cash.
        t.select(0);
        // Two replies for one press: the text answers the amount prompt, the false answers the
        // Mobile Money question, so the payment counts as cash.
        t.env.dialogs.texts << "3000";
        t.env.dialogs.answers.push_back(false);
        click(child<QWidget>(t.tab, "debtors_pay"));
        QCOMPARE(t.env.dialogs.prompts,
                 QStringList{"John Okello owes UGX 3,000 on S20250131-002.\n\nAmount received now:"});
        QCOMPARE(t.momo_questions, QStringList{"Was this paid by Mobile Money?\n(No = cash)"});
        QCOMPARE(t.env.dialogs.infos, QStringList{"Recorded UGX 3,000 from John Okello.\n✓ Debt fully cleared!"});
        QCOMPARE(t.banner()->text(), QString("   1 customer(s) owe you UGX 10,000 in total"));
        QCOMPARE(t.tabs->tabText(0), QString("  📒 Debtors (1)  "));
        QCOMPARE(t.table()->topLevelItemCount(), 1);
        QCOMPARE(row(t.table(), 0).first(), QString("Sarah Nakato"));

        // Sarah pays part by mobile money, then the rest.
        t.env.dialogs.clear();
        // Sarah has moved up to row 0 now that John's cleared debt has left the list.
        t.select(0);
        t.env.dialogs.texts << "4000";
        t.env.dialogs.answers.push_back(true);
        click(child<QWidget>(t.tab, "debtors_pay"));
        QCOMPARE(t.env.dialogs.infos, QStringList{"Recorded UGX 4,000 from Sarah Nakato.\nStill owing: UGX 6,000"});
        // Columns 4 and 5 are paid and balance: 10,000 - 4,000 leaves 6,000.
        QCOMPARE(row(t.table(), 0).mid(4), (QStringList{"UGX 4,000", "UGX 6,000"}));
        // John's cash payment is in the table too, so the highest id picks out Sarah's.
        auto last = q1("SELECT method, username, amount FROM debt_payments ORDER BY id DESC LIMIT 1");
        QCOMPARE(QString::fromStdString(last->text("method")), QString("Mobile Money"));
        QCOMPARE(QString::fromStdString(last->text("username")), QString("admin"));

        t.select(0);
        // The exact balance: 10,000 - 4,000 - 6,000 is 0, so the last row goes and the title loses
        // its count.
        t.env.dialogs.texts << "6000";
        t.env.dialogs.answers.push_back(false);
        click(child<QWidget>(t.tab, "debtors_pay"));
        QCOMPARE(t.banner()->text(), QString("   ✓ Nobody owes you money right now"));
        QCOMPARE(t.tabs->tabText(0), QString("  📒 Debtors  "));
        QCOMPARE(t.table()->topLevelItemCount(), 0);
    }

    void refusals_write_nothing() {
        Tab t;
        click(child<QWidget>(t.tab, "debtors_pay"));
        QCOMPARE(t.env.dialogs.warns, QStringList{"Select a debt in the list first."});
        QVERIFY(t.env.dialogs.prompts.isEmpty());

        t.select(1);  // Sarah owes 10,000
        // A null string stands for a cancelled prompt and is used by the first press, "0" by the
        // second. Both end before the Mobile Money question is reached.
        t.env.dialogs.texts << QString() << "0";
        click(child<QWidget>(t.tab, "debtors_pay"));  // cancelled
        click(child<QWidget>(t.tab, "debtors_pay"));  // nothing received
        QVERIFY(t.momo_questions.isEmpty());

        t.env.dialogs.texts << "20000";
        t.env.dialogs.answers.push_back(false);
        click(child<QWidget>(t.tab, "debtors_pay"));
        // The warnings pile up over the case, so the first one is still in the list beside the
        // refusal of 20,000 against a debt of 10,000.
        QCOMPARE(t.env.dialogs.warns, (QStringList{"Select a debt in the list first.", "They only owe UGX 10,000."}));
        QVERIFY(t.env.dialogs.infos.isEmpty());
        QCOMPARE(q1("SELECT COUNT(*) AS n FROM debt_payments")->integer("n"), 0);
        QCOMPARE(t.banner()->text(), QString("   2 customer(s) owe you UGX 13,000 in total"));
    }

    void refresh_and_history() {
        Tab t;
        credit_sale("S20250131-009", "2025-01-31", "Late Comer", 800, 0);  // another till's credit sale
        // The sale was written straight to the database, so the list stays at two rows until the
        // refresh button is pressed.
        QCOMPARE(t.table()->topLevelItemCount(), 2);
        click(child<QWidget>(t.tab, "debtors_refresh"));
        QCOMPARE(t.table()->topLevelItemCount(), 3);
        QCOMPARE(t.tabs->tabText(0), QString("  📒 Debtors (3)  "));

        t.select(0);  // the newest: Late Comer
        t.env.dialogs.texts << "800";
        t.env.dialogs.answers.push_back(false);
        click(child<QWidget>(t.tab, "debtors_pay"));
        click(child<QWidget>(t.tab, "debtors_history"));
        QWidget* history = visible_window("debt_history");
        QVERIFY(history);
        QCOMPARE(history->windowTitle(), QString("Debt payments received"));
        auto* table = child<QTreeWidget>(history, "debt_history_table");
        QCOMPARE(table->topLevelItemCount(), 1);
        QCOMPARE(row(table, 0), (QStringList{"2025-01-31", "Late Comer", "S20250131-009", "UGX 800", "Cash"}));
    }

    // The main till's tab while other tills sell on credit, take payments and void: it follows without a press,
    // and the debt the cashier picked stays picked.
    void another_tills_writes_show_without_leaving_the_tab() {
        // The interval is shared by the whole process, so the old value is kept and put back by a
        // destructor. That also works when a failed check returns early. It is shortened before
        // the Tab is built, and Tab, declared later, is destroyed before the value returns.
        const int before = LiveRefresh::interval_ms();
        LiveRefresh::interval_ms() = 30;
        struct Restore {
            int period;
            ~Restore() { LiveRefresh::interval_ms() = period; }
        } restore{before};
        Tab t;
        t.select(1);  // Sarah
        const auto late = credit_sale("S20250131-009", "2025-01-31", "Late Comer", 800, 0);
        // QTRY_COMPARE keeps the event loop running until the values match or its time is up,
        // which lets the refresh timer fire without a press.
        QTRY_COMPARE(t.table()->topLevelItemCount(), 3);
        QCOMPARE(t.tabs->tabText(0), QString("  📒 Debtors (3)  "));
        // Sarah was at row 1 and is now at row 2, below Late Comer and John, so the choice has to
        // follow the debt and not the row number.
        QCOMPARE(t.table()->currentItem()->text(0), QString("Sarah Nakato"));

        ex("UPDATE sales SET paid_amount = 3000 WHERE sale_ref = 'S20250131-002'");  // John pays 1,000 more
        // 10,000 + (5,000 - 3,000) + 800 = 12,800. The number of rows stays at three here, so the
        // wait is on the banner.
        QTRY_COMPARE(t.banner()->text(), QString("   3 customer(s) owe you UGX 12,800 in total"));
        ex("UPDATE sales SET voided = 1 WHERE id = ?", {late});
        // Voiding takes the 800 out again: 12,800 - 800 = 12,000.
        QTRY_COMPARE(t.table()->topLevelItemCount(), 2);
        QCOMPARE(t.banner()->text(), QString("   2 customer(s) owe you UGX 12,000 in total"));
        QCOMPARE(t.table()->currentItem()->text(0), QString("Sarah Nakato"));
    }

    // The real question box: Return answers No, so a cashier who presses on records cash.
    void the_payment_question_takes_cash_on_return() {
        // The resets come after env, so that the questions below open real message boxes and do
        // not take queued answers.
        DesktopDb env;
        reset_seams();
        reset_default_no_question();
        // A message box blocks its caller in an event loop of its own, so Return has to come from
        // a timer that runs inside that loop. It keeps repeating and so answers both boxes below.
        QTimer press;
        press.setInterval(20);
        QObject::connect(&press, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                QTest::keyClick(box, Qt::Key_Return);
        });
        press.start();
        QVERIFY(!ask_yes_no_default_no()(nullptr, "Was this paid by Mobile Money?\n(No = cash)"));
        QVERIFY(seams().ask_yes_no(nullptr, "Yes stays the default here"));
    }
};

TARVELO_DESKTOP_TEST(DebtorsTabTest);

}  // namespace tarvelo::testing

#include "debtors_tab_test.moc"
