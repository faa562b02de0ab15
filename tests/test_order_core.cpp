// The order calculation: the catalogue, quantities, line sums, the end
// price and its recalculation, the checks before printing and the reminder.
#include "tests/test_order_core.h"

// Compares the catalogue by position. The order matters beyond this case, because quantities and
// line sums are matched to catalogue lines by index. Both lists need an entry for every catalogue
// line, as the loop runs to the catalogue's own size.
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
        // The caption is a text of its own in the catalogue, so it is held against the price: 34
        // has to read "34,- DM".
        QCOMPARE(ToQString(std::string(line.UnitPriceCaption)), QString::number(prices[qsizetype(i)]) + ",- DM");
        QCOMPARE(ToQString(std::string(line.GroupCaption)),
                 i < 8 ? QStringLiteral(" Dos Programme ") : QStringLiteral(" Windows Programme "));
    }
    QCOMPARE(ToQString(std::string(catalogue[1].Description)), QStringLiteral("NORDIX, gewerbliche Nutzung"));
    // The mark after LUMARA is the acute accent, not an apostrophe.
    QCOMPARE(ToQString(std::string(catalogue[9].Description)), QStringLiteral("LUMARA\u00B4 WAVs, gew. Nutzung"));
    QCOMPARE(ToQString(std::string(catalogue[12].Description)), QStringLiteral("LUMARA\u00B4 Icons, priv./gew."));
}

// Digits are joined in their order and everything else is skipped, so a field without a digit
// counts as 0.
void TestOrderCore::quantityOf_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("quantity");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("blank field") << "   " << 0;
    QTest::newRow("digit then blanks") << "2  " << 2;
    // The blank does not end the number: the digits 1 and 2 make 12.
    QTest::newRow("blank between digits") << "1 2" << 12;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("largest") << "999" << 999;
    // A minus sign is dropped like a letter, so the result is 5 and not -5; a quantity cannot
    // become negative.
    QTest::newRow("sign and letters dropped") << "-a5b" << 5;
    // The value stops at the largest 32-bit int instead of wrapping round.
    QTest::newRow("too many digits saturate") << "123456789012" << 2147483647;
}

void TestOrderCore::quantityOf()
{
    QFETCH(QString, text);
    QFETCH(int, quantity);
    QCOMPARE(volmar::QuantityOf(ToUtf8(text)), quantity);
}

// A field without any digit gives an empty text, while a typed zero gives "0,- DM". QuantityOf
// returns 0 for both, so the quantity alone cannot decide which text to show.
void TestOrderCore::lineSumText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("price");
    QTest::addColumn<QString>("sum");
    QTest::newRow("blank field") << "   " << 34 << "";
    QTest::newRow("no digit") << "x-" << 34 << "";
    QTest::newRow("zero") << "0  " << 34 << "0,- DM";
    QTest::newRow("two at 34") << "2  " << 34 << "68,- DM";
    // 12 times 30.
    QTest::newRow("blank between digits") << "1 2" << 30 << "360,- DM";
    QTest::newRow("leading zeros") << "007" << 30 << "210,- DM";
    QTest::newRow("999 at 140") << "999" << 140 << "139860,- DM";
    // Twenty digits count and the product is exact; the rest is dropped.
    QTest::newRow("twenty digits") << QString(25, QLatin1Char('1')) << 2 << QString(20, QLatin1Char('2')) + ",- DM";
    // (10^20 - 1) * 140 = 14000000000000000000000 - 140. That is beyond 64 bits, and QuantityOf
    // would already have stopped at 2147483647, so the line sum cannot be its result times the
    // price.
    QTest::newRow("twenty nines") << QString(20, QLatin1Char('9')) << 140 << "13999999999999999999860,- DM";
}

void TestOrderCore::lineSumText()
{
    QFETCH(QString, text);
    QFETCH(int, price);
    QFETCH(QString, sum);
    QCOMPARE(ToQString(volmar::LineSumText(ToUtf8(text), price)), sum);
}

