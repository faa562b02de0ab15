// Building the main window's controls; the handlers are in
// main_window_handlers.cpp.
#include "views/main/main_window.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>

#include "base/version.h"
#include "drives/drive_tables.h"
#include "drives/inventory.h"
#include "platform/message_boxes.h"
#include "platform/qt_text.h"
#include "platform/windows.h"
#include "views/main/drive_grid.h"

namespace volmar {

namespace {

// The parent owns the button and supplies the style its icon comes from; x and y count from the
// parent's top left corner. `name` is read as Latin-1, so it should stay plain ASCII.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                        const QString& hint, QStyle::StandardPixmap picture, int x, int y,
                        int width, int height)
{
    auto* button = new QPushButton(parent->style()->standardIcon(picture), caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setGeometry(x, y, width, height);
    return button;
}

}  // namespace

QString MainWindowCaption()
{
    return QStringLiteral("VOLMAR V") + QString::fromLatin1(VolmarVersion)
           + QStringLiteral("  Laufwerksanalyse der Datenträger-Werkstatt Ostheide");
}

void ShowScreenRefusal()
{
    // A message box breaks lines longer than half a small screen at their
    // blanks; no-break spaces keep each line whole and look the same.
    QString text = QString::fromUtf8(
        "VOLMAR wurde für höhere Bildschirmauflösungen entwickelt\n\r"
        "und benötigt eine Auflösung von mind. 800x600 Pixel.\n\r"
        "Die momentane eingestellte Auflösung ist leider geringer.\n\r"
        "\n\r"
        "Das Programm wird nicht gestartet!");
    text.replace(QLatin1Char(' '), QChar(0x00A0));
    ShowInformation(text);
}

// `surveyDone` says that the inventory and the drive tables have been built already; otherwise
// they are built here, after the controls and before `FormCreate`.
TForm1::TForm1(bool surveyDone, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(MainWindowCaption());
    // `CustomizeWindowHint` switches off the default title bar buttons, so only the ones listed
    // here appear. There is no maximize button, which suits a window of fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    // The fixed coordinates in `BuildControls` and `BuildButtons` are laid out for this size;
    // change them together.
    SetFixedClientSize(this, 769, 539);
    setFont(SystemFont(13));
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
    BuildControls();
    if (!surveyDone) {
        BuildDriveInventory();
        BuildDriveTables();
    }
    FormCreate();
    if (!surveyDone)
        WatchLateAnswers();
    // Measures the rows and columns of the grids, so they must have their contents by now.
    // Centring comes after it because the window may still become wider here.
    GrowForColumns();
    CenterOnScreen(this);
}

TForm1::~TForm1() = default;

// Makes all controls before it connects any signal. The grids, the label and the buttons are
// children of the window, not of the notebook, so they have to be raised above it and do not hide
// with a page.
void TForm1::BuildControls()
{
    StandardNotebook = new QTabWidget(this);
    StandardNotebook->setObjectName(QStringLiteral("StandardNotebook"));
    StandardNotebook->setGeometry(8, 8, 753, 481);
    StandardNotebook->tabBar()->setFont(SansFont(8));
    for (int page = 0; page < DrivePageCount; ++page) {
        auto* sheet = new QWidget(StandardNotebook);
        sheet->setObjectName(QStringLiteral("Page%1").arg(page));
        StandardNotebook->addTab(sheet, QString::fromUtf8(DrivePageCaption(page)));
    }
    StandardNotebook->installEventFilter(this);
    // The tab bar is a widget of its own and receives its own mouse and key events, which a filter
    // on the notebook alone would not see.
    StandardNotebook->tabBar()->installEventFilter(this);

    // The grids lie over the notebook's page area, not on its pages, as the
    // window has always been laid out.
    auto onDrawCell = [this](int column, int row) { NORMDRIVESDrawCell(column, row); };
    NORMDRIVES = new DriveGrid(QStringLiteral("NORMDRIVES"), this);
    NORMDRIVES->setGeometry(24, 48, 721, 377);
    VIRTUALDRIVES = new DriveGrid(QStringLiteral("VIRTUALDRIVES"), this);
    VIRTUALDRIVES->setGeometry(24, 48, 721, 353);
    REMOTEDDRIVES = new DriveGrid(QStringLiteral("REMOTEDDRIVES"), this);
    REMOTEDDRIVES->setGeometry(24, 48, 721, 353);
    for (DriveGrid* grid : {NORMDRIVES, VIRTUALDRIVES, REMOTEDDRIVES}) {
        // `setItemDelegate` does not take ownership, so the grid is given as the parent that
        // deletes the delegate. All three grids share one callback, which learns the column and
        // row but not which grid was drawn.
        grid->setItemDelegate(new DriveCellDelegate(onDrawCell, grid));
        // Tab and Shift+Tab move the focus on to the next and previous
        // control instead of from cell to cell.
        grid->setTabKeyNavigation(false);
        // Mouse events arrive at the viewport and key events at the grid itself, so both need the
        // filter.
        grid->viewport()->installEventFilter(this);
        grid->installEventFilter(this); // Return, Enter and Space open the drive as a double-click does
        grid->raise();
    }

    AngabeninByteText = new QLabel(QStringLiteral("(Angaben in Byte)"), this);
    AngabeninByteText->setObjectName(QStringLiteral("AngabeninByteText"));
    // Ends at x = 745 (624 + 121), like the grids (24 + 721) and the button `GitterFormat` (600 +
    // 145); `GrowForColumns` moves this common edge.
    AngabeninByteText->setGeometry(624, 428, 121, 17);
    AngabeninByteText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    AngabeninByteText->setFont(SansFont(8));
    AngabeninByteText->raise();

    BuildButtons();

    // Connected only now because adding the first tab already emits `currentChanged`, and the
    // handler would then run before the grids exist.
    connect(StandardNotebook, &QTabWidget::currentChanged, this, &TForm1::StandardNotebookChange);
    connect(GitterFormat, &QPushButton::clicked, this, &TForm1::GitterFormatClick);
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
    connect(BTNBestellen, &QPushButton::clicked, this, &TForm1::BTNBestellenClick);
    connect(BTNProgInfo, &QPushButton::clicked, this, &TForm1::BTNProgInfoClick);
}

// Must run before the `connect` calls in `BuildControls`, which use these pointers. `GitterFormat`
// lies over the notebook and is raised; the other four stand in a row below it, as the notebook
// ends at y = 489 and they start at 496.
void TForm1::BuildButtons()
{
    GitterFormat = MakeButton(this, "GitterFormat", QStringLiteral("Ausrichten"),
                              QStringLiteral("Formatiert Tabelle"), QStyle::SP_FileDialogDetailedView,
                              600, 448, 145, 29);
    GitterFormat->raise();

    BitBtn1 = MakeButton(this, "BitBtn1", QStringLiteral("und &Tschüss"),
                         QStringLiteral("Beendet das Programm"), QStyle::SP_DialogCloseButton,
                         12, 496, 145, 33);
    BitBtn2 = MakeButton(this, "BitBtn2", QStringLiteral("Dokumentation"),
                         QStringLiteral("Programmdokumentation anzeigen"),
                         QStyle::SP_FileDialogContentsView, 300, 496, 145, 33);
    BTNBestellen = MakeButton(this, "BTNBestellen", QStringLiteral("Bestellen"),
                              QStringLiteral("Bestelldialog anzeigen"), QStyle::SP_DialogSaveButton,
                              456, 496, 145, 33);
    BTNProgInfo = MakeButton(this, "BTNProgInfo", QStringLiteral("Programminfo"),
                             QStringLiteral("weitere Informationen"),
                             QStyle::SP_MessageBoxInformation, 612, 496, 145, 33);
}

// Row 0 of a table holds the captions, so table row r goes to grid row r - 1: with a `Count` of 3,
// rows 1 to 3 fill grid rows 0 to 2. With a `Count` of 0, table row 1 is still read and must
// exist.
void TForm1::FillGrids()
{
    const auto& tables = TheDriveTables();
    for (int page = 0; page < DrivePageCount; ++page) {
        const DriveTable& table = tables[static_cast<std::size_t>(page)];
        DriveGrid* grid = GridOfPage(page);
        QStringList headers;
        for (int c = 0; c < DriveTableColumns; ++c)
            headers << ToQString(table.Cells[0][static_cast<std::size_t>(c)]);
        grid->setHorizontalHeaderLabels(headers);
        // A page without drives shows the header and one empty row.
        const int rows = table.Count > 1 ? table.Count : 1;
        grid->setRowCount(rows);
        for (int r = 1; r <= rows; ++r)
            for (int c = 0; c < DriveTableColumns; ++c) {
                const auto& text = table.Cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
                auto* item = new QTableWidgetItem(ToQString(text));
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                // The grid takes ownership of the item and deletes the one it replaces, so filling
                // a grid again does not leak.
                grid->setItem(r - 1, c, item);
            }
        // Makes the first row current, and thereby selected, so a filled grid starts with a
        // selected row.
        grid->setCurrentCell(0, 0);
    }
}

// Finds the widest page and widens all three grids by the same amount, so the layout does not jump
// between pages. It only ever grows the window.
void TForm1::GrowForColumns()
{
    int needed = 0;
    for (int page = 0; page < DrivePageCount; ++page) {
        const DriveGrid* grid = GridOfPage(page);
        int width = 2 * grid->frameWidth();
        for (const int column : FittedColumnWidths(page))
            width += column;
        // Rows beyond the grid's height bring a vertical scroll bar, which
        // takes its width from the columns.
        const int rowsHeight = grid->rowCount() * grid->verticalHeader()->defaultSectionSize()
            + grid->horizontalHeader()->height() + 2 * grid->frameWidth();
        // With rows and header of 21 pixels and a frame of 1, 16 rows need 359 pixels and fit a
        // grid 377 high, while 17 need 380 and bring the scroll bar.
        if (rowsHeight > grid->height())
            width += grid->verticalScrollBar()->sizeHint().width();
        needed = std::max(needed, width);
    }
    // `NORMDRIVES` stands for all three grids, which are made with the same width. A need of 800
    // against 721 gives 79 extra pixels.
    int extra = needed - NORMDRIVES->width();
    if (extra <= 0)
        return;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const int frame = frameGeometry().width() - width();
        // Limits the growth to what the screen can hold: with no frame, a window of 769 on an 800
        // pixel screen gets 31 of those 79. The result can be zero or negative on a narrow screen,
        // so it is tested again below.
        extra = std::min(extra, screen->availableGeometry().width() - frame - width());
    }
    if (extra <= 0)
        return;
    for (DriveGrid* grid : {NORMDRIVES, VIRTUALDRIVES, REMOTEDDRIVES})
        grid->resize(grid->width() + extra, grid->height());
    StandardNotebook->resize(StandardNotebook->width() + extra, StandardNotebook->height());
    // The controls at the notebook's right edge stay there.
    GitterFormat->move(GitterFormat->x() + extra, GitterFormat->y());
    AngabeninByteText->move(AngabeninByteText->x() + extra, AngabeninByteText->y());
    // Comes last and uses the same `extra`, so the margin to the right of the notebook stays as it
    // was. The size is fixed, so a plain `resize` would not widen the window.
    SetFixedClientSize(this, width() + extra, height());
}

// Gives null for a page beyond the three grids. `FillGrids` and `GrowForColumns` use the result
// unchecked, so a larger `DrivePageCount` needs a new case here first.
DriveGrid* TForm1::GridOfPage(int page) const
{
    switch (page) {
    case 0: return NORMDRIVES;
    case 1: return VIRTUALDRIVES;
    case 2: return REMOTEDDRIVES;
    default: return nullptr;
    }
}

}  // namespace volmar
