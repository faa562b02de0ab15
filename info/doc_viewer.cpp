#include "info/doc_viewer.h"

namespace volmar {

TForm4::TForm4(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Programmdokumentation"));
}

TForm4::~TForm4() = default;

}  // namespace volmar
