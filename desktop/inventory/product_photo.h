#pragma once

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <optional>

class QWidget;

namespace tarvelo::ui {

// Product photos are stored as Base64 JPEG text in the products table; these bounds keep a till's database
// small however large the camera's picture was.
inline constexpr int PHOTO_MAX_SIDE = 800;
inline constexpr int PHOTO_JPEG_QUALITY = 82;
inline constexpr int THUMB_SIDE = 88;

// True when this build can read pictures and write JPEG; without it the forms show no photo fields.
bool image_support();

// The picture as stored: flattened onto white (no transparency in JPEG), shrunk to fit 800 x 800 keeping its
// proportions (never enlarged), JPEG at quality 82, Base64. Empty for a null image.
QString photo_b64_from_image(const QImage& image);

// "📷 Choose…": asks for a picture file and returns it as stored text; nothing when cancelled or when the
// file cannot be read (after the warning "Could not read that image:\n%s").
std::optional<QString> _pick_photo(QWidget* parent);

// The stored photo shrunk to fit a side x side box for display; a null pixmap for empty or unreadable data.
QPixmap _photo_thumb(const QString& b64, int side = THUMB_SIDE);

// Puts the thumbnail of a stored photo in the label, or "No photo" when there is none to show.
void show_photo_thumb(QLabel* label, const std::optional<QString>& b64);

}  // namespace tarvelo::ui
