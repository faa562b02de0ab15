/*
 * Turns the parsed command line of the listing into a DuListingOptions and answers letters typed
 * in a former sense. One table of texts feeds the option definitions and the search for a listing
 * option that was set, and the readers ask the parser by the long names from that table. The
 * readers share one convention: an empty string is success, and a non-empty one is the German
 * reason for stopping. OldLetterLine depends on the spelling typed, while ReadListingOptions
 * treats -d and --max-depth alike.
 */
#include "report/du_options.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstddef>

#include <QString>
#include <QStringList>

#include "base/system_error.h"
#include "base/utf8.h"
#include "tree/unread_names.h"

namespace volmar {

namespace {

// The Read functions below repeat these long names as literals. QCommandLineParser reports an
// undefined name as not set, so a name changed only here would leave its option without effect.
constexpr ReportOptionText ListingTexts[] = {
    {"f", "input-file", "DATEI", "den gespeicherten Scan DATEI auflisten (\"-\": von der Standardeingabe)"},
    {"d", "max-depth", "N", "nur bis N Ebenen unter ZIEL auflisten (0: ZIEL allein)"},
    {"s", "summarize", nullptr, "nur die Zeile von ZIEL, wie -d 0"},
    {"a", "all", nullptr, "auch jede Datei auflisten"},
    {nullptr, "sort", "ART", "size (Vorgabe: die größten zuerst), name (nach Pfad) oder files (die meisten "
                             "Dateien zuerst)"},
    {"h", "human-readable", nullptr, "Größen in Potenzen von 1024 mit K, M, G (wie du -h)"},
    {nullptr, "si", nullptr, "Größen in Potenzen von 1000 mit k, M, G (wie du --si)"},
    {nullptr, "apparent-size", nullptr, "die gespeicherten Bytes statt des belegten Platzes"},
    {"b", "bytes", nullptr, "die gespeicherten Bytes, in Bytes"},
    {"l", "count-links", nullptr, "eine Datei mit mehreren harten Verknüpfungen bei jedem Namen zählen"},
    {"t", "threshold", "GRÖSSE", "nur Zeilen ab GRÖSSE Bytes (K, M, G: Potenzen von 1024; KB, MB, GB: von "
                                 "1000); negativ: nur Zeilen bis GRÖSSE"},
    {nullptr, "exclude", "MUSTER", "Einträge auslassen, deren Pfad oder Name auf MUSTER passt (* ? [...])"},
    {"X", "exclude-from", "DATEI", "die Muster aus DATEI auslassen, eines je Zeile"},
    {"0", "null", nullptr, "jede Zeile mit NUL statt mit einem Zeilenvorschub beenden"},
};

// The letters of before that mean nothing now; the parser takes them, so
// that their use is answered with their new spelling.
constexpr const char* RetiredLetters[] = {"c", "e", "n"};

// The rows with a non-empty last column are the eight letters LetterLine answers, so a change to a
// letter's former meaning has to be made in both places.
constexpr PeerLetter PeerTable[] = {
    {"-a", "--all", "du", ""},
    {"-b", "--bytes", "du", ""},
    {"-d N", "--max-depth=N", "du", "--depth"},
    {"-f DATEI", "--input-file=DATEI", "ncdu, gdu", "--figures"},
    {"-h", "--human-readable", "du, df", "--help"},
    {"-l", "--count-links", "du", ""},
    {"-o DATEI", "--export=DATEI", "ncdu, gdu", ""},
    {"-s", "--summarize", "du, gdu", "--select"},
    {"-t GRÖSSE", "--threshold=GRÖSSE", "du", "--tree"},
    {"-x", "--one-file-system", "du, ncdu, gdu", ""},
    {"-X DATEI", "--exclude-from=DATEI", "du, ncdu, gdu", ""},
    {"-0", "--null", "du", ""},
    {"-c", "--compress (mit -o)", "ncdu", "--compare"},
    {"-e", "(entfällt)", "", "--export"},
    {"-n", "(entfällt)", "", "--top"},
};

[[nodiscard]] std::string ToBytes(const QString& text)
{
    // One byte comes out for each character, so the text must hold only characters up to U+00FF;
    // toLatin1 cannot represent others.
    return text.toLatin1().toStdString();
}

[[nodiscard]] QString Long(const char* name)
{
    return QString::fromLatin1(name);
}

[[nodiscard]] bool Typed(const QCommandLineParser& parser, const char* letter)
{
    // optionNames() keeps the spelling used in the call, whereas isSet() treats all names of an
    // option as one. This is how -f is told from --input-file, whose long form has no former sense
    // to answer.
    return parser.optionNames().contains(QString::fromLatin1(letter));
}

// What each letter now means and what it is for the task it once did.
[[nodiscard]] std::string LetterLine(char letter)
{
    switch (letter) {
    case 'c':
        return "-c packt jetzt den Export (mit -o DATEI), wie bei ncdu: der Vergleich heißt "
               "--compare ALT [NEU]";
    case 'e':
        return "-e gibt es nicht mehr: den Export schreibt -o DATEI (--export DATEI), wie bei ncdu und gdu";
    case 'n':
        return "-n gibt es nicht mehr: die Zahl der verglichenen Zweige heißt --top N";
    case 'f':
        return "-f DATEI liest jetzt einen gespeicherten Scan, wie bei ncdu und gdu: nur die Zahlen gibt "
               "--figures aus";
    case 't':
        return "-t GRÖSSE ist jetzt die Schwelle der Auflistung, wie bei du: den Baum gibt --tree ZIEL aus";
    case 'd':
        return "-d N ist jetzt die Tiefe der Auflistung, wie bei du: die Breite der Baumzeichnung heißt "
               "--depth N";
    case 's':
        return "-s ist jetzt die Zeile von ZIEL allein, wie bei du: den Zweig wählt --select PFAD";
    // Stands for 'h', the one letter OldLetterLine passes that has no case of its own; a further
    // letter needs its case above or it gets this answer.
    default:
        return "-h ist jetzt die lesbare Größe, wie bei du: die Hilfe gibt --help aus";
    }
}

// The whole content of `file`, or false with the errno in `error`.
bool ReadWholeFile(const std::string& file, std::string& content, int& error)
{
    // "-" reads standard input, so a file of that name has to be given as "./-". The descriptor is
    // then not opened here and is left open at the end.
    const bool standardInput = file == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal that interrupts the read before any byte arrives is no failure, so the read is
        // repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // errno is saved before close() can overwrite it. End of file (n == 0) sets 0, which
            // the return value below takes as success; after an error, `content` still holds the
            // bytes read so far.
            error = n < 0 ? errno : 0;
            break;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    if (!standardInput)
        ::close(fd);
    return error == 0;
}

[[nodiscard]] std::string ReadDepth(const QCommandLineParser& parser, DuListingOptions& options)
{
    if (!parser.isSet(Long("max-depth")))
        return {};
    const std::string value = ToBytes(parser.value(Long("max-depth")));
    int depth = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), depth);
    // Three refusals: no number or one too large for int ("x", "99999999999"), characters left
    // after the number ("3x"), and a negative one ("-1"). from_chars takes no plus sign or leading
    // blank either, so "+3" is refused.
    if (ec != std::errc{} || end != value.data() + value.size() || depth < 0)
        return "--max-depth erwartet eine ganze Zahl ab 0, nicht " + QuotedName(value);
    options.MaxDepth = depth;
    return {};
}

