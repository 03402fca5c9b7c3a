#pragma once

class QWidget;

namespace tarvelo::ui {

class App;

// Profit and loss over all recorded data.
QWidget* _rep_pl(App& app, QWidget* parent);
// Every sale of a period, voided ones included, with reprint and CSV.
QWidget* _rep_sales(App& app, QWidget* parent);
// The period's mobile-money sales by provider and reference.
QWidget* _rep_momo(App& app, QWidget* parent);

}  // namespace tarvelo::ui
