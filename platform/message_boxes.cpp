/*
 * Shows the program's modal message boxes and returns the user's answer. The public functions
 * differ only in the icon, caption, buttons and default button they hand to RunBox, which cleans
 * the text with ToBoxLines, picks a parent and blocks until the box is closed. The two questions
 * compare the button code it returns with Yes; the other boxes ignore it.
 */
#include "platform/message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace volmar {

namespace {

// A box is parented to the active VOLMAR window when the caller names none,
// so it opens in front of the window the user is working in.
QWidget* BoxParent(QWidget* parent)
{
    // Null when no window of the program is active; the box then opens without a parent.
    return parent ? parent : QApplication::activeWindow();
}

int RunBox(QMessageBox::Icon icon, const QString& caption, const QString& text,
           QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
           QWidget* parent)
{
    QMessageBox box(icon, caption, ToBoxLines(text), buttons, BoxParent(parent));
    box.setObjectName(QStringLiteral("VolmarMessageBox"));
    box.setDefaultButton(defaultButton);
    // Otherwise Qt guesses the format, and text that looks like HTML would be rendered as markup.
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

}  // namespace

QString ToBoxLines(const QString& text)
{
    QString lines = text;
    // Pairs go before lone carriage returns, or "a\n\rb" would gain an empty line. Mixed runs
    // survive too: "\r\n\r\n" becomes "\r\n\n" here, then "\n\n".
    lines.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return lines;
}

void ShowInformation(const QString& text, QWidget* parent)
{
    RunBox(QMessageBox::Information, QStringLiteral("Information"), text, QMessageBox::Ok,
           QMessageBox::Ok, parent);
}

void ShowWarning(const QString& text, QWidget* parent)
{
    RunBox(QMessageBox::Warning, QStringLiteral("Warnung"), text, QMessageBox::Ok,
           QMessageBox::Ok, parent);
}

// Escape or closing the box counts as No, so it gives false.
bool AskConfirmation(const QString& text, QWidget* parent)
{
    return RunBox(QMessageBox::Question, QStringLiteral("Best\u00E4tigen"), text,
                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, parent)
           == QMessageBox::Yes;
}

bool AskConfirmationDefaultNo(const QString& text, QWidget* parent)
{
    return RunBox(QMessageBox::Question, QStringLiteral("Best\u00E4tigen"), text,
                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No, parent)
           == QMessageBox::Yes;
}

void ShowPlainMessage(const QString& text, QWidget* parent)
{
    RunBox(QMessageBox::NoIcon, QString::fromLatin1(ApplicationTitle), text, QMessageBox::Ok,
           QMessageBox::Ok, parent);
}

void ShowErrorBox(const QString& text, QWidget* parent)
{
    RunBox(QMessageBox::Critical, QString::fromLatin1(ApplicationTitle), text, QMessageBox::Ok,
           QMessageBox::Ok, parent);
}

}  // namespace volmar
