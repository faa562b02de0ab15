// Changing one branch of a scanned tree without a new scan, on real trees:
// a branch taken out of the table and the figures, and a branch read again
// and put in place, each compared with a fresh scan of the changed tree;
// and the move to the trash by the freedesktop rules (the home trash, the
// trash at the top of a mounted file system) with every case it refuses.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <string>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "listing/lister_factory.h"
#include "tests/test_main.h"
#include "tests/test_support.h"
#include "tests/tree_test_support.h"
#include "tree/branch_edit.h"
#include "tree/selection_pass.h"
#include "tree/trash.h"
#include "tree/tree_lines.h"

using namespace volmar;
using namespace volmar::testing;

namespace {

// Scans the real directory `root` as a drive with clusters of `cluster`.
void Scan(const QString& root, DirectoryTable& table, TreeFigures& figures, std::int64_t cluster, bool label)
{
    ScanRequest request;
    request.RootName = "C:";
    request.RootReadPath = root.toStdString();
    request.ClusterSize = cluster;
    request.HasVolumeLabel = label;
    // Dump and SubjectOf read table.Identity() for the inode and device of an entry, so the scans
    // here ask for identities to be kept with the table.
    request.KeepIdentities = true;
    auto lister = MakeSystemLister();
    SilentProgress sink;
    PlainScanHost host;
    (void)ScanDrive(request, table, figures, *lister, sink, host);
}

// Everything the table says of each entry, one line each: its path, depth,
// parent, next sibling and inode.
QStringList Dump(const DirectoryTable& table)
{
    // Line i of the list belongs to entry i, so two equal dumps also mean equal numbering of the
    // entries. branchReadAgainEqualsAFreshScan relies on this when it uses a number from one table
    // in another.
    QStringList lines;
    // Parents and siblings are written as paths, so a failed comparison can be read without
    // looking up numbers. NoParent becomes "-", both for a missing parent and for a missing next
    // sibling.
    auto path = [&table](std::uint32_t i) {
        return i == NoParent ? QStringLiteral("-") : QString::fromStdString(FullPath(table, i));
    };
    // Entry 0 is the root and Count() does not include it, so the last valid number is Count()
    // itself. With "<" the last directory would be missing from the comparison.
    for (std::uint32_t i = 0; i <= table.Count(); ++i)
        lines << QStringLiteral("%1 d%2 p=%3 n=%4 ino=%5")
                     .arg(path(i))
                     .arg(table.Depth(i))
                     .arg(path(table.Parent(i)), path(table.NextSibling(i)))
                     .arg(table.Identity(i).Inode);
    return lines;
}

// A QCOMPARE that fails returns from this function only, not from the test that called it, which
// is why the callers put the call inside VOLMAR_CHECK. The measured value comes first and the
// expected one second, the order in which Qt Test reports them.
void CompareFigures(const FigureValues& got, const FigureValues& expected)
{
    QCOMPARE(got.FilesAkt, expected.FilesAkt);
    QCOMPARE(got.BytesAkt, expected.BytesAkt);
    QCOMPARE(got.TatsBytesAkt, expected.TatsBytesAkt);
    QCOMPARE(got.AnhAeste, expected.AnhAeste);
    QCOMPARE(got.FilesGes, expected.FilesGes);
    QCOMPARE(got.BytesGes, expected.BytesGes);
    QCOMPARE(got.TatsBytesGes, expected.TatsBytesGes);
}

// The tree of the branch tests below `root`: A { B { 2 files }, C { 1 file } },
// D { E { F { 1 file } } }, G, and 3 files in the root.
void MakeBranchTree(const QString& root)
{
    // D and D/E are not made by a call of their own; they come into being on the way to D/E/F, as
    // A does with A/B.
    for (const char* dir : {"A/B", "A/C", "D/E/F", "G"})
        VOLMAR_CHECK(MakeDir(root + "/" + dir));
    // The sizes lie on both sides of a cluster border. With the clusters of 4096 bytes used by the
    // branch tests, 5000 and 4097 bytes need two clusters each and 1 byte needs one, so a sum of
    // sizes and a sum of clusters cannot be mistaken for each other.
    VOLMAR_CHECK(MakeFile(root + "/A/B/b1", 5000));
    VOLMAR_CHECK(MakeFile(root + "/A/B/b2", 1));
    VOLMAR_CHECK(MakeFile(root + "/A/C/c", 4097));
    VOLMAR_CHECK(MakeFile(root + "/D/E/F/f", 12));
    // r0, r1 and r2 get 100, 200 and 300 bytes. They lie directly in the root and belong to no
    // branch, so they have to stay in the figures whichever branch is taken out.
    for (int n = 0; n < 3; ++n)
        VOLMAR_CHECK(MakeFile(root + "/r" + QString::number(n), 100 * (n + 1)));
    VOLMAR_CHECK(MakeFile(root + "/A/a", 7));
}

// Describes an entry of the table for MoveToTrash by the names on the way to it and by its
// identity at the time of the scan. A path that the table does not have gives a subject without
// names, device or inode; the root also has no names, but it does carry its identity.
TrashSubject SubjectOf(const DirectoryTable& table, const char* relativePath, bool directory = true)
{
    TrashSubject subject;
    subject.RootPath = table.RootReadPath();
    subject.Directory = directory;
    const auto i = FindEntry(table, relativePath);
    if (!i)
        return subject;
    // The walk goes upwards, so each name is put in front of those already there: "a/b" first
    // gives {b} and then {a, b}. It stops at entry 0 without adding it, because the root is given
    // by RootPath.
    for (std::uint32_t p = *i; p != 0; p = table.Parent(p))
        subject.Names.insert(subject.Names.begin(), std::string(table.Name(p)));
    // These are the values of the scan, not of the disk now. The difference lets a directory that
    // was replaced under the same name be told from the scanned one, as the refusals test expects.
    subject.Device = table.Identity(*i).Device;
    subject.Inode = table.Identity(*i).Inode;
    return subject;
}

// A file that cannot be opened gives a null string, so a missing file shows up in the callers as a
// text that does not match.
QString ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A tmpfs mounted for one test, unmounted at its end.
class TmpfsMount {
public:
    // The tests declare the mount after the QTemporaryDir it covers. It is therefore destroyed
    // first, and the directory is free again when QTemporaryDir removes it.
    explicit TmpfsMount(const QString& where) : m_where(QFile::encodeName(where))
    {
        // A failed mount is only remembered here. The tests ask Mounted() and skip, since even the
        // superuser may lack the capability, for example in a container.
        m_mounted = ::mount("volmar-test", m_where.constData(), "tmpfs", 0, "size=4m,mode=0755") == 0;
    }
    ~TmpfsMount()
    {
        // MNT_DETACH takes the mount out of the directory tree at once, even if something still
        // holds a file in it open. A plain unmount would fail as busy in that case and leave the
        // mount behind.
        if (m_mounted)
            ::umount2(m_where.constData(), MNT_DETACH);
    }
    [[nodiscard]] bool Mounted() const { return m_mounted; }
    [[nodiscard]] bool MakeReadOnly()
    {
        // With MS_REMOUNT the kernel ignores the source and the type, so both may be null. The
        // contents stay, and the destructor still unmounts as before.
        return ::mount(nullptr, m_where.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray m_where;
    bool m_mounted = false;
};

}  // namespace

// Qt Test runs the private slots in the order of their declaration, initTestCase first, and calls
// a test once for each row of its _data function. The home trash in m_home is shared by all of
// them and not emptied in between, so a test that checks that nothing arrived there needs an entry
// name that no other test moves there.
class TestBranchEdit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void removedBranchEqualsAFreshScan_data();
    void removedBranchEqualsAFreshScan();
    void branchReadAgainEqualsAFreshScan_data();
    void branchReadAgainEqualsAFreshScan();
    void homeTrash();
    void trashAtTheTopOfAMount_data();
    void trashAtTheTopOfAMount();
    void refusals_data();
    void refusals();
    void readOnlyDriveIsRefused();

private:
    QString m_home; // XDG_DATA_HOME of the tests
    QTemporaryDir m_dir;
};

void TestBranchEdit::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_home = m_dir.path() + "/data";
    VOLMAR_CHECK(MakeDir(m_home));
    // Has to be set before the first call of TrashPlacesOfUser(), and keeps the tests out of the
    // real trash of the user. The trees of homeTrash come from QTemporaryDir as m_dir does, so
    // they normally share its file system and can be moved into this trash.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home));
}

