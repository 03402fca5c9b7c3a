/*
 * Builds the form for new accounts, the table of existing ones and the buttons that act on the
 * selected row. The rules for names, roles, passwords and PINs are left to the account functions:
 * a refusal arrives as an exception, and its text is shown to the person. The handlers for an
 * existing account first ask selected() for a user name and stop when it is empty. Changes that
 * show in the table end in refresh(), which reads the accounts again.
 */
#include "users/accounts_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "accounts/accounts.h"
#include "app/app.h"
#include "app/builders.h"
#include "app/seams.h"
#include "app/theme.h"
#include "foundation/trades.h"
#include "foundation/users.h"

namespace tarvelo::ui {

namespace {

// Makes a titled white frame and hands its layout back through inner, so the caller can add rows
// below the title. The style names this one frame because QLabel is a QFrame too: a plain QFrame
// rule would draw a border round each label inside.
QFrame* box(QWidget* parent, const QString& name, const QString& title, QVBoxLayout*& inner) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(QString("QFrame#%1 { background: white; border: 1px solid #E2EBEE; }").arg(name));
    inner = new QVBoxLayout(frame);
    inner->setContentsMargins(14, 10, 14, 12);
    inner->setSpacing(6);
    inner->addWidget(label(frame, title, 11, true, DARK));
    return frame;
}

QComboBox* role_box(QWidget* parent, const QString& name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    // The length is passed along because a string view need not end in a zero byte.
    for (auto r : ROLES)
        c->addItem(QString::fromUtf8(r.data(), static_cast<int>(r.size())));
    // Preselects the role described below as POS only, so that a wider one has to be chosen on
    // purpose.
    c->setCurrentText("Cashier");
    return c;
}

QLineEdit* masked(QWidget* parent, const QString& name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setEchoMode(QLineEdit::Password);
    return e;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& text, bool primary = false) {
    auto* b = primary ? primary_button(parent, text) : new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// One check box shows or hides several password fields together. The list is copied into a vector
// because the array behind an initializer_list ends with the call, while the handler runs on later
// clicks.
void show_toggle(QCheckBox* show, std::initializer_list<QLineEdit*> fields) {
    std::vector<QLineEdit*> all(fields);
    QObject::connect(show, &QCheckBox::toggled, show, [all](bool on) {
        for (auto* f : all)
            f->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
    });
}

}  // namespace

AccountsTab::AccountsTab(App* app) : m_app(app) {
    setObjectName("accounts_tab");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 12, 0, 6);
    v->setSpacing(10);

    // Filled in by box() through its last parameter, as is manage_lay further down.
    QVBoxLayout* create_lay = nullptr;
    auto* create = box(this, "acct_create_box", "Create a staff account", create_lay);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    m_name = new QLineEdit(create);
    m_name->setObjectName("acct_username");
    m_full = new QLineEdit(create);
    m_full->setObjectName("acct_fullname");
    m_role = role_box(create, "acct_role");
    m_pw = masked(create, "acct_password");
    m_pw2 = masked(create, "acct_confirm");
    auto* show = new QCheckBox("Show", create);
    show->setObjectName("acct_show");
    show_toggle(show, {m_pw, m_pw2});
    auto* add = button(create, "acct_create", "Create", true);
    const std::pair<QString, QWidget*> cells[] = {
        {"Username", m_name}, {"Full name", m_full}, {"Role", m_role}, {"Password", m_pw}, {"Confirm", m_pw2}};
    // Titles go in row 0 and fields in row 1. The five fields take columns 0 to 4 and share the
    // width; the Show box then lands in column 5 and the Create button in column 6, both without
    // stretch.
    int col = 0;
    for (const auto& [title, field] : cells) {
        grid->addWidget(label(create, title, 9, true, "#4A5B66"), 0, col);
        grid->addWidget(field, 1, col);
        grid->setColumnStretch(col, 1);
        ++col;
    }
    grid->addWidget(show, 1, col++);
    grid->addWidget(add, 1, col);
    create_lay->addLayout(grid);
    v->addWidget(create);

    m_table = _mktree(this,
                      {{"username", "Username", 180},
                       {"full_name", "Full name", 260},
                       {"role", "Role", 140},
                       {"status", "Status", 120}},
                      9);
    m_table->setObjectName("acct_table");
    v->addWidget(m_table, 1);

    QVBoxLayout* manage_lay = nullptr;
    auto* manage = box(this, "acct_manage_box", "Manage selected user", manage_lay);
    manage_lay->addWidget(label(manage, "Pick a user in the table above, then use these:", 8, false, "#888"));
    auto* r1 = new QHBoxLayout;
    r1->addWidget(label(manage, "Role", 10, false, INK));
    m_manage_role = role_box(manage, "acct_manage_role");
    r1->addWidget(m_manage_role);
    auto* set_role = button(manage, "acct_update_role", "Update role");
    auto* set_pin = button(manage, "acct_set_pin", "🔢 Set PIN");
    auto* toggle = button(manage, "acct_toggle", "Toggle active");
    auto* del = button(manage, "acct_delete", "🗑 Delete");
    for (auto* b : {set_role, set_pin, toggle, del})
        r1->addWidget(b);
    r1->addStretch(1);
    manage_lay->addLayout(r1);
    auto* r2 = new QHBoxLayout;
    m_new = masked(manage, "acct_new_password");
    m_new2 = masked(manage, "acct_new_confirm");
    auto* show2 = new QCheckBox("Show", manage);
    show2->setObjectName("acct_show2");
    show_toggle(show2, {m_new, m_new2});
    auto* change = button(manage, "acct_change_password", "Change password", true);
    r2->addWidget(label(manage, "New password", 10, false, INK));
    r2->addWidget(m_new, 1);
    r2->addWidget(label(manage, "Confirm", 10, false, INK));
    r2->addWidget(m_new2, 1);
    r2->addWidget(show2);
    r2->addWidget(change);
    manage_lay->addLayout(r2);
    v->addWidget(manage);
    v->addWidget(label(this, "Admin = full access · Manager = day-to-day · Cashier = POS only.", 8, false, "#888"));

