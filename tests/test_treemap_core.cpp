// The treemap without a window: the squarified layout as a table of cases
// (areas in proportion, no overlap, inside the parent, aspect ratios no
// worse than the paper's algorithm), the nested layout of scanned trees
// (10,000 siblings, depth 100), what the scan keeps for the picture
// against its figures, the compare of two states, and the bound of the page.

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <sstream>
#include <vector>

#include <QTest>

#include "tests/test_main.h"
#include "tests/tree_test_support.h"
#include "tree/directory_table.h"
#include "tree/scanner.h"
#include "tree/tree_lines.h"
#include "treemap/squarify.h"
#include "treemap/treemap_compare.h"
#include "treemap/treemap_data.h"
#include "treemap/treemap_layout.h"
#include "treemap/treemap_page.h"

using namespace volmar;
using namespace volmar::testing;

namespace {

// The paper's algorithm as it prints it: squarify(children, row, w) lays
// the row along the shorter side w when adding the next child would make
// its worst aspect ratio worse, and goes on with what is left.
struct Reference {
    std::vector<TileRect> Out;
    TileRect Free;
    // worst(R, w) of a row of sum s, smallest and largest area.
    static double Worst(double s, double smallest, double largest, double w)
    {
        return std::max(w * w * largest / (s * s), s * s / (w * w * smallest));
    }
    void Layout(const std::vector<double>& children, std::size_t first, std::size_t last, double s)
    {
        if (Free.W >= Free.H) {
            const double width = s / Free.H;
            double y = Free.Y;
            for (std::size_t i = first; i < last; ++i) {
                Out.push_back({Free.X, y, width, children[i] / width});
                y += children[i] / width;
            }
            Free.X += width;
            Free.W -= width;
        } else {
            const double height = s / Free.W;
            double x = Free.X;
            for (std::size_t i = first; i < last; ++i) {
                Out.push_back({x, Free.Y, children[i] / height, height});
                x += children[i] / height;
            }
            Free.Y += height;
            Free.H -= height;
        }
    }
    // The row is children[first, next); children are sorted, so its first
    // is its largest and its last its smallest.
    void Run(const std::vector<double>& children)
    {
        std::size_t first = 0;
        std::size_t next = 0;
        double s = 0;
        while (next < children.size()) {
            const double w = std::min(Free.W, Free.H);
            const double longer = s + children[next];
            if (next == first
                || Worst(s, children[next - 1], children[first], w)
                       >= Worst(longer, children[next], children[first], w)) {
                s = longer;
                ++next;
            } else {
                Layout(children, first, next, s);
                first = next;
                s = 0;
            }
        }
        if (next > first)
            Layout(children, first, next, s);
    }
};

[[nodiscard]] bool Inside(const TileRect& r, const TileRect& outer, double slack = 1e-6)
{
    return r.X >= outer.X - slack && r.Y >= outer.Y - slack && r.X + r.W <= outer.X + outer.W + slack
           && r.Y + r.H <= outer.Y + outer.H + slack;
}

[[nodiscard]] bool Overlap(const TileRect& a, const TileRect& b, double slack = 1e-6)
{
    return a.X + slack < b.X + b.W && b.X + slack < a.X + a.W && a.Y + slack < b.Y + b.H && b.Y + slack < a.Y + a.H;
}

// No two rectangles of `rects` (with area) overlap: a sweep along x.
void CheckNoOverlap(std::vector<TileRect> rects)
{
    rects.erase(std::remove_if(rects.begin(), rects.end(), [](const TileRect& r) { return r.W <= 0 || r.H <= 0; }),
                rects.end());
    std::sort(rects.begin(), rects.end(), [](const TileRect& a, const TileRect& b) { return a.X < b.X; });
    for (std::size_t i = 0; i < rects.size(); ++i)
        for (std::size_t j = i + 1; j < rects.size() && rects[j].X < rects[i].X + rects[i].W; ++j)
            if (Overlap(rects[i], rects[j]))
                QFAIL(qPrintable(QStringLiteral("tiles %1 and %2 overlap").arg(i).arg(j)));
}

// Scans `lister` as the tree window does, keeping the picture's data.
struct Scanned {
    DirectoryTable Table;
    TreemapData Data;
    TreeFigures Figures;
    ScanOutcome Outcome;
};

void Scan(DirectoryLister& lister, Scanned& scanned, std::int64_t cluster = 0)
{
    ScanRequest request;
    request.RootName = "C:";
    request.RootReadPath = "/";
    request.ClusterSize = cluster;
    request.Observer = &scanned.Data;
    SilentProgress progress;
    PlainScanHost host;
    scanned.Outcome = ScanDrive(request, scanned.Table, scanned.Figures, lister, progress, host);
    scanned.Data.Finish(scanned.Table);
}

// The tiles of a nested layout: every one inside its parent's, siblings
// apart, and siblings' areas in proportion to their bytes.
void CheckNested(const std::vector<Tile>& tiles)
{
    std::vector<std::vector<std::size_t>> children(tiles.size());
    for (std::size_t i = 1; i < tiles.size(); ++i) {
        QVERIFY(tiles[i].Parent >= 0 && static_cast<std::size_t>(tiles[i].Parent) < i);
        QVERIFY(Inside(tiles[i].Rect, tiles[tiles[i].Parent].Rect));
        children[tiles[i].Parent].push_back(i);
    }
    for (const auto& group : children) {
        std::vector<TileRect> rects;
        double area = 0;
        double bytes = 0;
        for (const std::size_t c : group) {
            rects.push_back(tiles[c].Rect);
            area += tiles[c].Rect.W * tiles[c].Rect.H;
            bytes += static_cast<double>(tiles[c].Usage);
        }
        VOLMAR_CHECK(CheckNoOverlap(rects));
        for (const std::size_t c : group) {
            const Tile& t = tiles[c];
            const double want = static_cast<double>(t.Usage) * area / bytes;
            if (std::abs(t.Rect.W * t.Rect.H - want) > 1e-6 * area + 1e-9)
                QFAIL("area out of proportion");
        }
    }
}

}  // namespace

