// The command line of the real volmar-report program: options in any order,
// "=" and short forms, help and version, every bad call answered with one
// German line on standard error and exit code 2, and a selection that
// cannot be read whole named there with exit code 1.
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "base/system_error.h"
#include "tests/test_main.h"
#include "tests/test_support.h"
#include "tests/tree_test_support.h"

using namespace volmar::testing;

namespace {

using Run = ProgramRun;

// Runs the program in the given directory, so that callers can pass relative targets such as "sub"
// or "missing" and read the same names back in the messages. unreadableSelection() calls
// RunProgram itself, because there another command has to stand in front of the program.
Run Report(const QStringList& args, const QString& workingDirectory)
{
    // QStringLiteral takes only a literal, so VOLMAR_REPORT_PROGRAM has to be defined as a quoted
    // string when this is compiled.
    return RunProgram(QStringLiteral(VOLMAR_REPORT_PROGRAM), args, workingDirectory, 60000);
}

}  // namespace

// Qt Test calls initTestCase() first and then the slots in the order declared here, with each
// _data slot filling the table for the slot of the same name. The tests share one small tree and
// expect exact counts from it, so a test that adds to it removes its additions again through a
// scope guard. unreadableSelection() builds a tree of its own.
class TestReportCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void calls_data();
    void calls();
    void argumentBytesAreKept();
    void pictureCountsHaveTheirWords();
    void fullStandardOutput_data();
    void fullStandardOutput();
    void helpNamesTheParsersOptions();
    void unreadableSelection_data();
    void unreadableSelection();

private:
    // The contents are part of the expectations: 10 + 100 bytes give the "Bytes gesamt: 110" in
    // calls(), and the single file x gives "Dateien aktuell: 1" for sub/deep and "1 Datei" in the
    // picture of sub. A further file here changes those numbers.
    QTemporaryDir m_dir; // sub { deep { x (100) } }, -dash { }, a (10)
};

// A failure here ends the run before any test slot, so the others may rely on the complete tree.
void TestReportCli::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // This one call has to create "sub" as well as "deep", since nothing before it does; x can
    // only be written afterwards.
    VOLMAR_CHECK(MakeDir(m_dir.path() + "/sub/deep"));
    VOLMAR_CHECK(MakeDir(m_dir.path() + "/-dash"));
    VOLMAR_CHECK(MakeFile(m_dir.path() + "/a", 10));
    VOLMAR_CHECK(MakeFile(m_dir.path() + "/sub/deep/x", 100));
}

