// The context menu of the tree window and its actions, with real widgets on
// a real drive in a temporary folder: the menu from the right button, the
// menu key and Shift+F10; the path on the clipboard; the file manager asked
// over a session bus of the test's own (a stand-in records the call) and
// the folder opened the plain way without one; a directory moved to the
// trash of a test home, after which the lines and figures are those of a
// fresh scan; refusals that change nothing; and a branch read again.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "drives/format.h"
#include "listing/lister_factory.h"
#include "saved/saved_scan_lister.h"
#include "modal_answer.h"
#include "tests/test_main.h"
#include "tests/test_support.h"
#include "tests/tree_test_support.h"
#include "tests/tree_window_test_support.h"
#include "tree/selection_pass.h"
#include "tree/tree_lines.h"
#include "views/tree/progress_dialog.h"
#include "views/tree/tree_actions.h"
#include "views/tree/tree_context_menu.h"
#include "views/tree/tree_window.h"

using namespace volmar;
using namespace volmar::testing;

// The stand-in file manager: records every ShowItems call.
class FileManagerStandIn final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Collects the URIs of successive calls and is not emptied by itself, so a test that compares
    // it clears it first.
    QStringList Shown;

public slots:
    // The slot's name and parameter types form the D-Bus method, here an array of strings and a
    // string. With other types a call to ShowItems would not reach it.
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        Shown << uris;
    }
};

// Records the URLs QDesktopServices is asked to open.
class UrlRecorder final : public QObject {
    Q_OBJECT
public:
    // Lives as long as the test object, so a test clears it before it compares.
    QList<QUrl> Opened;

public slots:
    // QDesktopServices finds this by the name given to setUrlHandler, so it must stay a slot that
    // takes one QUrl.
    void Open(const QUrl& url) { Opened << url; }
};

// Lists each directory of the drive in name order, and cannot open the
// directories called `Closed`, as an ordinary user cannot open one of mode 0.
class ClosingReader final : public DirectoryReader {
public:
    // Reads the inner reader to its end at once, because sorting needs all the names. Each item
    // and the copy of its name share one index in m_items and m_names.
    explicit ClosingReader(std::unique_ptr<DirectoryReader> inner) : m_inner(std::move(inner))
    {
        DirectoryItem item;
        while (m_inner->Next(item)) {
            m_items.push_back(item);
            m_names.emplace_back(item.Name);
        }
        // Sorts indexes and leaves the two lists alone, so items and names stay paired. Names D,
        // A, C give the order 1, 2, 0.
        std::vector<std::size_t> order(m_items.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return m_names[a] < m_names[b]; });
        m_order = std::move(order);
    }
    // Follows m_order, so m_position is a place in the sorted order and not an index into m_items.
    bool Next(DirectoryItem& item) override
    {
        if (m_position >= m_order.size())
            return false;
        const std::size_t i = m_order[m_position++];
        item = m_items[i];
        // The name is set from the reader's own copy. The item was stored while the inner reader
        // went on to its next entries, and m_names does not change after the constructor.
        item.Name = m_names[i];
        return true;
    }
    // The inner reader was already read to its end, so its error is known here before the first
    // call of Next().
    int Error() const override { return m_inner->Error(); }
    int ChildError() const override { return m_childError; }
    std::unique_ptr<DirectoryReader> OpenChild(std::string_view name) override
    {
        // Stands only for the refused name. For other names the inner reader's own result replaces
        // it below.
        m_childError = EACCES;
        if (name == "Closed")
            return nullptr;
        std::unique_ptr<DirectoryReader> child = m_inner->OpenChild(name);
        m_childError = m_inner->ChildError();
        // Wrapping the child as well carries the name order and the refusal of "Closed" down to
        // each level.
        return child ? std::make_unique<ClosingReader>(std::move(child)) : nullptr;
    }

private:
    std::unique_ptr<DirectoryReader> m_inner;
    std::vector<DirectoryItem> m_items;
    std::vector<std::string> m_names;
    std::vector<std::size_t> m_order;
    std::size_t m_position = 0;
    int m_childError = 0;
};

// Wraps only the root reader, since a ClosingReader wraps the children it opens. When the root
// cannot be opened, the null result and the error of the inner lister go through as they are.
class ClosingLister final : public DirectoryLister {
public:
    std::unique_ptr<DirectoryReader> OpenRoot(const std::string& path, int* error) override
    {
        std::unique_ptr<DirectoryReader> root = m_inner->OpenRoot(path, error);
        return root ? std::make_unique<ClosingReader>(std::move(root)) : nullptr;
    }

private:
    std::unique_ptr<DirectoryLister> m_inner = MakeSystemLister(ListerOptions{.Workers = 1});
};

