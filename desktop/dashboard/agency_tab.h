#pragma once

class QWidget;

namespace tarvelo::ui {

class App;

// The mobile-money agent's period figures, per account and per transaction, with CSV and a copy for the owner.
QWidget* _rep_agency(App& app, QWidget* parent);

}  // namespace tarvelo::ui
