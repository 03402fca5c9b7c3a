#include "pos/debtors_tab.h"

#include <QWidget>

// Placeholder until the debtors tab lands: the point-of-sale notebook builds against it.
namespace tarvelo::ui {

QString debtors_tab_title() {
    return QString::fromUtf8("  📒 Debtors  ");
}

QWidget* build_debtors_tab(App&, QWidget* parent) {
    return new QWidget(parent);
}

}  // namespace tarvelo::ui
