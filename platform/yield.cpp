#include "platform/yield.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace volmar {

void Yield()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace volmar
