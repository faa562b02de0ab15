#include "report/report_options.h"

#include <charconv>
#include <cstddef>
#include <string>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include "base/utf8.h"
#include "base/version.h"

namespace volmar {

namespace {

// Arguments travel through the parser as Latin-1, one character per byte,
// so that every byte of a path comes back unchanged.
[[nodiscard]] QString FromBytes(const std::string& bytes)
{
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

[[nodiscard]] std::string ToBytes(const QString& text)
{
    return text.toLatin1().toStdString();
}

[[nodiscard]] std::string OptionSpelling(const QString& name)
{
    return (name.size() == 1 ? "-" : "--") + ToBytes(name);
}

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
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--"))
            break;
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        if (argument.startsWith(QLatin1String("--")) && equals > 2
            && flagNames.contains(argument.mid(2, equals - 2)))
            return ToBytes(argument.left(equals)) + " nimmt keinen Wert an";
    }
    if (!arguments.isEmpty() && arguments.back().startsWith(QLatin1Char('-')))
        return ToBytes(arguments.back()) + " braucht einen Wert";
    return "ungültiger Aufruf";
}

bool ParseDepth(const std::string& value, int& depth)
{
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), depth);
    return ec == std::errc{} && end == value.data() + value.size() && depth >= MinTreeDepth
           && depth <= MaxTreeDepth;
}

// One option of the report program: its names, the name of its value
// (nullptr for a flag) and what --help says of it. The parser and the help
// text are both made from this list.
struct OptionText {
    const char* ShortName;
    const char* LongName;
    const char* ValueName;
    const char* Help;
};

constexpr OptionText OptionTexts[] = {
    {"t", "tree", "ZIEL", "den Baum von ZIEL und seine Zahlen ausgeben; ZIEL ist ein Laufwerk (etwa C:), "
                          "ein Verzeichnis oder ein gespeicherter Scan (\"-\": von der Standardeingabe)"},
    {"d", "depth", "N", "Breite der Baumzeichnung, 1 bis 100 (Vorgabe 5)"},
    {"f", "figures", nullptr, "nur die Zahlen, ohne die Baumzeilen"},
    {"s", "select", "PFAD", "die Zahlen des Zweigs PFAD unterhalb von ZIEL"},
    {"e", "export", "DATEI", "den Baum im JSON-Exportformat von ncdu in DATEI schreiben (\"-\": auf die "
                             "Standardausgabe); ncdu -f und gdu -f lesen ihn"},
    {"x", "one-file-system", nullptr, "nur das Dateisystem von ZIEL einlesen; das tut volmar-report ohnehin "
                                      "immer"},
    {"c", "compare", "ALT [NEU]", "die Zweige, deren Bytes sich von ALT bis NEU am meisten geändert haben; "
                                  "ALT und NEU sind gespeicherte Scans, Verzeichnisse oder Laufwerke, ohne NEU "
                                  "ist es die Wurzel von ALT in ihrem heutigen Stand"},
    {"n", "top", "N", "so viele Zweige vergleichen (Vorgabe 20)"},
    {"m", "treemap", "DATEI", "das Flächenbild von ZIEL (Laufwerk, Verzeichnis oder gespeicherter Scan) als "
                              "eigenständige HTML-Seite in DATEI schreiben, endet DATEI auf .svg, als "
                              "SVG-Bild; mit --compare ALT gefärbt nach dem, was seit ALT gewachsen ist"},
    {"h", "help", nullptr, "diese Hilfe anzeigen"},
    {"v", "version", nullptr, "die Version anzeigen"},
};

enum OptionIndex { TreeOption, DepthOption, FiguresOption, SelectOption, ExportOption, OneFileSystemOption,
                   CompareOption, TopOption, TreemapOption, HelpOption, VersionOption };