// Shipping 0 adds 6 and shipping 1 adds 12, even when nothing is ordered. The total then holds the
// shipping alone and the caption stays empty.
void TestOrderCore::endPrice_data()
{
    QTest::addColumn<QStringList>("quantities");  // thirteen fields
    QTest::addColumn<int>("shipping");
    QTest::addColumn<qlonglong>("total");
    QTest::addColumn<QString>("caption");
    const QStringList blank(13, QStringLiteral("   "));
    QTest::newRow("nothing, EG") << blank << 0 << 6LL << "";
    // The caption is made from the total alone, so 6 and 12 must both give no text. No real order
    // is hidden by that: the cheapest line costs 30, which makes at least 36 with shipping.
    QTest::newRow("nothing, nicht EG") << blank << 1 << 12LL << "";
    QStringList zero = blank;
    zero[5] = QStringLiteral("0  ");
    QTest::newRow("only a zero") << zero << 1 << 12LL << "";
    // 2 * 34 = 68, plus 6 or 12 for shipping.
    QStringList two = blank;
    two[0] = QStringLiteral("2  ");
    QTest::newRow("2 NORDIX private, EG") << two << 0 << 74LL << "74,- DM";
    QTest::newRow("2 NORDIX private, nicht EG") << two << 1 << 80LL << "80,- DM";
    QStringList mixed = blank;
    mixed[6] = QStringLiteral("2  ");
    mixed[2] = QStringLiteral("3 7");
    QTest::newRow("1234, no separator") << mixed << 0 << 1234LL << "1234,- DM";
    // The thirteen prices add up to 886, and 999 * 886 = 885114 before shipping.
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
    // The texts have a fixed number of fields, and each row has to supply as many; that is why the
    // rows start from lists of thirteen.
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = ToUtf8(quantities[qsizetype(i)]);
    QCOMPARE(volmar::OrderTotal(texts, shipping), total);
    QCOMPARE(ToQString(volmar::EndSummeCaption(volmar::OrderTotal(texts, shipping))), caption);
}

// Checks the line sums and the end price together, as one recalculation has to deliver both from
// the same fields.
void TestOrderCore::recalculation_data()
{
    QTest::addColumn<QStringList>("quantities");  // thirteen fields as held
    QTest::addColumn<int>("shipping");
    QTest::addColumn<QStringList>("sums");        // thirteen Summe captions
    QTest::addColumn<QString>("end");
    const QStringList blank(13, QStringLiteral("   "));
    const QStringList none(13, QString());
    QTest::newRow("nothing typed") << blank << 0 << none << "";
    QStringList zero = blank;
    zero[3] = QStringLiteral("0  ");
    // The two rules meet here: the line shows "0,- DM" because a digit was typed, but the end
    // price stays empty because nothing is ordered.
    QStringList zeroSums = none;
    zeroSums[3] = QStringLiteral("0,- DM");
    QTest::newRow("a zero shows its sum, no end price") << zero << 1 << zeroSums << "";
    // The fields read as 2, 1 and 10, with blanks before, after and between the digits. That gives
    // 68 + 140 + 340 = 548, and 554 or 560 with shipping.
    QStringList some = blank;
    some[0] = QStringLiteral("2  ");
    some[9] = QStringLiteral(" 1 ");
    some[12] = QStringLiteral("1 0");
    QStringList someSums = none;
    someSums[0] = QStringLiteral("68,- DM");
    someSums[9] = QStringLiteral("140,- DM");
    someSums[12] = QStringLiteral("340,- DM");
    QTest::newRow("three lines, EG") << some << 0 << someSums << "554,- DM";
    QTest::newRow("three lines, nicht EG") << some << 1 << someSums << "560,- DM";
    const QStringList all(13, QStringLiteral("999"));
    QStringList allSums;
    // The line sums follow the catalogue's prices, but the end price below is a fixed number, so a
    // changed price still makes this row fail.
    for (const auto& line : volmar::Catalogue())
        allSums << QString::number(999 * line.UnitPrice) + QStringLiteral(",- DM");
    QTest::newRow("999 everywhere") << all << 0 << allSums << "885120,- DM";
}

