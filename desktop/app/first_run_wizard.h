#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;

namespace tarvelo::ui {

class App;

// "Welcome - set up your business": mandatory once, it cannot be closed before it is finished.
class FirstRunWizard : public QDialog {
    Q_OBJECT
public:
    explicit FirstRunWizard(App* app);
    void finish();
    void reject() override;  // Escape and the window frame land here

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void update_hint();
    App* m_app;
    QLineEdit* m_name;
    QComboBox* m_country;
    QLineEdit* m_phone;
    QLineEdit* m_address;
    QLabel* m_hint;
    bool m_done = false;
};

}  // namespace tarvelo::ui
