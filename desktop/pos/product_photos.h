#pragma once

#include <QByteArray>
#include <QPixmap>
#include <cstdint>
#include <map>

namespace tarvelo::ui {

// The products' photos for the life of one selling screen. Each is read from the database the first time it is
// wanted, one product at a time, so a client till never fetches every photo of the catalogue.
class ProductPhotos {
public:
    // The photo as stored; empty when the product has none or it cannot be read.
    const QByteArray& bytes(std::int64_t product_id);
    // The photo scaled to fit a square of `box` pixels; a null pixmap when there is no readable photo.
    const QPixmap& thumbnail(std::int64_t product_id, int box);
    // How many photos were read from the database.
    int reads() const { return m_reads; }

private:
    std::map<std::int64_t, QByteArray> m_bytes;
    std::map<std::int64_t, QPixmap> m_thumbs;
    int m_reads = 0;
};

}  // namespace tarvelo::ui
