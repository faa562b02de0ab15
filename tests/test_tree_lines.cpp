// The directory table, the tree lines, the display paths and branch ends.
#include <QTest>

#include <random>
#include <string>
#include <vector>

#include "drives/format.h"
#include "tree/directory_table.h"
#include "tree/display_text.h"
#include "tree/tree_lines.h"
#include "tests/test_main.h"

using namespace volmar;

namespace {

// The sample tree: C: (1), DOS (2), WINDOWS (2), SYSTEM (3), TEMP (3), X (4), UTIL (2).
void FillSample(DirectoryTable& table)
{
    table.Reset("C:", "/mnt/c");
    table.Append(0, "DOS");
    const auto windows = table.Append(0, "WINDOWS");
    table.Append(windows, "SYSTEM");
    const auto temp = table.Append(windows, "TEMP");
    table.Append(temp, "X");
    table.Append(0, "UTIL");
}

// A table built from a list of depths in pre-order (the first is the root).
void FillFromDepths(DirectoryTable& table, const std::vector<std::uint32_t>& depths)
{
    table.Reset("C:", "/");
    std::vector<std::uint32_t> lastAtDepth(2, 0);
    for (std::size_t n = 1; n < depths.size(); ++n) {
        const std::uint32_t d = depths[n];
        const auto index = table.Append(lastAtDepth[d - 1], "d" + std::to_string(n));
        if (lastAtDepth.size() <= d)
            lastAtDepth.resize(d + 1);
        lastAtDepth[d] = index;
    }
}

// The rules as first written down, walking the table forward, for comparing
// with the quick forms.
bool ReferenceBranchContinues(const DirectoryTable& t, std::uint32_t k, std::uint32_t i)
{
    for (std::uint32_t j = i + 1; j <= t.Count(); ++j) {
        if (t.Depth(j) < k)
            return false;
        if (t.Depth(j) == 1)
            return false;
        if (t.Depth(j) == k)
            return true;
    }
    return false;
}

std::uint32_t ReferenceSubtreeEnd(const DirectoryTable& t, std::uint32_t i)
{
    if (i == t.Count())
        return i;
    if (i == 0)
        return t.Count();
    for (std::uint32_t j = i + 1; j <= t.Count(); ++j)
        if (t.Depth(j) <= t.Depth(i))
            return j - 1;
    return t.Count();
}

std::string ReferencePrefix(const DirectoryTable& t, std::uint32_t i, int D)
{
    if (D <= 0 || i == 0)
        return " "; // for the root in place of the text of steps 3 to 6
    const std::string blank30 = Utf8Left(RepeatChar(' ', D - 1), 30);
    const std::string line30 = Utf8Left(RepeatChar("\u2500", D - 1), 30);
    auto segment = [&](const std::string& full, std::uint32_t k) {
        if (k > 20)
            return full;
        const int n = 2 * static_cast<int>(k) + 1 - (D / (static_cast<int>(k) / 2));
        return n <= 0 ? std::string() : Utf8Left(full, static_cast<std::size_t>(n));
    };
    const std::uint32_t d = t.Depth(i);
    std::string prefix;
    for (std::uint32_t k = 1; k < d; ++k) {
        prefix += ReferenceBranchContinues(t, k, i) ? "\u2502" : " ";
        if (k >= 2)
            prefix += segment(blank30, k);
    }
    const long next = i < t.Count() ? static_cast<long>(t.Depth(i + 1)) : -1;
    prefix += next >= static_cast<long>(d) && ReferenceBranchContinues(t, d, i) ? "\u251C" : "\u2514";
    prefix += segment(line30, d);
    prefix += next > static_cast<long>(d) ? "\u252C\u2500" : "\u2500\u2500";
    return Utf8Left(prefix, 255);
}

}  // namespace

class TestTreeLines : public QObject {
    Q_OBJECT
private slots:
    void segmentWidths_data();
    void segmentWidths();
    void sampleLines_data();
    void sampleLines();
    void quickFormsFollowTheRules();
    void branchEndsAndPaths();
    void longLinesAreCut();
    void namesAreShownAsUtf8();
    void bidiFormattingIsNotObeyed_data();
    void bidiFormattingIsNotObeyed();
    void findEntry();
    void tableMemory();
};

void TestTreeLines::segmentWidths_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<QList<int>>("widths"); // levels 2 to 20
    auto repeat = [](QList<int> head, int value, int total) {
        while (head.size() < total)
            head << value;
        return head;
    };
    QTest::newRow("1") << 1 << repeat({}, 0, 19);
    QTest::newRow("2") << 2 << repeat({}, 1, 19);
    QTest::newRow("3 standard") << 3 << repeat({}, 2, 19);
    QTest::newRow("4") << 4 << repeat({1}, 3, 19);
    QTest::newRow("5 start") << 5 << repeat({0, 2}, 4, 19);
    QTest::newRow("10") << 10 << repeat({0, 0, 4, 6}, 9, 19);
    QTest::newRow("20") << 20 << repeat({0, 0, 0, 1, 7, 9, 12, 14, 17}, 19, 19);
    QTest::newRow("100") << 100
                         << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 9, 11, 15, 17, 21, 23, 26, 28, 30};
}

