/*
 * Turns the argument list into one ReportCall and writes the help and version texts.
 * ParseReportCall runs the arguments through a QCommandLineParser and hands the result to
 * TreeCall, CompareCall, ListingCall or TreemapCall, which check the combination of options and
 * fill the fields for their action. They stop at the first broken rule and return Invalid with a
 * German reason. Parsing, error messages and help draw on OptionTexts together with the listing's
 * own options. OptionIndex addresses OptionTexts by position, so the two have to change together.
 */
#include "report/report_options.h"

#include <charconv>
#include <cstdint>
#include <cstddef>
#include <string>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include "base/utf8.h"
#include "base/version.h"
#include "report/du_options.h"

namespace volmar {

namespace {

// Arguments travel through the parser as Latin-1, one character per byte,
// so that every byte of a path comes back unchanged.
[[nodiscard]] QString FromBytes(const std::string& bytes)
{
    // A UTF-8 "ü" (bytes C3 BC) becomes two characters here and the same two bytes again in
    // ToBytes. Decoding as UTF-8 would instead replace bytes that are not valid UTF-8.
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The inverse of FromBytes, exact only for characters up to U+00FF. That holds for what came in
// through FromBytes and for the option names.
[[nodiscard]] std::string ToBytes(const QString& text)
{
    return text.toLatin1().toStdString();
}

// The parser reports names without their dashes. One letter gets one dash, longer names get two:
// "q" becomes "-q", "foo" becomes "--foo".
[[nodiscard]] std::string OptionSpelling(const QString& name)
{
    return (name.size() == 1 ? "-" : "--") + ToBytes(name);
}

// Starts from a fresh ReportCall, so nothing filled in before the refusal comes out with it.
[[nodiscard]] ReportCall Invalid(std::string error)
{
    ReportCall call;
    call.Action = ReportAction::Invalid;
    call.Error = std::move(error);
    return call;
}

// Why the parser refused the arguments, in German: Qt's own message is
// English, so the reason is worked out again from the arguments.
[[nodiscard]] std::string ParseFailure(const QCommandLineParser& parser, const QStringList& arguments,
                                       const QStringList& flagNames)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty())
        return "unbekannte Option " + QuotedName(OptionSpelling(unknown.front()));
    // Looks for a flag written with a value. For "--figures=1" the equals sign is at index 9, the
    // name is the 7 characters after the dashes, and "--figures" is quoted back. Names that take a
    // value, as in "--depth=3", are not in flagNames and pass. After "--" everything is
    // positional, so the search ends there.
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--"))
            break;
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        if (argument.startsWith(QLatin1String("--")) && equals > 2
            && flagNames.contains(argument.mid(2, equals - 2)))
            return ToBytes(argument.left(equals)) + " nimmt keinen Wert an";
    }
    // An option with a value swallows the next argument, whatever it looks like, so it can lack
    // its value only at the very end, as in "--tree C: --depth".
    if (!arguments.isEmpty() && arguments.back().startsWith(QLatin1Char('-')))
        return ToBytes(arguments.back()) + " braucht einen Wert";
    return "ungültiger Aufruf";
}

// from_chars reads the leading digits, and comparing end with the end of the text refuses a rest:
// "5" passes, "5x" and " 5" fail. The number is stored before its range is tested, so depth can
// hold a value above MaxTreeDepth when false comes back and has to be thrown away then, as
// TreeCall does.
bool ParseDepth(const std::string& value, int& depth)
{
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), depth);
    return ec == std::errc{} && end == value.data() + value.size() && depth >= MinTreeDepth
           && depth <= MaxTreeDepth;
}

// The match is exact, so "CSV" is refused. format keeps its former value when false comes back.
bool ParseCompareFormat(const std::string& value, CompareFormat& format)
{
    if (value == "text")
        format = CompareFormat::Text;
    else if (value == "csv")
        format = CompareFormat::Csv;
    else if (value == "json")
        format = CompareFormat::Json;
    else
        return false;
    return true;
}

