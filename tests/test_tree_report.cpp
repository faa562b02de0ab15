// volmar-report --tree: the lines and figures of a directory, a selection,
// what the scan and the selection pass could not read, and the one-line
// errors with exit code 2.
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <functional>
#include <sstream>

#include <QTemporaryDir>
#include <QTest>

#include "base/system_error.h"
#include "report/tree_report.h"
#include "tests/test_main.h"
#include "tests/tree_test_support.h"

using namespace volmar::testing;

namespace {

struct Run {
    int Code = 0;
    QStringList Out;
    QString Err;
};

Run Report(const std::vector<std::string>& args)
{
    std::ostringstream out;
    std::ostringstream err;
    Run run;
    run.Code = volmar::RunTreeReport(args, out, err);
    run.Out = QString::fromStdString(out.str()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.Err = QString::fromStdString(err.str());
    return run;
}

// A fake tree whose directory sub/deep the scan reads with `ScanList` as
// its listing's failure, and every read after the scan (the selection
// pass) with `PassList` and `PassOpen`, as a drive may change between the
// two.
class ChangesAfterTheScan final : public volmar::DirectoryLister {
public:
    int ScanList = 0;
    int PassList = 0;
    int PassOpen = 0;

    ChangesAfterTheScan()
    {
        m_tree.Root.File("a", 10);
        m_tree.Root.Dir("sub").Dir("deep").File("x", 100);
    }
    std::unique_ptr<volmar::DirectoryReader> OpenRoot(const std::string& path, int* error) override
    {
        FakeNode& deep = m_tree.Root.Children.back().Children.back();
        const bool scan = ++m_opens == 1;
        deep.ListError = scan ? ScanList : PassList;
        deep.OpenError = scan ? 0 : PassOpen;
        return m_tree.OpenRoot(path, error);
    }

private:
    FakeLister m_tree;
    int m_opens = 0;
};

}  // namespace

class TestTreeReport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void linesAndFigures();
    void figuresOfASelection();
    void selectionNamesWhatItCouldNotRead_data();
    void selectionNamesWhatItCouldNotRead();
    void errors_data();
    void errors();
    void errorMessages_data();
    void errorMessages();
    void oddNamesKeepOneLineEach();
    void bidiFormattingShowsAsReplacement();

private:
    std::string Root() const { return m_dir.path().toStdString(); }
    QTemporaryDir m_dir; // sub { deep { x (100) } }, .dot { }, a (10), b (0)
};

void TestTreeReport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    VOLMAR_CHECK(MakeDir(m_dir.path() + "/sub/deep"));
    VOLMAR_CHECK(MakeDir(m_dir.path() + "/.dot"));
    VOLMAR_CHECK(MakeFile(m_dir.path() + "/a", 10));
    VOLMAR_CHECK(MakeFile(m_dir.path() + "/b", 0));
    VOLMAR_CHECK(MakeFile(m_dir.path() + "/sub/deep/x", 100));
}

void TestTreeReport::linesAndFigures()
{
    const Run run = Report({Root() + "/", "--depth", "3"});
    QCOMPARE(run.Code, 0);
    QVERIFY(run.Err.isEmpty());
    QCOMPARE(run.Out.size(), 4 + 9);
    QCOMPARE(run.Out.at(0), QStringLiteral(" ") + m_dir.path()); // the trailing "/" is dropped
    // Siblings come in the file system's order; the figures do not depend on it.
    const QStringList tail = run.Out.mid(4);
    QCOMPARE(tail.at(0), QStringLiteral(" AKTUELLES VERZEICHNIS"));
    QCOMPARE(tail.at(1), QStringLiteral("Dateien aktuell: 2"));
    QCOMPARE(tail.at(2), QStringLiteral("Bytes aktuell: 10"));
    QCOMPARE(tail.at(4), QStringLiteral(" ALLE VERZEICHNISSE"));
    QCOMPARE(tail.at(5), QStringLiteral("Anhängende Äste: 3"));
    QCOMPARE(tail.at(6), QStringLiteral("Dateien gesamt: 3"));
    QCOMPARE(tail.at(7), QStringLiteral("Bytes gesamt: 110"));
    QVERIFY(tail.at(3).startsWith(QStringLiteral("Tatsächliche Bytes: ")));
    QVERIFY(tail.at(8).startsWith(QStringLiteral("Tatsächliche Bytes: ")));
    QVERIFY(run.Out.contains(QStringLiteral(" │  └────deep")) || run.Out.contains(QStringLiteral("    └────deep")));

    const Run figures = Report({Root(), "--figures"});
    QCOMPARE(figures.Code, 0);
    QCOMPARE(figures.Out, tail);
}