class TestTreemapCore final : public QObject {
    Q_OBJECT

private slots:
    void squarifiedLayout_data()
    {
        QTest::addColumn<std::vector<double>>("sizes");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        std::vector<double> tiny(1000, 1.0);
        tiny.insert(tiny.begin(), 1e9);
        std::vector<double> siblings(10'000);
        std::mt19937 random(31);
        std::uniform_real_distribution<double> spread(1, 1e6);
        for (double& s : siblings)
            s = spread(random);
        std::sort(siblings.rbegin(), siblings.rend());
        QTest::newRow("one file") << std::vector<double>{4096} << 1024.0 << 768.0;
        QTest::newRow("the paper's example") << std::vector<double>{6, 6, 4, 3, 2, 2, 1} << 6.0 << 4.0;
        QTest::newRow("equal sizes") << std::vector<double>(16, 10.0) << 1024.0 << 768.0;
        QTest::newRow("one huge and many tiny") << tiny << 1024.0 << 768.0;
        QTest::newRow("zero-byte entries") << std::vector<double>{5, 3, 0, 0} << 300.0 << 200.0;
        QTest::newRow("all zero") << std::vector<double>{0, 0} << 300.0 << 200.0;
        QTest::newRow("10,000 siblings") << siblings << 1024.0 << 768.0;
        QTest::newRow("tall and narrow") << std::vector<double>{50, 30, 20, 10, 5} << 40.0 << 900.0;
    }
    void squarifiedLayout()
    {
        QFETCH(std::vector<double>, sizes);
        QFETCH(double, width);
        QFETCH(double, height);
        const TileRect bounds{10, 20, width, height};
        std::vector<TileRect> rects(sizes.size());
        Squarify(sizes.data(), sizes.size(), bounds, rects.data());

        const double total = std::accumulate(sizes.begin(), sizes.end(), 0.0);
        double area = 0;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            QVERIFY(Inside(rects[i], bounds));
            area += rects[i].W * rects[i].H;
            const double want = total > 0 ? sizes[i] / total * width * height : 0;
            // Within a pixel's rounding: the area is off by less than one
            // pixel's strip along its edges.
            if (std::abs(rects[i].W * rects[i].H - want) > 1e-6 * width * height)
                QFAIL(qPrintable(QStringLiteral("tile %1 has area %2 for %3").arg(i).arg(rects[i].W * rects[i].H).arg(want)));
            if (sizes[i] == 0)
                QCOMPARE(rects[i].W * rects[i].H, 0.0);
        }
        if (total > 0)
            QVERIFY(std::abs(area - width * height) <= 1e-6 * width * height);
        VOLMAR_CHECK(CheckNoOverlap(rects));

        std::vector<double> positive;
        for (const double s : sizes)
            if (s > 0)
                positive.push_back(s * width * height / total);
        if (positive.empty())
            return;
        Reference reference;
        reference.Free = bounds;
        reference.Run(positive);
        const double mine = WorstAspect(rects.data(), rects.size());
        const double paper = WorstAspect(reference.Out.data(), reference.Out.size());
        QVERIFY2(mine <= paper * (1 + 1e-6), qPrintable(QStringLiteral("worst aspect %1, the paper's %2").arg(mine).arg(paper)));
    }

