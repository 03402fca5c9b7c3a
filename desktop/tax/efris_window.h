#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTreeWidget;

namespace tarvelo::ui {

class FlatButton;

// "EFRIS e-invoicing (URA)": the fiscal queue's settings, its summary, the newest 300 rows, and the export, submit
// and mark actions. Export and submission run off the window thread; their buttons rest while one runs.
class EfrisWindow : public QDialog {
    Q_OBJECT
public:
    explicit EfrisWindow(QWidget* parent = nullptr);

    void _save_settings();
    void _export_batch();
    void _submit();
    void _mark_fiscalised();
    void _reload();

    bool busy() const { return m_busy; }

private:
    void set_busy(const QString& doing);

    QCheckBox* m_enabled;
    QLineEdit* m_tin;
    QLineEdit* m_device;
    QLineEdit* m_url;
    QLineEdit* m_token;
    QLabel* m_card_title[4];
    QLabel* m_card_sum[4];
    QTreeWidget* m_list;
    QLabel* m_busy_line;
    FlatButton* m_export;
    FlatButton* m_submit;
    bool m_busy = false;
};

// Opens the window over the given widget; it deletes itself when closed.
void open_efris_window(QWidget* parent);

}  // namespace tarvelo::ui
