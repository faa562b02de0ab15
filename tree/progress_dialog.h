// The scan progress dialog: stays on top while a drive is read, shows the
// directory being read, the per-cent headline and the counts, and offers the
// only way to stop a scan, a cancel button that asks first. It cannot be
// closed from its title bar.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <array>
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

    // ProgressSink: each new text is set and painted at once, unless the
    // dialog was painted less than PaintInterval ago; then it is painted when
    // the interval is over, at the next yield. A scan may change the path
    // ten thousand times a second, far more often than a screen can show,
    // and painting each would cost the scan several times its reading.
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
    enum Text { Headline, CurrentPath, DirectoryCount, FileCount, TextCount };
    void ShowText(Text which, const std::string& text);
    void PaintTexts();

    static constexpr int PaintInterval = 30; // milliseconds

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
    std::array<std::string, TextCount> m_texts;   // the newest text of each panel
    std::array<bool, TextCount> m_unpainted{};    // newer than what the panel shows
    QElapsedTimer m_sincePaint;
    QTimer m_paintLater;
};

}  // namespace volmar