// A count of bytes: digits, optionally followed by K, M, G or T (powers of
// 1024, as du reads them), exact up to 2^64 - 1 before the unit.
bool ParseByteCount(const std::string& value, ByteSum& bytes)
{
    std::uint64_t number = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (ec != std::errc{} || end == value.data())
        return false;
    // What follows the digits has to be one known unit: "64K" leaves "K", "64KB" leaves "KB" and
    // is refused, and a bare "500" leaves nothing and keeps shift at 0.
    const std::string unit(end, value.data() + value.size());
    int shift = 0;
    if (unit == "K" || unit == "k")
        shift = 10;
    else if (unit == "M")
        shift = 20;
    else if (unit == "G")
        shift = 30;
    else if (unit == "T")
        shift = 40;
    else if (!unit.empty())
        return false;
    // "64K" gives the factors 64 and 1 << 10 = 1024, together 65536. They go to ByteSum::Product
    // separately; a plain 64-bit product here could wrap, for instance 2^60 with the unit K.
    bytes = ByteSum::Product(number, std::uint64_t{1} << shift);
    return true;
}

// ncdu writes a compressed export with -c. Together with an export a lone
// "-c" is taken as --compress; without one it is the compare's letter of
// before, which is answered with its new spelling.
void UseShortCompress(QStringList& arguments)
{
    // Two passes are needed since "-c" may stand before the export: in "-c -o x.json /data" the
    // second argument decides what the first one means. Both stop at "--", behind which "-c" would
    // be a file name.
    bool exporting = false;
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--"))
            break;
        exporting = exporting || argument == QLatin1String("-o") || argument == QLatin1String("--export")
                    || argument.startsWith(QLatin1String("--export="))
                    || (argument.startsWith(QLatin1String("-o")) && !argument.startsWith(QLatin1String("--")));
    }
    if (!exporting)
        return;
    for (QString& argument : arguments) {
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("-c"))
            argument = QStringLiteral("--compress");
    }
}

// One option of the report program: its names, the name of its value
// (nullptr for a flag) and what --help says of it. The parser and the help
// text are both made from this list and the listing's.
using OptionText = ReportOptionText;

// The order of the rows gives OptionIndex its meaning: ExportOption is 4 and so names the fifth
// row, "export". A row added or moved needs the same change in the enum. Bounds and defaults are
// spelled out in the texts, so a new MaxTreeDepth, or another default than 20 for ReportCall::Top,
// has to be repeated here.
constexpr OptionText OptionTexts[] = {
    {nullptr, "tree", "ZIEL", "den Baum von ZIEL und seine Zahlen ausgeben; ZIEL ist ein Laufwerk (etwa C:), "
                          "ein Verzeichnis oder ein gespeicherter Scan (\"-\": von der Standardeingabe)"},
    {nullptr, "depth", "N", "Breite der Baumzeichnung, 1 bis 100 (Vorgabe 5)"},
    {nullptr, "figures", nullptr, "nur die Zahlen, ohne die Baumzeilen"},
    {nullptr, "select", "PFAD", "die Zahlen des Zweigs PFAD unterhalb von ZIEL"},
    {"o", "export", "DATEI", "den Baum im JSON-Exportformat von ncdu in DATEI schreiben (\"-\": auf die "
                             "Standardausgabe); ncdu -f und gdu -f lesen ihn"},
    {"x", "one-file-system", nullptr, "nur das Dateisystem von ZIEL einlesen; das tut volmar-report ohnehin "
                                      "immer"},
    {nullptr, "compare", "ALT [NEU]", "die Zweige, deren Bytes sich von ALT bis NEU am meisten geändert haben; "
                                  "ALT und NEU sind gespeicherte Scans, Verzeichnisse oder Laufwerke, ohne NEU "
                                  "ist es die Wurzel von ALT in ihrem heutigen Stand"},
    {nullptr, "top", "N", "so viele Zweige vergleichen (Vorgabe 20)"},
    {nullptr, "format", "FORM", "Form des Vergleichs: text (Vorgabe), csv oder json"},
    {nullptr, "min-change", "BYTES", "nur Zweige vergleichen, deren Bytes sich um mindestens BYTES geändert "
                                     "haben; mit K, M, G oder T für Kibi-, Mebi-, Gibi-, Tebibytes"},
    {nullptr, "compress", nullptr, "den Export mit zstd packen (mit --export auch -c); eine DATEI auf .gz "
                                   "wird mit gzip, eine auf .zst mit zstd gepackt"},
    {nullptr, "treemap", "DATEI", "das Flächenbild von ZIEL (Laufwerk, Verzeichnis oder gespeicherter Scan) als "
                              "eigenständige HTML-Seite in DATEI schreiben, endet DATEI auf .svg, als "
                              "SVG-Bild; mit --compare ALT gefärbt nach dem, was seit ALT gewachsen ist"},
    {nullptr, "help", nullptr, "diese Hilfe anzeigen"},
    {"v", "version", nullptr, "die Version anzeigen"},
};