// Each row is a complete call with its expected answer, run by calls(). The tags are more than
// labels: calls() compares two of them, "select before tree" and "the last of a repeated depth",
// to make an extra check. Renaming such a row here alone would drop that check without a failure.
void TestReportCli::calls_data()
{
    // exit code; the first line of standard output ("" for none); the start
    // of standard error ("" for none). Relative targets are relative to the
    // fixture, where the program runs.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    // Qt Test stores a plain string literal streamed into a row as a QString, so this column and
    // the next must have that type.
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("error");
    // The leading space belongs to the expected text, because calls() compares the whole first
    // line.
    const QString figures = QStringLiteral(" AKTUELLES VERZEICHNIS");
    const QString help = QStringLiteral("Aufruf: volmar-report [OPTION...] [ZIEL]");
    // VOLMAR_VERSION is joined to the text by literal concatenation and so must be a quoted string
    // itself. calls() recognizes the version rows by this same value.
    const QString version = QStringLiteral("volmar-report " VOLMAR_VERSION);
    const QString root = m_dir.path();

    QTest::newRow("tree first") << QStringList{"--tree", root, "--figures"} << 0 << figures << "";
    QTest::newRow("figures first") << QStringList{"--figures", "--tree", root} << 0 << figures << "";
    // Without --figures the drawing is printed, and its first line is the target as it was typed,
    // after one space. The "-dash" row below shows the same with a relative name.
    QTest::newRow("= forms") << QStringList{"--depth=3", "--tree=" + root} << 0 << " " + root << "";
    // A listing whose threshold no line reaches prints nothing: the letters
    // and their values are taken as du takes them.
    QTest::newRow("short forms") << QStringList{"-s", "-a", "-h", "-t", "1E", "-0", root} << 0 << "" << "";
    // Depth 0 is valid for the listing, while the row "depth 0" below has it refused together with
    // --tree.
    QTest::newRow("short value attached") << QStringList{"-d0", "-t1E", "sub"} << 0 << "" << "";
    // Four flags share one hyphen here; -t stands apart because it takes the next argument as its
    // value.
    QTest::newRow("short flags together") << QStringList{"-ah0l", "-t", "1E", root} << 0 << "" << "";
    // "-1" looks like an option but has to be taken as the value of -t, otherwise the call would
    // end with code 2. A negative threshold turns the comparison round, as in du: it leaves out
    // what is larger than its amount.
    QTest::newRow("a negative threshold") << QStringList{"-t", "-1", "-b", root} << 0 << "" << "";
    // The selection is given before the target it is relative to, so it can only be resolved once
    // all arguments have been read. calls() also checks the second line, which must count the one
    // file in sub/deep.
    QTest::newRow("select before tree") << QStringList{"--select=sub/deep", "--figures", "--tree", "."} << 0 << figures << "";
    QTest::newRow("a target that begins with -") << QStringList{"--tree", "-dash"} << 0 << " -dash" << "";
    // The first depth, 0, would be refused on its own with --tree. Code 0 here means that only the
    // last value, 4, counts, and calls() looks for the total of 110 bytes to see that the figures
    // follow.
    QTest::newRow("the last of a repeated depth") << QStringList{"--tree", root, "--depth", "0", "--depth", "4", "--figures"} << 0 << figures << "";
    QTest::newRow("help") << QStringList{"--help"} << 0 << help << "";
    // The help is expected although the rest of the call is valid and would print figures.
    QTest::newRow("help among other options") << QStringList{"--tree", root, "--help", "--figures"} << 0 << help << "";
    QTest::newRow("version") << QStringList{"--version"} << 0 << version << "";
    QTest::newRow("-v") << QStringList{"-v"} << 0 << version << "";
    // One file system is what every scan reads; -x, as du, ncdu and gdu
    // users type it, says so and changes nothing.
    QTest::newRow("-x") << QStringList{"-x", "--figures", "--tree", root} << 0 << figures << "";
    QTest::newRow("--one-file-system") << QStringList{"--tree", root, "--one-file-system"} << 0 << " " + root << "";
    // -x names no target, so the call still counts as one without arguments and prints the drive
    // tables.
    QTest::newRow("-x with the drive tables") << QStringList{"-x"} << 0 << "Standard Laufwerke" << "";

    // The expected errors are only beginnings, since calls() tests them with startsWith(); a row
    // may stop wherever the rest of the wording does not matter.
    const QString bad = QStringLiteral("volmar-report: ");
    QTest::newRow("unknown long option") << QStringList{"--tree", root, "--fast"} << 2 << ""
                                         << bad + "unbekannte Option \"--fast\"";
    QTest::newRow("unknown short option") << QStringList{"-q"} << 2 << "" << bad + "unbekannte Option \"-q\"";
    QTest::newRow("unknown option alone") << QStringList{"--fast"} << 2 << "" << bad + "unbekannte Option";
    QTest::newRow("tree without target") << QStringList{"--tree"} << 2 << "" << bad + "--tree braucht einen Wert";
    QTest::newRow("depth without value") << QStringList{"--tree", root, "--depth"} << 2 << ""
                                         << bad + "--depth braucht einen Wert";
    QTest::newRow("figures without target") << QStringList{"--figures"} << 2 << "" << bad + "kein Ziel angegeben";
    QTest::newRow("select without target") << QStringList{"--select", "sub"} << 2 << "" << bad + "kein Ziel angegeben";
    // An empty value after "=" is a value, so the answer is the missing target and not "braucht
    // einen Wert" as in the row "tree without target".
    QTest::newRow("empty target") << QStringList{"--tree="} << 2 << "" << bad + "kein Ziel angegeben";
    QTest::newRow("value for a flag") << QStringList{"--figures=ja", "--tree", root} << 2 << ""
                                      << bad + "--figures nimmt keinen Wert an";
    QTest::newRow("depth 0") << QStringList{"--tree", root, "--depth=0"} << 2 << "" << bad + "--depth erwartet";
    // The whole value has to be a number: the leading 3 of "3x" is not enough.
    QTest::newRow("depth not a number") << QStringList{"--tree", root, "--depth", "3x"} << 2 << "" << bad + "--depth erwartet";
    QTest::newRow("two targets") << QStringList{"--tree", root, "--tree", "sub"} << 2 << "" << bad + "nur ein Ziel";
    QTest::newRow("two targets without --tree") << QStringList{root, "sub"} << 2 << "" << bad + "nur ein Ziel";
    QTest::newRow("extra argument") << QStringList{"--tree", root, "extra"} << 2 << "" << bad + "unerwartetes Argument";
    QTest::newRow("no such directory") << QStringList{"--figures", "--tree", "missing"} << 2 << ""
                                       << bad + "Verzeichnis \"missing\" gibt es nicht";
    QTest::newRow("no such selection") << QStringList{"--select", "none", "--tree", root} << 2 << "" << bad + "Verzeichnis \"none\"";
    QTest::newRow("export with figures") << QStringList{"--tree", root, "-o", "-", "--figures"} << 2 << ""
                                         << bad + "--export lässt sich nicht";
    QTest::newRow("export without target") << QStringList{"--export=-"} << 2 << "" << bad + "kein Ziel angegeben";
    // /dev/full can be opened, but each write to it fails with ENOSPC, so this row reaches the
    // error of writing and the next one the error of creating the file. Both calls are well
    // formed, hence code 1 and not 2.
    QTest::newRow("export to a full disk") << QStringList{"--tree", root, "--export", "/dev/full"} << 1 << ""
                                           << bad + "Export nach \"/dev/full\" nicht vollständig geschrieben";
    QTest::newRow("export to a missing folder") << QStringList{"-o", "no/such/file", root} << 1 << ""
                                                << bad + "Exportdatei \"no/such/file\" lässt sich nicht anlegen";
    QTest::newRow("listing options with --tree") << QStringList{"--tree", root, "--all"} << 2 << ""
                                                 << bad + "--all gilt für die Auflistung";
    QTest::newRow("listing options without target") << QStringList{"--si"} << 2 << "" << bad + "kein Ziel angegeben";
    QTest::newRow("export with listing options") << QStringList{"-o", "-", "-a", root} << 2 << ""
                                                 << bad + "--export lässt sich nicht mit --all verbinden";
    QTest::newRow("a bad threshold") << QStringList{"--threshold=-0", root} << 2 << "" << bad + "--threshold erwartet";
    // With E as 2^60, 8E is 2^63, one more than the largest signed 64-bit number. The 1E used in
    // the rows above fits.
    QTest::newRow("a threshold beyond its limit") << QStringList{"-t", "8E", root} << 2 << ""
                                                  << bad + "--threshold erwartet eine Größe";
    QTest::newRow("a threshold of an unknown unit") << QStringList{"-t", "5x", root} << 2 << ""
                                                    << bad + "--threshold erwartet eine Größe";
    QTest::newRow("a bad sort") << QStringList{"--sort=big", root} << 2 << "" << bad + "--sort erwartet";
    // -s already means depth 0, so a depth of 1 contradicts it.
    QTest::newRow("summarize beyond depth 0") << QStringList{"-s", "-d", "1", root} << 2 << ""
                                              << bad + "--summarize lässt sich nicht";
    // "a" is the 10-byte file of the fixture: it exists, so the message is about its kind and not
    // about a missing name.
    QTest::newRow("a listed file that is no saved scan") << QStringList{"a"} << 2 << ""
                                                         << bad + "\"a\" ist kein Verzeichnis und kein gespeicherter Scan";
    QTest::newRow("a missing pattern file") << QStringList{"-X", "none", root} << 2 << ""
                                            << bad + "die Musterdatei \"none\" lässt sich nicht lesen";

    // Each letter that meant something else before is answered with its new
    // spelling, never taken in its new sense.
    QTest::newRow("-t for the tree") << QStringList{"-t", root} << 2 << "" << bad + "-t GRÖSSE ist jetzt die Schwelle";
    QTest::newRow("-d for the drawing") << QStringList{"--tree", root, "-d", "3"} << 2 << ""
                                        << bad + "-d N ist jetzt die Tiefe der Auflistung";
    QTest::newRow("-f for the figures") << QStringList{"--tree", root, "-f"} << 2 << ""
                                        << bad + "-f DATEI liest jetzt einen gespeicherten Scan";
    // -s is valid in the listing rows above. It is refused here because --tree shows that the call
    // was written in the old sense.
    QTest::newRow("-s for the selection") << QStringList{"-s", "sub", "--tree", root} << 2 << ""
                                          << bad + "-s ist jetzt die Zeile von ZIEL allein";
    // -h alone is refused, while "short forms" above passes it with a target and other listing
    // options.
    QTest::newRow("-h for the help") << QStringList{"-h"} << 2 << "" << bad + "-h ist jetzt die lesbare Größe";
    QTest::newRow("-e for the export") << QStringList{"--tree", root, "-e", "-"} << 2 << ""
                                       << bad + "-e gibt es nicht mehr: den Export schreibt -o DATEI";
    QTest::newRow("-c for the compare") << QStringList{"-c", root} << 2 << ""
                                        << bad + "-c packt jetzt den Export (mit -o DATEI), wie bei ncdu: der Vergleich heißt --compare";
    QTest::newRow("-n for the top") << QStringList{"--compare", root, "-n", "3"} << 2 << ""
                                    << bad + "-n gibt es nicht mehr: die Zahl der verglichenen Zweige heißt --top";
    QTest::newRow("treemap to standard output") << QStringList{"--treemap", "-", root} << 0 << "<!DOCTYPE html>" << "";
    QTest::newRow("treemap without target") << QStringList{"--treemap=-"} << 2 << "" << bad + "--treemap braucht genau ein Ziel";
    QTest::newRow("treemap with two targets") << QStringList{"--treemap", "-", root, "sub"} << 2 << ""
                                              << bad + "--treemap braucht genau ein Ziel";
    QTest::newRow("treemap with --tree") << QStringList{"--treemap", "-", "--tree", root} << 2 << ""
                                         << bad + "--treemap lässt sich nur mit --compare verbinden";
    // Only the program's prefix is expected, which leaves the wording open; calls() still demands
    // code 2 and a single line.
    QTest::newRow("treemap compared with nothing readable") << QStringList{"--treemap", "-", root, "--compare", "missing"}
                                                            << 2 << "" << bad;
    QTest::newRow("treemap to a full disk") << QStringList{"--treemap", "/dev/full", root} << 1 << ""
                                            << bad + "Flächenbild nach \"/dev/full\" nicht vollständig geschrieben";
}

