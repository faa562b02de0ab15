// The handlers of the product information dialog.
#include "info/about_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>

#include "info/about_pages.h"
#include "info/tabbed_notebook.h"
#include "platform/application.h"
#include "platform/displayed_lines.h"
#include "platform/printing.h"

namespace volmar {

namespace {

const QColor ContactText{255, 255, 0};
const QColor ContactBackground{0, 128, 128};
const QColor PrintingCaption{0, 0, 255};

}  // namespace

void TAboutDialog::FormActivate()
{
    // Selecting page 0 raises the change event first when another page was
    // shown; page 0 is shown again in any case.
    TabbedNotebook1->setCurrentIndex(0);
    ShowPageText(0);
    SetCopyEnabled(false);
}

void TAboutDialog::TabbedNotebook1Change(int newTab)
{
    ShowPageText(newTab);
    SetCopyEnabled(false);
}

void TAboutDialog::ShowPageText(int pageIndex)
{
    if (pageIndex < 0 || pageIndex >= AboutPageCount)
        return;
    // Hidden while it is filled, the area is drawn once, when complete.
    const bool hadFocus = AboutMemo->hasFocus();
    AboutMemo->hide();

    QPalette look = AboutMemo->palette();
    look.setColor(QPalette::Text, Qt::black);
    look.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
    Qt::ScrollBarPolicy scrollBar = Qt::ScrollBarAlwaysOff;
    AboutMemo->clear();
    if (AboutPages()[static_cast<std::size_t>(pageIndex)].Look == PageLook::Contact) {
        look.setColor(QPalette::Text, ContactText);
        look.setColor(QPalette::Base, ContactBackground);
        scrollBar = Qt::ScrollBarAlwaysOn;
    }
    AboutMemo->setPalette(look);
    AboutMemo->setPlainText(AboutPageLines(pageIndex).join(QLatin1Char('\n')));
    AboutMemo->show();
    // A text area lays out its scroll bar only while it is visible; nothing
    // is drawn before the handler returns, so the area is still drawn once.
    AboutMemo->setVerticalScrollBarPolicy(scrollBar);
    if (hadFocus)
        AboutMemo->setFocus();

    // The page is shown from its first line, with nothing selected.
    AboutMemo->moveCursor(QTextCursor::Start);
    AboutMemo->verticalScrollBar()->setValue(0);
}

void TAboutDialog::AboutMemoMouseUp(Qt::MouseButton /*button*/, Qt::KeyboardModifiers /*shift*/,
                                    QPoint /*position*/)
{
    SetCopyEnabled(AboutMemo->textCursor().hasSelection());
}

void TAboutDialog::BitBtnCopy2ClipClick()
{
    const QTextCursor cursor = AboutMemo->textCursor();
    if (!cursor.hasSelection())
        return;
    QString text = cursor.selectedText();
    // The text area marks line ends in a selection with the paragraph
    // separator; on the clipboard they are plain line feeds.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void TAboutDialog::BitBTNPrintPageClick()
{
    SetPrintingLook(true);
    // A printer that cannot be used ends in the standard error box; the
    // button gets its normal look back in every case.
    RunGuarded([this] {
        TextPrinterChannel channel;
        channel.Open();
        for (const QString& line : DisplayedLines(*AboutMemo))
            channel.WriteLine(line);
        channel.Close();
    });
    SetPrintingLook(false);
}

void TAboutDialog::BitBtn1Click()
{
    close();
}

void TAboutDialog::closeEvent(QCloseEvent* event)
{
    // The dialog lives until the program ends; closing only hides it.
    event->ignore();
    hide();
}

void TAboutDialog::keyPressEvent(QKeyEvent* event)
{
    // BitBtn1 is the cancel button: Esc presses it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        BitBtn1->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAboutDialog::SetCopyEnabled(bool enabled)
{
    BitBtnCopy2Clip->setEnabled(enabled);
    BitBtnCopy2Clip->repaint();
}

void TAboutDialog::SetPrintingLook(bool printing)
{
    QPalette look = BitBTNPrintPage->palette();
    look.setColor(QPalette::ButtonText,
                  printing ? PrintingCaption : QApplication::palette().color(QPalette::WindowText));
    BitBTNPrintPage->setPalette(look);
    BitBTNPrintPage->setText(printing ? QStringLiteral("...drucke") : QStringLiteral("Seite &drucken"));
    if (printing)
        BitBTNPrintPage->setCursor(Qt::WaitCursor);
    else
        BitBTNPrintPage->unsetCursor();
    BitBTNPrintPage->repaint();
}

}  // namespace volmar
