#include "order/quantity_edit.h"

#include <QMouseEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace volmar {

QuantityEdit::QuantityEdit(QWidget* parent) : QLineEdit(parent)
{
    // Three optional digit positions; unfilled ones hold blanks and are read
    // back as such.
    setInputMask(QStringLiteral("000; "));
    setMaxLength(3);
    // The mask alone accepts every character Unicode calls a number; the
    // validator refuses all but 0 to 9 (typed, pasted or dropped alike).
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]*")), this));
}

QuantityEdit::~QuantityEdit() = default;

void QuantityEdit::mousePressEvent(QMouseEvent* event)
{
    QLineEdit::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || (event->modifiers() & Qt::ShiftModifier))
        return;
    // A click behind the held digits lands among the mask's blanks, where
    // typed digits do not appear. The caret goes to the first free position
    // instead: the first position of an empty field, or just after the last
    // digit held.
    const QString shown = displayText();
    qsizetype end = shown.size();
    while (end > 0 && shown[end - 1] == QLatin1Char(' '))
        --end;
    if (cursorPosition() > end)
        setCursorPosition(int(end));
}

}  // namespace volmar
