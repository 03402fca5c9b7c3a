/*
 * Wraps event delivery so that an exception thrown by a handler becomes an error message and the
 * event counts as not handled, while the event loop keeps running.
 */
#include "app/safe_application.h"

#include <exception>

#include "app/seams.h"

namespace tarvelo::ui {

SafeApplication::SafeApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool SafeApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        seams().error(activeWindow(), QString::fromUtf8(e.what()));
    } catch (...) {
        seams().error(activeWindow(), "Something went wrong; what you were doing was not finished.");
    }
    return false;
}

}  // namespace tarvelo::ui