void TestTreeLines::segmentWidths()
{
    QFETCH(int, depth);
    QFETCH(QList<int>, widths);
    QList<int> actual;
    for (std::uint32_t level = 2; level <= 20; ++level)
        actual << SegmentWidth(depth, level);
    QCOMPARE(actual, widths);
    // Deeper levels all use min(TreeDepth - 1, 30).
    QCOMPARE(SegmentWidth(depth, 21), std::min(depth - 1, 30));
    QCOMPARE(SegmentWidth(depth, 5000), std::min(depth - 1, 30));
}

void TestTreeLines::sampleLines_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("standard 3") << 3
                                << QStringList{" C:",
                                               " ├────DOS",
                                               " ├──┬─WINDOWS",
                                               " │  ├────SYSTEM",
                                               " │  └──┬─TEMP",
                                               " │     └────X",
                                               " └────UTIL"};
    QTest::newRow("1 without segments") << 1
                                        << QStringList{" C:", " ├──DOS", " ├┬─WINDOWS", " │├──SYSTEM",
                                                       " │└┬─TEMP", " │ └──X", " └──UTIL"};
}

void TestTreeLines::sampleLines()
{
    QFETCH(int, depth);
    QFETCH(QStringList, lines);
    DirectoryTable table;
    FillSample(table);
    QStringList actual;
    for (std::uint32_t i = 0; i <= table.Count(); ++i)
        actual << QString::fromStdString(TreeLine(table, i, depth));
    QCOMPARE(actual, lines);
}

void TestTreeLines::quickFormsFollowTheRules()
{
    // A random tree of 3,000 directories up to 40 levels deep: the quick
    // forms (next-sibling links) must give what the forward walks give.
    std::mt19937 random(20240611);
    std::vector<std::uint32_t> depths{1};
    while (depths.size() < 3000) {
        const std::uint32_t previous = depths.back();
        const std::uint32_t choice = random() % 10;
        std::uint32_t d = previous + 1; // deeper
        if (choice < 4 && previous > 1)
            d = previous; // sibling
        else if (choice < 7 && previous > 2)
            d = 2 + random() % (previous - 1); // back up
        depths.push_back(std::min<std::uint32_t>(d, 40));
    }
    DirectoryTable table;
    FillFromDepths(table, depths);
    for (std::uint32_t i = 0; i <= table.Count(); ++i) {
        QCOMPARE(SubtreeEnd(table, i), ReferenceSubtreeEnd(table, i));
        for (std::uint32_t k = 1; k <= table.Depth(i) + 2; ++k)
            QCOMPARE(BranchContinues(table, k, i), ReferenceBranchContinues(table, k, i));
    }
    for (int D : {0, 1, 2, 3, 4, 5, 7, 10, 11, 20, 29, 33, 64, 100}) {
        const TreeLineBuilder builder(D);
        for (std::uint32_t i = 0; i <= table.Count(); ++i)
            QCOMPARE(builder.Prefix(table, i), ReferencePrefix(table, i, D));
    }
}

void TestTreeLines::branchEndsAndPaths()
{
    DirectoryTable table;
    FillSample(table);
    QCOMPARE(SubtreeEnd(table, 0), 6u);
    QCOMPARE(SubtreeEnd(table, 6), 6u);  // the last entry
    QCOMPARE(SubtreeEnd(table, 2), 5u);  // WINDOWS holds SYSTEM, TEMP, X
    QCOMPARE(SubtreeEnd(table, 1), 1u);  // a leaf
    QCOMPARE(FullPath(table, 0), std::string("C:"));
    QCOMPARE(FullPath(table, 5), std::string("C:\\WINDOWS\\TEMP\\X"));
    QCOMPARE(ReadPath(table, 0), std::string("/mnt/c"));
    QCOMPARE(ReadPath(table, 5), std::string("/mnt/c/WINDOWS/TEMP/X"));
    QCOMPARE(table.Parent(0), NoParent);
    QCOMPARE(table.Depth(5), 4u);
}

void TestTreeLines::longLinesAreCut()
{
    // 300 levels: depths beyond 255 keep counting, and the lines, as the
    // display path, stop at 255 characters.
    DirectoryTable table;
    table.Reset("C:", "/");
    std::uint32_t parent = 0;
    for (int n = 0; n < 300; ++n)
        parent = table.Append(parent, "ordner");
    QCOMPARE(table.Depth(300), 301u);
    QCOMPARE(Utf8Length(TreeLine(table, 300, 100)), std::size_t{255});
    QCOMPARE(Utf8Length(TreeLinePrefix(table, 300, 100)), std::size_t{255});
    QCOMPARE(Utf8Length(FullPath(table, 300)), std::size_t{255});
    QVERIFY(FullPath(table, 300).rfind("C:\\ordner\\ordner", 0) == 0);
    QCOMPARE(ReadPath(table, 300).size(), std::size_t{300 * 7});

    // A long name: whole in the table, cut in its line.
    const std::string longName(400, 'n');
    const auto entry = table.Append(0, longName);
    QCOMPARE(table.Name(entry), std::string_view(longName));
    const std::string line = TreeLine(table, entry, 3);
    QCOMPARE(Utf8Length(line), std::size_t{255});
    QVERIFY(line.rfind(" └────nnn", 0) == 0);
}