void TestBranchEdit::removedBranchEqualsAFreshScan_data()
{
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("shown"); // the directory whose figures are shown
    QTest::addColumn<bool>("label");
    // The rows vary two things: where the branch stands among its siblings, and how far above it
    // the directory shown lies. "A/B" occurs with its parent shown and with the root shown, which
    // makes directlyBelow true in one row and false in the other.
    QTest::newRow("first branch, root shown") << "A" << "" << false;
    QTest::newRow("inner branch, parent shown") << "A/B" << "A" << false;
    QTest::newRow("inner branch, root shown, label") << "A/B" << "" << true;
    QTest::newRow("last of its parent") << "A/C" << "" << false;
    QTest::newRow("deep branch, grandparent shown") << "D/E/F" << "D" << true;
    QTest::newRow("last branch of the root") << "G" << "" << false;
}

void TestBranchEdit::removedBranchEqualsAFreshScan()
{
    QFETCH(QString, branch);
    QFETCH(QString, shown);
    QFETCH(bool, label);
    QTemporaryDir dir;
    VOLMAR_CHECK(MakeBranchTree(dir.path()));
    // The cluster size and the label flag must be the same here and in the calls of Scan, or the
    // figures would differ for reasons that have nothing to do with the branch.
    const SelectionSettings settings{4096, label, false};
    DirectoryTable table;
    TreeFigures figures;
    VOLMAR_CHECK(Scan(dir.path(), table, figures, 4096, label));
    auto lister = MakeSystemLister();
    const auto i = FindEntry(table, branch.toStdString());
    const auto s = FindEntry(table, shown.toStdString());
    // Checks that both entries were found, not that their numbers differ from zero: for an empty
    // `shown` the entry is the root, number 0.
    QVERIFY(i && s);
    // Brings the figures to the state with `shown` selected before anything is subtracted. The
    // fresh figures get the same pass below, so both sides describe the same directory.
    FixedLineHost shownHost(*s);
    (void)SelectionPass(table, figures, settings, *lister, shownHost);
    SilentProgress sink;
    PlainScanHost host;
    // The branch has to be read while it still lies on the disk, because its figures are what
    // SubtractBranch takes away later.
    const BranchReading reading = ReadBranch(table, *i, settings, *lister, sink, host);
    QVERIFY(reading.Outcome.RootReadable);

    QVERIFY(QDir(dir.path() + "/" + branch).removeRecursively());
    // Must be asked before RemoveBranch: afterwards the number *i belongs to another entry or to
    // none.
    const bool directlyBelow = table.Parent(*i) == *s;
    table.RemoveBranch(*i);
    SubtractBranch(figures, reading.Figures, settings, directlyBelow);

    DirectoryTable fresh;
    TreeFigures freshFigures;
    VOLMAR_CHECK(Scan(dir.path(), fresh, freshFigures, 4096, label));
    // Compares the inodes too, so an entry that kept its path but took over the identity of a
    // neighbour while the table closed up would be noticed.
    QCOMPARE(Dump(table), Dump(fresh));
    // The directory is looked up again by its path, so this step does not depend on its number in
    // the other table.
    const auto freshShown = FindEntry(fresh, shown.toStdString());
    QVERIFY(freshShown);
    FixedLineHost freshHost(*freshShown);
    (void)SelectionPass(fresh, freshFigures, settings, *lister, freshHost);
    VOLMAR_CHECK(CompareFigures(figures, freshFigures));
}

