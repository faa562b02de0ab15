// The reader of saved scans behind the listing interface: names as their
// bytes (raw bytes, escapes, surrogate pairs), the fields of an entry, the
// entries it leaves out, directories opened out of order as the selection
// pass opens them, the scanner and the selection pass on a saved tree, and
// a stream that keeps the reader waiting.
#include <unistd.h>
#include <cerrno>
#include <thread>

#include <QTemporaryDir>
#include <QTest>

#include "saved/saved_scan_lister.h"
#include "tests/test_main.h"
#include "tests/test_support.h"
#include "tests/tree_test_support.h"
#include "tree/scanner.h"
#include "tree/selection_pass.h"

using namespace volmar;
using namespace volmar::testing;

namespace {

// Name is a string of its own, taken while the entry is current, so the tests compare names from
// here and read just the figures from Item.
struct Listed {
    std::string Name;
    ItemKind Kind;
    DirectoryItem Item;
};

// Reads until Next returns false, which happens at the end of a directory and also when the
// reading fails. The result alone does not tell the two apart, so a caller that cares asks
// Failed() of the lister or Error() of the reader afterwards.
std::vector<Listed> ListAll(DirectoryReader& reader)
{
    std::vector<Listed> all;
    DirectoryItem item;
    while (reader.Next(item))
        all.push_back({std::string(item.Name), item.Kind, item});
    return all;
}

// A waiter that counts the questions and gives up at the `giveUpAt`th.
class CountingWaiter final : public ListingWaiter {
public:
    explicit CountingWaiter(int giveUpAt) : m_giveUpAt(giveUpAt) {}
    // Counts before it compares: with giveUpAt 2 the first question gets false and the second
    // true, as does any later one.
    bool GiveUpWaiting() override { return ++Asked >= m_giveUpAt; }
    int Asked = 0;

private:
    int m_giveUpAt;
};

}  // namespace

// The tests that go through Open write their content to one path in the shared m_dir, and each
// holds a single lister at a time.
class TestSavedScanReader : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row; a failure here keeps that
    // test from running.
    void init() { QVERIFY(m_dir.isValid()); }
    void namesKeepTheirBytes_data();
    void namesKeepTheirBytes();
    void entriesCarryTheirFields();
    void directoriesOpenOutOfOrder();
    void scanAndSelectionReadTheFile();
    void waitingStreamAsksItsWaiter();

private:
    // Returns null both when the file cannot be written and when the scan is refused, so callers
    // check the pointer before they use it.
    std::unique_ptr<SavedScanLister> Open(const QByteArray& content)
    {
        const QString file = m_dir.path() + "/scan.json";
        if (!WriteFile(file, content))
            return nullptr;
        SavedScanFault fault;
        auto lister = SavedScanLister::Open(file.toStdString(), fault);
        // The caller's QVERIFY sees nothing but a null pointer; the reason is printed here because
        // fault ends with this function.
        if (!lister)
            qWarning("%s", fault.Reason.c_str());
        return lister;
    }

    QTemporaryDir m_dir;
};

// The json column goes between the quotes of the scan as it stands. A doubled backslash therefore
// leaves a JSON escape for the reader to decode, while \xFC in the source is already the raw byte.
void TestSavedScanReader::namesKeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain") << QByteArray("a b") << QByteArray("a b");
    // Not valid UTF-8 on its own, yet it must come back unchanged: names are bytes and are not
    // converted.
    QTest::newRow("raw Latin-1 byte") << QByteArray("M\xFCll") << QByteArray("M\xFCll");
    QTest::newRow("raw UTF-8") << QByteArray("M\xC3\xBCll") << QByteArray("M\xC3\xBCll");
    QTest::newRow("escape") << QByteArray("M\\u00fcll") << QByteArray("M\xC3\xBCll");
    // The halves join to 0x10000 + (0x3D << 10) + 0x200 = U+1F600, which is F0 9F 98 80 in UTF-8.
    QTest::newRow("surrogate pair") << QByteArray("\\ud83d\\ude00") << QByteArray("\xF0\x9F\x98\x80");
    // Half a pair has no UTF-8 form and becomes U+FFFD (EF BF BD); the x after it must survive.
    QTest::newRow("lone high surrogate") << QByteArray("\\ud83dx") << QByteArray("\xEF\xBF\xBDx");
    QTest::newRow("lone low surrogate") << QByteArray("\\ude00") << QByteArray("\xEF\xBF\xBD");
    // The second escape is no low surrogate, so it must still be decoded by itself. The expected
    // literal is split because A is a hex digit and would otherwise be read as part of \xBD.
    QTest::newRow("two escapes, no pair") << QByteArray("\\ud83d\\u0041") << QByteArray("\xEF\xBF\xBD" "A");
    QTest::newRow("short escapes") << QByteArray("\\\"\\\\\\n\\t\\b\\f\\r") << QByteArray("\"\\\n\t\b\f\r");
    QTest::newRow("escaped control") << QByteArray("\\u0001x") << QByteArray("\x01x");
    QTest::newRow("long name") << QByteArray(5000, 'n') << QByteArray(5000, 'n');
}

