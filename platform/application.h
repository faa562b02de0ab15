// The application object. It catches an error that escapes an event handler,
// shows it in the standard error box, and lets the program go on; and it
// carries the flag that tells long-running work the program is ending.
#pragma once

#include <QApplication>

namespace volmar {

class VolmarApplication final : public QApplication {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VolmarApplication)
public:
    VolmarApplication(int& argc, char** argv);
    ~VolmarApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;
};

// Set when the main window closes. Work that runs inside yields (a scan, a
// selection pass) tests it with its own cancel flags and stops at once.
[[nodiscard]] bool ProgramEnding();
void SetProgramEnding(bool ending = true);

// Runs `handler` and shows any error it raises in the standard error box, as
// the application does for errors that escape an event handler. For code
// that is not called from an event (tests, start-up).
template <typename Handler>
void RunGuarded(Handler&& handler);

namespace detail {
void ReportEscapedError(const char* what);
void ReportUnknownError();
}  // namespace detail

template <typename Handler>
void RunGuarded(Handler&& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        detail::ReportEscapedError(error.what());
    } catch (...) {
        detail::ReportUnknownError();
    }
}

}  // namespace volmar