[[nodiscard]] std::string ReadOrder(const QCommandLineParser& parser, DuListingOptions& options)
{
    if (!parser.isSet(Long("sort")))
        return {};
    // When the option is repeated, value() gives the last one, so "--sort name --sort files"
    // orders by files. The comparison is exact, with no abbreviations or other letter case.
    const std::string value = ToBytes(parser.value(Long("sort")));
    if (value == "size")
        options.Order = ListingOrder::Size;
    else if (value == "name")
        options.Order = ListingOrder::Name;
    else if (value == "files")
        options.Order = ListingOrder::Files;
    else
        return "--sort erwartet size, name oder files, nicht " + QuotedName(value);
    return {};
}

[[nodiscard]] std::string ReadExcludes(const QCommandLineParser& parser, DuListingOptions& options)
{
    // values() gives every occurrence, so repeated --exclude and --exclude-from options add up
    // instead of replacing each other. If a pattern file cannot be read, the patterns added before
    // it stay in `options`.
    for (const QString& pattern : parser.values(Long("exclude")))
        options.Excludes.Add(ToBytes(pattern));
    for (const QString& name : parser.values(Long("exclude-from"))) {
        const std::string file = ToBytes(name);
        std::string content;
        int error = 0;
        if (!ReadWholeFile(file, content, error))
            return "die Musterdatei " + QuotedName(file) + " lässt sich nicht lesen: " + SystemErrorText(error);
        options.Excludes.AddLines(content);
    }
    return {};
}