    // What the scan keeps adds up to the scan's own figures, and keeps the
    // largest files; the scan's calls on its dialog and host are the same
    // with the picture's data kept as without.
    void keptByTheScan()
    {
        FakeLister lister;
        FakeNode& a = lister.Root.Dir("A");
        for (int i = 1; i <= 40; ++i)
            a.File("a" + std::to_string(i), i * 5000);
        a.Dir("B").File("b", 123'456);
        lister.Root.File("r", 7).Dir("E");
        Scanned scanned;
        VOLMAR_CHECK(Scan(lister, scanned, 4096));
        const TreemapData& data = scanned.Data;
        QCOMPARE(data.DirectoryCount(), scanned.Table.Count() + 1);
        QCOMPARE(ByteSum(data.BranchUsage(0)), scanned.Figures.TatsBytesGes);
        QCOMPARE(ByteSum(data.BranchSize(0)), scanned.Figures.BytesGes);
        QCOMPARE(data.BranchFiles(0), scanned.Figures.FilesGes);
        QCOMPARE(ByteSum(data.OwnUsage(0)), scanned.Figures.TatsBytesAkt);
        QCOMPARE(data.KeptCount(1), KeptFilesPerDirectory);
        for (std::uint32_t n = 0; n < KeptFilesPerDirectory; ++n) {
            const KeptFile& file = data.Kept(1, n);
            QCOMPARE(std::string(data.KeptName(file)), "a" + std::to_string(40 - n));
            QCOMPARE(ByteSum(file.Usage), ClusterRounded(4096, (40 - n) * 5000));
        }

        ScanLog plain;
        ScanLog observed;
        DirectoryTable table;
        TreeFigures figures;
        ScanRequest request;
        request.RootName = "C:";
        ScanDrive(request, table, figures, lister, plain, plain);
        TreemapData data2;
        request.Observer = &data2;
        ScanDrive(request, table, figures, lister, observed, observed);
        QCOMPARE(observed.Events, plain.Events);
    }

    // Nested layouts of scanned trees: wide, deep, and with empty entries.
    void nestedLayout_data()
    {
        QTest::addColumn<int>("shape");
        QTest::newRow("10,000 siblings") << 0;
        QTest::newRow("depth 100") << 1;
        QTest::newRow("zero-byte entries") << 2;
    }
    void nestedLayout()
    {
        QFETCH(int, shape);
        FakeLister lister;
        if (shape == 0) {
            for (int i = 0; i < 10'000; ++i)
                lister.Root.Dir("d" + std::to_string(i)).File("f", 1 + (i * 7919) % 100'000);
        } else if (shape == 1) {
            FakeNode* node = &lister.Root;
            for (int i = 0; i < 100; ++i) {
                node->File("f" + std::to_string(i), 100'000);
                node = &node->Dir("d" + std::to_string(i));
            }
        } else {
            lister.Root.File("empty", 0).File("full", 5000).Dir("hollow").Dir("inner");
        }
        Scanned scanned;
        VOLMAR_CHECK(Scan(lister, scanned));
        const std::vector<Tile> tiles = LayOutTreemap(scanned.Data, 0, {0, 0, 1024, 768});
        QVERIFY(!tiles.empty());
        VOLMAR_CHECK(CheckNested(tiles));
        for (const Tile& tile : tiles)
            QVERIFY(tile.Usage > 0);
        QCOMPARE(TileAt(tiles, 512, 384) >= 0, true);
        if (shape == 1)
            QVERIFY(std::any_of(tiles.begin(), tiles.end(), [](const Tile& t) { return t.Depth >= 20; }));
    }

    // A branch that grew shows as grown up to the root, a new one as new, a
    // removed one in the sums; the largest growth is found.
    void compare()
    {
        FakeLister then;
        then.Root.Dir("same").File("s", 100);
        then.Root.Dir("grows").Dir("deeper").File("g", 1000);
        then.Root.Dir("shrinks").File("x", 500);
        then.Root.Dir("gone").File("y", 77);
        FakeLister now;
        now.Root.Dir("same").File("s", 100);
        now.Root.Dir("grows").Dir("deeper").File("g", 1000).File("h", 900'000);
        now.Root.Dir("shrinks").File("x", 200);
        now.Root.Dir("fresh").File("z", 40);
        Scanned old;
        Scanned current;
        VOLMAR_CHECK(Scan(then, old));
        VOLMAR_CHECK(Scan(now, current));
        const TreemapComparison c = CompareTreemaps(current.Table, current.Data, old.Table, old.Data);
        const auto index = [&](const char* path) { return *FindEntry(current.Table, path); };
        QCOMPARE(c.Branch[0], Change::Grown);
        QCOMPARE(c.Branch[index("same")], Change::Unchanged);
        QCOMPARE(c.Branch[index("grows")], Change::Grown);
        QCOMPARE(c.Branch[index("grows/deeper")], Change::Grown);
        QCOMPARE(c.Branch[index("shrinks")], Change::Shrunk);
        QCOMPARE(c.Branch[index("fresh")], Change::New);
        QCOMPARE(c.LargestGrowth, index("grows/deeper"));
        QCOMPARE(c.LargestGrowthBytes, 900'000);
        QCOMPARE(c.GrownBytes, 900'000);
        QCOMPARE(c.ShrunkBytes, 300);
        QCOMPARE(c.NewBytes, 40);
        QCOMPARE(c.RemovedBytes, 77);
        QCOMPARE(c.RemovedDirectories, 1);
        const std::uint32_t deeper = index("grows/deeper");
        QCOMPARE(FileChange(c, current.Data, old.Data, deeper, 0), Change::New);       // h, the largest
        QCOMPARE(FileChange(c, current.Data, old.Data, deeper, 1), Change::Unchanged); // g
    }

    // The page of a tree of many directories and files with long names
    // stays within its bound and writes no "<" inside its data.
    void pageBound()
    {
        FakeLister lister;
        const std::string longName(120, 'x');
        for (int d = 0; d < 3000; ++d) {
            FakeNode& dir = lister.Root.Dir("Verzeichnis-äöü-" + std::to_string(d) + longName);
            for (int f = 0; f < 30; ++f)
                dir.File("<script>" + std::to_string(f) + longName + ".jpg", 1000 + d * 31 + f);
        }
        Scanned scanned;
        VOLMAR_CHECK(Scan(lister, scanned));
        TreemapSource source;
        source.Table = &scanned.Table;
        source.Data = &scanned.Data;
        source.RootName = "/daten";
        std::ostringstream page;
        const std::size_t tiles = WriteTreemapHtml(page, source);
        const std::string text = page.str();
        QVERIFY(tiles > 1000 && tiles <= MaxPageNodes);
        QVERIFY(text.size() <= MaxPageBytes);
        QVERIFY(text.find("<script>0") == std::string::npos);
        QVERIFY(text.find("\\u003cscript\\u003e") != std::string::npos);
        FakeLister small;
        small.Root.File("<script>&.txt", 5000).File("other", 3000);
        Scanned few;
        VOLMAR_CHECK(Scan(small, few));
        source.Table = &few.Table;
        source.Data = &few.Data;
        std::ostringstream svg;
        WriteTreemapSvg(svg, source);
        QVERIFY(svg.str().find("<script>") == std::string::npos);
        QVERIFY(svg.str().find("&lt;script&gt;&amp;.txt") != std::string::npos);
    }
};

VOLMAR_TEST_MAIN(TestTreemapCore)
#include "test_treemap_core.moc"
