/*
 * Turns an OrderValue into the text of the printed order form and supplies the messages around
 * printing. ComposeOrderSheet puts the addresses at fixed rows of an OrderSheet, then lets the
 * ordered lines, totals and optional details run downwards with a row counter handed from step to
 * step. The rows used are copied out as UTF-8, and the feedback section follows as free lines
 * without grid positions. Composing checks nothing itself: CheckOrder is a separate step meant to
 * come first, with CheckMessage and CheckPage translating its result. Apart from OrderSheet, which
 * holds the grid, the functions keep no state between calls.
 */
#include "order/order_sheet.h"

#include <initializer_list>
#include <optional>

#include "base/utf8.h"
#include "drives/format.h"

namespace volmar {

namespace {

// Rows are held as UTF-32, so one element is one code point and an index is a column; in UTF-8 an
// umlaut would take two bytes and shift everything to its right.
constexpr char32_t Blank = U' ';

std::u32string BlankRow()
{
    // Parentheses are needed: with braces this would be a string of two characters, code 100 and a
    // blank, instead of 100 blanks.
    return std::u32string(OrderSheet::Columns, Blank);
}

// The printed text of an optional detail: `fixed[item]` for the fixed
// items, or `prefix` followed by the edit's text for the "other" item at
// index fixed.size() (a group without "other" item passes no prefix).
// Nothing for a group without selection.
std::optional<std::string> ChoiceText(int item, std::initializer_list<std::string_view> fixed,
                                      const char* prefix = nullptr, const std::string& edit = {})
{
    if (item < 0)
        return std::nullopt;
    const auto index = static_cast<std::size_t>(item);
    // With the five fixed texts of PCTyp, item 2 gives "Rechnertyp: 80386". Item 5 equals
    // fixed.size(), so with the edit text "80186" the result is "Rechnertyp: 80186"; an empty edit
    // still prints the bare prefix.
    if (index < fixed.size())
        return std::string(fixed.begin()[index]);
    if (index == fixed.size() && prefix)
        return prefix + edit;
    // An index beyond the known items prints nothing instead of reading past the list.
    return std::nullopt;
}

// The optional details in their printed order, one text per detail that
// has a selection.
std::vector<std::string> DetailTexts(const OptionalDetails& d)
{
    // Six groups and four check boxes give at most ten texts. Each one takes a row of the sheet,
    // so details that were not given leave no gaps.
    std::vector<std::string> texts;
    auto add = [&texts](const std::optional<std::string>& text) {
        if (text)
            texts.push_back(*text);
    };
    add(ChoiceText(d.PCTyp,
                   {"Rechnertyp: 8086/8088/NEC V20", "Rechnertyp: 80286", "Rechnertyp: 80386",
                    "Rechnertyp: 80486", "Rechnertyp: Pentium (tm)"},
                   "Rechnertyp: ", d.PCTypEdit));
    add(ChoiceText(d.System,
                   {"System: MS-Dos / PC-Dos", "System: DR Dos / Novell-Dos", "System: OS/2 (Warp)",
                    "System: Windows \u00B495 / \u00B496", "System: Windows NT"},
                   "System: ", d.SystemEdit));
    if (d.Drives3)
        texts.emplace_back("Laufwerk: 3\u00BD\"");
    if (d.Drives5)
        texts.emplace_back("Laufwerk: 5\u00BC\"");
    if (d.DrivesCDROM)
        texts.emplace_back("CD-ROM vorhanden");
    // Depends on the check box alone: text left in the edit of an unchecked box is not printed,
    // and a checked box with an empty edit prints only the label.
    if (d.Driveselse)
        texts.push_back("Weiteres Laufwerk: " + d.DriveselseEdit);
    add(ChoiceText(d.Videocard,
                   {"Videokarte: Hercules", "Videokarte: EGA", "Videokarte: VGA", "Videokarte: SVGA",
                    "Videokarte: 8514/A"},
                   "Videokarte: ", d.VideocardEdit));
    // Video memory has no "other" edit: all six items are fixed texts.
    add(ChoiceText(d.VideoMem,
                   {"Videospeicher: keine Ahnung", "Videospeicher: 256 kB", "Videospeicher: 512 kB",
                    "Videospeicher: 1 MB", "Videospeicher: 2 MB", "Videospeicher: \u00FCber 2 MB"}));
    add(ChoiceText(d.VideoRes,
                   {"Aufl\u00F6sung: 640 x 480 Pixel", "Aufl\u00F6sung: 800 x 600 Pixel",
                    "Aufl\u00F6sung: 1024 x 768 Pixel"},
                   "Aufl\u00F6sung: ", d.VideoResEdit));
    add(ChoiceText(d.VideoColors,
                   {"Farbtiefe: 16 Farben", "Farbtiefe: 256 Farben", "Farbtiefe: 32.000 Farben",
                    "Farbtiefe: 65.000 Farben", "Farbtiefe: TrueColor"},
                   "Farbtiefe: ", d.VideoColorsEdit));
    return texts;
}

std::string PaymentLine(int zahlungsArt)
{
    switch (zahlungsArt) {
    case 0:
        return "Zahlungsart: Verrechnungsscheck liegt bei";
    case 1:
        return "Zahlungsart: per Nachnahme (zzgl. Nachnahmegeb\u00FChr!)";
    case 2:
        return "Zahlungsart: Bargeld liegt bei";
    default:
        // PutText ignores an empty text, so an unknown payment item leaves its row blank while the
        // row is still counted.
        return {};
    }
}

// The feedback lines are not placed in the grid and have to carry their indentation themselves.
// The parentheses matter here too: braces would make two-character strings.
const std::string Indent12(12, ' ');
const std::string Indent14(14, ' ');

// An empty memo still yields its heading and the closing blank line, so the section keeps its
// shape.
void AddMemo(std::vector<std::string>& lines, const char* heading, const std::vector<std::string>& memo)
{
    lines.push_back(Indent12 + heading);
    for (const std::string& line : memo)
        lines.push_back(Indent14 + line);
    lines.emplace_back(" ");
}

}  // namespace

OrderSheet::OrderSheet()
{
    Clear();
}

void OrderSheet::Clear()
{
    // assign replaces the whole vector, which drops both the contents and any rows added beyond
    // the first 60.
    m_rows.assign(Rows, BlankRow());
}

void OrderSheet::PutText(int row, int column, std::string_view text)
{
    // Rejecting values below 1 first keeps the subtractions further down from going negative and
    // wrapping round in the cast to size_t.
    if (row < 1 || column < 1 || text.empty())
        return;
    // A byte that is not UTF-8 becomes one U+FFFD, so every column stays one
    // character wide.
    const std::u32string characters = DecodeUtf8(text);
    const auto r = static_cast<std::size_t>(row - 1);
    // Row 62 on a fresh sheet gives r = 61, so two blank rows are appended. The reference to the
    // row is taken only afterwards, because push_back may move the rows in memory.
    while (m_rows.size() <= r)
        m_rows.push_back(BlankRow());
    std::u32string& target = m_rows[r];
    const auto start = static_cast<std::size_t>(column - 1);
    // 20 characters at column 90 start at index 89 and need 109 places, so the row grows from 100
    // to 109. The padding must come before replace, which throws when the start lies beyond the
    // end of the string.
    if (target.size() < start + characters.size())
        target.resize(start + characters.size(), Blank);
    // Replaces as many characters as it inserts, so whatever stands further right keeps its
    // column.
    target.replace(start, characters.size(), characters);
}

std::string OrderSheet::Row(int row) const
{
    if (row < 1 || static_cast<std::size_t>(row) > m_rows.size())
        return EncodeUtf8(BlankRow());
    return EncodeUtf8(m_rows[static_cast<std::size_t>(row - 1)]);
}

int OrderSheet::RowCount() const
{
    return static_cast<int>(m_rows.size());
}

const std::vector<std::string>& VendorAddress()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const std::vector<std::string> address{
        "Firma",
        "Datentr\u00E4ger-Werkstatt Ostheide",
        "Inh. Max Mustermann",
        "Musterweg 12",
        "D-99999 Musterstadt",
        "BRD",
    };
    return address;
}

