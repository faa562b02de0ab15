// Saved scans from every producer and every kind of source, as
// volmar-report reads them: each producer's field forms against the figures
// they stand for (ncdu and gdu files written by the real programs against
// the live scan of the same tree), standard input, FIFOs and process
// substitution on either side of --compare, gzip and zstd from a file and
// from a stream, and input refused as it streams.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "tests/test_main.h"
#include "tests/test_support.h"
#include "tests/tree_test_support.h"

using namespace volmar::testing;

namespace {

ProgramRun Report(const QStringList& args)
{
    return RunProgram(QStringLiteral(VOLMAR_REPORT_PROGRAM), args);
}

// A shell line run by bash with the report program as "$R" and `args` as
// "$1", "$2", ...: process substitution and redirections as a user types
// them.
ProgramRun Shell(const QString& line, const QStringList& args = {})
{
    return RunProgram(QStringLiteral("bash"),
                      QStringList{"-c", "R=\"$0\"; " + line, QStringLiteral(VOLMAR_REPORT_PROGRAM)} + args,
                      QString(), 60000);
}

// The figures of a --figures report in one line: files, bytes and bytes on disk of
// the directory, then the directories, files, bytes and bytes on disk of
// the branch.
QString Figures(const QByteArray& out)
{
    QStringList values;
    for (const QByteArray& line : out.split('\n')) {
        const int colon = line.lastIndexOf(':');
        if (colon > 0)
            values << QString::fromUtf8(line.mid(colon + 1).trimmed()).remove('.');
    }
    if (values.size() != 7)
        return QString::fromUtf8(out);
    return values.mid(0, 3).join(' ') + " | " + values.mid(3).join(' ');
}

// The tree the real programs take: two levels, files of one and of several
// blocks.
void MakeSmallTree(const QString& root)
{
    VOLMAR_CHECK(MakeDir(root + "/a/b"));
    VOLMAR_CHECK(MakeDir(root + "/c"));
    // Written, not sparse: the blocks the producers record are those the
    // sizes round up to.
    QVERIFY(WriteFile(root + "/top", QByteArray(2, 'x')));
    QVERIFY(WriteFile(root + "/a/f1", QByteArray(6, 'x')));
    QVERIFY(WriteFile(root + "/a/b/f2", QByteArray(10000, 'x')));
    QVERIFY(WriteFile(root + "/c/f3", QByteArray(5000, 'x')));
}

// Whether every directory below `root` takes one 4096-byte block, as gdu
// assumes for the directories of its files before 5.37, and every file the
// blocks its size rounds up to in 4096-byte clusters, as the live scan
// counts them.
bool BlocksAsCounted(const QString& root)
{
    for (const char* file : {"/top", "/a/f1", "/a/b/f2", "/c/f3"}) {
        struct stat st {};
        if (::stat(QFile::encodeName(root + file).constData(), &st) != 0
            || st.st_blocks * 512 != (st.st_size + 4095) / 4096 * 4096)
            return false;
    }
    for (const char* dir : {"/a", "/a/b", "/c"}) {
        struct stat st {};
        if (::stat(QFile::encodeName(root + dir).constData(), &st) != 0 || st.st_blocks * 512 != 4096)
            return false;
    }
    return true;
}

// The lines of two reports that must agree whatever the file system: all
// but the bytes on disk, which producers record as they find them.
QList<QByteArray> WithoutUsage(const QByteArray& out)
{
    QList<QByteArray> lines;
    for (const QByteArray& line : out.split('\n'))
        if (!line.startsWith("Tats"))
            lines << line;
    return lines;
}

// "1234567" as the report writes it: "1.234.567".
QString FormatDots(QString digits)
{
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(at, '.');
    return digits;
}

const QByteArray NcduHead = "[1,2,{\"progname\":\"ncdu\",\"progver\":\"1.18\",\"timestamp\":1},\n";

}  // namespace

