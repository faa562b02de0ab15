// The export writer as a library: a scan of its file meets the entries in
// the order a scan of the tree met them (the same progress, call by call),
// the listing spool hands back what it was given in order however little
// memory it may hold, and the compressed forms are what gzip and zstd read.
#include <fcntl.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "listing/lister_factory.h"
#include "saved/export_stream.h"
#include "saved/listing_spool.h"
#include "saved/saved_scan_lister.h"
#include "saved/tree_export.h"
#include "tests/test_main.h"
#include "tests/test_support.h"
#include "tests/tree_test_support.h"
#include "tree/scanner.h"

using namespace volmar;
using namespace volmar::testing;

namespace {

// The calls a scan makes on its progress, without the per-cent headlines:
// a live scan measures its share against the drive's used bytes, a scan of
// a saved file against the bytes of the file, so those differ by design.
std::vector<std::string> Sequence(const ScanLog& log)
{
    std::vector<std::string> calls;
    for (const std::string& e : log.Events)
        if (e.rfind("head ", 0) != 0)
            calls.push_back(e);
    return calls;
}

// Writes the export of `root` to `file`; false when it was not written whole.
bool Export(const QString& root, const QString& file, ExportCompression compression = ExportCompression::None)
{
    auto lister = MakeSystemLister();
    auto reader = lister->OpenRoot(root.toStdString());
    if (!reader)
        return false;
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const auto stream = MakeExportStream(fd, compression);
    const ExportOutcome outcome = WriteTreeExport(*reader, root.toStdString(), root.toStdString(), *stream, {}, 4096);
    return ::close(fd) == 0 && outcome.Written && outcome.Unread.empty();
}

DirectoryItem Item(std::string_view name, ItemKind kind, std::int64_t size)
{
    DirectoryItem item;
    item.Name = name;
    item.Kind = kind;
    item.Size = size;
    item.Blocks = static_cast<std::uint64_t>(size) / 512 + 7;
    item.Inode = static_cast<std::uint64_t>(size) * 3;
    item.Links = 2;
    return item;
}

}  // namespace

class TestExportWriter : public QObject {
    Q_OBJECT
private slots:
    void savedScanReplaysTheLiveScan();
    void spoolKeepsTheOrderBeyondItsBudget_data();
    void spoolKeepsTheOrderBeyondItsBudget();
    void compressedExportsAreWhatTheToolsRead_data();
    void compressedExportsAreWhatTheToolsRead();
};

void TestExportWriter::savedScanReplaysTheLiveScan()
{
    // Directories and files mixed in every directory, enough of both that
    // the scan reaches its cadences (every 11th directory, every 101st file)
    // many times; the file system's order is not that of the names, nor
    // files before directories.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (int d = 0; d < 30; ++d) {
        const QString sub = dir.path() + QStringLiteral("/d%1").arg((d * 7919) % 1000);
        VOLMAR_CHECK(MakeDir(sub));
        for (int f = 0; f < 40; ++f)
            VOLMAR_CHECK(MakeFile(sub + QStringLiteral("/f%1").arg((f * 104729) % 997), f * 100));
        if (d % 5 == 0)
            VOLMAR_CHECK(MakeDir(sub + "/inner"));
        VOLMAR_CHECK(MakeFile(dir.path() + QStringLiteral("/top%1").arg(d), d));
    }
    ScanRequest request;
    request.RootName = dir.path().toStdString();
    request.RootReadPath = dir.path().toStdString();
    request.ClusterSize = 4096;
    request.UsedBytes = 1.0;
    // A saved scan shows its paths with "/" below its root; the live scan
    // is shown the same way here, so that the two sequences differ only
    // where their order would.
    request.DisplaySeparator = '/';
    DirectoryTable liveTable;
    TreeFigures liveFigures;
    ScanLog live;
    auto system = MakeSystemLister();
    (void)ScanDrive(request, liveTable, liveFigures, *system, live, live);

    const QString file = dir.path() + "/../" + QFileInfo(dir.path()).fileName() + ".json";
    QVERIFY(Export(dir.path(), file));
    SavedScanFault fault;
    auto saved = SavedScanLister::Open(file.toStdString(), fault);
    QVERIFY2(saved, fault.Reason.c_str());
    const ScanRequest savedRequest = SavedScanRequest(*saved);
    DirectoryTable savedTable;
    TreeFigures savedFigures;
    ScanLog replay;
    (void)ScanDrive(savedRequest, savedTable, savedFigures, *saved, replay, replay);
    QFile::remove(file);

    QVERIFY(live.Count("yield") > 10);
    QCOMPARE(Sequence(replay), Sequence(live));
    QCOMPARE(savedTable.Count(), liveTable.Count());
    for (std::uint32_t i = 0; i <= liveTable.Count(); ++i)
        QCOMPARE(savedTable.Name(i), liveTable.Name(i));
    QCOMPARE(savedFigures.BytesGes, liveFigures.BytesGes);
    QCOMPARE(savedFigures.FilesGes, liveFigures.FilesGes);
}

