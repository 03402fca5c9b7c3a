/*
 * Runs a product import on its own thread and carries its progress and result back to the window's
 * thread. The worker reports through queued calls to show_progress, and the thread's finished
 * signal leads to finish, which closes the progress window, hands over the result and disposes of
 * the run. Cancel only sets an atomic flag that the worker looks at after each report. If the run
 * is destroyed first, its destructor stops the worker and the callback is not called.
 */
#include "inventory/product_import_run.h"

#include <QProgressDialog>
#include <QThread>

#include "app/theme.h"
#include "foundation/errors.h"

namespace tarvelo::ui {

std::filesystem::path fs_path(const QString& path) {
    const QByteArray utf8 = path.toUtf8();
    // A u8string tells the path that its bytes are UTF-8; a plain char string would be read in the
    // platform's narrow encoding, which on Windows need not be UTF-8.
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8.constData()), static_cast<std::size_t>(utf8.size())));
}

ProductImportRun::ProductImportRun(QWidget* window) : QObject(window) {}

ProductImportRun* ProductImportRun::start(QWidget* window, const QString& path, bool restock,
                                          std::function<void(const ImportResult&)> done) {
    auto* run = new ProductImportRun(window);
    run->m_done = std::move(done);

    // The range 0 to 0 shows a busy bar until the first report brings a total.
    auto* dlg = new QProgressDialog("Importing products…", "Cancel", 0, 0, window);
    dlg->setObjectName("import_progress");
    dlg->setWindowTitle(APP_TITLE);
    dlg->setWindowModality(Qt::ApplicationModal);
    dlg->setMinimumDuration(0);
    // Reaching the maximum must not hide or reset the window; finish closes it.
    dlg->setAutoClose(false);
    dlg->setAutoReset(false);
    dlg->setMinimumWidth(380);
    run->m_progress = dlg;
    connect(dlg, &QProgressDialog::canceled, run, [run] {
        run->m_cancel = true;
        if (run->m_progress)
            run->m_progress->setLabelText("Stopping after the rows in hand…");
    });

    const std::filesystem::path file = fs_path(path);
    run->m_thread = QThread::create([run, file, restock] {
        run->m_result = import_products_from_csv(file, restock, [run](std::size_t rows, std::size_t total) {
            // Runs on the import's thread: the window is told through its own event loop.
            QMetaObject::invokeMethod(
                run, [run, rows, total] { run->show_progress(rows, total); }, Qt::QueuedConnection);
            if (run->m_cancel)
                throw UserError("Import cancelled - the products imported before it stopped are kept.");
        });
    });
    connect(run->m_thread, &QThread::finished, run, &ProductImportRun::finish);
    dlg->show();
    run->m_thread->start();
    return run;
}

void ProductImportRun::wait_for_rows() {
    if (m_thread)
        m_thread->wait();
}

void ProductImportRun::show_progress(std::size_t done, std::size_t total) {
    if (!m_progress || m_cancel || m_finished)
        return;
    QPointer<QProgressDialog> dlg = m_progress;
    ++m_updating;
    // A maximum of 0 would turn the bar back into a busy one, so an empty file counts as 1.
    dlg->setMaximum(static_cast<int>(std::max<std::size_t>(total, 1)));
    if (dlg)
        dlg->setValue(static_cast<int>(done));
    if (dlg)
        dlg->setLabelText(QString("Importing products… %1 of %2 rows").arg(done).arg(total));
    --m_updating;
    if (m_updating == 0 && m_finish_waiting) {
        m_finish_waiting = false;
        QMetaObject::invokeMethod(this, &ProductImportRun::finish, Qt::QueuedConnection);
    }
}

void ProductImportRun::finish() {
    if (m_finished)
        return;
    if (m_updating > 0) {
        m_finish_waiting = true;
        return;
    }
    m_finished = true;
    m_thread->wait();
    if (m_progress) {
        m_progress->close();
        m_progress->deleteLater();
    }
    m_progress = nullptr;
    // Callback and result move into locals, so nothing of this object is needed once the callback
    // runs.
    auto done = std::move(m_done);
    const ImportResult result = std::move(m_result);
    deleteLater();
    if (done)
        done(result);
}

ProductImportRun::~ProductImportRun() {
    if (m_thread) {
        // The worker uses this object's members, so it must have ended before they go.
        m_cancel = true;
        m_thread->wait();
        delete m_thread;
    }
}

}  // namespace tarvelo::ui