class TestSavedScanSources : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void producerFormsCount_data();
    void producerFormsCount();
    void realProducersReadAsTheLiveScan();
    void markedReadErrorIsNamedAsMarked();
    void streamsAreRead_data();
    void streamsAreRead();
    void standardInputStandsOnce();
    void endlessInputIsRefusedAtOnce();
    void fullCopyFolderStopsTheRead();
    void badHeadsAndDataAreNamed_data();
    void badHeadsAndDataAreNamed();

private:
    QTemporaryDir m_dir;
    QString m_tree;
    QString m_export;
};

void TestSavedScanSources::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tree = m_dir.path() + "/tree";
    VOLMAR_CHECK(MakeSmallTree(m_tree));
    m_export = m_dir.path() + "/tree.json";
    QCOMPARE(Report({"--tree", m_tree, "--export", m_export}).Code, 0);
}

void TestSavedScanSources::producerFormsCount_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("branchA");
    // One tree in every producer's form: /r holds top (2 bytes) and a; a
    // holds f1 (6 bytes) and b; b holds f2 (10000 bytes on 3 blocks of
    // 4096). Each directory takes 4096 bytes on disk. What all forms must
    // give, as a live scan of the tree gives it:
    const QString root = "1 2 8192 | 2 3 10008 28672";
    const QString branchA = "1 6 8192 | 1 2 10006 20480";
    QTest::newRow("ncdu 1.x, own sizes")
        << NcduHead + "[{\"name\":\"/r\",\"asize\":4096,\"dsize\":4096,\"dev\":5},\n"
                      "{\"name\":\"top\",\"asize\":2,\"dsize\":4096},\n"
                      "[{\"name\":\"a\",\"asize\":4096,\"dsize\":4096},\n"
                      "[{\"name\":\"b\",\"asize\":4096,\"dsize\":4096},\n"
                      "{\"name\":\"f2\",\"asize\":10000,\"dsize\":12288}],\n"
                      "{\"name\":\"f1\",\"asize\":6,\"dsize\":4096}]]]\n"
        << root << branchA;
    QTest::newRow("ncdu 2 -e, extras")
        << QByteArray("[1,2,{\"progname\":\"ncdu\",\"progver\":\"2.3\",\"timestamp\":1},\n"
                      "[{\"name\":\"/r\",\"asize\":4096,\"dsize\":4096,\"dev\":5,\"uid\":0,\"gid\":0,\"mode\":16877,"
                      "\"mtime\":1},\n"
                      "{\"name\":\"top\",\"asize\":2,\"dsize\":4096,\"ino\":9,\"uid\":0,\"gid\":0,\"mode\":33188,"
                      "\"mtime\":1,\"ext\":{\"x\":[1,2]}},\n"
                      "[{\"name\":\"a\",\"asize\":4096,\"dsize\":4096,\"mode\":16877},\n"
                      "{\"name\":\"f1\",\"asize\":6,\"dsize\":4096,\"mode\":33188},\n"
                      "{\"name\":\"skipped\",\"excluded\":\"pattern\"},\n"
                      "[{\"name\":\"other\",\"excluded\":\"otherfs\"}],\n"
                      "[{\"name\":\"b\",\"asize\":4096,\"dsize\":4096},\n"
                      "{\"name\":\"f2\",\"asize\":10000,\"dsize\":12288}]]]]\n")
        << root << branchA;
    QTest::newRow("gdu before 5.37, directories without sizes")
        << QByteArray("[1,2,{\"progname\":\"gdu\",\"progver\":\"5.22.0-1+b1\",\"timestamp\":1},\n"
                      "[{\"name\":\"/r\",\"mtime\":1},\n"
                      "[{\"name\":\"a\",\"mtime\":1},\n"
                      "{\"name\":\"f1\",\"asize\":6,\"dsize\":4096,\"mtime\":1},\n"
                      "[{\"name\":\"b\",\"mtime\":1},\n"
                      "{\"name\":\"f2\",\"asize\":10000,\"dsize\":12288,\"mtime\":1}]],\n"
                      "{\"name\":\"top\",\"asize\":2,\"dsize\":4096,\"mtime\":1}]]\n")
        << root << branchA;
    QTest::newRow("gdu 5.37, branch totals")
        << QByteArray("[1,2,{\"progname\":\"gdu\",\"progver\":\"v5.37.0\",\"timestamp\":1},\n"
                      "[{\"name\":\"/r\",\"asize\":22296,\"dsize\":32768,\"items\":6,\"mtime\":1},\n"
                      "[{\"name\":\"a\",\"asize\":18198,\"dsize\":24576,\"items\":4,\"mtime\":1},\n"
                      "{\"name\":\"f1\",\"asize\":6,\"dsize\":4096,\"mtime\":1},\n"
                      "[{\"name\":\"b\",\"asize\":14096,\"dsize\":16384,\"items\":2,\"mtime\":1},\n"
                      "{\"name\":\"f2\",\"asize\":10000,\"dsize\":12288,\"mtime\":1}]],\n"
                      "{\"name\":\"top\",\"asize\":2,\"dsize\":4096,\"mtime\":1}]]\n")
        << root << branchA;
    QTest::newRow("branch totals by items, any version")
        << QByteArray("[1,2,{\"progname\":\"gdu\",\"progver\":\"5.40.1\",\"timestamp\":1},\n"
                      "[{\"name\":\"/r\",\"asize\":22296,\"dsize\":32768,\"items\":6},\n"
                      "[{\"name\":\"a\",\"asize\":18198,\"dsize\":24576,\"items\":4},\n"
                      "[{\"name\":\"b\",\"asize\":14096,\"dsize\":16384,\"items\":2},\n"
                      "{\"name\":\"f2\",\"asize\":10000,\"dsize\":12288}],\n"
                      "{\"name\":\"f1\",\"asize\":6,\"dsize\":4096}],\n"
                      "{\"name\":\"top\",\"asize\":2,\"dsize\":4096}]]\n")
        << root << branchA;
    // gdu cut a off: its figures stand for itself and three entries (f1, b
    // and f2 in the tree above); they count once, as files of a.
    QTest::newRow("gdu directory cut off at a depth")
        << QByteArray("[1,2,{\"progname\":\"gdu\",\"progver\":\"5.37.0\",\"timestamp\":1},\n"
                      "[{\"name\":\"/r\",\"asize\":22296,\"dsize\":32768,\"items\":6},\n"
                      "[{\"name\":\"a\",\"asize\":18198,\"dsize\":24576,\"items\":4}],\n"
                      "{\"name\":\"top\",\"asize\":2,\"dsize\":4096}]]\n")
        << "1 2 4096 | 1 4 18200 28672" << "3 18198 24576 | 0 3 18198 24576";
    QTest::newRow("volmar-report, cluster size")
        << QByteArray("[1,2,{\"progname\":\"volmar-report\",\"progver\":\"1.00\",\"timestamp\":1,"
                      "\"volmar_cluster_size\":4096},\n"
                      "[{\"name\":\"/r\",\"asize\":4096,\"dsize\":4096,\"dev\":5,\"ino\":1},\n"
                      "{\"name\":\"top\",\"asize\":2,\"dsize\":4096,\"ino\":2},\n"
                      "[{\"name\":\"a\",\"asize\":4096,\"dsize\":4096,\"ino\":3},\n"
                      "{\"name\":\"f1\",\"asize\":6,\"dsize\":4096,\"ino\":4},\n"
                      "[{\"name\":\"b\",\"asize\":4096,\"dsize\":4096,\"ino\":5},\n"
                      "{\"name\":\"f2\",\"asize\":10000,\"dsize\":0,\"ino\":6}]]]]\n")
        << root << branchA;
    QTest::newRow("minus zero is zero")
        << NcduHead + "[{\"name\":\"/r\",\"asize\":4096,\"dsize\":4096},\n"
                      "{\"name\":\"z\",\"asize\":-0,\"dsize\":-0},\n"
                      "[{\"name\":\"a\",\"asize\":4096,\"dsize\":4096}]]]\n"
        << "1 0 4096 | 1 1 0 4096" << "0 0 0 | 0 0 0 0";
}

