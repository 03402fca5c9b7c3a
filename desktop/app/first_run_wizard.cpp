/*
 * Asks for the business name, country and contact details in a modal dialog that cannot be
 * dismissed until setup succeeds. The constructor fills the fields from stored settings, and
 * update_hint() follows the country choice. finish() checks the name, hands the values to
 * finish_first_run() and only then sets m_done, the flag that both ways of closing, reject() and
 * closeEvent(), look at. After that the app builds its main shell.
 */
#include "app/first_run_wizard.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app.h"
#include "app/builders.h"
#include "app/seams.h"
#include "app/theme.h"
#include "foundation/settings.h"
#include "maintenance/first_run.h"
#include "tax/presets.h"

namespace tarvelo::ui {

namespace {
const char* const MUST_FINISH =
    "Please finish the quick setup first - it takes under a minute and makes sure your money, taxes and receipts "
    "are right.";
}

FirstRunWizard::FirstRunWizard(App* app) : QDialog(app), m_app(app) {
    setObjectName("first_run_wizard");
    setWindowTitle("Welcome - set up your business");
    setModal(true);
    setFixedSize(520, 430);
    setStyleSheet(QString("QDialog#first_run_wizard { background: %1; }").arg(BG));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 18, 24, 16);
    v->setSpacing(6);
    auto* heading = label(this, "👋  Welcome! Let's set up your business.", 14, true, DARK);
    heading->setWordWrap(true);
    v->addWidget(heading);
    v->addWidget(label(this, "You can change any of this later in Settings.", 10, false, "#666"));
    v->addSpacing(8);

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    form->setColumnStretch(1, 1);
    int row = 0;
    // Adds one labelled line to the form. The row counter is captured by reference, so the order
    // of the calls is the order on screen.
    auto add = [&](const QString& text, QWidget* field) {
        auto* l = label(this, text, 10, false, INK);
        form->addWidget(l, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        form->addWidget(field, row, 1);
        ++row;
    };
    m_name = new QLineEdit(this);
    m_name->setObjectName("wiz_name");
    m_name->setFont(ui_font(11));
    const std::string current = get_setting("company_name", "");
    // These two stored names count as not yet filled in, so the field starts empty and the user
    // has to type a real one.
    if (current != "My Business" && current != "My Bussiness")
        m_name->setText(QString::fromStdString(current));
    add("Business name *", m_name);
    // The type is fixed text rather than a choice, and finish() does not pass it on.
    auto* type = label(this, "Pharmacy / drug shop", 11, true, INK);
    type->setObjectName("wiz_type");
    add("Type of business *", type);
    m_country = new QComboBox(this);
    m_country->setObjectName("wiz_country");
    for (auto name : country_preset_names())
        m_country->addItem(QString::fromUtf8(name.data(), static_cast<int>(name.size())));
    const int at = m_country->findText(QString::fromStdString(get_setting("country", "Uganda")));
    // findText() gives -1 when the stored country is not in the list. Uganda is tried next, and if
    // that is absent too, max() turns the -1 into 0, the first item.
    m_country->setCurrentIndex(at >= 0 ? at : std::max(0, m_country->findText("Uganda")));
    add("Country *", m_country);
    m_phone = new QLineEdit(QString::fromStdString(get_setting("company_phone", "")), this);
    m_phone->setObjectName("wiz_phone");
    add("Business phone", m_phone);
    m_address = new QLineEdit(QString::fromStdString(get_setting("company_address", "")), this);
    m_address->setObjectName("wiz_address");
    add("Location / address", m_address);
    v->addLayout(form);

    m_hint = label(this, "", 9, false, TEAL);
    m_hint->setObjectName("wiz_hint");
    m_hint->setWordWrap(true);
    v->addWidget(m_hint);
    v->addStretch(1);
    auto* finish_btn = primary_button(this, "✓  Finish setup");
    finish_btn->setObjectName("wiz_finish");
    finish_btn->setMinimumHeight(finish_btn->sizeHint().height() + 6);
    v->addWidget(finish_btn);
    auto* note = label(this,
                       "* required - the country choice loads your currency and a starter tax list for your revenue "
                       "authority.",
                       8, false, "#888");
    note->setWordWrap(true);
    v->addWidget(note);

    // Connected after the list is filled and m_hint exists, since update_hint() writes to that
    // label. Filling the list therefore sends no updates, and the call below sets the first hint.
    connect(m_country, &QComboBox::currentIndexChanged, this, [this] { update_hint(); });
    connect(finish_btn, &QPushButton::clicked, this, &FirstRunWizard::finish);
    update_hint();
    m_name->setFocus();
}

void FirstRunWizard::update_hint() {
    // A country without a preset, or a preset with a blank field, keeps the general wording: "sets
    // currency (keep current) · taxes for your country".
    const CountryPreset* p = find_country_preset(m_country->currentText().toStdString());
    QString currency = "(keep current)";
    QString authority = "your country";
    if (p && !p->currency.empty())
        currency = QString::fromUtf8(p->currency.data(), static_cast<int>(p->currency.size()));
    if (p && !p->authority.empty())
        authority = QString::fromUtf8(p->authority.data(), static_cast<int>(p->authority.size()));
    m_hint->setText(
        QString("→ sets currency %1 · taxes for %2 · you can edit every tax later").arg(currency, authority));
}

void FirstRunWizard::finish() {
    // A name made only of spaces is trimmed to nothing and refused. Phone and address are optional
    // and go through as typed.
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        seams().warn(this, "Enter your business name.");
        return;
    }
    const QString country = m_country->currentText();
    try {
        finish_first_run(name.toStdString(), country.toStdString(), m_phone->text().toStdString(),
                         m_address->text().toStdString());
    } catch (const std::exception& e) {
        seams().error(this, e.what());
        return;
    }
    // Must be set before close(), because closeEvent() refuses to close while it is false.
    m_done = true;
    close();
    // The message belongs to the app window, as this dialog has just been closed.
    seams().info(m_app, QString("Done, %1!\n\nYour currency, taxes and receipts are set for %2.\n\nNext: add your "
                                "products under Inventory → Add Product (or import a CSV), then start selling.")
                            .arg(name, country));
    m_app->_build_shell();
}

// Escape arrives here rather than in closeEvent(), so the same check is needed in both.
void FirstRunWizard::reject() {
    if (m_done) {
        QDialog::reject();
        return;
    }
    seams().info(this, MUST_FINISH);
}

void FirstRunWizard::closeEvent(QCloseEvent* event) {
    if (m_done) {
        event->accept();
        return;
    }
    // Ignoring the event is what keeps the window open when its close button is used.
    event->ignore();
    seams().info(this, MUST_FINISH);
}

}  // namespace tarvelo::ui
