// Figures on real file systems made by the test: a btrfs drive whose
// subvolume belongs to it, a bind mount inside a tmpfs tree that is counted
// once, and a sparse file of the largest size, each with every lister (the
// scanner's thread, the read-ahead, and the mount table as the kernels
// before Linux 5.8 have it). Mounting needs root; without it the cases that
// mount are skipped.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <chrono>
#include <limits>
#include <string>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "tests/test_main.h"
#include "tests/tree_test_support.h"
#include "tree/directory_table.h"
#include "tree/figure_labels.h"
#include "tree/scanner.h"
#include "tree/selection_pass.h"
#include "tree/tree_lines.h"

using namespace volmar;
using namespace volmar::testing;

namespace {

// What a scan leaves for the checks: the sums, and the folders in the order of the table, each
// path without the root in front.
struct Result {
    TreeFigures Figures;
    std::vector<std::string> Paths;
};

// Turns the number of a data row into lister options: 0 is one worker, 1 is four workers, and 2 is
// one worker that relies on the mount table alone. The numbers must match the rows of
// listers_data().
ListerOptions Kind(int kind)
{
    ListerOptions options;
    options.Workers = kind == 1 ? 4 : 1;
    options.MountTableOnly = kind == 2;
    return options;
}

// Runs one whole scan with a lister of its own, so no state passes from one case to the next. The
// default cluster size of 0 means no rounding to clusters.
Result ScanWith(const QString& root, int kind, std::int64_t cluster = 0)
{
    auto lister = MakeSystemLister(Kind(kind));
    ScanRequest request;
    request.RootName = "C:";
    request.RootReadPath = QFile::encodeName(root).toStdString();
    request.ClusterSize = cluster;
    DirectoryTable table;
    Result result;
    SilentProgress progress;
    PlainScanHost host;
    (void)ScanDrive(request, table, result.Figures, *lister, progress, host);
    // The table counts from 1 up to and including Count(). The root's own path is cut off by
    // length, so a folder reads "/sub" wherever the temporary directory lies.
    for (std::uint32_t i = 1; i <= table.Count(); ++i)
        result.Paths.push_back(ReadPath(table, i).substr(request.RootReadPath.size()));
    return result;
}

// True only when the file opened and every byte was accepted. An existing file is emptied first,
// and a count of 0 leaves an empty file.
bool WriteBytes(const QString& path, std::size_t count)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(static_cast<int>(count), 'x')) == qint64(count);
}

// Waits up to a minute for the program. A program that cannot be started, runs too long, crashes
// or ends with a code other than 0 gives false.
bool Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

// A tmpfs mounted for one test.
class Tmpfs {
public:
    // A failed mount does not throw; callers ask Ok() before they use the folder, as they would
    // otherwise write into the directory below.
    explicit Tmpfs(const QString& where) : m_where(QFile::encodeName(where))
    {
        m_ok = ::mount("volmar-test", m_where.constData(), "tmpfs", 0, "size=64m") == 0;
    }
    ~Tmpfs()
    {
        // Unmounts only what was mounted here. MNT_DETACH takes the tree out of sight even when
        // something in it is still in use. The tests declare this object after their
        // QTemporaryDir, so it is destroyed first and the directory is free of the mount when it
        // is removed.
        if (m_ok)
            ::umount2(m_where.constData(), MNT_DETACH);
    }
    [[nodiscard]] bool Ok() const { return m_ok; }

private:
    QByteArray m_where;
    bool m_ok = false;
};

}  // namespace

// Qt Test looks for rows under the name of a test plus _data. Each of these small functions
// forwards to listers_data(), so every test runs once with each kind of lister.
class TestMountIdentity : public QObject {
    Q_OBJECT
private slots:
    void listers_data();
    void btrfsSubvolumeBelongsToTheDrive_data() { listers_data(); }
    void btrfsSubvolumeBelongsToTheDrive();
    void bindMountIsCountedOnce_data() { listers_data(); }
    void bindMountIsCountedOnce();
    void largestSparseFilesAddUpExactly_data() { listers_data(); }
    void largestSparseFilesAddUpExactly();
    void hangingMountInsideIsNotTouched_data() { listers_data(); }
    void hangingMountInsideIsNotTouched();
};

void TestMountIdentity::listers_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("scanner's thread, mount id") << 0;
    QTest::newRow("read-ahead, mount id") << 1;
    QTest::newRow("scanner's thread, mount table") << 2;
}