// The way sizes are written: as du, the last of -h, --si and -b given
// decides; -b and --apparent-size both count the bytes as stored.
void ReadStyle(const QCommandLineParser& parser, DuListingOptions& options)
{
    // The names come in the order of the call, and each style overwrites the one before.
    // ApparentSize is only ever switched on: "-b -h" ends with Binary sizes of the stored bytes,
    // and "-h -b" with Bytes.
    for (const QString& name : parser.optionNames()) {
        if (name == QLatin1String("h") || name == QLatin1String("human-readable")) {
            options.Style = SizeStyle::Binary;
        } else if (name == QLatin1String("si")) {
            options.Style = SizeStyle::Decimal;
        } else if (name == QLatin1String("b") || name == QLatin1String("bytes")) {
            options.Style = SizeStyle::Bytes;
            options.ApparentSize = true;
        } else if (name == QLatin1String("apparent-size")) {
            options.ApparentSize = true;
        }
    }
}

}  // namespace

std::span<const ReportOptionText> ListingOptionTexts()
{
    return ListingTexts;
}

QList<QCommandLineOption> ListingCommandLineOptions()
{
    QList<QCommandLineOption> options;
    for (const ReportOptionText& text : ListingTexts) {
        QStringList names;
        if (text.ShortName)
            names << QString::fromLatin1(text.ShortName);
        names << QString::fromLatin1(text.LongName);
        // The value name also decides whether the parser expects a value: with one, the next
        // argument is consumed; without one, the option is a flag. It is read as UTF-8 because
        // "GRÖSSE" is not ASCII.
        options << (text.ValueName ? QCommandLineOption(names, QString(), QString::fromUtf8(text.ValueName))
                                   : QCommandLineOption(names));
    }
    for (const char* letter : RetiredLetters)
        options << QCommandLineOption(QStringList{QString::fromLatin1(letter)});
    return options;
}

std::string OldLetterLine(const QCommandLineParser& parser, CallKind kind, bool targetGiven,
                          const QString& tailOption)
{
    // The former -f took no value, so a call ending in -f fails to parse now. This test comes
    // first because it needs nothing from the parser's results.
    if (tailOption == QLatin1String("-f"))
        return LetterLine('f');
    // With several retired letters in one call, the order of the array decides which is answered,
    // not the order typed.
    for (const char* letter : RetiredLetters)
        if (Typed(parser, letter))
            return LetterLine(letter[0]);
    const bool treeTask = kind == CallKind::Tree || kind == CallKind::Compare;
    if (Typed(parser, "f")) {
        const QString value = parser.value(Long("input-file"));
        // Signs of the former flag: a tree or compare call, a target named besides, or a value
        // that is really the next option, as in "-f --depth", where the parser takes "--depth" as
        // the file. A lone "-" remains valid as standard input.
        if (treeTask || targetGiven || (value.startsWith(QLatin1Char('-')) && value != QLatin1String("-")))
            return LetterLine('f');
    }
    if (Typed(parser, "t")) {
        std::int64_t threshold = 0;
        // A former "-t /home" makes the parser take "/home" as the threshold, which leaves no
        // target and does not parse as a size. Either sign is enough, so "-t 10M" without a target
        // is answered too.
        if (treeTask || kind == CallKind::NoTarget
            || !ParseDuThreshold(ToBytes(parser.value(Long("threshold"))), threshold))
            return LetterLine('t');
    }
    if (treeTask && Typed(parser, "d"))
        return LetterLine('d');
    if (treeTask && Typed(parser, "s"))
        return LetterLine('s');
    // Without a target, -h can only be the former request for help; with one in a listing call, it
    // is the size style and passes.
    if ((treeTask || kind == CallKind::NoTarget) && Typed(parser, "h"))
        return LetterLine('h');
    return {};
}

