#pragma once

class QWidget;

namespace tarvelo::ui {

class App;

// Every printable report kind this business sees, as the 40-column text: print it on the receipt printer, save
// it as text or as a printable page, or copy it to send.
QWidget* _rep_printable(App& app, QWidget* parent);

}  // namespace tarvelo::ui