void TestBranchEdit::branchReadAgainEqualsAFreshScan_data()
{
    QTest::addColumn<QString>("branch");
    QTest::addColumn<bool>("grow"); // true: directories and files added; false: some removed
    QTest::newRow("grown inner branch") << "A" << true;
    QTest::newRow("shrunk inner branch") << "A" << false;
    QTest::newRow("grown leaf") << "G" << true;
    // The empty path stands for the root, so here the whole tree is read again and put in place at
    // entry 0.
    QTest::newRow("grown root") << "" << true;
    QTest::newRow("shrunk deep branch") << "D/E" << false;
}

void TestBranchEdit::branchReadAgainEqualsAFreshScan()
{
    QFETCH(QString, branch);
    QFETCH(bool, grow);
    QTemporaryDir dir;
    VOLMAR_CHECK(MakeBranchTree(dir.path()));
    const SelectionSettings settings{4096, true, false};
    DirectoryTable table;
    TreeFigures figures;
    VOLMAR_CHECK(Scan(dir.path(), table, figures, 4096, true));
    const auto i = FindEntry(table, branch.toStdString());
    QVERIFY(i);
    // The root is treated apart so that the path gets no slash at its end.
    const QString at = branch.isEmpty() ? dir.path() : dir.path() + "/" + branch;
    if (grow) {
        // Adds three directories, one of them nested, and files at three levels: in the branch
        // itself, in new and in new/deeper. The table therefore has to grow by three entries
        // within the branch.
        VOLMAR_CHECK(MakeDir(at + "/new/deeper"));
        VOLMAR_CHECK(MakeDir(at + "/new2"));
        VOLMAR_CHECK(MakeFile(at + "/new/deeper/n", 9000));
        VOLMAR_CHECK(MakeFile(at + "/new/m", 3));
        VOLMAR_CHECK(MakeFile(at + "/own", 11));
    } else {
        // entryList sorts by name, so for A the directory B goes with its two files while C stays,
        // and for D/E the only child F goes and leaves a directory without branches. The check for
        // an empty list guards first() and makes sure that something really changes.
        const QStringList below = QDir(at).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QVERIFY(!below.isEmpty());
        QVERIFY(QDir(at + "/" + below.first()).removeRecursively());
    }

    auto lister = MakeSystemLister();
    SilentProgress sink;
    PlainScanHost host;
    // The table still holds the old scan at this point, while ReadBranch already sees the changed
    // disk.
    const BranchReading reading = ReadBranch(table, *i, settings, *lister, sink, host);
    QVERIFY(PutBranchInPlace(table, *i, reading));

    DirectoryTable fresh;
    TreeFigures freshFigures;
    VOLMAR_CHECK(Scan(dir.path(), fresh, freshFigures, 4096, true));
    QCOMPARE(Dump(table), Dump(fresh));
    // *i was found in the old table but may be used for the fresh one: the dumps have just been
    // found equal line by line, so the number means the same directory in both.
    FixedLineHost freshHost(*i);
    (void)SelectionPass(fresh, freshFigures, settings, *lister, freshHost);
    VOLMAR_CHECK(CompareFigures(reading.Figures, freshFigures));
}