// The window, the progress dialog, the bus and the home last for the whole run. The drive is made
// anew for each test and each data row, because the tests rename, add and remove things on it.
class TestTreeActions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void menuOpens_data();
    void menuOpens();
    void copyPath();
    void fileManager();
    void moveToTrash_data();
    void moveToTrash();
    void listKeepsItsPlace();
    void changeDuringAPass_data();
    void changeDuringAPass();
    void trashRefusals_data();
    void trashRefusals();
    void fileToTrash_data();
    void fileToTrash();
    void savedScanOffersNoTrash();
    void readBranchAgain();
    void noteFollowsChangedLines_data();
    void noteFollowsChangedLines();

private:
    QListView* List() { return Child<QListView>(m_window, "DynaTreeListBox"); }
    QString Text(const char* name) { return Child<QLabel>(m_window, name)->text(); }
    // The result of FindEntry is used unchecked, so the path must be in the window's table. A line
    // number holds only until the table changes, so the tests look it up again after a move to the
    // trash.
    std::uint32_t Line(const char* relativePath) { return *FindEntry(*m_window->Table(), relativePath); }
    TreeActions& Actions() { return m_window->ContextMenu().Actions(); }
    void Open();
    // The lines of the window and the figures it shows equal those of a
    // fresh scan, with the line `shown` ("" the root) selected there, or
    // none.
    void CompareWithFreshScan(const char* shown);

    QProcess m_bus;
    FileManagerStandIn m_standIn;
    UrlRecorder m_urls;
    QTemporaryDir m_home;
    // Owned by hand: made in init(), deleted in cleanup(), and with it the folder on disk.
    QTemporaryDir* m_drive = nullptr;
    TForm2* m_window = nullptr;
    TForm3* m_progress = nullptr;
};

// The order matters: the environment must be set before the window or any use of the session bus
// could read it.
void TestTreeActions::initTestCase()
{
    QVERIFY(m_home.isValid());
    // With both variables pointing into the temporary home, what the tests throw away lands there
    // and not in the trash of whoever runs them.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path() + "/.local/share"));
    // A session bus of the test's own, before anything asks for one.
    m_bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address"});
    QVERIFY2(m_bus.waitForStarted(), "dbus-daemon is missing (Debian package dbus-daemon)");
    // Waits for a whole line, as the address may arrive in pieces.
    QTRY_VERIFY(m_bus.canReadLine());
    // The line ends in a newline, which must not become part of the address.
    const QByteArray address = m_bus.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    // A named connection of its own beside the default session bus, so a call crosses the bus as
    // it would between two programs. The object is registered here for the whole run, but the
    // service name is taken only in fileManager(). The other tests see a bus without a file
    // manager.
    QDBusConnection standIn = QDBusConnection::connectToBus(QString::fromUtf8(address), "stand-in");
    QVERIFY(standIn.isConnected());
    QVERIFY(standIn.registerObject("/org/freedesktop/FileManager1", &m_standIn, QDBusConnection::ExportAllSlots));
    // Catches file URLs before they reach the desktop, so no real file manager starts during a
    // test.
    QDesktopServices::setUrlHandler("file", &m_urls, "Open");
    m_window = new TForm2;
    m_progress = new TForm3;
    m_window->SetProgressDialog(m_progress);
}

void TestTreeActions::cleanupTestCase()
{
    // The handler refers to m_urls, so it is taken out before that object goes.
    QDesktopServices::unsetUrlHandler("file");
    delete m_window;
    delete m_progress;
    QDBusConnection::disconnectFromBus("stand-in");
    m_bus.kill();
    // Reaps the killed process, so that m_bus is not destroyed with its program still running.
    m_bus.waitForFinished();
}

void TestTreeActions::init()
{
    m_drive = new QTemporaryDir;
    QVERIFY(m_drive->isValid());
    VOLMAR_CHECK(MakeSampleDrive(m_drive->path()));
}

// Runs after each data row, also after a failed one, so it cannot count on the menu being closed
// or the usual lister being set.
void TestTreeActions::cleanup()
{
    if (QMenu* menu = m_window->ContextMenu().OpenMenu())
        menu->close();
    m_window->close();
    // The lister and the drive are changed only once the window is hidden, so nothing shown still
    // works on them.
    QTRY_VERIFY(!m_window->isVisible());
    // Replaces what a test may have set, the saved scan or the lister that refuses "Closed", so
    // the next test reads the disk again.
    m_window->SetLister(MakeSystemLister());
    delete m_drive;
    m_drive = nullptr;
    // Several rows move a directory of the same name. Left here, files/B from one row would
    // satisfy the check of the next even if nothing had been moved.
    QDir(m_home.path() + "/.local/share/Trash").removeRecursively();
}

