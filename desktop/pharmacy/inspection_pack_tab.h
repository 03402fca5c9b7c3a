#pragma once

#include <QWidget>

class QLineEdit;

namespace tarvelo::ui {

// "🧾 Inspection pack": the document for a drug inspector over a period, printed from the browser or saved
// as text.
class InspectionPackTab : public QWidget {
    Q_OBJECT
public:
    explicit InspectionPackTab(QWidget* parent = nullptr);
    // "🖨  Open & print (A4)".
    void _open_print();
    // "💾  Save as text file".
    void _save_text();

private:
    QLineEdit *m_from, *m_to;
};

}  // namespace tarvelo::ui
