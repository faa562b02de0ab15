// The window "Flächenbild" with real widgets, off screen and on a real X
// server (test_treemap_window_xvfb): it opens from the tree list's context
// menu and by F6, a click on a tile selects that directory's line and the
// figures the tree window then shows are the tile's, a double-click and
// Return zoom and "zurück" and Backspace go up, the arrow keys move between
// tiles, a compare with a saved scan colours a grown branch as grown, and
// a tile's menu acts on its directory or its file.
// Screenshots go to $VOLMAR_SCREENSHOTS when it names a folder.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "drives/format.h"
#include "listing/lister_factory.h"
#include "modal_answer.h"
#include "platform/qt_text.h"
#include "saved/export_stream.h"
#include "saved/saved_scan_lister.h"
#include "saved/tree_export.h"
#include "tests/open_windows.h"
#include "tests/test_main.h"
#include "tests/tree_test_support.h"
#include "tests/tree_window_test_support.h"
#include "tree/tree_lines.h"
#include "treemap/treemap_compare.h"
#include "treemap/treemap_data.h"
#include "views/tree/progress_dialog.h"
#include "views/tree/tree_actions.h"
#include "views/tree/tree_context_menu.h"
#include "views/tree/tree_window.h"
#include "views/treemap/treemap_view.h"
#include "views/treemap/treemap_window.h"

using namespace volmar;
using namespace volmar::testing;

namespace {

void SaveShot(QWidget* window, const QString& name)
{
    const QString folder = qEnvironmentVariable("VOLMAR_SCREENSHOTS");
    QApplication::processEvents(); // the labels' new heights are laid out
    if (!folder.isEmpty() && QDir(folder).exists())
        window->grab().save(folder + "/" + name + "-" + QGuiApplication::platformName() + ".png");
}

// The whole screen, with a menu open on it.
void SaveScreenShot(const QString& name)
{
    const QString folder = qEnvironmentVariable("VOLMAR_SCREENSHOTS");
    QApplication::processEvents();
    if (!folder.isEmpty() && QDir(folder).exists() && QGuiApplication::primaryScreen())
        QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/" + name + "-" + QGuiApplication::platformName()
                                                             + ".png");
}

// The tile of the kept file `name` of directory `index`; -1 when none.
int FileTileOf(TFlaechenbild* map, const TreemapData& data, std::uint32_t index, const char* name)
{
    const auto& tiles = map->View()->Tiles();
    for (std::size_t i = 0; i < tiles.size(); ++i)
        if (tiles[i].Kind == TileKind::File && tiles[i].Directory == index
            && data.KeptName(data.Kept(index, tiles[i].File)) == name)
            return static_cast<int>(i);
    return -1;
}

// The texts of a menu's entries, and the entry of `text`.
QStringList EntryTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    return texts;
}

QAction* EntryOf(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Asks for the menu of `tile` by the right button, as a user does: on its
// centre, or for a directory on its frame, outside what it holds.
QMenu* AskTileMenu(TForm2* window, TFlaechenbild* map, int tile)
{
    const QRect box = map->View()->TileBox(tile);
    const bool directory = map->View()->Tiles()[static_cast<std::size_t>(tile)].Kind == TileKind::Directory;
    const QPoint at = directory ? box.topLeft() + QPoint(1, 1) : box.center();
    QContextMenuEvent ask(QContextMenuEvent::Mouse, at, map->View()->mapToGlobal(at));
    QApplication::sendEvent(map->View(), &ask);
    return window->ContextMenu().OpenMenu();
}

// A home of the test's own while it lives, whose trash lies on the file
// system of the temporary folders.
class TestHome {
public:
    TestHome() : m_home(qgetenv("HOME")), m_data(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("HOME", QFile::encodeName(m_dir.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + "/.local/share"));
    }
    ~TestHome()
    {
        qputenv("HOME", m_home);
        qputenv("XDG_DATA_HOME", m_data);
    }
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;
    [[nodiscard]] QString Trashed(const QString& name) const { return m_dir.path() + "/.local/share/Trash/files/" + name; }

private:
    QTemporaryDir m_dir;
    QByteArray m_home;
    QByteArray m_data;
};

// The tile of directory `index` among the tiles shown; -1 when none.
int TileOf(TFlaechenbild* map, std::uint32_t index)
{
    const auto& tiles = map->View()->Tiles();
    for (std::size_t i = 0; i < tiles.size(); ++i)
        if (tiles[i].Kind == TileKind::Directory && tiles[i].Directory == index)
            return static_cast<int>(i);
    return -1;
}

// Saves the tree at `root` as `file`, as volmar-report --export does. Call
// it through VOLMAR_CHECK.
void ExportTree(const QString& root, const QString& file)
{
    auto lister = MakeSystemLister();
    auto reader = lister->OpenRoot(ToUtf8(root));
    QVERIFY(reader);
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    const auto stream = MakeExportStream(fd, ExportCompression::None);
    const ExportOutcome outcome = WriteTreeExport(*reader, ToUtf8(root), ToUtf8(root), *stream, {}, 4096);
    ::close(fd);
    QVERIFY(outcome.Written);
}

}  // namespace

class TestTreemapWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        VOLMAR_CHECK(MakeSampleDrive(m_dir.path()));
        // A branch big enough for a tile with room inside.
        VOLMAR_CHECK(MakeFile(m_dir.path() + "/D/film.mp4", 3'000'000));
        VOLMAR_CHECK(MakeFile(m_dir.path() + "/A/C/archiv.tar", 2'000'000));
        m_form2 = new TForm2;
        m_form3 = new TForm3;
        m_form2->SetProgressDialog(m_form3);
    }
    void cleanupTestCase()
    {
        delete m_form2;
        delete m_form3;
    }
    void init()
    {
        SelectDrive(m_dir.path());
        VOLMAR_CHECK(OpenTreeWindow(m_form2));
    }
    void cleanup()
    {
        if (m_form2->TreemapWindow())
            m_form2->TreemapWindow()->close();
        m_form2->close();
        VOLMAR_VERIFY_NO_WINDOW_LEFT(m_form2, m_form3, m_form2->TreemapWindow());
    }

    // F6 opens the picture of the selected line (the root when none is);
    // the context menu's entry that of the line it was opened on.
    void opensFromMenuAndKey()
    {
        QTest::keyClick(m_form2, Qt::Key_F6);
        TFlaechenbild* map = m_form2->TreemapWindow();
        QVERIFY(map);
        QTRY_VERIFY(map->isVisible());
        QCOMPARE(map->ShownDirectory(), 0u);
        QCOMPARE(map->windowTitle(), QStringLiteral("Flächenbild – C:"));
        map->close();
        QVERIFY(!map->isVisible());

        const std::uint32_t a = *FindEntry(*m_form2->Table(), "A");
        QMenu* menu = m_form2->ContextMenu().MenuFor(a, m_form2);
        QAction* entry = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Flächenbild"))
                entry = action;
        QVERIFY(entry);
        QVERIFY(entry->isEnabled());
        entry->trigger();
        delete menu;
        QTRY_VERIFY(map->isVisible());
        QCOMPARE(map->ShownDirectory(), a);
        map->close();

        VOLMAR_CHECK(ClickTreeLine(m_form2, "D"));
        m_form2->activateWindow();
        QTRY_VERIFY(m_form2->isActiveWindow());
        QTest::keyClick(m_form2, Qt::Key_F6);
        QTRY_VERIFY(map->isVisible());
        QCOMPARE(map->ShownDirectory(), *FindEntry(*m_form2->Table(), "D"));
    }

    // A click on a tile selects its directory's line; the figures the
    // selection pass shows are those of the tile and of a click on the line.
    void clickSelectsTheLine()
    {
        m_form2->ShowTreemap(-1);
        TFlaechenbild* map = m_form2->TreemapWindow();
        QVERIFY(QTest::qWaitForWindowExposed(map));
        const std::uint32_t a = *FindEntry(*m_form2->Table(), "A");
        const int tile = TileOf(map, a);
        QVERIFY(tile > 0);
        const QRect box = map->View()->TileBox(tile);
        QTest::mouseClick(map->View(), Qt::LeftButton, {}, box.topLeft() + QPoint(1, 1));
        QCOMPARE(m_form2->SelectedLine(), static_cast<std::int64_t>(a));
        QCOMPARE(map->View()->MarkedTile(), tile);
        const TreemapData& data = *m_form2->Treemap();
        QCOMPARE(m_form2->Figures().TatsBytesGes, ByteSum(data.BranchUsage(a)));
        QCOMPARE(m_form2->Figures().FilesGes, data.BranchFiles(a));
        QCOMPARE(m_form2->Figures().BytesGes, ByteSum(data.BranchSize(a)));
        const QString shown = Child<QLabel>(m_form2, "Ausgabe_tatsBytesges")->text();
        VOLMAR_CHECK(ClickTreeLine(m_form2, "D"));
        VOLMAR_CHECK(ClickTreeLine(m_form2, "A"));
        QCOMPARE(Child<QLabel>(m_form2, "Ausgabe_tatsBytesges")->text(), shown);
        QVERIFY(map->View()->TileText(tile).contains(QStringLiteral("C:\\A\n")));
        QVERIFY(map->View()->TileText(tile).contains(ToQString(FormatThousands(data.BranchUsage(a))) + " Bytes"));
        SaveShot(map, "flaechenbild");
    }

    // Double-click zooms into a directory, Backspace and "zurück" go up;
    // the arrow keys move between tiles and Return zooms.
    void zoomAndBack()
    {
        m_form2->ShowTreemap(-1);
        TFlaechenbild* map = m_form2->TreemapWindow();
        QVERIFY(QTest::qWaitForWindowExposed(map));
        const std::uint32_t a = *FindEntry(*m_form2->Table(), "A");
        const std::uint32_t c = *FindEntry(*m_form2->Table(), "A/C");
        auto* back = Child<QPushButton>(map, "ZurueckButton");
        QVERIFY(!back->isEnabled());
        int tile = TileOf(map, c);
        QVERIFY(tile > 0);
        QTest::mouseDClick(map->View(), Qt::LeftButton, {}, map->View()->TileBox(tile).topLeft() + QPoint(1, 1));
        QCOMPARE(map->ShownDirectory(), c);
        QVERIFY(back->isEnabled());
        map->View()->setFocus();
        QTest::keyClick(map->View(), Qt::Key_Backspace);
        QCOMPARE(map->ShownDirectory(), a);
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(map->ShownDirectory(), 0u);
        // The keyboard came back on A: Return goes in again.
        QCOMPARE(map->View()->FocusTile(), TileOf(map, a));
        QTest::keyClick(map->View(), Qt::Key_Return);
        QCOMPARE(map->ShownDirectory(), a);
        QTest::keyClick(map->View(), Qt::Key_Backspace);

        // The arrow keys visit other tiles of the level and come back.
        const int start = map->View()->FocusTile();
        QTest::keyClick(map->View(), Qt::Key_Right);
        QTest::keyClick(map->View(), Qt::Key_Down);
        QTest::keyClick(map->View(), Qt::Key_Left);
        QTest::keyClick(map->View(), Qt::Key_Up);
        const auto& tiles = map->View()->Tiles();
        QVERIFY(map->View()->FocusTile() > 0);
        QCOMPARE(tiles[map->View()->FocusTile()].Parent, 0);
        QVERIFY(start > 0);
        SaveShot(map, "flaechenbild-fokus");
    }

    // The picture follows the window's size.
    void resize()
    {
        m_form2->ShowTreemap(-1);
        TFlaechenbild* map = m_form2->TreemapWindow();
        QVERIFY(QTest::qWaitForWindowExposed(map));
        map->resize(500, 420);
        QTRY_COMPARE(map->View()->Tiles().empty() ? QSize() : QSize(int(map->View()->Tiles()[0].Rect.W),
                                                                     int(map->View()->Tiles()[0].Rect.H)),
                     map->View()->size());
        map->resize(820, 640);
    }

    // Against a saved scan taken before a branch grew: that branch and its
    // parents are coloured as grown, the largest growth names it.
    void compareColoursGrownBranch()
    {
        QTemporaryDir saved;
        const QString file = saved.path() + "/alt.json";
        VOLMAR_CHECK(ExportTree(m_dir.path(), file));
        VOLMAR_CHECK(MakeFile(m_dir.path() + "/A/B/neu.iso", 4'000'000));
        m_form2->close();
        VOLMAR_CHECK(OpenTreeWindow(m_form2));
        m_form2->ShowTreemap(-1);
        TFlaechenbild* map = m_form2->TreemapWindow();
        QVERIFY(QTest::qWaitForWindowExposed(map));
        QVERIFY(map->CompareWith(ToUtf8(file)));
        const DirectoryTable& table = *m_form2->Table();
        const TreemapComparison& c = *map->Comparison();
        QCOMPARE(c.Branch[*FindEntry(table, "A/B")], Change::Grown);
        QCOMPARE(c.Branch[*FindEntry(table, "A")], Change::Grown);
        QCOMPARE(c.Branch[*FindEntry(table, "D")], Change::Unchanged);
        QCOMPARE(c.LargestGrowth, *FindEntry(table, "A/B"));
        QVERIFY(Child<QLabel>(map, "Ausgabe_Summen")->text().contains(QStringLiteral("Größter Zuwachs")));

        // The frame of A on the screen has the colour of growth.
        QApplication::processEvents();
        const QImage picture = map->View()->grab().toImage();
        const QRect box = map->View()->TileBox(TileOf(map, *FindEntry(table, "A")));
        const std::uint32_t grown = ChangeColour(Change::Grown);
        QCOMPARE(picture.pixelColor(box.topLeft() + QPoint(1, 1) * int(picture.devicePixelRatio())),
                 QColor((grown >> 16) & 0xFF, (grown >> 8) & 0xFF, grown & 0xFF));
        SaveShot(map, "flaechenbild-vergleich");
        QFile::remove(m_dir.path() + "/A/B/neu.iso");
    }

    // `volmar NEU --compare ALT`: the saved scan opens in the tree window
    // and the picture opens compared with the older one.
    void compareAtOpening()
    {
        QTemporaryDir saved;
        const QString before = saved.path() + "/alt.json";
        const QString after = saved.path() + "/neu.json";
        VOLMAR_CHECK(ExportTree(m_dir.path(), before));
        VOLMAR_CHECK(MakeFile(m_dir.path() + "/D/mehr.mkv", 5'000'000));
        VOLMAR_CHECK(MakeDir(m_dir.path() + "/D/neu"));
        VOLMAR_CHECK(MakeFile(m_dir.path() + "/D/neu/eins", 10));
        VOLMAR_CHECK(ExportTree(m_dir.path(), after));
        QFile::remove(m_dir.path() + "/D/mehr.mkv");
        QDir(m_dir.path() + "/D/neu").removeRecursively();
        m_form2->close();
        SavedScanFault fault;
        auto lister = SavedScanLister::Open(ToUtf8(after), fault);
        QVERIFY(lister);
        m_form2->SetSavedScan(std::move(lister), ToUtf8(after));
        m_form2->SetCompareAtOpening(ToUtf8(before));
        VOLMAR_CHECK(OpenTreeWindow(m_form2));
        QTRY_VERIFY(m_form2->TreemapWindow() && m_form2->TreemapWindow()->isVisible());
        TFlaechenbild* map = m_form2->TreemapWindow();
        QTRY_VERIFY(map->Compared());
        const DirectoryTable& table = *m_form2->Table();
        QCOMPARE(map->Comparison()->Branch[*FindEntry(table, "D")], Change::Grown);
        QCOMPARE(map->Comparison()->Branch[*FindEntry(table, "A")], Change::Unchanged);
        QCOMPARE(map->Comparison()->LargestGrowth, *FindEntry(table, "D"));
        // The saved root as it is written, then "/" below it; one new
        // directory is one "Verzeichnis".
        const QString sums = Child<QLabel>(map, "Ausgabe_Summen")->text();
        QVERIFY2(sums.contains(m_dir.path().toHtmlEscaped() + "/D</a>"), qPrintable(sums));
        QVERIFY2(sums.contains(QStringLiteral(" in 1 Verzeichnis, entfernt ")), qPrintable(sums));
        QVERIFY2(sums.contains(QStringLiteral(" in 0 Verzeichnissen; zusammen ")), qPrintable(sums));
        map->ShowDirectory(*FindEntry(table, "D/neu"));
        QCOMPARE(Child<QLabel>(map, "Ausgabe_Pfad")->text(), " " + m_dir.path() + "/D/neu – 4.096 Bytes, 1 Datei");
        SaveShot(map, "flaechenbild-start-vergleich");
    }

    // The menu of a directory's tile is that of its line; a file's tile has
    // the file's own: its path, and the trash, after which the picture shows
    // the drive without it (tile, bytes, files) and so do the figures.
    void tileMenuActsOnTheTile()
    {
        const TestHome home;
        const QString film = m_dir.path() + "/D/film.mp4";
        m_form2->ShowTreemap(-1);
        TFlaechenbild* map = m_form2->TreemapWindow();
        QVERIFY(QTest::qWaitForWindowExposed(map));
        const std::uint32_t a = *FindEntry(*m_form2->Table(), "A");
        const std::uint32_t d = *FindEntry(*m_form2->Table(), "D");

        QMenu* menu = AskTileMenu(m_form2, map, TileOf(map, a));
        QVERIFY(menu);
        QVERIFY(EntryTexts(menu).contains(QStringLiteral("Zweig neu einlesen")));
        menu->close();
        QTRY_VERIFY(!m_form2->ContextMenu().OpenMenu());

        const TreemapData& data = *m_form2->Treemap();
        int tile = FileTileOf(map, data, d, "film.mp4");
        QVERIFY(tile > 0);
        menu = AskTileMenu(m_form2, map, tile);
        QVERIFY(menu);
        QCOMPARE(EntryTexts(menu), (QStringList{QStringLiteral("Im Dateimanager zeigen"), QStringLiteral("Pfad kopieren"),
                                                QStringLiteral("In den Papierkorb verschieben")}));
        if (QTest::qWaitForWindowExposed(menu))
            SaveScreenShot("flaechenbild-dateimenue");
        EntryOf(menu, QStringLiteral("Pfad kopieren"))->trigger();
        menu->close();
        QTRY_COMPARE(QApplication::clipboard()->text(), film);
        QTRY_VERIFY(!m_form2->ContextMenu().OpenMenu());
        // The menu key opens the menu of the tile the keyboard is on.
        map->View()->setFocus();
        map->View()->SetFocusTile(tile);
        QTest::keyClick(map->View(), Qt::Key_Menu);
        menu = m_form2->ContextMenu().OpenMenu();
        QVERIFY(menu);
        QCOMPARE(EntryTexts(menu).size(), 3);
        menu->close();
        QTRY_VERIFY(!m_form2->ContextMenu().OpenMenu());

        const std::int64_t usage = data.Kept(d, map->View()->Tiles()[tile].File).Usage;
        const std::int64_t branchBefore = data.BranchUsage(0);
        const std::int64_t filesBefore = m_form2->Figures().FilesGes;
        tile = FileTileOf(map, data, d, "film.mp4");
        menu = AskTileMenu(m_form2, map, tile);
        QVERIFY(menu);
        auto box = AnswerNextBox(QMessageBox::Yes);
        EntryOf(menu, QStringLiteral("In den Papierkorb verschieben"))->trigger();
        menu->close();
        QTRY_VERIFY(!QFileInfo::exists(film));
        QVERIFY(QFileInfo::exists(home.Trashed("film.mp4")));
        QTRY_COMPARE(m_form2->Figures().FilesGes, filesBefore - 1);
        QVERIFY(m_form2->Treemap() == &data); // the picture stays
        QCOMPARE(data.BranchUsage(0), branchBefore - usage);
        QCOMPARE(FileTileOf(map, data, d, "film.mp4"), -1);
        QVERIFY(map->isVisible());
        VOLMAR_CHECK(MakeFile(film, 3'000'000)); // for the tests after this one
    }

    // A directory moved to the trash from its tile: the picture stays and
    // shows the drive without it, as a fresh scan's picture does.
    void trashedBranchLeavesThePicture()
    {
        const TestHome home;
        m_form2->ShowTreemap(-1);
        TFlaechenbild* map = m_form2->TreemapWindow();
        QVERIFY(QTest::qWaitForWindowExposed(map));
        const DirectoryTable& table = *m_form2->Table();
        const std::uint32_t c = *FindEntry(table, "A/C");
        map->ShowDirectory(*FindEntry(table, "A"));
        QMenu* menu = AskTileMenu(m_form2, map, TileOf(map, c));
        QVERIFY(menu);
        auto box = AnswerNextBox(QMessageBox::Yes);
        EntryOf(menu, QStringLiteral("In den Papierkorb verschieben"))->trigger();
        menu->close();
        QTRY_VERIFY(!FindEntry(*m_form2->Table(), "A/C"));
        QVERIFY(QFileInfo::exists(home.Trashed("C")));
        QVERIFY(m_form2->Treemap());
        QVERIFY(map->isVisible());
        QCOMPARE(map->ShownDirectory(), *FindEntry(*m_form2->Table(), "A"));
        VOLMAR_CHECK(PictureAsAFreshScan());
        VOLMAR_CHECK(MakeDir(m_dir.path() + "/A/C"));
        VOLMAR_CHECK(MakeFile(m_dir.path() + "/A/C/archiv.tar", 2'000'000));
    }

    // A branch read again from its tile's menu after it changed: the
    // picture stays and shows it as a fresh scan's picture does.
    void branchReadAgainKeepsThePicture()
    {
        m_form2->ShowTreemap(-1);
        TFlaechenbild* map = m_form2->TreemapWindow();
        QVERIFY(QTest::qWaitForWindowExposed(map));
        VOLMAR_CHECK(MakeDir(m_dir.path() + "/A/B/neu/tiefer"));
        VOLMAR_CHECK(MakeFile(m_dir.path() + "/A/B/neu/tiefer/bild.png", 700'000));
        VOLMAR_CHECK(MakeFile(m_dir.path() + "/A/B/lied.mp3", 300'000));
        map->ShowDirectory(0);
        QMenu* menu = AskTileMenu(m_form2, map, TileOf(map, *FindEntry(*m_form2->Table(), "A")));
        QVERIFY(menu);
        EntryOf(menu, QStringLiteral("Zweig neu einlesen"))->trigger();
        menu->close();
        QTRY_VERIFY(FindEntry(*m_form2->Table(), "A/B/neu/tiefer"));
        QVERIFY(m_form2->Treemap());
        QVERIFY(map->isVisible());
        VOLMAR_CHECK(PictureAsAFreshScan());
        QDir(m_dir.path() + "/A/B/neu").removeRecursively();
        QFile::remove(m_dir.path() + "/A/B/lied.mp3");
    }

    // Any other change of the table: the picture lets go of the tree it no
    // longer matches.
    void lettingGoWhenTheTreeChanges()
    {
        m_form2->ShowTreemap(-1);
        TFlaechenbild* map = m_form2->TreemapWindow();
        QVERIFY(QTest::qWaitForWindowExposed(map));
        emit m_form2->ContextMenu().Actions().TreeChanged();
        QVERIFY(!map->isVisible());
        QVERIFY(map->View()->Tiles().empty());
        QVERIFY(!m_form2->Treemap());
    }

    // The picture lets go of the tree when the tree window closes.
    void closesWithTheTree()
    {
        m_form2->ShowTreemap(-1);
        TFlaechenbild* map = m_form2->TreemapWindow();
        QVERIFY(QTest::qWaitForWindowExposed(map));
        m_form2->close();
        QVERIFY(!map->isVisible());
        QVERIFY(map->View()->Tiles().empty());
        QVERIFY(!m_form2->Treemap());
    }

private:
    // The picture's data of the tree window's tree equals, directory by
    // directory, that of a fresh scan of the drive, which it then shows.
    // Call it through VOLMAR_CHECK.
    void PictureAsAFreshScan()
    {
        struct Sums {
            std::int64_t Usage, Size, Files;
            bool operator==(const Sums&) const = default;
        };
        const auto sums = [](const TreemapData& data, std::uint32_t i) {
            return Sums{data.BranchUsage(i), data.BranchSize(i), data.BranchFiles(i)};
        };
        const TreemapData& kept = *m_form2->Treemap();
        QCOMPARE(kept.DirectoryCount(), m_form2->Table()->Count() + 1);
        const auto keptNames = [](const TreemapData& data, std::uint32_t i) {
            std::vector<std::string> names;
            for (std::uint32_t n = 0; n < data.KeptCount(i); ++n)
                names.emplace_back(data.KeptName(data.Kept(i, n)));
            std::sort(names.begin(), names.end());
            return names;
        };
        std::vector<Sums> before;
        std::vector<std::vector<std::string>> keptFiles;
        for (std::uint32_t i = 0; i < kept.DirectoryCount(); ++i) {
            before.push_back(sums(kept, i));
            keptFiles.push_back(keptNames(kept, i));
        }
        m_form2->close();
        VOLMAR_CHECK(OpenTreeWindow(m_form2));
        const TreemapData& fresh = *m_form2->Treemap();
        QCOMPARE(fresh.DirectoryCount(), static_cast<std::uint32_t>(before.size()));
        for (std::uint32_t i = 0; i < before.size(); ++i) {
            const std::string name(m_form2->Table()->Name(i));
            QVERIFY2(sums(fresh, i) == before[i], name.c_str());
            QVERIFY2(keptNames(fresh, i) == keptFiles[i], name.c_str());
        }
    }

    TForm2* m_form2 = nullptr;
    TForm3* m_form3 = nullptr;
    QTemporaryDir m_dir;
};

VOLMAR_TEST_MAIN(TestTreemapWindow)
#include "test_treemap_window.moc"