void TestBranchEdit::homeTrash()
{
    QTemporaryDir dir;
    // Two letters outside ASCII, a space and a percent sign: all of them must be encoded in the
    // Path line of the .trashinfo, while the name under files stays as it is.
    const QString name = QStringLiteral("Größe 100%");
    VOLMAR_CHECK(MakeDir(dir.path() + "/x/" + name + "/inner"));
    VOLMAR_CHECK(MakeFile(dir.path() + "/x/" + name + "/inner/f", 10));
    DirectoryTable table;
    TreeFigures figures;
    VOLMAR_CHECK(Scan(dir.path(), table, figures, 0, false));
    const TrashPlaces places = TrashPlacesOfUser();
    QCOMPARE(QString::fromStdString(places.HomeTrash), m_home + "/Trash");

    const std::string relative = "x/" + name.toStdString();
    const TrashOutcome moved = MoveToTrash(SubjectOf(table, relative.c_str()), places);
    QCOMPARE(int(moved.Problem), int(TrashProblem::None));
    QVERIFY(!QFileInfo::exists(dir.path() + "/x/" + name));
    QCOMPARE(QString::fromStdString(moved.TrashedAs), m_home + "/Trash/files/" + name);
    QVERIFY(QFileInfo::exists(m_home + "/Trash/files/" + name + "/inner/f"));
    const QString info = ReadAll(m_home + "/Trash/info/" + name + ".trashinfo");
    // The path is expected in its canonical form, as the temporary directory itself may be reached
    // through a link. In the home trash it is an absolute path, unlike at the top of a mount.
    const QString path = QString::fromStdString(PercentEncodedPath(QFile::encodeName(QFileInfo(dir.path()).canonicalFilePath()).toStdString() + "/" + relative));
    // The expected path comes from PercentEncodedPath itself, so its result is checked here
    // against a fixed text: ö is the bytes C3 B6, ß is C3 9F, the space becomes %20 and the
    // percent sign %25.
    QVERIFY2(path.contains("Gr%C3%B6%C3%9Fe%20100%25"), qPrintable(path));
    QVERIFY2(QRegularExpression("^\\[Trash Info\\]\nPath=" + QRegularExpression::escape(path)
                                + "\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$")
                 .match(info)
                 .hasMatch(),
             qPrintable(info));

    // A name as long as a file system allows is cut in the trash, at the
    // start of a character, so that its .trashinfo fits too.
    const QString longName = QString(126, QChar(0x00E4)) + "xyz"; // 255 bytes
    QCOMPARE(QFile::encodeName(longName).size(), 255);
    VOLMAR_CHECK(MakeDir(dir.path() + "/" + longName));
    DirectoryTable withLong;
    VOLMAR_CHECK(Scan(dir.path(), withLong, figures, 0, false));
    const TrashOutcome cut = MoveToTrash(SubjectOf(withLong, longName.toStdString().c_str()), places);
    QCOMPARE(int(cut.Problem), int(TrashProblem::None));
    // The ending .trashinfo takes 10 of the 255 bytes and leaves 245. As ä takes two bytes, 122 of
    // them make 244, and a cut at 245 would split the next one. The .trashinfo still tells the
    // full name, which the next line checks.
    QCOMPARE(QString::fromStdString(cut.TrashedAs), m_home + "/Trash/files/" + QString(122, QChar(0x00E4)));
    QVERIFY(ReadAll(QString::fromStdString(cut.InfoFile)).contains(QString::fromStdString(PercentEncodedPath(QFile::encodeName(longName).toStdString()))));

    // A second entry of the same name gets a name of its own.
    VOLMAR_CHECK(MakeDir(dir.path() + "/x/" + name));
    // A new scan is needed because the earlier table holds the identity of the directory that has
    // already been moved away.
    DirectoryTable again;
    VOLMAR_CHECK(Scan(dir.path(), again, figures, 0, false));
    const TrashOutcome second = MoveToTrash(SubjectOf(again, relative.c_str()), places);
    QCOMPARE(int(second.Problem), int(TrashProblem::None));
    QCOMPARE(QString::fromStdString(second.TrashedAs), m_home + "/Trash/files/" + name + ".2");
    QVERIFY(QFileInfo::exists(m_home + "/Trash/info/" + name + ".2.trashinfo"));
    // The second directory was empty, so finding inner/f here shows that the first one was neither
    // replaced nor merged with it.
    QVERIFY(QFileInfo::exists(m_home + "/Trash/files/" + name + "/inner/f"));
}

