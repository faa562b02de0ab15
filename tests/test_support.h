// Helpers every test program may use: writing a file in one step, running a
// program to its end, and stopping a test when a helper that checks with
// QVERIFY or QCOMPARE failed.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

namespace volmar::testing {

// Writes `bytes` to `path`, replacing what was there; false when the file
// cannot be opened or not all bytes could be written.
[[nodiscard]] inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

// What a program run to its end gave: its exit code (-1 when it did not
// end normally within the time) and its two outputs.
struct ProgramRun {
    int Code = -1;
    QByteArray Out;
    QByteArray Err;
};

inline ProgramRun RunProgram(const QString& program, const QStringList& args,
                             const QString& workingDirectory = QString(), int timeoutMs = 120000)
{
    ProgramRun run;
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, args);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.Code = process.exitCode();
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    return run;
}

}  // namespace volmar::testing

// Runs a helper that checks with QVERIFY, QCOMPARE and the like. A failed
// check returns from the helper only; this returns from the calling test
// function too, so the test stops at the first failure as it would with the
// check written inline.
#define VOLMAR_CHECK(call)                  \
    do {                                    \
        call;                               \
        if (QTest::currentTestFailed())     \
            return;                         \
    } while (false)