void TestSavedScanSources::producerFormsCount()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, root);
    QFETCH(QString, branchA);
    const QString file = m_dir.path() + "/form.json";
    QVERIFY(WriteFile(file, content));
    const ProgramRun whole = Report({"--tree", file, "--figures"});
    QVERIFY2(whole.Code == 0, whole.Err.constData());
    QCOMPARE(Figures(whole.Out), root);
    // The selection pass reads the branch again: the same rules.
    const ProgramRun selected = Report({"--tree", file, "--figures", "--select", "a"});
    QVERIFY2(selected.Code == 0, selected.Err.constData());
    QCOMPARE(Figures(selected.Out), branchA);
    // The compare sums the same bytes and files.
    const ProgramRun compared = Report({"--compare", file, file});
    QCOMPARE(compared.Code, 0);
    const QStringList total = root.split(" | ").last().split(' ');
    QVERIFY2(compared.Out.contains(("Gesamt: " + FormatDots(total[2]) + " Bytes vorher").toUtf8()),
             compared.Out.constData());
}

void TestSavedScanSources::realProducersReadAsTheLiveScan()
{
    struct Producer {
        QString Name;
        QStringList Command;
        bool DirectoryOrder; // lists entries in the order the directory gives
    };
    QList<Producer> producers;
    if (!QStandardPaths::findExecutable("ncdu").isEmpty()) {
        producers.append({"ncdu -o", {"ncdu", "-0", "-x", "-o", "FILE", m_tree}, true});
        producers.append({"ncdu -e -o", {"ncdu", "-0", "-x", "-e", "-o", "FILE", m_tree}, true});
    }
    // gdu writes entries in an order of its own: the figures agree.
    if (!QStandardPaths::findExecutable("gdu").isEmpty())
        producers.append({"gdu -o", {"gdu", "-n", "-p", "-o", "FILE", m_tree}, false});
    if (producers.isEmpty())
        QSKIP("neither ncdu nor gdu is installed (scripts/test.sh installs them)");
    for (const Producer& producer : producers) {
        const QString file = m_dir.path() + "/real.json";
        QStringList args = producer.Command.mid(1);
        args[args.indexOf("FILE")] = file;
        QVERIFY2(RunProgram(producer.Command.front(), args).Code == 0, qPrintable(producer.Name));
        for (const QStringList& options : {QStringList{"--depth", "100"}, QStringList{"--figures", "--select", "a"}}) {
            if (!producer.DirectoryOrder && !options.contains("--figures"))
                continue;
            const ProgramRun live = Report(QStringList{"--tree", m_tree} + options);
            const ProgramRun saved = Report(QStringList{"--tree", file} + options);
            const QString what = producer.Name + " " + options.join(' ') + ":\n" + QString::fromUtf8(saved.Out + saved.Err);
            QVERIFY2(saved.Code == 0 && live.Code == 0, qPrintable(what));
            // The bytes on disk are the producers' record of the blocks;
            // where they are those the sizes round up to, all agrees.
            QVERIFY2(WithoutUsage(saved.Out) == WithoutUsage(live.Out), qPrintable(what));
            if (BlocksAsCounted(m_tree))
                QVERIFY2(saved.Out == live.Out, qPrintable(what));
        }
        const ProgramRun figures = Report({"--tree", file, "--figures"});
        QVERIFY2(figures.Out == Report({"--tree", m_tree, "--figures"}).Out || !BlocksAsCounted(m_tree), qPrintable(producer.Name));
    }
}