void TestSavedScanReader::namesKeepTheirBytes()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, bytes);
    // The same name stands once on a file and once on a directory, so both forms of entry are
    // decoded.
    auto lister = Open("[1,0,{},[{\"name\":\"/r\"},{\"name\":\"" + json + "\"},[{\"name\":\"" + json + "\"}]]]");
    QVERIFY(lister);
    auto root = lister->OpenRoot("");
    const auto all = ListAll(*root);
    // Asked after the listing, since a fault further on in the file shows up while entries are
    // read.
    QVERIFY2(!lister->Failed(), lister->Fault().Reason.c_str());
    QCOMPARE(all.size(), std::size_t{2});
    QCOMPARE(QByteArray::fromStdString(all[0].Name), bytes);
    QCOMPARE(QByteArray::fromStdString(all[1].Name), bytes);
    QVERIFY(all[1].Kind == ItemKind::Directory);
}

void TestSavedScanReader::entriesCarryTheirFields()
{
    auto lister = Open(
        "[1,2,{\"progname\":\"x\",\"extra\":{\"a\":[1,2.5e3,null,true,\"s\"]}},\n"
        "[{\"name\":\"/r\",\"dev\":7,\"uid\":0},\n"
        "{\"name\":\"hard\",\"asize\":5,\"dsize\":4096,\"ino\":42,\"hlnkc\":true,\"nlink\":3,\"mode\":33188},\n"
        "{\"name\":\"skipped\",\"asize\":99,\"excluded\":\"pattern\"},\n"
        "{\"name\":\"link\",\"asize\":4,\"dsize\":0,\"notreg\":true,\"future\":[{\"deep\":[]}]},\n"
        "[{\"name\":\"other fs\",\"dev\":9},{\"name\":\"f\",\"asize\":1,\"dsize\":513}],\n"
        "[{\"name\":\"kernfs\",\"excluded\":\"otherfs\"},{\"name\":\"in\"}],\n"
        "[{\"name\":\"broken\",\"read_error\":true}]]]\n  \n");
    QVERIFY(lister);
    QCOMPARE(lister->RootName(), std::string("/r"));
    QCOMPARE(lister->Metadata().Minor, 2);
    // The header gives no cluster size, and -1 stands for that.
    QCOMPARE(lister->Metadata().ClusterSize, std::int64_t{-1});
    auto root = lister->OpenRoot("");
    DirectoryItem item;
    QVERIFY(root->Next(item));
    QCOMPARE(std::string(item.Name), std::string("hard"));
    QCOMPARE(item.Size, std::int64_t{5});
    // Blocks count 512 bytes each: 4096 / 512 = 8.
    QCOMPARE(item.Blocks, std::uint64_t{8});
    QCOMPARE(item.Inode, std::uint64_t{42});
    QCOMPARE(item.Links, 3u);
    QCOMPARE(item.Mode, 33188u);
    // The entry has no dev of its own; 7 comes from the head of /r.
    QCOMPARE(item.Device, std::uint64_t{7});
    // "skipped" lies between these two entries and is passed over because it is marked excluded.
    QVERIFY(root->Next(item));
    QCOMPARE(std::string(item.Name), std::string("link"));
    QVERIFY(item.Kind == ItemKind::File);
    QVERIFY(root->Next(item));
    QCOMPARE(std::string(item.Name), std::string("other fs"));
    QCOMPARE(item.Device, std::uint64_t{9});
    {
        auto child = root->OpenChild("other fs");
        QVERIFY(child);
        QVERIFY(child->Next(item));
        QCOMPARE(item.Device, std::uint64_t{9}); // inherited from its directory
        // A part of a block counts as a whole one: 513 bytes make 2.
        QCOMPARE(item.Blocks, std::uint64_t{2});
        QVERIFY(!child->Next(item));
        QCOMPARE(child->Error(), 0);
    }
    // The excluded "kernfs" is passed over together with the entry inside it.
    QVERIFY(root->Next(item));
    QCOMPARE(std::string(item.Name), std::string("broken"));
    auto broken = root->OpenChild("broken");
    QVERIFY(broken);
    QVERIFY(!broken->Next(item));
    // A read error noted in the scan belongs to that directory: it still opens, lists nothing and
    // reports the error here, while the lister itself has not failed.
    QCOMPARE(broken->Error(), RecordedReadError);
    QVERIFY(!root->Next(item));
    QVERIFY2(!lister->Failed(), lister->Fault().Reason.c_str());
    // Entries left out are not there for a later opening by name either.
    QVERIFY(!root->OpenChild("kernfs"));
    QVERIFY(!lister->OpenRoot("")->OpenChild("kernfs"));
}

