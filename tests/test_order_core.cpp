// The order calculation and the composition of the order sheet: an order
// value in, the sheet's rows and lines out, checked row by row and column by
// column.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTest>

#include <string>
#include <vector>

#include "order/order_calc.h"
#include "order/order_sheet.h"
#include "order/order_value.h"
#include "platform/qt_text.h"
#include "tests/test_main.h"
#include "tests/test_support.h"

using volmar::OrderCheck;
using volmar::OrderValue;
using volmar::ToQString;
using volmar::ToUtf8;

using Placements = QList<QPair<int, QString>>;
Q_DECLARE_METATYPE(Placements)
Q_DECLARE_METATYPE(volmar::OrderCheck)

namespace {

// A grid row as the sheet must hold it: 100 blanks with the texts placed at
// their columns (from 1), widened where a text runs past column 100.
QString ExpectedRow(const Placements& placements)
{
    QString row(100, QLatin1Char(' '));
    for (const auto& [column, text] : placements) {
        const qsizetype start = column - 1;
        if (row.size() < start + text.size())
            row.resize(start + text.size(), QLatin1Char(' '));
        row.replace(start, text.size(), text);
    }
    return row;
}

// Writes the line sums and the end price as the order form computes them.
void Recalculate(OrderValue& order)
{
    const auto& catalogue = volmar::Catalogue();
    for (std::size_t i = 0; i < volmar::CatalogueLineCount; ++i)
        order.Lines[i].LineSum = volmar::LineSumText(order.Lines[i].Quantity, catalogue[i].UnitPrice);
    order.EndSumme = volmar::EndSummeCaption(
        volmar::OrderTotal(volmar::QuantitiesOf(order), order.Versandkostenanteil));
}

std::size_t LineIndex(const char* stem)
{
    const auto& catalogue = volmar::Catalogue();
    for (std::size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].Stem == stem)
            return i;
    qFatal("unknown catalogue stem %s", stem);
}

// An order form with quantities typed into the named lines, the sender's
// name, street and town filled in and nothing else.
OrderValue Order(std::initializer_list<std::pair<const char*, const char*>> quantities)
{
    OrderValue order = volmar::InitialOrderValue();
    for (const auto& [stem, quantity] : quantities)
        order.Lines[LineIndex(stem)].Quantity = quantity;
    order.Sender.Name = "Hanna Beispiel";
    order.Sender.Strasse = "Lindenallee 5";
    order.Sender.Ort = "12345 Ahornfeld";
    order.Date = "01.02.24";
    Recalculate(order);
    return order;
}

OrderValue OrderByName(const QString& name)
{
    if (name == QLatin1String("minimal"))
        return Order({{"NORDIXPriv", "2  "}});
    if (name == QLatin1String("three lines")) {
        // Typed in another order than the catalogue's; a "0" still prints.
        OrderValue order = Order({{"LUMICO", " 1 "}, {"TAVEROGew", "0  "}, {"NORDIXPriv", "2  "}});
        order.Sender.Firma = "Beispiel & Co";
        order.Sender.KDNNummer = "4711";
        order.Sender.Tel = "0123 45678";
        order.Sender.DFUEAdr = "2:240/1";
        return order;
    }
    if (name == QLatin1String("1234 DM, Nachnahme")) {
        // 2 x 59 + 37 x 30 + 6 = 1234.
        OrderValue order = Order({{"FERNICPriv", "2  "}, {"TAVEROPriv", "37 "}});
        order.ZahlungsArt = 1;
        return order;
    }
    if (name == QLatin1String("Bargeld, nicht EG")) {
        OrderValue order = Order({{"LUMWAGew", "999"}});
        order.ZahlungsArt = 2;
        order.Versandkostenanteil = 1;
        Recalculate(order);
        return order;
    }
    qFatal("unknown order %s", qPrintable(name));
}

void AddRow(const char* order, int row, const Placements& placements)
{
    QTest::addRow("%s, row %d", order, row) << QString::fromLatin1(order) << row << placements;
}

// The empty rows of `order` between `first` and `last`.
void AddBlankRows(const char* order, int first, int last)
{
    for (int row = first; row <= last; ++row)
        AddRow(order, row, {});
}

