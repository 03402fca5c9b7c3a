/*
 * Turns pictures into the text a product record stores, and that text back into thumbnails for a
 * label. On the way in, a chosen file is read, turned upright and passed to the encoder; on the
 * way out, stored text is decoded, shrunk and shown. Failures come back as empty values, so a
 * caller tests for those.
 */
#include "inventory/product_photo.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include "app/seams.h"

namespace tarvelo::ui {

bool image_support() {
    // Worked out on the first call and kept, so later calls do not list the formats again.
    static const bool ok = QImageWriter::supportedImageFormats().contains("jpeg") &&
                           QImageReader::supportedImageFormats().contains("jpeg");
    return ok;
}

QString photo_b64_from_image(const QImage& image) {
    if (image.isNull())
        return {};
    QImage rgb(image.size(), QImage::Format_RGB888);
    rgb.fill(Qt::white);
    {
        // The painter's own scope ends its work on the image before the image is scaled and
        // reassigned below.
        QPainter painter(&rgb);
        painter.drawImage(0, 0, image);
    }
    // A 4000 x 3000 picture becomes 800 x 600, while a 640 x 480 one passes through unchanged.
    if (rgb.width() > PHOTO_MAX_SIDE || rgb.height() > PHOTO_MAX_SIDE)
        rgb = rgb.scaled(PHOTO_MAX_SIDE, PHOTO_MAX_SIDE, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(PHOTO_JPEG_QUALITY);
    if (!writer.write(rgb))
        return {};
    return QString::fromLatin1(bytes.toBase64());
}

std::optional<QString> _pick_photo(QWidget* parent) {
    const auto path = seams().open_file(parent, "Choose a product photo",
                                        "Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp);;All files (*)");
    if (!path)
        return std::nullopt;
    QImageReader reader(*path);
    // Phone pictures carry their rotation as a tag; the stored photo should stand the right way up.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        seams().warn(parent, "Could not read that image:\n" + reader.errorString());
        return std::nullopt;
    }
    const QString b64 = photo_b64_from_image(image);
    // A null image was turned away above, so empty text here means that writing the JPEG failed.
    if (b64.isEmpty()) {
        seams().warn(parent, "Could not read that image:\nit could not be saved as JPEG.");
        return std::nullopt;
    }
    return b64;
}

QPixmap _photo_thumb(const QString& b64, int side) {
    if (b64.trimmed().isEmpty())
        return {};
    QImage image;
    if (!image.loadFromData(QByteArray::fromBase64(b64.toLatin1())))
        return {};
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return QPixmap::fromImage(image);
}

void show_photo_thumb(QLabel* label, const std::optional<QString>& b64) {
    if (!label)
        return;
    const QPixmap thumb = b64 ? _photo_thumb(*b64) : QPixmap();
    // A missing value, blank text and data that does not decode all end as a null pixmap, so one
    // test covers them.
    if (thumb.isNull()) {
        label->setPixmap({});
        label->setText("No photo");
    } else {
        label->setText({});
        label->setPixmap(thumb);
    }
}

}  // namespace tarvelo::ui