enum OptionIndex { TreeOption, DepthOption, FiguresOption, SelectOption, ExportOption, OneFileSystemOption,
                   CompareOption, TopOption, FormatOption, MinChangeOption, CompressOption, TreemapOption,
                   HelpOption, VersionOption };

// The value name decides whether the option takes a value or is a flag. The description stays
// empty because ReportHelpText writes the help itself. A short name goes in front, giving {"o",
// "export"}.
[[nodiscard]] QCommandLineOption MakeOption(const OptionText& text)
{
    QStringList names{QString::fromLatin1(text.LongName)};
    if (text.ShortName)
        names.prepend(QString::fromLatin1(text.ShortName));
    return text.ValueName ? QCommandLineOption(names, QString(), QString::fromLatin1(text.ValueName))
                          : QCommandLineOption(names);
}

// The options of the report program, in the order of OptionTexts.
struct ReportOptions {
    QList<QCommandLineOption> All;
    ReportOptions()
    {
        for (const OptionText& text : OptionTexts)
            All << MakeOption(text);
    }
    const QCommandLineOption& operator[](OptionIndex index) const { return All[index]; }
};

// The names of the options that take no value, for the parser's refusals.
[[nodiscard]] QStringList FlagNames()
{
    // Long names suffice, as ParseFailure tests only arguments of the form "--name=value". The
    // listing's flags are included because the same parser reads them.
    QStringList names;
    for (const OptionText& text : OptionTexts)
        if (!text.ValueName)
            names << QString::fromLatin1(text.LongName);
    for (const OptionText& text : ListingOptionTexts())
        if (!text.ValueName)
            names << QString::fromLatin1(text.LongName);
    return names;
}

// `words` filled into lines of at most `width` characters, each line after
// the first starting with `indent` blanks.
[[nodiscard]] std::string FillLines(const std::string& words, std::size_t indent, std::size_t width)
{
    std::string out;
    std::size_t column = indent;
    std::size_t start = 0;
    bool first = true;
    while (start < words.size()) {
        std::size_t end = words.find(' ', start);
        if (end == std::string::npos)
            end = words.size();
        const std::string word = words.substr(start, end - start);
        start = end + 1;
        // The 1 stands for the blank before the word. With width 79, a word of 8 characters at
        // column 70 ends at exactly 79 and stays, while one of 9 moves to the next line. Words are
        // not split, so one longer than the room after indent sticks out. Lengths count
        // characters, not bytes, or lines with umlauts would break too early.
        if (!first && column + 1 + Utf8Length(word) > width) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (!first) {
            out += ' ';
            ++column;
        }
        out += word;
        column += Utf8Length(word);
        first = false;
    }
    return out;
}

// The rest of a call with --export, the same after --tree and after a
// listing's target: `call` names the target.
[[nodiscard]] ReportCall ExportCall(const QCommandLineParser& parser, const ReportOptions& o, ReportCall call)
{
    // Needed for the way through TreeCall, which leaves these two options to this check when
    // --export is set. ParseReportCall has already refused them for a target without --tree.
    if (parser.isSet(o[FormatOption]) || parser.isSet(o[MinChangeOption]))
        return Invalid("--format und --min-change gelten nur zusammen mit --compare");
    call.ExportFile = ToBytes(parser.value(o[ExportOption]));
    call.Compress = parser.isSet(o[CompressOption]);
    if (call.ExportFile.empty())
        return Invalid("--export braucht einen Dateinamen (\"-\" für die Standardausgabe)");
    call.Action = ReportAction::Export;
    return call;
}

