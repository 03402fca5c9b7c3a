#pragma once

#include <QDialog>

class QImage;

namespace tarvelo::ui {

// "Confirm product": the photo of the product about to go into the basket, its name and price, and the buttons
// "✓  Correct item (Enter)" (accepts) and "✗  Wrong item (Esc)" (rejects). Placed over `main`, centred and a
// third of the way down.
class ConfirmProductDialog : public QDialog {
public:
    ConfirmProductDialog(QWidget* parent, const QWidget& main, const QImage& photo, const QString& name, double price);
};

}  // namespace tarvelo::ui
