// The scan benchmark: scans a tree exactly as the tree window does (the real
// progress dialog as sink, the yield of a real Qt event loop), then opens the
// real tree window on it and changes the depth once. Prints entries, wall
// times, the table's bytes per directory and the peak memory of the process.
//
//   volmar-scan-bench DIR [--runs N]
//
// Runs under the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QAbstractItemModel>
#include <QApplication>
#include <QListView>
#include <QToolButton>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "drives/drive_tables.h"
#include "platform/windows.h"
#include "platform/yield.h"
#include "tree/directory_listing.h"
#include "tree/directory_table.h"
#include "tree/progress_dialog.h"
#include "tree/scanner.h"
#include "tree/tree_lines.h"
#include "tree/tree_window.h"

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
        ++yields;
        volmar::Yield();
    }
    bool StopRequested() override { return ScanAborted(); }
    long yields = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string root;
    int runs = 3;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--runs" && a + 1 < argc)
            runs = std::max(1, std::atoi(argv[++a]));
        else if (root.empty())
            root = arg;
    }
    if (root.empty()) {
        std::fprintf(stderr, "Aufruf: volmar-scan-bench VERZEICHNIS [--runs N]\n");
        return 2;
    }

    QApplication app(argc, argv);
    TForm3 progress;
    auto lister = MakeSystemLister();
    ScanRequest request;
    request.RootName = "C:";
    request.RootReadPath = root;
    request.ClusterSize = 4096;
    request.UsedBytes = 1e12;

    // 1. The scan through the real progress dialog and yield.
    std::vector<double> scanTimes;
    DirectoryTable table;
    TreeFigures figures;
    long yields = 0;
    for (int run = 0; run < runs; ++run) {
        YieldingHost host;
        const auto start = Clock::now();
        (void)ScanDrive(request, table, figures, *lister, progress, host);
        scanTimes.push_back(Seconds(start));
        progress.CloseProgress();
        yields = host.yields;
    }
    const double entries = static_cast<double>(table.Count() + 1 + figures.FilesGes);
    std::printf("Baum: %s\n", root.c_str());
    std::printf("Verzeichnisse: %u  Dateien: %lld  Einträge: %.0f  Bytes: %.0f\n", table.Count(),
                static_cast<long long>(figures.FilesGes), entries, figures.BytesGes);
    std::printf("Einlesen (Median von %d): %.3f s  (%.0f Einträge/s, %ld Yields)\n", runs, Median(scanTimes),
                entries / Median(scanTimes), yields);

    std::size_t nameBytes = 0;
    for (std::uint32_t i = 0; i <= table.Count(); ++i)
        nameBytes += table.Name(i).size();
    std::printf("Tabelle: %zu Bytes, %.1f Bytes je Verzeichnis ohne Namen (%zu Bytes Namen)\n",
                table.MemoryBytes(),
                static_cast<double>(table.MemoryBytes() - nameBytes) / (table.Count() + 1), nameBytes);

    // The same scan without a window system: what reading alone costs.
    {
        std::vector<double> plainTimes;
        for (int run = 0; run < runs; ++run) {
            DirectoryTable plainTable;
            TreeFigures plainFigures;
            SilentProgress silent;
            PlainScanHost plain;
            const auto start = Clock::now();
            (void)ScanDrive(request, plainTable, plainFigures, *lister, silent, plain);
            plainTimes.push_back(Seconds(start));
        }
        std::printf("Einlesen ohne Fenster (Median): %.3f s\n", Median(plainTimes));
    }
    {
        const auto start = Clock::now();
        for (int n = 0; n < 10000; ++n)
            volmar::Yield();
        std::printf("Ein Yield ohne anstehende Ereignisse: %.1f µs\n", Seconds(start) * 100.0);
    }

    // 2. All tree lines of the table, as a full rebuild would make them.
    for (int depth : {5, 100}) {
        const auto start = Clock::now();
        const TreeLineBuilder builder(depth);
        std::size_t chars = 0;
        for (std::uint32_t i = 0; i <= table.Count(); ++i)
            chars += builder.Line(table, i).size();
        std::printf("Alle %u Baumzeilen bei Baumtiefe %d: %.3f s (%zu Bytes)\n", table.Count() + 1, depth,
                    Seconds(start), chars);
    }

    // 3. The real tree window: opening (scan, list, figures) and a depth change.
    DriveSelection& selection = TheDriveSelection();
    selection.DriveLetter = 'C';
    selection.ClusterSize = 4096;
    selection.UsedBytes = 1e12;
    selection.ClusterSizeText = "        4.096";
    selection.MountPoint = root;
    TForm2 window;
    window.SetProgressDialog(&progress);
    {
        const auto start = Clock::now();
        ShowSideWindow(&window);
        QApplication::processEvents();
        std::printf("Baumdarstellung öffnen (mit Einlesen): %.3f s\n", Seconds(start));
    }
    {
        auto* list = window.findChild<QListView*>(QStringLiteral("DynaTreeListBox"));
        auto* larger = window.findChild<QToolButton*>(QStringLiteral("BaumGroesserSpeedBut2"));
        const auto start = Clock::now();
        larger->click();
        list->viewport()->repaint();
        QApplication::processEvents();
        std::printf("Baumtiefe ändern und neu zeichnen: %.3f s\n", Seconds(start));
    }
    window.close();

    std::printf("Spitzenspeicher des Prozesses: %.1f MiB\n", PeakMemoryKiB() / 1024.0);
    return 0;
}
