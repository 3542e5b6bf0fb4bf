/*
 * Answers which rows of the position array hold one instrument, from a single index kept between
 * calls. Each lookup first compares the array with the one the index was built over and rebuilds
 * on a difference, so writers of the array need not tell it anything.
 */
#include "trading/position_index.h"

#include "trading/trade_book.h"

const std::vector<int32_t>& InstrumentRows::Of(uint32_t key) const
{
    static const std::vector<int32_t> none;
    const auto found = rows.find(key);
    return found == rows.end() ? none : found->second;
}

const std::vector<int32_t>& PositionRowsOf(uint8_t market, uint16_t index)
{
    static InstrumentRows positions;
    // A new array may stand where a freed one stood with the same version:
    // its address, records and count are compared too.
    static const EArray<InvestorPosition_Lite>* builtOver = nullptr;
    static const InvestorPosition_Lite* builtItems = nullptr;
    static int32_t builtCount = -1;
    const EArray<InvestorPosition_Lite>* array = Positions;
    if (!array) {
        positions.Forget();
        builtOver = nullptr;
        // Forget keeps the old rows, so a key that cannot occur is looked up: InstrumentKey leaves
        // bits 8 to 15 zero, and ~0u has them set.
        return positions.Of(~0u);
    }
    const InvestorPosition_Lite* items = array->GetItems();
    if (array != builtOver || items != builtItems || array->GetCount() != builtCount ||
        !positions.Current(array->Version())) {
        positions.Build(array->GetCount(), array->Version(),
                        [items](int32_t i) { return InstrumentKey(items[i].stock.market, items[i].stock.index); });
        builtOver = array;
        builtItems = items;
        builtCount = array->GetCount();
    }
    return positions.Of(InstrumentKey(market, index));
}
