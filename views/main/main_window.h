// The main window: the machine's drives on three tab pages, one grid per
// page, and the buttons that open the side windows. Creating it runs the whole
// drive survey once; closing it ends the program.
#pragma once

#include <array>

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

#include "drives/drive_tables.h"

namespace volmar {

class DriveGrid;
class TForm2;

// The side windows the main window opens; created after the main window.
struct SideWindows {
    TForm2* Tree = nullptr;
    QWidget* Order = nullptr;
    QWidget* Documentation = nullptr;
    QWidget* ProductInfo = nullptr;
};

// The caption of the main window.
[[nodiscard]] QString MainWindowCaption();

// The lowest screen VOLMAR's windows fit on.
inline constexpr int MinimumScreenHeight = 600;

// The refusal on a screen lower than MinimumScreenHeight: an information box
// with five lines, each shown whole even on a narrow screen.
void ShowScreenRefusal();

class TForm1 final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm1)
public:
    // Builds the drive inventory and tables from the system's drives, unless
    // `surveyDone` says they are built already (tests build their own).
    explicit TForm1(bool surveyDone = false, QWidget* parent = nullptr);
    ~TForm1() override;

    void SetSideWindows(const SideWindows& windows);

    // Handlers, named after their control and event.
    // The main window is created: the survey's tables go into the grids.
    void FormCreate();
    // The user chose another tab page.
    void StandardNotebookChange(int newPage);
    // The user clicked "Ausrichten" or moved the focus into the notebook.
    void GitterFormatClick();
    // The main window was uncovered (a real exposure, not a repaint).
    void FormPaint();
    // A grid drew one of its cells.
    void NORMDRIVESDrawCell(int column, int row);
    // The user double-clicked a drive row.
    void NORMDRIVESDblClick();
    // The user clicked "Dokumentation".
    void BitBtn2Click();
    // The user clicked "Bestellen".
    void BTNBestellenClick();
    // The user clicked "Programminfo".
    void BTNProgInfoClick();

    // Sets the column widths of page 0..2's grid to its widest texts.
    void AutoFitColumns(int page);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] DriveGrid* GridOfPage(int page) const;
    void BuildControls();
    void BuildButtons();
    void FillGrids();
    // Drives that had not answered when the window was built get their rows
    // filled in as their answers come (main_window_late.cpp).
    void WatchLateAnswers();
    // Fills the grids again from the survey, keeping each grid's current
    // cell and scroll position.
    void RefillGrids();
    // The widths AutoFitColumns gives the columns of page 0..2.
    [[nodiscard]] std::array<int, DriveTableColumns> FittedColumnWidths(int page) const;
    // Widens the grids, the notebook and the window, centred and within the
    // screen, just as much as the fitted columns of the widest page need to
    // be seen whole; a machine whose figures fit keeps the window as it is.
    void GrowForColumns();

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
    bool m_exposureWatched = false;
    SideWindows m_side;
};

}  // namespace volmar
