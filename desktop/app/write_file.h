#pragma once

#include <QByteArray>
#include <QString>

namespace tarvelo::ui {

// Writes the bytes over the file at path. Empty when every byte reached the disk, else why not: a full disk
// shows only when the buffered bytes are flushed, so that is checked too.
QString _write_file(const QString& path, const QByteArray& bytes);

}  // namespace tarvelo::ui