void TestExportWriter::spoolKeepsTheOrderBeyondItsBudget_data()
{
    QTest::addColumn<int>("budget");
    QTest::newRow("all in memory") << (64 << 20);
    QTest::newRow("a few entries in memory") << 2000;
    QTest::newRow("nothing in memory") << 0;
}

void TestExportWriter::spoolKeepsTheOrderBeyondItsBudget()
{
    QFETCH(int, budget);
    // Three listings on top of each other, as three nested directories are
    // written: the inner ones are opened and closed while the outer one is
    // read out, and each comes back whole and in order.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ListingSpool spool(dir.path().toStdString(), static_cast<std::size_t>(budget));
    const auto name = [](int level, int i) { return "L" + std::to_string(level) + "-" + std::string(i % 300, 'x') + std::to_string(i); };
    const auto fill = [&](int level, int count) {
        spool.Begin();
        for (int i = 0; i < count; ++i) {
            const std::string n = name(level, i);
            spool.Add(Item(n, i % 3 == 0 ? ItemKind::Directory : ItemKind::File, i));
        }
    };
    const auto drain = [&](int level, int from, int to) {
        DirectoryItem item;
        for (int i = from; i < to; ++i) {
            QVERIFY(spool.Next(item));
            QCOMPARE(std::string(item.Name), name(level, i));
            QCOMPARE(item.Size, std::int64_t{i});
            QCOMPARE(item.Inode, std::uint64_t(i) * 3);
            QCOMPARE(item.Blocks, std::uint64_t(i) / 512 + 7);
            QCOMPARE(item.Links, 2u);
            QVERIFY(item.Kind == (i % 3 == 0 ? ItemKind::Directory : ItemKind::File));
        }
    };
    fill(0, 3000);
    drain(0, 0, 1000);
    fill(1, 2000);
    drain(1, 0, 700);
    fill(2, 500);
    drain(2, 0, 500);
    DirectoryItem item;
    QVERIFY(!spool.Next(item));
    spool.End();
    drain(1, 700, 2000);
    QVERIFY(!spool.Next(item));
    spool.End();
    fill(1, 100); // a sibling takes the place of the first in the file
    drain(1, 0, 100);
    spool.End();
    drain(0, 1000, 3000);
    QVERIFY(!spool.Next(item));
    spool.End();
    QCOMPARE(spool.Error(), 0);
    if (budget == 0)
        QCOMPARE(spool.Spilled(), std::uint64_t{3000 + 2000 + 500 + 100});
    if (budget > (1 << 20))
        QCOMPARE(spool.Spilled(), std::uint64_t{0});
    // The spool's file has no name: nothing is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 0);
}

void TestExportWriter::compressedExportsAreWhatTheToolsRead_data()
{
    QTest::addColumn<int>("compression");
    QTest::addColumn<QString>("tool");
    QTest::newRow("gzip") << int(ExportCompression::Gzip) << QStringLiteral("gzip");
    QTest::newRow("zstd") << int(ExportCompression::Zstd) << QStringLiteral("zstd");
}

void TestExportWriter::compressedExportsAreWhatTheToolsRead()
{
    QFETCH(int, compression);
    QFETCH(QString, tool);
    if (QStandardPaths::findExecutable(tool).isEmpty())
        QSKIP("the packing program is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    VOLMAR_CHECK(MakeDir(dir.path() + "/tree"));
    for (int i = 0; i < 2000; ++i)
        VOLMAR_CHECK(MakeFile(dir.path() + QStringLiteral("/tree/file %1").arg(i), i));
    QVERIFY(Export(dir.path() + "/tree", dir.path() + "/plain.json"));
    QVERIFY(Export(dir.path() + "/tree", dir.path() + "/packed", static_cast<ExportCompression>(compression)));
    const ProgramRun unpacked = RunProgram(tool, {"-d", "-c", dir.path() + "/packed"});
    QCOMPARE(unpacked.Code, 0);
    QFile plain(dir.path() + "/plain.json");
    QVERIFY(plain.open(QIODevice::ReadOnly));
    const QByteArray json = plain.readAll();
    // Equal but for the time stamp in the first line.
    QCOMPARE(unpacked.Out.mid(unpacked.Out.indexOf('\n')), json.mid(json.indexOf('\n')));
    QVERIFY(QFileInfo(dir.path() + "/packed").size() * 4 < json.size());
}

VOLMAR_TEST_MAIN(TestExportWriter)
#include "test_export_writer.moc"
