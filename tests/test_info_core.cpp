// Reading VOLMAR.TXT (size limit, NUL, line ends, character sets, what counts
// as a file) and the page texts of the product information dialog, on real
// files in a temporary folder.
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include "info/about_pages.h"
#include "info/doc_file.h"
#include "tests/test_main.h"
#include "tests/test_support.h"

using volmar::DocumentationStatus;

// Lets QVariant carry the enum, as the status columns of readsFile and specialEntries are stored
// and fetched through Qt's meta-type system. The macro specialises a template in the global
// namespace, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(volmar::DocumentationStatus)

using volmar::testing::WriteFile;

namespace {

// `size` bytes of text in lines of 63 characters and a line feed.
QByteArray TextOfSize(qsizetype size)
{
    // The byte at index 63, 127 and so on is a line feed, the others run through a to z. The cut
    // falls where the size says: 32758 is 511 lines of 64 bytes and 54 letters without a line end.
    // With no CR, NUL or byte above 0x7F in it, the text read back must equal the bytes one to
    // one.
    QByteArray bytes;
    bytes.reserve(size);
    while (bytes.size() < size)
        bytes += (bytes.size() % 64 == 63) ? '\n' : char('a' + bytes.size() % 26);
    return bytes;
}

// Columns as a fixed-pitch text area with tab stops every eight characters
// shows them.
QString ExpandTabs(const QString& line)
{
    QString out;
    for (const QChar c : line) {
        // The length of the output so far is the column reached, so a TAB adds 1 to 8 spaces: from
        // column 38 it adds 2 and reaches 40, from column 40 it adds 8 and reaches 48.
        if (c == QLatin1Char('\t'))
            out += QString(8 - out.size() % 8, QLatin1Char(' '));
        else
            out += c;
    }
    return out;
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration and calls a slot ending in
// _data first, to fill the rows for the slot of the same name. The first group covers finding,
// reading and decoding the documentation, the second the fixed page texts, which are addressed by
// page index from 0 to 11.
class TestInfoCore : public QObject {
    Q_OBJECT
private slots:
    void documentationPath_data();
    void documentationPath();
    void readsFile_data();
    void readsFile();
    void specialEntries_data();
    void specialEntries();
    void unreadableFileCannotBeOpened();
    void windows1252Fixture();
    void windows1252Table();
    void shippedDocumentationFits();

    void pageCaptions();
    void pageLineCounts_data();
    void pageLineCounts();
    void pageLineRules();
    void priceLines();
    void termsStructure();
    void pageHeadings_data();
    void pageHeadings();

private:
    // Shared by readsFile, whose rows write the same VOLMAR.TXT one after the other, and
    // unreadableFileCannotBeOpened. A test that leaves something other than an ordinary writable
    // file under that name would disturb the next one.
    QTemporaryDir m_dir;
};

void TestInfoCore::documentationPath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("path");
    QTest::newRow("program folder") << "/opt/volmar/bin" << "/opt/volmar/bin/VOLMAR.TXT";
    // Folder and name must be joined by exactly one separator, whether or not the folder already
    // ends in one. The root folder below is the case where the separator is the whole folder.
    QTest::newRow("trailing separator") << "/opt/volmar/bin/" << "/opt/volmar/bin/VOLMAR.TXT";
    QTest::newRow("root folder") << "/" << "/VOLMAR.TXT";
}

void TestInfoCore::documentationPath()
{
    QFETCH(QString, folder);
    QFETCH(QString, path);
    QCOMPARE(volmar::DocumentationPathIn(folder), path);
}

void TestInfoCore::readsFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<DocumentationStatus>("status");
    QTest::addColumn<QString>("text");

