// The directory table, the tree lines, the display paths and branch ends.
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <QTest>

#include "drives/drive_tables.h"
#include "drives/format.h"
#include "drives/inventory.h"
#include "platform/qt_text.h"
#include "tests/test_main.h"
#include "tree/depth_steps.h"
#include "tree/directory_table.h"
#include "tree/display_text.h"
#include "tree/scan_request.h"
#include "tree/tree_lines.h"

using namespace volmar;

namespace {

// The sample tree: C: (1), DOS (2), WINDOWS (2), SYSTEM (3), TEMP (3), X (4), UTIL (2).
void FillSample(DirectoryTable& table)
{
    // Reset makes the root entry 0, and each Append returns the next index, so UTIL ends up as
    // entry 6. Count() is the last index, not the number of entries, which is why loops over the
    // table run to i <= Count().
    table.Reset("C:", "/mnt/c");
    table.Append(0, "DOS");
    const auto windows = table.Append(0, "WINDOWS");
    table.Append(windows, "SYSTEM");
    const auto temp = table.Append(windows, "TEMP");
    table.Append(temp, "X");
    table.Append(0, "UTIL");
}

// A table built from a list of depths in pre-order (the first is the root),
// entry n named name(n).
void FillFromDepths(DirectoryTable& table, const std::vector<std::uint32_t>& depths,
                    const std::function<std::string(std::size_t)>& name =
                        [](std::size_t n) { return "d" + std::to_string(n); })
{
    table.Reset("C:", "/");
    // Slot d holds the newest entry at depth d. Slot 1 starts as the root's index 0, and slot 0 is
    // never used, as no depth after the first is below 2.
    std::vector<std::uint32_t> lastAtDepth(2, 0);
    for (std::size_t n = 1; n < depths.size(); ++n) {
        const std::uint32_t d = depths[n];
        // In pre-order the parent is the newest entry one level up. Depths 1, 2, 3, 3, 2 give
        // entries 1 to 4 the parents 0, 1, 1, 0. A depth may exceed the one before it by at most
        // one, or the slot read here would be missing or belong to an earlier branch.
        const auto index = table.Append(lastAtDepth[d - 1], name(n));
        if (lastAtDepth.size() <= d)
            lastAtDepth.resize(d + 1);
        // Deeper slots keep stale indices from the branch just left. They do no harm, because a
        // walk that goes down again overwrites each one before it is read as a parent.
        lastAtDepth[d] = index;
    }
}

// The depths of a random tree of `count` directories, at most `deepest`
// levels deep, in pre-order.
std::vector<std::uint32_t> RandomDepths(std::mt19937& random, std::size_t count, std::uint32_t deepest)
{
    std::vector<std::uint32_t> depths{1};
    while (depths.size() < count) {
        const std::uint32_t previous = depths.back();
        // Of ten choices, 0 to 3 make a sibling, 4 to 6 go back up and 7 to 9 go deeper. After the
        // root each choice goes deeper, so depth 1 appears once; after depth 2 the choices 4 to 6
        // go deeper as well.
        const std::uint32_t choice = random() % 10;
        std::uint32_t d = previous + 1; // deeper
        if (choice < 4 && previous > 1)
            d = previous; // sibling
        else if (choice < 7 && previous > 2)
            d = 2 + random() % (previous - 1); // back up
        // The cut turns a step below the deepest level into another sibling. `deepest` must be at
        // least 2, or further entries of depth 1 would appear, for which FillFromDepths has no
        // parent.
        depths.push_back(std::min<std::uint32_t>(d, deepest));
    }
    return depths;
}

// The rules as first written down, walking the table forward, for comparing
// with the quick forms.
bool ReferenceBranchContinues(const DirectoryTable& t, std::uint32_t k, std::uint32_t i)
{
    // The first later entry at depth k or above decides. In the sample, level 2 seen from SYSTEM
    // (3) passes TEMP and X and meets UTIL at depth 2, so it continues; level 3 seen from X (5)
    // meets UTIL first and has ended.
    for (std::uint32_t j = i + 1; j <= t.Count(); ++j) {
        if (t.Depth(j) < k)
            return false;
        // This matters for k = 1 alone, since the test above already covers depth 1 for larger k.
        // The root has no siblings, so level 1 never continues.
        if (t.Depth(j) == 1)
            return false;
        if (t.Depth(j) == k)
            return true;
    }
    return false;
}

// Gives the index of the last entry below i, or i itself for a leaf. Pre-order keeps a subtree in
// one unbroken run, so one end index describes it.
std::uint32_t ReferenceSubtreeEnd(const DirectoryTable& t, std::uint32_t i)
{
    if (i == t.Count())
        return i;
    if (i == 0)
        return t.Count();
    // The run ends just before the first entry that is no deeper than i. For WINDOWS (2) the walk
    // passes entries 3, 4 and 5 and stops at UTIL (6), giving 5.
    for (std::uint32_t j = i + 1; j <= t.Count(); ++j)
        if (t.Depth(j) <= t.Depth(i))
            return j - 1;
    return t.Count();
}

std::string ReferencePrefix(const DirectoryTable& t, std::uint32_t i, int D)
{
    if (D <= 0 || i == 0)
        return " "; // the root and a depth of 0 draw no branches, only one blank
    // The full segment is D - 1 characters, at most 30. Utf8Left is given a count of characters,
    // which matters for the line version, where one character takes three bytes.
    const std::string blank30 = Utf8Left(RepeatChar(' ', D - 1), 30);
    const std::string line30 = Utf8Left(RepeatChar("\u2500", D - 1), 30);
    auto segment = [&](const std::string& full, std::uint32_t k) {
        if (k > 20)
            return full;
        // Both divisions drop their remainder, and k must be at least 2 or the divisor would be 0.
        // With D = 5, level 2 gives 5 - 5 = 0, level 3 gives 7 - 5 = 2, and level 4 gives 9 - 2 =
        // 7, which the full segment cuts to 4.
        const int n = 2 * static_cast<int>(k) + 1 - (D / (static_cast<int>(k) / 2));
        return n <= 0 ? std::string() : Utf8Left(full, static_cast<std::size_t>(n));
    };
    const std::uint32_t d = t.Depth(i);
    std::string prefix;
    // Each level above the entry adds a bar or a blank and then its gap; level 1 has no gap. For
    // TEMP at D = 3 this gives " │  ", the connector and line add "└──", and the tail "┬─" makes "
    // │  └──┬─".
    for (std::uint32_t k = 1; k < d; ++k) {
        prefix += ReferenceBranchContinues(t, k, i) ? "\u2502" : " ";
        if (k >= 2)
            prefix += segment(blank30, k);
    }
    // The last entry has nothing after it; -1 is below any depth, so it gets the corner and the
    // tail without a branch.
    const long next = i < t.Count() ? static_cast<long>(t.Depth(i + 1)) : -1;
    prefix += next >= static_cast<long>(d) && ReferenceBranchContinues(t, d, i) ? "\u251C" : "\u2514";
    prefix += segment(line30, d);
    // In pre-order a deeper next entry is a child of this one, so a single look ahead tells
    // whether it has children. Both tails are two characters wide, so the prefix width depends on
    // depth and D alone.
    prefix += next > static_cast<long>(d) ? "\u252C\u2500" : "\u2500\u2500";
    return Utf8Left(prefix, 255);
}

}  // namespace

