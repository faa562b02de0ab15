// The tree window on a saved scan, as `volmar FILE` opens it: the tree and
// the figures of the file, the path panel naming the saved root, the
// progress dialog titled by the file, a click's selection pass reading the
// file (the saved root does not exist on this machine), a faulty file
// refused with a warning, and the next opening reading a drive again.
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "drives/drive_tables.h"
#include "modal_answer.h"
#include "platform/windows.h"
#include "saved/saved_scan_lister.h"
#include "tests/test_main.h"
#include "tests/test_support.h"
#include "tests/tree_test_support.h"
#include "tests/tree_window_test_support.h"
#include "tree/tree_lines.h"
#include "views/tree/progress_dialog.h"
#include "views/tree/tree_window.h"

using namespace volmar;
using namespace volmar::testing;

namespace {

// A scan of "/nowhere/saved" by this program's export, with clusters of
// 4,096 bytes: a { 5,000 bytes, b { 1 byte } }, c { }, 10 bytes in the root.
const QByteArray SavedTree =
    "[1,2,{\"progname\":\"volmar-report\",\"progver\":\"1.00\",\"timestamp\":1,\"volmar_cluster_size\":4096},\n"
    "[{\"name\":\"/nowhere/saved\",\"asize\":4096,\"dsize\":4096,\"dev\":1,\"ino\":2},\n"
    "{\"name\":\"r\",\"asize\":10,\"dsize\":4096,\"ino\":3},\n"
    "[{\"name\":\"a\",\"asize\":4096,\"dsize\":4096,\"ino\":4},\n"
    "{\"name\":\"f\",\"asize\":5000,\"dsize\":8192,\"ino\":5},\n"
    "[{\"name\":\"b\",\"asize\":4096,\"dsize\":4096,\"ino\":6},\n"
    "{\"name\":\"g\",\"asize\":1,\"dsize\":4096,\"ino\":7}]],\n"
    "[{\"name\":\"c\",\"asize\":4096,\"dsize\":4096,\"ino\":8}]]]\n";

}  // namespace

class TestSavedScanWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void opensTheSavedTree();
    void faultyFileIsRefused();
    void compressedFileOfAnotherProducer();
    void pathsHaveOneSeparator_data();
    void pathsHaveOneSeparator();
    void missingFileIsNamedMissing();

private:
    std::unique_ptr<SavedScanLister> Open(const QByteArray& content, QString& file)
    {
        file = m_dir.path() + "/saved.json";
        if (!WriteFile(file, content))
            return nullptr;
        SavedScanFault fault;
        return SavedScanLister::Open(file.toStdString(), fault);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TForm2> m_window;
    std::unique_ptr<TForm3> m_progress;
};

void TestSavedScanWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_window = std::make_unique<TForm2>();
    m_progress = std::make_unique<TForm3>();
    m_window->SetProgressDialog(m_progress.get());
}

void TestSavedScanWindow::cleanupTestCase()
{
    m_window.reset();
    m_progress.reset();
}

void TestSavedScanWindow::cleanup()
{
    if (m_window->isVisible())
        m_window->close();
    QTRY_VERIFY(!m_window->isVisible());
}

