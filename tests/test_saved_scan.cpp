// Saved scans as volmar-report reads them: a tree exported and read back
// prints exactly what the live scan prints (odd names, hard links, an
// unreadable directory, a mount point inside), a file written by ncdu reads
// like the directory it was taken of, every kind of bad input is refused in
// one line with its byte position, and --compare finds what was added,
// grown, shrunk and removed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "tests/test_main.h"
#include "tests/test_support.h"
#include "tests/tree_test_support.h"

using namespace volmar::testing;

namespace {

// Runs the report program at the path compiled in as VOLMAR_REPORT_PROGRAM. The exit status is not
// checked here, so callers compare Code themselves.
ProgramRun Report(const QStringList& args)
{
    return RunProgram(QStringLiteral(VOLMAR_REPORT_PROGRAM), args);
}

// Creates a file of the given size by setting its length, so no data is written and even 5 GB take
// no time. The path is raw bytes because some names used here are not valid UTF-8 and would not
// survive a QString. The descriptor is closed even when ftruncate fails.
bool MakeRawFile(const QByteArray& path, qint64 size)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool sized = ::ftruncate(fd, size) == 0;
    return ::close(fd) == 0 && sized;
}

// The report of `target` and of its export read back agree: tree lines,
// figures, the exit status (`code`: 1 where a directory could not be read
// whole), and the figures of every branch asked for by --select.
void CheckSameAsLive(const QString& target, const QString& exportFile, const QStringList& selects,
                     const QStringList& exporter = {}, int code = 0)
{
    // `exporter` is a command prefix: its first entry is the program, the others go before the
    // report options. It is used for the export and the live scans, which need the same rights to
    // see the same tree. The saved file is read by plain Report, as it no longer depends on those
    // rights.
    QStringList command = exporter.isEmpty() ? QStringList{QStringLiteral(VOLMAR_REPORT_PROGRAM)} : exporter;
    const ProgramRun exported = RunProgram(command.front(), command.mid(1) + QStringList{"--tree", target, "--export", "-"});
    // Even a scan that ends with status 1 has to deliver a usable export on standard output, so
    // the status is compared and the output is used either way.
    QCOMPARE(exported.Code, code);
    QVERIFY(WriteFile(exportFile, exported.Out));
    // The default view, one cut to a single level and one deeper than any tree in these tests,
    // with the figures. Output is compared byte for byte.
    for (const QStringList& options : {QStringList{}, QStringList{"--depth", "1"}, QStringList{"--depth", "100", "--figures"}}) {
        const ProgramRun live = RunProgram(command.front(), command.mid(1) + QStringList{"--tree", target} + options);
        const ProgramRun saved = Report(QStringList{"--tree", exportFile} + options);
        QCOMPARE(live.Code, code);
        QCOMPARE(saved.Code, code);
        QCOMPARE(saved.Out, live.Out);
    }
    for (const QString& select : selects) {
        const ProgramRun live = RunProgram(command.front(), command.mid(1) + QStringList{"--tree", target, "--select", select});
        const ProgramRun saved = Report({"--tree", exportFile, "--select", select});
        QCOMPARE(live.Code, code);
        QCOMPARE(saved.Out, live.Out);
    }
}

}  // namespace

// initTestCase builds one tree that the tests share and only read; tests that change files or
// permissions inside a tree make their own temporary directory. A slot ending in _data supplies
// the rows for the slot of the same name, which Qt Test runs once per row.
class TestSavedScan : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { RemoveTree(m_dir); }
    void exportReadsBackAsTheLiveScan();
    void standardInputIsRead();
    void unreadableDirectoryReadsBackEmpty();
    void mountInsideReadsBackLeftOut();
    void ncduFileReadsAsItsDirectory();
    void badInputIsRefused_data();
    void badInputIsRefused();
    void compareFindsTheChanges();
    void compareListsEqualChangesInTreeOrder_data();
    void compareListsEqualChangesInTreeOrder();
    void compareWithTheTreeAsItIsNow();
    void compareRefusesWhatItCannotRead();