    const auto loaded = DocumentationStatus::Loaded;
    // The literal is split after \x9F because a hex escape swallows every hex digit that follows,
    // and the next letter, e, is one.
    QTest::newRow("UTF-8") << QByteArray("Gr\xC3\xBC\xC3\x9F" "e\nZeile 2\n") << loaded
                           << QStringLiteral("Grüße\nZeile 2\n");
    QTest::newRow("CR LF") << QByteArray("eins\r\nzwei\r\ndrei") << loaded << QStringLiteral("eins\nzwei\ndrei");
    QTest::newRow("lone LF") << QByteArray("eins\nzwei\ndrei") << loaded << QStringLiteral("eins\nzwei\ndrei");
    QTest::newRow("lone CR") << QByteArray("eins\rzwei\rdrei") << loaded << QStringLiteral("eins\nzwei\ndrei");
    // CR LF counts as one line end, a lone CR or LF as one each. After a, CR LF and CR give two
    // line feeds; after b, LF and CR LF give two again. LF followed by CR is therefore no pair.
    QTest::newRow("mixed line ends") << QByteArray("a\r\n\rb\n\r\nc\n\n") << loaded
                                     << QStringLiteral("a\n\nb\n\nc\n\n");
    // The length is given because the constructor would otherwise stop at the NUL: 11 bytes before
    // it, the NUL itself and 8 after it make 20. The text ends at the NUL, and the status is still
    // Loaded.
    QTest::newRow("NUL in the middle") << QByteArray("vorher\nnoch\0nachher\n", 20) << loaded
                                       << QStringLiteral("vorher\nnoch");
    QTest::newRow("NUL first") << QByteArray("\0Text", 5) << loaded << QString();
    QTest::newRow("empty") << QByteArray() << loaded << QString();
    QTest::newRow("UTF-8 with byte-order mark") << QByteArray("\xEF\xBB\xBFText") << loaded
                                                << QStringLiteral("Text");
    // 0xFC cannot start a valid UTF-8 sequence, so the bytes are taken as Windows-1252, where 0x80
    // is the euro sign and 0x84 and 0x93 are the German quotation marks.
    QTest::newRow("Windows-1252") << QByteArray("M\xFCnchen \x80 \x84gut\x93") << loaded
                                  << QStringLiteral("München € „gut“");
    // The character set is chosen for the file as a whole. C3 BC alone would be a UTF-8 ü, but the
    // single FC at the end is invalid, so C3 and BC turn into two characters of Windows-1252.
    QTest::newRow("Windows-1252 after valid UTF-8") << QByteArray("\xC3\xBC und \xFC") << loaded
                                                    << QStringLiteral("Ã¼ und ü");
    // The limit is inclusive: 32758 bytes still load, one byte more gives TooLarge and no text.
    QTest::newRow("exactly 32758 bytes") << TextOfSize(32758) << loaded
                                         << QString::fromLatin1(TextOfSize(32758));
    QTest::newRow("32759 bytes") << TextOfSize(32759) << DocumentationStatus::TooLarge << QString();
    // 4 + 1 + 32755 = 32760 bytes. The text would end after four characters, yet the size of the
    // file decides, not the length of the text before the NUL.
    QTest::newRow("NUL does not lift the limit") << (QByteArray("kurz", 4) + '\0' + TextOfSize(32755))
                                                 << DocumentationStatus::TooLarge << QString();
}

void TestInfoCore::readsFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(DocumentationStatus, status);
    QFETCH(QString, text);
    const QString path = m_dir.filePath(QStringLiteral("VOLMAR.TXT"));
    QVERIFY(WriteFile(path, bytes));
    const volmar::DocumentationFile file = volmar::ReadDocumentationFile(path);
    QCOMPARE(file.Status, status);
    // Compared for the failing rows too, so a file that is too large must leave the text empty
    // instead of handing out a part of it.
    QCOMPARE(file.Text, text);
}

// Something that exists under the name but is no regular file counts as Missing, just like no
// entry at all. Links are followed, so their target decides. A link loop differs from a dangling
// link: the lookup fails with ELOOP instead of ENOENT, and CannotOpen is expected.
void TestInfoCore::specialEntries_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<DocumentationStatus>("status");
    QTest::newRow("no such file") << "none" << DocumentationStatus::Missing;
    QTest::newRow("folder does not exist") << "no folder" << DocumentationStatus::Missing;
    QTest::newRow("directory") << "directory" << DocumentationStatus::Missing;
    QTest::newRow("FIFO") << "fifo" << DocumentationStatus::Missing;
    QTest::newRow("link to a device") << "device" << DocumentationStatus::Missing;
    QTest::newRow("dangling link") << "dangling" << DocumentationStatus::Missing;
    QTest::newRow("link loop") << "loop" << DocumentationStatus::CannotOpen;
    QTest::newRow("link to a regular file") << "link" << DocumentationStatus::Loaded;
}

