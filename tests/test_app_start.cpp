// The start of the real volmar program where no display can be reached:
// one German line that names DISPLAY and WAYLAND_DISPLAY and exit code 1,
// before the toolkit would abort in English.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include "tests/test_main.h"

class TestAppStart : public QObject {
    Q_OBJECT
private slots:
    void noDisplay_data();
    void noDisplay();
};

namespace {

// A display number with no X server behind it (no socket of that number).
QString UnusedDisplay()
{
    for (int number = 917;; ++number)
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            return QStringLiteral(":%1").arg(number);
}

}  // namespace

void TestAppStart::noDisplay_data()
{
    // The environment beside an empty runtime folder; the two words the
    // line must hold about the displays.
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("wayland");
    const QString unused = UnusedDisplay();
    QTest::newRow("nothing set") << QStringList{} << QStringList{} << "DISPLAY ist nicht gesetzt"
                                 << "WAYLAND_DISPLAY ist nicht gesetzt";
    QTest::newRow("an X display without a server")
        << QStringList{"DISPLAY=" + unused} << QStringList{} << "DISPLAY=" + unused + " antwortet nicht"
        << "WAYLAND_DISPLAY ist nicht gesetzt";
    QTest::newRow("a Wayland session without a compositor")
        << QStringList{"XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=wayland-9"} << QStringList{}
        << "DISPLAY ist nicht gesetzt" << "WAYLAND_DISPLAY=wayland-9 antwortet nicht";
    QTest::newRow("xcb asked for by name") << QStringList{"QT_QPA_PLATFORM=xcb"} << QStringList{}
                                           << "DISPLAY ist nicht gesetzt" << "WAYLAND_DISPLAY";
    QTest::newRow("the toolkit's -display option")
        << QStringList{"DISPLAY=:0"} << QStringList{"-display", unused} << "DISPLAY=" + unused + " antwortet nicht"
        << "WAYLAND_DISPLAY";
}

void TestAppStart::noDisplay()
{
    QFETCH(QStringList, environment);
    QFETCH(QStringList, arguments);
    QFETCH(QString, display);
    QFETCH(QString, wayland);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    for (const QString& setting : environment)
        env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    QProcess volmar;
    volmar.setProcessEnvironment(env);
    volmar.start(QStringLiteral(VOLMAR_PROGRAM), arguments);
    QVERIFY(volmar.waitForFinished(60000));
    QCOMPARE(volmar.exitStatus(), QProcess::NormalExit); // not the toolkit's abort
    QCOMPARE(volmar.exitCode(), 1);
    const QString err = QString::fromUtf8(volmar.readAllStandardError());
    QVERIFY2(err.startsWith(QStringLiteral("volmar: keine grafische Anzeige erreichbar: ")), qPrintable(err));
    QCOMPARE(err.count(QLatin1Char('\n')), 1);
    QVERIFY(err.endsWith(QLatin1Char('\n')));
    QVERIFY2(err.contains(display), qPrintable(err));
    QVERIFY2(err.contains(wayland), qPrintable(err));
    QVERIFY(volmar.readAllStandardOutput().isEmpty());
}

VOLMAR_TEST_MAIN(TestAppStart)
#include "test_app_start.moc"