// The call with --tree, after the parser accepted the arguments.
[[nodiscard]] ReportCall TreeCall(const QCommandLineParser& parser, const ReportOptions& o)
{
    ReportCall call;
    // The target is the value of --tree, so a positional argument is one too many: in "--tree C:
    // D:" it is "D:" that gets quoted.
    if (!parser.positionalArguments().isEmpty())
        return Invalid("unerwartetes Argument " + QuotedName(ToBytes(parser.positionalArguments().front()))
                       + " (das Ziel folgt auf --tree)");
    if (AnyListingOption(parser))
        return Invalid(FirstListingOption(parser) + " gilt für die Auflistung (volmar-report [OPTION...] "
                                                    "ZIEL), nicht für --tree");
    // The parser accepts a repeated option and value() gives the last one, so several targets have
    // to be counted. A repeated --depth or --select is not counted; its last value holds.
    if (parser.values(o[TreeOption]).size() > 1)
        return Invalid("nur ein Ziel ist erlaubt");
    call.Tree.Target = ToBytes(parser.value(o[TreeOption]));
    if (call.Tree.Target.empty())
        return Invalid("kein Ziel angegeben");
    if (parser.isSet(o[DepthOption]) && !ParseDepth(ToBytes(parser.value(o[DepthOption])), call.Tree.Depth))
        return Invalid("--depth erwartet eine Zahl von 1 bis 100, nicht "
                       + QuotedName(ToBytes(parser.value(o[DepthOption]))));
    call.Tree.FiguresOnly = parser.isSet(o[FiguresOption]);
    if (parser.isSet(o[SelectOption]))
        call.Tree.Select = ToBytes(parser.value(o[SelectOption]));
    if (!parser.isSet(o[ExportOption])) {
        if (parser.isSet(o[CompressOption]))
            return Invalid("--compress gilt nur zusammen mit --export");
        if (parser.isSet(o[FormatOption]) || parser.isSet(o[MinChangeOption]))
            return Invalid("--format und --min-change gelten nur zusammen mit --compare");
        call.Action = ReportAction::Tree;
        return call;
    }
    // The export is the whole output; the options of the printed tree have
    // no place in it.
    if (parser.isSet(o[DepthOption]) || parser.isSet(o[FiguresOption]) || parser.isSet(o[SelectOption]))
        return Invalid("--export lässt sich nicht mit --depth, --figures oder --select verbinden");
    return ExportCall(parser, o, std::move(call));
}

// The call with --compare: the older state, at most one newer one.
[[nodiscard]] ReportCall CompareCall(const QCommandLineParser& parser, const ReportOptions& o)
{
    ReportCall call;
    if (parser.isSet(o[TreeOption]) || parser.isSet(o[ExportOption]) || parser.isSet(o[DepthOption])
        || parser.isSet(o[FiguresOption]) || parser.isSet(o[SelectOption]))
        return Invalid("--compare lässt sich nicht mit --tree, --export, --depth, --figures oder --select verbinden");
    // The parser takes ALT as the option's value and leaves NEU as a positional argument.
    // "--compare a b" has one of each, while "--compare a b c" has two positionals and is refused.
    if (parser.values(o[CompareOption]).size() > 1 || parser.positionalArguments().size() > 1)
        return Invalid("--compare vergleicht genau zwei Stände: ALT und NEU");
    call.CompareOld = ToBytes(parser.value(o[CompareOption]));
    if (call.CompareOld.empty())
        return Invalid("--compare braucht einen Stand (ALT)");
    if (!parser.positionalArguments().isEmpty())
        call.CompareNew = ToBytes(parser.positionalArguments().front());
    if (parser.isSet(o[TopOption])) {
        const std::string value = ToBytes(parser.value(o[TopOption]));
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), call.Top);
        if (ec != std::errc{} || end != value.data() + value.size() || call.Top < 1)
            return Invalid("--top erwartet eine ganze Zahl ab 1, nicht " + QuotedName(value));
    }
    if (parser.isSet(o[CompressOption]))
        return Invalid("--compress gilt nur zusammen mit --export");
    if (parser.isSet(o[FormatOption]) && !ParseCompareFormat(ToBytes(parser.value(o[FormatOption])), call.Format))
        return Invalid("--format erwartet text, csv oder json, nicht "
                       + QuotedName(ToBytes(parser.value(o[FormatOption]))));
    if (parser.isSet(o[MinChangeOption]) && !ParseByteCount(ToBytes(parser.value(o[MinChangeOption])), call.MinChange))
        return Invalid("--min-change erwartet eine Zahl von Bytes, etwa 500, 64K, 10M oder 2G, nicht "
                       + QuotedName(ToBytes(parser.value(o[MinChangeOption]))));
    call.Action = ReportAction::Compare;
    return call;
}

