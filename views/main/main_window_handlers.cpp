// The main window's handlers: the notebook, column fitting and the hand-off
// of a drive to the tree window.
#include "views/main/main_window.h"

#include <algorithm>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QWindow>

#include "drives/drive_tables.h"
#include "drives/inventory.h"
#include "platform/application.h"
#include "platform/message_boxes.h"
#include "platform/qt_text.h"
#include "platform/windows.h"
#include "views/main/drive_grid.h"
#include "views/tree/tree_window.h"

namespace volmar {

namespace {

// Return, the keypad's Enter and Space on a drive row open it as a
// double-click does; with Ctrl, Alt or Shift they keep their list meanings.
bool IsOpeningKey(const QKeyEvent& key)
{
    if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == Qt::Key_Space;
}

}  // namespace

void TForm1::SetSideWindows(const SideWindows& windows)
{
    m_side = windows;
}

void TForm1::FormCreate()
{
    FillGrids();
    StandardNotebook->setCurrentIndex(0);
    StandardNotebookChange(0);
    AutoFitColumns(0);
}

void TForm1::StandardNotebookChange(int newPage)
{
    if (newPage < 0 || newPage >= DrivePageCount)
        return;
    for (int page = 0; page < DrivePageCount; ++page)
        if (page != newPage)
            GridOfPage(page)->hide();
    GridOfPage(newPage)->show();
}

std::array<int, DriveTableColumns> TForm1::FittedColumnWidths(int page) const
{
    std::array<int, DriveTableColumns> widths{};
    const DriveGrid* grid = GridOfPage(page);
    if (!grid)
        return widths;
    const DriveTable& table = TheDriveTables()[static_cast<std::size_t>(page)];
    for (int c = 0; c < DriveTableColumns; ++c) {
        int width = 0;
        for (int r = 0; r <= table.Count; ++r)
            width = std::max(width, grid->TextWidth(ToQString(
                                        table.Cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])));
        // An empty column stays 0 wide; any other gets room for the cell's
        // own inset, so its widest text shows whole.
        widths[static_cast<std::size_t>(c)] = width > 0 ? width + DriveGrid::CellInset : 0;
    }
    return widths;
}

void TForm1::AutoFitColumns(int page)
{
    DriveGrid* grid = GridOfPage(page);
    if (!grid)
        return;
    const std::array<int, DriveTableColumns> widths = FittedColumnWidths(page);
    for (int c = 0; c < DriveTableColumns; ++c)
        if (grid->columnWidth(c) != widths[static_cast<std::size_t>(c)])
            grid->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
}

void TForm1::GitterFormatClick()
{
    AutoFitColumns(StandardNotebook->currentIndex());
}

void TForm1::NORMDRIVESDrawCell(int /*column*/, int /*row*/)
{
    const int page = StandardNotebook->currentIndex();
    if (page < 0 || page >= DrivePageCount || m_columnsFitted[static_cast<std::size_t>(page)])
        return;
    AutoFitColumns(page);
    m_columnsFitted[static_cast<std::size_t>(page)] = true;
}

void TForm1::NORMDRIVESDblClick()
{
    const int page = StandardNotebook->currentIndex();
    DriveGrid* grid = GridOfPage(page);
    if (!grid)
        return;
    const DriveTable& table = TheDriveTables()[static_cast<std::size_t>(page)];
    const int row = grid->currentRow() + 1; // the grid's first row is the table's row 1
    DriveSelection candidate = TheDriveSelection();
    if (!SelectDriveRow(table, row, TheDriveInventory(), candidate)) {
        ShowPlainMessage(QStringLiteral("Keine Laufwerksdaten zur Anzeige vorhanden !"), this);
        return;
    }
    // An open tree window keeps reading the selection it was opened with, so
    // a double-click then only brings it to the front.
    if (m_side.Tree && m_side.Tree->IsInUse()) {
        ShowSideWindow(m_side.Tree);
        return;
    }
    TheDriveSelection() = candidate;
    if (m_side.Tree)
        ShowSideWindow(m_side.Tree);
}

void TForm1::BitBtn2Click()
{
    ShowSideWindow(m_side.Documentation);
}

void TForm1::BTNBestellenClick()
{
    ShowSideWindow(m_side.Order);
}

void TForm1::BTNProgInfoClick()
{
    ShowSideWindow(m_side.ProductInfo);
}

void TForm1::FormPaint()
{
    AutoFitColumns(0);
}

void TForm1::showEvent(QShowEvent* event)
{
    // Exposures come to the window's native counterpart; the widget itself
    // is also painted for its own repaints, which must not refit.
    if (QWindow* window = windowHandle(); window && !m_exposureWatched) {
        window->installEventFilter(this);
        m_exposureWatched = true;
    }
    QWidget::showEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Closing the main window ends the program at once, whatever else is
    // open; work running inside a yield sees the flag and stops.
    SetProgramEnding();
    event->accept();
    QCoreApplication::quit();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed())
        FormPaint();
    if (event->type() == QEvent::FocusIn
        && (watched == StandardNotebook || watched == StandardNotebook->tabBar()))
        GitterFormatClick();
    if (event->type() == QEvent::MouseButtonDblClick)
        for (int page = 0; page < DrivePageCount; ++page)
            if (watched == GridOfPage(page)->viewport()) {
                NORMDRIVESDblClick();
                return true;
            }
    if (event->type() == QEvent::KeyPress && IsOpeningKey(*static_cast<QKeyEvent*>(event)))
        for (int page = 0; page < DrivePageCount; ++page)
            if (watched == GridOfPage(page) && GridOfPage(page)->currentRow() >= 0) {
                NORMDRIVESDblClick();
                return true;
            }
    return QWidget::eventFilter(watched, event);
}

}  // namespace volmar