// Qt Test runs the private slots as test functions and calls a slot's _data partner first to fill
// its rows. Each test builds its own table, so none depends on another having run.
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
    void lineWidthsFollowTheLines_data();
    void lineWidthsFollowTheLines();
    void depthSteps_data();
    void depthSteps();
    void depthButtonWalks();
    void driveScanRequest_data();
    void driveScanRequest();
};

void TestTreeLines::segmentWidths_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<QList<int>>("widths"); // levels 2 to 20
    // Pads a list up to `total` values. The levels where the formula still bites are written out,
    // and the rest repeat the cap of depth - 1.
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
    // Level 5 gives 11 - 20/2 = 1, level 6 gives 13 - 20/3 = 7, and from level 11 on 23 - 20/5 =
    // 19 reaches the cap.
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
    // At depth 1 the full segment is 0 characters long, so just the connectors and the
    // two-character tails remain.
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
    DirectoryTable table;
    FillFromDepths(table, RandomDepths(random, 3000, 40));
    for (std::uint32_t i = 0; i <= table.Count(); ++i) {
        QCOMPARE(SubtreeEnd(table, i), ReferenceSubtreeEnd(table, i));
        // Levels up to two below the entry's own are asked too. There the answer depends on its
        // descendants: level 3 seen from WINDOWS continues, because SYSTEM follows at depth 3.
        for (std::uint32_t k = 1; k <= table.Depth(i) + 2; ++k)
            QCOMPARE(BranchContinues(table, k, i), ReferenceBranchContinues(table, k, i));
    }
    // The values cover 0, which draws no branches, small depths where the formula gives the
    // widths, and both sides of the 30-character cap.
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
    // The root has two names: "C:" starts the display path, and the mount point starts the path
    // used for reading.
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
    // Each level adds "/ordner", 7 bytes. The root "/" must not add a second slash, and this path
    // is not cut at 255, as a shortened one would name another directory.
    QCOMPARE(ReadPath(table, 300).size(), std::size_t{300 * 7});

    // A long name: whole in the table, cut in its line.
    const std::string longName(400, 'n');
    const auto entry = table.Append(0, longName);
    QCOMPARE(table.Name(entry), std::string_view(longName));
    const std::string line = TreeLine(table, entry, 3);
    QCOMPARE(Utf8Length(line), std::size_t{255});
    // The prefix takes 6 characters, which leaves 249 for the name. The entry is the root's last
    // child, hence the corner.
    QVERIFY(line.rfind(" └────nnn", 0) == 0);
}

