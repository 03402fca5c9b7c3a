#pragma once

#include <QDialog>

namespace tarvelo::ui {

class App;

// "Erase data": clears the activity (optionally the catalogue too) after a safety copy.
class EraseDialog : public QDialog {
    Q_OBJECT
public:
    explicit EraseDialog(App* app);
    void erase_now();

private:
    App* m_app;
};

}  // namespace tarvelo::ui
