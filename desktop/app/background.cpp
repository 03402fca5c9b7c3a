/*
 * Keeps one pool of four threads, owned by the application object; waiting drains the pool first,
 * then delivers the results that finished workers have queued for the event thread.
 */
#include "app/background.h"

#include <QThreadPool>

namespace tarvelo::ui {

QThreadPool& background_pool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(4);
        return p;
    }();
    return *pool;
}

void start_in_background(std::function<void()> work) {
    background_pool().start(std::move(work));
}

void wait_for_background_jobs() {
    background_pool().waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

}  // namespace tarvelo::ui
