// Helpers of the tree tests: an in-memory directory tree behind the listing
// interface (exact entry order, unreadable directories, no disk), a log of
// what the scanner shows and when it yields, and real fixture trees on disk.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QtGlobal>

#include "listing/directory_listing.h"
#include "listing/lister_factory.h"
#include "tests/test_support.h"
#include "tree/scanner.h"

namespace volmar {

// A byte sum in a failed comparison, as its digits (found by QCOMPARE).
inline char* toString(const ByteSum& sum)
{
    return qstrdup(sum.Digits().c_str());
}

}  // namespace volmar

namespace volmar::testing {

struct FakeNode {
    std::string Name;
    bool Directory = false;
    std::int64_t Size = 0;
    bool Unreadable = false;
    std::vector<FakeNode> Children;
    int OpenError = 0; // not 0: cannot be opened, for this reason (errno)
    int ListError = 0; // not 0: its listing ends with this failure, after its entries

    FakeNode& Dir(const std::string& childName)
    {
        Children.push_back(FakeNode{childName, true, 0, false, {}});
        return Children.back();
    }
    FakeNode& File(const std::string& childName, std::int64_t bytes)
    {
        Children.push_back(FakeNode{childName, false, bytes, false, {}});
        return *this;
    }
};

class FakeReader final : public DirectoryReader {
public:
    explicit FakeReader(const FakeNode& node) : m_node(node) {}
    bool Next(DirectoryItem& item) override
    {
        if (m_position >= m_node.Children.size())
            return false;
        const FakeNode& child = m_node.Children[m_position++];
        item.Name = child.Name;
        item.Kind = child.Directory ? ItemKind::Directory : ItemKind::File;
        item.Size = child.Size;
        return true;
    }
    std::unique_ptr<DirectoryReader> OpenChild(std::string_view name) override
    {
        m_childError = ENOENT;
        for (const FakeNode& child : m_node.Children) {
            if (!child.Directory || child.Name != name)
                continue;
            m_childError = child.OpenError;
            return child.Unreadable || child.OpenError ? nullptr : std::make_unique<FakeReader>(child);
        }
        return nullptr;
    }
    int Error() const override { return m_position >= m_node.Children.size() ? m_node.ListError : 0; }
    int ChildError() const override { return m_childError; }

private:
    const FakeNode& m_node;
    std::size_t m_position = 0;
    int m_childError = 0;
};

class FakeLister final : public DirectoryLister {
public:
    FakeNode Root{"", true, 0, false, {}};
    std::unique_ptr<DirectoryReader> OpenRoot(const std::string&, int* error) override
    {
        if (error)
            *error = Root.OpenError;
        return Root.Unreadable || Root.OpenError ? nullptr : std::make_unique<FakeReader>(Root);
    }
};

// Records every call of the scanner on its sink and host, in order.
class ScanLog final : public ProgressSink, public ScanHost {
public:
    std::vector<std::string> Events;
    std::function<void(int yieldNumber)> OnYield;
    int Yields = 0;

    void SetProgressTitle(const std::string& t) override { Events.push_back("title " + t); }
    void ShowProgress() override
    {
        ScanAborted() = false;
        Events.push_back("show");
    }
    void ShowCurrentPath(const std::string& p) override { Events.push_back("path " + p); }
    void ShowHeadline(const std::string& h) override { Events.push_back("head " + h); }
    void ShowDirectoryCount(const std::string& c) override { Events.push_back("dirs " + c); }
    void ShowFileCount(const std::string& c) override { Events.push_back("files " + c); }
    void Yield() override
    {
        ++Yields;
        Events.push_back("yield");
        if (OnYield)
            OnYield(Yields);
    }
    bool StopRequested() override { return ScanAborted(); }
    // Waits for the disk are counted apart: they come on top of the fixed
    // yields, as often as the disk is slower than the scan.
    void WaitForDisk() override { ++Waits; }
    int Waits = 0;

    [[nodiscard]] int Count(const std::string& prefix) const
    {
        int n = 0;
        for (const auto& e : Events)
            n += e.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

// Real trees on disk. Files get their size by truncation, so big ones cost
// no disk space. Both check with QVERIFY: call them as
// VOLMAR_CHECK(MakeDir(...)), so that a test never runs on a tree that was
// not made.
inline void MakeDir(const QString& path)
{
    QVERIFY2(QDir().mkpath(path), qPrintable(QStringLiteral("cannot make the directory ") + path));
}

inline void MakeFile(const QString& path, std::int64_t size)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY2(fd >= 0, qPrintable(QStringLiteral("cannot make the file %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)))));
    const bool sized = size <= 0 || ::ftruncate(fd, size) == 0;
    const int error = errno;
    ::close(fd);
    QVERIFY2(sized, qPrintable(QStringLiteral("cannot give %1 its size: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)))));
}

// A tree with one directory an ordinary user cannot read: `root`/closed
// (given `mode` once made) holds inside/f and g of 5 bytes each, beside
// `root`/open of 7 bytes. `root` gets mode 0755, so that the user reaches
// it. Call as VOLMAR_CHECK(MakeClosedTree(...)).
inline void MakeClosedTree(const QString& root, mode_t mode)
{
    QCOMPARE(::chmod(QFile::encodeName(root).constData(), 0755), 0);
    VOLMAR_CHECK(MakeDir(root + "/closed/inside"));
    VOLMAR_CHECK(MakeFile(root + "/closed/inside/f", 5));
    VOLMAR_CHECK(MakeFile(root + "/closed/g", 5));
    VOLMAR_CHECK(MakeFile(root + "/open", 7));
    QCOMPARE(::chmod(QFile::encodeName(root + "/closed").constData(), mode), 0);
}

// Removes everything below the directory open as `fd` (names of any bytes,
// paths of any length), then closes `fd`.
inline void RemoveBelow(int fd)
{
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return;
    }
    while (dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (::unlinkat(fd, name.c_str(), 0) == 0)
            continue;
        const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (child >= 0)
            RemoveBelow(child);
        ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    }
    ::closedir(listing);
}

// Empties a temporary directory that QTemporaryDir could not remove alone.
inline void RemoveTree(const QTemporaryDir& dir)
{
    const int fd = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0)
        RemoveBelow(fd);
}

// The command line that runs `program` as an ordinary user (nobody) where
// the test runs as the superuser, who reads every directory, so that
// directories without permission are unreadable to it; empty where setpriv
// (util-linux) is missing.
inline QStringList AsOrdinaryUser(const QString& program)
{
    if (::geteuid() != 0)
        return {program};
    if (QStandardPaths::findExecutable("setpriv").isEmpty())
        return {};
    return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", program};
}

}  // namespace volmar::testing
