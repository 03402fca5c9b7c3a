#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <filesystem>
#include <functional>

#include "inventory/product_import.h"

#include <QProgressDialog>
class QThread;

namespace tarvelo::ui {

// A path typed or chosen in the window, read as UTF-8 on every platform.
std::filesystem::path fs_path(const QString& path);

// One product import running off the event thread, with a progress window whose Cancel stops it after the
// rows already stored. The run belongs to the main window, so it outlives the page that started it; closing
// the window stops it and waits for the rows in hand to be committed.
class ProductImportRun : public QObject {
    Q_OBJECT
public:
    // Starts at once; `done` runs on the event thread with the result, unless the window went first.
    static ProductImportRun* start(QWidget* window, const QString& path, bool restock,
                                   std::function<void(const ImportResult&)> done);
    ~ProductImportRun() override;

    QProgressDialog* progress() const { return m_progress; }
    // Blocks until the import's thread has stored its rows; its progress and its end are then waiting, together,
    // in the window's event queue.
    void wait_for_rows();

private:
    ProductImportRun(QWidget* window);
    void show_progress(std::size_t done, std::size_t total);
    void finish();

    QThread* m_thread = nullptr;
    QPointer<QProgressDialog> m_progress;
    std::atomic<bool> m_cancel{false};
    // A modal progress window runs the event loop inside its own setValue: the end of the import may arrive
    // there. It waits until no update of the window is on the stack, so the window is never deleted under one.
    int m_updating = 0;
    bool m_finish_waiting = false;
    bool m_finished = false;
    ImportResult m_result;
    std::function<void(const ImportResult&)> m_done;
};

}  // namespace tarvelo::ui