void TestTreeLines::namesAreShownAsUtf8()
{
    QCOMPARE(DisplayName("Grüße"), std::string("Grüße"));
    // The literal is split because a hex escape takes in all hex digits that follow, and "b" is
    // one.
    QCOMPARE(DisplayName("a\xFF" "b"), std::string("a\uFFFD" "b"));
    QCOMPARE(DisplayName("\xC3"), std::string("\uFFFD"));           // cut sequence
    // Each byte that cannot belong to a valid sequence gets its own replacement, whereas the lone
    // cut lead byte above gives one.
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
    // The replacement happens when text is shown, not when it is stored, so the table still holds
    // the single byte.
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
    // The child carries the character in the middle of its name, which shows that not just a
    // leading one is replaced. It also gives the entry a child, hence the branch in its tail.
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
    // X exists under TEMP but not under DOS, so a match on the last name alone would be wrong.
    QCOMPARE(FindEntry(table, "DOS/X"), std::nullopt);
    // A backslash inside a Linux name is part of the name.
    const auto odd = table.Append(6, "a\\b");
    // A backslash separates names in "WINDOWS\\SYSTEM/" yet belongs to the name here, so the
    // lookup cannot simply split at each one.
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
        // Every seventh directory hangs from the root and the others from the one before, giving
        // short chains that stay in pre-order: 1 to 6 go down, 7 starts again at the root.
        table.Append(n % 7 == 0 ? 0 : n - 1, name);
    }
    // The bytes of the names are taken off, so the limit holds for all other memory, including
    // whatever is spent on storing a name beyond its own bytes.
    const double perDirectory = static_cast<double>(table.MemoryBytes() - nameBytes) / Directories;
    QVERIFY2(perDirectory <= 64.0, qPrintable(QString::number(perDirectory)));
}

void TestTreeLines::lineWidthsFollowTheLines_data()
{
    QTest::addColumn<int>("deepest");
    QTest::addColumn<int>("longestName");
    QTest::newRow("shallow, short names") << 6 << 12;
    QTest::newRow("40 levels, names of umlauts") << 40 << 30;
    QTest::newRow("120 levels: lines cut at 255") << 120 << 8;
    QTest::newRow("long names cut at 255") << 4 << 300;
}