// Runs one row in the fixture directory and compares the exit code first, then both output
// streams. The checks at the end apply only to particular rows.
void TestReportCli::calls()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, firstLine);
    QFETCH(QString, error);
    const Run run = Report(args, m_dir.path());
    QCOMPARE(run.Code, code);
    const QString out = QString::fromUtf8(run.Out);
    const QString err = QString::fromUtf8(run.Err);
    // An empty expectation is strict: the stream must then be empty, so stray output on a row that
    // expects none is a failure. The same holds for standard error below.
    if (firstLine.isEmpty()) {
        QVERIFY2(out.isEmpty(), qPrintable(out));
    } else {
        QCOMPARE(out.section(QLatin1Char('\n'), 0, 0), firstLine);
    }
    if (error.isEmpty()) {
        QVERIFY2(err.isEmpty(), qPrintable(err));
    } else {
        QVERIFY2(err.startsWith(error), qPrintable(err));
        QCOMPARE(err.count(QLatin1Char('\n')), 1); // one line, for scripts
        // With exactly one newline counted above, a newline at the end proves that the message is
        // one complete line with nothing after it.
        if (code == 2)
            QVERIFY(err.endsWith(QStringLiteral("\n")));
    }
    // The first line is the same for any selection, so only the count in the second line shows
    // that sub/deep was selected and not the root.
    if (QByteArray(QTest::currentDataTag()) == "select before tree")
        QCOMPARE(out.section(QLatin1Char('\n'), 1, 1), QStringLiteral("Dateien aktuell: 1"));
    if (QByteArray(QTest::currentDataTag()) == "the last of a repeated depth")
        QVERIFY(out.contains(QStringLiteral("Bytes gesamt: 110")));
    // The version must be the entire output, with one newline and nothing behind it.
    if (code == 0 && firstLine == QStringLiteral("volmar-report " VOLMAR_VERSION))
        QCOMPARE(out, QStringLiteral("volmar-report " VOLMAR_VERSION "\n"));
}

