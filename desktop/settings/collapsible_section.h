#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace tarvelo::ui {

class FlatButton;

// A full-width bar that shows or hides the section's body below it. The bar reads "▾  " + title when open
// and "▸  " + title when closed; toggled() tells who keeps the state.
class CollapsibleSection : public QWidget {
    Q_OBJECT
public:
    // Object names: "settings_<key>", its bar "settings_<key>_header", its body "settings_<key>_body".
    CollapsibleSection(const QString& key, const QString& title, bool open, QWidget* parent = nullptr);

    QString key() const { return m_key; }
    bool is_open() const { return m_open; }
    void set_open(bool open);
    // Where the section's content goes.
    QWidget* body() const { return m_body; }
    QVBoxLayout* body_layout() const { return m_body_layout; }
    FlatButton* header() const { return m_header; }

signals:
    void toggled(const QString& key, bool open);

private:
    QString m_key;
    QString m_title;
    bool m_open = false;
    FlatButton* m_header;
    QWidget* m_body;
    QVBoxLayout* m_body_layout;
};

}  // namespace tarvelo::ui
