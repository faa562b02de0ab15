// volmar-report --compare for people and for scripts: the CSV and JSON forms
// list the same branches with the same figures as the text columns, paths
// that are not UTF-8 keep their bytes, --min-change leaves out the smaller
// changes, the words of every count agree with their number, and a
// directory that cannot be read is named with exit status 1.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// One branch as every form gives it.
struct Row {
    // Raw bytes, not a QString: converting a name that is not UTF-8 would replace the very bytes
    // that the tests compare.
    QByteArray Path;
    QByteArray State;
    QList<qint64> Figures; // bytes before, after, change; files before, after, change
    bool operator==(const Row&) const = default;
};

// Qt Test finds this overload by the type of its argument and uses it to print two rows that
// differ. It frees the text with delete[], so the text has to come from qstrdup.
char* toString(const Row& row)
{
    QByteArray text = row.Path + " " + row.State;
    for (const qint64 f : row.Figures)
        text += " " + QByteArray::number(f);
    return qstrdup(text.constData());
}

// Reads a figure as the text output writes it: "+3.006.445" gives 3006445, and a minus sign is
// kept. A figure that does not fit into 64 bits gives 0, so sumsPast64BitsAreExact looks for its
// large sums in the raw output.
qint64 Number(QByteArray text)
{
    return text.replace(".", "").replace("+", "").toLongLong();
}

// The rows of the text columns: five figures, the mark, the path.
QList<Row> TextRows(const QByteArray& out)
{
    QList<Row> rows;
    const QList<QByteArray> lines = out.split('\n');
    // Leaves out the two lines before the rows, the line with the totals and the empty piece after
    // the last newline. For six rows the split gives ten pieces, and i runs from 2 to 7.
    for (int i = 2; i + 2 < lines.size(); ++i) {
        const QByteArray line = lines[i];
        // simplified() joins the runs of spaces between the columns. It also changes spaces inside
        // the path, so only the five leading figures are taken from these words and the path is
        // cut from the line itself.
        const QList<QByteArray> words = line.simplified().split(' ');
        Row row;
        for (int k = 0; k < 5; ++k)
            row.Figures << Number(words[k]);
        // The text has no column for the change in the number of files. It is worked out from the
        // files before (index 3) and after (index 4), so that the row has the same six figures as
        // CSV and JSON.
        row.Figures.insert(5, row.Figures[4] - row.Figures[3]);
        // The mark column is 11 characters wide in all three cases: "neu" and "entfernt" with
        // their padding, or 11 spaces before the slash that begins the path. That is why mark + 11
        // below is the start of the path, and why the slash in the third pattern is searched for
        // but not skipped.
        const qsizetype mark = line.indexOf("  neu      ") >= 0 ? line.indexOf("  neu      ")
                             : line.indexOf("  entfernt ") >= 0 ? line.indexOf("  entfernt ")
                                                                : line.indexOf("           /");
        row.State = line.contains("  neu      ") ? "new" : line.contains("  entfernt ") ? "removed" : "changed";
        row.Path = line.mid(mark + 11);
        rows << row;
    }
    return rows;
}

// A file named by its bytes, which need not be UTF-8.
bool MakeRawFile(const QByteArray& path, qint64 size)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    // ftruncate gives the file its length without writing data, which is enough because only sizes
    // are compared.
    const bool sized = ::ftruncate(fd, size) == 0;
    // close stands first so that it is called even when the size could not be set.
    return ::close(fd) == 0 && sized;
}

QList<QByteArray> CsvFields(const QByteArray& line)
{
    // Starts with one empty field, so back() is valid from the first character on and an empty
    // line gives one field.
    QList<QByteArray> fields{QByteArray()};
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Inside quotes a doubled quote stands for one quote character, and ++i steps over the
        // second of the pair. This case has to be tested before the plain quote, which would
        // otherwise end the quoted part. For example "a, ""b""" in quotes becomes the single field
        // a, "b".
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"')
            fields.back() += line[++i];
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            fields << QByteArray();
        else
            fields.back() += c;
    }
    return fields;
}

}  // namespace

// initTestCase builds one tree, exports it, changes it and exports it again. Two tests compare
// these saved files. compressedScansCompareAsPlainOnes scans the tree itself again and relies on
// the state left there, so it removes the file it adds.
class TestCompareFormats : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { RemoveTree(m_dir); }
    void csvAndJsonListWhatTheTextLists();
    void minChangeLeavesOutSmallerChanges_data();
    void minChangeLeavesOutSmallerChanges();
    void compressedScansCompareAsPlainOnes();
    void countsHaveTheirWords();
    void sumsPast64BitsAreExact();
    void unreadableDirectoryIsNamed();

