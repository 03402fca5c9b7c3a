/*
 * Renders the payment window, the stewardship panel and the receipt area with sample data and
 * writes each as a PNG file. The slots build a Till, bring its widgets into the state to be shown
 * and pass them to save(), which lays them out, shows them and grabs the pixels. What is checked
 * is that the files can be written and the sample sale completes; how the pictures look is left to
 * the viewer.
 */
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QVBoxLayout>

#include "desktop/pos/fake_sell_screen.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

// Pictures of the payment window, the stewardship panel and the receipt area for a person to look at.
// Made by scripts/shots, into the folder TARVELO_SHOT_DIR names.
class CheckoutShots : public QObject {
    Q_OBJECT

    static QString dir() { return qEnvironmentVariable("TARVELO_SHOT_DIR"); }
    // Pass fit as false when the caller has set a size that must be kept; otherwise the widget
    // shrinks or grows to its contents. It is shown and pending events are run before the grab, so
    // the layout has taken effect. A failed check returns from this helper only, and the caller
    // goes on to its next picture.
    static void save(QWidget* w, const QString& name, bool fit = true) {
        if (fit)
            w->adjustSize();
        w->show();
        settle();
        QCoreApplication::processEvents();
        QVERIFY(w->grab().save(QDir(dir()).filePath(name)));
    }

private slots:
    void init() { QVERIFY2(!dir().isEmpty(), "TARVELO_SHOT_DIR must name the folder for the pictures"); }

    void pay_window_cash_and_credit() {
        for (const char* method : {"Cash", "Credit / Account", "Mobile Money"}) {
            Till t;
            auto a = Till::product("Amoxil 500mg caps", 1500, 50, "Amoxicillin");
            auto b = Till::product("Panadol Extra", 1200, 50);
            t.add(a, "Amoxil 500mg caps", 2, 1500);
            t.add(b, "Panadol Extra", 1, 1200);
            t.screen->method = method;
            auto* d = t.pay();
            // Mobile Money has no amount field, so the lookup gives null there and the typing is
            // skipped.
            if (auto* amount = d->findChild<QLineEdit*>("pay_amount"))
                amount->setText(QString(method) == "Cash" ? "5,000" : "1,000");
            QString name = QString(method) == "Cash"           ? "pay_cash.png"
                           : QString(method) == "Mobile Money" ? "pay_momo.png"
                                                               : "pay_credit.png";
            save(d, name);
        }
    }

    void steward_panel_with_a_reason() {
        for (const char* reason : {"Burning urine, adult woman, not pregnant", "Customer has a prescription"}) {
            Till t("Admin", true);
            auto c = Till::product("Ciprofloxacin 500mg", 3000, 50, "Ciprofloxacin");
            t.add(c, "Ciprofloxacin 500mg", 1, 3000);
            t.screen->resize(330, 900);
            t.screen->setLayout(new QVBoxLayout);
            t.screen->layout()->addWidget(t.screen->panel);
            t.screen->panel->show_antibiotic(c, "Ciprofloxacin");
            auto* box = t.screen->panel->findChild<QComboBox*>("steward_reason");
            box->setCurrentText(reason);
            // setCurrentText does not send textActivated, which Qt keeps for a choice made by the
            // user, so the signal is sent by hand to make the panel react.
            emit box->textActivated(reason);
            // Makes the screen a top-level window, so that the size set next is its own.
            t.screen->setWindowFlag(Qt::Window);
            t.screen->resize(340, 760);
            save(t.screen, QString("steward_%1.png").arg(QString(reason).startsWith("Burning") ? "uti" : "rx"), false);
        }
        Till idle("Admin", true);
        idle.screen->setLayout(new QVBoxLayout);
        idle.screen->layout()->addWidget(idle.screen->panel);
        idle.screen->setWindowFlag(Qt::Window);
        idle.screen->resize(340, 760);
        save(idle.screen, "steward_idle.png", false);
    }

    void receipt_area_after_a_sale() {
        Till t;
        auto a = Till::product("Amoxil 500mg caps", 1500, 50, "Amoxicillin");
        t.add(a, "Amoxil 500mg caps", 2, 1500);
        t.screen->method = "Card";
        QVERIFY(t.pay()->_pos_complete());
        auto* host = new QWidget;
        host->setStyleSheet("background: white;");
        auto* v = new QVBoxLayout(host);
        // The layout puts the area under host, so deleting host frees both.
        v->addWidget(_render_receipt_area(*t.app, host));
        save(host, "receipt_area.png");
        delete host;
    }
};

TARVELO_DESKTOP_TEST(CheckoutShots);

}  // namespace tarvelo::testing

#include "checkout_shots_test.moc"