void TestInfoCore::specialEntries()
{
    QFETCH(QString, kind);
    QFETCH(DocumentationStatus, status);
    // A folder of its own for each row, as mkfifo, mkdir and symlink fail when the name is already
    // taken.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("VOLMAR.TXT"));
    // Taken before the "no folder" row changes the path. The branches that use it create their
    // entry directly in the temporary folder. The row "none" matches no branch, so nothing is
    // created for it.
    const QByteArray native = QFile::encodeName(path);
    if (kind == QLatin1String("no folder")) {
        path = dir.filePath(QStringLiteral("fehlt/VOLMAR.TXT"));
    } else if (kind == QLatin1String("directory")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("VOLMAR.TXT")));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(native.constData(), 0644), 0);
    } else if (kind == QLatin1String("device")) {
        QCOMPARE(::symlink("/dev/null", native.constData()), 0);
    } else if (kind == QLatin1String("dangling")) {
        // Relative link targets are resolved from the folder of the link, not from the working
        // directory. This one names a file that does not exist there.
        QCOMPARE(::symlink("nirgends.txt", native.constData()), 0);
    } else if (kind == QLatin1String("loop")) {
        // The link names itself, the shortest possible loop.
        QCOMPARE(::symlink("VOLMAR.TXT", native.constData()), 0);
    } else if (kind == QLatin1String("link")) {
        QVERIFY(WriteFile(dir.filePath(QStringLiteral("echt.txt")), "Text\n"));
        QCOMPARE(::symlink("echt.txt", native.constData()), 0);
    }
    QElapsedTimer clock;
    clock.start();
    const volmar::DocumentationFile file = volmar::ReadDocumentationFile(path);
    QCOMPARE(file.Status, status);
    // A FIFO must never be opened for reading: that would wait for a writer.
    QVERIFY(clock.elapsed() < 5000);
    if (status == DocumentationStatus::Loaded)
        QCOMPARE(file.Text, QStringLiteral("Text\n"));
    else
        QVERIFY(file.Text.isEmpty());
}

void TestInfoCore::unreadableFileCannotBeOpened()
{
    // Permission bits do not keep root from reading, so the file would load and the comparison
    // below would fail.
    if (::geteuid() == 0)
        QSKIP("The superuser reads every file.");
    const QString path = m_dir.filePath(QStringLiteral("VOLMAR.TXT"));
    QVERIFY(WriteFile(path, "geheim\n"));
    // An empty set of flags takes away the owner's right to read as well.
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    const volmar::DocumentationFile file = volmar::ReadDocumentationFile(path);
    // Restored before the status is compared: a failing QCOMPARE returns from the function at once
    // and would leave the file without permissions in the shared folder.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(file.Status, DocumentationStatus::CannotOpen);
}

void TestInfoCore::windows1252Fixture()
{
    const volmar::DocumentationFile file =
        volmar::ReadDocumentationFile(QStringLiteral(VOLMAR_TEST_DATA "/info/cp1252.txt"));
    QCOMPARE(file.Status, DocumentationStatus::Loaded);
    // The euro sign and the quotation marks matter here: Windows-1252 puts them between 0x80 and
    // 0x9F, where Latin-1 has control characters, so decoding as Latin-1 would not give this text.
    QCOMPARE(file.Text, QStringLiteral("Grüße aus München\nPreis: 34,00 DM € „Anführung“\n"));
}