void AddVendorAndHeading(const char* order)
{
    AddBlankRows(order, 1, 7);
    const auto& vendor = volmar::VendorAddress();
    QCOMPARE(vendor.size(), std::size_t(6));
    QCOMPARE(vendor.front(), std::string("Firma"));
    QCOMPARE(vendor.back(), std::string("BRD"));
    QVERIFY(vendor[4].rfind("D-", 0) == 0);
    for (int i = 0; i < 6; ++i)
        AddRow(order, 8 + i, {{12, ToQString(vendor[std::size_t(i)])}});
    AddBlankRows(order, 14, 19);
    AddRow(order, 20, {{12, "ABSENDER"}});
    AddBlankRows(order, 31, 34);
    AddRow(order, 35, {{12, "VERBINDLICHE BESTELLUNG VON SOFTWARE"}});
}

const QString Rule(57, QLatin1Char('='));

}  // namespace

class TestOrderCore : public QObject {
    Q_OBJECT
private slots:
    void catalogue();
    void quantityOf_data();
    void quantityOf();
    void lineSumText_data();
    void lineSumText();
    void endPrice_data();
    void endPrice();
    void putText();
    void gridRows_data();
    void gridRows();
    void gridRowCount_data();
    void gridRowCount();
    void optionalDetail_data();
    void optionalDetail();
    void fullOrderGrowsPastSixtyRows();
    void longSenderFieldStaysInItsRow();
    void feedbackSection_data();
    void feedbackSection();
    void checks_data();
    void checks();
    void reminder_data();
    void reminder();
};

void TestOrderCore::catalogue()
{
    const QStringList stems{"NORDIXPriv", "NORDIXGew", "TAVEROPriv", "TAVEROGew", "ZORBIKPriv",
                            "ZORBIKGew", "FERNICPriv", "FERNICGew", "LUMWAPriv", "LUMWAGew",
                            "LUMVOPriv", "LUMVOGew", "LUMICO"};
    const QList<int> prices{34, 68, 30, 50, 34, 68, 59, 89, 70, 140, 70, 140, 34};
    const auto& catalogue = volmar::Catalogue();
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const auto& line = catalogue[i];
        QCOMPARE(ToQString(std::string(line.Stem)), stems[qsizetype(i)]);
        QCOMPARE(line.UnitPrice, prices[qsizetype(i)]);
        QCOMPARE(ToQString(std::string(line.UnitPriceCaption)), QString::number(prices[qsizetype(i)]) + ",- DM");
        QCOMPARE(ToQString(std::string(line.GroupCaption)),
                 i < 8 ? QStringLiteral(" Dos Programme ") : QStringLiteral(" Windows Programme "));
    }
    QCOMPARE(ToQString(std::string(catalogue[1].Description)), QStringLiteral("NORDIX, gewerbliche Nutzung"));
    // The mark after LUMARA is the acute accent, not an apostrophe.
    QCOMPARE(ToQString(std::string(catalogue[9].Description)), QStringLiteral("LUMARA\u00B4 WAVs, gew. Nutzung"));
    QCOMPARE(ToQString(std::string(catalogue[12].Description)), QStringLiteral("LUMARA\u00B4 Icons, priv./gew."));
}

void TestOrderCore::quantityOf_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("quantity");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("blank field") << "   " << 0;
    QTest::newRow("digit then blanks") << "2  " << 2;
    QTest::newRow("blank between digits") << "1 2" << 12;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("largest") << "999" << 999;
    QTest::newRow("sign and letters dropped") << "-a5b" << 5;
    QTest::newRow("too many digits saturate") << "123456789012" << 2147483647;
}

void TestOrderCore::quantityOf()
{
    QFETCH(QString, text);
    QFETCH(int, quantity);
    QCOMPARE(volmar::QuantityOf(ToUtf8(text)), quantity);
}

void TestOrderCore::lineSumText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("price");
    QTest::addColumn<QString>("sum");
    QTest::newRow("blank field") << "   " << 34 << "";
    QTest::newRow("no digit") << "x-" << 34 << "";
    QTest::newRow("zero") << "0  " << 34 << "0,- DM";
    QTest::newRow("two at 34") << "2  " << 34 << "68,- DM";
    QTest::newRow("blank between digits") << "1 2" << 30 << "360,- DM";
    QTest::newRow("leading zeros") << "007" << 30 << "210,- DM";
    QTest::newRow("999 at 140") << "999" << 140 << "139860,- DM";
    // Twenty digits count and the product is exact; the rest is dropped.
    QTest::newRow("twenty digits") << QString(25, QLatin1Char('1')) << 2 << QString(20, QLatin1Char('2')) + ",- DM";
    QTest::newRow("twenty nines") << QString(20, QLatin1Char('9')) << 140 << "13999999999999999999860,- DM";
}

