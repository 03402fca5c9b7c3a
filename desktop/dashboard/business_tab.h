#pragma once

class QWidget;

namespace tarvelo::ui {

class App;

// The owner's business report over a period, with copy for WhatsApp, a text file and CSV.
QWidget* _rep_business(App& app, QWidget* parent);

}  // namespace tarvelo::ui
