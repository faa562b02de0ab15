#include "order/order_dialog.h"

namespace volmar {

TBestellDialog::TBestellDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BestellDialog"));
    setWindowTitle(QStringLiteral("Bestellformular-Dialog"));
}

TBestellDialog::~TBestellDialog() = default;

}  // namespace volmar