// The picture is written next to "sub" and not into it, so it cannot be counted in the directory
// it shows. The expected text has the singular "Datei", which only a count of 1 can bring out.
void TestReportCli::pictureCountsHaveTheirWords()
{
    // "sub" holds one file in one directory below it.
    const QString picture = m_dir.path() + "/sub.svg";
    // Set before the program runs, so the picture is also removed when a check below returns
    // early. Left behind, it would add a file to the shared tree.
    const auto removePicture = qScopeGuard([&] { QFile::remove(picture); });
    const Run run = Report({"--treemap", picture, m_dir.path() + "/sub"}, m_dir.path());
    QCOMPARE(run.Code, 0);
    QFile file(picture);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray svg = file.readAll();
    // The number of bytes before the text is left open, since the space a file takes on disk
    // depends on the file system. \xC3\xA4 is "ä" in UTF-8; on failure the last 200 bytes of the
    // picture are shown.
    QVERIFY2(svg.contains(" Bytes auf dem Datentr\xC3\xA4ger in 1 Datei</text>"), svg.right(200).constData());
}

// A QString argument of QProcess could not carry these names reliably, so a shell makes them from
// octal escapes: \374 is 0xFC and \377 is 0xFF, the same bytes that mkdir() gets here.
void TestReportCli::argumentBytesAreKept()
{
    // A target and a selection whose names are not UTF-8 reach the program's
    // rules byte for byte (the shell passes them as bytes, as any caller may).
    const QByteArray base = QFile::encodeName(m_dir.path());
    // mkdir() takes the raw bytes without a detour through QString. The outer directory has to
    // come first, and the removal below goes the other way round.
    QCOMPARE(::mkdir((base + "/M\xFCll").constData(), 0755), 0);
    QCOMPARE(::mkdir((base + "/M\xFCll/in\xFF").constData(), 0755), 0);
    // The temporary folder's own removal cannot take names that are not
    // UTF-8; these two go by their bytes, whatever the test's outcome.
    const auto removeNames = qScopeGuard([&] {
        ::rmdir((base + "/M\xFCll/in\xFF").constData());
        ::rmdir((base + "/M\xFCll").constData());
    });
    QProcess shell;
    shell.setWorkingDirectory(m_dir.path());
    // After "sh -c" the argument behind the script becomes $0, here the program's path. exec
    // replaces the shell with the program, so the exit code and the output read below are the
    // program's own. The double quotes keep each printf result one argument.
    shell.start(QStringLiteral("sh"), {"-c", "exec \"$0\" --figures --select \"$(printf 'in\\377')\" --tree \"$(printf 'M\\374ll')\"",
                                       QStringLiteral(VOLMAR_REPORT_PROGRAM)});
    QVERIFY(shell.waitForFinished(60000));
    QCOMPARE(shell.exitCode(), 0);
    const QList<QByteArray> lines = shell.readAllStandardOutput().split('\n');
    // value() gives an empty array for a line that is not there, so output that is too short fails
    // the comparison instead of reading past the end.
    QCOMPARE(lines.value(1), QByteArray("Dateien aktuell: 0"));
    QCOMPARE(lines.value(5), QByteArray("Anh\xC3\xA4ngende \xC3\x84ste: 0"));
    QVERIFY(shell.readAllStandardError().isEmpty());
}

