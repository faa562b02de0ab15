// A CUPS server of the test's own: its own configuration, spool and log
// folders in a temporary folder, listening only on a socket there, with one
// cups-pdf queue. The test points the CUPS library at it with CUPS_SERVER
// before anything in the process talks to CUPS, starts it, accepts or
// rejects jobs on the queue, and stops it again. Further queues with another
// default paper can be added. The server keeps every job's document in its
// spool, so a test can read what was handed over. cupsd needs root.
#pragma once

#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "tests/test_support.h"

namespace volmar::testing {

class TestCupsServer {
public:
    // The queue whose default paper is A4, and one whose default is Letter.
    static constexpr const char* Queue = "VolmarPDF";
    static constexpr const char* LetterQueue = "VolmarLetter";

    TestCupsServer()
    {
        m_dir.setAutoRemove(true);
        m_socket = m_dir.filePath(QStringLiteral("cups.sock"));
    }
    ~TestCupsServer() { Stop(); }
    TestCupsServer(const TestCupsServer&) = delete;
    TestCupsServer& operator=(const TestCupsServer&) = delete;

    // Points this process's CUPS library at the server's socket. Call it
    // before the first QPrinter is made: the library reads it once.
    void UseInThisProcess() const { qputenv("CUPS_SERVER", QFile::encodeName(m_socket)); }

    // Why the server cannot run here, or empty when it can.
    [[nodiscard]] static QString MissingPrerequisite()
    {
        if (::geteuid() != 0)
            return QStringLiteral("needs root to start a CUPS server of its own");
        for (const char* tool : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/sbin/cupsreject",
                                 "/usr/sbin/cupsaccept", "/usr/lib/cups/backend/cups-pdf"})
            if (!QFileInfo(QString::fromLatin1(tool)).isExecutable())
                return QStringLiteral("%1 is not installed (cups, printer-driver-cups-pdf)").arg(tool);
        if (!QFileInfo::exists(QString::fromLatin1(Ppd)))
            return QStringLiteral("the cups-pdf PPD is not installed (printer-driver-cups-pdf)");
        return {};
    }

    // Starts cupsd and sets up the queue, accepting jobs. Returns the reason
    // when it cannot, or empty on success.
    QString Start()
    {
        if (QString missing = MissingPrerequisite(); !missing.isEmpty())
            return missing;
        // A test that failed half-way may have left its server running.
        Stop();
        // The admin commands below find the server through CUPS_SERVER; set
        // here, they can never reach the machine's own print server.
        UseInThisProcess();
        if (!m_dir.isValid() || !WriteConfiguration())
            return QStringLiteral("cannot write the CUPS server's configuration");
        m_daemon = std::make_unique<QProcess>();
        m_daemon->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_daemon->setWorkingDirectory(m_dir.path());
        // A test that dies (a sanitizer's abort) takes its server with it.
        m_daemon->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_daemon->start(QStringLiteral("/usr/sbin/cupsd"),
                        {QStringLiteral("-f"), QStringLiteral("-c"), m_dir.filePath(QStringLiteral("cupsd.conf")),
                         QStringLiteral("-s"), m_dir.filePath(QStringLiteral("cups-files.conf"))});
        if (!m_daemon->waitForStarted(10000))
            return QStringLiteral("cupsd does not start");
        bool up = false;
        for (int attempt = 0; attempt < 200 && !up; ++attempt) {
            up = Run(QStringLiteral("lpstat"), {QStringLiteral("-r")}, QByteArray("scheduler is running"));
            if (!up)
                QThread::msleep(50);
        }
        if (!up)
            return QStringLiteral("cupsd started but does not answer on its socket");
        if (!Run(QStringLiteral("/usr/sbin/lpadmin"),
                 {QStringLiteral("-p"), QString::fromLatin1(Queue), QStringLiteral("-v"), QStringLiteral("cups-pdf:/"),
                  QStringLiteral("-P"), QString::fromLatin1(Ppd), QStringLiteral("-E")}))
            return QStringLiteral("lpadmin cannot set up the cups-pdf queue");
        return {};
    }

    // Start() with the Letter queue added beside the A4 one.
    QString StartWithLetterQueue()
    {
        if (QString reason = Start(); !reason.isEmpty())
            return reason;
        if (!AddQueue(QString::fromLatin1(LetterQueue), QStringLiteral("Letter")))
            return QStringLiteral("lpadmin cannot set up the Letter queue");
        return {};
    }

    // Adds a cups-pdf queue whose default paper is `paper` (a PPD name:
    // "A4", "Letter").
    bool AddQueue(const QString& name, const QString& paper)
    {
        return Run(QStringLiteral("/usr/sbin/lpadmin"),
                   {QStringLiteral("-p"), name, QStringLiteral("-v"), QStringLiteral("cups-pdf:/"), QStringLiteral("-P"),
                    QString::fromLatin1(Ppd), QStringLiteral("-o"), QStringLiteral("PageSize=") + paper,
                    QStringLiteral("-E")});
    }

