/*
 * Names and titles the dialog at construction; a parent, if given, deletes it.
 */
#include "tree/progress_dialog.h"

namespace volmar {

TForm3::TForm3(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Bearbeite Laufwerk"));
}

TForm3::~TForm3() = default;

}  // namespace volmar
