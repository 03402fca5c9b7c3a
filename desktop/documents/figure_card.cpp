/*
 * Draws a bordered white card with a bold coloured title over a smaller grey line, both empty
 * until set fills them.
 */
#include "documents/figure_card.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/builders.h"

namespace tarvelo::ui {

FigureCard::FigureCard(QWidget* parent, const QString& object_name, const QString& colour) : QFrame(parent) {
    setObjectName(object_name);
    // A QLabel is itself a QFrame, so the selector names this card's object; a plain QFrame rule
    // would draw the border round both labels too.
    setStyleSheet(QString("QFrame#%1 { background: white; border: 1px solid #E2EBEE; }").arg(object_name));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(14, 10, 14, 10);
    v->setSpacing(2);
    m_title = label(this, {}, 13, true, colour);
    m_title->setObjectName(object_name + "_title");
    m_line = label(this, {}, 10, false, "#666");
    m_line->setObjectName(object_name + "_line");
    v->addWidget(m_title);
    v->addWidget(m_line);
}

void FigureCard::set(const QString& title, const QString& line) {
    m_title->setText(title);
    m_line->setText(line);
}

}  // namespace tarvelo::ui
