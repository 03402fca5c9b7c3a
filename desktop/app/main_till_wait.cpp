#include "app/main_till_wait.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "app/builders.h"
#include "app/theme.h"

namespace tarvelo::ui {

namespace {

// What the call leaves behind for the window; shared, since a cancelled call outlives the wait.
struct Outcome {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::optional<Json> answer;
    std::exception_ptr error;
};

QDialog* waiting_window(bool* cancelled) {
    auto* dlg = new QDialog(QApplication::activeWindow());
    dlg->setObjectName("main_till_wait");
    dlg->setWindowTitle(APP_TITLE);
    dlg->setModal(true);
    auto* v = new QVBoxLayout(dlg);
    v->setContentsMargins(20, 16, 20, 16);
    v->setSpacing(10);
    auto* text = label(dlg, "⏳  Waiting for the main till…", 11, true, DARK);
    text->setObjectName("main_till_wait_text");
    v->addWidget(text);
    v->addWidget(label(dlg, "It has not answered yet. Cancel to go back to what you were doing.", 10, false, "#555"));
    auto* cancel = new QPushButton("Cancel", dlg);
    cancel->setObjectName("main_till_cancel");
    QObject::connect(cancel, &QPushButton::clicked, dlg, [cancelled] { *cancelled = true; });
    // Escape or closing the window is a Cancel too.
    QObject::connect(dlg, &QDialog::rejected, dlg, [cancelled] { *cancelled = true; });
    v->addWidget(cancel, 0, Qt::AlignRight);
    return dlg;
}

}  // namespace

QString& startup_ping_words() {
    static QString words;
    return words;
}

int& main_till_wait_delay_ms() {
    static int delay = 400;
    return delay;
}

std::optional<Json> wait_for_main_till(std::function<Json()> run) {
    if (!qApp || QThread::currentThread() != qApp->thread())
        return run();
    auto outcome = std::make_shared<Outcome>();
    std::thread([outcome, run = std::move(run)] {
        std::optional<Json> answer;
        std::exception_ptr error;
        try {
            answer = run();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(outcome->mutex);
        outcome->answer = std::move(answer);
        outcome->error = error;
        outcome->done = true;
        outcome->finished.notify_all();
    }).detach();

    auto finished = [&outcome] {
        std::lock_guard lock(outcome->mutex);
        return outcome->done;
    };
    // Most answers come within milliseconds: they are waited for without running the window's events, so nothing
    // else starts while a screen is half built. Only a main till that keeps the till waiting gets the waiting window,
    // and with it the window's events (the window is modal: the person's keys and clicks go to Cancel only).
    {
        std::unique_lock lock(outcome->mutex);
        outcome->finished.wait_for(lock, std::chrono::milliseconds(main_till_wait_delay_ms()),
                                   [&outcome] { return outcome->done; });
    }
    bool cancelled = false;
    QPointer<QDialog> dlg;
    if (!finished()) {
        dlg = waiting_window(&cancelled);
        dlg->show();
    }
    QEventLoop loop;
    while (!finished() && !cancelled) {
        loop.processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    delete dlg.data();  // not inside one of its own signals: those have returned by now
    if (cancelled && !finished())
        return std::nullopt;
    std::lock_guard lock(outcome->mutex);
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    return std::move(outcome->answer);
}

void install_main_till_wait() {
    set_call_waiter([](std::function<Json()> run) { return wait_for_main_till(std::move(run)); });
}

}  // namespace tarvelo::ui
