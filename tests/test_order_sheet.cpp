// The composition of the order sheet: an order value in, the sheet's rows
// and lines out, checked row by row and column by column.
#include "tests/test_order_core.h"

// Exercises the character grid under the order sheet: text goes to a one-based row and column,
// overwrites what stands there, and extends the grid when it runs over the right or lower edge.
// The calls build on one sheet, so a row used by one check must stay free of the others until
// Clear().
void TestOrderCore::putText()
{
    volmar::OrderSheet sheet;
    // A fresh sheet already has 60 blank rows of 100 columns; these are starting sizes and no
    // limits, as the writes further down show.
    QCOMPARE(sheet.RowCount(), 60);
    QCOMPARE(ToQString(sheet.Row(1)), QString(100, QLatin1Char(' ')));

    sheet.PutText(3, 5, "abcdef");
    sheet.PutText(3, 7, "XY");  // overwrites in place
    sheet.PutText(3, 1, "");    // changes nothing
    // "abcdef" fills columns 5 to 10; "XY" from column 7 replaces only c and d, so e and f keep
    // their places.
    QCOMPARE(ToQString(sheet.Row(3)), ExpectedRow({{5, "abXYef"}}));

    // A non-ASCII character takes one column, like every other.
    sheet.PutText(4, 1, "Gr\u00F6\u00DFe");
    sheet.PutText(4, 5, "|");
    QCOMPARE(ToQString(sheet.Row(4)), ExpectedRow({{1, QStringLiteral("Gr\u00F6\u00DF|")}}));

    // Past column 100 the row grows instead of losing the text.
    sheet.PutText(5, 95, "0123456789");
    QCOMPARE(ToQString(sheet.Row(5)), ExpectedRow({{95, "0123456789"}}));
    // Ten characters from column 95 end in column 104. The row grows just as far as its text
    // needs.
    QCOMPARE(ToQString(sheet.Row(5)).size(), 104);

    // Below row 60 the sheet grows; the rows between are blank.
    sheet.PutText(63, 2, "unten");
    QCOMPARE(sheet.RowCount(), 63);
    QCOMPARE(ToQString(sheet.Row(62)), ExpectedRow({}));
    QCOMPARE(ToQString(sheet.Row(63)), ExpectedRow({{2, "unten"}}));

    // Row 0 and column 0 lie outside the one-based grid and the text is dropped. Row 1 is the one
    // to look at: a position moved to the nearest valid one would leave the word there.
    sheet.PutText(0, 1, "never");
    sheet.PutText(1, 0, "never");
    QCOMPARE(ToQString(sheet.Row(1)), ExpectedRow({}));

    // Clearing also takes back the growth: the 63 rows from above become 60 again, and the text in
    // row 3 is gone.
    sheet.Clear();
    QCOMPARE(sheet.RowCount(), 60);
    QCOMPARE(ToQString(sheet.Row(3)), ExpectedRow({}));
}