// What the call does besides the listing's options, for the answer to a
// letter used in its sense of before.
[[nodiscard]] CallKind KindOf(const QCommandLineParser& parser, const ReportOptions& o)
{
    // The order ranks the options: --compare wins over --tree, and both over a missing target.
    // Without a target the answer is NoTarget even if --export is set, so "-o x.json" alone does
    // not count as Export.
    if (parser.isSet(o[CompareOption]))
        return CallKind::Compare;
    if (parser.isSet(o[TreeOption]))
        return CallKind::Tree;
    if (parser.positionalArguments().isEmpty() && !parser.isSet(QStringLiteral("input-file")))
        return CallKind::NoTarget;
    return parser.isSet(o[ExportOption]) ? CallKind::Export : CallKind::Listing;
}

// The call with a target of its own (du's habit) or a saved scan by -f: the
// listing, or with --export the export of that target.
[[nodiscard]] ReportCall ListingCall(const QCommandLineParser& parser, const ReportOptions& o)
{
    const bool saved = parser.isSet(QStringLiteral("input-file"));
    const QStringList positional = parser.positionalArguments();
    // A positional argument and a saved scan each count as one target: "-f scan.json C:" makes 1 +
    // 1 = 2 and is refused.
    if (positional.size() + (saved ? 1 : 0) > 1 || parser.values(QStringLiteral("input-file")).size() > 1)
        return Invalid("nur ein Ziel ist erlaubt");
    // front() needs a positional argument whenever -f is absent. ParseReportCall keeps to that by
    // coming here only with at least one of the two.
    const std::string target = ToBytes(saved ? parser.value(QStringLiteral("input-file")) : positional.front());
    if (target.empty())
        return Invalid("kein Ziel angegeben");
    if (parser.isSet(o[DepthOption]) || parser.isSet(o[FiguresOption]) || parser.isSet(o[SelectOption]))
        return Invalid("--depth, --figures und --select gelten nur zusammen mit --tree ZIEL");
    ReportCall call;
    if (!parser.isSet(o[ExportOption]) && parser.isSet(o[CompressOption]))
        return Invalid("--compress gilt nur zusammen mit --export");
    if (parser.isSet(o[ExportOption])) {
        if (saved)
            return Invalid("--export schreibt den Scan eines Laufwerks oder Verzeichnisses, nicht den eines "
                           "gespeicherten Scans");
        if (AnyListingOption(parser))
            return Invalid("--export lässt sich nicht mit " + FirstListingOption(parser) + " verbinden");
        call.Tree.Target = target;
        return ExportCall(parser, o, std::move(call));
    }
    call.Listing.Target = target;
    call.Listing.SavedScan = saved;
    // ReadListingOptions fills call.Listing and returns an empty string on success; any other text
    // becomes the reason of the refusal.
    if (std::string error = ReadListingOptions(parser, call.Listing); !error.empty())
        return Invalid(std::move(error));
    call.Action = ReportAction::Listing;
    return call;
}

