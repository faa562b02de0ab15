/*
 * Collects the quantity texts of an order's lines, index for index, into one value.
 */
#include "order/order_value.h"

namespace volmar {

QuantityTexts QuantitiesOf(const OrderValue& order)
{
    QuantityTexts quantities;
    for (std::size_t i = 0; i < CatalogueLineCount; ++i)
        quantities[i] = order.Lines[i].Quantity;
    return quantities;
}

}  // namespace volmar
