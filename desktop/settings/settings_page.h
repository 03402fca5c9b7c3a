#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QScrollArea;

namespace tarvelo::ui {

class App;
class CollapsibleSection;

// "⚙️  Settings": collapsible sections on one scrolling page. Which are open, and where the page was scrolled
// to, survive the page's redraws for the life of the window.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(App* app);

    // Whether a section starts open: the business details do, the rest wait to be opened.
    static bool open_by_default(const QString& key);

    CollapsibleSection* section(const QString& key) const;
    // Opens the section and scrolls it into view.
    void show_section(const QString& key);

private:
    CollapsibleSection* add_section(const QString& key, const QString& title, QWidget* (*build)(App*, QWidget*));

    App* m_app;
    QScrollArea* m_area = nullptr;
    QWidget* m_inner = nullptr;
    std::optional<int> m_restore;
};

}  // namespace tarvelo::ui