namespace {

// The vendor's address from row 8, the sender block in rows 20 to 30 and
// the heading in row 35.
void PutAddresses(OrderSheet& sheet, const SenderAddress& s)
{
    const auto& vendor = VendorAddress();
    // Six entries fill rows 8 to 13. "ABSENDER" stands in row 20, so the list can grow to twelve
    // entries before the two collide.
    for (std::size_t i = 0; i < vendor.size(); ++i)
        sheet.PutText(8 + static_cast<int>(i), VendorColumn, vendor[i]);
    sheet.PutText(20, VendorColumn, "ABSENDER");
    sheet.PutText(21, SenderColumn, "KDN-Nr: " + s.KDNNummer);
    // Without a company row 22 stays blank; the rows below do not move up, since every sender item
    // has a fixed row.
    if (!s.Firma.empty())
        sheet.PutText(22, SenderColumn, "Firma " + s.Firma);
    sheet.PutText(23, SenderColumn, s.Name);
    sheet.PutText(24, SenderColumn, s.Strasse);
    sheet.PutText(25, SenderColumn, s.Ort);
    sheet.PutText(26, SenderColumn, s.Land);
    sheet.PutText(27, SenderColumn, "Tel: " + s.Tel);
    sheet.PutText(28, SenderColumn, "Fax: " + s.Fax);
    sheet.PutText(29, SenderColumn, "DF\u00DCNetz: " + s.DFUENet);
    sheet.PutText(30, SenderColumn, "DF\u00DCAdr:  " + s.DFUEAdr);
    sheet.PutText(35, VendorColumn, "VERBINDLICHE BESTELLUNG VON SOFTWARE");
}

// The ordered lines below the heading in row 35, the rules, the
// totals and the payment line. Returns the last row written.
int PutOrderedLines(OrderSheet& sheet, const OrderValue& order)
{
    // The ordered lines follow the heading in catalogue order, whatever
    // order they were typed in.
    int row = 35;
    // Catalogue and order.Lines are parallel: index i must mean the same article in both.
    const auto& catalogue = Catalogue();
    for (std::size_t i = 0; i < CatalogueLineCount; ++i) {
        const OrderLineEntry& line = order.Lines[i];
        // The row advances only past this test, so lines without a quantity leave no gap: if only
        // the second and fifth are ordered, they stand in rows 36 and 37.
        if (LineSumText(line.Quantity, catalogue[i].UnitPrice).empty())
            continue;
        ++row;
        // The three texts share a row and later ones overwrite earlier ones, so their order
        // matters. From column 14 there is room for 46 characters before the price at column 60; a
        // longer description is overwritten from there on. The tabs around the price each count as
        // one character in the grid.
        sheet.PutText(row, SenderColumn, line.Quantity + " x " + line.Description);
        sheet.PutText(row, UnitPriceColumn, "\t \u00E0 " + line.UnitPrice + "\t");
        sheet.PutText(row, LineSumColumn, line.LineSum);
    }

    const std::string rule = RepeatChar('=', 57);
    const std::int64_t total = OrderTotal(QuantitiesOf(order), order.Versandkostenanteil);
    // Incrementing before each call keeps `row` at the last row used, which is what the caller
    // receives.
    sheet.PutText(++row, SenderColumn, rule);
    sheet.PutText(++row, SenderColumn,
                  ShippingShare(order.Versandkostenanteil) == 6
                      ? "zzgl. Versandkostenanteil:  6,- DM"
                      : "zzgl. Versandkostenanteil: 12,- DM");
    sheet.PutText(++row, SenderColumn, "SUMME/ENDPREIS: " + FormatThousands(total) + ",- DM");
    sheet.PutText(++row, SenderColumn, rule);
    sheet.PutText(++row, SenderColumn, PaymentLine(order.ZahlungsArt));
    return row;
}

// The feedback section, written after the grid.
std::vector<std::string> FeedbackSection(const OrderValue& order)
{
    std::vector<std::string> lines;
    lines.push_back(Indent12 + "MECKERECKE");
    AddMemo(lines, "Das finde ich gut:", order.MemoMeckerGOOD);
    AddMemo(lines, "Das gef\u00E4llt mir gar nicht:", order.MemoMeckerBAD);
    AddMemo(lines, "...und das k\u00F6nnte ich gut gebrauchen:", order.MemoMeckerIDEE);
    for (int i = 0; i < 3; ++i)
        lines.emplace_back(" ");
    // The date comes ready formatted with the order; the tabs and the 36 underscores make the
    // signature field on the same line.
    lines.push_back(Indent12 + "Datum: " + order.Date + "\t\t" + "Unterschrift: " + RepeatChar('_', 36));
    lines.emplace_back("ID: VolmW");
    return lines;
}

}  // namespace

