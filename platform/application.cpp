#include "platform/application.h"

#include <QString>

#include "platform/message_boxes.h"

namespace volmar {

namespace {
bool g_programEnding = false;
}  // namespace

VolmarApplication::VolmarApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QString::fromLatin1(ApplicationTitle));
    setApplicationDisplayName(QString::fromLatin1(ApplicationTitle));
    // The main window ends the program itself; a side window left open must
    // not keep it running, and hiding the last one must not end it.
    setQuitOnLastWindowClosed(false);
}

VolmarApplication::~VolmarApplication() = default;

bool VolmarApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        detail::ReportEscapedError(error.what());
    } catch (...) {
        detail::ReportUnknownError();
    }
    return false;
}

bool ProgramEnding()
{
    return g_programEnding;
}

void SetProgramEnding(bool ending)
{
    g_programEnding = ending;
}

namespace detail {

void ReportEscapedError(const char* what)
{
    ShowErrorBox(QString::fromUtf8(what));
}

void ReportUnknownError()
{
    ShowErrorBox(QStringLiteral("Unbekannter Fehler"));
}

}  // namespace detail

}  // namespace volmar