void TestOrderCore::lineSumText()
{
    QFETCH(QString, text);
    QFETCH(int, price);
    QFETCH(QString, sum);
    QCOMPARE(ToQString(volmar::LineSumText(ToUtf8(text), price)), sum);
}

void TestOrderCore::endPrice_data()
{
    QTest::addColumn<QStringList>("quantities");  // thirteen fields
    QTest::addColumn<int>("shipping");
    QTest::addColumn<qlonglong>("total");
    QTest::addColumn<QString>("caption");
    const QStringList blank(13, QStringLiteral("   "));
    QTest::newRow("nothing, EG") << blank << 0 << 6LL << "";
    QTest::newRow("nothing, nicht EG") << blank << 1 << 12LL << "";
    QStringList zero = blank;
    zero[5] = QStringLiteral("0  ");
    QTest::newRow("only a zero") << zero << 1 << 12LL << "";
    QStringList two = blank;
    two[0] = QStringLiteral("2  ");
    QTest::newRow("2 NORDIX private, EG") << two << 0 << 74LL << "74,- DM";
    QTest::newRow("2 NORDIX private, nicht EG") << two << 1 << 80LL << "80,- DM";
    QStringList mixed = blank;
    mixed[6] = QStringLiteral("2  ");
    mixed[2] = QStringLiteral("3 7");
    QTest::newRow("1234, no separator") << mixed << 0 << 1234LL << "1234,- DM";
    const QStringList all(13, QStringLiteral("999"));
    QTest::newRow("999 everywhere, EG") << all << 0 << 885120LL << "885120,- DM";
    QTest::newRow("999 everywhere, nicht EG") << all << 1 << 885126LL << "885126,- DM";
}

void TestOrderCore::endPrice()
{
    QFETCH(QStringList, quantities);
    QFETCH(int, shipping);
    QFETCH(qlonglong, total);
    QFETCH(QString, caption);
    volmar::QuantityTexts texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = ToUtf8(quantities[qsizetype(i)]);
    QCOMPARE(volmar::OrderTotal(texts, shipping), total);
    QCOMPARE(ToQString(volmar::EndSummeCaption(volmar::OrderTotal(texts, shipping))), caption);
}

void TestOrderCore::putText()
{
    volmar::OrderSheet sheet;
    QCOMPARE(sheet.RowCount(), 60);
    QCOMPARE(ToQString(sheet.Row(1)), QString(100, QLatin1Char(' ')));

    sheet.PutText(3, 5, "abcdef");
    sheet.PutText(3, 7, "XY");  // overwrites in place
    sheet.PutText(3, 1, "");    // changes nothing
    QCOMPARE(ToQString(sheet.Row(3)), ExpectedRow({{5, "abXYef"}}));

    // A non-ASCII character takes one column, like every other.
    sheet.PutText(4, 1, "Gr\u00F6\u00DFe");
    sheet.PutText(4, 5, "|");
    QCOMPARE(ToQString(sheet.Row(4)), ExpectedRow({{1, QStringLiteral("Gr\u00F6\u00DF|")}}));

    // Past column 100 the row grows instead of losing the text.
    sheet.PutText(5, 95, "0123456789");
    QCOMPARE(ToQString(sheet.Row(5)), ExpectedRow({{95, "0123456789"}}));
    QCOMPARE(ToQString(sheet.Row(5)).size(), 104);

    // Below row 60 the sheet grows; the rows between are blank.
    sheet.PutText(63, 2, "unten");
    QCOMPARE(sheet.RowCount(), 63);
    QCOMPARE(ToQString(sheet.Row(62)), ExpectedRow({}));
    QCOMPARE(ToQString(sheet.Row(63)), ExpectedRow({{2, "unten"}}));

    sheet.PutText(0, 1, "never");
    sheet.PutText(1, 0, "never");
    QCOMPARE(ToQString(sheet.Row(1)), ExpectedRow({}));

    sheet.Clear();
    QCOMPARE(sheet.RowCount(), 60);
    QCOMPARE(ToQString(sheet.Row(3)), ExpectedRow({}));
}

