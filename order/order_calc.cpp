/*
 * Holds the fixed price list and works out the line sums and the end price from the quantity
 * texts. RecalculateOrder takes two paths through the same texts: LineSumText multiplies the
 * digits as text, while OrderTotal multiplies the saturating number from QuantityOf. Both agree as
 * long as a quantity fits into 32 bits. Nothing is kept between calls.
 */
#include "order/order_calc.h"

#include <limits>

namespace volmar {

namespace {

// A plain range test does not depend on the locale and accepts negative char values, so the bytes
// of a UTF-8 letter simply count as no digits.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The decimal digits of `text` in their order, at most `limit` of them.
std::string DigitsOf(std::string_view text, std::size_t limit)
{
    std::string digits;
    for (char c : text) {
        if (!IsDigit(c))
            continue;
        // Leading zeros count towards the limit too.
        if (digits.size() == limit)
            break;
        digits += c;
    }
    return digits;
}

// `digits` times `factor` in decimal, without leading zeros ("0" for zero).
// Works digit by digit, so twenty digits times a price never overflow.
std::string MultiplyDecimal(const std::string& digits, std::uint32_t factor)
{
    // Long multiplication from the last digit: "12" times 34 gives 68, writes 8 and carries 6;
    // then 34 + 6 = 40 writes 0 and carries 4, which the second loop puts in front as "408".
    std::string product;
    std::uint64_t carry = 0;
    for (std::size_t i = digits.size(); i > 0; --i) {
        const std::uint64_t step = static_cast<std::uint64_t>(digits[i - 1] - '0') * factor + carry;
        product.insert(product.begin(), static_cast<char>('0' + step % 10));
        carry = step / 10;
    }
    while (carry > 0) {
        product.insert(product.begin(), static_cast<char>('0' + carry % 10));
        carry /= 10;
    }
    // Zeros in the quantity leave zeros in front of the product; a product of zeros alone becomes
    // a single "0".
    const std::size_t first = product.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : product.substr(first);
}

}  // namespace

// The index ties a line to its quantity text and its line sum, so reordering must keep all three
// in step. Each price stands twice, as caption and as number, and both must change together.
const std::array<CatalogueLine, CatalogueLineCount>& Catalogue()
{
    static constexpr std::string_view Dos = " Dos Programme ";
    static constexpr std::string_view Win = " Windows Programme ";
    // "´" after LUMARA is the acute accent U+00B4, not an apostrophe.
    static const std::array<CatalogueLine, CatalogueLineCount> lines{{
        {Dos, "NORDIXPriv", "NORDIX, private Nutzung", "34,- DM", 34},
        {Dos, "NORDIXGew", "NORDIX, gewerbliche Nutzung", "68,- DM", 68},
        {Dos, "TAVEROPriv", "TAVERO, private Nutzung", "30,- DM", 30},
        {Dos, "TAVEROGew", "TAVERO, gewerbliche Nutzung", "50,- DM", 50},
        {Dos, "ZORBIKPriv", "ZORBIK, private Nutzung", "34,- DM", 34},
        {Dos, "ZORBIKGew", "ZORBIK, gewerbliche Nutzung", "68,- DM", 68},
        {Dos, "FERNICPriv", "FERNIC, private Nutzung", "59,- DM", 59},
        {Dos, "FERNICGew", "FERNIC, gewerbliche Nutzung", "89,- DM", 89},
        {Win, "LUMWAPriv", "LUMARA\u00B4 WAVs, private Nutzung", "70,- DM", 70},
        {Win, "LUMWAGew", "LUMARA\u00B4 WAVs, gew. Nutzung", "140,- DM", 140},
        {Win, "LUMVOPriv", "LUMARA\u00B4 VOCs, private Nutzung", "70,- DM", 70},
        {Win, "LUMVOGew", "LUMARA\u00B4 VOCs, gew. Nutzung", "140,- DM", 140},
        {Win, "LUMICO", "LUMARA\u00B4 Icons, priv./gew.", "34,- DM", 34},
    }};
    return lines;
}

std::int32_t QuantityOf(std::string_view text)
{
    // The value is at most INT32_MAX before each step, so ten times it plus a digit fits into 64
    // bits and can be compared before narrowing.
    constexpr std::int64_t Largest = std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    for (char c : text) {
        if (!IsDigit(c))
            continue;
        value = value * 10 + (c - '0');
        if (value > Largest)
            return static_cast<std::int32_t>(Largest);
    }
    return static_cast<std::int32_t>(value);
}

// A negative price is negated in unsigned arithmetic, which is defined even for INT32_MIN.
std::string LineSumText(std::string_view text, std::int32_t unitPrice)
{
    const std::string digits = DigitsOf(text, 20);
    if (digits.empty())
        return {};
    // Prices are positive; the sum is written without sign in any case.
    const std::uint32_t factor = unitPrice < 0 ? 0u - static_cast<std::uint32_t>(unitPrice)
                                               : static_cast<std::uint32_t>(unitPrice);
    return MultiplyDecimal(digits, factor) + ",- DM";
}

std::int32_t ShippingShare(int versandkostenanteil)
{
    // Any value other than 1, a negative one included, takes the lower share.
    return versandkostenanteil == 1 ? 12 : 6;
}

std::int64_t OrderTotal(const QuantityTexts& quantities, int versandkostenanteil)
{
    // Saturated quantities at prices up to 140 exceed 32 bits by far, but thirteen such products
    // fit into 64.
    std::int64_t total = 0;
    const auto& catalogue = Catalogue();
    for (std::size_t i = 0; i < CatalogueLineCount; ++i)
        total += static_cast<std::int64_t>(QuantityOf(quantities[i])) * catalogue[i].UnitPrice;
    return total + ShippingShare(versandkostenanteil);
}

std::string EndSummeCaption(std::int64_t total)
{
    const std::string text = std::to_string(total) + ",-";
    // Comparing with the bare shares is enough, because the lowest unit price is 30: one ordered
    // item already makes at least 36.
    if (text == "6,-" || text == "12,-")
        return {};
    return text + " DM";
}

OrderFigures RecalculateOrder(const QuantityTexts& quantities, int versandkostenanteil)
{
    OrderFigures figures;
    const auto& catalogue = Catalogue();
    for (std::size_t i = 0; i < CatalogueLineCount; ++i)
        figures.LineSums[i] = LineSumText(quantities[i], catalogue[i].UnitPrice);
    // The end price is computed from the quantities, not from the captions above. A single "2  "
    // for the first line shows "68,- DM", and with a share of 6 the end price is "74,- DM".
    figures.EndSumme = EndSummeCaption(OrderTotal(quantities, versandkostenanteil));
    return figures;
}

}  // namespace volmar
