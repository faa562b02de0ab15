// The main window: the machine's drives on three tab pages, one grid per
// page, and the buttons that open the side windows. Creating it runs the whole
// drive survey once; closing it ends the program.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

#include <array>

namespace volmar {

class DriveGrid;
class TForm2;

// The side windows the main window opens; created after the main window.
struct SideWindows {
    TForm2* tree = nullptr;
    QWidget* order = nullptr;
    QWidget* documentation = nullptr;
    QWidget* productInfo = nullptr;
};

// The caption of the main window.
[[nodiscard]] QString MainWindowCaption();

class TForm1 final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm1)
public:
    // Builds the drive inventory and tables from the system's drives, unless
    // `surveyDone` says they are built already (tests build their own).
    explicit TForm1(bool surveyDone = false, QWidget* parent = nullptr);
    ~TForm1() override;

    void setSideWindows(const SideWindows& windows);

    // Handlers, named after their control and event.
    void FormCreate();
    void StandardNotebookChange(int newPage);
    void GitterFormatClick();
    void NORMDRIVESDrawCell(int column, int row);
    void NORMDRIVESDblClick();
    void BitBtn2Click();
    void BTNBestellenClick();
    void BTNProgInfoClick();

    // Sets the column widths of page 0..2's grid to its widest texts.
    void AutoFitColumns(int page);

    [[nodiscard]] DriveGrid* gridOfPage(int page) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void fillGrids();

    QTabWidget* StandardNotebook = nullptr;
    DriveGrid* NORMDRIVES = nullptr;
    DriveGrid* VIRTUALDRIVES = nullptr;
    DriveGrid* REMOTEDDRIVES = nullptr;
    QPushButton* GitterFormat = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* BTNBestellen = nullptr;
    QPushButton* BTNProgInfo = nullptr;
    QLabel* AngabeninByteText = nullptr;

    std::array<bool, 3> m_columnsFitted{};
    SideWindows m_side;
};

}  // namespace volmar