private:
    QTemporaryDir m_dir;
    QString m_old;
    QString m_now;
    // The canonical path of the tree as bytes, the form in which the JSON output is expected to
    // name the root.
    QByteArray m_root;
};

void TestCompareFormats::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString t = m_dir.path() + "/t";
    // The byte FC on its own is not valid UTF-8, and the comma and the quotes make the CSV writer
    // quote the field, so one name covers both difficulties.
    const QByteArray odd = QFile::encodeName(t) + "/M\xFC" "ll, \"alt\"";
    VOLMAR_CHECK(MakeDir(t + "/keep/deep"));
    VOLMAR_CHECK(MakeDir(t + "/gone"));
    VOLMAR_CHECK(MakeFile(t + "/keep/deep/x", 1000));
    VOLMAR_CHECK(MakeFile(t + "/gone/c", 7000));
    VOLMAR_CHECK(MakeDir(t + "/shrink"));
    VOLMAR_CHECK(MakeFile(t + "/shrink/b", 5000));
    // Called directly because MakeDir takes a QString, which cannot carry the lone byte FC.
    QCOMPARE(::mkdir(odd.constData(), 0755), 0);
    QVERIFY(MakeRawFile(odd + "/f", 10));
    m_old = m_dir.path() + "/old.json";
    // The first state holds 1000 + 7000 + 5000 + 10 = 13010 bytes in four files.
    QCOMPARE(Report({"--tree", t, "--export", m_old}).Code, 0);
    // From here to the second export each branch changes by a different amount: keep/deep by
    // +3000000, new by +12345, gone by -7000, the oddly named one by +6000 and shrink by -4900.
    // The result is 3019455 bytes in six files, 3006445 more than before. A new size or directory
    // here also alters the numbers expected in the tests below.
    VOLMAR_CHECK(MakeFile(t + "/keep/deep/y", 3'000'000));
    VOLMAR_CHECK(MakeFile(t + "/shrink/b", 100));
    QVERIFY(MakeRawFile(odd + "/g", 6000));
    QVERIFY(QDir(t + "/gone").removeRecursively());
    VOLMAR_CHECK(MakeDir(t + "/new"));
    VOLMAR_CHECK(MakeFile(t + "/new/z", 12'345));
    m_now = m_dir.path() + "/now.json";
    QCOMPARE(Report({"--tree", t, "--export", m_now}).Code, 0);
    m_root = QFile::encodeName(QDir(t).canonicalPath());
}

void TestCompareFormats::csvAndJsonListWhatTheTextLists()
{
    const ProgramRun text = Report({"--compare", m_old, m_now});
    QCOMPARE(text.Code, 0);
    const QList<Row> rows = TextRows(text.Out);
    // The root, keep/deep, new, gone, the oddly named directory and shrink. The directory keep
    // changed only through keep/deep and has no row of its own.
    QCOMPARE(rows.size(), 6);

    const ProgramRun csv = Report({"--compare", m_old, m_now, "--format=csv"});
    QCOMPARE(csv.Code, 0);
    QList<QByteArray> lines = csv.Out.split('\n');
    // The output ends with a newline, so the last piece of the split is empty. It is taken off
    // before the rows are counted.
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(lines.takeFirst(), QByteArray("path,state,bytes_before,bytes_after,bytes_change,files_before,"
                                           "files_after,files_change,path_base64\r"));
    QCOMPARE(lines.size(), rows.size() + 1); // and the total
    QList<Row> csvRows;
    for (QByteArray line : lines) {
        QVERIFY(line.endsWith('\r'));
        // The carriage return must go before the line is split into fields. It would otherwise end
        // up in path_base64, the last field, which would then no longer be empty for ordinary
        // names.
        line.chop(1);
        const QList<QByteArray> f = CsvFields(line);
        QCOMPARE(f.size(), 9);
        // path_base64 is filled only for a path that is not UTF-8 and then holds its exact bytes;
        // otherwise the plain path is taken.
        Row row{f[8].isEmpty() ? f[0] : QByteArray::fromBase64(f[8]), f[1], {}};
        for (int k = 2; k < 8; ++k)
            row.Figures << f[k].toLongLong();
        csvRows << row;
    }
    const Row total = csvRows.takeLast();
    QCOMPARE(total.State, QByteArray("total"));
    QCOMPARE(total.Figures, (QList<qint64>{13'010, 3'019'455, 3'006'445, 4, 6, 2}));
    // The text shows a name that is not UTF-8 with U+FFFD; CSV and JSON
    // carry its bytes besides.
    QList<Row> expected = rows;
    // Puts the byte FC back where the text shows EF BF BD, the UTF-8 form of U+FFFD. All other
    // fields are expected as the text gives them, in the same order.
    for (Row& row : expected)
        row.Path.replace("M\xEF\xBF\xBDll", "M\xFCll");
    QCOMPARE(csvRows, expected);

    // The format is given here as a separate argument and above with an equals sign, so both
    // spellings are covered.
    const ProgramRun json = Report({"--compare", m_old, m_now, "--format", "json"});
    QCOMPARE(json.Code, 0);
    QJsonParseError error;
    const QJsonObject doc = QJsonDocument::fromJson(json.Out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(doc["before"].toObject()["source"].toString(), m_old);
    QVERIFY(doc["before"].toObject()["saved"].toBool());
    QVERIFY(doc["before"].toObject()["timestamp"].toDouble() > 1e9);
    QCOMPARE(doc["after"].toObject()["root"].toObject()["path"].toString().toUtf8(), m_root);
    QCOMPARE(doc["total"].toObject()["bytes_change"].toInteger(), 3'006'445);
    QCOMPARE(doc["unread"].toArray().size(), 0);
    QList<Row> jsonRows;
    const char* keys[] = {"bytes_before", "bytes_after", "bytes_change", "files_before", "files_after", "files_change"};
    for (const QJsonValue& value : doc["branches"].toArray()) {
        const QJsonObject b = value.toObject();
        Row row{b.contains("path_base64") ? QByteArray::fromBase64(b["path_base64"].toString().toLatin1())
                                          : b["path"].toString().toUtf8(),
                b["state"].toString().toUtf8(), {}};
        // Even with the bytes at hand, path is still there for reading and shows the replacement
        // character.
        if (b.contains("path_base64"))
            QVERIFY(b["path"].toString().contains(QChar(0xFFFD)));
        // The keys stand in the order of Row::Figures. toInteger() reads the number as a 64-bit
        // integer, without the rounding that a double brings above 2^53.
        for (const char* key : keys)
            row.Figures << b[QLatin1String(key)].toInteger();
        jsonRows << row;
    }
    QCOMPARE(jsonRows, expected);
}

void TestCompareFormats::minChangeLeavesOutSmallerChanges_data()
{
    // The size of a change counts, not its direction: gone shrank by 7000 bytes and is still
    // listed at 6K, along with the root, keep/deep and new.
    QTest::addColumn<QString>("least");
    QTest::addColumn<int>("rows");
    QTest::newRow("none") << QStringLiteral("0") << 6;
    QTest::newRow("bytes") << QStringLiteral("6000") << 5;      // 6.000 kept, 4.900 left out
    QTest::newRow("kibibytes") << QStringLiteral("6K") << 4;    // 6.144 leaves out 6.000
    QTest::newRow("mebibytes") << QStringLiteral("2M") << 2;    // the two of three million
    QTest::newRow("gibibytes") << QStringLiteral("1G") << 0;
}

void TestCompareFormats::minChangeLeavesOutSmallerChanges()
{
    QFETCH(QString, least);
    QFETCH(int, rows);
    const ProgramRun run = Report({"--compare", m_old, m_now, "--min-change", least});
    QCOMPARE(run.Code, 0);
    QCOMPARE(TextRows(run.Out).size(), rows);
    for (const Row& row : TextRows(run.Out))
        QVERIFY(std::abs(row.Figures[2]) >= Number(least.toLatin1()) * (least.endsWith('K') ? 1024 : 1));
    if (rows == 0)
        QVERIFY(run.Out.contains("\nKeine Änderung.\n"));
    // The totals are those of the whole tree whatever is listed.
    QVERIFY(run.Out.contains("Änderung +3.006.445 Bytes"));
    const ProgramRun json = Report({"--compare", m_old, m_now, "--min-change=" + least, "--format=json"});
    QCOMPARE(QJsonDocument::fromJson(json.Out).object()["branches"].toArray().size(), rows);
    // An unknown unit is an error in the call, with status 2, and so differs from status 1 for a
    // comparison that could not read everything.
    const ProgramRun bad = Report({"--compare", m_old, m_now, "--min-change", "5X"});
    QCOMPARE(bad.Code, 2);
    QVERIFY(bad.Err.contains("--min-change erwartet"));
}

void TestCompareFormats::compressedScansCompareAsPlainOnes()
{
    // The nightly job of the manual: compressed exports compared as they
    // are, and the same comparison as of the plain files.
    const QString t = m_dir.path() + "/t";
    const QString older = m_dir.path() + "/older.json.zst";
    const QString newer = m_dir.path() + "/newer.json.gz";
    QCOMPARE(Report({"--tree", t, "--export", older}).Code, 0);
    // keep/deep held 1000 + 3000000 bytes in two files, so this one takes it from 3001000 to
    // 5001000 bytes and from two files to three, the figures expected in the CSV row.
    VOLMAR_CHECK(MakeFile(t + "/keep/deep/w", 2'000'000));
    QCOMPARE(Report({"--tree", t, "--export", newer}).Code, 0);
    const ProgramRun packed = Report({"--compare", older, newer, "--format=csv", "--min-change", "1M"});
    QCOMPARE(packed.Code, 0);
    QCOMPARE(packed.Out.count('\n'), 1 + 1 + 1); // the header, keep/deep (the root's change is its), the total
    QVERIFY2(packed.Out.contains("/keep/deep,changed,3001000,5001000,2000000,2,3,1,\r\n"), packed.Out.constData());
    // Brings the shared tree back to the state that initTestCase left.
    QFile::remove(t + "/keep/deep/w");
}

void TestCompareFormats::countsHaveTheirWords()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    VOLMAR_CHECK(MakeDir(dir.path() + "/a"));
    VOLMAR_CHECK(MakeDir(dir.path() + "/b"));
    VOLMAR_CHECK(MakeFile(dir.path() + "/a/f", 1));
    VOLMAR_CHECK(MakeFile(dir.path() + "/b/f", 2));
    // Both sides are directories read on the spot, not saved scans. The sizes 1 and 2 bring the
    // singular and the plural into one line, with a change of exactly one byte.
    const ProgramRun run = Report({"--compare", dir.path() + "/a", dir.path() + "/b"});
    QCOMPARE(run.Code, 0);
    QVERIFY2(run.Out.endsWith("Gesamt: 1 Byte vorher, 2 Bytes nachher, Änderung +1 Byte; 1 Datei vorher, "
                              "1 Datei nachher\n"),
             run.Out.constData());
    // An empty file changes the number of files but not the bytes. With the sides exchanged, the
    // next run gives "2 Dateien" and a change of -1, which takes the singular too.
    VOLMAR_CHECK(MakeFile(dir.path() + "/b/g", 0));
    const ProgramRun more = Report({"--compare", dir.path() + "/b", dir.path() + "/a"});
    QVERIFY2(more.Out.endsWith("Gesamt: 2 Bytes vorher, 1 Byte nachher, Änderung -1 Byte; 2 Dateien vorher, "
                               "1 Datei nachher\n"),
             more.Out.constData());
    const ProgramRun none = Report({"--compare", dir.path() + "/a", dir.path() + "/a"});
    QVERIFY(none.Out.endsWith("Änderung 0 Bytes; 1 Datei vorher, 1 Datei nachher\n"));
}

void TestCompareFormats::sumsPast64BitsAreExact()
{
    // A branch growing from 3 x (2^63 - 1) to 4 x (2^63 - 1) bytes: every
    // sum and the change to the last byte, and the order by the change.
    const auto scan = [](int huge) {
        QByteArray json = "[1,2,{\"progname\":\"volmar-report\",\"timestamp\":1},\n[{\"name\":\"/r\"},\n"
                          "[{\"name\":\"a\"}";
        for (int i = 0; i < huge; ++i)
            json += ",{\"name\":\"h" + QByteArray::number(i) + "\",\"asize\":9223372036854775807}";
        json += "],\n[{\"name\":\"b\"},{\"name\":\"small\",\"asize\":" + QByteArray::number(huge) + "}]]]\n";
        return json;
    };
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(WriteFile(dir.path() + "/old.json", scan(3)));
    QVERIFY(WriteFile(dir.path() + "/new.json", scan(4)));
    const ProgramRun text = Report({"--compare", dir.path() + "/old.json", dir.path() + "/new.json"});
    QCOMPARE(text.Code, 0);
    const QList<Row> rows = TextRows(text.Out);
    QCOMPARE(rows.size(), 3);
    // The changes are 2^63 for the root, 2^63 - 1 for a and 1 for b. The first does not fit into a
    // signed 64-bit number, so the order would be wrong if it overflowed.
    QCOMPARE(rows[1].Path, QByteArray("/r/a")); // after the root, before b's single byte
    QCOMPARE(rows[2].Path, QByteArray("/r/b"));
    // The bytes of small make up exactly what the large files lack: 3 x (2^63 - 1) + 3 is 3 x
    // 2^63, and 4 x (2^63 - 1) + 4 is 4 x 2^63. An error of a single byte would show in the last
    // digits.
    QVERIFY2(text.Out.contains("Gesamt: 27.670.116.110.564.327.424 Bytes vorher, 36.893.488.147.419.103.232 Bytes "
                               "nachher, Änderung +9.223.372.036.854.775.808 Bytes; 4 Dateien vorher, 5 Dateien "
                               "nachher\n"),
             text.Out.constData());
    QVERIFY(text.Out.contains("27.670.116.110.564.327.421  36.893.488.147.419.103.228  +9.223.372.036.854.775.807"));
    const ProgramRun json = Report({"--compare", dir.path() + "/old.json", dir.path() + "/new.json", "--format=json"});
    // Searched as text because QJsonDocument would turn the two sums into doubles and lose their
    // last digits.
    QVERIFY(json.Out.contains("\"path\":\"/r/a\",\"state\":\"changed\",\"bytes_before\":27670116110564327421,"
                              "\"bytes_after\":36893488147419103228,\"bytes_change\":9223372036854775807"));
    // 8388608 is 2^23 and T stands for 2^40, which gives 2^63. Branch a misses this limit by a
    // single byte.
    const ProgramRun least = Report({"--compare", dir.path() + "/old.json", dir.path() + "/new.json",
                                     "--min-change", "8388608T"}); // 2^63
    QCOMPARE(TextRows(least.Out).size(), 1); // the root alone changed by 2^63 bytes
}

void TestCompareFormats::unreadableDirectoryIsNamed()
{
    // The superuser may read a directory whatever its mode, so the program has to run as someone
    // else. The list holds the program to start, followed by its first arguments.
    const QStringList command = AsOrdinaryUser(QStringLiteral(VOLMAR_REPORT_PROGRAM));
    if (command.isEmpty())
        QSKIP("setpriv (util-linux) is needed to run the program as an ordinary user");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    VOLMAR_CHECK(MakeClosedTree(dir.path(), 0));
    const QString saved = dir.path() + "/saved.json";
    // The export goes to standard output and the test writes the file, so the ordinary user needs
    // no right to write into the directory.
    const ProgramRun exported = RunProgram(command.front(), command.mid(1) + QStringList{"--tree", dir.path(), "--export", "-"});
    QVERIFY(WriteFile(saved, exported.Out));
    // Both live sides are read after saved.json was written, so they agree and no change is
    // reported. The runs are all finished before the directory is opened again and the results are
    // checked, as a failing check leaves the test at once.
    const ProgramRun live = RunProgram(command.front(),
                                       command.mid(1) + QStringList{"--compare", dir.path(), dir.path()});
    const ProgramRun json = RunProgram(command.front(), command.mid(1) + QStringList{"--compare", saved, dir.path(),
                                                                                     "--format=json"});
    ::chmod(QFile::encodeName(dir.path() + "/closed").constData(), 0755);
    // What was read is compared; each directory that was not is named once,
    // as --tree names it, and the status says the comparison is not whole.
    QCOMPARE(live.Code, 1);
    // The whole error output is compared: although both sides met the same closed directory, it is
    // named just once.
    QCOMPARE(QString::fromUtf8(live.Err).trimmed(),
             QStringLiteral("volmar-report: \"%1/closed\" ist nicht lesbar: Zugriff verweigert").arg(dir.path()));
    QVERIFY(live.Out.contains("Keine Änderung."));
    QCOMPARE(json.Code, 1);
    const QJsonArray unread = QJsonDocument::fromJson(json.Out).object()["unread"].toArray();
    // Unlike the message, the JSON has one entry for each side. The one for "before" comes from
    // the saved scan, so an export keeps the note of what could not be read.
    QCOMPARE(unread.size(), 2);
    QCOMPARE(unread[0].toObject()["side"].toString(), QStringLiteral("before"));
    QCOMPARE(unread[1].toObject()["side"].toString(), QStringLiteral("after"));
    QCOMPARE(unread[1].toObject()["path"].toString(), dir.path() + "/closed");
    QVERIFY(!json.Err.contains("Hinweis"));
}

VOLMAR_TEST_MAIN(TestCompareFormats)
#include "test_compare_formats.moc"