void TestSavedScanReader::directoriesOpenOutOfOrder()
{
    auto lister = Open("[1,0,{},[{\"name\":\"/r\"},"
                       "[{\"name\":\"a\"},{\"name\":\"in a\",\"asize\":1},[{\"name\":\"aa\"},{\"name\":\"x\"}]],"
                       "{\"name\":\"f\"},"
                       "[{\"name\":\"b\"},{\"name\":\"in b\",\"asize\":2}],"
                       "[{\"name\":\"c\"}]]]");
    QVERIFY(lister);
    auto root = lister->OpenRoot("");
    // A directory further on, before any entry was read; then every entry
    // from the first, and a directory passed over afterwards.
    auto b = root->OpenChild("b");
    QVERIFY(b);
    QCOMPARE(ListAll(*b).front().Name, std::string("in b"));
    QVERIFY(!root->OpenChild("nonesuch"));
    // An unknown name gives a null reader and ENOENT, and does not count as a failure of the
    // lister.
    QCOMPARE(root->ChildError(), ENOENT);
    std::vector<std::string> names;
    for (const Listed& l : ListAll(*root))
        names.push_back(l.Name);
    QCOMPARE(names, (std::vector<std::string>{"a", "f", "b", "c"}));
    auto a = root->OpenChild("a");
    QVERIFY(a);
    const auto inA = ListAll(*a);
    QCOMPARE(inA.size(), std::size_t{2});
    // Opened after a was listed to its end, so a reader must still find its children then.
    auto aa = a->OpenChild("aa");
    QVERIFY(aa);
    QCOMPARE(ListAll(*aa).front().Name, std::string("x"));
    // c has no entries, but opening it still gives a reader; null is for names not found.
    QVERIFY(root->OpenChild("c"));
    QVERIFY(!lister->Failed());
}

