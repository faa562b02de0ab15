// The scan progress dialog: stays on top while a drive is read, shows the
// directory being read, the per-cent headline and the counts, and offers the
// only way to stop a scan, a cancel button that asks first. It cannot be
// closed from its title bar.
#pragma once

#include <array>
#include <string>

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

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

    // ProgressSink: each new text is painted at once, unless the panels were
    // painted less than a frame of the screen ago: a fast scan gives tens of
    // thousands of texts a second, far more than a screen can show, and
    // painting each would cost the scan several times its reading. Such a
    // text is painted by PaintBeforeReading or when the frame is over at the
    // next yield, whichever comes first. Showing waits until the window
    // system has put the dialog on the screen and paints it whole.
    void SetProgressTitle(const std::string& title) override;
    void ShowProgress() override;
    void ShowCurrentPath(const std::string& path) override;
    void ShowHeadline(const std::string& headline) override;
    void ShowDirectoryCount(const std::string& count) override;
    void ShowFileCount(const std::string& count) override;
    // Hides the dialog after the scan.
    void CloseProgress();

    // Called before the scanner reads on: puts the texts not painted yet on
    // the screen once a frame has passed since the last paint, or at once
    // when `now` (the scan is starting). So while the scanner reads, what the
    // dialog shows is never more than a frame and one read behind what it
    // was given, also when the scanner does not yield for a long time.
    void PaintBeforeReading(bool now);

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
    enum Text { Headline, CurrentPath, DirectoryCount, FileCount, TextCount };
    void ShowText(Text which, const std::string& text);
    void PaintTexts();

    // How long showing waits at most for the window system to expose the
    // dialog; a window system that never does must not stop the scan.
    static constexpr int ExposeTimeout = 1000; // milliseconds
    // One frame of a 60 Hz screen: texts replaced faster are never seen.
    static constexpr int FrameInterval = 16; // milliseconds

    QLabel* Panel1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Panel2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Panel3 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Panel4 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    bool m_asking = false;
    std::array<QLabel*, TextCount> m_panels{};
    std::array<std::string, TextCount> m_texts; // the newest text of each panel
    std::array<bool, TextCount> m_unpainted{};  // newer than what the panel shows
    bool m_anyUnpainted = false;
    QElapsedTimer m_sincePaint;
    QTimer m_paintLater;
};

}  // namespace volmar
