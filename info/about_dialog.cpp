#include "info/about_dialog.h"

namespace volmar {

TAboutDialog::TAboutDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(QStringLiteral("...über"));
}

TAboutDialog::~TAboutDialog() = default;

}  // namespace volmar