    connect(add, &QPushButton::clicked, this, &AccountsTab::_user_add);
    connect(set_role, &QPushButton::clicked, this, &AccountsTab::_user_set_role);
    connect(set_pin, &QPushButton::clicked, this, &AccountsTab::_user_set_pin);
    connect(toggle, &QPushButton::clicked, this, &AccountsTab::_user_toggle);
    connect(del, &QPushButton::clicked, this, &AccountsTab::_user_delete);
    connect(change, &QPushButton::clicked, this, &AccountsTab::_user_reset_pw);
    // Comes last because it fills m_table, which has to exist by then.
    refresh();
}

// Clearing the table also drops the selection, so after a change the person picks a row again
// before the next action. The user name is passed once more as the row's own value, apart from the
// visible cells, and selected() takes the name from the item's data.
void AccountsTab::refresh() {
    m_table->clear();
    for (const auto& r : list_accounts()) {
        const QString name = QString::fromStdString(r.text("username"));
        tree_insert(m_table,
                    {name, QString::fromStdString(r.text("full_name")), QString::fromStdString(r.text("role")),
                     r.integer("active") == 1 ? "Active" : "Inactive"},
                    name);
    }
}

QString AccountsTab::selected() {
    auto* item = m_table->currentItem();
    // The current item can stay current after it is deselected, so both are checked. The account
    // is then looked up again, since it may have been deleted after the table was filled.
    QString name = item && item->isSelected() ? item->data(0, Qt::UserRole).toString() : QString();
    if (name.isEmpty() || !find_account(name.toStdString())) {
        seams().warn(this, "Select a user in the table first.");
        return {};
    }
    return name;
}

void AccountsTab::_user_add() {
    const QString name = m_name->text().trimmed();
    // A refused account leaves the typed fields as they are, so the person can correct one and try
    // again. They are emptied once the account exists, and the message uses the name taken before
    // that. The role box keeps its choice.
    try {
        create_account(name.toStdString(), m_full->text().toStdString(), m_role->currentText().toStdString(),
                       m_pw->text().toStdString(), m_pw2->text().toStdString());
    } catch (const std::exception& e) {
        seams().warn(this, e.what());
        return;
    }
    for (auto* f : {m_name, m_full, m_pw, m_pw2})
        f->clear();
    refresh();
    seams().info(this, "Account created: " + name);
}

void AccountsTab::_user_set_role() {
    const QString name = selected();
    if (name.isEmpty())
        return;
    try {
        // The role comes from the box beside the button, which starts at Cashier and does not
        // follow the selected row.
        set_account_role(name.toStdString(), m_manage_role->currentText().toStdString());
    } catch (const std::exception& e) {
        seams().error(this, e.what());
        return;
    }
    refresh();
}

void AccountsTab::_user_set_pin() {
    const QString name = selected();
    if (name.isEmpty())
        return;
    auto pin = seams().ask_text(
        this, "Set PIN", QString("4-6 digit PIN for %1\n(used for the fast 'Switch user' on the till):").arg(name),
        true, {});
    // A cancelled dialog gives no value and an empty entry gives an empty one; both leave the
    // present PIN alone.
    if (!pin || pin->isEmpty())
        return;
    try {
        set_pin(name.toStdString(), pin->toStdString());
    } catch (const std::exception& e) {
        seams().warn(this, e.what());
        return;
    }
    seams().info(this, QString("PIN set for %1.").arg(name));
}

// The table shows nothing about passwords, so no refresh is needed. The two fields are emptied on
// success and keep their text when the change is refused.
void AccountsTab::_user_reset_pw() {
    const QString name = selected();
    if (name.isEmpty())
        return;
    try {
        change_account_password(name.toStdString(), m_new->text().toStdString(), m_new2->text().toStdString());
    } catch (const std::exception& e) {
        seams().error(this, e.what());
        return;
    }
    m_new->clear();
    m_new2->clear();
    seams().info(this, "Password changed for " + name + ".");
}

void AccountsTab::_user_toggle() {
    const QString name = selected();
    if (name.isEmpty())
        return;
    try {
        // The signed-in user's name goes along so the account function knows who is asking; it is
        // empty when nobody is signed in.
        toggle_account_active(name.toStdString(), m_app->user ? m_app->user->username : "");
    } catch (const std::exception& e) {
        seams().error(this, e.what());
        return;
    }
    refresh();
}

void AccountsTab::_user_delete() {
    const QString name = selected();
    if (name.isEmpty())
        return;
    const std::string me = m_app->user ? m_app->user->username : "";
    try {
        // Checked before the question, so nobody is asked to confirm a deletion that would be
        // refused. delete_account() gets the same two names and may still throw, which ends in the
        // same message.
        check_account_deletable(name.toStdString(), me);
        if (!seams().ask_yes_no(this, "Delete user '" + name + "'?"))
            return;
        delete_account(name.toStdString(), me);
    } catch (const std::exception& e) {
        seams().error(this, e.what());
        return;
    }
    refresh();
}

}  // namespace tarvelo::ui
