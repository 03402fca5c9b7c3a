#pragma once

#include <QWidget>

namespace tarvelo::ui {

class App;

// "⚙️  Settings": for now the backup, restore and erase section.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(App* app);
    void download_backup();
    void restore_backup();
    void open_erase();

private:
    App* m_app;
};

}  // namespace tarvelo::ui