private:
    // Holds the shared tree and, beside it, the export files. They must stay outside m_tree, or
    // writing one would change what the next live scan finds.
    QTemporaryDir m_dir;
    QString m_tree;
};

// Builds the shared tree before the first test; if a check fails here, Qt Test does not run the
// tests. Everything is made with system calls on byte strings, since several names cannot be
// expressed as a QString.
void TestSavedScan::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tree = m_dir.path() + "/tree";
    const QByteArray base = QFile::encodeName(m_tree);
    QCOMPARE(::mkdir(base.constData(), 0755), 0);
    // mkdir makes no parents, so each parent stands before its child in this list. \xFC alone is
    // not valid UTF-8, and the newline, quotes and backslash need escaping in JSON.
    for (const QByteArray dir : {"/with space", "/M\xFC" "ll\nzwei", "/M\xFC" "ll\nzwei/in \"quotes\"", "/back\\slash",
                                 "/empty", "/with space/deeper", "/\xF0\x9F\x98\x80 emoji"})
        QCOMPARE(::mkdir((base + dir).constData(), 0755), 0);
    QVERIFY(MakeRawFile(base + "/plain", 1000));
    QVERIFY(MakeRawFile(base + "/M\xFC" "ll\nzwei/tab\there", 4097));
    QVERIFY(MakeRawFile(base + "/M\xFC" "ll\nzwei/in \"quotes\"/\x01\x1f control", 3));
    // \xC3 opens a two-byte UTF-8 sequence, but \x28 is a plain "(" and cannot continue it, so the
    // name is broken in the middle and not just at its end.
    QVERIFY(MakeRawFile(base + "/back\\slash/\xC3\x28 invalid", 77));
    // The size is beyond 32 bits (4,294,967,295) while the file occupies almost nothing on disk,
    // so a mix-up of apparent size and disk usage would show.
    QVERIFY(MakeRawFile(base + "/with space/deeper/sparse", 5'000'000'000LL));
    QVERIFY(MakeRawFile(base + "/\xF0\x9F\x98\x80 emoji/one", 1));
    // A second name for the same inode as /plain, in another directory: the export has to keep
    // enough for the reader to count it as the live scan does.
    QCOMPARE(::link((base + "/plain").constData(), (base + "/with space/hard link").constData()), 0);
    QCOMPARE(::symlink("plain", (base + "/a link").constData()), 0);
}

void TestSavedScan::exportReadsBackAsTheLiveScan()
{
    // The branch with the lone \xFC byte is not selected, because arguments pass through QString;
    // its lines are still compared in the full reports.
    VOLMAR_CHECK(CheckSameAsLive(m_tree, m_dir.path() + "/tree.json",
                                 {"with space", "with space/deeper", QString::fromUtf8("\xF0\x9F\x98\x80 emoji"),
                                  "back\\slash", "empty"}));
}

void TestSavedScan::standardInputIsRead()
{
    const ProgramRun exported = Report({"--tree", m_tree, "--export", "-"});
    QCOMPARE(exported.Code, 0);
    QProcess process;
    process.start(QStringLiteral(VOLMAR_REPORT_PROGRAM), {"--tree", "-", "--select", "with space"});
    QVERIFY(process.waitForStarted());
    process.write(exported.Out);
    // Closing the channel gives the program its end of file. Without it the reader would go on
    // waiting for input and waitForFinished would run into its 60 seconds.
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput(), Report({"--tree", m_tree, "--select", "with space"}).Out);
}