// Each entry names an order, a one-based row and what stands in it as pairs of column and text.
// Rows up to 35 keep their numbers; everything after the ordered lines moves down by one for each
// further line, so the same total row is 39 with one line, 40 with two and 41 with three.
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
    // Unlike the firm, these fields print their label even without a value.
    AddRow(m, 27, {{14, "Tel: "}});
    AddRow(m, 28, {{14, "Fax: "}});
    AddRow(m, 29, {{14, QStringLiteral("DF\u00DCNetz: ")}});
    // With no value the blanks after the label cannot be told from the blank rest of the row. That
    // there are two of them shows only in the order below whose address is filled in.
    AddRow(m, 30, {{14, QStringLiteral("DF\u00DCAdr:  ")}});
    // 2 x 34 = 68, and with the shipping share of 6 the end sum in row 39 is 74. The TABs are
    // stored as single characters and take one grid column each; they are not expanded here.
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
    // A line with quantity 0 still gets its row and an amount of 0,- DM, so it also pushes the
    // totals down.
    AddRow(t, 37, {{14, "0   x TAVERO, gewerbliche Nutzung"}, {60, QStringLiteral("\t \u00E0 50,- DM\t")}, {74, "0,- DM"}});
    // The quantity is filled up to three columns and its leading blank is kept, hence " 1  x"
    // beside "2   x" and "999 x".
    AddRow(t, 38, {{14, QStringLiteral(" 1  x LUMARA\u00B4 Icons, priv./gew.")}, {60, QStringLiteral("\t \u00E0 34,- DM\t")}, {74, "34,- DM"}});
    AddRow(t, 39, {{14, Rule}});
    // 68 + 0 + 34 for the lines and 6 for shipping make 108.
    AddRow(t, 41, {{14, "SUMME/ENDPREIS: 108,- DM"}});
    AddRow(t, 43, {{14, "Zahlungsart: Verrechnungsscheck liegt bei"}});
    AddRow(t, 45, {{12, "FREIWILLIGE ANGABEN"}});

    const char* k = "1234 DM, Nachnahme";
    // 37 x 30 = 1110. Line amounts have no thousands separator, while the end sum of the same
    // order does: 1110 + 118 + 6 = 1.234.
    AddRow(k, 36, {{14, "37  x TAVERO, private Nutzung"}, {60, QStringLiteral("\t \u00E0 30,- DM\t")}, {74, "1110,- DM"}});
    AddRow(k, 37, {{14, "2   x FERNIC, private Nutzung"}, {60, QStringLiteral("\t \u00E0 59,- DM\t")}, {74, "118,- DM"}});
    AddRow(k, 39, {{14, "zzgl. Versandkostenanteil:  6,- DM"}});
    AddRow(k, 40, {{14, "SUMME/ENDPREIS: 1.234,- DM"}});
    AddRow(k, 42, {{14, QStringLiteral("Zahlungsart: per Nachnahme (zzgl. Nachnahmegeb\u00FChr!)")}});

    const char* b = "Bargeld, nicht EG";
    // The widest case for the columns: the 13 characters from column 60 end in column 72, so the
    // amount at 74 does not overwrite them. 999 x 140 = 139860, plus 12 for shipping gives
    // 139.872.
    AddRow(b, 36, {{14, QStringLiteral("999 x LUMARA\u00B4 WAVs, gew. Nutzung")}, {60, QStringLiteral("\t \u00E0 140,- DM\t")}, {74, "139860,- DM"}});
    // The share is right-aligned in two places: "12" takes the column that is blank before a "6".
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
    // Ends the test before the index below can run past the last row; the row number is one-based,
    // the vector zero-based.
    QVERIFY(row <= int(sheet.GridRows.size()));
    QCOMPARE(ToQString(sheet.GridRows[std::size_t(row - 1)]), ExpectedRow(placements));
}

// The count is 35 rows above the lines, one per ordered line, seven from the first rule to the
// heading of the optional details, and two closing blank rows: 35 + 1 + 7 + 2 = 45 for a single
// line. These orders have no optional details.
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
    // Rows are filled to the full width even when blank. The length is taken after conversion to
    // QString, because a row with an umlaut has more bytes than characters.
    for (const std::string& row : sheet.GridRows)
        QCOMPARE(ToQString(row).size(), 100);
}

// For the choice groups, item is the zero-based index, with -1 for no choice; for the drives it is
// 0 or 1 for the check box. The fixed choices mostly come with an edit text as well, which must
// not appear in the print.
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
    // The index after the last fixed choice stands for the free entry, and only then is the edit's
    // text printed.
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
    // The check mark alone decides whether the row exists: an empty edit leaves just the label,
    // and the next entry shows that text without the mark prints nothing.
    QTest::newRow("other drive, empty edit") << "Driveselse" << 1 << "" << "Weiteres Laufwerk: ";
    QTest::newRow("other drive unchecked") << "Driveselse" << 0 << "ZIP 100" << "";

    const QStringList card{"Videokarte: Hercules", "Videokarte: EGA", "Videokarte: VGA", "Videokarte: SVGA",
                           "Videokarte: 8514/A"};
    for (int i = 0; i < card.size(); ++i)
        QTest::addRow("Videocard %d", i) << "Videocard" << i << "TIGA" << card[i];
    QTest::newRow("Videocard other") << "Videocard" << 5 << "TIGA" << "Videokarte: TIGA";

    // This group has no free entry: index 5 is a fixed text like the others, so the edit stays
    // empty.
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
    // With only three fixed resolutions the free entry is index 3, not 5. Its text is printed as
    // entered, without the "Pixel" that the fixed ones carry.
    QTest::newRow("VideoRes andere") << "VideoRes" << 3 << "1280 x 1024" << QStringLiteral("Aufl\u00F6sung: 1280 x 1024");
    QTest::newRow("VideoRes andere, empty edit") << "VideoRes" << 3 << "" << QStringLiteral("Aufl\u00F6sung: ");

    const QStringList colours{"Farbtiefe: 16 Farben", "Farbtiefe: 256 Farben", "Farbtiefe: 32.000 Farben",
                              "Farbtiefe: 65.000 Farben", "Farbtiefe: TrueColor"};
    for (int i = 0; i < colours.size(); ++i)
        QTest::addRow("VideoColors %d", i) << "VideoColors" << i << "16 Mio." << colours[i];
    QTest::newRow("VideoColors andere") << "VideoColors" << 5 << "16 Mio." << "Farbtiefe: 16 Mio.";
}

