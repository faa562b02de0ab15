// The FUSE file systems of tests/fuse_fixture.cpp, mounted for one test:
// storage that is slow, fails halfway or never answers. Mounting needs root
// and /dev/fuse; where either (or the fixture itself) is missing, the
// fixture says why, and the test skips with that reason (VOLMAR_NEED).
// VOLMAR_FUSE_FIXTURE names the fixture program ("" where it is not built).
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <string>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace volmar::testing {

// Puts the test's mounts in a mount namespace of their own: nothing else on
// the machine sees them, and they go with the test even when it is killed.
// For initTestCase(), before any thread is started; does nothing unless the
// test runs as root.
inline void KeepMountsPrivate()
{
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0)
        QCOMPARE(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
}

[[nodiscard]] inline bool Mounted(const QByteArray& where)
{
    std::ifstream file("/proc/self/mountinfo");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return text.find(" " + where.toStdString() + " ") != std::string::npos;
}

// One fixture file system, mounted for one test and gone with it
// (unmounted, its server killed), so that whatever still waits on it is let
// go.
class FuseFixture {
public:
    explicit FuseFixture(const QStringList& args)
    {
        if (QStringLiteral(VOLMAR_FUSE_FIXTURE).isEmpty()) {
            m_skip = "the FUSE fixture is not built (libfuse3-dev is missing)";
            return;
        }
        if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
            m_skip = "needs root and /dev/fuse to mount a FUSE file system";
            return;
        }
        QVERIFY(m_dir.isValid());
        m_where = QFile::encodeName(m_dir.path() + "/fs");
        QDir().mkpath(m_dir.path() + "/fs");
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.start(QStringLiteral(VOLMAR_FUSE_FIXTURE), args + QStringList{m_dir.path() + "/fs"});
        if (!m_server.waitForStarted()) {
            m_skip = "the FUSE fixture does not start";
            return;
        }
        for (int i = 0; i < 1000 && !Mounted(m_where) && m_server.state() == QProcess::Running; ++i)
            QTest::qWait(10);
        if (!Mounted(m_where))
            m_skip = "cannot mount a FUSE file system here: " + QString::fromLocal8Bit(m_server.readAllStandardError());
    }

    ~FuseFixture()
    {
        ::umount2(m_where.constData(), MNT_DETACH);
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }

    FuseFixture(const FuseFixture&) = delete;
    FuseFixture& operator=(const FuseFixture&) = delete;

    [[nodiscard]] const QString& Skip() const { return m_skip; }
    [[nodiscard]] QString Path() const { return QFile::decodeName(m_where); }

    // Waits until the server holds a listing it will never answer.
    [[nodiscard]] bool WaitUntilStuck(int ms = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!m_said.contains("stuck") && timer.elapsed() < ms) {
            m_server.waitForReadyRead(20);
            m_said += m_server.readAllStandardError();
        }
        return m_said.contains("stuck");
    }

    [[nodiscard]] bool SaidStuck()
    {
        m_server.waitForReadyRead(0);
        m_said += m_server.readAllStandardError();
        return m_said.contains("stuck");
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_where;
    QProcess m_server;
    QString m_skip;
    QByteArray m_said;
};

}  // namespace volmar::testing

#define VOLMAR_NEED(fixture)                                                                                           \
    do {                                                                                                               \
        if (!(fixture).Skip().isEmpty())                                                                               \
            QSKIP(qPrintable((fixture).Skip()));                                                                       \
    } while (false)