// Test functions call this through VOLMAR_CHECK. The saved scan test opens the window without it,
// since its data come from SetSavedScan.
void TestTreeActions::Open()
{
    SelectDrive(m_drive->path());
    VOLMAR_CHECK(OpenTreeWindow(m_window));
}

// Scans the drive again into a table and figures of its own and holds the window to them. An error
// in how the window updates its table after a change cannot repeat itself in the expected values.
void TestTreeActions::CompareWithFreshScan(const char* shown)
{
    DirectoryTable fresh;
    TreeFigures figures;
    ScanRequest request;
    // The name, the cluster size and the kept identities must suit what the window uses: the name
    // begins the displayed paths, the cluster size decides the occupied bytes, and the identities
    // are compared below.
    request.RootName = "C:";
    request.RootReadPath = m_drive->path().toStdString();
    request.ClusterSize = 4096;
    request.KeepIdentities = true;
    auto lister = MakeSystemLister();
    SilentProgress sink;
    PlainScanHost host;
    (void)ScanDrive(request, fresh, figures, *lister, sink, host);
    // A null pointer leaves the figures as the scan gave them, for a window with no line selected.
    // An empty string is not null: it names the root and runs a pass for it.
    if (shown) {
        FixedLineHost line(*FindEntry(fresh, shown));
        (void)SelectionPass(fresh, figures, {4096, false, false}, *lister, line);
    }
    const DirectoryTable& table = *m_window->Table();
    QCOMPARE(List()->model()->rowCount(), int(fresh.Count()) + 1);
    for (std::uint32_t i = 0; i <= fresh.Count(); ++i) {
        QCOMPARE(List()->model()->index(int(i), 0).data().toString(),
                 QString::fromStdString(TreeLine(fresh, i, TreeDepth())));
        // Equal text does not prove the same directory: after a removal two entries could have
        // exchanged their identities. The inode shows that each line still stands for its own
        // directory.
        QCOMPARE(table.Identity(i).Inode, fresh.Identity(i).Inode);
    }
    const TreeFigures& f = m_window->Figures();
    QCOMPARE(f.FilesAkt, figures.FilesAkt);
    QCOMPARE(f.BytesAkt, figures.BytesAkt);
    QCOMPARE(f.TatsBytesAkt, figures.TatsBytesAkt);
    QCOMPARE(f.AnhAeste, figures.AnhAeste);
    QCOMPARE(f.FilesGes, figures.FilesGes);
    QCOMPARE(f.BytesGes, figures.BytesGes);
    QCOMPARE(f.TatsBytesGes, figures.TatsBytesGes);
    // The labels are compared as well, since the figures could be right while the window still
    // shows the old ones.
    QCOMPARE(Text("Ausgabe_Filesges"), QString::fromStdString(FormatThousands(figures.FilesGes)));
    QCOMPARE(Text("Ausgabe_anhAeste"), QString::fromStdString(FormatThousands(figures.AnhAeste)));
}

void TestTreeActions::menuOpens_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("right button") << "mouse";
    QTest::newRow("menu key") << "menu";
    QTest::newRow("Shift+F10") << "shift-f10";
    // Through the X server, as a user's click comes.
    QTest::newRow("right button on X") << "xdotool";
}

