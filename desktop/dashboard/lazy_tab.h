#pragma once

#include <QWidget>
#include <functional>

namespace tarvelo::ui {

// A notebook page whose contents are built the first time it is shown, so a notebook of many report tabs
// opens at once and each tab costs its queries only when someone looks at it.
class LazyTab : public QWidget {
    Q_OBJECT
public:
    LazyTab(QWidget* parent, std::function<QWidget*(QWidget* parent)> build);
    bool built() const { return m_built; }
    // Builds now if not yet built (the tab chosen before its notebook is shown, and tests).
    void build();

protected:
    void showEvent(QShowEvent* e) override;

private:
    std::function<QWidget*(QWidget*)> m_build;
    bool m_built = false;
};

}  // namespace tarvelo::ui
