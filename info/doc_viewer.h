// The documentation viewer "Programmdokumentation": shows VOLMAR.TXT from the
// program's own folder, read-only, and reads the file again on every
// activation, so it always shows the file's current contents from its first
// line. A missing file is reported by three lines in the text area; a file
// too large or unreadable by the standard error box.
#pragma once

#include <QString>
#include <QWidget>

class QCloseEvent;
class QPlainTextEdit;
class QPushButton;

namespace volmar {

class ActivationWatcher;

class TForm4 final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm4)
public:
    explicit TForm4(QWidget* parent = nullptr);
    ~TForm4() override;

    // The folder VOLMAR.TXT is read from: the program's folder unless a test
    // names another one. An empty folder restores the program's folder.
    void SetDocumentationFolder(const QString& folder);
    // The full path of the documentation file.
    [[nodiscard]] QString DocumentationPath() const;

    // The window was shown, or the user came back to it from another VOLMAR
    // window: empties the text area and loads the file again.
    void FormActivate();
    // The user clicked " ...zurück": hides the window.
    void BitBtn1Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    [[nodiscard]] QString DocumentationFolder() const;
    void ReportLater(const QString& message);

    QPlainTextEdit* Memo1;
    QPushButton* BitBtn1;
    ActivationWatcher* m_activation;
    QString m_folder;
};

}  // namespace volmar