void TestSavedScanWindow::opensTheSavedTree()
{
    QString file;
    auto lister = Open(SavedTree, file);
    QVERIFY(lister);
    m_window->SetSavedScan(std::move(lister), file.toStdString());
    VOLMAR_CHECK(OpenTreeWindow(m_window.get()));
    const DirectoryTable* table = m_window->Table();
    QVERIFY(table);
    QCOMPARE(table->Count(), 3u);
    QCOMPARE(std::string(table->Name(0)), std::string("/nowhere/saved"));
    QCOMPARE(Child<QLabel>(m_window.get(), "Ausgabe_aktVZ")->text(), QStringLiteral("/nowhere/saved"));
    QCOMPARE(m_progress->windowTitle(), "Lese gespeicherten Scan " + file);
    QVERIFY(!m_progress->isVisible());
    const TreeFigures& f = m_window->Figures();
    QCOMPARE(f.FilesAkt, std::int64_t{1});
    QCOMPARE(f.FilesGes, std::int64_t{3});
    QCOMPARE(f.BytesGes.ToDouble(), 5011.0);
    QCOMPARE(f.TatsBytesAkt.ToDouble(), 4096.0 + 2 * 4096.0); // r and the clusters of a and c
    QCOMPARE(f.TatsBytesGes.ToDouble(), 4096.0 + 8192.0 + 4096.0 + 3 * 4096.0);
    QCOMPARE(Child<QLabel>(m_window.get(), "Ausgabe_ClusterSize")->text(), QStringLiteral("4.096"));

    // The branch a, read from the file: nothing of it is on this disk.
    VOLMAR_CHECK(ClickTreeLine(m_window.get(), "a"));
    QTRY_COMPARE(Child<QLabel>(m_window.get(), "Ausgabe_Filesges")->text(), QStringLiteral("2"));
    QCOMPARE(m_window->Figures().FilesAkt, std::int64_t{1});
    QCOMPARE(m_window->Figures().BytesGes.ToDouble(), 5001.0);
    QCOMPARE(m_window->Figures().AnhAeste, std::int64_t{1});
    QCOMPARE(Child<QLabel>(m_window.get(), "Ausgabe_aktVZ")->text(), QStringLiteral("/nowhere/saved/a"));

    // Closed, the window reads a drive again at its next opening.
    m_window->close();
    QTRY_VERIFY(!m_window->isVisible());
    QTemporaryDir drive;
    MakeFile(drive.path() + "/only", 3);
    SelectDrive(drive.path());
    VOLMAR_CHECK(OpenTreeWindow(m_window.get()));
    QCOMPARE(m_window->Table()->Count(), 0u);
    QCOMPARE(m_window->Figures().FilesGes, std::int64_t{1});
    m_window->close();
    QTRY_VERIFY(!m_window->isVisible());
}

void TestSavedScanWindow::faultyFileIsRefused()
{
    // The head is sound, the fault lies deep in the file: the scan meets it,
    // and the window refuses the tree instead of showing a part of it.
    QByteArray broken = SavedTree;
    broken.replace("\"asize\":5000", "\"asize\":-5000");
    QString file;
    auto lister = Open(broken, file);
    QVERIFY(lister);
    m_window->SetSavedScan(std::move(lister), file.toStdString());
    BoxWatch box;
    ShowSideWindow(m_window.get());
    QTRY_VERIFY(box->Seen);
    QTRY_VERIFY(!m_window->isVisible());
    QVERIFY(!m_window->Table());
    QCOMPARE(box->Icon, QMessageBox::Warning);
    // One sentence that names the file once, the byte and the reason.
    QVERIFY2(box->Text.startsWith("Der gespeicherte Scan \"" + file + "\" ist fehlerhaft bei Byte "
                                  + QString::number(broken.indexOf("-5000")) + ": negativer Wert"),
             qPrintable(box->Text));
    QCOMPARE(box->Text.count(QStringLiteral("gespeichert")), 1);
    QCOMPARE(box->Text.count(file), 1);
    QVERIFY(box->Text.contains(file));
}

