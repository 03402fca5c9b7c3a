#pragma once

#include <QString>

class QWidget;

namespace tarvelo::ui {

class App;

// "  Invoices  " of the point-of-sale page: credit invoices raised, paid, printed and shared.
QWidget* build_invoices_tab(App& app, QWidget* parent);

// The number the form proposes: "INV-" and the local time as YYYYmmddHHMM.
QString proposed_invoice_number();

}  // namespace tarvelo::ui
