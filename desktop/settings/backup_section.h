#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace tarvelo::ui {

class App;

// "💾  Backup, restore & updates": the database copy on a disk and online, erasing, the update check and the
// tests of the barcode scanner and the receipt printer.
class BackupSection : public QWidget {
    Q_OBJECT
public:
    BackupSection(App* app, QWidget* parent);
    void download_backup();
    void restore_backup();
    void open_erase();
    void cloud_backup();
    void cloud_restore();
    void check_update();
    void test_scanner();
    void test_printer();

    // Where the update message sends the owner for the installer.
    static const QString DOWNLOAD_HINT;

private:
    // While an online call or a print runs: its button held, a busy line and a busy pointer over the section.
    void busy(QPushButton* button, const QString& doing, bool on);

    App* m_app;
    QLabel* m_status;
    QPushButton* m_cloud_backup;
    QPushButton* m_cloud_restore;
    QPushButton* m_update;
    QPushButton* m_printer;
};

}  // namespace tarvelo::ui