void TestInfoCore::windows1252Table()
{
    QByteArray all;
    // The counter is an int because an 8-bit one could not pass 0xFF and the loop would not end.
    // Control characters below 0x20 are left out, which makes 224 bytes.
    for (int b = 0x20; b <= 0xFF; ++b)
        all += char(b);
    const QString text = volmar::DecodeWindows1252(all);
    // One character per byte is what lets the lookup below turn a byte into an index: 0x80 is
    // found at position 96.
    QCOMPARE(text.size(), all.size());
    auto at = [&](int byte) { return text.at(byte - 0x20).unicode(); };
    QCOMPARE(at(0x41), char16_t(u'A'));
    QCOMPARE(at(0x80), char16_t(0x20AC));
    QCOMPARE(at(0x8A), char16_t(0x0160));
    QCOMPARE(at(0x96), char16_t(0x2013));
    QCOMPARE(at(0x9F), char16_t(0x0178));
    // The five bytes the code page leaves free stay control characters.
    for (int free : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        QCOMPARE(at(free), char16_t(free));
    // From 0xA0 on, Windows-1252 agrees with Latin-1, whose codes are the Unicode code points.
    for (int latin = 0xA0; latin <= 0xFF; ++latin)
        QCOMPARE(at(latin), char16_t(latin));
}

// Checks the raw bytes before the reader sees them, because a mistake in the shipped file could
// still load: invalid UTF-8 would be taken as Windows-1252 and show wrong umlauts, and a NUL would
// cut the text short.
void TestInfoCore::shippedDocumentationFits()
{
    const QString path = QStringLiteral(VOLMAR_TEST_DATA "/../../docs/VOLMAR.TXT");
    QFile raw(path);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    QVERIFY2(bytes.size() <= volmar::MaxDocumentationBytes, qPrintable(QString::number(bytes.size())));
    QStringDecoder utf8(QStringDecoder::Utf8);
    // decode() returns an object that converts only when it is assigned to a string, so the error
    // state asked for next is valid only after this line.
    const QString text = utf8.decode(bytes);
    QVERIFY(!utf8.hasError());
    QVERIFY(!bytes.contains('\0'));
    const volmar::DocumentationFile file = volmar::ReadDocumentationFile(path);
    QCOMPARE(file.Status, DocumentationStatus::Loaded);
    // The line feed in the expected start also shows that the first line ends right after the
    // title and that no carriage return is left there.
    QVERIFY(file.Text.startsWith(QStringLiteral("VOLMAR V1.00 - Programmdokumentation\n")));
    QVERIFY(file.Text.contains(QStringLiteral("Tatsächliche Bytes")));
}

void TestInfoCore::pageCaptions()
{
    // The order counts as much as the wording: other tests here reach the pages by index, 1 for
    // the terms and 2 for the prices. The comparison is exact, including the two spaces in the
    // Icons caption.
    const QStringList expected{
        QStringLiteral("Kontakt"),      QStringLiteral("AGB"),
        QStringLiteral("Preise"),       QStringLiteral("Haftung"),
        QStringLiteral("Programmübersicht"), QStringLiteral("Nordix (Dos)"),
        QStringLiteral("Lumara'  Icons (Win)"), QStringLiteral("Lumara' Wavs (Win)"),
        QStringLiteral("Lumara' Vocs (Dos)"), QStringLiteral("Tavero (Dos)"),
        QStringLiteral("Zorbik (Dos)"), QStringLiteral("Fernic (Dos)"),
    };
    QStringList captions;
    for (const volmar::AboutPage& page : volmar::AboutPages())
        captions << QString::fromUtf8(page.Caption);
    QCOMPARE(captions, expected);
    QCOMPARE(volmar::AboutPages()[0].Look, volmar::PageLook::Contact);
    for (int i = 1; i < volmar::AboutPageCount; ++i)
        QCOMPARE(volmar::AboutPages()[static_cast<std::size_t>(i)].Look, volmar::PageLook::Plain);
    QCOMPARE(volmar::AboutPageHelpContext(7), 507);
}

void TestInfoCore::pageLineCounts_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("lines");
    // One number per page, in page order; the loop indexes this array up to AboutPageCount, so a
    // new page needs its number here. The twelve numbers add up to the 442 that pageLineRules
    // expects, and both have to change together.
    const int counts[] = {13, 130, 16, 20, 43, 52, 40, 15, 16, 17, 30, 50};
    for (int i = 0; i < volmar::AboutPageCount; ++i)
        QTest::addRow("%s", volmar::AboutPages()[static_cast<std::size_t>(i)].Caption) << i << counts[i];
}

