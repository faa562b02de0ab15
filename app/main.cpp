// VOLMAR: start-up. Tests the screen, creates the six windows once, in the
// order main window, tree window, progress dialog, order form, documentation
// viewer, product information dialog, and runs the event loop until the main
// window is closed. Its one argument, when given, is a saved scan that the
// tree window opens at once (with "--compare ALT" after it, its picture
// compared with the saved scan ALT); the toolkit keeps its own options (such as
// -platform).

#include <chrono>
#include <iostream>
#include <memory>
#include <string_view>

#include <QGuiApplication>
#include <QScreen>
#include <QString>

#include "app/saved_scan_start.h"
#include "base/child_process.h"
#include "base/open_file_limit.h"
#include "drives/drive_services.h"
#include "info/about_dialog.h"
#include "info/doc_viewer.h"
#include "order/order_dialog.h"
#include "platform/application.h"
#include "platform/display_check.h"
#include "views/main/main_window.h"
#include "views/tree/progress_dialog.h"
#include "views/tree/tree_window.h"

namespace {

bool ScreenHighEnough()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->geometry().height() >= volmar::MinimumScreenHeight;
}

}  // namespace

int RunVolmar(int argc, char** argv)
{
    // Asked before the toolkit starts, which would abort in English.
    if (const auto missing = volmar::UnreachableDisplay(argc, argv)) {
        std::cerr << "volmar: " << *missing << '\n';
        return 1;
    }
    volmar::VolmarApplication app(argc, argv);
    volmar::CloseDisplayCheck();

    if (!ScreenHighEnough()) {
        volmar::ShowScreenRefusal();
        return 0;
    }

    // The window is up within half a second whatever a mount does: drives
    // that have not answered by then show as not answering and are filled
    // in when they answer, within the helper's time.
    volmar::SetSystemDriveFirstLook(std::chrono::milliseconds(350));
    auto form1 = std::make_unique<volmar::TForm1>();
    auto form2 = std::make_unique<volmar::TForm2>();
    auto form3 = std::make_unique<volmar::TForm3>();
    auto bestellDialog = std::make_unique<volmar::TBestellDialog>();
    auto form4 = std::make_unique<volmar::TForm4>();
    auto aboutDialog = std::make_unique<volmar::TAboutDialog>();

    form2->SetProgressDialog(form3.get());
    form1->SetSideWindows({form2.get(), bestellDialog.get(), form4.get(), aboutDialog.get()});

    form1->show();
    // The toolkit has taken its own options out of argv by now.
    // `volmar NEU --compare ALT` opens the picture compared with ALT.
    if (argc >= 4 && std::string_view(argv[2]) == "--compare")
        form2->SetCompareAtOpening(argv[3]);
    if (argc >= 2)
        volmar::OpenSavedScanAtStart(*form2, *form1, argv[1]);
    app.exec();
    // Every outcome ends with exit code 0; the windows go with the program.
    return 0;
}

// The windows run in a child process, so that the program ends when its
// last window closes even while a thread hangs on a drive that never answers.
int main(int argc, char** argv)
{
    // The tree window's scan holds descriptors of many directories at once.
    volmar::RaiseOpenFileLimit();
    return volmar::RunInChildProcess([&] { return RunVolmar(argc, argv); });
}