void TestOrderCore::gridRows_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("row");
    QTest::addColumn<Placements>("placements");

    const char* m = "minimal";
    VOLMAR_CHECK(AddVendorAndHeading(m));
    AddRow(m, 21, {{14, "KDN-Nr: "}});
    AddRow(m, 22, {});  // no firm: the row stays blank
    AddRow(m, 23, {{14, "Hanna Beispiel"}});
    AddRow(m, 24, {{14, "Lindenallee 5"}});
    AddRow(m, 25, {{14, "12345 Ahornfeld"}});
    AddRow(m, 26, {{14, "Deutschland"}});
    AddRow(m, 27, {{14, "Tel: "}});
    AddRow(m, 28, {{14, "Fax: "}});
    AddRow(m, 29, {{14, QStringLiteral("DF\u00DCNetz: ")}});
    AddRow(m, 30, {{14, QStringLiteral("DF\u00DCAdr:  ")}});
    AddRow(m, 36, {{14, "2   x NORDIX, private Nutzung"}, {60, QStringLiteral("\t \u00E0 34,- DM\t")}, {74, "68,- DM"}});
    AddRow(m, 37, {{14, Rule}});
    AddRow(m, 38, {{14, "zzgl. Versandkostenanteil:  6,- DM"}});
    AddRow(m, 39, {{14, "SUMME/ENDPREIS: 74,- DM"}});
    AddRow(m, 40, {{14, Rule}});
    AddRow(m, 41, {{14, "Zahlungsart: Verrechnungsscheck liegt bei"}});
    AddRow(m, 42, {});
    AddRow(m, 43, {{12, "FREIWILLIGE ANGABEN"}});
    AddBlankRows(m, 44, 45);

    const char* t = "three lines";
    AddRow(t, 21, {{14, "KDN-Nr: 4711"}});
    AddRow(t, 22, {{14, "Firma Beispiel & Co"}});
    AddRow(t, 27, {{14, "Tel: 0123 45678"}});
    AddRow(t, 30, {{14, QStringLiteral("DF\u00DCAdr:  2:240/1")}});
    AddRow(t, 36, {{14, "2   x NORDIX, private Nutzung"}, {60, QStringLiteral("\t \u00E0 34,- DM\t")}, {74, "68,- DM"}});
    AddRow(t, 37, {{14, "0   x TAVERO, gewerbliche Nutzung"}, {60, QStringLiteral("\t \u00E0 50,- DM\t")}, {74, "0,- DM"}});
    AddRow(t, 38, {{14, QStringLiteral(" 1  x LUMARA\u00B4 Icons, priv./gew.")}, {60, QStringLiteral("\t \u00E0 34,- DM\t")}, {74, "34,- DM"}});
    AddRow(t, 39, {{14, Rule}});
    AddRow(t, 41, {{14, "SUMME/ENDPREIS: 108,- DM"}});
    AddRow(t, 43, {{14, "Zahlungsart: Verrechnungsscheck liegt bei"}});
    AddRow(t, 45, {{12, "FREIWILLIGE ANGABEN"}});

    const char* k = "1234 DM, Nachnahme";
    AddRow(k, 36, {{14, "37  x TAVERO, private Nutzung"}, {60, QStringLiteral("\t \u00E0 30,- DM\t")}, {74, "1110,- DM"}});
    AddRow(k, 37, {{14, "2   x FERNIC, private Nutzung"}, {60, QStringLiteral("\t \u00E0 59,- DM\t")}, {74, "118,- DM"}});
    AddRow(k, 39, {{14, "zzgl. Versandkostenanteil:  6,- DM"}});
    AddRow(k, 40, {{14, "SUMME/ENDPREIS: 1.234,- DM"}});
    AddRow(k, 42, {{14, QStringLiteral("Zahlungsart: per Nachnahme (zzgl. Nachnahmegeb\u00FChr!)")}});

    const char* b = "Bargeld, nicht EG";
    AddRow(b, 36, {{14, QStringLiteral("999 x LUMARA\u00B4 WAVs, gew. Nutzung")}, {60, QStringLiteral("\t \u00E0 140,- DM\t")}, {74, "139860,- DM"}});
    AddRow(b, 38, {{14, "zzgl. Versandkostenanteil: 12,- DM"}});
    AddRow(b, 39, {{14, "SUMME/ENDPREIS: 139.872,- DM"}});
    AddRow(b, 41, {{14, "Zahlungsart: Bargeld liegt bei"}});
}

