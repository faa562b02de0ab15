// `volmar FILE`: the program started with the name of a saved scan opens the
// tree window on it, with the main window behind it as usual. A file that is
// no sound saved scan is refused in a warning; the program then goes on with
// its drives.
#pragma once

#include <string>

class QWidget;

namespace volmar {

class TForm2;

// Opens `tree` on the saved scan `file` once the event loop runs; `mainWindow`
// owns the warning of a refusal.
void OpenSavedScanAtStart(TForm2& tree, QWidget& mainWindow, const std::string& file);

}  // namespace volmar