// Opens the menu in four ways and checks two things: which entries it has, and which line it acts
// on. The pointer is on A while D is selected, so the copied path tells the two apart.
void TestTreeActions::menuOpens()
{
    QFETCH(QString, how);
    VOLMAR_CHECK(Open());
    VOLMAR_CHECK(ClickTreeLine(m_window, "D"));
    // Waits until the one file of D is counted, so no pass is running when the menu opens.
    QTRY_COMPARE(Text("Ausgabe_Filesges"), QStringLiteral("1"));
    // The line number in the table is also the row in the list.
    const QModelIndex a = List()->model()->index(int(Line("A")), 0);
    if (how == "xdotool") {
        // The click has to come from a real X server, so the row is skipped on another platform or
        // without the tool.
        if (QGuiApplication::platformName() != "xcb" || QStandardPaths::findExecutable("xdotool").isEmpty())
            QSKIP("needs an X server and xdotool (run as test_tree_actions_xvfb)");
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        // xdotool wants screen coordinates, not those of the viewport.
        const QPoint at = List()->viewport()->mapToGlobal(List()->visualRect(a).center());
        QCOMPARE(QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()),
                                               "click", "3"}),
                 0);
        // The click comes back through the X server some time after the tool has ended, so this
        // waits for it.
        QTRY_VERIFY(m_window->ContextMenu().OpenMenu());
        QCOMPARE(m_window->SelectedLine(), std::int64_t(Line("D")));
    } else if (how == "mouse") {
        // The right button opens the menu on the line below the pointer
        // and leaves the selection as it was.
        const QPoint at = List()->visualRect(a).center();
        // A press sent by QTest goes straight to the widget and brings no context menu event with
        // it. The test sends that event itself, between press and release.
        QTest::mousePress(List()->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, List()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(List()->viewport(), &request);
        QTest::mouseRelease(List()->viewport(), Qt::RightButton, {}, at);
        QCOMPARE(m_window->SelectedLine(), std::int64_t(Line("D")));
    } else {
        // The keys go to the widget with the focus, and the menu then belongs to the selected
        // line.
        List()->setFocus();
        QTest::keyClick(List(), how == "menu" ? Qt::Key_Menu : Qt::Key_F10,
                        how == "menu" ? Qt::NoModifier : Qt::ShiftModifier);
    }
    // The menu must be open without blocking. Run by exec(), it would have kept the event above
    // from returning until it was closed.
    QMenu* menu = m_window->ContextMenu().OpenMenu();
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    // The order counts too, as the entry is picked by its place below.
    QCOMPARE(texts, (QStringList{"Im Dateimanager zeigen", "Pfad kopieren", "In den Papierkorb verschieben",
                                 "Zweig neu einlesen", "Flächenbild"}));
    for (QAction* action : menu->actions())
        QVERIFY(action->isEnabled());

    // The entry acts on the line the menu was opened for.
    QGuiApplication::clipboard()->clear();
    // Entry 1 is "Pfad kopieren". actions() counts separators too, so this holds as long as none
    // stands before it.
    menu->actions().at(1)->trigger();
    const bool atPointer = how == "mouse" || how == "xdotool";
    const QString expected = m_drive->path() + (atPointer ? "/A" : "/D");
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), expected);
    // Neither opening the menu nor using an entry may move the selection, even when the menu was
    // opened on another line.
    QCOMPARE(m_window->SelectedLine(), std::int64_t(Line("D")));
}

void TestTreeActions::copyPath()
{
    VOLMAR_CHECK(Open());
    Actions().CopyPath(Line("A/B"));
    // The path on this machine, not the display path with the drive letter.
    QCOMPARE(QGuiApplication::clipboard()->text(), m_drive->path() + "/A/B");
    // X11 has a second clipboard, pasted with the middle button. Where the platform has one, it
    // must hold the path too.
    if (QGuiApplication::clipboard()->supportsSelection())
        QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection), m_drive->path() + "/A/B");
}

void TestTreeActions::fileManager()
{
    VOLMAR_CHECK(Open());
    // Both recorders outlive the single test and may hold calls from earlier ones.
    m_urls.Opened.clear();
    m_standIn.Shown.clear();
    // Refers to the connection opened in initTestCase() and does not open a new one.
    QDBusConnection standIn("stand-in");
    // From here on the bus has a file manager, since the object was registered earlier and only
    // the name was lacking.
    QVERIFY(standIn.registerService("org.freedesktop.FileManager1"));
    Actions().ShowInFileManager(Line("A/B"));
    // The directory itself is handed over as a file URL, in a list of one. The call is answered by
    // this same program's event loop, which QTRY_COMPARE keeps running.
    QTRY_COMPARE(m_standIn.Shown, QStringList{QUrl::fromLocalFile(m_drive->path() + "/A/B").toString()});
    // Gives a wrongly started fallback time to show itself. Checked at once, the empty list would
    // prove nothing.
    QTest::qWait(50);
    QVERIFY(m_urls.Opened.isEmpty());

    // With no file manager on the bus the folder that holds it opens.
    QVERIFY(standIn.unregisterService("org.freedesktop.FileManager1"));
    Actions().ShowInFileManager(Line("A/B"));
    // For A/B the folder opened is A, the one that holds it.
    QTRY_COMPARE(m_urls.Opened, QList<QUrl>{QUrl::fromLocalFile(m_drive->path() + "/A")});
    QCOMPARE(m_standIn.Shown.size(), 1);
}

// The root is written differently in two columns: "." in the first, where an empty string means no
// selection, and an empty string in the last, where "-" means none.
void TestTreeActions::moveToTrash_data()
{
    QTest::addColumn<QString>("selected"); // the line selected before; empty: none
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("shownAfter"); // whose figures are shown after; "-": the root's, no line
    QTest::newRow("nothing selected") << "" << "A/B" << "-";
    QTest::newRow("its parent selected") << "A" << "A/B" << "A";
    // The selected line itself goes, so the selection falls back to its parent.
    QTest::newRow("itself selected") << "A/B" << "A/B" << "A";
    // D stands after A, so its line number drops when A goes. The selection must stay on the
    // directory, not on the number.
    QTest::newRow("a later line selected") << "D" << "A" << "D";
    QTest::newRow("the root selected") << "." << "D" << "";
}