ComposedOrderSheet ComposeOrderSheet(const OrderValue& order)
{
    OrderSheet sheet;
    PutAddresses(sheet, order.Sender);
    int row = PutOrderedLines(sheet, order);

    row += 2;
    sheet.PutText(row, VendorColumn, "FREIWILLIGE ANGABEN");
    for (const std::string& text : DetailTexts(order.Details))
        sheet.PutText(++row, SenderColumn, text);
    // Two blank rows close the grid.
    row += 2;

    ComposedOrderSheet composed;
    composed.GridRows.reserve(static_cast<std::size_t>(row));
    // Copies up to `row`, not RowCount(), so the unused rest of the 60 rows is not printed. On a
    // long order the closing rows may lie beyond the grid; Row returns blanks for them.
    for (int r = 1; r <= row; ++r)
        composed.GridRows.push_back(sheet.Row(r));
    composed.FeedbackLines = FeedbackSection(order);
    return composed;
}

OrderCheck CheckOrder(const OrderValue& order)
{
    // The end price as last shown decides; it is not recomputed here.
    if (order.EndSumme.empty())
        return OrderCheck::NoOrder;
    // The checks run one after another and only the first failure is reported, so a user with
    // several empty fields learns of them one print attempt at a time.
    if (order.Sender.Name.empty())
        return OrderCheck::NoName;
    if (order.Sender.Strasse.empty())
        return OrderCheck::NoStreet;
    if (order.Sender.Ort.empty())
        return OrderCheck::NoTown;
    return OrderCheck::Ready;
}

