// volmar-report --export: the file is read back by ncdu and gdu, the peers
// whose format it is, on a tree with odd names; their totals equal du's.
// Also a tree deeper than the descriptors the program may hold, a directory
// that cannot be read, and the export to standard output.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "tests/test_main.h"
#include "tests/test_support.h"
#include "tests/tree_test_support.h"

using namespace volmar::testing;

namespace {

ProgramRun Export(const QStringList& args)
{
    return RunProgram(QStringLiteral(VOLMAR_REPORT_PROGRAM), args);
}

// du's total of `path` in bytes: apparent sizes, or (apparent false) the
// blocks in use.
qint64 DuTotal(const QString& path, bool apparent)
{
    const ProgramRun du = RunProgram(QStringLiteral("du"), {"-s", "-x", apparent ? "-b" : "-B1", path});
    return du.Code == 0 ? du.Out.split('\t').front().toLongLong() : -1;
}

// gdu's total of an imported export, or -1.
qint64 GduTotal(const QString& file, bool apparent)
{
    QStringList args{"-f", file, "-n", "-p", "-s", "--no-prefix"};
    if (apparent)
        args << "-a";
    const ProgramRun gdu = RunProgram(QStringLiteral("gdu"), args);
    return gdu.Code == 0 ? gdu.Out.simplified().split(' ').front().toLongLong() : -1;
}

struct ExportFigures {
    int Entries = 0;        // info objects, that is every file and directory
    qint64 Apparent = 0;    // asize, a hard-linked file counted once
    qint64 Usage = 0;       // dsize, likewise
    int ReadErrors = 0;
};

// Adds up an export as ncdu writes it: one info object per line. A quote
// inside a name is always escaped, so `,"asize":` cannot occur in one.
ExportFigures Figures(const QByteArray& json)
{
    static const QRegularExpression asize(QStringLiteral("[{,]\"asize\":(\\d+)"));
    static const QRegularExpression dsize(QStringLiteral(",\"dsize\":(\\d+)"));
    static const QRegularExpression ino(QStringLiteral(",\"ino\":(\\d+)"));
    ExportFigures figures;
    QSet<qint64> linked;
    for (const QByteArray& line : json.split('\n')) {
        if (!line.contains("{\"name\":"))
            continue;
        const QString text = QString::fromLatin1(line);
        ++figures.Entries;
        figures.ReadErrors += text.contains(QLatin1String(",\"read_error\":true")) ? 1 : 0;
        if (text.contains(QLatin1String(",\"hlnkc\":true"))) {
            const qint64 inode = ino.match(text).captured(1).toLongLong();
            if (linked.contains(inode))
                continue;
            linked.insert(inode);
        }
        figures.Apparent += asize.match(text).captured(1).toLongLong();
        figures.Usage += dsize.match(text).captured(1).toLongLong();
    }
    return figures;
}

bool HavePeers()
{
    return !QStandardPaths::findExecutable("ncdu").isEmpty() && !QStandardPaths::findExecutable("gdu").isEmpty();
}

// A file named by its bytes, which need not be UTF-8.
bool MakeRawFile(const QByteArray& path, qint64 size)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool sized = ::ftruncate(fd, size) == 0;
    return ::close(fd) == 0 && sized;
}

}  // namespace

class TestTreeExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { RemoveTree(m_dir); }
    void peersReadTheExportWithDuTotals();
    void standardOutputHoldsTheSameExport();
    void treeDeeperThanTheDescriptorLimit();
    void unreadableDirectoryIsMarked_data();
    void unreadableDirectoryIsMarked();
    void mountInsideIsExcluded();
    void compressedByNameOrOption_data();
    void compressedByNameOrOption();
    void fileIsReplacedWhole();

private:
    QTemporaryDir m_dir;
    QByteArray m_oddName;
    int m_names = 0; // entries of the fixture, its root included
};

