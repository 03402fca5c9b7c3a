#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QListWidget;

namespace tarvelo::ui {

class SellScreen;

// "Link barcode": pick the product a packet with an unknown code is, so it rings up now and on every later scan.
class LinkBarcodeDialog : public QDialog {
    Q_OBJECT
public:
    LinkBarcodeDialog(SellScreen& screen, const QString& code);
    void search();
    void link();

private:
    SellScreen& m_screen;
    QString m_code;
    QLineEdit* m_search = nullptr;
    QListWidget* m_list = nullptr;
};

}  // namespace tarvelo::ui
