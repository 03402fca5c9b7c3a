/*
 * Paints a product's code from bars that are worked out once, when the code is set, and not at
 * each repaint. set_code and clear_code only change the state and request an update; paintEvent
 * then chooses between plain white, the hint, EAN-13 and the scaled bars.
 */
#include "inventory/barcode_preview.h"

#include <QFontDatabase>
#include <QPainter>

namespace tarvelo::ui {

BarcodePreview::BarcodePreview(QWidget* parent) : QWidget(parent) {
    setObjectName("barcode_canvas");
    setFixedSize(340, 90);
    setAutoFillBackground(false);
}

void BarcodePreview::set_code(const QString& code) {
    QString plain = code;
    plain.remove(' ');
    m_blank = false;
    m_has_code = !plain.isEmpty();
    m_bars = m_has_code ? barcode_bars(plain.toStdString()) : BarcodeBars{};
    update();
}

void BarcodePreview::clear_code() {
    m_blank = true;
    m_has_code = false;
    m_bars = {};
    update();
}

void BarcodePreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (m_blank)
        return;
    if (!m_has_code) {
        p.setPen(QColor("#888888"));
        p.drawText(rect(), Qt::AlignCenter, "No barcode yet - use Generate below");
        return;
    }
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    p.setFont(mono);
    p.setPen(Qt::black);
    const auto& modules = m_bars.modules;
    if (m_bars.ean13) {
        // An EAN-13 has 95 modules, so the bars cover 95 × 3 = 285 pixels, from x = 27 to 312 of
        // 340. Guard bars end at y = 72, the others at 64.
        for (std::size_t i = 0; i < modules.size(); ++i)
            if (modules[i])
                p.fillRect(27 + static_cast<int>(i) * 3, 6, 3, ean13_guard_module(i) ? 66 : 58, Qt::black);
        p.drawText(QRect(0, 82 - 8, width(), 16), Qt::AlignCenter, QString::fromStdString(m_bars.text));
        return;
    }
    const int total = static_cast<int>(modules.size());
    // Whole pixels keep equal modules equally wide: 101 modules give 300 / 101 = 2, a total of 202
    // and a left edge of (340 - 202) / 2 = 69. The test for zero avoids a division by zero.
    const int w = total > 0 ? std::max(1, 300 / total) : 1;
    const int x0 = (width() - total * w) / 2;
    for (int i = 0; i < total; ++i)
        if (modules[static_cast<std::size_t>(i)])
            p.fillRect(x0 + i * w, 8, w, 54, Qt::black);
    p.drawText(QRect(0, 76 - 8, width(), 16), Qt::AlignCenter, QString::fromStdString(m_bars.text));
}

}  // namespace tarvelo::ui
