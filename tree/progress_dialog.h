// The scan progress dialog: stays on top while a drive is read, shows the
// directory being read, the per-cent headline and the counts, and offers the
// only way to stop a scan, a cancel button that asks first. It cannot be
// closed from its title bar.
#pragma once

#include <QDialog>
#include <QString>

#include <string>

#include "tree/scanner.h"

class QLabel;
class QPushButton;

namespace volmar {

class TForm3 final : public QDialog, public ProgressSink {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm3)
public:
    explicit TForm3(QWidget* parent = nullptr);
    ~TForm3() override;

    // ProgressSink: each new text is set and painted at once, so it is on
    // the screen before the scanner reads on; the scanner lets no events be
    // delivered between its yields. Showing waits until the window system
    // has put the dialog on the screen and paints it whole.
    void SetProgressTitle(const std::string& title) override;
    void ShowProgress() override;
    void ShowCurrentPath(const std::string& path) override;
    void ShowHeadline(const std::string& headline) override;
    void ShowDirectoryCount(const std::string& count) override;
    void ShowFileCount(const std::string& count) override;
    // Hides the dialog after the scan.
    void CloseProgress();

public slots:
    void FormShow();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Esc presses the cancel button, as on every cancel button; it never
    // closes the dialog.
    void reject() override;

private:
    void BuildControls();
    void WaitUntilOnScreen();
    void ShowText(QLabel* panel, const std::string& text);

    // How long showing waits at most for the window system to expose the
    // dialog; a window system that never does must not stop the scan.
    static constexpr int ExposeTimeout = 1000; // milliseconds

    QLabel* Panel1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Panel2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Panel3 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Panel4 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    bool m_asking = false;
};

}  // namespace volmar
