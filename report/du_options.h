// The options of the du-like listing on the command line of volmar-report,
// with the letters du, ncdu and gdu users know, and what the report
// program's own letters of before now say: a letter that used to mean
// something else is refused with one German line naming its new spelling,
// never taken silently in its new sense.
#pragma once

#include <span>
#include <string>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>

#include "report/du_listing.h"

namespace volmar {

// One option as --help names it: its letter (nullptr: none), its long name,
// the name of its value (nullptr for a flag) and what --help says of it.
struct ReportOptionText {
    const char* ShortName;
    const char* LongName;
    const char* ValueName;
    const char* Help;
};

// The options of the listing, in the order --help shows them.
[[nodiscard]] std::span<const ReportOptionText> ListingOptionTexts();

// The parser's options of the listing, and the retired letters, which the
// parser takes so that their use can be answered in German.
[[nodiscard]] QList<QCommandLineOption> ListingCommandLineOptions();

// What the call is besides the listing options.
enum class CallKind { Listing, Export, Tree, Compare, NoTarget };

// The one German line for a letter used in its sense of before in a call of
// `kind` (`targetGiven`: a target was named without --tree), or "" when
// there is none. `tailOption`: the argument the parser found without the
// value it needs ("" when the parse succeeded).
[[nodiscard]] std::string OldLetterLine(const QCommandLineParser& parser, CallKind kind, bool targetGiven,
                                        const QString& tailOption = QString());

// Whether any option of the listing is set.
[[nodiscard]] bool AnyListingOption(const QCommandLineParser& parser);

// The long spelling of the first listing option set, for the refusals.
[[nodiscard]] std::string FirstListingOption(const QCommandLineParser& parser);

// Reads the listing's options into `options` (its target set already);
// "" or a German one-line reason.
[[nodiscard]] std::string ReadListingOptions(const QCommandLineParser& parser, DuListingOptions& options);

// The table "Für Nutzer von du, ncdu und gdu" of --help and of the manual
// page: letter, long form, the programs that know it so, and the option of
// this program the letter stood for before.
struct PeerLetter {
    const char* Letter;
    const char* LongForm;
    const char* Peers;
    const char* Before;
};
[[nodiscard]] std::span<const PeerLetter> PeerLetters();

// The table as --help prints it: a heading and one line a letter.
[[nodiscard]] std::string PeerLettersHelp();

}  // namespace volmar
