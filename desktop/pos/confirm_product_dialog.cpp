/*
 * Builds a modal yes/no window around a product photo, entirely in the constructor, and leaves the
 * answer as the dialog's accept or reject result.
 */
#include "pos/confirm_product_dialog.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "app/builders.h"
#include "app/qtext.h"

namespace tarvelo::ui {

ConfirmProductDialog::ConfirmProductDialog(QWidget* parent, const QWidget& main, const QImage& photo,
                                           const QString& name, double price)
    : QDialog(parent) {
    setObjectName("confirm_product");
    setWindowTitle("Confirm product");
    setModal(true);
    setStyleSheet("QDialog { background: white; }");
    auto* v = new QVBoxLayout(this);
    const int screen_h = parent && parent->screen() ? parent->screen()->availableGeometry().height() : 900;
    // Keeps 280 pixels of the screen height for everything but the photo, within 320 to 660: a
    // 768-pixel height gives 488, a 1080-pixel one is capped at 660.
    const int side = std::max(320, std::min(660, screen_h - 280));
    auto* pic = new QLabel(this);
    pic->setAlignment(Qt::AlignCenter);
    pic->setPixmap(QPixmap::fromImage(photo.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    v->addWidget(pic);
    auto* n = label(this, name, 17, true);
    n->setAlignment(Qt::AlignCenter);
    n->setWordWrap(true);
    v->addWidget(n);
    auto* amount = label(this, qmoney(price), 16, true, "#0F6E56");
    amount->setAlignment(Qt::AlignCenter);
    v->addWidget(amount);
    auto* row = new QHBoxLayout;
    auto* yes = primary_button(this, "✓  Correct item (Enter)");
    yes->setObjectName("confirm_yes");
    // Enter presses the default button; Esc needs no wiring because QDialog itself rejects on it.
    yes->setDefault(true);
    auto* no = new QPushButton("✗  Wrong item (Esc)", this);
    no->setObjectName("confirm_no");
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(yes);
    row->addWidget(no);
    v->addLayout(row);
    // The size must be settled first, because the placement below reads width() and height()
    // before the window is shown.
    adjustSize();
    const QRect at = main.geometry();
    // Lines up the point a third down the dialog with the point a third down `main`: heights of
    // 900 and 600 give an offset of 300 - 200 = 100.
    move(at.x() + (at.width() - width()) / 2, at.y() + at.height() / 3 - height() / 3);
}

}  // namespace tarvelo::ui
