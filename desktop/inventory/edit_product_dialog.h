#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;

namespace tarvelo::ui {

class App;

// "Edit - %s": the product's name, code, category, unit, prices, stock, reorder level, supplier, expiry and
// photo. Saving writes only what the person changed; a price change is written to the audit log.
class EditProductDialog : public QDialog {
    Q_OBJECT
public:
    EditProductDialog(App* app, std::int64_t product_id, QWidget* parent);
    void _save();
    void _change_photo();
    void _remove_photo();

signals:
    void saved();

private:
    void show_photo();
    // The field's text differs from what the dialog put there.
    bool changed(const QLineEdit* field) const;

    App* m_app;
    std::int64_t m_id;
    QLineEdit *m_name, *m_sku, *m_category, *m_unit, *m_cost, *m_price, *m_stock, *m_reorder, *m_expiry;
    QComboBox* m_supplier;
    QLabel* m_photo = nullptr;
    std::optional<QString> m_photo_b64;
    bool m_photo_changed = false;
    int m_supplier_at_open = 0;
};

}  // namespace tarvelo::ui