void TestTreeReport::figuresOfASelection()
{
    const Run run = Report({Root(), "--figures", "--select", "sub/deep"});
    QCOMPARE(run.Code, 0);
    QCOMPARE(run.Out.size(), 9);
    QCOMPARE(run.Out.at(1), QStringLiteral("Dateien aktuell: 1"));
    QCOMPARE(run.Out.at(2), QStringLiteral("Bytes aktuell: 100"));
    QCOMPARE(run.Out.at(5), QStringLiteral("Anhängende Äste: 0"));
    QCOMPARE(run.Out.at(6), QStringLiteral("Dateien gesamt: 1"));
}

void TestTreeReport::selectionNamesWhatItCouldNotRead_data()
{
    // How sub/deep fails in the scan and in the selection pass of sub; the
    // lines on standard error; the files the figures count.
    QTest::addColumn<int>("scanList");
    QTest::addColumn<int>("passList");
    QTest::addColumn<int>("passOpen");
    QTest::addColumn<QString>("err");
    QTest::addColumn<int>("files");
    const QString deep = QStringLiteral("volmar-report: \"/fake/sub/deep\" ");
    const QString eio = QString::fromStdString(volmar::SystemErrorText(EIO));
    const QString eacces = QString::fromStdString(volmar::SystemErrorText(EACCES));
    const QString halfway = deep + "ist nicht vollständig lesbar: " + eio + "\n";
    QTest::newRow("the pass alone") << 0 << EIO << 0 << halfway << 1;
    QTest::newRow("the scan and the pass alike") << EIO << EIO << 0 << halfway << 1;
    QTest::newRow("the scan alone") << EIO << 0 << 0 << halfway << 1;
    QTest::newRow("the pass in other words")
        << EIO << 0 << EACCES << halfway + deep + "ist nicht lesbar: " + eacces + "\n" << 0;
    QTest::newRow("neither") << 0 << 0 << 0 << QString() << 1;
    QTest::newRow("removed after the scan") << 0 << 0 << ENOENT << QString() << 0;
}

void TestTreeReport::selectionNamesWhatItCouldNotRead()
{
    QFETCH(int, scanList);
    QFETCH(int, passList);
    QFETCH(int, passOpen);
    QFETCH(QString, err);
    QFETCH(int, files);
    ChangesAfterTheScan lister;
    lister.ScanList = scanList;
    lister.PassList = passList;
    lister.PassOpen = passOpen;
    volmar::TreeReportOptions options;
    options.Target = "/fake";
    options.FiguresOnly = true;
    options.Select = "sub";
    volmar::ScanRequest request;
    request.RootName = "/fake";
    request.RootReadPath = "/fake";
    std::ostringstream out;
    std::ostringstream errors;
    const int code = volmar::ReportTree(options, request, lister, out, errors);
    // The figures of what was read are printed all the same; each
    // directory not read whole is named once, and the exit status says so.
    QCOMPARE(QString::fromStdString(errors.str()), err);
    QCOMPARE(code, err.isEmpty() ? 0 : 1);
    const QStringList lines = QString::fromStdString(out.str()).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(6), QStringLiteral("Dateien gesamt: %1").arg(files));
    QCOMPARE(lines.value(5), QStringLiteral("Anhängende Äste: 1"));
}

void TestTreeReport::errors_data()
{
    QTest::addColumn<QStringList>("args");
    const QString root = m_dir.path();
    QTest::newRow("no target") << QStringList{};
    QTest::newRow("no such directory") << QStringList{root + "/missing"};
    QTest::newRow("a file") << QStringList{root + "/a"};
    QTest::newRow("depth 0") << QStringList{root, "--depth", "0"};
    QTest::newRow("depth 101") << QStringList{root, "--depth", "101"};
    QTest::newRow("depth not a number") << QStringList{root, "--depth", "5x"};
    QTest::newRow("depth without value") << QStringList{root, "--depth"};
    QTest::newRow("unknown option") << QStringList{root, "--fast"};
    QTest::newRow("two targets") << QStringList{root, root};
    QTest::newRow("selection not in the tree") << QStringList{root, "--select", "sub/none"};
    QTest::newRow("selection of a file") << QStringList{root, "--select", "a"};
}

void TestTreeReport::errors()
{
    QFETCH(QStringList, args);
    std::vector<std::string> list;
    for (const QString& a : args)
        list.push_back(a.toStdString());
    const Run run = Report(list);
    QCOMPARE(run.Code, 2);
    QVERIFY(run.Out.isEmpty());
    QVERIFY(run.Err.startsWith(QStringLiteral("volmar-report: ")));
    QCOMPARE(run.Err.count(QLatin1Char('\n')), 1);
}