void TestSavedScanWindow::compressedFileOfAnotherProducer()
{
    // gdu's branch totals, with the branch a cut off at a depth, gzip
    // compressed: read through the copy of the stream, the click on a
    // reads it again from there.
    const QString file = m_dir.path() + "/gdu.json";
    QVERIFY(WriteFile(file, "[1,2,{\"progname\":\"gdu\",\"progver\":\"5.37.0\",\"timestamp\":1},\n"
                            "[{\"name\":\"/nowhere/gdu\",\"asize\":22296,\"dsize\":32768,\"items\":6},\n"
                            "[{\"name\":\"a\",\"asize\":18198,\"dsize\":24576,\"items\":4}],\n"
                            "{\"name\":\"top\",\"asize\":2,\"dsize\":4096}]]\n"));
    QCOMPARE(RunProgram(QStringLiteral("gzip"), {"-f", file}).Code, 0);
    SavedScanFault fault;
    auto lister = SavedScanLister::Open((file + ".gz").toStdString(), fault);
    QVERIFY2(lister, fault.Reason.c_str());
    m_window->SetSavedScan(std::move(lister), (file + ".gz").toStdString());
    VOLMAR_CHECK(OpenTreeWindow(m_window.get()));
    QCOMPARE(m_window->Table()->Count(), 1u);
    const TreeFigures& f = m_window->Figures();
    QCOMPARE(f.FilesAkt, std::int64_t{1});
    QCOMPARE(f.FilesGes, std::int64_t{4}); // top, and the three entries gdu counted below a
    QCOMPARE(f.BytesGes.ToDouble(), 18200.0);
    QCOMPARE(f.TatsBytesAkt.ToDouble(), 4096.0);
    QCOMPARE(f.TatsBytesGes.ToDouble(), 32768.0 - 4096.0); // the root's own block counts nowhere
    VOLMAR_CHECK(ClickTreeLine(m_window.get(), "a"));
    QTRY_COMPARE(Child<QLabel>(m_window.get(), "Ausgabe_Filesges")->text(), QStringLiteral("3"));
    QCOMPARE(m_window->Figures().FilesAkt, std::int64_t{3});
    QCOMPARE(m_window->Figures().BytesGes.ToDouble(), 18198.0);
    QCOMPARE(m_window->Figures().TatsBytesGes.ToDouble(), 24576.0);
    m_window->close();
    QTRY_VERIFY(!m_window->isVisible());
}

void TestSavedScanWindow::pathsHaveOneSeparator_data()
{
    QTest::addColumn<QByteArray>("root");
    QTest::addColumn<QString>("below"); // the shown path of a/b
    QTest::newRow("a saved directory") << QByteArray("/nowhere/saved") << QStringLiteral("/nowhere/saved/a/b");
    QTest::newRow("a saved root directory") << QByteArray("/") << QStringLiteral("/a/b");
    QTest::newRow("a root written with its slash") << QByteArray("/mnt/x/") << QStringLiteral("/mnt/x/a/b");
}

void TestSavedScanWindow::pathsHaveOneSeparator()
{
    QFETCH(QByteArray, root);
    QFETCH(QString, below);
    QByteArray content = SavedTree;
    content.replace("\"name\":\"/nowhere/saved\"", "\"name\":\"" + root + "\"");
    // The dialog's headline comes from the opening itself, whatever the
    // last drive scan left there.
    m_progress->ShowHeadline("...scanne Verzeichnisse - Erledigt zu 100%");
    QString file;
    auto lister = Open(content, file);
    QVERIFY(lister);
    m_window->SetSavedScan(std::move(lister), file.toStdString());
    VOLMAR_CHECK(OpenTreeWindow(m_window.get()));
    // The last directory read was c, named by the dialog in the same form;
    // the dialog paints its last texts within a frame.
    const QString parent = below.left(below.size() - 3);
    auto* headline = Child<QLabel>(m_progress.get(), "Panel1");
    QTRY_COMPARE(Child<QLabel>(m_progress.get(), "Panel2")->text(), parent + "c");
    QTRY_VERIFY2(headline->text().startsWith(QStringLiteral("...lese gespeicherten Scan - Erledigt zu ")),
                 qPrintable(headline->text()));
    QVERIFY(headline->text().endsWith(QLatin1Char('%')));
    VOLMAR_CHECK(ClickTreeLine(m_window.get(), "a/b"));
    QCOMPARE(Child<QLabel>(m_window.get(), "Ausgabe_aktVZ")->text(), below);
    m_window->close();
    QTRY_VERIFY(!m_window->isVisible());
}

void TestSavedScanWindow::missingFileIsNamedMissing()
{
    const std::string file = (m_dir.path() + "/missing.json").toStdString();
    SavedScanFault fault;
    QVERIFY(!SavedScanLister::Open(file, fault));
    QCOMPARE(SavedScanRefusalText(file, fault), "Der gespeicherte Scan \"" + file + "\" ist nicht lesbar: nicht vorhanden.");
    QCOMPARE(SavedScanFaultText(file, fault), "gespeicherter Scan \"" + file + "\" ist nicht lesbar: nicht vorhanden");
}

VOLMAR_TEST_MAIN(TestSavedScanWindow)
#include "test_saved_scan_window.moc"