void TestSavedScan::unreadableDirectoryReadsBackEmpty()
{
    // Root may read a directory of mode 0, so the scan has to run without root's rights for
    // "closed" to be unreadable at all.
    const QStringList command = AsOrdinaryUser(QStringLiteral(VOLMAR_REPORT_PROGRAM));
    if (command.isEmpty())
        QSKIP("setpriv (util-linux) is needed to run the program as an ordinary user");
    // QTemporaryDir creates its directory with mode 0700, which another user cannot enter; hence
    // the wider modes set below.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The exports are written where the programs, run as nobody, may.
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0777);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    // The contents are made first, while "closed" can still be entered; its mode drops to 0 only
    // afterwards.
    VOLMAR_CHECK(MakeDir(dir.path() + "/t/closed/inside"));
    VOLMAR_CHECK(MakeFile(dir.path() + "/t/closed/inside/f", 5));
    VOLMAR_CHECK(MakeFile(dir.path() + "/t/open", 7));
    ::chmod(QFile::encodeName(dir.path() + "/t/closed").constData(), 0);
    // Status 1 is expected from the live scan, the export and the reading back alike. A failed
    // comparison returns only from CheckSameAsLive, so the mode is restored below in either case
    // and the temporary directory can be removed.
    CheckSameAsLive(dir.path() + "/t", m_dir.path() + "/closed.json", {"closed"}, command, 1);
    ::chmod(QFile::encodeName(dir.path() + "/t/closed").constData(), 0755);
}

