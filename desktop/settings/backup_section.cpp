/*
 * Offers backup, restore, erase, update check and device tests as buttons on one settings page.
 * File backup and restore run directly in the click handler, while cloud calls, the update check
 * and the printer test run in the background and report back through a callback. Those slow
 * actions disable their own button and show a status text until the answer comes. On a client
 * till, the local backup, restore and erase are refused before anything else happens. Both kinds
 * of restore end in a sign-out, because the data under the session has been replaced.
 */
#include "settings/backup_section.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "app/app.h"
#include "app/background.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "foundation/routing.h"
#include "foundation/settings.h"
#include "maintenance/backup.h"
#include "printing/print_actions.h"
#include "printing/printer_test.h"
#include "settings/erase_dialog.h"
#include "settings/online_services.h"
#include "settings/scanner_test_dialog.h"

namespace tarvelo::ui {

namespace {

constexpr const char* ORANGE = "#b26a00";

QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// The stretch at the end keeps the buttons at their natural width on the left.
QHBoxLayout* row_of(std::initializer_list<QWidget*> widgets) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (auto* w : widgets)
        row->addWidget(w);
    row->addStretch(1);
    return row;
}

}  // namespace

const QString BackupSection::DOWNLOAD_HINT =
    "Get the latest installer from your Tarvelo vendor, then install it over this one - your data stays.";

BackupSection::BackupSection(App* app, QWidget* parent) : QWidget(parent), m_app(app) {
    setObjectName("backup_section");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto* intro = label(this,
                        "Your whole system is one file. Back it up to a flash disk or Drive regularly - that file is "
                        "all you need to restore.",
                        9, false, "#666");
    intro->setWordWrap(true);
    v->addWidget(intro);
    // The value 999 stands for no backup at all and is tested first. From 7 days on the line turns
    // red, and 999 falls under that too. The age is read once, when the page is built, so a backup
    // made later does not change this line.
    const int days = days_since_backup();
    auto* last = label(this,
                       days == 999 ? QString("No backup has been made yet.")
                       : days == 0 ? QString("Last backup: today.")
                                   : QString("Last backup: %1 day(s) ago.").arg(days),
                       9, false, days >= 7 ? RED : "#666");
    last->setObjectName("settings_backup_age");
    v->addWidget(last);

    auto* down = button(this, "settings_backup", "⬇  Download backup");
    auto* restore = button(this, "settings_restore", "♻  Restore from backup");
    auto* erase = button(this, "settings_erase", "🧹  Erase data / start fresh");
    erase->setStyleSheet(QString("QPushButton { color: %1; }").arg(RED));
    v->addLayout(row_of({down, restore, erase}));
    auto* erase_hint = label(this,
                             "“Erase” clears demo/test activity so you can go live. It keeps your settings and "
                             "logins, and makes a safety backup first.",
                             9, false, ORANGE);
    erase_hint->setWordWrap(true);
    v->addWidget(erase_hint);

    // Kept as members, unlike the other buttons, because their handlers disable them while the
    // work runs.
    m_cloud_backup = button(this, "settings_cloud_backup", "☁️  Back up to cloud now");
    m_cloud_restore = button(this, "settings_cloud_restore", "☁️  Restore from cloud");
    m_update = button(this, "settings_check_update", "🔄  Check for updates");
    auto* scanner = button(this, "settings_test_scanner", "🔍  Test barcode scanner");
    m_printer = button(this, "settings_test_printer", "🖨  Test receipt printer");
    // Two rows keep the buttons on a 1024-pixel screen.
    v->addLayout(row_of({m_cloud_backup, m_cloud_restore, m_update}));
    v->addLayout(row_of({scanner, m_printer}));
    m_status = label(this, {}, 9, true, TEAL);
    m_status->setObjectName("backup_status");
    m_status->setWordWrap(true);
    // The line starts hidden, as there is nothing to report until an action is under way.
    m_status->hide();
    v->addWidget(m_status);
    auto* cloud_hint = label(this,
                             "Cloud backup saves your whole system to your online server (set up ‘Online’ below). If "
                             "this device is lost or stolen, restore everything on a new one.",
                             9, false, "#666");
    cloud_hint->setWordWrap(true);
    v->addWidget(cloud_hint);

    connect(down, &QPushButton::clicked, this, &BackupSection::download_backup);
    connect(restore, &QPushButton::clicked, this, &BackupSection::restore_backup);
    connect(erase, &QPushButton::clicked, this, &BackupSection::open_erase);
    connect(m_cloud_backup, &QPushButton::clicked, this, &BackupSection::cloud_backup);
    connect(m_cloud_restore, &QPushButton::clicked, this, &BackupSection::cloud_restore);
    connect(m_update, &QPushButton::clicked, this, &BackupSection::check_update);
    connect(scanner, &QPushButton::clicked, this, &BackupSection::test_scanner);
    connect(m_printer, &QPushButton::clicked, this, &BackupSection::test_printer);
}

// Call it in pairs, with `on` true before the work starts and false first thing in the callback,
// or the button stays disabled. Switching off passes an empty text, so `doing` is ignored then.
void BackupSection::busy(QPushButton* button, const QString& doing, bool on) {
    button->setEnabled(!on);
    show_busy(this, m_status, on ? doing : QString());
}

void BackupSection::download_backup() {
    // Said before the file dialog: a client till has nothing of its own to save.
    if (is_client()) {
        seams().info(this, qs(CLIENT_BACKUP_REFUSAL));
        return;
    }
    // A cancelled dialog gives no path, and the action ends without a message.
    auto path =
        seams().save_file(this, "Download backup", QString::fromStdString(manual_backup_name()), "Database (*.db)");
    if (!path)
        return;
    QString dest = *path;
    // A name typed as "shop" becomes "shop.db", while "shop.DB" is left alone because the check
    // ignores case.
    if (!dest.endsWith(".db", Qt::CaseInsensitive))
        dest += ".db";
    // A failed copy is reported here and returns, so the success message below is shown only for a
    // backup that was written.
    try {
        backup_to(dest.toStdString());
    } catch (const std::exception& e) {
        seams().error(this, QString("The backup was not saved.\n\n%1").arg(e.what()));
        return;
    }
    seams().info(this, "Backup saved:\n" + dest);
}