bool AnyListingOption(const QCommandLineParser& parser)
{
    return !FirstListingOption(parser).empty();
}

std::string FirstListingOption(const QCommandLineParser& parser)
{
    // The outer loop follows the call and the inner one the table, so the result is the option
    // typed first: "-s -a" gives "--summarize". A short letter is reported by its long name.
    for (const QString& name : parser.optionNames())
        for (const ReportOptionText& text : ListingTexts)
            if (name == Long(text.LongName) || (text.ShortName && name == QString::fromLatin1(text.ShortName)))
                if (name != QLatin1String("f") && name != QLatin1String("input-file"))
                    return std::string("--") + text.LongName;
    return {};
}

std::string ReadListingOptions(const QCommandLineParser& parser, DuListingOptions& options)
{
    // The checks run in a fixed order and the first failure ends them. `options` may then be
    // partly filled, so it should be used only after an empty result.
    if (std::string error = ReadDepth(parser, options); !error.empty())
        return error;
    if (parser.isSet(Long("summarize"))) {
        // Needs the depth read just above: "-d 3 -s" is refused, while "-d 0 -s" asks for the same
        // thing twice and passes.
        if (options.MaxDepth > 0)
            return "--summarize lässt sich nicht mit --max-depth über 0 verbinden";
        options.MaxDepth = 0;
    }
    if (std::string error = ReadOrder(parser, options); !error.empty())
        return error;
    if (parser.isSet(Long("threshold"))) {
        const std::string value = ToBytes(parser.value(Long("threshold")));
        if (!ParseDuThreshold(value, options.Threshold))
            return "--threshold erwartet eine Größe wie 10M oder -1G, nicht " + QuotedName(value);
    }
    if (std::string error = ReadExcludes(parser, options); !error.empty())
        return error;
    // Nothing from here on can fail, as these are flags without values to check.
    ReadStyle(parser, options);
    options.All = parser.isSet(Long("all"));
    options.CountLinks = parser.isSet(Long("count-links"));
    options.NullLines = parser.isSet(Long("null"));
    return {};
}

std::span<const PeerLetter> PeerLetters()
{
    return PeerTable;
}

std::string PeerLettersHelp()
{
    // Columns of 12, 22 and 16 characters and the last one.
    const auto cell = [](const char* text, std::size_t width) {
        std::string out = text;
        // Counted in characters, since padding by bytes would shift the columns: "-t GRÖSSE" has 9
        // characters but 10 bytes, and gets 3 spaces in a column of 12.
        const std::size_t length = Utf8Length(out);
        // A text that fills or exceeds its column still gets one space, so neighbouring cells
        // never run together.
        out += std::string(length < width ? width - length : 1, ' ');
        return out;
    };
    std::string text = "Für Nutzer von du, ncdu und gdu:\n";
    text += "  " + cell("Kurzform", 12) + cell("Langform", 22) + cell("wie bei", 16) + "früher\n";
    for (const PeerLetter& row : PeerTable) {
        std::string line = "  " + cell(row.Letter, 12) + cell(row.LongForm, 22) + cell(row.Peers, 16) + row.Before;
        // Rows with an empty last column would otherwise end in the padding of the third.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        text += line + "\n";
    }
    return text;
}

}  // namespace volmar
