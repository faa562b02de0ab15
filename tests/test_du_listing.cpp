// The du-like listing of the real volmar-report program against du itself:
// a table of trees (sparse files, hard links, excluded names, sizes at the
// edges of the units) and options, each listed by both programs, every
// line's size compared. Where du has no such option (the order, the file
// counts, a saved scan) the lines are compared with the expected ones. And
// the manual page's table for users of du, ncdu and gdu is the one --help
// prints.
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "base/system_error.h"
#include "tests/test_main.h"
#include "tests/test_support.h"
#include "tests/tree_test_support.h"

using namespace volmar::testing;

namespace {

ProgramRun Report(const QStringList& args)
{
    return RunProgram(QStringLiteral(VOLMAR_REPORT_PROGRAM), args, QString(), 60000);
}

// Lines of a listing: ours are "SIZE\tFILES\tPATH", du's "SIZE\tPATH".
struct Line {
    QString Size;
    QString Files;
    QByteArray Path;
};

QList<Line> Lines(const QByteArray& out, bool withFiles, char end = '\n')
{
    QList<Line> lines;
    for (const QByteArray& text : out.split(end)) {
        if (text.isEmpty())
            continue;
        const QList<QByteArray> fields = text.split('\t');
        Line line;
        line.Size = QString::fromLatin1(fields.value(0));
        line.Files = withFiles ? QString::fromLatin1(fields.value(1)) : QString();
        line.Path = text.mid(fields.value(0).size() + 1 + (withFiles ? fields.value(1).size() + 1 : 0));
        lines << line;
    }
    return lines;
}

QMap<QByteArray, QString> SizeByPath(const QList<Line>& lines)
{
    QMap<QByteArray, QString> sizes;
    for (const Line& line : lines)
        sizes.insert(line.Path, line.Size);
    return sizes;
}

// Writes `size` bytes of data, so that the file takes blocks on the disk.
void WriteData(const QString& path, qsizetype size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(QByteArray(size, 'x')), size);
}

void HardLink(const QString& from, const QString& to)
{
    QCOMPARE(::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
}

}  // namespace

class TestDuListing : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sameAsDu_data();
    void sameAsDu();
    void orderAndFileCounts_data();
    void orderAndFileCounts();
    void savedScanListsAsTheTree_data();
    void savedScanListsAsTheTree();
    void ncduSavedScanListsAsDu_data();
    void ncduSavedScanListsAsDu();
    void unreadableDirectoryIsNamed();
    void manualTableIsTheHelpTable();

private:
    QString m_root; // the trees below, by name
    QTemporaryDir m_dir;
};

