// The message boxes every VOLMAR window uses: information, warning, a Yes/No
// confirmation, the plain box, and the standard error box. All are modal.
#pragma once

#include <QString>

class QWidget;

namespace volmar {

// The application title, shown as caption of the plain box and the error box.
inline constexpr const char* ApplicationTitle = "VOLMAR";

// Turns the old line separator (line feed followed by carriage return) and
// lone carriage returns into the line feed a Qt box expects.
[[nodiscard]] QString ToBoxLines(const QString& text);

// Information icon, caption "Information", button OK.
void ShowInformation(const QString& text, QWidget* parent = nullptr);
// Warning icon, caption "Warnung" (the German toolkit's own), button OK.
void ShowWarning(const QString& text, QWidget* parent = nullptr);
// Question icon, caption "Bestätigen" (the German toolkit's own), buttons
// Yes and No; true for Yes.
[[nodiscard]] bool AskConfirmation(const QString& text, QWidget* parent = nullptr);
// The same box with No as the default button, for a question whose Yes
// changes something on the disk.
[[nodiscard]] bool AskConfirmationDefaultNo(const QString& text, QWidget* parent = nullptr);
// No icon, caption "VOLMAR", button OK.
void ShowPlainMessage(const QString& text, QWidget* parent = nullptr);
// The standard error box: stop icon, caption "VOLMAR", button OK.
void ShowErrorBox(const QString& text, QWidget* parent = nullptr);

}  // namespace volmar