void TestInfoCore::pageLineCounts()
{
    QFETCH(int, page);
    QFETCH(int, lines);
    QCOMPARE(volmar::AboutPageLines(page).size(), lines);
}

void TestInfoCore::pageLineRules()
{
    int total = 0;
    for (int page = 0; page < volmar::AboutPageCount; ++page) {
        const QStringList lines = volmar::AboutPageLines(page);
        total += int(lines.size());
        // A line feed after the last line of a page would show up here as an extra empty line.
        QVERIFY(!lines.last().isEmpty());
        for (const QString& line : lines) {
            // Counts characters, so a TAB is one here, however wide it is shown.
            QVERIFY2(line.size() <= 86, qPrintable(line));
            QVERIFY2(!line.endsWith(QLatin1Char(' ')), qPrintable(line));
            QVERIFY2(!line.contains(QLatin1Char('\r')), qPrintable(line));
            // Only the price page and the quoted message on page 5 use TABs.
            if (page != 2 && page != 5)
                QVERIFY2(!line.contains(QLatin1Char('\t')), qPrintable(line));
        }
    }
    QCOMPARE(total, 442);

    // Page 5 quotes an error message on three indented lines.
    QStringList tabbed;
    for (const QString& line : volmar::AboutPageLines(5)) {
        if (line.contains(QLatin1Char('\t')))
            tabbed << line;
    }
    // Checked first, as the next lines index the list. They ask for exactly two TABs on the first
    // line and exactly one on the other two, by looking at the character after the indentation.
    QCOMPARE(tabbed.size(), 3);
    QVERIFY(tabbed[0].startsWith(QStringLiteral("\t\t")) && tabbed[0][2] != QLatin1Char('\t'));
    QVERIFY(tabbed[1].startsWith(QLatin1Char('\t')) && tabbed[1][1] != QLatin1Char('\t'));
    QVERIFY(tabbed[2].startsWith(QLatin1Char('\t')) && tabbed[2][1] != QLatin1Char('\t'));
    // Indexes just outside the range, -1 and 12 with 11 as the last page, give an empty list.
    QCOMPARE(volmar::AboutPageLines(-1), QStringList());
    QCOMPARE(volmar::AboutPageLines(12), QStringList());
}

void TestInfoCore::priceLines()
{
    const QStringList lines = volmar::AboutPageLines(2);
    const QStringList expected{
        QStringLiteral("NORDIX gewerblich pro Terminal 68,00 DM"),
        QStringLiteral("NORDIX private Nutzung 34,00 DM"),
        QStringLiteral("LUMARA'-ICONS für Windows pr./gew. 34,00 DM"),
        QStringLiteral("LUMARA'-WAV/VOC gewerbliche Nutzung 140,00 DM"),
        QStringLiteral("LUMARA'-WAV/VOC private Nutzung 70,00 DM"),
        QStringLiteral("TAVERO gewerblich pro Terminal 50,00 DM"),
        QStringLiteral("TAVERO private Nutzung 30,00 DM"),
        QStringLiteral("ZORBIK gewerblich pro Terminal 68,00 DM"),
        QStringLiteral("ZORBIK private Nutzung 34,00 DM"),
        QStringLiteral("FERNIC gewerblich pro Terminal 89,00 DM"),
        QStringLiteral("FERNIC private Nutzung 59,00 DM"),
    };
    // -1 stands for no price measured yet. The first line sets the column and the others must
    // match it.
    qsizetype priceColumn = -1;
    for (int i = 0; i < expected.size(); ++i) {
        const QString& line = lines[i];
        // Product and use, one to three TABs, the price.
        const qsizetype firstTab = line.indexOf(QLatin1Char('\t'));
        QVERIFY2(firstTab > 0, qPrintable(line));
        qsizetype tabs = 0;
        while (line.at(firstTab + tabs) == QLatin1Char('\t'))
            ++tabs;
        QVERIFY2(tabs >= 1 && tabs <= 3, qPrintable(line));
        // The run of TABs is replaced by one space, so the expected texts stay independent of how
        // many TABs a line needs. "NORDIX private Nutzung" has 22 characters and needs three to
        // reach column 40 (24, 32, 40); "LUMARA'-WAV/VOC gewerbliche Nutzung" has 35 and needs
        // one.
        QCOMPARE(line.left(firstTab) + QLatin1Char(' ') + line.mid(firstTab + tabs), expected[i]);
        QVERIFY(!line.mid(firstTab + tabs).contains(QLatin1Char('\t')));
        // The prices form one column at the text area's tab stops.
        const qsizetype column = ExpandTabs(line).indexOf(line.mid(firstTab + tabs));
        if (priceColumn < 0)
            priceColumn = column;
        QVERIFY2(column == priceColumn, qPrintable(line));
    }
    QCOMPARE(lines[11], QString());
    QVERIFY(lines[12].contains(QStringLiteral("Mehrwertsteuer")));
    QVERIFY(lines[13].contains(QStringLiteral("6,- DM")));
    QCOMPARE(lines[14], QString());
    QVERIFY(lines[15].contains(QStringLiteral("April 1995")));
}

