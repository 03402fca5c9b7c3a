/*
 * Opens, writes and flushes in turn, stopping at the first failure, then checks once more for an
 * error raised by closing.
 */
#include "app/write_file.h"

#include <QFile>

namespace tarvelo::ui {

QString _write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        return f.errorString();
    f.close();
    return f.error() == QFileDevice::NoError ? QString() : f.errorString();
}

}  // namespace tarvelo::ui
