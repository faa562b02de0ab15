// The UTF-8 reader and writer and the bridge to QString: one table of byte
// strings, each read as Qt reads it, counted, cut and written back.
#include <cerrno>
#include <string>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTest>

#include "base/system_error.h"
#include "base/utf8.h"
#include "platform/qt_text.h"
#include "tests/test_main.h"

using namespace volmar;

namespace {

// The copy goes by length, so the rows with a NUL keep it. Taken as a C string, "a\0b" would end
// after its first character.
std::string Bytes(const QByteArray& bytes)
{
    return bytes.toStdString();
}

// Gives the char32_t values the element type of QString::toUcs4(), so one expected list serves
// both our reader and Qt.
QList<uint> CodesOf(const std::u32string& text)
{
    return QList<uint>(text.begin(), text.end());
}

// U+FFFD, expected once for each byte that belongs to no well-formed sequence.
constexpr uint R = 0xFFFD;

}  // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data fills
// the table for the slot named before that ending. A test without such a slot runs once.
class TestText : public QObject {
    Q_OBJECT

private slots:
    void reading_data();
    void reading();
    void cutting_data();
    void cutting();
    void writing_data();
    void writing();
    void bridgeKeepsEveryCharacter();
    void systemErrors_data();
    void systemErrors();
};

void TestText::reading_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<uint>>("codes");
    QTest::newRow("empty") << QByteArray() << QList<uint>{};
    QTest::newRow("ascii") << QByteArray("aZ~") << QList<uint>{'a', 'Z', '~'};
    // The length is given because the constructor would otherwise stop at the NUL and leave "a".
    QTest::newRow("nul inside") << QByteArray("a\0b", 3) << QList<uint>{'a', 0, 'b'};
    QTest::newRow("two bytes") << QByteArray("\xC3\xBC") << QList<uint>{0xFC};
    QTest::newRow("three bytes") << QByteArray("\xE2\x94\x80") << QList<uint>{0x2500};
    QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x98\x80") << QList<uint>{0x1F600};
    // The lowest code point that needs two, three and four bytes. One less in each case would be
    // an overlong form, so a lower bound set one too high fails here.
    QTest::newRow("smallest of each length")
        << QByteArray("\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80") << QList<uint>{0x80, 0x800, 0x10000};
    // The upper end of each length: one byte reaches 0x7F, two 0x7FF, three 0xFFFF, four 0x10FFFF.
    QTest::newRow("largest") << QByteArray("\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF")
                             << QList<uint>{0x7F, 0x7FF, 0xFFFF, 0x10FFFF};
    // The mark is kept as a character. The literal is split before the "a" because a hex escape
    // takes in each hex digit that follows, and \xBFa would be one escape too large for a char.
    QTest::newRow("byte order mark first") << QByteArray("\xEF\xBB\xBF" "a") << QList<uint>{0xFEFF, 'a'};
    // Every byte outside a well-formed sequence is one character of its own.
    QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\x80") << QList<uint>{R, R, R};
    // Put together, the payload bits give 0x2F, which fits in one byte, so neither byte may count
    // as part of a sequence.
    QTest::newRow("overlong two bytes") << QByteArray("\xC0\xAF") << QList<uint>{R, R};
    QTest::newRow("overlong C1") << QByteArray("\xC1\xBF") << QList<uint>{R, R};
    // The bits would give 0xFFFF, which three bytes can hold. The second byte after F0 must be 90
    // or higher.
    QTest::newRow("overlong four bytes") << QByteArray("\xF0\x8F\xBF\xBF") << QList<uint>{R, R, R, R};
    // The bits would give 0xD800, a UTF-16 surrogate, which has no place in UTF-8.
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << QList<uint>{R, R, R};
    // The bits would give 0x110000, one past the last code point.
    QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << QList<uint>{R, R, R, R};
    QTest::newRow("lead F5") << QByteArray("\xF5\x80\x80\x80") << QList<uint>{R, R, R, R};
    QTest::newRow("five-byte form") << QByteArray("\xF8\x88\x80\x80\x80") << QList<uint>{R, R, R, R, R};
    QTest::newRow("FF FE") << QByteArray("\xFF\xFE") << QList<uint>{R, R};
    QTest::newRow("lone continuation") << QByteArray("a\x80z") << QList<uint>{'a', R, 'z'};
    // E2 94 lacks its third byte. It gives two replacements, one for each byte, and not one for
    // the whole broken sequence.
    QTest::newRow("cut at the end") << QByteArray("\xE2\x94") << QList<uint>{R, R};
    QTest::newRow("cut before ascii") << QByteArray("\xE2\x94" "A") << QList<uint>{R, R, 'A'};
    // The reader may step over the first C3 only. If it skipped the byte that broke the sequence
    // as well, the good pair C3 BC behind it would be lost.
    QTest::newRow("cut before a lead") << QByteArray("\xC3\xC3\xBC") << QList<uint>{R, 0xFC};
    QTest::newRow("latin-1 name") << QByteArray("M\xFCll") << QList<uint>{'M', R, 'l', 'l'};
}

