/*
 * Builds the settings page as a column of collapsible sections inside a scroll area, and keeps the
 * state that must outlast the page in App: settings_open for the sections, settings_scroll for the
 * position. The constructor reads both, and its signal handlers write them back as the user works.
 * show_section() finds a section by the object name made from its key, opens it and scrolls to it.
 */
#include "settings/settings_page.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/app.h"
#include "app/builders.h"
#include "app/theme.h"
#include "settings/account_section.h"
#include "settings/backup_section.h"
#include "settings/business_section.h"
#include "settings/collapsible_section.h"
#include "settings/features_section.h"
#include "settings/network_section.h"

namespace tarvelo::ui {

namespace {

// Gives the section classes one common function signature, so that add_section() can take any of
// them as a plain function pointer.
template <typename Section>
QWidget* build(App* app, QWidget* parent) {
    return new Section(app, parent);
}

}  // namespace

bool SettingsPage::open_by_default(const QString& key) {
    return key == "biz";
}

SettingsPage::SettingsPage(App* app) : m_app(app) {
    setObjectName("page_settings");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 16, 12, 8);
    v->setSpacing(8);
    v->addWidget(_header(this, "⚙️  Settings"));
    // The page is the administrator's; a page opened for anyone else shows nothing it could change.
    if (!app->user || app->user->role != "Admin") {
        auto* only = label(this, "Settings are for administrators. Ask an Admin to sign in.", 11, false, INK);
        only->setObjectName("settings_admin_only");
        v->addWidget(only);
        v->addStretch(1);
        // Leaves m_inner null, which section() tests for; show_section() then does nothing on this
        // page.
        return;
    }
    m_inner = _scrollable(this);
    // A scroll area's content is a child of its viewport, and the viewport a child of the area,
    // hence two steps up.
    m_area = qobject_cast<QScrollArea*>(m_inner->parentWidget()->parentWidget());
    v->addWidget(m_area, 1);
    auto* lay = new QVBoxLayout(m_inner);
    lay->setContentsMargins(0, 0, 12, 12);
    lay->setSpacing(6);

    add_section("biz", "🏪  Business, taxes & printers", &build<BusinessSection>);
    add_section("feat", "🧩  Features & display", &build<FeaturesSection>);
    add_section("backup", "💾  Backup, restore & updates", &build<BackupSection>);
    add_section("net", "🌐  Network & cloud", &build<NetworkSection>);
    add_section("acct", "🔐  Account", &build<AccountSection>);
    lay->addStretch(1);

    // Back where the page was before a redraw, once the page has its height.
    QScrollBar* bar = m_area->verticalScrollBar();
    m_restore = app->settings_scroll;
    // The range grows as the page is laid out. With a saved position of 800, a maximum of 300 is
    // passed over and a maximum of 1200 restores it. Until then m_restore stays set, which stops
    // the handler below from saving passing positions over the wanted one.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        if (m_restore && max >= *m_restore) {
            bar->setValue(*m_restore);
            m_restore.reset();
        }
    });
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_restore)
            m_app->settings_scroll = value;
    });
}

CollapsibleSection* SettingsPage::add_section(const QString& key, const QString& title,
                                              QWidget* (*build_body)(App*, QWidget*)) {
    // Looked up with find(), so a section the user has not touched gets no entry and keeps
    // following the default.
    auto it = m_app->settings_open.find(key);
    const bool open = it == m_app->settings_open.end() ? open_by_default(key) : it->second;
    auto* s = new CollapsibleSection(key, title, open, m_inner);
    s->body_layout()->addWidget(build_body(m_app, s->body()));
    connect(s, &CollapsibleSection::toggled, this,
            [this](const QString& k, bool now) { m_app->settings_open[k] = now; });
    m_inner->layout()->addWidget(s);
    return s;
}

CollapsibleSection* SettingsPage::section(const QString& key) const {
    return m_inner ? m_inner->findChild<CollapsibleSection*>("settings_" + key) : nullptr;
}

void SettingsPage::show_section(const QString& key) {
    auto* s = section(key);
    if (!s)
        return;
    s->set_open(true);
    m_app->settings_open[key] = true;
    // A restore still waiting would otherwise pull the page back to its old position at a later
    // range change.
    m_restore.reset();
    // The section's place is known once the page is laid out.
    QTimer::singleShot(0, this, [this, s] {
        // Forces the pending layout now, because y() is the section's offset within the scrolled
        // content only once that is done.
        m_inner->layout()->activate();
        m_area->verticalScrollBar()->setValue(s->y());
    });
}

}  // namespace tarvelo::ui
