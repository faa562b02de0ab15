/*
 * Gives the window its object name and title, holds a progress dialog it does not delete, and
 * reports its visibility.
 */
#include "tree/tree_window.h"

namespace volmar {

TForm2::TForm2(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Baumdarstellung"));
}

TForm2::~TForm2() = default;

void TForm2::setProgressDialog(TForm3* dialog)
{
    m_progress = dialog;
}

bool TForm2::isInUse() const
{
    return isVisible();
}

}  // namespace volmar