// Holds four ways of reading to the same expected list: the whole text decoded, the count alone,
// the way through QString, and one character at a time.
void TestText::reading()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<uint>, codes);
    const std::string text = Bytes(bytes);
    QCOMPARE(CodesOf(DecodeUtf8(text)), codes);
    QCOMPARE(Utf8Length(text), std::size_t(codes.size()));
    // The same characters as Qt reads, so a width counted here is the
    // width Qt draws.
    QCOMPARE(ToQString(text).toUcs4(), codes);
    // Reading step by step walks the same characters and ends on the last byte.
    QList<uint> stepped;
    // A byte offset, not a character count: for C3 BC it goes from 0 to 2 in one round. The loop
    // ends only if each character read reports at least one byte.
    std::size_t at = 0;
    while (at < text.size()) {
        const Utf8Char c = ReadUtf8Char(text, at);
        // The code alone cannot tell a stray byte from a real U+FFFD in the text. The length can:
        // a stray byte is one byte long, the real character EF BF BD three.
        QCOMPARE(c.WellFormed, !(c.Code == R && c.Bytes == 1));
        stepped.append(c.Code);
        at += c.Bytes;
    }
    // A broken sequence must not claim its missing bytes: for E2 94 a length of 3 would end at 3,
    // not 2.
    QCOMPARE(at, text.size());
    QCOMPARE(stepped, codes);
}

// The limit counts characters, not bytes. The text of the first three rows has seven bytes and
// five characters, so a limit of 3 keeps four bytes.
void TestText::cutting_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QByteArray>("cut");
    QTest::newRow("none") << QByteArray("gr\xC3\xB6\xC3\x9F" "e") << 0 << QByteArray();
    QTest::newRow("before a sequence") << QByteArray("gr\xC3\xB6\xC3\x9F" "e") << 2 << QByteArray("gr");
    QTest::newRow("after a sequence") << QByteArray("gr\xC3\xB6\xC3\x9F" "e") << 3 << QByteArray("gr\xC3\xB6");
    QTest::newRow("longer than the text") << QByteArray("abc") << 10 << QByteArray("abc");
    QTest::newRow("four bytes whole") << QByteArray("\xF0\x9F\x98\x80!") << 1 << QByteArray("\xF0\x9F\x98\x80");
    // Stray bytes stay the bytes they are, one character each.
    QTest::newRow("inside an overlong form") << QByteArray("\xE0\x80\x80z") << 2 << QByteArray("\xE0\x80");
    QTest::newRow("cut sequence") << QByteArray("\xE2\x94" "A") << 2 << QByteArray("\xE2\x94");
}

void TestText::cutting()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, maxChars);
    QFETCH(QByteArray, cut);
    const std::string left = Utf8Left(Bytes(bytes), std::size_t(maxChars));
    QCOMPARE(QByteArray::fromStdString(left), cut);
    // The cut holds as many characters as asked for, or as many as there are: "abc" with a limit
    // of 10 gives 3.
    QCOMPARE(Utf8Length(left), std::min(std::size_t(maxChars), Utf8Length(Bytes(bytes))));
}

// The codes stand on both sides of each change in length: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF
// and 0x10000.
void TestText::writing_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<QByteArray>("bytes");
    // Without the length the expected value would be empty, and a writer that dropped NUL would
    // pass.
    QTest::newRow("U+0000") << 0x0u << QByteArray("\0", 1);
    QTest::newRow("U+007F") << 0x7Fu << QByteArray("\x7F");
    QTest::newRow("U+0080") << 0x80u << QByteArray("\xC2\x80");
    QTest::newRow("U+07FF") << 0x7FFu << QByteArray("\xDF\xBF");
    QTest::newRow("U+0800") << 0x800u << QByteArray("\xE0\xA0\x80");
    QTest::newRow("U+2500") << 0x2500u << QByteArray("\xE2\x94\x80");
    QTest::newRow("U+FFFF") << 0xFFFFu << QByteArray("\xEF\xBF\xBF");
    QTest::newRow("U+10000") << 0x10000u << QByteArray("\xF0\x90\x80\x80");
    QTest::newRow("U+10FFFF") << 0x10FFFFu << QByteArray("\xF4\x8F\xBF\xBF");
    // No UTF-8 form: the replacement character instead of bytes no reader takes.
    QTest::newRow("surrogate D800") << 0xD800u << QByteArray("\xEF\xBF\xBD");
    QTest::newRow("surrogate DFFF") << 0xDFFFu << QByteArray("\xEF\xBF\xBD");
    QTest::newRow("U+110000") << 0x110000u << QByteArray("\xEF\xBF\xBD");
}

