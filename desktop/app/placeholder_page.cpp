/*
 * Fills a page with just a header; the stretch below takes the remaining height and keeps the
 * title at the top.
 */
#include "app/placeholder_page.h"

#include <QVBoxLayout>

#include "app/builders.h"

namespace tarvelo::ui {

PlaceholderPage::PlaceholderPage(const QString& title, QWidget* parent) : QWidget(parent) {
    setObjectName("placeholder_page");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 18, 24, 18);
    v->addWidget(_header(this, title));
    v->addStretch(1);
}

}  // namespace tarvelo::ui
