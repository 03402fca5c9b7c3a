#pragma once

#include <QString>
#include <QWidget>
#include <map>

namespace tarvelo::ui {

class App;

// "🏪  Business, taxes & printers": the business details, currency and rates, the printers, the receipt.
class BusinessSection : public QWidget {
    Q_OBJECT
public:
    BusinessSection(App* app, QWidget* parent);
    // "💾  Save settings": every field at once, or nothing with a message naming the field that is wrong.
    void save();
    // "🔄  Refresh printer list": look for printers again and say how many there are.
    void refresh_printers();

    // The width choice a stored receipt_width shows as.
    static QString width_shown(const QString& stored);

private:
    QString text_of(const QString& key) const;

    App* m_app;
    std::map<QString, QWidget*> m_fields;
};

}  // namespace tarvelo::ui
