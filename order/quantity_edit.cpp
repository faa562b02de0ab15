#include "order/quantity_edit.h"

#include <QMouseEvent>
#include <QString>
#include <QValidator>

namespace volmar {

namespace {

// Keeps of what is typed, pasted or dropped the digits 0 to 9 and the mask's
// blanks. The mask alone would take every character Unicode calls a number;
// refusing the whole change instead would throw away the good digits with
// the foreign ones (a pasted "4٥" would leave the field as it was).
class AsciiDigitsValidator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override
    {
        QString kept;
        kept.reserve(input.size());
        int keptPos = 0;
        for (qsizetype i = 0; i < input.size(); ++i) {
            const QChar c = input[i];
            if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(' ')) {
                kept += c;
                if (i < pos)
                    ++keptPos;
            }
        }
        // The mask fills the positions left free with blanks again.
        while (kept.size() < input.size())
            kept += QLatin1Char(' ');
        input = kept;
        pos = keptPos;
        return Acceptable;
    }
};

}  // namespace

QuantityEdit::QuantityEdit(QWidget* parent) : QLineEdit(parent)
{
    // Three optional digit positions; unfilled ones hold blanks and are read
    // back as such.
    setInputMask(QStringLiteral("000; "));
    setMaxLength(3);
    // The mask alone accepts every character Unicode calls a number; the
    // validator keeps only 0 to 9 (typed, pasted or dropped alike).
    setValidator(new AsciiDigitsValidator(this));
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
