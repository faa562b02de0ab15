// The drives that had not answered when the main window was built: the
// window shows them as not answering at once, and fills in each one's row
// as soon as its answer comes, within the helper's time.
#include "views/main/main_window.h"

#include <algorithm>
#include <array>

#include <QScrollBar>
#include <QTimer>

#include "drives/drive_services.h"
#include "drives/inventory.h"
#include "views/main/drive_grid.h"

namespace volmar {

namespace {

// How often the window looks for late answers: a row filled in a tenth of
// a second after its drive answered looks immediate.
constexpr int LookEveryMs = 100;

}  // namespace

void TForm1::WatchLateAnswers()
{
    if (!SystemDriveServices().AnswersPending())
        return;
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("LateAnswers"));
    timer->setInterval(LookEveryMs);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        DriveServices& services = SystemDriveServices();
        if (services.TakeLateAnswers())
            RefillGrids();
        if (!services.AnswersPending()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

void TForm1::RefillGrids()
{
    struct Place {
        int Row = 0;
        int Column = 0;
        int Down = 0;
        int Across = 0;
    };
    std::array<Place, DrivePageCount> places;
    for (int page = 0; page < DrivePageCount; ++page) {
        const DriveGrid* grid = GridOfPage(page);
        places[static_cast<std::size_t>(page)] = {grid->currentRow(), grid->currentColumn(),
                                                  grid->verticalScrollBar()->value(),
                                                  grid->horizontalScrollBar()->value()};
    }
    BuildDriveInventory();
    BuildDriveTables();
    FillGrids();
    for (int page = 0; page < DrivePageCount; ++page) {
        DriveGrid* grid = GridOfPage(page);
        const Place& place = places[static_cast<std::size_t>(page)];
        if (place.Row >= 0 && place.Row < grid->rowCount())
            grid->setCurrentCell(place.Row, std::max(place.Column, 0));
        grid->verticalScrollBar()->setValue(place.Down);
        grid->horizontalScrollBar()->setValue(place.Across);
    }
    // A column too narrow for a figure that came late is fitted again, so
    // that it shows whole; the others keep their widths.
    for (int page = 0; page < DrivePageCount; ++page) {
        const DriveGrid* grid = GridOfPage(page);
        const std::array<int, DriveTableColumns> widths = FittedColumnWidths(page);
        bool narrow = false;
        for (int c = 0; c < DriveTableColumns; ++c)
            narrow = narrow || grid->columnWidth(c) < widths[static_cast<std::size_t>(c)];
        if (narrow)
            AutoFitColumns(page);
    }
}

}  // namespace volmar
