// The product information dialog "...über": twelve tab pages of the vendor's
// text in one shared read-only text area. The shown page can be printed as
// the area displays it, and a mouse selection copied to the clipboard as
// plain text. Every activation brings back page 0, "Kontakt".
#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <QStringList>

class QCloseEvent;
class QFrame;
class QKeyEvent;
class QMouseEvent;
class QPushButton;

namespace volmar {

class ActivationWatcher;
class TabbedNotebook;

// The dialog's text area; it reports every mouse-button release after the
// area has handled it, so the selection is final.
class AboutMemoEdit final : public QPlainTextEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutMemoEdit)
public:
    explicit AboutMemoEdit(QWidget* parent = nullptr);

signals:
    void MouseReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint position);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class TAboutDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TAboutDialog)
public:
    explicit TAboutDialog(QWidget* parent = nullptr);
    ~TAboutDialog() override;

    // The dialog was shown, or the user came back to it from another VOLMAR
    // window: page 0 with the copy button disabled.
    void FormActivate();
    // The user picked tab `newTab`: shows its page's text.
    void TabbedNotebook1Change(int newTab);
    // Fills the text area with the text and look of page `pageIndex` (0 to 11).
    void ShowPageText(int pageIndex);
    // The user clicked "Seite drucken": prints the text area's lines as displayed.
    void BitBTNPrintPageClick();
    // The user released a mouse button over the text area: the copy button
    // is enabled exactly when the selection is not empty.
    void AboutMemoMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint position);
    // The user clicked "Ausschneiden": puts the selection on the clipboard as plain text.
    void BitBtnCopy2ClipClick();
    // The user clicked "zurück zum Programm" (or pressed Esc): hides the dialog.
    void BitBtn1Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    // The grey bar at the bottom and its three buttons.
    void BuildButtonBar();
    void SetCopyEnabled(bool enabled);
    void SetPrintingLook(bool printing);

    TabbedNotebook* TabbedNotebook1;
    AboutMemoEdit* AboutMemo;
    QFrame* Panel1;
    QPushButton* BitBtn1;
    QPushButton* BitBtnCopy2Clip;
    QPushButton* BitBTNPrintPage;
    ActivationWatcher* m_activation;
};

}  // namespace volmar
