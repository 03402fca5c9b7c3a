#pragma once

#include <QString>
#include <QWidget>

#include "inventory/barcodes.h"

namespace tarvelo::ui {

// The 340 x 90 drawing of a product's code: EAN-13 at 3 pixels a module with long guard bars, Code 128 scaled
// to fit 300 pixels and centred, the code's text under the bars; a grey hint when there is no code.
class BarcodePreview : public QWidget {
    Q_OBJECT
public:
    explicit BarcodePreview(QWidget* parent = nullptr);
    // An empty code (after removing blanks) shows the hint.
    void set_code(const QString& code);
    void clear_code();
    const BarcodeBars& bars() const { return m_bars; }
    bool has_code() const { return m_has_code; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BarcodeBars m_bars;
    bool m_has_code = false;
    bool m_blank = true;
};

}  // namespace tarvelo::ui