void TestBranchEdit::trashAtTheTopOfAMount_data()
{
    // What lies at the top of the mount before the move.
    QTest::addColumn<QString>("top");
    QTest::newRow(".Trash-UID made") << "";
    QTest::newRow(".Trash/UID in a sticky .Trash") << "shared";
    QTest::newRow(".Trash without sticky bit: .Trash-UID") << "unsticky";
    QTest::newRow("a file named .Trash-UID: no trash") << "file";
    QTest::newRow(".Trash-UID of another owner: no trash") << "foreign";
}

void TestBranchEdit::trashAtTheTopOfAMount()
{
    QFETCH(QString, top);
    if (::geteuid() != 0)
        QSKIP("mounting a tmpfs for the test needs the superuser");
    QTemporaryDir dir;
    TmpfsMount mount(dir.path());
    if (!mount.Mounted())
        QSKIP("no tmpfs can be mounted here (no CAP_SYS_ADMIN)");
    const TrashPlaces places = TrashPlacesOfUser();
    const QString uid = QString::number(places.Uid);
    VOLMAR_CHECK(MakeDir(dir.path() + "/x/y"));
    VOLMAR_CHECK(MakeFile(dir.path() + "/x/y/f", 10));
    VOLMAR_CHECK(MakeFile(dir.path() + "/x/g", 10));
    const QByteArray shared = QFile::encodeName(dir.path() + "/.Trash");
    const QByteArray own = QFile::encodeName(dir.path() + "/.Trash-" + uid);
    if (top == "shared" || top == "unsticky") {
        VOLMAR_CHECK(MakeDir(dir.path() + "/.Trash"));
        // chmod sets the mode exactly, whatever the umask. The two cases differ in nothing but the
        // sticky bit, so that bit alone decides between .Trash/UID and .Trash-UID.
        QCOMPARE(::chmod(shared.constData(), top == "shared" ? 01777 : 0777), 0);
    } else if (top == "file") {
        VOLMAR_CHECK(MakeFile(dir.path() + "/.Trash-" + uid, 0));
    } else if (top == "foreign") {
        VOLMAR_CHECK(MakeDir(dir.path() + "/.Trash-" + uid));
        // Any owner other than places.Uid will do; giving a directory away is one more reason why
        // the test needs the superuser.
        QCOMPARE(::chown(own.constData(), places.Uid + 4711, 0), 0);
    }
    DirectoryTable table;
    TreeFigures figures;
    // The scan starts at x, not at the top of the mount. The entry is "y" for the table but "x/y"
    // seen from the top, so the Path checked below shows which of the two is written.
    VOLMAR_CHECK(Scan(dir.path() + "/x", table, figures, 0, false));
    const TrashOutcome moved = MoveToTrash(SubjectOf(table, "y"), places);
    if (top == "file" || top == "foreign") {
        QCOMPARE(int(moved.Problem), int(TrashProblem::NoTrash));
        // A trash that cannot be used leads to a refusal with the entry left in place, not to a
        // move into the home trash on another file system.
        QVERIFY(QFileInfo::exists(dir.path() + "/x/y/f"));
        QVERIFY(QString::fromStdString(TrashProblemText(moved, "C:\\y")).contains("keinen Papierkorb"));
        return;
    }
    QCOMPARE(int(moved.Problem), int(TrashProblem::None));
    const QString trash = dir.path() + (top == "shared" ? "/.Trash/" : "/.Trash-") + uid;
    QCOMPARE(QString::fromStdString(moved.TrashedAs), trash + "/files/y");
    QVERIFY(QFileInfo::exists(trash + "/files/y/f"));
    QVERIFY(!QFileInfo::exists(dir.path() + "/x/y"));
    // At the top of a mount the path is told from the top.
    QVERIFY2(ReadAll(trash + "/info/y.trashinfo").startsWith("[Trash Info]\nPath=x/y\nDeletionDate="),
             qPrintable(ReadAll(trash + "/info/y.trashinfo")));
    QVERIFY(!QFileInfo::exists(m_home + "/Trash/files/y"));
}

