#include "platform/application.h"

#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

#include "platform/message_boxes.h"

namespace volmar {

namespace {

bool g_programEnding = false;

// The toolkit's own German texts, so that standard buttons and dialogs (Yes,
// No, Cancel, the printer set-up dialog) speak the program's language. A
// missing translation file leaves them English; the program still runs.
void LoadToolkitTranslation(QApplication& application)
{
    auto* translator = new QTranslator(&application);
    if (translator->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        delete translator;
}

}  // namespace

VolmarApplication::VolmarApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Only the application name: a display name would be appended to every
    // window title (" — VOLMAR") by the window system integration, and each
    // window's title is exactly its own caption.
    setApplicationName(QString::fromLatin1(ApplicationTitle));
    LoadToolkitTranslation(*this);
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