// Makes a selection, moves a branch to the trash, then checks the question asked, the state on
// disk and the window against a fresh scan.
void TestTreeActions::moveToTrash()
{
    QFETCH(QString, selected);
    QFETCH(QString, branch);
    QFETCH(QString, shownAfter);
    VOLMAR_CHECK(Open());
    if (!selected.isEmpty()) {
        VOLMAR_CHECK(ClickTreeLine(m_window, selected == "." ? "" : selected.toUtf8().constData()));
        QTRY_COMPARE(m_window->SelectedLine(), std::int64_t(Line(selected == "." ? "" : selected.toUtf8().constData())));
        // Black text is taken as the sign that the figures are complete. Going on earlier would
        // start the move in the middle of a pass, which changeDuringAPass() covers.
        QTRY_COMPARE(Child<QLabel>(m_window, "Ausgabe_Filesges")->palette().color(QPalette::WindowText),
                     QColor(Qt::black));
    }
    const std::string name = branch.toStdString();
    // Set up before the call, because the question is modal and MoveToTrash returns only once it
    // has been answered.
    auto box = AnswerNextBox(QMessageBox::Yes);
    QVERIFY(Actions().MoveToTrash(Line(name.c_str())));
    QVERIFY(box->Seen);
    // Pressing Enter without reading must not move anything.
    QCOMPARE(box->DefaultButton, QMessageBox::No);
    // The question names the branch twice, as shown in the window and as it is on this machine:
    // for A/B, C:\A\B and the path below the temporary folder.
    const QString shown = "C:\\" + QString(branch).replace('/', '\\');
    QVERIFY2(box->Text.contains(shown), qPrintable(box->Text));
    QVERIFY2(box->Text.contains(m_drive->path() + "/" + branch), qPrintable(box->Text));
    // 300 files of one cluster each: 300 × 4096 = 1,228,800 bytes, grouped with dots as in German.
    if (branch == "A/B")
        QVERIFY2(box->Text.contains("mit 0 Unterverzeichnissen, 300 Dateien und 300 Bytes (auf dem Laufwerk belegt: 1.228.800 Bytes)"), qPrintable(box->Text));

    QVERIFY(!QFileInfo::exists(m_drive->path() + "/" + branch));
    const QString leaf = QFileInfo(branch).fileName();
    const QString trash = m_home.path() + "/.local/share/Trash";
    // The trash keeps the directory under files and a .trashinfo of the same name under info.
    // Without the second, a desktop could not put it back.
    QVERIFY(QFileInfo(trash + "/files/" + leaf).isDir());
    QVERIFY(QFileInfo::exists(trash + "/info/" + leaf + ".trashinfo"));
    if (shownAfter == "-") {
        QCOMPARE(m_window->SelectedLine(), std::int64_t(-1));
        VOLMAR_CHECK(CompareWithFreshScan(nullptr));
    } else {
        const std::string after = shownAfter.toStdString();
        // The line is looked up again in each try, because the move has renumbered the table.
        QTRY_COMPARE(m_window->SelectedLine(), std::int64_t(Line(after.c_str())));
        QTRY_COMPARE(Child<QLabel>(m_window, "Ausgabe_Filesges")->palette().color(QPalette::WindowText),
                     QColor(Qt::black));
        VOLMAR_CHECK(CompareWithFreshScan(after.c_str()));
    }
}

void TestTreeActions::listKeepsItsPlace()
{
    // Far down a long list, a move to the trash leaves the list where the
    // user had scrolled it.
    for (int n = 0; n < 120; ++n)
        VOLMAR_CHECK(MakeDir(m_drive->path() + QStringLiteral("/Z%1").arg(n, 3, 10, QLatin1Char('0'))));
    VOLMAR_CHECK(Open());
    List()->scrollToBottom();
    const int bottom = List()->verticalScrollBar()->value();
    QVERIFY(bottom > 0);
    BoxSequence boxes({QMessageBox::Yes});
    QVERIFY(Actions().MoveToTrash(Line("Z100")));
    // The list is one line shorter after the move, so its last scroll position may drop by one. A
    // list built anew from the top would stand at 0.
    QVERIFY(List()->verticalScrollBar()->value() >= bottom - 1);
    VOLMAR_CHECK(CompareWithFreshScan(nullptr));
}