void TestOrderCore::gridRows()
{
    QFETCH(QString, order);
    QFETCH(int, row);
    QFETCH(Placements, placements);
    const auto sheet = volmar::ComposeOrderSheet(OrderByName(order));
    QVERIFY(row <= int(sheet.GridRows.size()));
    QCOMPARE(ToQString(sheet.GridRows[std::size_t(row - 1)]), ExpectedRow(placements));
}

void TestOrderCore::gridRowCount_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("rows");
    QTest::newRow("minimal") << "minimal" << 45;
    QTest::newRow("three lines") << "three lines" << 47;
    QTest::newRow("two lines") << "1234 DM, Nachnahme" << 46;
}

void TestOrderCore::gridRowCount()
{
    QFETCH(QString, order);
    QFETCH(int, rows);
    const auto sheet = volmar::ComposeOrderSheet(OrderByName(order));
    QCOMPARE(int(sheet.GridRows.size()), rows);
    for (const std::string& row : sheet.GridRows)
        QCOMPARE(ToQString(row).size(), 100);
}

void TestOrderCore::optionalDetail_data()
{
    QTest::addColumn<QString>("detail");
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("printed");  // empty: the detail takes no row

    const QStringList pc{"Rechnertyp: 8086/8088/NEC V20", "Rechnertyp: 80286", "Rechnertyp: 80386",
                         "Rechnertyp: 80486", "Rechnertyp: Pentium (tm)"};
    for (int i = 0; i < pc.size(); ++i)
        QTest::addRow("PCTyp %d", i) << "PCTyp" << i << "K6" << pc[i];
    QTest::newRow("PCTyp other") << "PCTyp" << 5 << "K6-2 / 300" << "Rechnertyp: K6-2 / 300";
    QTest::newRow("PCTyp none") << "PCTyp" << -1 << "K6" << "";

    const QStringList system{"System: MS-Dos / PC-Dos", "System: DR Dos / Novell-Dos", "System: OS/2 (Warp)",
                             QStringLiteral("System: Windows \u00B495 / \u00B496"), "System: Windows NT"};
    for (int i = 0; i < system.size(); ++i)
        QTest::addRow("System %d", i) << "System" << i << "Linux" << system[i];
    QTest::newRow("System other") << "System" << 5 << "Linux" << "System: Linux";

    QTest::newRow("3.5 inch") << "Drives3" << 1 << "" << QStringLiteral("Laufwerk: 3\u00BD\"");
    QTest::newRow("5.25 inch") << "Drives5" << 1 << "" << QStringLiteral("Laufwerk: 5\u00BC\"");
    QTest::newRow("CD-ROM") << "DrivesCDROM" << 1 << "" << "CD-ROM vorhanden";
    QTest::newRow("other drive") << "Driveselse" << 1 << "ZIP 100" << "Weiteres Laufwerk: ZIP 100";
    QTest::newRow("other drive, empty edit") << "Driveselse" << 1 << "" << "Weiteres Laufwerk: ";
    QTest::newRow("other drive unchecked") << "Driveselse" << 0 << "ZIP 100" << "";

    const QStringList card{"Videokarte: Hercules", "Videokarte: EGA", "Videokarte: VGA", "Videokarte: SVGA",
                           "Videokarte: 8514/A"};
    for (int i = 0; i < card.size(); ++i)
        QTest::addRow("Videocard %d", i) << "Videocard" << i << "TIGA" << card[i];
    QTest::newRow("Videocard other") << "Videocard" << 5 << "TIGA" << "Videokarte: TIGA";

    const QStringList memory{"Videospeicher: keine Ahnung", "Videospeicher: 256 kB", "Videospeicher: 512 kB",
                             "Videospeicher: 1 MB", "Videospeicher: 2 MB",
                             QStringLiteral("Videospeicher: \u00FCber 2 MB")};
    for (int i = 0; i < memory.size(); ++i)
        QTest::addRow("VideoMem %d", i) << "VideoMem" << i << "" << memory[i];

    const QStringList resolution{QStringLiteral("Aufl\u00F6sung: 640 x 480 Pixel"),
                                 QStringLiteral("Aufl\u00F6sung: 800 x 600 Pixel"),
                                 QStringLiteral("Aufl\u00F6sung: 1024 x 768 Pixel")};
    for (int i = 0; i < resolution.size(); ++i)
        QTest::addRow("VideoRes %d", i) << "VideoRes" << i << "1280 x 1024" << resolution[i];
    QTest::newRow("VideoRes andere") << "VideoRes" << 3 << "1280 x 1024" << QStringLiteral("Aufl\u00F6sung: 1280 x 1024");
    QTest::newRow("VideoRes andere, empty edit") << "VideoRes" << 3 << "" << QStringLiteral("Aufl\u00F6sung: ");

    const QStringList colours{"Farbtiefe: 16 Farben", "Farbtiefe: 256 Farben", "Farbtiefe: 32.000 Farben",
                              "Farbtiefe: 65.000 Farben", "Farbtiefe: TrueColor"};
    for (int i = 0; i < colours.size(); ++i)
        QTest::addRow("VideoColors %d", i) << "VideoColors" << i << "16 Mio." << colours[i];
    QTest::newRow("VideoColors andere") << "VideoColors" << 5 << "16 Mio." << "Farbtiefe: 16 Mio.";
}