// Sets a single detail in an order that has none, so any difference from the 45 rows of that order
// comes from this detail.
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
        // Without this a misspelt name in the table would leave the order unchanged and pass
        // wherever no row is expected.
        QFAIL("unknown detail");
    }
    const auto sheet = volmar::ComposeOrderSheet(order);
    // Index 42 is row 43. The heading is printed even if no detail follows it.
    QCOMPARE(ToQString(sheet.GridRows[42]), ExpectedRow({{12, "FREIWILLIGE ANGABEN"}}));
    if (printed.isEmpty()) {
        QCOMPARE(int(sheet.GridRows.size()), 45);
        return;
    }
    // The detail takes row 44 and moves the two closing blank rows to 45 and 46.
    QCOMPARE(int(sheet.GridRows.size()), 46);
    QCOMPARE(ToQString(sheet.GridRows[43]), ExpectedRow({{14, printed}}));
    QCOMPARE(ToQString(sheet.GridRows[44]), ExpectedRow({}));
    QCOMPARE(ToQString(sheet.GridRows[45]), ExpectedRow({}));
}

// Fills all lines and all ten details, so that the sheet must grow beyond its initial 60 rows
// while it is being composed.
void TestOrderCore::fullOrderGrowsPastSixtyRows()
{
    OrderValue order = order_fixture::InitialOrderValue();
    for (auto& line : order.Lines)
        line.Quantity = "999";
    order.Sender.Name = "N";
    order.Sender.Strasse = "S";
    order.Sender.Ort = "O";
    order_fixture::Recalculate(order);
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
    // Index 35 is row 36, the first ordered line. The lines must follow the order of the
    // catalogue; only the description is searched for, since the row also holds quantity and
    // prices.
    for (int i = 0; i < 13; ++i)
        QVERIFY2(ToQString(sheet.GridRows[std::size_t(35 + i)]).contains(ToQString(std::string(catalogue[std::size_t(i)].Description))),
                 qPrintable(QString::number(i)));
    // 885.120 is 999 times 886, the sum of the 13 unit prices, plus 6 for shipping.
    QCOMPARE(ToQString(sheet.GridRows[50]), ExpectedRow({{14, "SUMME/ENDPREIS: 885.120,- DM"}}));
    QCOMPARE(ToQString(sheet.GridRows[54]), ExpectedRow({{12, "FREIWILLIGE ANGABEN"}}));
    const QStringList details{
        "Rechnertyp: Pentium (tm)", "System: Linux", QStringLiteral("Laufwerk: 3\u00BD\""),
        QStringLiteral("Laufwerk: 5\u00BC\""), "CD-ROM vorhanden", "Weiteres Laufwerk: ZIP",
        "Videokarte: SVGA", QStringLiteral("Videospeicher: \u00FCber 2 MB"),
        QStringLiteral("Aufl\u00F6sung: 1024 x 768 Pixel"), "Farbtiefe: TrueColor"};
    // The details keep this fixed order without gaps, from index 55 (row 56) to index 64 (row 65).
    for (int i = 0; i < details.size(); ++i)
        QCOMPARE(ToQString(sheet.GridRows[std::size_t(55 + i)]), ExpectedRow({{14, details[i]}}));
    QCOMPARE(ToQString(sheet.GridRows[65]), ExpectedRow({}));
    QCOMPARE(ToQString(sheet.GridRows[66]), ExpectedRow({}));
}

// Overlong fields must neither be cut nor run into the next row. From column 14 the street's 121
// characters reach column 134 and the firm's 96 reach column 109; the name between them and the
// town below stay where they were.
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
    // Looks at the end of the row directly: the last letters are present and no blanks follow
    // them.
    QVERIFY(ToQString(sheet.GridRows[23]).endsWith("xende"));
    QCOMPARE(ToQString(sheet.GridRows[24]), ExpectedRow({{14, "12345 Ahornfeld"}}));
}

// The feedback lines are a list of their own after the grid and are not filled to 100 columns, so
// the expected texts are exact to the last blank.
void TestOrderCore::feedbackSection_data()
{
    QTest::addColumn<QStringList>("good");
    QTest::addColumn<QStringList>("bad");
    QTest::addColumn<QStringList>("idea");
    QTest::addColumn<QStringList>("lines");

    const QString i12(12, QLatin1Char(' '));
    const QString i14(14, QLatin1Char(' '));
    // The date is a fixed one and not today's, so the check gives the same result on any day. The
    // TABs stay in the line as characters.
    const QString signature = i12 + "Datum: 01.02.24\t\tUnterschrift: " + QString(36, QLatin1Char('_'));
    // Each memo gives its heading, its lines indented by 14 and a separator of one blank. An empty
    // memo therefore leaves heading and separator next to each other. Three more one-blank lines
    // precede the signature, and the ID starts at the left edge.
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
    // Compares the whole list at once, so a missing, additional or reordered line fails as well as
    // a wrong text.
    QCOMPARE(printed, lines);
}
