#include "order/order_value.h"

namespace volmar {

OrderValue InitialOrderValue()
{
    OrderValue order;
    const auto& catalogue = Catalogue();
    for (std::size_t i = 0; i < CatalogueLineCount; ++i) {
        order.Lines[i].Description = std::string(catalogue[i].Description);
        order.Lines[i].UnitPrice = std::string(catalogue[i].UnitPriceCaption);
    }
    return order;
}

QuantityTexts QuantitiesOf(const OrderValue& order)
{
    QuantityTexts quantities;
    for (std::size_t i = 0; i < CatalogueLineCount; ++i)
        quantities[i] = order.Lines[i].Quantity;
    return quantities;
}

void Recalculate(OrderValue& order)
{
    const OrderFigures figures = RecalculateOrder(QuantitiesOf(order), order.Versandkostenanteil);
    for (std::size_t i = 0; i < CatalogueLineCount; ++i)
        order.Lines[i].LineSum = figures.LineSums[i];
    order.EndSumme = figures.EndSumme;
}

}  // namespace volmar