// "what" is the word the message begins with: the export has its own even when it goes to standard
// output, the other outputs share "Ausgabe".
void TestReportCli::fullStandardOutput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("what");
    const QString output = QStringLiteral("Ausgabe");
    // No arguments at all: the program prints the drive tables.
    QTest::newRow("drive tables") << QStringList{} << output;
    QTest::newRow("tree") << QStringList{"--tree", m_dir.path()} << output;
    QTest::newRow("figures") << QStringList{"--figures", "--tree", m_dir.path()} << output;
    QTest::newRow("help") << QStringList{"--help"} << output;
    QTest::newRow("version") << QStringList{"--version"} << output;
    QTest::newRow("export") << QStringList{"--tree", m_dir.path(), "--export", "-"} << QStringLiteral("Export");
}

void TestReportCli::fullStandardOutput()
{
    // Every output on a full disk: exit code 1 and one German line, as du
    // does, never a silent 0.
    QFETCH(QStringList, args);
    QFETCH(QString, what);
    QProcess report;
    report.setWorkingDirectory(m_dir.path());
    // Has to be set before start(). Opening /dev/full succeeds, so the program starts normally and
    // meets the error only when it writes. A short output such as the version may sit in a buffer
    // until it is flushed, so that last step must be checked by the program too.
    report.setStandardOutputFile(QStringLiteral("/dev/full"));
    report.start(QStringLiteral(VOLMAR_REPORT_PROGRAM), args);
    QVERIFY(report.waitForFinished(60000));
    // exitCode() means something only after a normal exit, so a crash is ruled out first.
    QCOMPARE(report.exitStatus(), QProcess::NormalExit);
    QCOMPARE(report.exitCode(), 1);
    const QString err = QString::fromUtf8(report.readAllStandardError());
    // The reason comes from the same helper for ENOSPC and not from a text spelled out here. The
    // comparison below covers the entire error output, so a second line would fail it.
    const QString line = "volmar-report: " + what + " auf die Standardausgabe nicht vollständig geschrieben: "
                         + QString::fromStdString(volmar::SystemErrorText(ENOSPC)) + "\n";
    QCOMPARE(err, line);
}

