// The scan benchmark: scans a tree exactly as the tree window does (the real
// progress dialog as sink, the yield of a real Qt event loop), runs the
// selection pass of the root line after it (real yields, no window), then
// opens the real tree window on it and selects its root line, N times each,
// and changes the depth once. Prints entries, wall times (medians) with the
// ratios of the pass to the scan and of the click to the opening, how many
// yields found nothing pending, the cost of an idle yield, the table's bytes
// per directory and the peak memory of the process.
//
//   volmar-scan-bench DIR [--runs N] [--workers N] [--budget BYTES] [--scan-only]
//
// --workers and --budget set the lister's read-ahead (1: none); --scan-only
// makes one scan through the progress dialog and nothing else, for
// bench/compare.sh.
//
// Runs under the offscreen platform unless QT_QPA_PLATFORM says otherwise;
// QT_QPA_PLATFORM=xcb (with DISPLAY, for example on Xvfb) opens the window
// on a real X server.
#include <sys/resource.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QToolButton>

#include "base/open_file_limit.h"
#include "drives/drive_tables.h"
#include "listing/directory_listing.h"
#include "listing/lister_factory.h"
#include "platform/windows.h"
#include "platform/yield.h"
#include "tree/directory_table.h"
#include "tree/scanner.h"
#include "tree/selection_pass.h"
#include "tree/tree_lines.h"
#include "views/tree/progress_dialog.h"
#include "views/tree/tree_window.h"

using namespace volmar;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

long PeakMemoryKiB()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class YieldingHost final : public ScanHost {
public:
    void Yield() override
    {
        ++Yields;
        volmar::Yield();
    }
    bool StopRequested() override { return ScanAborted(); }
    void WaitForDisk() override
    {
        ++Waits;
        volmar::Yield();
    }
    long Yields = 0;
    long Waits = 0; // yields while waiting for the read-ahead
};

// The selection pass of one line with no window: with the real yield, or
// with none at all (what reading alone costs).
class PassHost final : public SelectionHost {
public:
    explicit PassHost(bool yielding) : m_yielding(yielding) {}
    std::int64_t SelectedLine() override { return 0; }
    bool TreeClosing() override { return false; }
    void ShowFigures(FigureMode) override {}
    void Yield() override
    {
        if (m_yielding)
            volmar::Yield();
    }

private:
    bool m_yielding;
};

struct Options {
    std::string Root;
    int Runs = 3;
    bool ScanOnly = false;
    ListerOptions Lister;
};

bool Parse(int argc, char** argv, Options& options)
{
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        const bool hasValue = a + 1 < argc;
        if (arg == "--runs" && hasValue)
            options.Runs = std::max(1, std::atoi(argv[++a]));
        else if (arg == "--workers" && hasValue)
            options.Lister.Workers = static_cast<unsigned>(std::max(1, std::atoi(argv[++a])));
        else if (arg == "--budget" && hasValue)
            options.Lister.BudgetBytes = static_cast<std::size_t>(std::max(1L, std::atol(argv[++a])));
        else if (arg == "--scan-only")
            options.ScanOnly = true;
        else if (options.Root.empty() && !arg.empty() && arg[0] != '-')
            options.Root = arg;
        else
            return false;
    }
    return !options.Root.empty();
}

// The scan through the real progress dialog and yield, `runs` times; the
// table and figures of the last run stay.
struct ScanResult {
    std::vector<double> Times;
    long Yields = 0;
    long Waits = 0;
};

ScanResult MeasureScans(const ScanRequest& request, DirectoryTable& table, TreeFigures& figures,
                        DirectoryLister& lister, TForm3& progress, int runs)
{
    ScanResult result;
    for (int run = 0; run < runs; ++run) {
        YieldingHost host;
        const auto start = Clock::now();
        (void)ScanDrive(request, table, figures, lister, progress, host);
        result.Times.push_back(Seconds(start));
        progress.CloseProgress();
        result.Yields = host.Yields;
        result.Waits = host.Waits;
    }
    return result;
}