// The first column is the line whose figures are being counted, the third the branch changed
// meanwhile. "." stands for the root, as does an empty string in the last column.
void TestTreeActions::changeDuringAPass_data()
{
    QTest::addColumn<QString>("counted"); // the line whose pass runs
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("shownAfter");
    QTest::newRow("trash below the line counted") << "." << "trash" << "A/B" << "";
    QTest::newRow("trash of the line counted") << "A/B" << "trash" << "A/B" << "A";
    // Reading a branch again selects it, so A is shown afterwards although the root was being
    // counted.
    QTest::newRow("new reading below the line counted") << "." << "read" << "A" << "A";
    QTest::newRow("trash before the line counted") << "D" << "trash" << "A" << "D";
}

void TestTreeActions::changeDuringAPass()
{
    // The change comes inside a yield of a selection pass: the pass must
    // stop reading the changed table, and the figures shown afterwards are
    // those of a fresh scan.
    QFETCH(QString, counted);
    QFETCH(QString, action);
    QFETCH(QString, branch);
    QFETCH(QString, shownAfter);
    VOLMAR_CHECK(Open());
    const std::string name = branch.toStdString();
    // The new file must exist before the branch is read again, or the reading would find nothing
    // changed.
    if (action == "read")
        VOLMAR_CHECK(MakeFile(m_drive->path() + "/" + branch + "/later", 1234));
    BoxSequence boxes({QMessageBox::Yes});
    bool changed = false;
    // A timer of 0 ms fires the next time events are handled. The click starts the pass, and the
    // pass handles events when it yields, so the change falls into the middle of it.
    QTimer::singleShot(0, m_window, [&] {
        const std::uint32_t line = Line(name.c_str());
        changed = action == "trash" ? Actions().MoveToTrash(line) : Actions().ReadBranchAgain(line);
    });
    VOLMAR_CHECK(ClickTreeLine(m_window, counted == "." ? "" : counted.toUtf8().constData()));
    QVERIFY(changed); // inside the click, so inside its pass
    const std::string after = shownAfter.toStdString();
    QTRY_COMPARE(m_window->SelectedLine(), std::int64_t(Line(after.c_str())));
    QTRY_COMPARE(Child<QLabel>(m_window, "Ausgabe_Filesges")->palette().color(QPalette::WindowText),
                 QColor(Qt::black));
    VOLMAR_CHECK(CompareWithFreshScan(after.c_str()));
}

void TestTreeActions::trashRefusals_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("words");
    QTest::newRow("the root") << "root" << "Stammverzeichnis";
    QTest::newRow("replaced since the scan") << "replace" << "nicht mehr das Verzeichnis";
    QTest::newRow("reached through a link") << "link" << "symbolischen Verweis";
}

// Each change is made behind the window's back after the scan, so the table is out of date when
// the move is asked for.
void TestTreeActions::trashRefusals()
{
    QFETCH(QString, change);
    QFETCH(QString, words);
    VOLMAR_CHECK(Open());
    const QString a = m_drive->path() + "/A";
    std::uint32_t line = Line("A/C");
    if (change == "root") {
        line = 0;
    } else if (change == "replace") {
        // The path A/C exists again afterwards, but as another directory. The old one is kept
        // under a new name, so its inode stays in use and the new one cannot get the same number.
        QVERIFY(QDir(a).rename("C", "old"));
        VOLMAR_CHECK(MakeDir(a + "/C"));
    } else if (change == "link") {
        // A/C now leads through the link to the very directory that was scanned, with the same
        // inode. The identity check alone would let it pass, so the link itself must be noticed.
        QVERIFY(QDir(m_drive->path()).rename("A", "real"));
        QCOMPARE(::symlink("real", QFile::encodeName(a).constData()), 0);
    }
    // Taken after the change on disk and before the attempt, so a difference later can only come
    // from the attempt.
    const QStringList linesBefore = [this] {
        QStringList lines;
        for (int r = 0; r < List()->model()->rowCount(); ++r)
            lines << List()->model()->index(r, 0).data().toString();
        return lines;
    }();
    const std::int64_t filesBefore = m_window->Figures().FilesGes;
    // The question is answered Yes; the check after it refuses the move.
    BoxSequence boxes({QMessageBox::Yes});
    QVERIFY(!Actions().MoveToTrash(line));
    // For the root only the warning comes. The other two bring the question first and then the
    // warning, so the warning is the last text in each case.
    QCOMPARE(boxes.Texts.size(), change == "root" ? 1 : 2);
    const QString warning = boxes.Texts.back();
    QVERIFY2(warning.contains(words) && warning.contains("nichts verändert"), qPrintable(warning));
    QCOMPARE(List()->model()->rowCount(), linesBefore.size());
    for (int r = 0; r < linesBefore.size(); ++r)
        QCOMPARE(List()->model()->index(r, 0).data().toString(), linesBefore[r]);
    QCOMPARE(m_window->Figures().FilesGes, filesBefore);
    QVERIFY(!QFileInfo::exists(m_home.path() + "/.local/share/Trash/files/C"));
    // Had the root been moved, it would lie in the trash under the folder's own name.
    QVERIFY(!QFileInfo::exists(m_home.path() + "/.local/share/Trash/files/" + QFileInfo(m_drive->path()).fileName()));
}

