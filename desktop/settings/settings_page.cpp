#include "settings/settings_page.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "app/app.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "foundation/routing.h"
#include "maintenance/backup.h"
#include "settings/erase_dialog.h"

namespace tarvelo::ui {

SettingsPage::SettingsPage(App* app) : m_app(app) {
    setObjectName("page_settings");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 16, 24, 12);
    v->setSpacing(8);
    v->addWidget(_header(this, "⚙️  Settings"));
    v->addWidget(_sect(this, "Backup, restore & updates"));
    const int days = days_since_backup();
    auto* last = label(this,
                       days == 999 ? QString("No backup has been made yet.")
                       : days == 0 ? QString("Last backup: today.")
                                   : QString("Last backup: %1 day(s) ago.").arg(days),
                       9, false, days >= 7 ? RED : "#666");
    last->setObjectName("settings_backup_age");
    v->addWidget(last);
    auto* row = new QHBoxLayout;
    auto* down = new QPushButton("⬇  Download backup", this);
    down->setObjectName("settings_backup");
    auto* restore = new QPushButton("♻  Restore from backup", this);
    restore->setObjectName("settings_restore");
    auto* erase = new QPushButton("🧹  Erase data / start fresh", this);
    erase->setObjectName("settings_erase");
    erase->setStyleSheet(QString("QPushButton { color: %1; }").arg(RED));
    row->addWidget(down);
    row->addWidget(restore);
    row->addWidget(erase);
    row->addStretch(1);
    v->addLayout(row);
    v->addStretch(1);
    connect(down, &QPushButton::clicked, this, &SettingsPage::download_backup);
    connect(restore, &QPushButton::clicked, this, &SettingsPage::restore_backup);
    connect(erase, &QPushButton::clicked, this, &SettingsPage::open_erase);
}

void SettingsPage::download_backup() {
    // Said before the file dialog: a client till has nothing of its own to save.
    if (is_client()) {
        seams().info(this, qs(CLIENT_BACKUP_REFUSAL));
        return;
    }
    auto path =
        seams().save_file(this, "Download backup", QString::fromStdString(manual_backup_name()), "Database (*.db)");
    if (!path)
        return;
    QString dest = *path;
    if (!dest.endsWith(".db", Qt::CaseInsensitive))
        dest += ".db";
    try {
        backup_to(dest.toStdString());
    } catch (const std::exception& e) {
        seams().error(this, QString("The backup was not saved.\n\n%1").arg(e.what()));
        return;
    }
    seams().info(this, "Backup saved:\n" + dest);
}

void SettingsPage::restore_backup() {
    if (is_client()) {
        seams().info(this, qs(CLIENT_RESTORE_REFUSAL));
        return;
    }
    auto path = seams().open_file(this, "Restore from backup", "Database (*.db)");
    if (!path)
        return;
    if (!seams().ask_yes_no(this, "This REPLACES all current data with the backup. Continue?"))
        return;
    bool restored = false;
    std::filesystem::path safety;
    try {
        restored = restore_from(path->toStdString(), &safety);
    } catch (const std::exception& e) {
        // The text says whether anything changed and where the replaced data is kept.
        seams().error(this, qs(e.what()));
        return;
    }
    if (!restored) {
        seams().error(this, "That file is not a valid Tarvelo backup. Nothing changed.");
        return;
    }
    QString said = "Data restored. The app will return to sign-in.";
    if (!safety.empty())
        said += "\n\nThe replaced data was saved first:\n" + qs(safety.string());
    seams().info(this, said);
    m_app->_sign_out();
}

void SettingsPage::open_erase() {
    if (is_client()) {
        seams().info(this, qs(CLIENT_ERASE_REFUSAL));
        return;
    }
    auto* dialog = new EraseDialog(m_app);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

}  // namespace tarvelo::ui
