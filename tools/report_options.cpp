/*
 * Turns the command line arguments into a ReportCall that says what to do, or why the call is
 * refused. ParseReportCall lets Qt's parser split the arguments, then settles help and version,
 * stray arguments, a tree call and the plain drive tables, in that order. The first rule that
 * fails decides the message. Nothing is printed and no target is opened here; the caller acts on
 * the result.
 */
#include "tools/report_options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <charconv>

namespace volmar {

// The depth range is written out here and again in the message of TreeCall, while ParseDepth
// checks MinTreeDepth and MaxTreeDepth; change them together.
const char* const ReportHelpText =
    "Aufruf: volmar-report [OPTION...]\n"
    "\n"
    "Ohne Optionen gibt volmar-report die drei Laufwerkstabellen aus.\n"
    "\n"
    "  -t, --tree ZIEL      den Baum von ZIEL und seine Zahlen ausgeben; ZIEL ist\n"
    "                       ein Laufwerk (etwa C:) oder ein Verzeichnis\n"
    "  -d, --depth N        Breite der Baumzeichnung, 1 bis 100 (Vorgabe 5)\n"
    "  -f, --figures        nur die Zahlen, ohne die Baumzeilen\n"
    "  -s, --select PFAD    die Zahlen des Zweigs PFAD unterhalb von ZIEL\n"
    "  -e, --export DATEI   den Baum im JSON-Exportformat von ncdu in DATEI\n"
    "                       schreiben (\"-\": auf die Standardausgabe); ncdu -f\n"
    "                       und gdu -f lesen ihn\n"
    "  -h, --help           diese Hilfe anzeigen\n"
    "  -v, --version        die Version anzeigen\n"
    "\n"
    "Die Optionen stehen in beliebiger Reihenfolge, ihre Werte als \"--depth 3\",\n"
    "\"--depth=3\" oder \"-d 3\".\n"
    "\n"
    "Rückgabewerte: 0 erledigt, 1 Export nicht vollständig geschrieben oder ein\n"
    "Verzeichnis nicht ganz lesbar (auf der Fehlerausgabe genannt), 2 falscher\n"
    "Aufruf oder Ziel nicht lesbar.\n";

const char* const ReportVersionText = "volmar-report 1.00\n";

namespace {

// Arguments travel through the parser as Latin-1, one character per byte,
// so that every byte of a path comes back unchanged.
[[nodiscard]] QString FromBytes(const std::string& bytes)
{
    // A UTF-8 "ü", the bytes C3 BC, becomes two characters here, and ToBytes turns them back into
    // the same two bytes.
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

[[nodiscard]] std::string ToBytes(const QString& text)
{
    return text.toLatin1().toStdString();
}

// The parser reports names without their dashes: "x" becomes "-x", "foo" becomes "--foo".
[[nodiscard]] std::string OptionSpelling(const QString& name)
{
    return (name.size() == 1 ? "-" : "--") + ToBytes(name);
}

// Starts from a fresh ReportCall, so nothing that was already filled in before the error reaches
// the caller.
[[nodiscard]] ReportCall Invalid(std::string error)
{
    ReportCall call;
    call.action = ReportAction::Invalid;
    call.error = std::move(error);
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
        // With "--figures=1" the equals sign is at 9, the name between is "figures", and the
        // message names "--figures". Requiring a position above 2 rules out an empty name and an
        // argument without an equals sign.
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        if (argument.startsWith(QLatin1String("--")) && equals > 2
            && flagNames.contains(argument.mid(2, equals - 2)))
            return ToBytes(argument.left(equals)) + " nimmt keinen Wert an";
    }
    // An option that needs a value takes the next argument whatever it looks like, so a value can
    // only be missing when the option comes last.
    if (!arguments.isEmpty() && arguments.back().startsWith(QLatin1Char('-')))
        return ToBytes(arguments.back()) + " braucht einen Wert";
    return "ungültiger Aufruf";
}

bool ParseDepth(const std::string& value, int& depth)
{
    // The end check refuses trailing characters such as "3x"; signs like "+3" and numbers too big
    // for an int fail in from_chars. A number outside the range is still written to depth, so the
    // caller must drop it when this returns false.
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), depth);
    return ec == std::errc{} && end == value.data() + value.size() && depth >= MinTreeDepth
           && depth <= MaxTreeDepth;
}