void TestSavedScanSources::markedReadErrorIsNamedAsMarked()
{
    const QString file = m_dir.path() + "/marked.json";
    QVERIFY(WriteFile(file, NcduHead + "[{\"name\":\"/r\"},\n"
                                       "[{\"name\":\"bad\",\"asize\":4096,\"dsize\":4096,\"read_error\":true},\n"
                                       "{\"name\":\"x\",\"asize\":5,\"dsize\":4096}]]]\n"));
    const QString line = "volmar-report: \"/r/bad\" ist im gespeicherten Scan als nicht vollständig gelesen vermerkt";
    for (const QStringList& args : {QStringList{"--tree", file, "--figures"}, QStringList{"--tree", file, "--figures", "--select", "bad"}}) {
        const ProgramRun run = Report(args);
        QCOMPARE(run.Code, 1);
        QCOMPARE(QString::fromUtf8(run.Err).trimmed(), line);
        // What the file holds of it counts.
        QVERIFY2(run.Out.contains("Dateien gesamt: 1\n"), run.Out.constData());
    }
    // A picture compared with it, and one of it, name it alike and say by
    // their status that a side is not whole.
    const QString page = m_dir.path() + "/marked.html";
    for (const QStringList& args : {QStringList{"--treemap", page, m_tree, "--compare", file},
                                    QStringList{"--treemap", page, file, "--compare", m_export}}) {
        const ProgramRun run = Report(args);
        QCOMPARE(run.Code, 1);
        QCOMPARE(QString::fromUtf8(run.Err).trimmed(), line);
        QVERIFY(QFileInfo(page).size() > 0);
    }
}

