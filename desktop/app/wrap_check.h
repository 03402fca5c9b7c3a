#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;

namespace tarvelo::ui {

// A check box whose text wraps at the width it is given, as long explanations beside a box need; clicking the
// text ticks the box as clicking a box's own text does. The box is named `name`.
class WrapCheck : public QWidget {
    Q_OBJECT
public:
    WrapCheck(const QString& name, const QString& text, QWidget* parent);
    QCheckBox* box() const { return m_box; }
    QString text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCheckBox* m_box;
    QLabel* m_text;
};

}  // namespace tarvelo::ui