// Reads the option lines out of the printed help and calls the program with each spelling found
// there. Most of these calls lack a target and may well fail; only the messages about an unknown
// option or a wrong use of values count.
void TestReportCli::helpNamesTheParsersOptions()
{
    // The help is made from the parser's list: every option it names is one
    // the parser takes, with a value exactly where the help shows one.
    const Run help = Report({"--help"}, m_dir.path());
    QCOMPARE(help.Code, 0);
    // Group 1 is the short letter, absent where four spaces stand in its place, group 2 the long
    // name and group 3 the value's name in capitals. A line "  -o, --export DATEI" gives "o",
    // "export" and " DATEI".
    const QRegularExpression optionLine(QStringLiteral("^  (?:-(\\w), |    )--([\\w-]+)( [A-ZÄÖÜ]+)?"));
    int options = 0;
    for (const QString& line : QString::fromUtf8(help.Out).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = optionLine.match(line);
        if (!match.hasMatch())
            continue;
        // Counted before help and version are passed over, so the total at the end includes them.
        ++options;
        const QString name = match.captured(2);
        if (name == QLatin1String("help") || name == QLatin1String("version"))
            continue;
        // The third group is optional and takes part in the match only where the help shows a
        // value.
        const bool takesValue = match.hasCaptured(3);
        QStringList spellings{"--" + name};
        if (!match.captured(1).isEmpty())
            spellings << "-" + match.captured(1);
        for (const QString& spelling : spellings) {
            // A flag is tried alone, which would bring "braucht einen Wert" if the parser wanted a
            // value after all. An option with a value gets "missing", a name that does not exist
            // in the fixture.
            QStringList args{spelling};
            if (takesValue)
                args << QStringLiteral("missing");
            const Run run = Report(args, m_dir.path());
            const QString err = QString::fromUtf8(run.Err);
            QVERIFY2(!err.contains(QStringLiteral("unbekannte Option")), qPrintable(spelling + ": " + err));
            QVERIFY2(!err.contains(QStringLiteral("braucht einen Wert")), qPrintable(spelling + ": " + err));
        }
        // The opposite test for flags: a value attached with "=" must be refused.
        if (!takesValue) {
            const Run run = Report({"--" + name + "=1"}, m_dir.path());
            QVERIFY2(QString::fromUtf8(run.Err).contains(QStringLiteral("nimmt keinen Wert an")), qPrintable(name));
        }
    }
    // Guards the loop itself: if the layout of the help changed and the pattern matched nothing,
    // every check above would be skipped and the test would pass. An option added to the help has
    // to be added to this number.
    QCOMPARE(options, 28);
}

