#pragma once

#include <QWidget>
#include <vector>

#include "agency/float_ledger.h"

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QVBoxLayout;

namespace tarvelo::ui {

class App;

// "📱  Float / Agency": the mobile-money agent's working screen. The day's figures, the form that records each
// customer transaction with its commission, transfers, the day-end float check, account set-up, the balances
// and today's transactions. Every action goes through the float ledger, then the whole page is drawn afresh.
class AgencyPage : public QWidget {
    Q_OBJECT
public:
    explicit AgencyPage(App& app, QWidget* parent = nullptr);

    // Fills every figure and list from the ledger and clears the form, as after each action.
    void redraw();

    // Below this width the form goes above the lists instead of beside them.
    static constexpr int SIDE_BY_SIDE_WIDTH = 1180;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* build_form(QWidget* parent);
    QWidget* build_lists(QWidget* parent);
    void update_hint();
    void record();
    void add_account();
    void rename_account();
    void remove_account();
    void set_opening_cash_prompt();
    void correct_balance();
    void open_transfer();
    void open_day_close();
    void open_rates();
    const FloatAccount* chosen_account() const;
    const FloatAccount* selected_line();
    std::string user() const;
    bool may_correct() const;

    App& m_app;
    std::vector<FloatAccount> m_accounts;
    QBoxLayout* m_columns = nullptr;
    QVBoxLayout* m_tiles_holder = nullptr;
    QWidget* m_tiles = nullptr;
    QComboBox* m_account = nullptr;
    QComboBox* m_type = nullptr;
    QLineEdit* m_amount = nullptr;
    QLineEdit* m_commission = nullptr;
    QLabel* m_hint = nullptr;
    QLineEdit* m_ref = nullptr;
    QLineEdit* m_new_name = nullptr;
    QComboBox* m_new_provider = nullptr;
    QLineEdit* m_new_opening = nullptr;
    QTreeWidget* m_balances = nullptr;
    QTreeWidget* m_txns = nullptr;
};

}  // namespace tarvelo::ui