void TestSavedScanSources::streamsAreRead_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("standard input") << "\"$R\" --figures --tree - < \"$1\"";
    QTest::newRow("pipe") << "cat \"$1\" | \"$R\" --figures --tree -";
    QTest::newRow("process substitution") << "\"$R\" --figures --tree <(cat \"$1\")";
    QTest::newRow("FIFO, writer later")
        << "mkfifo \"$1.fifo\" && { (sleep 0.3; cat \"$1\" > \"$1.fifo\") & \"$R\" --figures --tree \"$1.fifo\"; }; "
           "s=$?; rm -f \"$1.fifo\"; exit $s";
    QTest::newRow("gzip file") << "gzip -c \"$1\" > \"$1.gz\" && \"$R\" --figures --tree \"$1.gz\"";
    QTest::newRow("zstd file") << "zstd -q -c \"$1\" > \"$1.zst\" && \"$R\" --figures --tree \"$1.zst\"";
    QTest::newRow("gzip on standard input") << "gzip -c \"$1\" | \"$R\" --figures --tree -";
    QTest::newRow("zstd by process substitution") << "\"$R\" --figures --tree <(zstd -q -c \"$1\")";
    QTest::newRow("gzip, several members") << "{ head -c 100 \"$1\" | gzip -c; tail -c +101 \"$1\" | gzip -c; } "
                                              "| \"$R\" --figures --tree -";
    QTest::newRow("gzip, magic bytes in two writes")
        << "{ gzip -c \"$1\" | head -c 1; sleep 0.2; gzip -c \"$1\" | tail -c +2; } | \"$R\" --figures --tree -";
    QTest::newRow("TMPDIR gone") << "cat \"$1\" | TMPDIR=/nonexistent/volmar \"$R\" --figures --tree -";
    QTest::newRow("branch of a stream") << "gzip -c \"$1\" | \"$R\" --figures --tree - --select a/b && \"$R\" --figures --tree \"$1\" --select a/b";
}

void TestSavedScanSources::streamsAreRead()
{
    QFETCH(QString, line);
    if (QStandardPaths::findExecutable("zstd").isEmpty() && line.contains("zstd"))
        QSKIP("zstd is not installed");
    const ProgramRun live = Report({"--tree", m_tree, "--figures"});
    QVERIFY(live.Out.contains("Dateien gesamt: 4\n"));
    const ProgramRun run = Shell(line, {m_export});
    QVERIFY2(run.Code == 0, run.Err.constData());
    QVERIFY2(run.Out.contains("Dateien gesamt: "), run.Out.constData());
    if (line.contains(" --select a/b")) {
        // The branch, read from the copy of the stream, then from the file.
        QCOMPARE(run.Out.left(run.Out.size() / 2), run.Out.mid(run.Out.size() / 2));
        QCOMPARE(run.Out.left(run.Out.size() / 2), Report({"--tree", m_tree, "--figures", "--select", "a/b"}).Out);
        return;
    }
    QCOMPARE(run.Out, live.Out);
}

