// The T-shaped option board (kind 8198), least form: it holds its
// attributes and the contracts of its rows, and answers the ten operations
// with the base's behaviour. The board comes with the options subsystem.
#pragma once
#include "views/multi_view_child.h"

#include <vector>

class TReportTStl : public TChildView {
public:
    TReportTStl(TMultiViewMain* owner, const VIEW_ATTR_15* attr, MVCDATA_16* record, ViewHistory* history,
                PageNode* node);

    // A new instrument list of the board's contracts in row order (0 when
    // there are none) and the position of the view's contract in it.
    uint32_t GetStockList(int32_t& position);
    uint32_t HandOverList(int32_t& position) override { return GetStockList(position); }

    std::vector<STKPTR> contracts;
};

// Lets the page window make option boards.
void RegisterOptionBoardView();
