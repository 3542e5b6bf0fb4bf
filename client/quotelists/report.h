// The quote list (view kind 8193). This is its least form: the view holds
// its attributes and the rows it shows, and answers the ten operations with
// the base's behaviour; the list's grid, columns, sorting and flashing come
// with the quote-list subsystem.
#pragma once
#include "views/multi_view_child.h"

#include <vector>

class TReport : public TChildView {
public:
    // With no attributes the quote-list defaults; tabs and columns come from
    // the sub-window data record.
    TReport(TMultiViewMain* owner, const VIEW_ATTR_15* attr, MVCDATA_16* record, ViewHistory* history, PageNode* node);

    // The instruments of the rows in row order; the grid's current row (the
    // header is row 0) and top row.
    std::vector<STKPTR> rows;
    int32_t currentRow = 1;
    int32_t topRow = 1;

    // Selects the instrument's row when the list holds it.
    void GotoStock(const STKPTR& stock);

    // A new list of the rows' instruments, positioned on the current row.
    uint32_t HandOverList(int32_t& position) override;
    // The top row is kept in the attributes' period field.
    void StoreViewState(MVCDATA_16* record) override;
};

// The ranking view (kind 8192), least form.
class TInteSort : public TChildView {
public:
    TInteSort(TMultiViewMain* owner, const VIEW_ATTR_15* attr, MVCDATA_16* record, ViewHistory* history, PageNode* node);
};

// Lets the page window make the views of this room: quote lists, rankings,
// news and text views.
void RegisterQuoteListViews();