void TestTreeLines::lineWidthsFollowTheLines()
{
    // The width rule gives each line's prefix exactly, and the widest line
    // is the longest of the lines as built, at every TreeDepth.
    QFETCH(int, deepest);
    QFETCH(int, longestName);
    // The seed comes from the row's values, 6012 for the first row, so each row has its own tree
    // and a failure can be repeated.
    std::mt19937 random(static_cast<unsigned>(deepest * 1000 + longestName));
    DirectoryTable table;
    // The depths are drawn in full before the first name is asked for. Both use the one generator,
    // so changing either changes the test data.
    FillFromDepths(table, RandomDepths(random, 1500, static_cast<std::uint32_t>(deepest)), [&](std::size_t) {
        // Names of several bytes per character: a byte count would overstate them.
        std::string name;
        for (std::uint32_t c = 1 + random() % static_cast<std::uint32_t>(longestName); c > 0; --c)
            name += c % 3 == 0 ? "ü" : "x";
        return name;
    });
    const TreeLineWidths widths(table);
    for (int D : {0, 1, 2, 3, 4, 5, 10, 11, 20, 29, 31, 33, 64, 99, 100}) {
        const TreeLineBuilder builder(D);
        std::size_t widest = 0;
        for (std::uint32_t i = 0; i <= table.Count(); ++i) {
            const std::size_t prefix = Utf8Length(builder.Prefix(table, i));
            // PrefixChars gives the uncut width from the two depths alone, while the built prefix
            // stops at 255, hence the minimum.
            QCOMPARE(prefix, std::min(PrefixChars(D, table.Depth(i)), std::size_t{255}));
            widest = std::max(widest, Utf8Length(builder.Line(table, i)));
        }
        QCOMPARE(widths.WidestLine(D), widest);
    }
    // Widths made without a table have no lines, so the widest is 0.
    QCOMPARE(TreeLineWidths().WidestLine(3), std::size_t{0});
}

void TestTreeLines::depthSteps_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("smaller");
    QTest::addColumn<int>("larger");
    QTest::newRow("1: smaller does nothing") << 1 << 1 << 2;
    QTest::newRow("2") << 2 << 1 << 3;
    QTest::newRow("9") << 9 << 8 << 10;
    QTest::newRow("10") << 10 << 9 << 12;
    QTest::newRow("11") << 11 << 10 << 13;
    QTest::newRow("12") << 12 << 10 << 14;
    QTest::newRow("29") << 29 << 27 << 33;
    QTest::newRow("30") << 30 << 28 << 34;
    // Odd values above 10 are not on the walk from 1 but must still step sensibly. The smaller
    // button changes its step between 32, which goes down by 2, and 33, which goes down by 4.
    QTest::newRow("31") << 31 << 29 << 35;
    QTest::newRow("32") << 32 << 30 << 36;
    QTest::newRow("33") << 33 << 29 << 37;
    QTest::newRow("34") << 34 << 30 << 38;
    QTest::newRow("98") << 98 << 94 << 100;
    QTest::newRow("99: larger stops at 100") << 99 << 95 << 100;
    QTest::newRow("100: larger does nothing") << 100 << 96 << 100;
}

void TestTreeLines::depthSteps()
{
    QFETCH(int, depth);
    QFETCH(int, smaller);
    QFETCH(int, larger);
    QCOMPARE(SmallerTreeDepth(depth), smaller);
    QCOMPARE(LargerTreeDepth(depth), larger);
}

