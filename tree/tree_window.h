// The tree window "Baumdarstellung": scans one drive and shows its tree.
#pragma once

#include <QWidget>

namespace volmar {

class TForm3;

class TForm2 final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm2)
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // The progress dialog the scan reports on; set once after creation.
    void setProgressDialog(TForm3* dialog);

    // Whether the window is open or scanning; while it is, a double-click on
    // a drive row only brings it to the front.
    [[nodiscard]] bool isInUse() const;

private:
    TForm3* m_progress = nullptr;
};

}  // namespace volmar