void TestSavedScan::mountInsideReadsBackLeftOut()
{
    if (::geteuid() != 0)
        QSKIP("needs root to mount a tmpfs inside the tree");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    VOLMAR_CHECK(MakeDir(dir.path() + "/tree/mnt"));
    VOLMAR_CHECK(MakeFile(dir.path() + "/tree/outside", 11));
    const QString mountPoint = dir.path() + "/tree/mnt";
    if (RunProgram(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=1m", "none", mountPoint}).Code != 0)
        QSKIP("cannot mount a tmpfs here");
    VOLMAR_CHECK(MakeFile(mountPoint + "/inside", 999));
    // Status 0 is expected: a file system left out on purpose is not an incomplete read, unlike a
    // directory that could not be opened. The call returns here even after a failed comparison, so
    // the umount below still runs before `dir` is deleted.
    CheckSameAsLive(dir.path() + "/tree", dir.path() + "/export.json", {});
    QCOMPARE(RunProgram(QStringLiteral("umount"), {mountPoint}).Code, 0);
}

void TestSavedScan::ncduFileReadsAsItsDirectory()
{
    if (QStandardPaths::findExecutable("ncdu").isEmpty())
        QSKIP("ncdu is not installed (scripts/test.sh installs it)");
    const QString file = m_dir.path() + "/ncdu.json";
    // -0 turns off the display while scanning, -x stays on one file system and -o writes the
    // export to the file.
    QCOMPARE(RunProgram(QStringLiteral("ncdu"), {"-0", "-x", "-o", file, m_tree}).Code, 0);
    // ncdu lists in the order of the directory, as the scan does: the tree
    // lines, the file counts and the bytes are the same. The bytes on disk
    // are ncdu's own record of the blocks, directories included.
    const ProgramRun live = Report({"--tree", m_tree});
    const ProgramRun saved = Report({"--tree", file});
    QCOMPARE(saved.Code, 0);
    const QList<QByteArray> liveLines = live.Out.split('\n');
    const QList<QByteArray> savedLines = saved.Out.split('\n');
    // Equal line counts come first, as the loop below indexes both lists with the same i. It
    // passes over the line starting with "Tats", whose value may differ between the two scans.
    QCOMPARE(savedLines.size(), liveLines.size());
    for (int i = 0; i < liveLines.size(); ++i)
        if (!liveLines[i].startsWith("Tats"))
            QCOMPARE(savedLines[i], liveLines[i]);
    // du counts every link and the root's own blocks, which the figures of
    // a tree leave out (they count the directories below it).
    const ProgramRun du = RunProgram(QStringLiteral("du"), {"-s", "-x", "-B1", "-l", m_tree});
    const ProgramRun rootBlocks = RunProgram(QStringLiteral("stat"), {"-c", "%b", m_tree});
    // du prints bytes because of -B1, and stat's %b counts blocks of 512 bytes. If du says 36864
    // and the root has 8 blocks, 36864 - 8 * 512 = 32768 is expected.
    const QByteArray usage = QByteArray::number(du.Out.split('\t').front().toLongLong()
                                                - 512 * rootBlocks.Out.trimmed().toLongLong());
    // The output ends with a newline, so the last list entry is empty and the final figure is the
    // one before it. A copy is taken because replace() works in place: "32.768" becomes "32768".
    // The space put before the number stops 132768 from matching as well.
    QByteArray lastFigure = savedLines[savedLines.size() - 2];
    QVERIFY2(savedLines.last().isEmpty() && lastFigure.replace(".", "").endsWith(" " + usage), saved.Out.constData());
}

void TestSavedScan::badInputIsRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    // A valid beginning of 37 bytes with both outer arrays still open. An entry added after it has
    // its comma at byte 37, "{" at 38 and the value of "name" at 46; with the one-letter name "a",
    // the value of a following "asize" or "dsize" is at 58. The positions expected below follow
    // from this.
    const QByteArray head = "[1,2,{\"progname\":\"t\"},\n[{\"name\":\"/r\"}";
    QTest::newRow("empty") << QByteArray() << "Byte 0: leere Datei";
    QTest::newRow("garbage") << QByteArray("[garbage]") << "Byte 1: kein gespeicherter Scan";
    QTest::newRow("major 2") << QByteArray("[2,0,{},[{\"name\":\"/r\"}]]") << "Byte 1: Hauptversion 2";
    QTest::newRow("truncated") << head + ",{\"name\":\"a\",\"asize\":1" << "Byte 59: Datei endet vorzeitig in einem Eintrag";
    QTest::newRow("cut in a name") << head + ",{\"name\":\"ab" << "Byte 49: Datei endet vorzeitig in einer Zeichenkette";
    QTest::newRow("negative size") << head + ",{\"name\":\"a\",\"asize\":-5}]]" << "Byte 58: negativer Wert für \"asize\"";
    // The number is 2^63, one more than a signed 64-bit integer can hold.
    QTest::newRow("size beyond 63 bits") << head + ",{\"name\":\"a\",\"asize\":9223372036854775808}]]"
                                         << "Byte 58: Zahl außerhalb des Bereichs";
    QTest::newRow("fraction") << head + ",{\"name\":\"a\",\"dsize\":1.5}]]" << "Byte 58: keine ganze Zahl";
    QTest::newRow("slash in a name") << head + ",{\"name\":\"a/b\"}]]" << "Byte 46: Name mit \"/\"";
    // The doubled backslash puts the JSON escape into the file, not a NUL byte. The position is
    // that of the string's opening quote, as for the other refused names.
    QTest::newRow("NUL in a name") << head + ",{\"name\":\"a\\u0000b\"}]]" << "Byte 46: Name mit NUL-Zeichen";
    QTest::newRow("dot name") << head + ",[{\"name\":\"..\"}]]]" << "Byte 47: Name \".\" oder \"..\"";
    QTest::newRow("name no string") << head + ",{\"name\":5}]]" << "Byte 46: Name erwartet";
    QTest::newRow("no name") << head + ",{\"asize\":5}]]" << "Byte 38: Eintrag ohne Namen";
    QTest::newRow("more after the end") << head + "]]x" << "Byte 39: weitere Zeichen";
    // Here a real newline byte stands inside the string, at 48: quote at 46, "a" at 47. Such
    // faults are reported where they occur, not at the start of the string.
    QTest::newRow("raw control") << head + ",{\"name\":\"a\nb\"}]]" << "Byte 48: Steuerzeichen";
    QTest::newRow("bad escape") << head + ",{\"name\":\"a\\qb\"}]]" << "Byte 48: ungültige Escape-Folge";
    QTest::newRow("array in a list") << head + ",[]]]" << "Byte 39: \"{\" erwartet";
    // This beginning is 22 bytes and each level adds 14, so 22 + 99,999 * 14 = 1,400,008 lies
    // right behind the 99,999th directory below the root. The root itself makes it 100,000 open
    // levels.
    QByteArray deep = "[1,0,{},[{\"name\":\"/r\"}";
    for (int i = 0; i < 200'000; ++i)
        deep += ",[{\"name\":\"d\"}";
    QTest::newRow("200.000 levels") << deep + QByteArray(200'001, ']') + "]"
                                   << "Byte 1.400.008: Verzeichnisse tiefer als 100.000 Ebenen";
    // Inside a directory its producer did not read, which the reader passes
    // over unparsed, the depth is held to the same limit.
    QByteArray deepUnread = "[1,0,{},[{\"name\":\"/r\"},[{\"name\":\"x\",\"excluded\":\"pattern\"}";
    for (int i = 0; i < 200'000; ++i)
        deepUnread += ",[{\"name\":\"d\"}";
    // The beginning is 57 bytes here, and 57 + 99,999 * 14 + 1 = 1,400,044 is the bracket opening
    // the 100,000th level below "x". One more closing bracket than above is needed, for "x"
    // itself.
    QTest::newRow("200.000 levels passed over") << deepUnread + QByteArray(200'002, ']') + "]"
                                               << "Byte 1.400.044: Verzeichnisse tiefer als 100.000 Ebenen";
    // No name, key or text of a real scan comes near 64 KiB.
    QTest::newRow("string over 64 KiB") << head + ",{\"name\":\"" + QByteArray(65'537, 'a') + "\"}]]"
                                        << "Byte 46: Zeichenkette länger als 65.536 Bytes";
    // The value of the unknown key "x" begins at byte 54. 54 + 64 = 118 is its 65th bracket, so 64
    // nested levels are still accepted.
    QTest::newRow("deep unknown value")
        << head + ",{\"name\":\"a\",\"x\":" + QByteArray(100, '[') + QByteArray(100, ']') + "}]]"
        << "Byte 118: Wert zu tief verschachtelt";
}

// Feeds each bad file to the tree report, to the figures and to --compare as the older side. All
// three must end with status 2 and leave standard output empty, however late in the file the fault
// lies, so nothing may be printed before the file has been read.
void TestSavedScan::badInputIsRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString file = m_dir.path() + "/bad.json";
    QVERIFY(WriteFile(file, content));
    for (const QStringList& args : {QStringList{"--tree", file}, QStringList{"--tree", file, "--figures"},
                                    QStringList{"--compare", file, m_tree}}) {
        const ProgramRun run = Report(args);
        QCOMPARE(run.Code, 2);
        QCOMPARE(run.Out, QByteArray());
        const QString err = QString::fromUtf8(run.Err);
        // The message must begin with the file and the byte position. Only the "kein gespeicherter
        // Scan" row may be worded differently, as long as that phrase appears.
        QVERIFY2(err.startsWith("volmar-report: gespeicherter Scan \"" + file + "\", " + message)
                     || (message.contains("kein gespeicherter Scan") && err.contains("kein gespeicherter Scan")),
                 qPrintable(err));
        QCOMPARE(err.count('\n'), 1);
    }
}

void TestSavedScan::compareFindsTheChanges()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString t = dir.path() + "/t";
    VOLMAR_CHECK(MakeDir(t + "/keep/deep/er"));
    VOLMAR_CHECK(MakeDir(t + "/gone/sub"));
    VOLMAR_CHECK(MakeDir(t + "/same"));
    VOLMAR_CHECK(MakeFile(t + "/keep/deep/er/x", 1000));
    VOLMAR_CHECK(MakeFile(t + "/grow", 100));
    VOLMAR_CHECK(MakeFile(t + "/same/f", 300));
    VOLMAR_CHECK(MakeFile(t + "/gone/sub/c", 7000));
    VOLMAR_CHECK(MakeDir(t + "/shrink"));
    VOLMAR_CHECK(MakeFile(t + "/shrink/b", 5000));
    const QString old = dir.path() + "/old.json";
    // The export has to be finished before the changes below, since it is the "before" side of the
    // comparison.
    QCOMPARE(Report({"--tree", t, "--export", old}).Code, 0);
    VOLMAR_CHECK(MakeFile(t + "/keep/deep/er/y", 3'000'000));
    VOLMAR_CHECK(MakeFile(t + "/grow", 50'100));
    VOLMAR_CHECK(MakeFile(t + "/shrink/b", 100));
    QVERIFY(QDir(t + "/gone").removeRecursively());
    VOLMAR_CHECK(MakeDir(t + "/new/n1"));
    VOLMAR_CHECK(MakeFile(t + "/new/n1/z", 12'345));
    const QString now = dir.path() + "/now.json";
    QCOMPARE(Report({"--tree", t, "--export", now}).Code, 0);

    // The root's change is the sum of all: 3,000,000 (y) + 50,000 (grow) + 12,345 (z) - 7,000 (c)
    // - 4,900 (b) = 3,050,445. Rows are ordered by the amount without its sign, so -7.000 stands
    // before -4.900.
    const ProgramRun run = Report({"--compare", old, now});
    QCOMPARE(run.Code, 0);
    const QList<QByteArray> lines = run.Out.split('\n');
    // The report prints the resolved path, which differs from `t` when the temporary directory is
    // reached through a symbolic link.
    const QByteArray root = QFile::encodeName(QDir(t).canonicalPath());
    // Biggest change first; each branch where its change lies, not the
    // directories above it (keep, keep/deep); the root holds several.
    const QList<QByteArray> expected = {
        "13.400      3.063.845  +3.050.445               5                6           " + root,
        "1.000      3.001.000  +3.000.000               1                2           " + root + "/keep/deep/er",
        "0         12.345     +12.345               0                1  neu      " + root + "/new/n1",
        "7.000              0      -7.000               1                0  entfernt " + root + "/gone/sub",
        "5.000            100      -4.900               1                1           " + root + "/shrink",
    };
    // Besides the rows there are two heading lines, the total, and the empty entry after the last
    // newline.
    QVERIFY2(lines.size() == expected.size() + 4, run.Out.constData());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(lines[i + 2].trimmed(), expected[i]);
    // Only the beginning is compared, because the time of saving that follows changes with every
    // run.
    QVERIFY(lines[0].startsWith("Vergleich von \"" + QFile::encodeName(old) + "\" (gespeichert "));
    QCOMPARE(lines[lines.size() - 2], QByteArray("Gesamt: 13.400 Bytes vorher, 3.063.845 Bytes nachher, Änderung "
                                                 "+3.050.445 Bytes; 5 Dateien vorher, 6 Dateien nachher"));
    // The file grown in the root is the root's own change: not a branch.
    QVERIFY(!run.Out.contains("/grow"));
    QVERIFY(!run.Out.contains("/same"));

    // --top limits the rows alone: two of them plus the same four other entries.
    const ProgramRun top = Report({"--compare", old, now, "--top", "2"});
    QCOMPARE(top.Out.split('\n').size(), 2 + 4);
    const ProgramRun none = Report({"--compare", now, now});
    QVERIFY(none.Out.contains("\nKeine Änderung.\n"));
}

void TestSavedScan::compareListsEqualChangesInTreeOrder_data()
{
    // The branches kept (--top) and the order they are listed in.
    QTest::addColumn<QString>("top");
    QTest::addColumn<QStringList>("branches");
    // An empty `top` leaves the option out. The names are not in alphabetical order, so sorting
    // ties by name would fail the test.
    QTest::newRow("all") << "" << QStringList{"/r", "/r/d", "/r/b", "/r/a", "/r/c"};
    QTest::newRow("the first three") << "3" << QStringList{"/r", "/r/d", "/r/b"};
}

void TestSavedScan::compareListsEqualChangesInTreeOrder()
{
    // b, a and c change by the same bytes and files: they keep the order of
    // the tree. d changes by as many bytes but one file more: before them.
    QFETCH(QString, top);
    QFETCH(QStringList, branches);
    // Writes a scan by hand, because the order in a real directory is up to the file system. From
    // scan(100, false) to scan(600, true), b, a and c each go from 100 to 600 bytes with one file.
    // d keeps f at 100 and gains g with 500: also +500, but two files.
    const auto scan = [](int size, bool more) {
        QByteArray json = "[1,2,{\"progname\":\"t\",\"timestamp\":1},[{\"name\":\"/r\"}";
        for (const char* name : {"b", "a", "c", "d"}) {
            const QByteArray f = QByteArray::number(std::strcmp(name, "d") == 0 && more ? 100 : size);
            json += QByteArray(",[{\"name\":\"") + name + "\"},{\"name\":\"f\",\"asize\":" + f + ",\"dsize\":" + f + "}";
            if (std::strcmp(name, "d") == 0 && more)
                json += ",{\"name\":\"g\",\"asize\":500,\"dsize\":500}";
            json += "]";
        }
        return json + "]]";
    };
    const QString old = m_dir.path() + "/equal-old.json";
    const QString now = m_dir.path() + "/equal-now.json";
    QVERIFY(WriteFile(old, scan(100, false)));
    QVERIFY(WriteFile(now, scan(600, true)));
    QStringList args{"--compare", old, now};
    if (!top.isEmpty())
        args << "--top" << top;
    const ProgramRun run = Report(args);
    QCOMPARE(run.Code, 0);
    QStringList listed;
    const QList<QByteArray> lines = run.Out.split('\n');
    // Skips the two heading lines and stops before the total and the empty last entry. The path is
    // the last word of a row, which works because these names contain no spaces.
    for (qsizetype i = 2; i + 2 < lines.size(); ++i)
        listed << QString::fromUtf8(lines[i].split(' ').last());
    QCOMPARE(listed, branches);
}

void TestSavedScan::compareWithTheTreeAsItIsNow()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString t = dir.path() + "/t";
    VOLMAR_CHECK(MakeDir(t + "/a"));
    VOLMAR_CHECK(MakeFile(t + "/a/f", 10));
    const QString old = dir.path() + "/old.json";
    QCOMPARE(Report({"--tree", t, "--export", old}).Code, 0);
    VOLMAR_CHECK(MakeFile(t + "/a/g", 2'000));
    // With a single argument the other side is the live tree, found through the root path stored
    // in the saved scan.
    const ProgramRun run = Report({"--compare", old});
    QCOMPARE(run.Code, 0);
    const QByteArray root = QFile::encodeName(QDir(t).canonicalPath());
    QVERIFY2(run.Out.contains("+2.000               1                2           " + root + "/a\n"),
             run.Out.constData());
    QVERIFY(run.Out.contains(" mit \"" + root + "\" (jetzt)\n"));
    // Directories compare alike.
    QVERIFY(Report({"--compare", t, t}).Out.contains("Keine Änderung."));
}

void TestSavedScan::compareRefusesWhatItCannotRead()
{
    // A directory alone is refused: it would have no earlier state to be compared with.
    const ProgramRun one = Report({"--compare", m_tree});
    QCOMPARE(one.Code, 2);
    QVERIFY(one.Err.contains("braucht einen gespeicherten Scan"));
    const ProgramRun missing = Report({"--compare", m_dir.path() + "/none", m_tree});
    QCOMPARE(missing.Code, 2);
    // Zero is outside what --top accepts, and the message has to name the option.
    const ProgramRun top = Report({"--compare", m_tree, m_tree, "--top", "0"});
    QCOMPARE(top.Code, 2);
    QVERIFY(top.Err.contains("--top erwartet"));
}

// The class with Q_OBJECT is defined in a .cpp file, so the moc output is included below, after
// the class it refers to.
VOLMAR_TEST_MAIN(TestSavedScan)
#include "test_saved_scan.moc"
