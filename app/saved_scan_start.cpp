#include "app/saved_scan_start.h"

#include <QTimer>
#include <QWidget>

#include "platform/message_boxes.h"
#include "platform/qt_text.h"
#include "platform/windows.h"
#include "saved/saved_scan_lister.h"
#include "views/tree/tree_window.h"

namespace volmar {

void OpenSavedScanAtStart(TForm2& tree, QWidget& mainWindow, const std::string& file)
{
    // After the main window is on the screen, so that it stands behind the
    // tree window and owns a refusal.
    QTimer::singleShot(0, &mainWindow, [&tree, &mainWindow, file] {
        SavedScanFault fault;
        std::unique_ptr<SavedScanLister> lister = SavedScanLister::Open(file, fault);
        if (!lister) {
            ShowWarning(ToQString(SavedScanRefusalText(file, fault)), &mainWindow);
            return;
        }
        tree.SetSavedScan(std::move(lister), file);
        ShowSideWindow(&tree);
    });
}

}  // namespace volmar