void TestOrderCore::optionalDetail()
{
    QFETCH(QString, detail);
    QFETCH(int, item);
    QFETCH(QString, edit);
    QFETCH(QString, printed);
    OrderValue order = OrderByName("minimal");
    volmar::OptionalDetails& d = order.Details;
    const std::string text = ToUtf8(edit);
    if (detail == "PCTyp") {
        d.PCTyp = item;
        d.PCTypEdit = text;
    } else if (detail == "System") {
        d.System = item;
        d.SystemEdit = text;
    } else if (detail == "Drives3") {
        d.Drives3 = item != 0;
    } else if (detail == "Drives5") {
        d.Drives5 = item != 0;
    } else if (detail == "DrivesCDROM") {
        d.DrivesCDROM = item != 0;
    } else if (detail == "Driveselse") {
        d.Driveselse = item != 0;
        d.DriveselseEdit = text;
    } else if (detail == "Videocard") {
        d.Videocard = item;
        d.VideocardEdit = text;
    } else if (detail == "VideoMem") {
        d.VideoMem = item;
    } else if (detail == "VideoRes") {
        d.VideoRes = item;
        d.VideoResEdit = text;
    } else if (detail == "VideoColors") {
        d.VideoColors = item;
        d.VideoColorsEdit = text;
    } else {
        QFAIL("unknown detail");
    }
    const auto sheet = volmar::ComposeOrderSheet(order);
    QCOMPARE(ToQString(sheet.GridRows[42]), ExpectedRow({{12, "FREIWILLIGE ANGABEN"}}));
    if (printed.isEmpty()) {
        QCOMPARE(int(sheet.GridRows.size()), 45);
        return;
    }
    QCOMPARE(int(sheet.GridRows.size()), 46);
    QCOMPARE(ToQString(sheet.GridRows[43]), ExpectedRow({{14, printed}}));
    QCOMPARE(ToQString(sheet.GridRows[44]), ExpectedRow({}));
    QCOMPARE(ToQString(sheet.GridRows[45]), ExpectedRow({}));
}

