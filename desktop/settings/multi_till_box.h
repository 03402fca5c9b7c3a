#pragma once

#include <QString>
#include <QWidget>
#include <map>
#include <string>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tarvelo::ui {

// "Multi-till (shop Wi-Fi network)": this till's role among the shop's tills, the main till's address and the
// shop's network password. Talking to a main till happens on a background worker, so one that never answers
// holds a worker, never the window.
class MultiTillBox : public QWidget {
    Q_OBJECT
public:
    // Shortest network password accepted, when one is set at all.
    static constexpr int MIN_PASSWORD = 8;
    static const QString PASSWORD_TOO_SHORT;

    explicit MultiTillBox(QWidget* parent);
    // "🔌  Test connection"
    void test_connection();
    // "💾  Save network settings": a client's settings only once the main till answers with them.
    void save();

    QString mode() const;
    bool busy() const { return m_busy; }

private:
    void update_address();
    void set_busy(bool on, const QString& doing = {});
    void show_password_state();
    // The password to use: the one typed (trimmed), else the one already saved.
    std::string password() const;
    void store(const std::string& mode, const std::string& host, int port, const std::string& password);

    std::map<QString, QWidget*> m_fields;
    QButtonGroup* m_modes;
    QLabel* m_address;
    QLineEdit* m_host;
    QLineEdit* m_port;
    QLineEdit* m_password;
    QPushButton* m_test;
    QPushButton* m_save;
    QLabel* m_status;
    QString m_lan_ip;
    bool m_password_set = false;
    bool m_busy = false;
};

}  // namespace tarvelo::ui