void TestSavedScanSources::standardInputStandsOnce()
{
    const ProgramRun twice = Shell("\"$R\" --compare - - < \"$1\"", {m_export});
    QCOMPARE(twice.Code, 2);
    QCOMPARE(twice.Out, QByteArray());
    QCOMPARE(QString::fromUtf8(twice.Err),
             QString("volmar-report: \"-\" (die Standardeingabe) darf bei --compare nur einmal stehen\n"));
    const ProgramRun picture = Shell("cat \"$1\" | \"$R\" --treemap \"$2\" - --compare -",
                                     {m_export, m_dir.path() + "/twice.html"});
    QCOMPARE(picture.Code, 2);
    QCOMPARE(QString::fromUtf8(picture.Err), QString::fromUtf8(twice.Err));
    QVERIFY(!QFileInfo::exists(m_dir.path() + "/twice.html"));
    // Each side on its own: standard input on one, a process substitution
    // of a compressed copy on the other.
    const ProgramRun sides = Shell("\"$R\" --compare - <(gzip -c \"$1\") < \"$1\"", {m_export});
    QVERIFY2(sides.Code == 0, sides.Err.constData());
    QVERIFY2(sides.Out.contains("\nKeine Änderung.\n"), sides.Out.constData());
    QVERIFY(sides.Out.startsWith("Vergleich von \"Standardeingabe\""));
    const ProgramRun both = Shell("\"$R\" --compare <(cat \"$1\") <(gzip -c \"$1\")", {m_export});
    QVERIFY2(both.Code == 0, both.Err.constData());
    QVERIFY(both.Out.contains("\nKeine Änderung.\n"));
}

void TestSavedScanSources::endlessInputIsRefusedAtOnce()
{
    // Judged as it streams: refused at its first byte, not read to an end
    // that never comes (the time limit of the run would end the test).
    const QString refused = "volmar-report: gespeicherter Scan \"Standardeingabe\", Byte 0: kein gespeicherter Scan";
    const ProgramRun zero = Shell("\"$R\" --tree - < /dev/zero");
    QCOMPARE(zero.Code, 2);
    QVERIFY2(QString::fromUtf8(zero.Err).startsWith(refused), zero.Err.constData());
    const ProgramRun zeroPipe = Shell("cat /dev/zero | \"$R\" --figures --tree -; echo \"status ${PIPESTATUS[1]}\"");
    QVERIFY2(zeroPipe.Out.contains("status 2"), zeroPipe.Out.constData());
    // A head that is right, then no end: refused where the garbage begins.
    const ProgramRun endless =
        Shell("{ printf '[1,2,{},[{\"name\":\"/r\"},{\"name\":\"f\"}'; cat /dev/zero; } | \"$R\" --figures --tree -");
    QCOMPARE(endless.Code, 2);
    QVERIFY2(endless.Err.contains("Byte 35: \",\" oder \"]\" erwartet"), endless.Err.constData());
    // Endless runs of what a scan may hold a little of: white space, the
    // digits of a number, those of a value the reader passes over.
    const QList<QPair<QString, QString>> runs = {
        {"printf '[1,2,{},[{\"name\":\"/r\"},'; yes ' ' | tr -d '\\n'", "Byte 23: mehr als 1.048.576 Bytes Leerraum"},
        {"printf '[1,2,{},[{\"name\":\"/r\"},{\"name\":\"a\",\"asize\":'; yes 1 | tr -d '\\n'",
         "Byte 43: Zahl außerhalb des Bereichs für \"asize\""},
        {"printf '[1,2,{},[{\"name\":\"/r\"},{\"name\":\"a\",\"x\":'; yes 1 | tr -d '\\n'",
         "Byte 39: Zahl mit mehr als 4.096 Ziffern"},
    };
    for (const auto& [producer, message] : runs) {
        const ProgramRun run = Shell("{ " + producer + "; } | \"$R\" --figures --tree -");
        QCOMPARE(run.Code, 2);
        QVERIFY2(QString::fromUtf8(run.Err).contains(message), run.Err.constData());
    }
}