void TestBranchEdit::refusals_data()
{
    QTest::addColumn<QString>("change"); // what happens between the scan and the move
    QTest::addColumn<QString>("entry");
    // The enum travels as int, which QFETCH and QCOMPARE handle without a registered type or a
    // toString of its own.
    QTest::addColumn<int>("problem");
    QTest::addColumn<QString>("words");
    QTest::newRow("the root") << "" << "" << int(TrashProblem::DriveRoot) << "Stammverzeichnis";
    QTest::newRow("replaced directory") << "replace" << "a/b" << int(TrashProblem::Replaced) << "nicht mehr das Verzeichnis";
    QTest::newRow("link on the way") << "link-above" << "a/b" << int(TrashProblem::SymbolicLink) << "symbolischen Verweis";
    QTest::newRow("link in its place") << "link-itself" << "a/b" << int(TrashProblem::SymbolicLink) << "symbolischen Verweis";
    QTest::newRow("gone") << "remove" << "a/b" << int(TrashProblem::Gone) << "gibt es nicht mehr";
    QTest::newRow("file in a directory's place") << "file" << "a/b" << int(TrashProblem::Replaced) << "nicht mehr das Verzeichnis";
}

void TestBranchEdit::refusals()
{
    QFETCH(QString, change);
    QFETCH(QString, entry);
    QFETCH(int, problem);
    QFETCH(QString, words);
    QTemporaryDir dir;
    const QString root = dir.path();
    VOLMAR_CHECK(MakeDir(root + "/a/b/c"));
    VOLMAR_CHECK(MakeFile(root + "/a/b/c/f", 10));
    DirectoryTable table;
    TreeFigures figures;
    VOLMAR_CHECK(Scan(root, table, figures, 0, false));
    // Made before the change below, so it carries the names and the inode of the directory as
    // scanned.
    const TrashSubject subject = SubjectOf(table, entry.toStdString().c_str());
    const QByteArray b = QFile::encodeName(root + "/a/b");
    if (change == "replace") {
        // The old directory is kept elsewhere, so that the new one cannot
        // get its freed inode number.
        QVERIFY(QDir(root + "/a").rename("b", "old"));
        VOLMAR_CHECK(MakeDir(root + "/a/b/c"));
    } else if (change == "link-above") {
        // The same directory b, but reached through a link.
        QVERIFY(QDir(root).rename("a", "elsewhere"));
        QCOMPARE(::symlink("elsewhere", QFile::encodeName(root + "/a").constData()), 0);
    } else if (change == "link-itself") {
        // The link leads to the very directory that was scanned, so following it would find the
        // right inode. Only a look at the link itself can tell the difference.
        QVERIFY(QDir(root + "/a").rename("b", "moved"));
        QCOMPARE(::symlink("moved", b.constData()), 0);
    } else if (change == "remove") {
        QVERIFY(QDir(root + "/a/b").removeRecursively());
    } else if (change == "file") {
        // The new file may get the inode number that the removal set free, and the row expects
        // Replaced in either case.
        QVERIFY(QDir(root + "/a/b").removeRecursively());
        VOLMAR_CHECK(MakeFile(root + "/a/b", 3));
    }
    // Taken after the change and before the move, so the comparison shows only what MoveToTrash
    // does. Hidden entries are included, as a .Trash-UID made in the root would otherwise go
    // unseen.
    const QStringList before = QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    const TrashOutcome outcome = MoveToTrash(subject, TrashPlacesOfUser());
    QCOMPARE(int(outcome.Problem), problem);
    const QString text = QString::fromStdString(TrashProblemText(outcome, "C:\\a\\b"));
    QVERIFY2(text.contains(words) && text.contains("Es wurde nichts verändert."), qPrintable(text));
    QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    if (change != "remove")
        QVERIFY(QFileInfo::exists(root + "/a/b"));
    QVERIFY(!QFileInfo::exists(m_home + "/Trash/files/b"));
    // A .trashinfo written ahead of a move that is then refused must not stay behind either.
    QVERIFY(!QFileInfo::exists(m_home + "/Trash/info/b.trashinfo"));
}