void TestDuListing::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_root = QDir(m_dir.path()).canonicalPath();
    const QString p = m_root + "/plain";
    VOLMAR_CHECK(MakeDir(p + "/a/b/c/d"));
    VOLMAR_CHECK(MakeDir(p + "/e"));
    VOLMAR_CHECK(WriteData(p + "/top", 5000));
    VOLMAR_CHECK(WriteData(p + "/a/one", 100));
    VOLMAR_CHECK(WriteData(p + "/a/b/two", 20000));
    VOLMAR_CHECK(WriteData(p + "/a/b/c/three", 3));
    VOLMAR_CHECK(WriteData(p + "/a/b/c/d/four", 70000));
    VOLMAR_CHECK(WriteData(p + "/e/five", 1));
    QVERIFY(QFile::link(QStringLiteral("a/one"), p + "/link"));

    // Sparse: 100 MiB that take no block, and one written block in a hole.
    const QString s = m_root + "/sparse";
    VOLMAR_CHECK(MakeDir(s + "/holes"));
    VOLMAR_CHECK(MakeFile(s + "/holes/big", 100 * 1024 * 1024));
    VOLMAR_CHECK(MakeFile(s + "/holes/half", 1024 * 1024));
    {
        QFile half(s + "/holes/half");
        QVERIFY(half.open(QIODevice::ReadWrite));
        QVERIFY(half.seek(512 * 1024));
        QCOMPARE(half.write(QByteArray(4096, 'y')), 4096);
    }
    VOLMAR_CHECK(WriteData(s + "/full", 12345));

    // Hard links: one file under three names in three directories, one
    // under two names in one directory.
    const QString l = m_root + "/links";
    VOLMAR_CHECK(MakeDir(l + "/x"));
    VOLMAR_CHECK(MakeDir(l + "/y/z"));
    VOLMAR_CHECK(WriteData(l + "/x/shared", 40000));
    VOLMAR_CHECK(HardLink(l + "/x/shared", l + "/y/shared"));
    VOLMAR_CHECK(HardLink(l + "/x/shared", l + "/y/z/shared"));
    VOLMAR_CHECK(WriteData(l + "/y/pair", 9000));
    VOLMAR_CHECK(HardLink(l + "/y/pair", l + "/y/pair2"));
    VOLMAR_CHECK(WriteData(l + "/single", 700));

    // Names to exclude.
    const QString n = m_root + "/names";
    VOLMAR_CHECK(MakeDir(n + "/logs/old"));
    VOLMAR_CHECK(MakeDir(n + "/src/b"));
    VOLMAR_CHECK(WriteData(n + "/logs/a.log", 3000));
    VOLMAR_CHECK(WriteData(n + "/logs/old/b.log", 6000));
    VOLMAR_CHECK(WriteData(n + "/logs/keep", 100));
    VOLMAR_CHECK(WriteData(n + "/src/main.c", 9000));
    VOLMAR_CHECK(WriteData(n + "/src/b/y", 10));
    VOLMAR_CHECK(WriteData(n + "/.hidden", 2000));
    QVERIFY(WriteFile(m_root + "/patterns", "*.log  \n\n   \nsrc/b\n"));

    // Sizes at the edges of du's units, as stored (sparse).
    const QString z = m_root + "/sizes";
    VOLMAR_CHECK(MakeDir(z));
    for (const qint64 size : {qint64(0), qint64(1), qint64(999), qint64(1000), qint64(1023), qint64(1024),
                              qint64(1025), qint64(9999), qint64(10239), qint64(10240), qint64(10241),
                              qint64(999999), qint64(1048575), qint64(1048576), qint64(10238976),
                              qint64(1000000000000), qint64(1099511627776)})
        VOLMAR_CHECK(MakeFile(z + "/f" + QString::number(size), size));
}

void TestDuListing::sameAsDu_data()
{
    // The same options go to both programs.
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("plain") << "plain" << QStringList{};
    QTest::newRow("plain, every file") << "plain" << QStringList{"-a"};
    QTest::newRow("plain, -x") << "plain" << QStringList{"-x", "-a"};
    QTest::newRow("depth 0") << "plain" << QStringList{"-d", "0"};
    QTest::newRow("depth 1") << "plain" << QStringList{"--max-depth=1", "-a"};
    QTest::newRow("depth 3") << "plain" << QStringList{"-d", "3", "-a"};
    QTest::newRow("summarize") << "plain" << QStringList{"-s"};
    QTest::newRow("threshold at least") << "plain" << QStringList{"-a", "-t", "8K"};
    QTest::newRow("threshold at most") << "plain" << QStringList{"-a", "-t", "-8K"};
    QTest::newRow("threshold in bytes") << "plain" << QStringList{"-a", "-b", "--threshold=-100"};
    QTest::newRow("threshold of 1000s") << "plain" << QStringList{"-a", "-b", "-t", "5KB"};
    QTest::newRow("sparse") << "sparse" << QStringList{"-a"};
    QTest::newRow("sparse, apparent") << "sparse" << QStringList{"-a", "--apparent-size"};
    QTest::newRow("sparse, bytes") << "sparse" << QStringList{"-a", "-b"};
    QTest::newRow("sparse, human") << "sparse" << QStringList{"-a", "-h"};
    QTest::newRow("hard links once") << "links" << QStringList{"-a"};
    QTest::newRow("hard links once, bytes") << "links" << QStringList{"-b"};
    QTest::newRow("hard links at every name") << "links" << QStringList{"-a", "-l"};
    QTest::newRow("excluded by name") << "names" << QStringList{"-a", "--exclude=*.log"};
    QTest::newRow("excluded across /") << "names" << QStringList{"-a", "--exclude=b*y"};
    QTest::newRow("excluded by a tail") << "names" << QStringList{"-a", "--exclude", "logs/old"};
    QTest::newRow("excluded dot files") << "names" << QStringList{"-a", "--exclude=.*"};
    QTest::newRow("excluded from a file") << "names" << QStringList{"-a", "-X", m_root + "/patterns"};
    QTest::newRow("the target excluded") << "names" << QStringList{"--exclude=names"};
    QTest::newRow("human at the edges") << "sizes" << QStringList{"-a", "--apparent-size", "-h"};
    QTest::newRow("si at the edges") << "sizes" << QStringList{"-a", "--apparent-size", "--si"};
    QTest::newRow("kibibytes at the edges") << "sizes" << QStringList{"-a", "--apparent-size"};
    QTest::newRow("the last of -h and -b") << "sizes" << QStringList{"-a", "-h", "-b"};
    QTest::newRow("NUL lines") << "names" << QStringList{"-a", "-0", "-h"};
}