void TestOrderCore::recalculation()
{
    QFETCH(QStringList, quantities);
    QFETCH(int, shipping);
    QFETCH(QStringList, sums);
    QFETCH(QString, end);
    volmar::QuantityTexts texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = ToUtf8(quantities[qsizetype(i)]);
    const volmar::OrderFigures figures = volmar::RecalculateOrder(texts, shipping);
    QStringList shown;
    for (const std::string& sum : figures.LineSums)
        shown << ToQString(sum);
    QCOMPARE(shown, sums);
    QCOMPARE(ToQString(figures.EndSumme), end);

    // The same figures land in an order value, whatever it held before.
    OrderValue order = order_fixture::InitialOrderValue();
    // Recalculate gets nothing but the order, so shipping and quantities have to be in it before
    // the call.
    order.Versandkostenanteil = shipping;
    order.EndSumme = "alt";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        order.Lines[i].Quantity = texts[i];
        // A stale text in all lines shows that lines without a quantity are emptied too, not just
        // passed over.
        order.Lines[i].LineSum = "alt";
    }
    order_fixture::Recalculate(order);
    for (std::size_t i = 0; i < texts.size(); ++i)
        QCOMPARE(ToQString(order.Lines[i].LineSum), sums[qsizetype(i)]);
    QCOMPARE(ToQString(order.EndSumme), end);
}

// The checks run in a fixed order: end price, name, street, town. The first one that fails decides
// the message, even if others would fail as well.
void TestOrderCore::checks_data()
{
    QTest::addColumn<QString>("endSumme");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("street");
    QTest::addColumn<QString>("town");
    QTest::addColumn<OrderCheck>("check");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("page");
    // The texts are compared to the character, including the two leading blanks and the line break
    // written as \n\r.
    const QString noOrder = QStringLiteral("  Sie haben noch keine Bestellung vorgenommen!\n\r"
                                           "Erst dann kann ein Bestellschein gedruckt werden!");
    const QString noName = QStringLiteral("Ihr Name fehlt auf der Notebookseite ADRESSE !\n\r");
    const QString noStreet = QStringLiteral("Ihre Stra\u00DFenangabe fehlt auf der Notebookseite ADRESSE !\n\r");
    const QString noTown = QStringLiteral("Ihre Ortsangabe fehlt auf der Notebookseite ADRESSE !\n\r");
    QTest::newRow("nothing ordered, nothing filled") << "" << "" << "" << "" << OrderCheck::NoOrder << noOrder << 0;
    // A complete address does not help while the end price is empty; the page is 0 here and 1 for
    // gaps in the address.
    QTest::newRow("nothing ordered") << "" << "N" << "S" << "O" << OrderCheck::NoOrder << noOrder << 0;
    QTest::newRow("no name, no street, no town") << "74,- DM" << "" << "" << "" << OrderCheck::NoName << noName << 1;
    QTest::newRow("no street") << "74,- DM" << "N" << "" << "" << OrderCheck::NoStreet << noStreet << 1;
    QTest::newRow("no town") << "74,- DM" << "N" << "S" << "" << OrderCheck::NoTown << noTown << 1;
    // A field counts as filled once it is not empty. Blanks are not trimmed away before the check.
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
    OrderValue order = order_fixture::InitialOrderValue();
    // The quantities keep their initial values and just the end price text changes, yet the result
    // goes from NoOrder to Ready. The check relies on that text, so an order has to be
    // recalculated before it is checked.
    order.EndSumme = ToUtf8(endSumme);
    order.Sender.Name = ToUtf8(name);
    order.Sender.Strasse = ToUtf8(street);
    order.Sender.Ort = ToUtf8(town);
    QCOMPARE(volmar::CheckOrder(order), check);
    QCOMPARE(ToQString(volmar::CheckMessage(check)), message);
    // A ready order has no page to turn to, so the page in the Ready rows is a filler and is not
    // compared.
    if (check != OrderCheck::Ready)
        QCOMPARE(volmar::CheckPage(check), page);
}

// Payments 0 and 2 name something to enclose, the cheque or the cash, and so take two lines.
// Payment 1 encloses nothing and asks for the signature alone.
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
