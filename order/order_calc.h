// The order form's catalogue and price calculation. Money is whole Deutsche
// Mark; a sum is shown as its digits followed by ",- DM" ("68,- DM"), without
// thousands separators. Plain C++ (UTF-8 texts), so the sheet composition, the
// tests and the dialog share one set of rules.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace volmar {

inline constexpr std::size_t CatalogueLineCount = 13;

// One priced line of the catalogue. Its four controls on the order page are
// named by a prefix and `Stem`: Anz (quantity), Bez (description), EinzelDM
// (unit price) and Summe (line sum), e.g. AnzNORDIXPriv.
struct CatalogueLine {
    std::string_view GroupCaption;      // " Dos Programme " or " Windows Programme "
    std::string_view Stem;              // "NORDIXPriv"
    std::string_view Description;       // caption of the Bez label
    std::string_view UnitPriceCaption;  // caption of the EinzelDM label, "34,- DM"
    std::int32_t UnitPrice = 0;         // what the calculation multiplies with
};

// The thirteen lines in their fixed order: the order of the rows on the
// page, of the summation and of the printed sheet.
[[nodiscard]] const std::array<CatalogueLine, CatalogueLineCount>& Catalogue();

// The text of the thirteen quantity fields in catalogue order, as held (a
// field holds three characters, blanks for unfilled positions).
using QuantityTexts = std::array<std::string, CatalogueLineCount>;

// The text an empty quantity field holds.
inline constexpr std::string_view EmptyQuantity = "   ";

// The number the decimal digits of `text` form, every other character
// dropped: "1 2" gives 12, "   " and "" give 0. A quantity field holds at
// most three digits; a longer run of digits saturates at INT32_MAX.
[[nodiscard]] std::int32_t QuantityOf(std::string_view text);

// The line sum of `text` (digits as in QuantityOf, only the first 20 count)
// at `unitPrice`: the product in plain digits followed by ",- DM". Empty when
// the text holds no digit; "0" gives "0,- DM". Exact for all 20 digits.
[[nodiscard]] std::string LineSumText(std::string_view text, std::int32_t unitPrice);

// The shipping share of the item selected in Choice_Versandkostenanteil:
// 12 for item 1 ("nicht EG"), otherwise 6.
[[nodiscard]] std::int32_t ShippingShare(int versandkostenanteil);

// The end price: every line's quantity times its unit price, plus the
// shipping share, which is added also when nothing is ordered.
[[nodiscard]] std::int64_t OrderTotal(const QuantityTexts& quantities, int versandkostenanteil);

// The caption of the end price panel EndSumme for an end price of `total`:
// its digits followed by ",- DM", or the empty text when the total is the
// shipping share alone (6 or 12), i.e. nothing has been ordered.
[[nodiscard]] std::string EndSummeCaption(std::int64_t total);

// What the recalculation BERECHNE_BESTELLZETTEL writes into the form: the
// caption of every line's Summe label, in catalogue order, and of EndSumme.
struct OrderFigures {
    std::array<std::string, CatalogueLineCount> LineSums;
    std::string EndSumme;
};

// Recalculates every line sum and the end price from the quantity fields as
// held and the selected shipping item.
[[nodiscard]] OrderFigures RecalculateOrder(const QuantityTexts& quantities, int versandkostenanteil);

}  // namespace volmar
