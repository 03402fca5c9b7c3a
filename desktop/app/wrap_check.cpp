/*
 * Pairs a check box without text with a word-wrapping label, because QCheckBox does not wrap its
 * own text. Clicks on the label reach the box through an event filter, so the box alone holds the
 * state.
 */
#include "app/wrap_check.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace tarvelo::ui {

WrapCheck::WrapCheck(const QString& name, const QString& text, QWidget* parent) : QWidget(parent) {
    setObjectName(name + "_row");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_box = new QCheckBox(this);
    m_box->setObjectName(name);
    // The box carries no text of its own, so screen readers need the words given here.
    m_box->setAccessibleName(text);
    m_text = new QLabel(text, this);
    m_text->setObjectName(name + "_text");
    m_text->setWordWrap(true);
    m_text->setCursor(Qt::PointingHandCursor);
    m_text->installEventFilter(this);
    row->addWidget(m_box, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
}

QString WrapCheck::text() const {
    return m_text->text();
}

bool WrapCheck::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_text && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_box->isEnabled()) {
        // toggle() emits toggled but not clicked, so listeners must use toggled to hear clicks on
        // the text too.
        m_box->toggle();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tarvelo::ui