void TestDuListing::sameAsDu()
{
    QFETCH(QString, tree);
    QFETCH(QStringList, options);
    const QString path = m_root + "/" + tree;
    const char end = options.contains(QStringLiteral("-0")) ? '\0' : '\n';
    const ProgramRun du = RunProgram(QStringLiteral("du"), options + QStringList{path});
    QCOMPARE(du.Code, 0);
    const ProgramRun ours = Report(options + QStringList{path});
    QCOMPARE(QString::fromUtf8(ours.Err), QString());
    QCOMPARE(ours.Code, 0);
    if (end == '\0')
        QVERIFY(!ours.Out.contains('\n'));
    const QList<Line> lines = Lines(ours.Out, true, end);
    QCOMPARE(SizeByPath(lines), SizeByPath(Lines(du.Out, false, end)));
    // Biggest first, by the bytes behind the numbers.
    const QList<Line> bytes = Lines(Report(options + QStringList{"-b", path}).Out, true, end);
    for (qsizetype i = 1; i < bytes.size(); ++i)
        QVERIFY(bytes[i - 1].Size.toLongLong() >= bytes[i].Size.toLongLong());
}

void TestDuListing::orderAndFileCounts_data()
{
    // The files column and the order, which du has not: the expected
    // paths in their order with their numbers of files.
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("expected"); // "FILES PATH" below the tree
    QTest::newRow("by name") << "plain" << QStringList{"--sort=name"}
                             << QStringList{"7 .", "4 a", "3 a/b", "2 a/b/c", "1 a/b/c/d", "1 e"};
    QTest::newRow("by files, every file to depth 1") << "plain" << QStringList{"--sort", "files", "-a", "-d", "1"}
                                                     << QStringList{"7 .", "4 a", "1 top", "1 e", "1 link"};
    // Which name of a hard link counts goes by the order the file system
    // lists them in; the total does not.
    QTest::newRow("hard links counted once") << "links" << QStringList{"-s"} << QStringList{"3 ."};
    QTest::newRow("hard links at every name") << "links" << QStringList{"-s", "-l"} << QStringList{"6 ."};
    QTest::newRow("excluded names count nothing") << "names" << QStringList{"--sort=name", "--exclude=*.log"}
                                                  << QStringList{"4 .", "1 logs", "0 logs/old", "2 src", "1 src/b"};
}

