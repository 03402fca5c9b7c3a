#include "app/open_document.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace tarvelo::ui {

std::function<bool(const QString& path)>& open_in_browser() {
    // The system's own handler for file addresses (the browser for .html); a path is passed as an address,
    // so no character in it is ever read by a shell.
    static std::function<bool(const QString&)> open = [](const QString& path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    };
    return open;
}

}  // namespace tarvelo::ui
