#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;

namespace tarvelo::ui {

class App;

// "🧩  Features & display": which tools the trade shows, and the display size for the next start.
class FeaturesSection : public QWidget {
    Q_OBJECT
public:
    FeaturesSection(App* app, QWidget* parent);
    // "💾  Save feature options": stores the boxes shown and rebuilds the menus at once.
    void save_features();
    // "Apply": stores the chosen display size for the next start.
    void apply_scale();

    // The display-size entry shown for a stored ui_scale.
    static int scale_index(const QString& stored);

private:
    App* m_app;
    QCheckBox* m_advanced;
    QCheckBox* m_commodities = nullptr;
    QCheckBox* m_photo = nullptr;
    QComboBox* m_scale;
};

}  // namespace tarvelo::ui