void TestDuListing::orderAndFileCounts()
{
    QFETCH(QString, tree);
    QFETCH(QStringList, options);
    QFETCH(QStringList, expected);
    const QString path = m_root + "/" + tree;
    const ProgramRun run = Report(options + QStringList{path});
    QCOMPARE(run.Code, 0);
    QStringList got;
    for (const Line& line : Lines(run.Out, true)) {
        const QByteArray below = line.Path == path.toUtf8() ? QByteArray(".") : line.Path.mid(path.size() + 1);
        got << line.Files + " " + QString::fromUtf8(below);
    }
    // By files, equal counts go by size: the two lines of one file each
    // are ordered by what du says they take.
    if (options.contains(QStringLiteral("files"))) {
        QCOMPARE(got.mid(0, 2), expected.mid(0, 2));
        QCOMPARE(QSet<QString>(got.begin(), got.end()), QSet<QString>(expected.begin(), expected.end()));
        const QList<Line> lines = Lines(Report(options + QStringList{"-b", path}).Out, true);
        for (qsizetype i = 3; i < lines.size(); ++i)
            QVERIFY(lines[i - 1].Size.toLongLong() >= lines[i].Size.toLongLong());
        return;
    }
    QCOMPARE(got, expected);
}

void TestDuListing::savedScanListsAsTheTree_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("disk usage") << "plain" << QStringList{"-a"};
    QTest::newRow("apparent sizes") << "sparse" << QStringList{"-a", "-b"};
    QTest::newRow("sparse blocks") << "sparse" << QStringList{"-a", "-h"};
    QTest::newRow("hard links once") << "links" << QStringList{"-a"};
    QTest::newRow("hard links at every name") << "links" << QStringList{"-a", "-l", "-b"};
    QTest::newRow("excluded, by depth") << "names" << QStringList{"--exclude=*.log", "-d", "1", "--sort=name"};
}

void TestDuListing::savedScanListsAsTheTree()
{
    // A saved scan lists the lines the tree listed when it was saved: its
    // blocks, its sizes and its hard links are in the file.
    QFETCH(QString, tree);
    QFETCH(QStringList, options);
    const QString path = m_root + "/" + tree;
    const QString file = m_dir.path() + "/" + tree + ".json";
    QCOMPARE(Report({"-o", file, path}).Code, 0);
    const ProgramRun live = Report(options + QStringList{path});
    const ProgramRun saved = Report(options + QStringList{"-f", file});
    QCOMPARE(saved.Code, 0);
    QCOMPARE(QString::fromUtf8(saved.Err), QString());
    QCOMPARE(QString::fromUtf8(saved.Out), QString::fromUtf8(live.Out));
    // Read from standard input alike.
    QProcess process;
    process.setStandardInputFile(file);
    process.start(QStringLiteral(VOLMAR_REPORT_PROGRAM), options + QStringList{"--input-file=-"});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(live.Out));
}

void TestDuListing::ncduSavedScanListsAsDu_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("sparse") << "sparse" << QStringList{"-a"};
    QTest::newRow("hard links") << "links" << QStringList{"-a"};
    QTest::newRow("hard links, apparent") << "links" << QStringList{"--apparent-size", "-h"};
}

void TestDuListing::ncduSavedScanListsAsDu()
{
    // ncdu records blocks, inodes and link counts: its file lists as du
    // lists the tree.
    if (QStandardPaths::findExecutable(QStringLiteral("ncdu")).isEmpty())
        QSKIP("ncdu is not installed (scripts/test.sh installs it)");
    QFETCH(QString, tree);
    QFETCH(QStringList, options);
    const QString path = m_root + "/" + tree;
    const QString file = m_dir.path() + "/" + tree + ".ncdu.json";
    QCOMPARE(RunProgram(QStringLiteral("ncdu"), {"-0", "-x", "-o", file, path}).Code, 0);
    const ProgramRun du = RunProgram(QStringLiteral("du"), options + QStringList{path});
    const ProgramRun saved = Report(options + QStringList{"-f", file});
    QCOMPARE(QString::fromUtf8(saved.Err), QString());
    QCOMPARE(saved.Code, 0);
    QCOMPARE(SizeByPath(Lines(saved.Out, true)), SizeByPath(Lines(du.Out, false)));
}