// Two modes are crossed with two selections. With mode 0 the directory cannot even be opened; with
// 0444 it can be read but not searched, which changes the reason from "nicht lesbar" to "nicht
// vollständig lesbar".
void TestReportCli::unreadableSelection_data()
{
    // The mode of the directory "closed"; the line selected ("." the root);
    // the files counted; the reason named.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("select");
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("reason");
    const QString denied = QString::fromStdString(volmar::SystemErrorText(EACCES));
    for (const QString& select : {QStringLiteral("closed"), QStringLiteral(".")}) {
        // Selecting the root still counts the one file that can be read outside "closed";
        // selecting "closed" itself leaves none.
        const int files = select == QLatin1String(".") ? 1 : 0;
        QTest::addRow("cannot be opened, select %s", qPrintable(select))
            << 0 << select << files << "ist nicht lesbar: " + denied;
        // Its names can be listed, but none of its entries looked at.
        QTest::addRow("no search permission, select %s", qPrintable(select))
            << 0444 << select << files << "ist nicht vollständig lesbar: " + denied;
    }
}

// Permission bits do not stop root, so the program is run through a command that makes it an
// ordinary user. Without that command the test is skipped, because as root it would find nothing
// unreadable.
void TestReportCli::unreadableSelection()
{
    QFETCH(int, mode);
    QFETCH(QString, select);
    QFETCH(int, files);
    QFETCH(QString, reason);
    const QStringList command = AsOrdinaryUser(QStringLiteral(VOLMAR_REPORT_PROGRAM));
    if (command.isEmpty())
        QSKIP("setpriv (util-linux) is needed to run the program as an ordinary user");
    // A separate tree, so that the closed directory cannot disturb the tests that scan the shared
    // one.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray closed = QFile::encodeName(dir.path() + "/closed");
    // Declared after "dir" and therefore run before its destructor: the directory is opened again
    // first, and the temporary folder can then be removed with its contents.
    const auto reopen = qScopeGuard([&] { ::chmod(closed.constData(), 0755); });
    VOLMAR_CHECK(MakeClosedTree(dir.path(), static_cast<mode_t>(mode)));
    // The first element of the command is the program to start; the rest are its own arguments and
    // come before those meant for volmar-report.
    const Run run = RunProgram(command.front(), command.mid(1) + QStringList{"--figures", "--select", select, "--tree", dir.path()});
    // The scan and the selection pass both meet the directory: it is named
    // once, the figures of what was read are printed, and the exit status
    // says that they are not everything.
    QCOMPARE(QString::fromUtf8(run.Err), QStringLiteral("volmar-report: \"%1/closed\" %2\n").arg(dir.path(), reason));
    QCOMPARE(run.Code, 1);
    const QStringList out = QString::fromUtf8(run.Out).split(QLatin1Char('\n'));
    // The seventh line is the total. It must show what could be read even though the exit code is
    // 1.
    QCOMPARE(out.value(6), QStringLiteral("Dateien gesamt: %1").arg(files));
}

// The moc output included below is needed because the Q_OBJECT class is defined in a .cpp file,
// and it has to come after the class.
VOLMAR_TEST_MAIN(TestReportCli)
#include "test_report_cli.moc"