void TestMountIdentity::btrfsSubvolumeBelongsToTheDrive()
{
    QFETCH(int, kind);
    if (::geteuid() != 0)
        QSKIP("needs root to mount a btrfs image on a loop device");
    if (QStandardPaths::findExecutable("mkfs.btrfs").isEmpty()
        && !QFile::exists("/usr/sbin/mkfs.btrfs"))
        QSKIP("needs mkfs.btrfs (btrfs-progs)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = dir.path() + "/btrfs.img";
    const QString mountPoint = dir.path() + "/drive";
    VOLMAR_CHECK(MakeDir(mountPoint));
    VOLMAR_CHECK(MakeFile(image, 256LL * 1024 * 1024));
    QVERIFY(Run("mkfs.btrfs", {"-q", "-f", image}));
    if (!Run("mount", {"-o", "loop", image, mountPoint}))
        QSKIP("no loop device or no btrfs in this kernel");
    // A btrfs subvolume reports a device number of its own, although it was never mounted
    // separately. A scan that told drives apart by that number alone would miss /sub and find just
    // the 100 bytes of /outside. The results of this and the writes are kept and checked after the
    // umount, since a failing QVERIFY returns at once and would leave the image mounted.
    const bool made = Run("btrfs", {"subvolume", "create", mountPoint + "/sub"});
    bool written = made && WriteBytes(mountPoint + "/sub/inside", 13000) && WriteBytes(mountPoint + "/outside", 100);
    VOLMAR_CHECK(MakeDir(mountPoint + "/sub/deeper"));
    written = written && WriteBytes(mountPoint + "/sub/deeper/zero", 0);
    const Result result = written ? ScanWith(mountPoint, kind) : Result{};
    Run("umount", {mountPoint});
    QVERIFY(made);
    QVERIFY(written);
    // 13000 bytes in the subvolume, 100 outside and 0 in the empty file, which still counts as the
    // third file.
    QCOMPARE(result.Figures.BytesGes, ByteSum(13100));
    QCOMPARE(result.Figures.FilesGes, 3);
    QCOMPARE(result.Paths, (std::vector<std::string>{"/sub", "/sub/deeper"}));
}

void TestMountIdentity::bindMountIsCountedOnce()
{
    QFETCH(int, kind);
    if (::geteuid() != 0)
        QSKIP("needs root to mount a tmpfs and bind a folder into it");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Tmpfs tmpfs(dir.path());
    QVERIFY(tmpfs.Ok());
    VOLMAR_CHECK(MakeDir(dir.path() + "/a/inner"));
    VOLMAR_CHECK(MakeDir(dir.path() + "/b"));
    QVERIFY(WriteBytes(dir.path() + "/a/inner/file", 500));
    QVERIFY(WriteBytes(dir.path() + "/top", 20));
    const QByteArray from = QFile::encodeName(dir.path() + "/a");
    const QByteArray to = QFile::encodeName(dir.path() + "/b");
    // A bind mount shows the same file system again, with the same device number, so that number
    // cannot reveal it. All that is written to /a from here on appears under /b too.
    QCOMPARE(::mount(from.constData(), to.constData(), nullptr, MS_BIND, nullptr), 0);
    // A file bound over another file is a mount too.
    QVERIFY(WriteBytes(dir.path() + "/bound-file", 7));
    QVERIFY(WriteBytes(dir.path() + "/a/source-file", 3000));
    const QByteArray fileFrom = QFile::encodeName(dir.path() + "/a/source-file");
    const QByteArray fileTo = QFile::encodeName(dir.path() + "/bound-file");
    // The target has to exist for a file to be bound over it. Its own 7 bytes are hidden from now
    // on, and the path shows the 3000 bytes of source-file instead.
    QCOMPARE(::mount(fileFrom.constData(), fileTo.constData(), nullptr, MS_BIND, nullptr), 0);
    const Result result = ScanWith(dir.path(), kind);
    ::umount2(fileTo.constData(), MNT_DETACH);
    ::umount2(to.constData(), MNT_DETACH);
    // Neither /b nor its inner folder appears, so the scan skips the bound folder itself and not
    // just its files.
    QCOMPARE(result.Paths, (std::vector<std::string>{"/a", "/a/inner"}));
    // The files at /a/inner/file, /top and /a/source-file, 3520 bytes in all. Following the binds
    // would add the 500 and the 3000 again through /b, and another 3000 through /bound-file.
    QCOMPARE(result.Figures.BytesGes, ByteSum(500 + 20 + 3000));
    QCOMPARE(result.Figures.FilesGes, 3);
}

void TestMountIdentity::largestSparseFilesAddUpExactly()
{
    QFETCH(int, kind);
    // tmpfs takes a file of the largest size from any user.
    QTemporaryDir dir(QStringLiteral("/dev/shm/volmar-sparse-XXXXXX"));
    if (!dir.isValid())
        QSKIP("no tmpfs at /dev/shm for a sparse file of the largest size");
    constexpr std::int64_t Largest = std::numeric_limits<std::int64_t>::max();
    for (const char* name : {"/huge", "/sub/huge2"}) {
        VOLMAR_CHECK(MakeDir(dir.path() + "/sub"));
        const int fd = ::open(QFile::encodeName(dir.path() + name).constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        // ftruncate() sets the size without writing data, so the file takes hardly any memory. The
        // answer is kept until the descriptor is closed, as QSKIP leaves the function.
        const bool grown = ::ftruncate(fd, Largest) == 0;
        ::close(fd);
        if (!grown)
            QSKIP("this tmpfs does not take a file of the largest size");
    }
    VOLMAR_CHECK(MakeFile(dir.path() + "/small", 5));
    const Result result = ScanWith(dir.path(), kind, 4096);
    QCOMPARE(result.Figures.FilesGes, 3);
    // The sums are exact beyond 64 bits; nothing wraps round or stops at
    // 2^63. A file of the largest size takes 2^63 bytes in whole clusters.
    const ByteSum largest(Largest);
    // Twice 2^63 - 1 plus 5 is 2^64 + 3, which ends in 619 below. BytesAkt holds only what lies
    // directly in the root: /huge and /small, 2^63 + 4.
    QCOMPARE(result.Figures.BytesGes, largest + largest + ByteSum(5));
    QCOMPARE(result.Figures.BytesAkt, largest + ByteSum(5));
    // Each huge file rounds up to 2^63, together 2^64. The 5 bytes of small and the folder sub
    // take one cluster of 4096 each, which adds 8192.
    QCOMPARE(result.Figures.TatsBytesGes.Digits(), std::string("18446744073709559808")); // 2^64 + small and sub
    QCOMPARE(result.Figures.TatsBytesAkt.Digits(), std::string("9223372036854784000"));  // 2^63 + small and sub
    QCOMPARE(FormatFigure(result.Figures, Figure::BytesGes), std::string("18.446.744.073.709.551.619"));
    QCOMPARE(FormatFigure(result.Figures, Figure::BytesAkt), std::string("9.223.372.036.854.775.812"));
    // The smallest multiple of the cluster that is at least the size, also
    // where that passes 2^63 - 1.
    QCOMPARE(ClusterRounded(4096, Largest).Digits(), std::string("9223372036854775808"));
    // Largest - 4095 is 2^63 - 4096, already a multiple of 4096, and stays as it is. One byte
    // less, in the next line, rounds up to the same value.
    QCOMPARE(ClusterRounded(4096, Largest - 4095).Digits(), std::string("9223372036854771712"));
    QCOMPARE(ClusterRounded(4096, Largest - 4096).Digits(), std::string("9223372036854771712"));
    QCOMPARE(ClusterRounded(1000, Largest).Digits(), std::string("9223372036854776000"));
    QCOMPARE(ClusterRounded(4096, 4097).Digits(), std::string("8192"));
    // A cluster size of 0 means that no clusters are known: the size comes back unchanged, and
    // nothing is divided by 0.
    QCOMPARE(ClusterRounded(0, 4097).Digits(), std::string("4097"));
}

void TestMountIdentity::hangingMountInsideIsNotTouched()
{
    QFETCH(int, kind);
    if (::geteuid() != 0)
        QSKIP("needs root to mount a FUSE file system");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Tmpfs tmpfs(dir.path());
    QVERIFY(tmpfs.Ok());
    VOLMAR_CHECK(MakeDir(dir.path() + "/a/dead"));
    QVERIFY(WriteBytes(dir.path() + "/a/file", 40));
    const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0)
        QSKIP("no /dev/fuse on this machine");
    // Nobody ever answers this connection: every look at its mount point
    // waits until the connection is closed.
    const QByteArray mountPoint = QFile::encodeName(dir.path() + "/a/dead");
    // The kernel takes the open descriptor as the connection of the file system; rootmode is octal
    // and says that the root is a directory.
    const std::string options = "fd=" + std::to_string(fuse) + ",rootmode=40000,user_id=0,group_id=0";
    if (::mount("volmarhang", mountPoint.constData(), "fuse.volmarhang", 0, options.c_str()) != 0) {
        ::close(fuse);
        QSKIP("cannot mount a FUSE file system here");
    }
    const auto start = std::chrono::steady_clock::now();
    // A lister that looked at /a/dead would wait on a connection that is closed only after the
    // scan returns, so the mount has to be recognised without touching it.
    const Result result = ScanWith(dir.path(), kind);
    // Taken before the unmount, so that only the scan is timed.
    const auto took = std::chrono::steady_clock::now() - start;
    ::umount2(mountPoint.constData(), MNT_DETACH);
    ::close(fuse);
    // The mount point is left out of the folders altogether, while /a around it is read as usual
    // with its file of 40 bytes.
    QCOMPARE(result.Paths, std::vector<std::string>{"/a"});
    QCOMPARE(result.Figures.BytesGes, ByteSum(40));
    QVERIFY(took < std::chrono::seconds(2)); // passed over, not waited for
}

VOLMAR_TEST_MAIN(TestMountIdentity)
#include "test_mount_identity.moc"
