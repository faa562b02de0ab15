// The quantity field "Anz." of a catalogue line: three optional digit
// positions, unfilled ones held as blanks. Only the digits 0 to 9 can be
// entered (the toolkit's mask would also take other scripts' digits and
// fractions such as "٣", "５" or "½", which the calculation cannot read); of
// a pasted text the field keeps its digits 0 to 9 and drops the rest, and
// a click into an empty field puts the caret at its first position (into a
// filled one no further than after its last digit), so what is typed next
// appears.
#pragma once

#include <QLineEdit>

class QMouseEvent;

namespace volmar {

class QuantityEdit final : public QLineEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuantityEdit)
public:
    explicit QuantityEdit(QWidget* parent = nullptr);
    ~QuantityEdit() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace volmar
