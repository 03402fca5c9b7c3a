#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <functional>
#include <optional>

class QThreadPool;

namespace tarvelo::ui {

// The workers that talk to other machines (a main till, the online services), so that a peer that never
// answers holds a worker, never the window. Printing has its own single worker, to keep jobs in order.
QThreadPool& background_pool();

// Starts work on a background worker.
void start_in_background(std::function<void()> work);

// Waits until every background job has finished and its result has been delivered (tests).
void wait_for_background_jobs();

// Runs job on a background worker; done then runs on the event thread with its result, or with nothing when
// the job threw. When `context` is gone by then nobody is waiting, and done is dropped.
template <typename T>
void run_in_background(QObject* context, std::function<T()> job, std::function<void(const std::optional<T>&)> done) {
    QPointer<QObject> ctx(context);
    start_in_background([ctx, job = std::move(job), done = std::move(done)] {
        std::optional<T> result;
        try {
            result = job();
        } catch (...) {
            result.reset();
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [ctx, done, result] {
                if (ctx && done)
                    done(result);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace tarvelo::ui