[[nodiscard]] QCommandLineOption MakeOption(const OptionText& text)
{
    const QStringList names{QString::fromLatin1(text.ShortName), QString::fromLatin1(text.LongName)};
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
    QStringList names;
    for (const OptionText& text : OptionTexts)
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

// The call with --tree, after the parser accepted the arguments.
[[nodiscard]] ReportCall TreeCall(const QCommandLineParser& parser, const ReportOptions& o)
{
    ReportCall call;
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
        call.Action = ReportAction::Tree;
        return call;
    }
    // The export is the whole output; the options of the printed tree have
    // no place in it.
    if (parser.isSet(o[DepthOption]) || parser.isSet(o[FiguresOption]) || parser.isSet(o[SelectOption]))
        return Invalid("--export lässt sich nicht mit --depth, --figures oder --select verbinden");
    call.ExportFile = ToBytes(parser.value(o[ExportOption]));
    if (call.ExportFile.empty())
        return Invalid("--export braucht einen Dateinamen (\"-\" für die Standardausgabe)");
    call.Action = ReportAction::Export;
    return call;
}

// The call with --compare: the older state, at most one newer one.
[[nodiscard]] ReportCall CompareCall(const QCommandLineParser& parser, const ReportOptions& o)
{
    ReportCall call;
    if (parser.isSet(o[TreeOption]) || parser.isSet(o[ExportOption]) || parser.isSet(o[DepthOption])
        || parser.isSet(o[FiguresOption]) || parser.isSet(o[SelectOption]))
        return Invalid("--compare lässt sich nicht mit --tree, --export, --depth, --figures oder --select verbinden");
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
    call.Action = ReportAction::Compare;
    return call;
}

// The call with --treemap: the file, one target, at most one older state.
[[nodiscard]] ReportCall TreemapCall(const QCommandLineParser& parser, const ReportOptions& o)
{
    ReportCall call;
    if (parser.isSet(o[TreeOption]) || parser.isSet(o[ExportOption]) || parser.isSet(o[DepthOption])
        || parser.isSet(o[FiguresOption]) || parser.isSet(o[SelectOption]) || parser.isSet(o[TopOption]))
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
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addOptions(o.All);

    QStringList arguments;
    for (const std::string& arg : args)
        arguments << FromBytes(arg);
    // The parser takes the first element for the program's name.
    if (!parser.parse(QStringList{QStringLiteral("volmar-report")} + arguments))
        return Invalid(ParseFailure(parser, arguments, FlagNames()));

    ReportCall call;
    if (parser.isSet(o[HelpOption]) || parser.isSet(o[VersionOption])) {
        call.Action = parser.isSet(o[HelpOption]) ? ReportAction::Help : ReportAction::Version;
        return call;
    }
    if (parser.isSet(o[TreemapOption]))
        return TreemapCall(parser, o);
    if (parser.isSet(o[CompareOption]))
        return CompareCall(parser, o);
    if (parser.isSet(o[TopOption]))
        return Invalid("--top gilt nur zusammen mit --compare");
    if (!parser.positionalArguments().isEmpty())
        return Invalid("unerwartetes Argument " + QuotedName(ToBytes(parser.positionalArguments().front()))
                       + " (das Ziel folgt auf --tree)");
    if (parser.isSet(o[TreeOption]))
        return TreeCall(parser, o);
    if (parser.isSet(o[DepthOption]) || parser.isSet(o[FiguresOption]) || parser.isSet(o[SelectOption])
        || parser.isSet(o[ExportOption]))
        return Invalid("kein Ziel angegeben: --depth, --figures, --select und --export gelten nur "
                       "zusammen mit --tree ZIEL");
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
        "Aufruf: volmar-report [OPTION...]\n"
        "\n"
        "Ohne Optionen gibt volmar-report die drei Laufwerkstabellen aus und danach,\n"
        "wo jedes Laufwerk eingehängt ist.\n"
        "\n";
    for (const OptionText& option : OptionTexts) {
        std::string names = std::string("  -") + option.ShortName + ", --" + option.LongName;
        if (option.ValueName)
            names += std::string(" ") + option.ValueName;
        names += names.size() + 2 <= TextColumn ? std::string(TextColumn - names.size(), ' ')
                                                : "\n" + std::string(TextColumn, ' ');
        text += names + FillLines(option.Help, TextColumn, LineWidth) + "\n";
    }
    text += "\n"
            "Die Optionen stehen in beliebiger Reihenfolge, ihre Werte als \"--depth 3\",\n"
            "\"--depth=3\" oder \"-d 3\".\n"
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
