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
    void setDocumentationFolder(const QString& folder);
    [[nodiscard]] QString documentationFolder() const;
    // The full path of the documentation file.
    [[nodiscard]] QString documentationPath() const;

    // Activation handler: empties the text area and loads the file again.
    void FormActivate();
    // Click handler of the back button: hides the window.
    void BitBtn1Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void reportLater(const QString& message);

    QPlainTextEdit* Memo1;
    QPushButton* BitBtn1;
    ActivationWatcher* m_activation;
    QString m_folder;
};

}  // namespace volmar
