#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTreeWidget;

namespace tarvelo::ui {

class App;

// The accounts that sign in to the till: create, change role, PIN, password, switch off, delete.
class AccountsTab : public QWidget {
    Q_OBJECT
public:
    explicit AccountsTab(App* app);
    void refresh();
    void _user_add();
    void _user_set_role();
    void _user_set_pin();
    void _user_reset_pw();
    void _user_toggle();
    void _user_delete();

private:
    // The selected account's user name, or empty after saying there is none.
    QString selected();
    App* m_app;
    QLineEdit *m_name, *m_full, *m_pw, *m_pw2, *m_new, *m_new2;
    QComboBox *m_role, *m_manage_role;
    QTreeWidget* m_table;
};

}  // namespace tarvelo::ui
