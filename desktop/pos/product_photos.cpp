/*
 * Keeps two caches by product id, the decoded bytes and the scaled pixmap; thumbnail() fills its
 * own from bytes().
 */
#include "pos/product_photos.h"

#include <QImage>

#include "foundation/db.h"

namespace tarvelo::ui {

const QByteArray& ProductPhotos::bytes(std::int64_t product_id) {
    auto it = m_bytes.find(product_id);
    if (it != m_bytes.end())
        return it->second;
    QByteArray stored;
    // Counted before the query, so a read that fails counts too.
    ++m_reads;
    try {
        if (auto r = q1("SELECT photo_b64 FROM products WHERE id = ?", {product_id}))
            stored = QByteArray::fromBase64(QByteArray::fromStdString(r->text("photo_b64")));
    } catch (...) {
        // A photo that cannot be read is no photo: selling goes on without it.
    }
    // An empty result is cached as well, so the product is not queried again. Map references stay
    // valid when later entries are added.
    return m_bytes.emplace(product_id, stored).first->second;
}

// Cached by product id alone: the first `box` asked for a product fixes its size.
const QPixmap& ProductPhotos::thumbnail(std::int64_t product_id, int box) {
    auto it = m_thumbs.find(product_id);
    if (it != m_thumbs.end())
        return it->second;
    QPixmap thumb;
    const QByteArray& stored = bytes(product_id);
    QImage image;
    if (!stored.isEmpty() && image.loadFromData(stored))
        thumb = QPixmap::fromImage(image.scaled(box, box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return m_thumbs.emplace(product_id, thumb).first->second;
}

}  // namespace tarvelo::ui