void TestTreeActions::fileToTrash_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("sameFile"); // false: another file took its name since
    QTest::newRow("its directory shown") << "D" << true;
    QTest::newRow("the root shown") << "." << true;
    QTest::newRow("replaced since it was listed") << "D" << false;
}

// The file is given by its directory's line, its name, and the device and inode it had when
// listed. The numbers decide whether the name still means the same file.
void TestTreeActions::fileToTrash()
{
    // A single file, as a view of the files of a directory offers it.
    QFETCH(QString, selected);
    QFETCH(bool, sameFile);
    VOLMAR_CHECK(Open());
    const std::string line = selected == "." ? "" : selected.toStdString();
    VOLMAR_CHECK(ClickTreeLine(m_window, line.c_str()));
    QTRY_COMPARE(Child<QLabel>(m_window, "Ausgabe_Filesges")->palette().color(QPalette::WindowText),
                 QColor(Qt::black));
    const QString file = m_drive->path() + "/D/d";
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
    if (!sameFile) {
        // Renamed rather than deleted: while the old file exists, the new one cannot get its
        // inode.
        QVERIFY(QFile::rename(file, file + ".old"));
        VOLMAR_CHECK(MakeFile(file, 7));
    }
    const std::int64_t filesBefore = m_window->Figures().FilesGes;
    BoxSequence boxes({QMessageBox::Yes});
    // Gets the numbers taken before the replacement, so the move succeeds exactly when the file is
    // still the same.
    QCOMPARE(Actions().MoveFileToTrash(Line("D"), "d", st.st_dev, st.st_ino), sameFile);
    // value() gives an empty text when no box came, so the check fails instead of reading past the
    // end of the list.
    QVERIFY(boxes.Texts.value(0).contains("C:\\D\\d"));
    QCOMPARE(boxes.Defaults.value(0), QMessageBox::No);
    if (!sameFile) {
        QVERIFY2(boxes.Texts.value(1).contains("nichts verändert"), qPrintable(boxes.Texts.value(1)));
        QVERIFY(QFileInfo::exists(file));
        QCOMPARE(m_window->Figures().FilesGes, filesBefore);
        return;
    }
    QVERIFY(!QFileInfo::exists(file));
    QVERIFY(QFileInfo::exists(m_home.path() + "/.local/share/Trash/files/d"));
    VOLMAR_CHECK(CompareWithFreshScan(line.c_str()));
}

void TestTreeActions::savedScanOffersNoTrash()
{
    // A saved scan of this very drive: its paths exist here, so the file
    // manager is offered, but neither the trash nor a new reading.
    const QString file = m_home.path() + "/saved.json";
    // In this format an array is a directory whose first object describes the directory itself,
    // and a bare object is a file. The brackets give the root, D inside it, and the file d in D.
    const QByteArray content = "[1,2,{\"progname\":\"volmar-report\",\"progver\":\"1.00\",\"timestamp\":1},\n[{\"name\":\""
                               + QFile::encodeName(m_drive->path())
                               + "\",\"asize\":4096,\"dsize\":4096},\n[{\"name\":\"D\",\"asize\":4096,\"dsize\":4096},"
                                 "{\"name\":\"d\",\"asize\":7,\"dsize\":4096}]]]\n";
    QVERIFY(WriteFile(file, content));
    SavedScanFault fault;
    auto lister = SavedScanLister::Open(file.toStdString(), fault);
    QVERIFY(lister);
    m_window->SetSavedScan(std::move(lister), file.toStdString());
    VOLMAR_CHECK(OpenTreeWindow(m_window));
    const std::uint32_t d = Line("D");
    QVERIFY(Actions().CanShowInFileManager(d));
    QVERIFY(Actions().CanCopyPath(d));
    QVERIFY(!Actions().CanMoveToTrash(d));
    QVERIFY(!Actions().CanReadAgain(d));
    // No answer is prepared, because a saved scan brings one warning and no question.
    BoxSequence boxes;
    QVERIFY(!Actions().MoveToTrash(d));
    QCOMPARE(boxes.Texts.size(), 1);
    QVERIFY2(boxes.Texts[0].contains("gespeicherter Scan"), qPrintable(boxes.Texts[0]));
    QVERIFY(QFileInfo::exists(m_drive->path() + "/D/d"));
    QVERIFY(!QFileInfo::exists(m_home.path() + "/.local/share/Trash/files/D"));
    // A path of the saved scan that does not exist here is not offered to
    // the file manager.
    QVERIFY(QDir(m_drive->path()).rename("D", "gone"));
    // The answer depends on the disk at this moment and not on the scan, which still has the line.
    QVERIFY(!Actions().CanShowInFileManager(d));
}

