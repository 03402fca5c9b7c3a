/*
 * Asks how much to erase and for a typed confirmation, then hands the work to erase_data() and
 * returns the app to its dashboard. The constructor keeps no pointers to its inputs: erase_now()
 * finds them again by object name, so the names in both places must match. A wrong word or an
 * exception leaves the dialog open with the choices intact.
 */
#include "settings/erase_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/app.h"
#include "app/builders.h"
#include "app/seams.h"
#include "app/theme.h"
#include "maintenance/backup.h"

namespace tarvelo::ui {

EraseDialog::EraseDialog(App* app) : QDialog(app), m_app(app) {
    setObjectName("erase_dialog");
    setWindowTitle("Erase data");
    setModal(true);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(22, 16, 22, 16);
    v->setSpacing(8);
    v->addWidget(label(this, "🧹  Erase data - start fresh", 14, true, RED));
    auto* text = label(this,
                       "This clears activity (sales, float, cash-ups, staff, customers…) so a real business can start "
                       "clean.\nYour business settings, user logins, tax rules and commission rates stay as they are."
                       "\nA safety backup is saved first - this can be undone via Restore.",
                       10, false, INK);
    text->setWordWrap(true);
    v->addWidget(text);
    auto* keep = new QRadioButton("Keep my products && suppliers (clear only the activity)", this);
    keep->setObjectName("erase_keep");
    // The milder choice is the default; wiping the catalogue takes a deliberate click.
    keep->setChecked(true);
    auto* all = new QRadioButton("Delete EVERYTHING - products && suppliers too (blank slate)", this);
    all->setObjectName("erase_all");
    v->addWidget(keep);
    v->addWidget(all);
    v->addWidget(label(this, "Type ERASE to confirm:", 10, true, INK));
    auto* confirm = new QLineEdit(this);
    confirm->setObjectName("erase_confirm");
    v->addWidget(confirm);
    auto* go = new QPushButton("🧹  Erase now", this);
    go->setObjectName("erase_now");
    go->setStyleSheet(
        QString("QPushButton { background: %1; color: white; font-weight: bold; border: none; }").arg(RED));
    v->addWidget(go);
    connect(go, &QPushButton::clicked, this, &EraseDialog::erase_now);
    setFixedWidth(600);
    // The explanation wraps, so the height needed depends on the width. Asking the layout for its
    // height at the fixed 600 keeps the wrapped text from being cut off.
    setMinimumHeight(v->totalHeightForWidth(600));
}

void EraseDialog::erase_now() {
    // Case and outer spaces are forgiven: " erase " passes, while an empty field or "erase all"
    // does not.
    const QString typed = findChild<QLineEdit*>("erase_confirm")->text().trimmed().toUpper();
    if (typed != "ERASE") {
        seams().warn(this, "Type ERASE to confirm.");
        return;
    }
    const bool keep = findChild<QRadioButton*>("erase_keep")->isChecked();
    std::filesystem::path safety;
    try {
        // With nobody signed in the user name goes along as an empty string.
        safety = erase_data(keep, m_app->user ? m_app->user->username : "");
    } catch (const std::exception& e) {
        seams().error(this, QString("Nothing was erased.\n\n%1").arg(e.what()));
        return;
    }
    m_app->forget_sale_state();  // its lines may name products that are gone
    close();
    // This dialog is closed by now, so the message belongs to the app window.
    seams().info(
        m_app, "Data erased. The system is fresh.\n\nSafety backup saved:\n" + QString::fromStdString(safety.string()));
    m_app->_select("📊  Dashboard", "dashboard");
}

}  // namespace tarvelo::ui