void TestTreeReport::errorMessages_data()
{
    // The message says why, in German, and quotes the target on one line.
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");
    const QString root = m_dir.path();
    QTest::newRow("missing") << root + "/missing"
                             << "volmar-report: Verzeichnis \"" + root + "/missing\" gibt es nicht\n";
    QTest::newRow("through a file")
        << root + "/a/x" << "volmar-report: \"" + root + "/a/x\" ist nicht lesbar: ein Teil des Pfades ist kein Verzeichnis\n";
    QTest::newRow("a file") << root + "/a" << "volmar-report: \"" + root + "/a\" ist kein Verzeichnis und kein gespeicherter Scan\n";
    QTest::newRow("line feed in the name")
        << root + "/new\nline" << "volmar-report: Verzeichnis \"" + root + "/new\uFFFDline\" gibt es nicht\n";
    if (::geteuid() != 0) { // the superuser reads every directory
        const QString closed = root + "/closed";
        VOLMAR_CHECK(MakeDir(closed));
        QCOMPARE(::chmod(QFile::encodeName(closed).constData(), 0), 0);
        QTest::newRow("unreadable") << closed
                                    << "volmar-report: \"" + closed + "\" ist nicht lesbar: Zugriff verweigert\n";
    }
}

void TestTreeReport::errorMessages()
{
    QFETCH(QString, target);
    QFETCH(QString, message);
    const Run run = Report({target.toStdString()});
    if (QByteArray(QTest::currentDataTag()) == "unreadable") // open again, so that it can be removed
        ::chmod(QFile::encodeName(target).constData(), 0755);
    QCOMPARE(run.Code, 2);
    QCOMPARE(run.Err, message);
}

void TestTreeReport::oddNamesKeepOneLineEach()
{
    // A line feed or a byte that is not UTF-8 in a directory name: still one
    // output line per directory, and --select finds the directory by its bytes.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray base = QFile::encodeName(dir.path());
    QCOMPARE(::mkdir((base + "/two\nlines").constData(), 0755), 0);
    QCOMPARE(::mkdir((base + "/two\nlines/M\xFCll\tTab").constData(), 0755), 0);
    VOLMAR_CHECK(MakeFile(dir.path() + "/two\nlines/f", 3));
    const Run run = Report({dir.path().toStdString(), "--depth", "3"});
    QCOMPARE(run.Code, 0);
    QCOMPARE(run.Out.size(), 3 + 9);
    QCOMPARE(run.Out.at(1), QStringLiteral(" └──┬─two\uFFFDlines"));
    QCOMPARE(run.Out.at(2), QStringLiteral("    └────M\uFFFDll\uFFFDTab"));

    const Run selected = Report({dir.path().toStdString(), "--figures", "--select", "two\nlines"});
    QCOMPARE(selected.Code, 0);
    QCOMPARE(selected.Out.at(1), QStringLiteral("Dateien aktuell: 1"));
    QCOMPARE(selected.Out.at(5), QStringLiteral("Anhängende Äste: 1"));
    RemoveTree(dir);
}

void TestTreeReport::bidiFormattingShowsAsReplacement()
{
    // U+202E in a directory name would turn "rtl" into "ltr" in the tree
    // lines and reverse what follows it; --select still finds it by its bytes.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray base = QFile::encodeName(dir.path());
    QCOMPARE(::mkdir((base + "/\u202Ertl").constData(), 0755), 0);
    QCOMPARE(::mkdir((base + "/\u202Ertl/in\u2067side").constData(), 0755), 0);
    VOLMAR_CHECK(MakeFile(dir.path() + "/\u202Ertl/f", 3));
    const Run run = Report({dir.path().toStdString(), "--depth", "3"});
    QCOMPARE(run.Code, 0);
    QCOMPARE(run.Out.at(1), QStringLiteral(" \u2514\u2500\u2500\u252C\u2500\uFFFDrtl"));
    QCOMPARE(run.Out.at(2), QStringLiteral("    \u2514\u2500\u2500\u2500\u2500in\uFFFDside"));
    for (const QString& line : run.Out)
        QVERIFY2(!line.contains(QChar(0x202E)) && !line.contains(QChar(0x2067)), qPrintable(line));

    const Run selected = Report({dir.path().toStdString(), "--figures", "--select", "\u202Ertl"});
    QCOMPARE(selected.Code, 0);
    QCOMPARE(selected.Out.at(1), QStringLiteral("Dateien aktuell: 1"));
    RemoveTree(dir);
}

VOLMAR_TEST_MAIN(TestTreeReport)
#include "test_tree_report.moc"