void TestText::writing()
{
    QFETCH(uint, code);
    QFETCH(QByteArray, bytes);
    const std::string written = EncodeUtf8(std::u32string(1, char32_t(code)));
    QCOMPARE(QByteArray::fromStdString(written), bytes);
    // Starting from "x" shows that AppendUtf8 adds to the string and does not replace it.
    std::string appended = "x";
    AppendUtf8(appended, char32_t(code));
    QCOMPARE(QByteArray::fromStdString(appended), "x" + bytes);
    // What is written reads back as one character.
    QCOMPARE(Utf8Length(written), std::size_t(1));
    // The other codes were written as U+FFFD and so cannot read back as themselves.
    if (code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF))
        QCOMPARE(uint(DecodeUtf8(written).at(0)), code);
}

void TestText::bridgeKeepsEveryCharacter()
{
    // Well-formed text goes into Qt and back unchanged, a leading U+FEFF
    // included (QString::fromUtf8 would drop it).
    for (const char* text : {"", "Gr\xC3\xBC\xC3\x9F" "e", "\xEF\xBB\xBF" "a", "\xE2\x94\x80\xF0\x9F\x98\x80",
                             "two\nlines", "\xE2\x80\xAE" "rtl"}) {
        QCOMPARE(ToUtf8(ToQString(text)), std::string(text));
        QCOMPARE(EncodeUtf8(DecodeUtf8(text)), std::string(text));
    }
    // A stray byte comes back as the replacement character.
    QCOMPARE(ToUtf8(ToQString("M\xFCll")), std::string("M\xEF\xBF\xBDll"));
    // The way without QString must agree. FC grows into three bytes, so the four bytes become six:
    // malformed text does not come back byte for byte.
    QCOMPARE(EncodeUtf8(DecodeUtf8("M\xFCll")), std::string("M\xEF\xBF\xBDll"));
    // QString counts UTF-16 units: this character takes two bytes but one unit.
    QCOMPARE(ToQString("\xC3\xA4").size(), qsizetype(1));
    QCOMPARE(ToQString("\xF0\x9F\x98\x80").size(), qsizetype(2)); // a surrogate pair in Qt
}

void TestText::systemErrors_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    QTest::newRow("EACCES") << EACCES << "Zugriff verweigert";
    QTest::newRow("ENOENT") << ENOENT << "nicht vorhanden";
    QTest::newRow("EIO") << EIO << "Eingabe-/Ausgabefehler";
    QTest::newRow("ENOTDIR") << ENOTDIR << "ein Teil des Pfades ist kein Verzeichnis";
    QTest::newRow("ELOOP") << ELOOP << "zu viele symbolische Verknüpfungen";
    QTest::newRow("ENOMEM") << ENOMEM << "zu wenig Speicher";
    QTest::newRow("EAGAIN") << EAGAIN << "Betriebsmittel vorübergehend nicht verfügbar";
    QTest::newRow("EMFILE") << EMFILE << "zu viele offene Dateien";
    QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << "Pfad zu lang";
    QTest::newRow("ENOSPC") << ENOSPC << "kein Platz auf dem Datenträger";
    QTest::newRow("EROFS") << EROFS << "Datenträger ist schreibgeschützt";
    QTest::newRow("ESTALE") << ESTALE << "Netzwerkdatei nicht mehr gültig";
    QTest::newRow("ENOTCONN") << ENOTCONN << "Verbindung zum Datenträger getrennt";
    QTest::newRow("ETIMEDOUT") << ETIMEDOUT << "Zeitüberschreitung, Datenträger antwortet nicht";
    // A number outside the table, to reach the fallback text.
    QTest::newRow("unknown") << 4242 << "Systemfehler 4242";
}

// Every message takes its reason from the one table; a value without words
// of its own still names its number.
void TestText::systemErrors()
{
    QFETCH(int, error);
    QFETCH(QString, text);
    QCOMPARE(ToQString(SystemErrorText(error)), text);
}

// The class with Q_OBJECT stands in a .cpp file, so the moc output must be included after it.
// Otherwise its meta-object is missing when linking.
VOLMAR_TEST_MAIN(TestText)
#include "test_text.moc"