void TestSavedScanSources::fullCopyFolderStopsTheRead()
{
    if (::geteuid() != 0)
        QSKIP("needs root to mount a small tmpfs");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString small = dir.path() + "/small";
    VOLMAR_CHECK(MakeDir(small));
    if (RunProgram(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=64k", "none", small}).Code != 0)
        QSKIP("cannot mount a tmpfs here");
    // A scan of 20.000 files, far more than the folder of the copy takes.
    QByteArray scan = NcduHead + "[{\"name\":\"/r\"}";
    for (int i = 0; i < 20'000; ++i)
        scan += ",\n{\"name\":\"file" + QByteArray::number(i) + "\",\"asize\":1,\"dsize\":4096}";
    scan += "]]\n";
    const QString file = dir.path() + "/many.json";
    QVERIFY(WriteFile(file, scan));
    const ProgramRun run = Shell("cat \"$1\" | TMPDIR=\"$2\" \"$R\" --figures --tree -", {file, small});
    RunProgram(QStringLiteral("umount"), {small});
    QCOMPARE(run.Code, 2);
    QCOMPARE(run.Out, QByteArray());
    const QString err = QString::fromUtf8(run.Err);
    QVERIFY2(err.contains("Zwischenkopie in \"" + small + "\" nicht geschrieben: ") && err.count('\n') == 1,
             qPrintable(err));
    // Read in place, the file needs no copy.
    QVERIFY(Shell("TMPDIR=/nonexistent \"$R\" --figures --tree \"$1\"", {file}).Out.contains("Dateien gesamt: 20.000\n"));
}

void TestSavedScanSources::badHeadsAndDataAreNamed_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("message");
    QTest::newRow("gzip cut short") << "gzip -c \"$1\" | head -c 60 > \"$1.cut.gz\"; \"$R\" --tree \"$1.cut.gz\""
                                    << "gzip-Daten enden vorzeitig";
    QTest::newRow("gzip damaged")
        << "{ gzip -c \"$1\" | head -c 30; head -c 200 /dev/zero; } > \"$1.bad.gz\"; \"$R\" --tree \"$1.bad.gz\""
        << "gzip-Daten beschädigt";
    QTest::newRow("zstd cut short") << "zstd -q -c \"$1\" | head -c 60 | \"$R\" --tree -" << "zstd-Daten enden vorzeitig";
    QTest::newRow("gzip of something else") << "printf 'hello' | gzip -c > \"$1.txt.gz\"; \"$R\" --tree \"$1.txt.gz\""
                                            << "Byte 0: mit gzip gepackt, entpackt aber kein gespeicherter Scan";
    QTest::newRow("xz") << "printf '\\xfd7zXZ\\0\\0\\0' | \"$R\" --tree -" << "Byte 0: mit xz komprimiert";
    QTest::newRow("ncdu binary") << "printf '\\xbfncduEX1' | \"$R\" --tree -" << "Byte 0: ncdus Binärformat (ncdu -O)";
    QTest::newRow("BOM") << "{ printf '\\xef\\xbb\\xbf'; cat \"$1\"; } | \"$R\" --tree -" << "Byte 0: UTF-8-Kennung (BOM)";
    QTest::newRow("JSON object") << "printf ' {\"a\":1}' > \"$1.obj\"; \"$R\" --tree \"$1.obj\""
                                 << "Byte 1: ein JSON-Objekt, kein gespeicherter Scan";
}

void TestSavedScanSources::badHeadsAndDataAreNamed()
{
    QFETCH(QString, line);
    QFETCH(QString, message);
    if (QStandardPaths::findExecutable("zstd").isEmpty() && line.contains("zstd"))
        QSKIP("zstd is not installed");
    const ProgramRun run = Shell(line, {m_export});
    QCOMPARE(run.Code, 2);
    QCOMPARE(run.Out, QByteArray());
    const QString err = QString::fromUtf8(run.Err);
    QVERIFY2(err.startsWith("volmar-report: gespeicherter Scan \"") && err.contains(message), qPrintable(err));
    QCOMPARE(err.count('\n'), 1);
}

VOLMAR_TEST_MAIN(TestSavedScanSources)
#include "test_saved_scan_sources.moc"