void PrintTable(const DirectoryTable& table)
{
    std::size_t nameBytes = 0;
    for (std::uint32_t i = 0; i <= table.Count(); ++i)
        nameBytes += table.Name(i).size();
    std::printf("Tabelle: %zu Bytes, %.1f Bytes je Verzeichnis ohne Namen (%zu Bytes Namen)\n",
                table.MemoryBytes(),
                static_cast<double>(table.MemoryBytes() - nameBytes) / (table.Count() + 1), nameBytes);
}

// The same scan without a window system: what reading alone costs.
double MeasurePlainScan(const ScanRequest& request, DirectoryLister& lister, int runs)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        DirectoryTable plainTable;
        TreeFigures plainFigures;
        SilentProgress silent;
        PlainScanHost plain;
        const auto start = Clock::now();
        (void)ScanDrive(request, plainTable, plainFigures, lister, silent, plain);
        times.push_back(Seconds(start));
    }
    std::printf("Einlesen ohne Fenster (Median): %.3f s\n", Median(times));
    return Median(times);
}

// The selection pass of the root line: every file read again, one yield
// for every entry; and the same pass without yields.
void MeasurePass(const ScanRequest& request, const DirectoryTable& table, DirectoryLister& lister, int runs,
                 double scanMedian, double plainMedian)
{
    std::vector<double> times;
    std::vector<double> unyielding;
    const YieldCounts before = YieldStatistics();
    for (int run = 0; run < runs; ++run) {
        for (const bool yielding : {true, false}) {
            TreeFigures passed;
            PassHost host(yielding);
            const auto start = Clock::now();
            SelectionPass(table, passed, {request.ClusterSize, request.HasVolumeLabel}, lister, host);
            (yielding ? times : unyielding).push_back(Seconds(start));
        }
    }
    const YieldCounts after = YieldStatistics();
    std::printf("Auswahldurchlauf der Wurzelzeile (Median): %.3f s  (%.2f mal das Einlesen, %.2f mal das Einlesen "
                "ohne Fenster)\n",
                Median(times), Median(times) / scanMedian, Median(times) / plainMedian);
    std::printf("  Yields je Durchlauf: %lld ohne anstehende Ereignisse, %lld mit Ereignisschleife\n",
                (after.Skipped - before.Skipped) / runs, (after.Processed - before.Processed) / runs);
    std::printf("  derselbe Durchlauf ohne Yields (Median): %.3f s\n", Median(unyielding));
}

// The yield when nothing is pending, and a full round of the event loop.
void MeasureIdleYield()
{
    constexpr int Yields = 100000;
    auto start = Clock::now();
    for (int n = 0; n < Yields; ++n)
        volmar::Yield();
    std::printf("Ein Yield ohne anstehende Ereignisse: %.0f ns", Seconds(start) * 1e9 / Yields);
    start = Clock::now();
    for (int n = 0; n < Yields; ++n)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::printf("  (eine Runde der Ereignisschleife: %.0f ns)\n", Seconds(start) * 1e9 / Yields);
}

// All tree lines of the table, as a full rebuild would make them.
void MeasureTreeLines(const DirectoryTable& table)
{
    for (int depth : {5, 100}) {
        const auto start = Clock::now();
        const TreeLineBuilder builder(depth);
        std::size_t chars = 0;
        for (std::uint32_t i = 0; i <= table.Count(); ++i)
            chars += builder.Line(table, i).size();
        std::printf("Alle %u Baumzeilen bei Baumtiefe %d: %.3f s (%zu Bytes)\n", table.Count() + 1, depth,
                    Seconds(start), chars);
    }
}