void TestSavedScanReader::scanAndSelectionReadTheFile()
{
    // A file of another producer: no cluster size, so the bytes on disk are
    // those it records, directories' own included.
    auto lister = Open("[1,1,{\"progname\":\"ncdu\"},[{\"name\":\"/r\",\"dsize\":4096},"
                       "{\"name\":\"f\",\"asize\":10,\"dsize\":4096},"
                       "[{\"name\":\"d\",\"dsize\":4096},{\"name\":\"g\",\"asize\":5000,\"dsize\":8192},"
                       "[{\"name\":\"e\",\"dsize\":512},{\"name\":\"h\",\"asize\":1,\"dsize\":512}]]]]");
    QVERIFY(lister);
    const ScanRequest request = SavedScanRequest(*lister);
    QVERIFY(request.ListedUsage);
    QCOMPARE(request.RootName, std::string("/r"));
    DirectoryTable table;
    TreeFigures figures;
    SilentProgress progress;
    PlainScanHost host;
    const ScanOutcome outcome = ScanDrive(request, table, figures, *lister, progress, host);
    QVERIFY(outcome.RootReadable);
    QVERIFY(!lister->Failed());
    // d and e; the root is not counted.
    QCOMPARE(table.Count(), 2u);
    QCOMPARE(figures.FilesGes, std::int64_t{3});
    // 10 + 5000 + 1 from f, g and h.
    QCOMPARE(figures.BytesGes.ToDouble(), 5011.0);
    // A directory's own bytes count with the entries of its parent: this is f plus d, and the 4096
    // of /r itself appear in neither sum.
    QCOMPARE(figures.TatsBytesAkt.ToDouble(), 4096.0 + 4096.0);
    // In order f, d, g, e and h, which makes 17408.
    QCOMPARE(figures.TatsBytesGes.ToDouble(), 4096.0 + 4096.0 + 8192.0 + 512.0 + 512.0);
    QVERIFY(lister->ShareRead() > 0.99);

    FixedLineHost selected(1);
    // Needs the table ScanDrive filled and overwrites the same figures, so the checks of the whole
    // scan have to come first. The figures below are those of d.
    SelectionPass(table, figures, {request.ClusterSize, false, request.ListedUsage}, *lister, selected);
    QCOMPARE(figures.FilesAkt, std::int64_t{1});
    QCOMPARE(figures.FilesGes, std::int64_t{2});
    // g plus the own bytes of e; the branch sum below adds h.
    QCOMPARE(figures.TatsBytesAkt.ToDouble(), 8192.0 + 512.0);
    QCOMPARE(figures.TatsBytesGes.ToDouble(), 8192.0 + 512.0 + 512.0);
    QCOMPARE(figures.AnhAeste, std::int64_t{1});
}

void TestSavedScanReader::waitingStreamAsksItsWaiter()
{
    for (const bool giveUp : {false, true}) {
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        const std::string head = "[1,2,{},[{\"name\":\"/r\"}";
        // Written before the lister opens the pipe: the late thread does not run yet, so Open has
        // to manage with these bytes alone.
        QCOMPARE(::write(fds[1], head.data(), head.size()), static_cast<ssize_t>(head.size()));
        SavedScanFault fault;
        // Opening the path under /proc/self/fd gives the lister a descriptor of its own, so the
        // one from pipe() can be closed right after.
        auto lister = SavedScanLister::Open("/proc/self/fd/" + std::to_string(fds[0]), fault);
        ::close(fds[0]);
        QVERIFY2(lister, fault.Reason.c_str());
        // The rest comes late: the waiter is asked meanwhile, and either
        // waits on or ends the reading as cut off.
        std::thread late([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const std::string rest = ",{\"name\":\"f\",\"asize\":3}]]";
            (void)!::write(fds[1], rest.data(), rest.size());
            ::close(fds[1]);
        });
        CountingWaiter waiter(giveUp ? 2 : 1'000'000);
        // The waiter is declared first and so outlives the scope that ties it to the lister.
        WaiterScope scope(*lister, waiter);
        auto root = lister->OpenRoot("/r");
        QVERIFY(root);
        const std::vector<Listed> all = ListAll(*root);
        // Joined before the checks below, because a failing check returns from the function and
        // destroying a thread that is still joinable ends the program.
        late.join();
        // Holds for both rounds, so the 300 ms pause has to be long enough for two questions.
        QVERIFY(waiter.Asked >= 2);
        if (giveUp) {
            QVERIFY(all.empty());
            QVERIFY(lister->Failed());
            QCOMPARE(lister->Fault().Reason, std::string("Lesen abgebrochen"));
        } else {
            QCOMPARE(all.size(), std::size_t{1});
            QCOMPARE(all.front().Item.Size, std::int64_t{3});
            QVERIFY(!lister->Failed());
        }
    }
}

VOLMAR_TEST_MAIN(TestSavedScanReader)
#include "test_saved_scan_reader.moc"