void TestTreeLines::namesAreShownAsUtf8()
{
    QCOMPARE(DisplayName("Grüße"), std::string("Grüße"));
    QCOMPARE(DisplayName("a\xFF" "b"), std::string("a\uFFFD" "b"));
    QCOMPARE(DisplayName("\xC3"), std::string("\uFFFD"));           // cut sequence
    QCOMPARE(DisplayName("\xC0\xAF"), std::string("\uFFFD\uFFFD")); // overlong
    QCOMPARE(DisplayName("\xED\xA0\x80"), std::string("\uFFFD\uFFFD\uFFFD")); // surrogate
    // Control characters would break a line or a path panel apart.
    QCOMPARE(DisplayName("new\nline"), std::string("new\uFFFDline"));
    QCOMPARE(DisplayName("\tx\r\x7F"), std::string("\uFFFDx\uFFFD\uFFFD"));
    QCOMPARE(DisplayName("a\u0085b\u00A0c"), std::string("a\uFFFDb\u00A0c")); // C1 control, no-break space

    DirectoryTable table;
    table.Reset("C:", "/");
    const auto latin1 = table.Append(0, "M\xFCll");
    QCOMPARE(table.Name(latin1).size(), std::size_t{4}); // the bytes as they are
    QCOMPARE(FullPath(table, latin1), std::string("C:\\M\uFFFDll"));
    QCOMPARE(TreeLine(table, latin1, 3), std::string(" └────M\uFFFDll"));
    const auto broken = table.Append(latin1, "two\nlines");
    QCOMPARE(table.Name(broken), std::string_view("two\nlines"));
    QCOMPARE(FullPath(table, broken), std::string("C:\\M\uFFFDll\\two\uFFFDlines"));
}

void TestTreeLines::bidiFormattingIsNotObeyed_data()
{
    QTest::addColumn<QString>("character");
    for (char32_t c : {U'\u202A', U'\u202B', U'\u202C', U'\u202D', U'\u202E', U'\u2066', U'\u2067',
                       U'\u2068', U'\u2069', U'\u200E', U'\u200F', U'\u061C'})
        QTest::addRow("U+%04X", unsigned(c)) << QString::fromUcs4(&c, 1);
}

void TestTreeLines::bidiFormattingIsNotObeyed()
{
    // A directory named U+202E "rtl" would show as "ltr", and the rest of its
    // line reversed; every formatting character shows as U+FFFD instead.
    QFETCH(QString, character);
    const std::string name = (character + "rtl").toStdString();
    QCOMPARE(DisplayName(name), std::string("\uFFFDrtl"));

    DirectoryTable table;
    table.Reset("C:", "/");
    const auto entry = table.Append(0, name);
    table.Append(entry, "x" + name + "y");
    QCOMPARE(TreeLine(table, entry, 3), std::string(" \u2514\u2500\u2500\u252C\u2500\uFFFDrtl"));
    QCOMPARE(FullPath(table, 2), std::string("C:\\\uFFFDrtl\\x\uFFFDrtly"));
}

void TestTreeLines::findEntry()
{
    DirectoryTable table;
    FillSample(table);
    QCOMPARE(FindEntry(table, ""), std::optional<std::uint32_t>(0));
    QCOMPARE(FindEntry(table, "."), std::optional<std::uint32_t>(0));
    QCOMPARE(FindEntry(table, "WINDOWS/TEMP/X"), std::optional<std::uint32_t>(5));
    QCOMPARE(FindEntry(table, "WINDOWS\\SYSTEM/"), std::optional<std::uint32_t>(3));
    QCOMPARE(FindEntry(table, "UTIL"), std::optional<std::uint32_t>(6));
    QCOMPARE(FindEntry(table, "windows"), std::nullopt);
    QCOMPARE(FindEntry(table, "DOS/X"), std::nullopt);
    // A backslash inside a Linux name is part of the name.
    const auto odd = table.Append(6, "a\\b");
    QCOMPARE(FindEntry(table, "UTIL/a\\b"), std::optional<std::uint32_t>(odd));
}

void TestTreeLines::tableMemory()
{
    // Files are not stored; a directory costs its entry and its name.
    constexpr std::uint32_t Directories = 200000;
    DirectoryTable table;
    table.Reset("C:", "/");
    std::size_t nameBytes = 0;
    for (std::uint32_t n = 1; n <= Directories; ++n) {
        const std::string name = "dir" + std::to_string(n);
        nameBytes += name.size();
        table.Append(n % 7 == 0 ? 0 : n - 1, name);
    }
    const double perDirectory = static_cast<double>(table.MemoryBytes() - nameBytes) / Directories;
    QVERIFY2(perDirectory <= 64.0, qPrintable(QString::number(perDirectory)));
}

VOLMAR_TEST_MAIN(TestTreeLines)
#include "test_tree_lines.moc"
