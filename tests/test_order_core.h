// The order core's test program: the expected rows of the sheet and the
// orders the tests compose it from. The calculation's tests are in
// test_order_core.cpp, the sheet's in test_order_sheet.cpp.
#pragma once

#include <string>
#include <vector>

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTest>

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

namespace order_fixture {

// A grid row as the sheet must hold it: 100 blanks with the texts placed at
// their columns (from 1), widened where a text runs past column 100.
inline QString ExpectedRow(const Placements& placements)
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

// The order form as it stands when it is opened first: blank quantity
// fields, the catalogue's captions, empty line sums and end price, the first
// payment and shipping items, "Deutschland" as country, nothing else.
inline OrderValue InitialOrderValue()
{
    OrderValue order;
    const auto& catalogue = volmar::Catalogue();
    for (std::size_t i = 0; i < volmar::CatalogueLineCount; ++i) {
        order.Lines[i].Description = std::string(catalogue[i].Description);
        order.Lines[i].UnitPrice = std::string(catalogue[i].UnitPriceCaption);
    }
    return order;
}

// Writes the line sums and the end price into `order` as the form's
// recalculation computes them from its quantities and shipping item.
inline void Recalculate(OrderValue& order)
{
    const volmar::OrderFigures figures =
        volmar::RecalculateOrder(volmar::QuantitiesOf(order), order.Versandkostenanteil);
    for (std::size_t i = 0; i < volmar::CatalogueLineCount; ++i)
        order.Lines[i].LineSum = figures.LineSums[i];
    order.EndSumme = figures.EndSumme;
}

inline std::size_t LineIndex(const char* stem)
{
    const auto& catalogue = volmar::Catalogue();
    for (std::size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].Stem == stem)
            return i;
    qFatal("unknown catalogue stem %s", stem);
}

// An order form with quantities typed into the named lines, the sender's
// name, street and town filled in and nothing else.
inline OrderValue Order(std::initializer_list<std::pair<const char*, const char*>> quantities)
{
    OrderValue order = InitialOrderValue();
    for (const auto& [stem, quantity] : quantities)
        order.Lines[LineIndex(stem)].Quantity = quantity;
    order.Sender.Name = "Hanna Beispiel";
    order.Sender.Strasse = "Lindenallee 5";
    order.Sender.Ort = "12345 Ahornfeld";
    order.Date = "01.02.24";
    Recalculate(order);
    return order;
}

inline OrderValue OrderByName(const QString& name)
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

inline void AddRow(const char* order, int row, const Placements& placements)
{
    QTest::addRow("%s, row %d", order, row) << QString::fromLatin1(order) << row << placements;
}

// The empty rows of `order` between `first` and `last`.
inline void AddBlankRows(const char* order, int first, int last)
{
    for (int row = first; row <= last; ++row)
        AddRow(order, row, {});
}

inline void AddVendorAndHeading(const char* order)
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

inline const QString Rule(57, QLatin1Char('='));

}  // namespace order_fixture

using namespace order_fixture;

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
    void recalculation_data();
    void recalculation();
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
