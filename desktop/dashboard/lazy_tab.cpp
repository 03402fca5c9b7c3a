/*
 * Runs the stored builder once, on first show or an explicit build call, and puts the result in a
 * margin-free layout.
 */
#include "dashboard/lazy_tab.h"

#include <QVBoxLayout>

namespace tarvelo::ui {

LazyTab::LazyTab(QWidget* parent, std::function<QWidget*(QWidget*)> build)
    : QWidget(parent), m_build(std::move(build)) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
}

void LazyTab::build() {
    if (m_built)
        return;
    // Set before the builder runs, so a show event arriving meanwhile cannot build the contents
    // twice.
    m_built = true;
    layout()->addWidget(m_build(this));
}

void LazyTab::showEvent(QShowEvent* e) {
    build();
    QWidget::showEvent(e);
}

}  // namespace tarvelo::ui