// Asks for the file first and for consent second, and touches no data before both are given. There
// are three outcomes: an exception with its own explanation, false for a file that is not a
// backup, and true for a completed restore. Only the last one signs the user out.
void BackupSection::restore_backup() {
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
    // Filled in by restore_from with the place where the replaced data was saved; when it stays
    // empty, the message leaves that part out.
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
    // Comes after the message, so the user has read where the old data went before the sign-in
    // screen returns.
    m_app->_sign_out();
}

void BackupSection::open_erase() {
    if (is_client()) {
        seams().info(this, qs(CLIENT_ERASE_REFUSAL));
        return;
    }
    // The dialog is not modal: show() returns at once, and the dialog deletes itself when closed.
    auto* dialog = new EraseDialog(m_app);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

// The service call is looked up at each click. When none is installed, the user is pointed to the
// file backup and nothing starts.
void BackupSection::cloud_backup() {
    auto call = online_services().cloud_backup;
    if (!call) {
        seams().info(this,
                     "Cloud backup isn't available in this version of Tarvelo yet. Use “⬇  Download backup” "
                     "to keep a copy on a flash disk.");
        return;
    }
    busy(m_cloud_backup, "Backing up to the cloud…", true);
    run_in_background<std::pair<bool, std::string>>(this, call, [this](const auto& result) {
        busy(m_cloud_backup, {}, false);
        // Three cases meet here: success and a reported failure both show the service's own text,
        // and an empty result, which carries no text, gets the general message.
        if (result && result->first)
            seams().info(this, qs(result->second));
        else
            seams().warn(this, result ? qs(result->second) : QString("The cloud backup failed."));
    });
}

// Follows the same path as the cloud backup, with a question before the work starts and a sign-out
// after it succeeds. The availability check comes first, so nobody confirms a restore that cannot
// run.
void BackupSection::cloud_restore() {
    auto call = online_services().cloud_restore;
    if (!call) {
        seams().info(this, "Restoring from the cloud isn't available in this version of Tarvelo yet.");
        return;
    }
    if (!seams().ask_yes_no(this,
                            "Restore the latest CLOUD backup?\n\nThis replaces everything on this device with "
                            "the last version saved online. A safety copy of the current data is made first. "
                            "Continue?"))
        return;
    busy(m_cloud_restore, "Restoring from the cloud…", true);
    // The callback signs out through this copy, so after the message has been closed it no longer
    // reads a member of the section.
    App* app = m_app;
    run_in_background<std::pair<bool, std::string>>(this, call, [this, app](const auto& result) {
        // The button comes back before any message is shown, so it is usable again whatever the
        // outcome.
        busy(m_cloud_restore, {}, false);
        if (result && result->first) {
            seams().info(this, qs(result->second));
            app->_sign_out();
        } else {
            seams().warn(this, result ? qs(result->second) : QString("The cloud restore failed."));
        }
    });
}

void BackupSection::check_update() {
    auto call = online_services().check_update;
    if (!call) {
        seams().info(this,
                     "Checking for updates isn't available in this version of Tarvelo yet - it comes with "
                     "Tarvelo Online. Ask your vendor whether a newer version is out.");
        return;
    }
    busy(m_update, "Checking for updates…", true);
    run_in_background<UpdateInfo>(this, call, [this](const std::optional<UpdateInfo>& info) {
        busy(m_update, {}, false);
        // A missing answer and an answer without a latest version are both treated as a failed
        // check, so neither is mistaken for being up to date.
        if (!info || info->latest.empty()) {
            seams().warn(this, "Couldn't check right now - no internet, or the server is unreachable.");
            return;
        }
        // All three texts go into one arg() call, which replaces the markers in a single pass.
        // Release notes that happen to contain "%3" are therefore left as they are; chained calls
        // would fill it in.
        if (info->newer)
            seams().info(this, QString("A newer version is available: v%1\n\n%2\n\n%3")
                                   .arg(qs(info->latest), qs(info->notes), DOWNLOAD_HINT));
        else
            seams().info(this, QString("You're up to date (v%1).").arg(qs(info->current)));
    });
}

// Opens its own window beside the settings page, brings it to the front and gives it the focus, as
// a scanner types into the active window like a keyboard.
void BackupSection::test_scanner() {
    auto* dialog = new ScannerTestDialog(m_app);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// Uses the stored setting, not a choice still unsaved on the page, which is why the message asks
// for Save first. A name made only of spaces counts as none.
void BackupSection::test_printer() {
    const QString printer = qs(get_setting("receipt_printer", ""));
    if (printer.trimmed().isEmpty()) {
        seams().info(this, "Pick your receipt printer above and Save first.");
        return;
    }
    busy(m_printer, "Sending a test page to " + printer + "…", true);
    // The section is the context, so the callback is dropped if the page is gone by the time the
    // printer answers, and `this` is not used after its end. The info text names the printer on
    // success and gives the reason on failure.
    _print_text_async(this, qs(printer_test_text()), printer, 1, [this](const PrintResult& r) {
        busy(m_printer, {}, false);
        if (r.ok)
            seams().info(this, QString("🧾 Sent to %1.").arg(qs(r.info)));
        else
            seams().warn(this, "Couldn't print: " + qs(r.info));
    });
}

}  // namespace tarvelo::ui
