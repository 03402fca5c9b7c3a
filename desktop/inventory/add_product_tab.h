#pragma once

#include <QString>
#include <QWidget>
#include <map>
#include <optional>

class QLabel;

namespace tarvelo::ui {

class App;

// The add form: the fields each trade needs (stock, units and suppliers for shops, commission for services,
// medicine details in a pharmacy), an optional photo, and "➕  Add product", which clears it for the next one.
class AddProductTab : public QWidget {
    Q_OBJECT
public:
    AddProductTab(App* app, QWidget* parent = nullptr);

    // The form's widgets by field key (name, selling_price, stock_qty, ... cold_chain); only those shown.
    const std::map<QString, QWidget*>& fields() const { return m_fields; }
    bool commodity() const { return m_commodity; }

    void _add();
    void _choose_photo();
    void _remove_photo();
    void _clear();

signals:
    void product_added();

private:
    QString text(const QString& key) const;
    double number(const QString& key, double fallback) const;
    bool checked(const QString& key) const;
    void show_photo();

    App* m_app;
    bool m_commodity = true;
    bool m_service_only = false;
    std::map<QString, QWidget*> m_fields;
    QLabel* m_photo = nullptr;
    std::optional<QString> m_photo_b64;
};

}  // namespace tarvelo::ui