void TestTreeActions::readBranchAgain()
{
    VOLMAR_CHECK(Open());
    // D is selected first so that the change of the selection to A can be seen below.
    VOLMAR_CHECK(ClickTreeLine(m_window, "D"));
    QTRY_COMPARE(Text("Ausgabe_Filesges"), QStringLiteral("1"));
    // Changed elsewhere after the scan: new directories and files below A.
    VOLMAR_CHECK(MakeDir(m_drive->path() + "/A/new/deeper"));
    VOLMAR_CHECK(MakeFile(m_drive->path() + "/A/new/deeper/n", 9000));
    VOLMAR_CHECK(MakeFile(m_drive->path() + "/A/C/c", 20));
    VOLMAR_CHECK(MakeFile(m_drive->path() + "/A/own", 5));
    const std::uint32_t before = m_window->Table()->Count();
    QVERIFY(Actions().ReadBranchAgain(Line("A")));
    // Only directories have lines: "new" and "deeper" add two, the three files none.
    QCOMPARE(m_window->Table()->Count(), before + 2);
    QCOMPARE(m_window->SelectedLine(), std::int64_t(Line("A")));
    QCOMPARE(Text("Ausgabe_aktVZ"), QStringLiteral("C:\\A"));
    QVERIFY(!m_progress->isVisible());
    VOLMAR_CHECK(CompareWithFreshScan("A"));
}

void TestTreeActions::noteFollowsChangedLines_data()
{
    QTest::addColumn<bool>("trash"); // A to the trash; otherwise A read again with two more directories
    QTest::newRow("branch read again") << false;
    QTest::newRow("branch to the trash") << true;
}

// The note gives the number of unreadable directories in its text and their paths in its tooltip.
// Both must survive a change that renumbers the lines.
void TestTreeActions::noteFollowsChangedLines()
{
    // The unreadable directory stands after the changed branch: its line
    // moves, and the note goes on naming it, once.
    QFETCH(bool, trash);
    VOLMAR_CHECK(MakeDir(m_drive->path() + "/Closed"));
    // Set before the window is opened, so the first scan already meets the directory that cannot
    // be opened.
    m_window->SetLister(std::make_unique<ClosingLister>());
    VOLMAR_CHECK(Open());
    QLabel* note = Child<QLabel>(m_window, "HinweisUnvollstaendig");
    // The tooltip is compared in its escaped form, where the quotation marks are &quot;.
    const QString named = ("\"" + m_drive->path() + "/Closed\" ist nicht lesbar: Zugriff verweigert").toHtmlEscaped();
    QVERIFY(note->isVisible());
    QVERIFY2(note->toolTip().contains(named), qPrintable(note->toolTip()));
    // Holds because ClosingReader gives names in order. If "Closed" stood before A, its line would
    // not move and the test would show nothing.
    QVERIFY(Line("A") < Line("Closed"));
    if (trash) {
        auto box = AnswerNextBox(QMessageBox::Yes);
        QVERIFY(Actions().MoveToTrash(Line("A")));
    } else {
        VOLMAR_CHECK(MakeDir(m_drive->path() + "/A/new/deeper"));
        QVERIFY(Actions().ReadBranchAgain(Line("A")));
    }
    QVERIFY(note->text().contains(QStringLiteral("1 Verzeichnis nicht vollständig lesbar")));
    QVERIFY2(note->toolTip().contains(named), qPrintable(note->toolTip()));
    // A pass over the whole tree meets the same directory again.
    VOLMAR_CHECK(ClickTreeLine(m_window, ""));
    QTRY_COMPARE(Child<QLabel>(m_window, "Ausgabe_Filesges")->palette().color(QPalette::WindowText),
                 QColor(Qt::black));
    QVERIFY2(note->text().contains(QStringLiteral("1 Verzeichnis nicht vollständig lesbar")),
             qPrintable(note->text()));
    // The pass meets the directory a second time. Added again instead of recognised, its path
    // would stand in the tooltip twice.
    QCOMPARE(note->toolTip().count(QStringLiteral("/Closed")), 1);
}

// Three classes here have Q_OBJECT, the two recorders and the test itself, and the moc output
// included below serves them all.
VOLMAR_TEST_MAIN(TestTreeActions)
#include "test_tree_actions.moc"