std::string CheckMessage(OrderCheck check)
{
    // There is no default branch, so compilers that check enum switches can warn when a new
    // OrderCheck value has no message. Ready falls out to the empty string.
    switch (check) {
    case OrderCheck::NoOrder:
        return "  Sie haben noch keine Bestellung vorgenommen!\n\r"
               "Erst dann kann ein Bestellschein gedruckt werden!";
    case OrderCheck::NoName:
        return "Ihr Name fehlt auf der Notebookseite ADRESSE !\n\r";
    case OrderCheck::NoStreet:
        return "Ihre Stra\u00DFenangabe fehlt auf der Notebookseite ADRESSE !\n\r";
    case OrderCheck::NoTown:
        return "Ihre Ortsangabe fehlt auf der Notebookseite ADRESSE !\n\r";
    case OrderCheck::Ready:
        break;
    }
    return {};
}

int CheckPage(OrderCheck check)
{
    // Ready also yields 1, so the result means something only after a failed check.
    return check == OrderCheck::NoOrder ? 0 : 1;
}

std::string ReminderText(int zahlungsArt)
{
    // Uses the same payment numbering as PaymentLine; a new payment item needs a case in both.
    switch (zahlungsArt) {
    case 0:
        return "Nicht vergessen den Verrechnungsscheck beizulegen\n\r"
               "und den Bestellschein zu unterschreiben!";
    case 1:
        return "Bitte vergessen Sie nicht, den Bestellschein zu unterschreiben!";
    case 2:
        return "Nicht vergessen das Bargeld beizulegen\n\r"
               "und den Bestellschein zu unterschreiben!";
    default:
        return {};
    }
}

}  // namespace volmar