void TestTreeExport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QByteArray base = QFile::encodeName(m_dir.path());
    m_oddName = "M\xFC" "ll\nzwei Zeilen";
    const QList<QByteArray> directories = {
        "/with space", "/" + m_oddName, "/" + m_oddName + "/in \"quotes\"", "/back\\slash", "/empty",
    };
    for (const QByteArray& dir : directories)
        QCOMPARE(::mkdir((base + dir).constData(), 0755), 0);
    QCOMPARE(::mkdir((base + "/with space/deeper").constData(), 0755), 0);
    QCOMPARE(::mkdir((base + "/with space/deeper/and deeper").constData(), 0755), 0);
    QVERIFY(MakeRawFile(base + "/plain", 1000));
    QVERIFY(MakeRawFile(base + "/" + m_oddName + "/tab\there", 4097));
    QVERIFY(MakeRawFile(base + "/" + m_oddName + "/in \"quotes\"/\x01\x1f control", 3));
    QVERIFY(MakeRawFile(base + "/back\\slash/\xC3\x28 invalid", 77));
    QVERIFY(MakeRawFile(base + "/back\\slash/del\x7f", 5));
    QVERIFY(MakeRawFile(base + "/with space/deeper/and deeper/sparse", 5'000'000'000LL)); // holes: no blocks
    QCOMPARE(::link((base + "/plain").constData(), (base + "/with space/hard link").constData()), 0);
    QCOMPARE(::symlink("plain", (base + "/a link").constData()), 0);
    QCOMPARE(::symlink("/", (base + "/back\\slash/to the root").constData()), 0);
    m_names = 1 + 7 + 9; // the root, seven directories, nine files and links
}

void TestTreeExport::peersReadTheExportWithDuTotals()
{
    if (!HavePeers())
        QSKIP("ncdu and gdu are not installed (scripts/test.sh installs them)");
    const QString file = m_dir.path() + "/../" + QFileInfo(m_dir.path()).fileName() + ".json";
    const ProgramRun run = Export({"--tree", m_dir.path(), "--export", file});
    QCOMPARE(run.Code, 0);
    QVERIFY(run.Out.isEmpty());
    QVERIFY2(run.Err.isEmpty(), run.Err.constData());
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray json = written.readAll();
    written.close();
    QFile::remove(file);
    QVERIFY(json.startsWith("[1,2,{\"progname\":\"volmar-report\""));
    // Every control byte and DEL as \u00XX; bytes that are not UTF-8 raw.
    QVERIFY(json.contains("\"name\":\"M\xFCll\\u000azwei Zeilen\""));
    QVERIFY(json.contains("\"name\":\"tab\\u0009here\""));
    QVERIFY(json.contains("\"name\":\"del\\u007f\""));
    QVERIFY(json.contains("\"name\":\"\\u0001\\u001f control\""));
    QVERIFY(json.contains("\"name\":\"\xC3\x28 invalid\""));

    // What the file says adds up to du's figures.
    const ExportFigures mine = Figures(json);
    QCOMPARE(mine.Entries, m_names);
    QCOMPARE(mine.Apparent, DuTotal(m_dir.path(), true));
    QCOMPARE(mine.Usage, DuTotal(m_dir.path(), false));

    // ncdu reads it and writes the same tree back, names byte for byte.
    QTemporaryDir work;
    const QString copy = work.path() + "/export.json";
    QVERIFY(WriteFile(copy, json));
    const ProgramRun ncdu = RunProgram(QStringLiteral("ncdu"), {"-f", copy, "-o", "-"});
    QCOMPARE(ncdu.Code, 0);
    const ExportFigures again = Figures(ncdu.Out);
    QCOMPARE(again.Entries, mine.Entries);
    QCOMPARE(again.Apparent, mine.Apparent);
    QCOMPARE(again.Usage, mine.Usage);
    QVERIFY(ncdu.Out.contains("\"name\":\"M\xFCll\\nzwei Zeilen\""));
    QVERIFY(ncdu.Out.contains("\"name\":\"\xC3\x28 invalid\""));
    QVERIFY(ncdu.Out.contains("\"name\":\"in \\\"quotes\\\"\""));
    QVERIFY(ncdu.Out.contains("\"name\":\"back\\\\slash\""));
    QVERIFY(ncdu.Out.contains("\"name\":\"\\u0001\\u001f control\""));

    // gdu reads it and gives du's totals.
    QCOMPARE(GduTotal(copy, true), DuTotal(m_dir.path(), true));
    QCOMPARE(GduTotal(copy, false), DuTotal(m_dir.path(), false));
}

void TestTreeExport::standardOutputHoldsTheSameExport()
{
    const ProgramRun toFile = Export({"--tree", m_dir.path(), "--export", m_dir.path() + "/../stdout-check.json"});
    QCOMPARE(toFile.Code, 0);
    QFile written(m_dir.path() + "/../stdout-check.json");
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray json = written.readAll();
    written.remove();
    const ProgramRun toStdout = Export({"--export=-", "--tree=" + m_dir.path()});
    QCOMPARE(toStdout.Code, 0);
    QVERIFY(toStdout.Err.isEmpty());
    // Equal but for the time stamp in the first line.
    QCOMPARE(toStdout.Out.mid(toStdout.Out.indexOf('\n')), json.mid(json.indexOf('\n')));
    QVERIFY(toStdout.Out.endsWith("]]\n"));
}

void TestTreeExport::treeDeeperThanTheDescriptorLimit()
{
    if (QStandardPaths::findExecutable("prlimit").isEmpty())
        QSKIP("prlimit (util-linux) is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const int depth = 300;
    QString path = dir.path();
    for (int level = 0; level < depth; ++level) {
        path += QStringLiteral("/d");
        VOLMAR_CHECK(MakeDir(path));
        VOLMAR_CHECK(MakeFile(path + "/f", level));
    }
    // The program may hold 40 descriptors, hard limit included: far fewer
    // than the levels of the tree.
    const ProgramRun run = RunProgram(QStringLiteral("prlimit"),
                          {"--nofile=40:40", QStringLiteral(VOLMAR_REPORT_PROGRAM), "--tree", dir.path(), "--export", "-"});
    QCOMPARE(run.Code, 0);
    const ExportFigures figures = Figures(run.Out);
    QCOMPARE(figures.Entries, 1 + 2 * depth);
    QCOMPARE(figures.Apparent, DuTotal(dir.path(), true));
    QCOMPARE(figures.Usage, DuTotal(dir.path(), false));
    QCOMPARE(run.Out.count("\"dsize\":"), 1 + 2 * depth); // every entry with its details
    RemoveTree(dir);
}

void TestTreeExport::unreadableDirectoryIsMarked_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("reason");
    QTest::newRow("cannot be opened") << 0 << QStringLiteral("ist nicht lesbar: Zugriff verweigert");
    // Its names can be listed, but none of its entries looked at.
    QTest::newRow("no search permission") << 0444 << QStringLiteral("ist nicht vollständig lesbar: Zugriff verweigert");
}

void TestTreeExport::unreadableDirectoryIsMarked()
{
    QFETCH(int, mode);
    QFETCH(QString, reason);
    const QStringList command = AsOrdinaryUser(QStringLiteral(VOLMAR_REPORT_PROGRAM));
    if (command.isEmpty())
        QSKIP("setpriv (util-linux) is needed to run the program as an ordinary user");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    VOLMAR_CHECK(MakeClosedTree(dir.path(), static_cast<mode_t>(mode)));
    const ProgramRun run = RunProgram(command.front(), command.mid(1) + QStringList{"--tree", dir.path(), "--export", "-"});
    ::chmod(QFile::encodeName(dir.path() + "/closed").constData(), 0755);
    // What was read is written; the exit status and a message say that it
    // is not everything.
    QCOMPARE(run.Code, 1);
    QCOMPARE(QString::fromUtf8(run.Err).trimmed(),
             QStringLiteral("volmar-report: \"%1/closed\" %2").arg(dir.path(), reason));
    // An array of the directory's own info alone, with the format's mark.
    QVERIFY2(QRegularExpression(QStringLiteral("\\[\\{\"name\":\"closed\",[^}]*\"read_error\":true\\}\\]"))
                 .match(QString::fromLatin1(run.Out))
                 .hasMatch(),
             run.Out.constData());
    const ExportFigures figures = Figures(run.Out);
    QCOMPARE(figures.Entries, 3);
    QCOMPARE(figures.ReadErrors, 1);
    if (HavePeers()) {
        const QString copy = dir.path() + "/export.json";
        QVERIFY(WriteFile(copy, run.Out));
        const ProgramRun ncdu = RunProgram(QStringLiteral("ncdu"), {"-f", copy, "-o", "-"});
        QCOMPARE(ncdu.Code, 0);
        QVERIFY(ncdu.Out.contains("\"read_error\":true"));
        QVERIFY(GduTotal(copy, true) > 0);
    }
}

void TestTreeExport::mountInsideIsExcluded()
{
    // Another file system inside the tree is named as the format's excluded
    // entry with its device, its entries unread, as ncdu -x writes it and
    // as du -x leaves it out.
    if (::geteuid() != 0)
        QSKIP("needs root to mount a tmpfs inside the tree");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    VOLMAR_CHECK(MakeDir(dir.path() + "/mnt"));
    VOLMAR_CHECK(MakeFile(dir.path() + "/outside", 11));
    const QString mountPoint = dir.path() + "/mnt";
    if (RunProgram(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=1m", "none", mountPoint}).Code != 0)
        QSKIP("cannot mount a tmpfs here");
    VOLMAR_CHECK(MakeFile(mountPoint + "/inside", 999));
    struct stat st {};
    const bool looked = ::stat(QFile::encodeName(mountPoint).constData(), &st) == 0;
    const ProgramRun run = Export({"--tree", dir.path(), "--export", "-"});
    const qint64 du = DuTotal(dir.path(), true);
    const ProgramRun own = HavePeers() ? RunProgram(QStringLiteral("ncdu"), {"-x", "-0", "-o", "-", dir.path()})
                                       : ProgramRun{};
    QCOMPARE(RunProgram(QStringLiteral("umount"), {mountPoint}).Code, 0);
    QVERIFY(looked);
    QCOMPARE(run.Code, 0);
    QVERIFY(!run.Out.contains("\"inside\""));
    const QByteArray excluded = "[{\"name\":\"mnt\",\"dev\":" + QByteArray::number(qulonglong(st.st_dev))
                                + ",\"excluded\":\"othfs\"}]";
    QVERIFY2(run.Out.contains(excluded), run.Out.constData());
    QCOMPARE(Figures(run.Out).Apparent, du);
    if (HavePeers()) {
        // Written as ncdu -x writes it, and read back by both peers.
        QVERIFY2(own.Out.contains(excluded), own.Out.constData());
        const QString copy = dir.path() + "/export.json";
        QVERIFY(WriteFile(copy, run.Out));
        const ProgramRun ncdu = RunProgram(QStringLiteral("ncdu"), {"-f", copy, "-o", "-"});
        QCOMPARE(ncdu.Code, 0);
        QVERIFY2(ncdu.Out.contains("{\"name\":\"mnt\",\"dev\":"), ncdu.Out.constData());
        // gdu gives the total it gives for ncdu's own file.
        const QString theirs = dir.path() + "/ncdu.json";
        QVERIFY(WriteFile(theirs, own.Out));
        QCOMPARE(GduTotal(copy, true), GduTotal(theirs, true));
    }
}

void TestTreeExport::compressedByNameOrOption_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("magic");
    const QByteArray gzip("\x1f\x8b", 2);
    const QByteArray zstd("\x28\xb5\x2f\xfd", 4);
    QTest::newRow(".gz") << QStringLiteral("scan.json.gz") << QStringList{} << gzip;
    QTest::newRow(".zst") << QStringLiteral("scan.json.zst") << QStringList{} << zstd;
    QTest::newRow("--compress") << QStringLiteral("scan.json") << QStringList{"--compress"} << zstd;
    QTest::newRow("-c, as ncdu") << QStringLiteral("scan") << QStringList{"-c"} << zstd;
    QTest::newRow("-c with .gz") << QStringLiteral("scan.gz") << QStringList{"-c"} << gzip;
    QTest::newRow("to standard output") << QStringLiteral("-") << QStringList{"-c"} << zstd;
}

void TestTreeExport::compressedByNameOrOption()
{
    QFETCH(QString, name);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, magic);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString file = name == "-" ? name : work.path() + "/" + name;
    const ProgramRun run = Export(QStringList{"--tree", m_dir.path(), "--export", file} + options);
    QCOMPARE(run.Code, 0);
    QVERIFY2(run.Err.isEmpty(), run.Err.constData());
    QByteArray packed = run.Out;
    if (name != "-") {
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        packed = written.readAll();
    }
    QVERIFY(packed.startsWith(magic));
    // Read back by the report as the tree itself, from the file and from a
    // pipe.
    const QString copy = work.path() + "/copy";
    QVERIFY(WriteFile(copy, packed));
    const ProgramRun live = Export({"--tree", m_dir.path(), "--depth", "1"});
    const ProgramRun saved = Export({"--tree", copy, "--depth", "1"});
    QCOMPARE(saved.Code, live.Code);
    QCOMPARE(saved.Out, live.Out);
    const ProgramRun piped = RunProgram(QStringLiteral("sh"),
                                        {"-c", "\"$0\" --tree - --depth 1 < \"$1\"", QStringLiteral(VOLMAR_REPORT_PROGRAM), copy});
    QCOMPARE(piped.Out, live.Out);
    const QString tool = magic.size() == 2 ? QStringLiteral("gzip") : QStringLiteral("zstd");
    if (QStandardPaths::findExecutable(tool).isEmpty())
        QSKIP("the packing program is not installed");
    const ProgramRun unpacked = RunProgram(tool, {"-d", "-c", copy});
    QCOMPARE(unpacked.Code, 0);
    QCOMPARE(Figures(unpacked.Out).Entries, m_names);
    QVERIFY(unpacked.Out.endsWith("]]\n"));
}

void TestTreeExport::fileIsReplacedWhole()
{
    // The export replaces the file it names, keeping the former one's
    // permissions; a link to the file stays a link; a device is written to.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString file = work.path() + "/scan.json";
    QVERIFY(WriteFile(file, QByteArray(100000, 'x')));
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(QFile::link(file, work.path() + "/latest.json"));
    QCOMPARE(Export({"--tree", m_dir.path(), "--export", work.path() + "/latest.json"}).Code, 0);
    QVERIFY(QFileInfo(work.path() + "/latest.json").isSymLink());
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(Figures(written.readAll()).Entries, m_names);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, 0600u);
    QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
    // Written into the tree it describes, the export leaves itself out.
    QCOMPARE(Export({"--tree", work.path(), "--export", work.path() + "/inside.json"}).Code, 0);
    QFile inside(work.path() + "/inside.json");
    QVERIFY(inside.open(QIODevice::ReadOnly));
    const QByteArray itself = inside.readAll();
    QVERIFY(itself.contains("{\"name\":\"scan.json\""));
    QVERIFY2(!itself.contains("inside.json"), itself.constData());
    QVERIFY(QFile::remove(work.path() + "/inside.json"));
    // A descriptor named by its path is written at its own place, between
    // what others write to it.
    const ProgramRun shared = RunProgram(QStringLiteral("sh"),
        {"-c", "{ echo vorher; \"$0\" --tree \"$1\" --export /dev/stdout; echo nachher; } > \"$2\"",
         QStringLiteral(VOLMAR_REPORT_PROGRAM), m_dir.path(), work.path() + "/shared.txt"});
    QCOMPARE(shared.Code, 0);
    QFile sharedFile(work.path() + "/shared.txt");
    QVERIFY(sharedFile.open(QIODevice::ReadOnly));
    const QByteArray sharedText = sharedFile.readAll();
    QVERIFY(sharedText.startsWith("vorher\n[1,2,"));
    QVERIFY(sharedText.endsWith("]]\nnachher\n"));
    QVERIFY(QFile::remove(work.path() + "/shared.txt"));
    const ProgramRun device = Export({"--tree", m_dir.path(), "--export", "/dev/null"});
    QCOMPARE(device.Code, 0);
    QVERIFY(QFileInfo("/dev/null").exists());
    const ProgramRun folder = Export({"--tree", m_dir.path(), "--export", work.path()});
    QCOMPARE(folder.Code, 1);
    QVERIFY(folder.Err.contains("lässt sich nicht anlegen"));
    const ProgramRun nowhere = Export({"--tree", m_dir.path(), "--export", work.path() + "/none/scan.json"});
    QCOMPARE(nowhere.Code, 1);
    QVERIFY(nowhere.Err.contains("lässt sich nicht anlegen"));
}

VOLMAR_TEST_MAIN(TestTreeExport)
#include "test_tree_export.moc"
