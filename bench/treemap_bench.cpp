// The treemap benchmark, on a tree such as volmar-make-tree's million files:
// the scan with and without the picture's data kept (what keeping it costs
// the scan), the picture laid out and painted at 1024x768 once the scan has
// ended (the tree's sums, the layout and the painting), redrawn after a
// resize, the memory the data takes, and `volmar-report --treemap` against
// `--export` of the same tree (median wall times of N runs each).
//
//   volmar-treemap-bench DIR [--runs N] [--out FOLDER]
//
// FOLDER (default /tmp) receives the page and the export while they are
// timed. Runs under the offscreen platform unless QT_QPA_PLATFORM says
// otherwise.
#include <sys/resource.h>
#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>

#include "listing/lister_factory.h"
#include "report/export_run.h"
#include "report/treemap_run.h"
#include "tree/directory_table.h"
#include "tree/scanner.h"
#include "treemap/treemap_data.h"
#include "treemap/treemap_page.h"
#include "views/treemap/treemap_view.h"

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

ScanRequest RequestFor(const std::string& dir)
{
    ScanRequest request;
    request.RootName = dir;
    request.RootReadPath = dir;
    request.ClusterSize = 4096;
    return request;
}

long FileBytes(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "Aufruf: volmar-treemap-bench VERZEICHNIS [--runs N] [--out ORDNER]\n");
        return 2;
    }
    const std::string dir = argv[1];
    int runs = 3;
    std::string out = "/tmp";
    for (int a = 2; a + 1 < argc; a += 2) {
        if (std::string(argv[a]) == "--runs")
            runs = std::max(1, std::atoi(argv[a + 1]));
        else if (std::string(argv[a]) == "--out")
            out = argv[a + 1];
    }

    std::vector<double> plainScans;
    std::vector<double> keptScans;
    std::vector<double> pictures;
    std::vector<double> resizes;
    std::size_t memory = 0;
    std::uint32_t directories = 0;
    std::int64_t files = 0;
    for (int run = 0; run < runs; ++run) {
        {
            DirectoryTable table;
            TreeFigures figures;
            SilentProgress progress;
            PlainScanHost host;
            auto lister = MakeSystemLister();
            const auto start = Clock::now();
            ScanDrive(RequestFor(dir), table, figures, *lister, progress, host);
            plainScans.push_back(Seconds(start));
        }
        DirectoryTable table;
        TreeFigures figures;
        SilentProgress progress;
        PlainScanHost host;
        TreemapData data;
        ScanRequest request = RequestFor(dir);
        request.Observer = &data;
        auto lister = MakeSystemLister();
        const auto start = Clock::now();
        ScanDrive(request, table, figures, *lister, progress, host);
        keptScans.push_back(Seconds(start));

        // From the end of the scan to the picture painted at 1024x768.
        const auto end = Clock::now();
        data.Finish(table);
        TreemapSource source;
        source.Table = &table;
        source.Data = &data;
        source.RootName = dir;
        TreemapView view;
        view.resize(1024, 768);
        view.SetSource(&source, 0);
        view.PaintNow();
        pictures.push_back(Seconds(end));
        for (int r = 0; r < 10; ++r) {
            const auto again = Clock::now();
            view.resize(r % 2 ? 1024 : 1000, r % 2 ? 768 : 740);
            view.PaintNow();
            resizes.push_back(Seconds(again));
        }
        memory = data.MemoryBytes();
        directories = data.DirectoryCount();
        files = data.BranchFiles(0);
    }

    std::vector<double> pages;
    std::vector<double> exports;
    const std::string page = out + "/volmar-treemap-bench.html";
    const std::string exported = out + "/volmar-treemap-bench.json";
    for (int run = 0; run < runs; ++run) {
        std::ostringstream err;
        auto start = Clock::now();
        RunTreeExport(dir, exported, false, err);
        exports.push_back(Seconds(start));
        start = Clock::now();
        RunTreemap(dir, page, std::nullopt, err);
        pages.push_back(Seconds(start));
    }

    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("Baum: %u Verzeichnisse, %lld Dateien\n", directories, static_cast<long long>(files));
    std::printf("Scan ohne Bilddaten:      %8.3f s\n", Median(plainScans));
    std::printf("Scan mit Bilddaten:       %8.3f s (%.2fx)\n", Median(keptScans),
                Median(keptScans) / Median(plainScans));
    std::printf("Bild nach dem Scan:       %8.3f s (Summen, Layout, Malen 1024x768; Ziel 0,3 s)\n", Median(pictures));
    std::printf("Neu malen nach Größe:     %8.3f s (Ziel 0,05 s)\n", Median(resizes));
    std::printf("Bilddaten:                %8.1f MB (%.0f Bytes je Verzeichnis)\n", memory / 1e6,
                directories ? double(memory) / directories : 0.0);
    std::printf("--export:                 %8.3f s, %ld Bytes\n", Median(exports), FileBytes(exported));
    std::printf("--treemap:                %8.3f s (%.2fx von --export; Ziel 1,5x), %ld Bytes (Grenze %zu)\n",
                Median(pages), Median(pages) / Median(exports), FileBytes(page), MaxPageBytes);
    std::printf("Spitzenspeicher:          %8.1f MB\n", usage.ru_maxrss / 1024.0);
    std::remove(page.c_str());
    std::remove(exported.c_str());
    return 0;
}