void TestInfoCore::termsStructure()
{
    const QStringList lines = volmar::AboutPageLines(1);
    // Equal to its own upper-case form means the title line holds no lower-case letter.
    QVERIFY(!lines[0].isEmpty() && lines[0] == lines[0].toUpper());
    QVERIFY(!lines[1].isEmpty() && lines[1] == lines[1].toUpper());
    QCOMPARE(lines[2], QString());
    const QStringList headings{
        QStringLiteral("1. GELTUNG DER BEDINGUNGEN"),     QStringLiteral("2. AUSFÜHRUNG DER LEISTUNGEN"),
        QStringLiteral("3. GEWÄHRLEISTUNG UND HAFTUNG"),  QStringLiteral("4. ZAHLUNGSBEDINGUNGEN"),
        QStringLiteral("5. LIEFERBEDINGUNGEN SOFTWARE"),  QStringLiteral("6. SCHLUSSBESTIMMUNGEN"),
    };
    // Number of clauses in each of the six sections, from which the numbers "1.1 " to "6.2 " are
    // built, 22 in all. Adding or removing a clause in the terms means changing its section's
    // count.
    const int clauses[] = {3, 3, 3, 5, 6, 2};
    QStringList expectedClauses;
    for (int s = 0; s < 6; ++s) {
        for (int c = 1; c <= clauses[s]; ++c)
            expectedClauses << QStringLiteral("%1.%2 ").arg(s + 1).arg(c);
    }
    QStringList foundHeadings;
    QStringList foundClauses;
    // Starts after the two title lines and the empty line checked above.
    for (int i = 3; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (headings.contains(line)) {
            // Added before the checks below, so the size of the list is the number of the current
            // section: after the third heading the next line must start with "3.1 ". The non-empty
            // fourth line back proves that there are exactly three empty ones.
            foundHeadings << line;
            // Three empty lines before every section but the first; the
            // first clause follows its heading directly.
            if (foundHeadings.size() > 1)
                QVERIFY(lines[i - 1].isEmpty() && lines[i - 2].isEmpty() && lines[i - 3].isEmpty()
                        && !lines[i - 4].isEmpty());
            QVERIFY2(lines[i + 1].startsWith(QStringLiteral("%1.1 ").arg(foundHeadings.size())),
                     qPrintable(lines[i + 1]));
        } else if (line.size() > 4 && line[0].isDigit() && line[1] == QLatin1Char('.') && line[2].isDigit()) {
            // Four characters take in the digit, point, digit and space, as in the expected list,
            // which works while the numbers have one digit. A section heading has a space where a
            // clause has its second digit, so it is not mistaken for one.
            foundClauses << line.left(4);
        }
        // Stricter than the 86 characters that pageLineRules allows for the pages in general.
        QVERIFY2(line.size() <= 82, qPrintable(line));
    }
    QCOMPARE(foundHeadings, headings);
    QCOMPARE(foundClauses, expectedClauses);
    QCOMPARE(lines[lines.size() - 2], QString());
    QVERIFY(lines.last().contains(QStringLiteral("1995")));
}

