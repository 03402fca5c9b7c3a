#pragma once

#include <QString>
#include <QWidget>
#include <map>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvelo::ui {

// "🌐 Tarvelo Online - owner dashboard": whether this till pushes today's figures to the owner's dashboard,
// where to, and a push on demand. The push runs on a background worker, so a service that never answers holds
// a worker, never the window.
class OnlineBox : public QWidget {
    Q_OBJECT
public:
    explicit OnlineBox(QWidget* parent);
    // "📤  Save & push now"
    void save_and_push();
    // Fields as the stored configuration now says (a cloud account made on this till switches the push on).
    void reload();
    bool busy() const { return m_busy; }

private:
    void set_busy(bool on);
    void show_token_state();
    // The token to store: the one typed (trimmed), else the one already saved.
    std::string token() const;

    std::map<QString, QWidget*> m_fields;
    QCheckBox* m_enabled;
    QLineEdit* m_server;
    QLineEdit* m_shop;
    QLineEdit* m_token;
    QLineEdit* m_interval;
    QPushButton* m_save;
    QLabel* m_status;
    bool m_token_set = false;
    bool m_busy = false;
};

}  // namespace tarvelo::ui
