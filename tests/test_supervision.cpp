// The supervising parent of the report program, seen from its caller: the
// end of a piped output arrives with the exit status although a thread of
// the work hangs on a FUSE server that never answers, a child killed from
// outside is seen, and closed standard descriptors stay closed for the work.
// The hanging drive needs root and FUSE; those cases skip elsewhere.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/fuse_mount.h"
#include "tests/test_main.h"

using namespace volmar::testing;

namespace {

// The report program started with its standard output (and error) on a
// pipe of the test's, or with standard descriptors closed.
class Started {
public:
    Started(const std::vector<std::string>& args, const std::vector<int>& closed = {})
    {
        int out[2];
        int err[2];
        QCOMPARE(::pipe2(out, O_CLOEXEC), 0);
        QCOMPARE(::pipe2(err, O_CLOEXEC), 0);
        m_pid = ::fork();
        QVERIFY(m_pid >= 0);
        if (m_pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            for (const int fd : closed)
                ::close(fd);
            std::vector<char*> argv{const_cast<char*>(VOLMAR_REPORT_PROGRAM)};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }
    ~Started()
    {
        if (m_pid > 0 && !m_status)
            ::kill(m_pid, SIGKILL), (void)Wait(10000);
        for (const int fd : {m_out, m_err})
            if (fd >= 0)
                ::close(fd);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    [[nodiscard]] pid_t Pid() const { return m_pid; }

    // The child of the supervising parent, once there is one.
    [[nodiscard]] pid_t Child() const
    {
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(m_pid));
        if (!children.open(QIODevice::ReadOnly))
            return 0;
        return static_cast<pid_t>(children.readAll().trimmed().split(' ').value(0).toInt());
    }

    // The exit status once the program ended within `ms`.
    std::optional<int> Wait(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (!m_status && timer.elapsed() < ms) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
                m_status = status;
            else
                QTest::qSleep(10);
        }
        return m_status;
    }

    // Reads standard output (or error) until its end, within `ms`; nothing
    // when the end did not come.
    std::optional<QByteArray> ReadToEnd(bool error, int ms)
    {
        const int fd = error ? m_err : m_out;
        QByteArray text;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            struct pollfd watch {fd, POLLIN, 0};
            if (::poll(&watch, 1, 20) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n == 0)
                return text;
            if (n > 0)
                text.append(buffer, static_cast<int>(n));
        }
        return std::nullopt;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    std::optional<int> m_status;
};

}  // namespace

class TestSupervision : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { KeepMountsPrivate(); }
    void pipeEndsWithTheStatus_data();
    void pipeEndsWithTheStatus();
    void killedChildIsSeen_data();
    void killedChildIsSeen();
    void closedStandardDescriptorsStayClosed_data();
    void closedStandardDescriptorsStayClosed();
};

void TestSupervision::pipeEndsWithTheStatus_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    // Passed on so that no core dump waits for the stuck thread.
    QTest::newRow("SIGQUIT") << int(SIGQUIT);
}

void TestSupervision::pipeEndsWithTheStatus()
{
    // `volmar-report --tree M | cat`, interrupted while a listing of M never
    // answers: cat must see the end of its input, not only the shell the
    // status.
    QFETCH(int, signal);
    FuseFixture fixture({"hang"});
    VOLMAR_NEED(fixture);
    Started report({"--tree", fixture.Path().toStdString()});
    QVERIFY(fixture.WaitUntilStuck());
    ::kill(report.Pid(), signal);
    const std::optional<int> status = report.Wait(10000);
    QVERIFY(status);
    QVERIFY(WIFSIGNALED(*status));
    QCOMPARE(WTERMSIG(*status), signal);
    // The end comes with the status; the bound is generous for a slow machine.
    QVERIFY(report.ReadToEnd(false, 2000));
    QVERIFY(report.ReadToEnd(true, 2000));
}

void TestSupervision::killedChildIsSeen_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGKILL") << int(SIGKILL);
    // A signal that dumps core: the dump waits for the stuck thread forever.
    // (SIGSEGV would be the same, but a sanitizer build catches it itself.)
    QTest::newRow("SIGABRT") << int(SIGABRT);
}

void TestSupervision::killedChildIsSeen()
{
    // The work killed from outside (the out-of-memory killer sends SIGKILL)
    // while one of its threads hangs: it cannot be reaped, but it is gone,
    // and the program ends by the same signal.
    QFETCH(int, signal);
    FuseFixture fixture({"hang"});
    VOLMAR_NEED(fixture);
    Started report({"--figures", "--tree", fixture.Path().toStdString()});
    QVERIFY(fixture.WaitUntilStuck());
    pid_t child = 0;
    for (int i = 0; i < 500 && child == 0; ++i, QTest::qSleep(10))
        child = report.Child();
    QVERIFY(child > 0);
    ::kill(child, signal);
    const std::optional<int> status = report.Wait(10000);
    QVERIFY2(status, "the parent still waits for a child that was killed");
    QVERIFY(WIFSIGNALED(*status));
    QCOMPARE(WTERMSIG(*status), signal);
    QVERIFY(report.ReadToEnd(false, 2000));
}

void TestSupervision::closedStandardDescriptorsStayClosed_data()
{
    QTest::addColumn<QList<int>>("closed");
    QTest::addColumn<bool>("told"); // whether standard error is open to say why
    QTest::newRow(">&-") << QList<int>{1} << true;
    QTest::newRow("<&- >&-") << QList<int>{0, 1} << true;
    QTest::newRow("<&- >&- 2>&-") << QList<int>{0, 1, 2} << false;
}

void TestSupervision::closedStandardDescriptorsStayClosed()
{
    // With standard output closed the report cannot be written: exit 1 and
    // the German line, never the report in a pipe of the program's own
    // that happened to get descriptor 1.
    QFETCH(QList<int>, closed);
    QFETCH(bool, told);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(dir.path() + "/a/b"));
    const std::vector<int> fds(closed.begin(), closed.end());
    Started report({"--figures", "--tree", dir.path().toStdString()}, fds);
    const std::optional<int> status = report.Wait(30000);
    QVERIFY(status);
    QVERIFY(WIFEXITED(*status));
    QCOMPARE(WEXITSTATUS(*status), 1);
    const std::optional<QByteArray> err = report.ReadToEnd(true, 2000);
    QVERIFY(err);
    if (!told)
        QVERIFY(err->isEmpty());
    else
        QCOMPARE(QString::fromUtf8(*err),
                 QStringLiteral("volmar-report: Ausgabe auf die Standardausgabe nicht vollständig geschrieben: "
                                "Ausgabe nicht offen\n"));
}

VOLMAR_TEST_MAIN(TestSupervision)
#include "test_supervision.moc"