void TestOrderCore::fullOrderGrowsPastSixtyRows()
{
    OrderValue order = volmar::InitialOrderValue();
    for (auto& line : order.Lines)
        line.Quantity = "999";
    order.Sender.Name = "N";
    order.Sender.Strasse = "S";
    order.Sender.Ort = "O";
    Recalculate(order);
    volmar::OptionalDetails& d = order.Details;
    d.PCTyp = 4;
    d.System = 5;
    d.SystemEdit = "Linux";
    d.Drives3 = d.Drives5 = d.DrivesCDROM = d.Driveselse = true;
    d.DriveselseEdit = "ZIP";
    d.Videocard = 3;
    d.VideoMem = 5;
    d.VideoRes = 2;
    d.VideoColors = 4;

    // 13 ordered lines (36-48), totals 49-53, heading 55, ten details 56-65
    // and two closing rows: 67 rows, none lost or overwritten.
    const auto sheet = volmar::ComposeOrderSheet(order);
    QCOMPARE(int(sheet.GridRows.size()), 67);
    const auto& catalogue = volmar::Catalogue();
    for (int i = 0; i < 13; ++i)
        QVERIFY2(ToQString(sheet.GridRows[std::size_t(35 + i)]).contains(ToQString(std::string(catalogue[std::size_t(i)].Description))),
                 qPrintable(QString::number(i)));
    QCOMPARE(ToQString(sheet.GridRows[50]), ExpectedRow({{14, "SUMME/ENDPREIS: 885.120,- DM"}}));
    QCOMPARE(ToQString(sheet.GridRows[54]), ExpectedRow({{12, "FREIWILLIGE ANGABEN"}}));
    const QStringList details{
        "Rechnertyp: Pentium (tm)", "System: Linux", QStringLiteral("Laufwerk: 3\u00BD\""),
        QStringLiteral("Laufwerk: 5\u00BC\""), "CD-ROM vorhanden", "Weiteres Laufwerk: ZIP",
        "Videokarte: SVGA", QStringLiteral("Videospeicher: \u00FCber 2 MB"),
        QStringLiteral("Aufl\u00F6sung: 1024 x 768 Pixel"), "Farbtiefe: TrueColor"};
    for (int i = 0; i < details.size(); ++i)
        QCOMPARE(ToQString(sheet.GridRows[std::size_t(55 + i)]), ExpectedRow({{14, details[i]}}));
    QCOMPARE(ToQString(sheet.GridRows[65]), ExpectedRow({}));
    QCOMPARE(ToQString(sheet.GridRows[66]), ExpectedRow({}));
}

void TestOrderCore::longSenderFieldStaysInItsRow()
{
    OrderValue order = OrderByName("minimal");
    const QString longStreet = QStringLiteral("Stra\u00DFe ") + QString(110, QLatin1Char('x')) + "ende";
    order.Sender.Strasse = ToUtf8(longStreet);
    order.Sender.Firma = std::string(90, 'F');
    const auto sheet = volmar::ComposeOrderSheet(order);
    QCOMPARE(ToQString(sheet.GridRows[21]), ExpectedRow({{14, "Firma " + QString(90, QLatin1Char('F'))}}));
    QCOMPARE(ToQString(sheet.GridRows[22]), ExpectedRow({{14, "Hanna Beispiel"}}));
    QCOMPARE(ToQString(sheet.GridRows[23]), ExpectedRow({{14, longStreet}}));
    QVERIFY(ToQString(sheet.GridRows[23]).endsWith("xende"));
    QCOMPARE(ToQString(sheet.GridRows[24]), ExpectedRow({{14, "12345 Ahornfeld"}}));
}

void TestOrderCore::feedbackSection_data()
{
    QTest::addColumn<QStringList>("good");
    QTest::addColumn<QStringList>("bad");
    QTest::addColumn<QStringList>("idea");
    QTest::addColumn<QStringList>("lines");

    const QString i12(12, QLatin1Char(' '));
    const QString i14(14, QLatin1Char(' '));
    const QString signature = i12 + "Datum: 01.02.24\t\tUnterschrift: " + QString(36, QLatin1Char('_'));
    QTest::newRow("empty memos")
        << QStringList{} << QStringList{} << QStringList{}
        << QStringList{i12 + "MECKERECKE",
                       i12 + "Das finde ich gut:", " ",
                       i12 + QStringLiteral("Das gef\u00E4llt mir gar nicht:"), " ",
                       i12 + QStringLiteral("...und das k\u00F6nnte ich gut gebrauchen:"), " ",
                       " ", " ", " ", signature, "ID: VolmW"};
    // A wrapped paragraph arrives as its displayed lines; an empty line in
    // the middle of a memo is kept.
    QTest::newRow("wrapped and empty lines")
        << QStringList{"Die Anzeige der Belegung ist ", "schnell und klar."}
        << QStringList{}
        << QStringList{"Ein Bild der Verzeichnisse", "", "als Kreis."}
        << QStringList{i12 + "MECKERECKE",
                       i12 + "Das finde ich gut:", i14 + "Die Anzeige der Belegung ist ", i14 + "schnell und klar.", " ",
                       i12 + QStringLiteral("Das gef\u00E4llt mir gar nicht:"), " ",
                       i12 + QStringLiteral("...und das k\u00F6nnte ich gut gebrauchen:"),
                       i14 + "Ein Bild der Verzeichnisse", i14, i14 + "als Kreis.", " ",
                       " ", " ", " ", signature, "ID: VolmW"};
}