// The real tree window, `runs` times: opening (scan, list, figures) and a
// click on the root line (the window's own selection pass with its figure
// panels); then a depth change once.
void MeasureWindow(const std::string& root, TForm3& progress, int runs)
{
    DriveSelection& selection = TheDriveSelection();
    selection.DriveLetter = 'C';
    selection.ClusterSize = 4096;
    selection.UsedBytes = 1e12;
    selection.ClusterSizeText = "        4.096";
    selection.MountPoint = root;
    TForm2 window;
    window.SetProgressDialog(&progress);
    std::vector<double> opens;
    std::vector<double> clicks;
    YieldCounts clickYields;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        ShowSideWindow(&window);
        QApplication::processEvents();
        opens.push_back(Seconds(start));

        auto* list = window.findChild<QListView*>(QStringLiteral("DynaTreeListBox"));
        start = Clock::now();
        const YieldCounts before = YieldStatistics();
        list->selectionModel()->setCurrentIndex(list->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
        QApplication::processEvents();
        clicks.push_back(Seconds(start));
        const YieldCounts after = YieldStatistics();
        clickYields = {after.Skipped - before.Skipped, after.Processed - before.Processed};
        if (run + 1 < runs)
            window.close();
    }
    std::printf("Baumdarstellung öffnen (mit Einlesen, Median von %d): %.3f s\n", runs, Median(opens));
    std::printf("Wurzelzeile im Fenster anklicken (Auswahldurchlauf, Median von %d): %.3f s  (%.2f mal das "
                "Öffnen)\n",
                runs, Median(clicks), Median(clicks) / Median(opens));
    std::printf("  Yields je Klick: %lld ohne anstehende Ereignisse, %lld mit Ereignisschleife\n",
                clickYields.Skipped, clickYields.Processed);

    auto* larger = window.findChild<QToolButton*>(QStringLiteral("BaumGroesserSpeedBut2"));
    auto* list = window.findChild<QListView*>(QStringLiteral("DynaTreeListBox"));
    const auto start = Clock::now();
    larger->click();
    list->viewport()->repaint();
    QApplication::processEvents();
    std::printf("Baumtiefe ändern und neu zeichnen: %.3f s\n", Seconds(start));
    window.close();
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fprintf(stderr, "Aufruf: volmar-scan-bench VERZEICHNIS [--runs N] [--workers N] [--budget BYTES] "
                             "[--scan-only]\n");
        return 2;
    }
    const std::string& root = options.Root;
    // As the programs do: the scan holds descriptors of many directories.
    volmar::RaiseOpenFileLimit();
    const int runs = options.ScanOnly ? 1 : options.Runs;

    QApplication app(argc, argv);
    TForm3 progress;
    auto lister = MakeSystemLister(options.Lister);
    ScanRequest request;
    request.RootName = "C:";
    request.RootReadPath = root;
    request.ClusterSize = 4096;
    request.UsedBytes = 1e12;

    DirectoryTable table;
    TreeFigures figures;
    const ScanResult scans = MeasureScans(request, table, figures, *lister, progress, runs);
    if (options.ScanOnly) {
        std::printf("Einlesen: %.3f s  Dateien: %lld  Wartende Yields: %ld  Spitzenspeicher: %.1f MiB\n",
                    scans.Times.front(), static_cast<long long>(figures.FilesGes), scans.Waits,
                    PeakMemoryKiB() / 1024.0);
        return 0;
    }
    const double entries = static_cast<double>(table.Count() + 1 + figures.FilesGes);
    const double scanMedian = Median(scans.Times);
    std::printf("Baum: %s  Leser: %u Arbeiter, Vorrat %zu Bytes\n", root.c_str(), ReadAheadWorkers(options.Lister),
                options.Lister.BudgetBytes);
    std::printf("Verzeichnisse: %u  Dateien: %lld  Einträge: %.0f  Bytes: %s\n", table.Count(),
                static_cast<long long>(figures.FilesGes), entries, figures.BytesGes.Digits().c_str());
    std::printf("Einlesen (Median von %d): %.3f s  (%.0f Einträge/s, %ld Yields)\n", runs, scanMedian,
                entries / scanMedian, scans.Yields);
    PrintTable(table);
    const double plainMedian = MeasurePlainScan(request, *lister, runs);
    MeasurePass(request, table, *lister, runs, scanMedian, plainMedian);
    MeasureIdleYield();
    MeasureTreeLines(table);
    MeasureWindow(root, progress, runs);
    std::printf("Spitzenspeicher des Prozesses: %.1f MiB\n", PeakMemoryKiB() / 1024.0);
    return 0;
}