// The call with --treemap: the file, one target, at most one older state.
[[nodiscard]] ReportCall TreemapCall(const QCommandLineParser& parser, const ReportOptions& o)
{
    ReportCall call;
    // --compare is missing from this list because a treemap may use it for its older state.
    if (parser.isSet(o[TreeOption]) || parser.isSet(o[ExportOption]) || parser.isSet(o[DepthOption])
        || parser.isSet(o[FiguresOption]) || parser.isSet(o[SelectOption]) || parser.isSet(o[TopOption])
        || parser.isSet(o[FormatOption]) || parser.isSet(o[MinChangeOption]) || parser.isSet(o[CompressOption])
        || AnyListingOption(parser) || parser.isSet(QStringLiteral("input-file")))
        return Invalid("--treemap lässt sich nur mit --compare verbinden");
    if (parser.values(o[TreemapOption]).size() > 1 || parser.values(o[CompareOption]).size() > 1)
        return Invalid("--treemap schreibt genau ein Flächenbild");
    call.TreemapFile = ToBytes(parser.value(o[TreemapOption]));
    if (call.TreemapFile.empty())
        return Invalid("--treemap braucht einen Dateinamen (\"-\" für die Standardausgabe)");
    if (parser.positionalArguments().size() != 1)
        return Invalid("--treemap braucht genau ein Ziel: ein Laufwerk, ein Verzeichnis oder einen "
                       "gespeicherten Scan");
    call.Tree.Target = ToBytes(parser.positionalArguments().front());
    if (call.Tree.Target.empty())
        return Invalid("kein Ziel angegeben");
    // In "--treemap out.html --compare old.json C:" CompareOld becomes "old.json". The target C:
    // takes the part of the newer state, so CompareNew stays unset.
    if (parser.isSet(o[CompareOption])) {
        call.CompareOld = ToBytes(parser.value(o[CompareOption]));
        if (call.CompareOld.empty())
            return Invalid("--compare braucht einen Stand (ALT)");
    }
    call.Action = ReportAction::Treemap;
    return call;
}

}  // namespace

ReportCall ParseReportCall(const std::vector<std::string>& args)
{
    const ReportOptions o;
    QCommandLineParser parser;
    // Lets short options be packed together or with their value, so "-d3" means -d with the value
    // 3. Qt's other mode would read it as a long option named "d3".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    // The other mode would take everything after the first positional argument as positional, and
    // "C: --export x.json" would lose its option.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addOptions(o.All);
    parser.addOptions(ListingCommandLineOptions());

    QStringList arguments;
    for (const std::string& arg : args)
        arguments << FromBytes(arg);
    UseShortCompress(arguments);
    // The parser takes the first element for the program's name.
    if (!parser.parse(QStringList{QStringLiteral("volmar-report")} + arguments)) {
        // The figures' -f of before, last on the line, now lacks its file.
        if (!arguments.isEmpty() && arguments.back() == QLatin1String("-f"))
            return Invalid(OldLetterLine(parser, CallKind::NoTarget, false, arguments.back()));
        // parse() just returns false, where process() would print Qt's own message and end the
        // program, so the reason can travel back in the ReportCall.
        return Invalid(ParseFailure(parser, arguments, FlagNames()));
    }

    ReportCall call;
    // Answered before the rules on combinations, so --help works even beside options that exclude
    // each other, provided the parser accepted the line.
    if (parser.isSet(o[HelpOption])) {
        call.Action = ReportAction::Help;
        return call;
    }
    if (std::string old = OldLetterLine(parser, KindOf(parser, o), !parser.positionalArguments().isEmpty());
        !old.empty())
        return Invalid(std::move(old));
    if (parser.isSet(o[VersionOption])) {
        call.Action = ReportAction::Version;
        return call;
    }
    // Has to come before the test for --compare, because a treemap may carry that option too. The
    // other way round, CompareCall would take the call and the picture would not be written.
    if (parser.isSet(o[TreemapOption]))
        return TreemapCall(parser, o);
    if (parser.isSet(o[CompareOption])) {
        if (AnyListingOption(parser) || parser.isSet(QStringLiteral("input-file")))
            return Invalid("--compare lässt sich nicht mit der Auflistung verbinden");
        return CompareCall(parser, o);
    }
    if (parser.isSet(o[TopOption]))
        return Invalid("--top gilt nur zusammen mit --compare");
    // Calls with --tree are let past here because TreeCall and ExportCall make these tests
    // themselves.
    if (!parser.isSet(o[TreeOption]) && (parser.isSet(o[FormatOption]) || parser.isSet(o[MinChangeOption])))
        return Invalid("--format und --min-change gelten nur zusammen mit --compare");
    if (!parser.isSet(o[TreeOption]) && !parser.isSet(o[ExportOption]) && parser.isSet(o[CompressOption]))
        return Invalid("--compress gilt nur zusammen mit --export");
    if (parser.isSet(o[TreeOption]))
        return TreeCall(parser, o);
    if (!parser.positionalArguments().isEmpty() || parser.isSet(QStringLiteral("input-file")))
        return ListingCall(parser, o);
    if (parser.isSet(o[DepthOption]) || parser.isSet(o[FiguresOption]) || parser.isSet(o[SelectOption])
        || parser.isSet(o[ExportOption]))
        return Invalid("kein Ziel angegeben: --depth, --figures, --select und --export gelten nur "
                       "zusammen mit --tree ZIEL");
    if (AnyListingOption(parser))
        return Invalid("kein Ziel angegeben: " + FirstListingOption(parser)
                       + " gilt für die Auflistung volmar-report [OPTION...] ZIEL");
    // An empty argument list gets down to here, as it sets no option and names no target.
    call.Action = ReportAction::DriveTables;
    return call;
}

