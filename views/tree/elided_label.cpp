#include "views/tree/elided_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace volmar {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

QRect ElidedLabel::TextRect() const
{
    // As a label places its text: inside the frame and the margin, indented
    // by half an "x" where there is a frame and no indent of its own.
    const int indent = this->indent() >= 0 ? this->indent()
                       : frameWidth() > 0  ? fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2
                                           : 0;
    return contentsRect().adjusted(margin() + indent, margin(), -(margin() + indent), -margin());
}

QString ElidedLabel::ShownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, TextRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, TextRect(), static_cast<int>(alignment()), palette(), isEnabled(), ShownText(),
                          foregroundRole());
}

bool ElidedLabel::event(QEvent* event)
{
    // The whole text as the tooltip, only where it does not fit.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const QString shown = ShownText();
        if (shown != text())
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

}  // namespace volmar