void TestInfoCore::pageHeadings_data()
{
    // Rows exist for pages 3 to 11; the terms and the prices have tests of their own. The first
    // heading of a row must be the page's first line, and the spelling is that of the page text,
    // which can differ from the caption in case and wording.
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("headings");
    QTest::newRow("Haftung") << 3 << QStringList{QStringLiteral("HAFTUNG")};
    QTest::newRow("Programmübersicht")
        << 4
        << QStringList{QStringLiteral("KURZÜBERSICHT ZU PROGRAMMEN DES AUTORS"), QStringLiteral("FERNIC (Dos)"),
                       QStringLiteral("NORDIX (Dos)"),       QStringLiteral("TAVERO (Dos)"),
                       QStringLiteral("ZORBIK (Dos)"),       QStringLiteral("LUMARA' WAVs (Win)"),
                       QStringLiteral("LUMARA' VOCs (Dos)"), QStringLiteral("LUMARA' ICONS (Win)")};
    QTest::newRow("Nordix") << 5 << QStringList{QStringLiteral("NORDIX (für Dos)"), QStringLiteral("Tests:")};
    QTest::newRow("Icons") << 6 << QStringList{QStringLiteral("LUMARA' ICONS (für Windows)"), QStringLiteral("Tests")};
    QTest::newRow("Wavs") << 7 << QStringList{QStringLiteral("LUMARA' WAVs (für Windows)"), QStringLiteral("Info:")};
    QTest::newRow("Vocs") << 8 << QStringList{QStringLiteral("LUMARA' VOCs (für Dos)"), QStringLiteral("Info:")};
    QTest::newRow("Tavero") << 9 << QStringList{QStringLiteral("TAVERO (für Dos)"), QStringLiteral("Tests:")};
    QTest::newRow("Zorbik") << 10 << QStringList{QStringLiteral("ZORBIK (für Dos)"), QStringLiteral("DIE LÖSUNG:")};
    QTest::newRow("Fernic") << 11 << QStringList{QStringLiteral("FERNIC (für Dos)"), QStringLiteral("Tests:")};
}

void TestInfoCore::pageHeadings()
{
    QFETCH(int, page);
    QFETCH(QStringList, headings);
    const QStringList lines = volmar::AboutPageLines(page);
    QCOMPARE(lines.first(), headings.first());
    // The headings stand on lines of their own, in this order.
    qsizetype from = 0;
    for (const QString& heading : headings) {
        const qsizetype at = lines.indexOf(heading, from);
        // Searching on from the line after the previous heading enforces the order. A heading that
        // is missing or stands too early gives -1, which is below any start position.
        QVERIFY2(at >= from, qPrintable(heading));
        from = at + 1;
    }
    if (page == 4) {
        // Seven blocks after the heading and an empty line, one empty line
        // between them.
        QCOMPARE(lines[1], QString());
        for (qsizetype i = 2; i < headings.size(); ++i)
            QVERIFY(lines[lines.indexOf(headings[i]) - 1].isEmpty());
    }
    if (page == 10) {
        const qsizetype solution = lines.indexOf(QStringLiteral("DIE LÖSUNG:"));
        // The list runs to the end of the page: with the 30 lines pageLineCounts expects, the
        // heading is at index 16 and 13 lines follow, each of them an item.
        QCOMPARE(lines.size() - solution - 1, 13);
        for (qsizetype i = solution + 1; i < lines.size(); ++i)
            QVERIFY(lines[i].startsWith(QStringLiteral("- ")));
    }
    if (page == 6) {
        // Unlike on page 10, the items are counted wherever they stand on the page.
        int themes = 0;
        for (const QString& line : lines)
            themes += line.startsWith(QStringLiteral("- ")) ? 1 : 0;
        QCOMPARE(themes, 10);
    }
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included after it.
VOLMAR_TEST_MAIN(TestInfoCore)

#include "test_info_core.moc"
