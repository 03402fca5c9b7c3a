/*
 * Stacks the multi-till, cloud account and owner dashboard boxes in one column. The boxes work on
 * their own except for one link: when the cloud account changes, the dashboard box reloads its
 * stored settings.
 */
#include "settings/network_section.h"

#include <QFrame>
#include <QVBoxLayout>

#include "settings/cloud_box.h"
#include "settings/multi_till_box.h"
#include "settings/online_box.h"

namespace tarvelo::ui {

NetworkSection::NetworkSection(App* app, QWidget* parent) : QWidget(parent), m_app(app) {
    setObjectName("net_section");
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
    add(new MultiTillBox(this));
    auto* cloud = new CloudBox(this);
    auto* online = new OnlineBox(this);
    add(cloud);
    add(online);
    connect(cloud, &CloudBox::account_changed, online, &OnlineBox::reload);
}

void NetworkSection::add(QWidget* subsection) {
    // Tests the count before raising it, so the first subsection gets no rule above it; three
    // subsections get two rules.
    if (m_count++ > 0) {
        auto* rule = new QFrame(this);
        rule->setFixedHeight(1);
        rule->setStyleSheet("background: #D9E4E8;");
        m_layout->addWidget(rule);
    }
    m_layout->addWidget(subsection);
}

}  // namespace tarvelo::ui