void TestDuListing::unreadableDirectoryIsNamed()
{
    // As du: what could be read is listed, the directory is named on
    // standard error, and the exit status says that it is not everything.
    const QStringList command = AsOrdinaryUser(QStringLiteral(VOLMAR_REPORT_PROGRAM));
    if (command.isEmpty())
        QSKIP("setpriv (util-linux) is needed to run the program as an ordinary user");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray closed = QFile::encodeName(dir.path() + "/closed");
    const auto reopen = qScopeGuard([&] { ::chmod(closed.constData(), 0755); });
    VOLMAR_CHECK(MakeClosedTree(dir.path(), 0));
    const ProgramRun run = RunProgram(command.front(), command.mid(1) + QStringList{"-b", "--sort=name", dir.path()});
    QCOMPARE(run.Code, 1);
    QCOMPARE(QString::fromUtf8(run.Err),
             QStringLiteral("volmar-report: \"%1/closed\" ist nicht lesbar: %2\n")
                 .arg(dir.path(), QString::fromStdString(volmar::SystemErrorText(EACCES))));
    const QList<Line> lines = Lines(run.Out, true);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].Files, QStringLiteral("1"));
    QCOMPARE(lines[1].Path, QFile::encodeName(dir.path() + "/closed"));
    QCOMPARE(lines[1].Files, QStringLiteral("0"));
}

void TestDuListing::manualTableIsTheHelpTable()
{
    // The table of the manual page, cell by cell, is the one --help prints.
    QFile page(QStringLiteral(VOLMAR_MAN_PAGE));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString source = QString::fromUtf8(page.readAll());
    const qsizetype start = source.indexOf(QStringLiteral("\n.TS\n"));
    QVERIFY(start > 0);
    const qsizetype stop = source.indexOf(QStringLiteral("\n.TE\n"), start);
    QVERIFY(stop > start);
    QStringList manual;
    bool format = true;
    for (QString row : source.mid(start + 5, stop - start - 5).split(QLatin1Char('\n'))) {
        if (format) { // the options and the format lines, up to the one ending in "."
            format = !row.endsWith(QLatin1Char('.'));
            continue;
        }
        if (row.startsWith(QLatin1Char('_')) || row.startsWith(QLatin1Char('.')))
            continue;
        row.replace(QStringLiteral("\\-"), QStringLiteral("-"));
        QStringList cells = row.split(QLatin1Char('\t'));
        while (!cells.isEmpty() && cells.back().isEmpty())
            cells.removeLast();
        manual << cells.join(QLatin1Char('|'));
    }
    const ProgramRun help = Report({"--help"});
    QCOMPARE(help.Code, 0);
    const QString text = QString::fromUtf8(help.Out);
    const qsizetype heading = text.indexOf(QStringLiteral("Für Nutzer von du, ncdu und gdu"));
    QVERIFY(heading >= 0);
    // The columns of the help's table begin where the words of its heading
    // row begin.
    const QStringList helpLines = text.mid(heading).split(QLatin1Char('\n'));
    QList<qsizetype> columns;
    const QRegularExpression word(QStringLiteral("(?:^|  )(\\S)"));
    for (auto it = word.globalMatch(helpLines.value(1)); it.hasNext();)
        columns << it.next().capturedStart(1);
    QCOMPARE(columns.size(), 4);
    QStringList helped;
    for (qsizetype i = 1; i < helpLines.size() && !helpLines[i].isEmpty(); ++i) {
        QStringList cells;
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const qsizetype width = c + 1 < columns.size() ? columns[c + 1] - columns[c] : -1;
            cells << helpLines[i].mid(columns[c], width).trimmed();
        }
        while (!cells.isEmpty() && cells.back().isEmpty())
            cells.removeLast();
        helped << cells.join(QLatin1Char('|'));
    }
    QCOMPARE(manual, helped);
    QCOMPARE(manual.value(0), QStringLiteral("Kurzform|Langform|wie bei|früher"));
}

VOLMAR_TEST_MAIN(TestDuListing)

#include "test_du_listing.moc"