std::string ReportHelpText()
{
    // Option names in a column of 23 characters, their texts beside it,
    // every line within 79 characters.
    constexpr std::size_t TextColumn = 23;
    constexpr std::size_t LineWidth = 79;
    std::string text =
        "Aufruf: volmar-report [OPTION...] [ZIEL]\n"
        "\n"
        "Ohne Optionen gibt volmar-report die drei Laufwerkstabellen aus und danach,\n"
        "wo jedes Laufwerk eingehängt ist.\n"
        "\n";
    const auto addOption = [&](const OptionText& option) {
        // Both prefixes are 8 characters long, so the long names line up with or without a short
        // one.
        std::string names = option.ShortName ? std::string("  -") + option.ShortName + ", --" : "      --";
        names += option.LongName;
        if (option.ValueName)
            names += std::string(" ") + option.ValueName;
        const std::size_t length = Utf8Length(names);
        // At least two blanks must follow the names. "  -o, --export DATEI" has 20 characters, 20
        // + 2 fits into 23, and 3 blanks fill the column. "      --min-change BYTES" has 24, so
        // its text starts on a new line behind 23 blanks.
        names += length + 2 <= TextColumn ? std::string(TextColumn - length, ' ')
                                          : "\n" + std::string(TextColumn, ' ');
        text += names + FillLines(option.Help, TextColumn, LineWidth) + "\n";
    };
    for (const OptionText& option : OptionTexts)
        addOption(option);
    text += "\n"
            "Mit einem ZIEL ohne --tree listet volmar-report wie du auf: je Verzeichnis\n"
            "(mit -a auch je Datei) den belegten Platz, die Zahl der Dateien und den\n"
            "Pfad, die größten zuerst. Harte Verknüpfungen zählen einmal.\n"
            "\n";
    for (const OptionText& option : ListingOptionTexts())
        addOption(option);
    text += "\n" + PeerLettersHelp();
    text += "\n"
            "Die Optionen stehen in beliebiger Reihenfolge, ihre Werte als \"--max-depth 3\",\n"
            "\"--max-depth=3\", \"-d 3\" oder \"-d3\".\n"
            "\n"
            "Rückgabewerte: 0 erledigt, 1 Ausgabe oder Export nicht vollständig\n"
            "geschrieben oder ein Verzeichnis nicht ganz lesbar (auf der\n"
            "Fehlerausgabe genannt), 2 falscher Aufruf oder Ziel nicht lesbar.\n";
    return text;
}

std::string ReportVersionText()
{
    return std::string("volmar-report ") + VolmarVersion + "\n";
}

}  // namespace volmar