void TestTreeLines::depthButtonWalks()
{
    // From 1 the larger button visits 1 to 10, 12 to 30 by two, 34 to 98 by
    // four, then 100; the smaller one goes back 100, 96 ... 32, 30 ... 10, 9 ... 1.
    QList<int> up{1};
    // A button at its limit returns the value it was given, and that ends the walk.
    while (LargerTreeDepth(up.back()) != up.back())
        up << LargerTreeDepth(up.back());
    QList<int> expectedUp;
    for (int d = 1; d <= 10; ++d)
        expectedUp << d;
    for (int d = 12; d <= 30; d += 2)
        expectedUp << d;
    for (int d = 34; d <= 98; d += 4)
        expectedUp << d;
    expectedUp << 100;
    QCOMPARE(up, expectedUp);

    QList<int> down{100};
    while (SmallerTreeDepth(down.back()) != down.back())
        down << SmallerTreeDepth(down.back());
    QList<int> expectedDown{100};
    // The way down is not the way up reversed: from 100 it meets 96, 92 and so on, where the way
    // up met 98 and 94. The two agree again from 30 down.
    for (int d = 96; d >= 32; d -= 4)
        expectedDown << d;
    for (int d = 30; d >= 10; d -= 2)
        expectedDown << d;
    for (int d = 9; d >= 1; --d)
        expectedDown << d;
    QCOMPARE(down, expectedDown);
}

void TestTreeLines::driveScanRequest_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<double>("usedBytes");
    QTest::addColumn<double>("totalBytes");
    QTest::addColumn<QString>("rootName");
    QTest::addColumn<double>("divisor");
    QTest::addColumn<bool>("unreachable");
    QTest::newRow("a used drive") << 'C' << 5e12 << 8e12 << "C:" << 5e12 << false;
    QTest::newRow("an empty drive") << 'D' << 0.0 << 1e9 << "D:" << 1.0 << false;
    // A total of -1 marks the drive that did not answer. An empty drive also has 0 used bytes, so
    // the used bytes alone could not tell the two apart.
    QTest::newRow("a drive that does not answer") << 'E' << 0.0 << -1.0 << "E:" << 1.0 << true;
    QTest::newRow("negative used bytes") << 'F' << -5.0 << 1e9 << "F:" << 1.0 << false;
    // A missing letter must leave just ":" as the name, without a zero character in front.
    QTest::newRow("no letter") << '\0' << 100.0 << 1e9 << ":" << 100.0 << false;
}

void TestTreeLines::driveScanRequest()
{
    // The window's selection (with the inventory it came from) and the
    // report's drive record give one request; its per-cent divisor is never
    // 0, and a drive that did not answer the survey is not to be read.
    QFETCH(char, letter);
    QFETCH(double, usedBytes);
    QFETCH(double, totalBytes);
    QFETCH(QString, rootName);
    QFETCH(double, divisor);
    QFETCH(bool, unreachable);
    DriveSelection selection;
    selection.DriveLetter = letter;
    selection.HasVolumeLabel = true;
    selection.ClusterSize = 4096;
    selection.UsedBytes = usedBytes;
    selection.ClusterSizeText = "        4.096";
    selection.MountPoint = "/mnt/c";
    DriveRecord drive;
    drive.Letter = letter;
    drive.HasLabel = true;
    drive.ClusterSize = 4096;
    drive.UsedBytes = static_cast<std::int64_t>(usedBytes);
    drive.TotalBytes = static_cast<std::int64_t>(totalBytes);
    drive.MountPoint = "/mnt/c";
    DriveInventory inventory;
    inventory.Count = 1;
    // The entries are counted from 1, so with a Count of 1 the drive stands in slot 1.
    inventory.Entries[1] = drive;
    // Both ways of making a request must agree. The selection is given no total here, so that
    // overload has to learn from the inventory whether the drive answered.
    for (const ScanRequest& request : {DriveScanRequest(selection, inventory), DriveScanRequest(drive)}) {
        QCOMPARE(request.RootName, ToUtf8(rootName));
        QCOMPARE(request.RootReadPath, std::string("/mnt/c"));
        QCOMPARE(request.ClusterSize, std::int64_t{4096});
        QVERIFY(request.HasVolumeLabel);
        QCOMPARE(request.UsedBytes, divisor);
        QCOMPARE(request.Unreachable, unreachable);
    }
    // A letter the inventory does not know is read as usual.
    QVERIFY(!DriveScanRequest(selection, DriveInventory{}).Unreachable);
}

VOLMAR_TEST_MAIN(TestTreeLines)
#include "test_tree_lines.moc"