void TestOrderCore::feedbackSection()
{
    QFETCH(QStringList, good);
    QFETCH(QStringList, bad);
    QFETCH(QStringList, idea);
    QFETCH(QStringList, lines);
    auto toLines = [](const QStringList& list) {
        std::vector<std::string> out;
        for (const QString& line : list)
            out.push_back(ToUtf8(line));
        return out;
    };
    OrderValue order = OrderByName("minimal");
    order.MemoMeckerGOOD = toLines(good);
    order.MemoMeckerBAD = toLines(bad);
    order.MemoMeckerIDEE = toLines(idea);
    const auto sheet = volmar::ComposeOrderSheet(order);
    QStringList printed;
    for (const std::string& line : sheet.FeedbackLines)
        printed << ToQString(line);
    QCOMPARE(printed, lines);
}

void TestOrderCore::checks_data()
{
    QTest::addColumn<QString>("endSumme");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("street");
    QTest::addColumn<QString>("town");
    QTest::addColumn<OrderCheck>("check");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("page");
    const QString noOrder = QStringLiteral("  Sie haben noch keine Bestellung vorgenommen!\n\r"
                                           "Erst dann kann ein Bestellschein gedruckt werden!");
    const QString noName = QStringLiteral("Ihr Name fehlt auf der Notebookseite ADRESSE !\n\r");
    const QString noStreet = QStringLiteral("Ihre Stra\u00DFenangabe fehlt auf der Notebookseite ADRESSE !\n\r");
    const QString noTown = QStringLiteral("Ihre Ortsangabe fehlt auf der Notebookseite ADRESSE !\n\r");
    QTest::newRow("nothing ordered, nothing filled") << "" << "" << "" << "" << OrderCheck::NoOrder << noOrder << 0;
    QTest::newRow("nothing ordered") << "" << "N" << "S" << "O" << OrderCheck::NoOrder << noOrder << 0;
    QTest::newRow("no name, no street, no town") << "74,- DM" << "" << "" << "" << OrderCheck::NoName << noName << 1;
    QTest::newRow("no street") << "74,- DM" << "N" << "" << "" << OrderCheck::NoStreet << noStreet << 1;
    QTest::newRow("no town") << "74,- DM" << "N" << "S" << "" << OrderCheck::NoTown << noTown << 1;
    QTest::newRow("blanks are content") << "74,- DM" << "  " << " " << " " << OrderCheck::Ready << "" << 1;
    QTest::newRow("ready") << "74,- DM" << "N" << "S" << "O" << OrderCheck::Ready << "" << 1;
}

void TestOrderCore::checks()
{
    QFETCH(QString, endSumme);
    QFETCH(QString, name);
    QFETCH(QString, street);
    QFETCH(QString, town);
    QFETCH(OrderCheck, check);
    QFETCH(QString, message);
    QFETCH(int, page);
    OrderValue order = volmar::InitialOrderValue();
    order.EndSumme = ToUtf8(endSumme);
    order.Sender.Name = ToUtf8(name);
    order.Sender.Strasse = ToUtf8(street);
    order.Sender.Ort = ToUtf8(town);
    QCOMPARE(volmar::CheckOrder(order), check);
    QCOMPARE(ToQString(volmar::CheckMessage(check)), message);
    if (check != OrderCheck::Ready)
        QCOMPARE(volmar::CheckPage(check), page);
}

void TestOrderCore::reminder_data()
{
    QTest::addColumn<int>("payment");
    QTest::addColumn<QString>("text");
    QTest::newRow("cheque") << 0
                            << "Nicht vergessen den Verrechnungsscheck beizulegen\n\r"
                               "und den Bestellschein zu unterschreiben!";
    QTest::newRow("cash on delivery") << 1 << "Bitte vergessen Sie nicht, den Bestellschein zu unterschreiben!";
    QTest::newRow("cash") << 2
                          << "Nicht vergessen das Bargeld beizulegen\n\r"
                             "und den Bestellschein zu unterschreiben!";
}

void TestOrderCore::reminder()
{
    QFETCH(int, payment);
    QFETCH(QString, text);
    QCOMPARE(ToQString(volmar::ReminderText(payment)), text);
}

VOLMAR_TEST_MAIN(TestOrderCore)
#include "test_order_core.moc"