    // How many jobs `queue` has received so far (done or not).
    [[nodiscard]] int JobsOn(const QString& queue) const
    {
        const ProgramRun run = RunProgram(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"),
                                                                     QStringLiteral("-o"), queue}, {}, 20000);
        if (run.Code != 0)
            return -1;
        int jobs = 0;
        for (const QByteArray& line : run.Out.split('\n'))
            if (line.startsWith(queue.toUtf8() + '-'))
                ++jobs;
        return jobs;
    }

    // The documents handed to the server, oldest job first.
    [[nodiscard]] QStringList SpooledDocuments() const
    {
        const QDir spool(m_dir.filePath(QStringLiteral("spool")));
        QStringList files;
        for (const QString& name : spool.entryList({QStringLiteral("d*-001")}, QDir::Files, QDir::Name))
            files << spool.filePath(name);
        return files;
    }

    bool Reject() { return Run(QStringLiteral("/usr/sbin/cupsreject"), {QString::fromLatin1(Queue)}); }
    bool Accept() { return Run(QStringLiteral("/usr/sbin/cupsaccept"), {QString::fromLatin1(Queue)}); }
    // Deletes the queue, as an administrator may while it is chosen.
    bool Remove() { return Run(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-x"), QString::fromLatin1(Queue)}); }

    // Ends the server (it was started by this object, and only it is ended).
    void Stop()
    {
        if (!m_daemon)
            return;
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(10000)) {
            m_daemon->kill();
            m_daemon->waitForFinished(5000);
        }
        m_daemon.reset();
    }

    // The PDF cups-pdf wrote for the job named `title` (into the PDF folder
    // of the job owner's home as the user database names it, whatever HOME
    // says), waiting up to `seconds` for it; empty when none came.
    [[nodiscard]] static QString WaitForOutput(const QString& title, int seconds = 30)
    {
        const passwd* owner = ::getpwuid(::geteuid());
        const QString home = owner ? QFile::decodeName(owner->pw_dir) : QDir::homePath();
        const QDir out(home + QStringLiteral("/PDF"));
        for (int i = 0; i < seconds * 20; ++i) {
            const QStringList found = out.entryList({title + QStringLiteral("*.pdf")}, QDir::Files);
            if (!found.isEmpty()) {
                const QString path = out.filePath(found.first());
                // cups-pdf writes the file in place; wait until it is whole.
                const qint64 size = QFileInfo(path).size();
                QThread::msleep(200);
                if (size > 0 && QFileInfo(path).size() == size)
                    return path;
            }
            QThread::msleep(50);
        }
        return {};
    }

private:
    static constexpr const char* Ppd = "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd";

    bool Run(const QString& program, const QStringList& arguments, const QByteArray& expect = {}) const
    {
        const ProgramRun run = RunProgram(program, arguments, {}, 20000);
        return run.Code == 0 && (expect.isEmpty() || run.Out.contains(expect));
    }

    bool WriteConfiguration()
    {
        const QString root = m_dir.path();
        // cupsd drops to the lp user for filters and backends; its folders
        // must be reachable for it.
        const QByteArray r = QFile::encodeName(root);
        if (::chmod(r.constData(), 0755) != 0)
            return false;
        for (const char* sub : {"ppd", "spool", "spool/tmp", "cache", "state", "log", "ssl"})
            if (!QDir(root).mkpath(QString::fromLatin1(sub)))
                return false;
        if (::chmod((r + "/spool").constData(), 0755) != 0 || ::chmod((r + "/spool/tmp").constData(), 01777) != 0
            || ::chmod((r + "/cache").constData(), 0777) != 0 || ::chmod((r + "/state").constData(), 0755) != 0)
            return false;
        const QByteArray cupsd = "Listen " + QFile::encodeName(m_socket) + "\n"
                                 "LogLevel warn\nWebInterface No\nBrowsing Off\nDefaultAuthType None\n"
                                 "PreserveJobFiles Yes\nDirtyCleanInterval 0\n"
                                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                 "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                                 "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
        const QByteArray files = "ServerRoot " + r + "\nRequestRoot " + r + "/spool\nTempDir " + r
                                 + "/spool/tmp\nCacheDir " + r + "/cache\nStateDir " + r + "/state\nErrorLog "
                                 + r + "/log/error_log\nAccessLog " + r + "/log/access_log\nPageLog " + r
                                 + "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                                   "User lp\nGroup lp\nSystemGroup root\n";
        return WriteFile(root + QStringLiteral("/cupsd.conf"), cupsd)
               && WriteFile(root + QStringLiteral("/cups-files.conf"), files);
    }

    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/volmar-cups-XXXXXX")};
    QString m_socket;
    std::unique_ptr<QProcess> m_daemon;
};

}  // namespace volmar::testing