void TestBranchEdit::readOnlyDriveIsRefused()
{
    if (::geteuid() != 0)
        QSKIP("mounting a tmpfs for the test needs the superuser");
    QTemporaryDir dir;
    TmpfsMount mount(dir.path());
    if (!mount.Mounted())
        QSKIP("no tmpfs can be mounted here (no CAP_SYS_ADMIN)");
    VOLMAR_CHECK(MakeDir(dir.path() + "/y"));
    VOLMAR_CHECK(MakeFile(dir.path() + "/y/f", 10));
    DirectoryTable table;
    TreeFigures figures;
    VOLMAR_CHECK(Scan(dir.path(), table, figures, 0, false));
    // Comes after the scan and after the files are made, since nothing can be written to the mount
    // from here on.
    QVERIFY(mount.MakeReadOnly());
    const TrashOutcome outcome = MoveToTrash(SubjectOf(table, "y"), TrashPlacesOfUser());
    QCOMPARE(int(outcome.Problem), int(TrashProblem::ReadOnly));
    const QString text = QString::fromStdString(TrashProblemText(outcome, "C:\\y"));
    QVERIFY2(text.contains("schreibgeschützt") && text.contains("nichts verändert"), qPrintable(text));
    QVERIFY(QFileInfo::exists(dir.path() + "/y/f"));
    // The name y alone must be left, so no .Trash or .Trash-UID was made at the top.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"y"});
}

VOLMAR_TEST_MAIN(TestBranchEdit)
#include "test_branch_edit.moc"