// The options of the report program.
struct ReportOptions {
    // An option with a value name (ZIEL, N, PFAD, DATEI) demands a value; one without is a flag.
    // The long names of the flags are listed again in ParseReportCall for ParseFailure, so a new
    // flag belongs in both places.
    QCommandLineOption tree{{"t", "tree"}, QString(), "ZIEL"};
    QCommandLineOption depth{{"d", "depth"}, QString(), "N"};
    QCommandLineOption figures{{"f", "figures"}, QString()};
    QCommandLineOption select{{"s", "select"}, QString(), "PFAD"};
    QCommandLineOption exportTo{{"e", "export"}, QString(), "DATEI"};
    QCommandLineOption help{{"h", "help"}, QString()};
    QCommandLineOption version{{"v", "version"}, QString()};
};

// The call with --tree, after the parser accepted the arguments.
[[nodiscard]] ReportCall TreeCall(const QCommandLineParser& parser, const ReportOptions& o)
{
    ReportCall call;
    // Only the target is refused when repeated; for the other options value() gives the last one,
    // so "-d 3 -d 7" means 7.
    if (parser.values(o.tree).size() > 1)
        return Invalid("nur ein Ziel ist erlaubt");
    call.tree.target = ToBytes(parser.value(o.tree));
    // An empty target gets this far through "--tree=" or an empty argument.
    if (call.tree.target.empty())
        return Invalid("kein Ziel angegeben");
    if (parser.isSet(o.depth) && !ParseDepth(ToBytes(parser.value(o.depth)), call.tree.depth))
        return Invalid("--depth erwartet eine Zahl von 1 bis 100, nicht " + QuotedName(ToBytes(parser.value(o.depth))));
    call.tree.figuresOnly = parser.isSet(o.figures);
    if (parser.isSet(o.select))
        call.tree.select = ToBytes(parser.value(o.select));
    if (!parser.isSet(o.exportTo)) {
        call.action = ReportAction::Tree;
        return call;
    }
    // The export is the whole output; the options of the printed tree have
    // no place in it.
    if (parser.isSet(o.depth) || parser.isSet(o.figures) || parser.isSet(o.select))
        return Invalid("--export lässt sich nicht mit --depth, --figures oder --select verbinden");
    call.exportFile = ToBytes(parser.value(o.exportTo));
    if (call.exportFile.empty())
        return Invalid("--export braucht einen Dateinamen (\"-\" für die Standardausgabe)");
    call.action = ReportAction::Export;
    return call;
}

}  // namespace

ReportCall ParseReportCall(const std::vector<std::string>& args)
{
    const ReportOptions o;
    QCommandLineParser parser;
    // Short flags can be joined and a value may follow its letter directly: "-fd3" is the same as
    // "-f -d 3".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addOptions({o.tree, o.depth, o.figures, o.select, o.exportTo, o.help, o.version});

    QStringList arguments;
    for (const std::string& arg : args)
        arguments << FromBytes(arg);
    // The parser takes the first element for the program's name.
    if (!parser.parse(QStringList{QStringLiteral("volmar-report")} + arguments))
        return Invalid(ParseFailure(parser, arguments, {"figures", "help", "version"}));

    ReportCall call;
    // Checked before the rules on targets and combinations, so "--export x --help" still shows the
    // help. Help wins over version when both are given. An option the parser does not know has
    // already ended the call.
    if (parser.isSet(o.help) || parser.isSet(o.version)) {
        call.action = parser.isSet(o.help) ? ReportAction::Help : ReportAction::Version;
        return call;
    }
    if (!parser.positionalArguments().isEmpty())
        return Invalid("unerwartetes Argument " + QuotedName(ToBytes(parser.positionalArguments().front()))
                       + " (das Ziel folgt auf --tree)");
    if (parser.isSet(o.tree))
        return TreeCall(parser, o);
    // These options would have no effect on the drive tables, so they are refused instead of being
    // dropped silently.
    if (parser.isSet(o.depth) || parser.isSet(o.figures) || parser.isSet(o.select) || parser.isSet(o.exportTo))
        return Invalid("kein Ziel angegeben: --depth, --figures, --select und --export gelten nur "
                       "zusammen mit --tree ZIEL");
    call.action = ReportAction::DriveTables;
    return call;
}

}  // namespace volmar
