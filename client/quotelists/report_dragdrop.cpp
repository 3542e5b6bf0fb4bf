// Instruments dragged out of a list and dropped onto a list of a user block.
#include "drag_source.h"
#include "report.h"

#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "platform/windows/msgbox.h"
#include "views/view_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A code that fills its field has no terminating zero, so the length is bounded by the field size.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

// The market number is checked against MarketCount before it indexes the table. The caller owns
// the returned object and must release it.
CDragDropStringObject* TReport::NewStockDragObject() const
{
    const STKINFO* info = GetStockInfo(attr.stock);
    const TMarketData* market = attr.stock.market < MarketCount ? MarketTable[attr.stock.market] : nullptr;
    if (!info || !market) return nullptr;
    const std::string text =
        FieldText(market->info.code, sizeof market->info.code) + "," + FieldText(info->code, sizeof info->code);
    return new CDragDropStringObject(text.c_str());
}

bool TReport::StartStockDrag()
{
    CDragDropStringObject* data = NewStockDragObject();
    if (!data) return false;
    // The outcome is not used: the receiving list takes the instrument
    // through its own message.
    DWORD effect = DROPEFFECT_NONE;
    if (ReportViewDropSource) DoDragDrop(data, ReportViewDropSource, DROPEFFECT_COPY, &effect);
    // DoDragDrop returns only when the drag has ended, so the list's own reference can go here.
    data->Release();
    DrawGrid1->Tag = 0;
    return true;
}

// Needs the grid's window and does nothing when already registered. OLE takes its own reference to
// the target; the one held in FDropTarget is given back in RevokeDropTarget, or at once when
// registering fails.
void TReport::RegisterDropTarget()
{
    if (FDropTarget || !DrawGrid1->HandleAllocated()) return;
    FDropTarget = new CReportViewDropTarget(Handle);
    if (RegisterDragDrop(DrawGrid1->Handle, FDropTarget) != S_OK) {
        FDropTarget->Release();
        FDropTarget = nullptr;
    }
}

void TReport::RevokeDropTarget()
{
    if (FDropTarget) {
        // OLE's registration is tied to the window, so it is withdrawn while the grid still has
        // its handle.
        if (DrawGrid1 && DrawGrid1->HandleAllocated()) RevokeDragDrop(DrawGrid1->Handle);
        FDropTarget->Release();
        FDropTarget = nullptr;
    }
    // Drops not yet handled name nothing once the list is gone.
    if (HandleAllocated()) DropHandOffDiscard(Handle);
}

int32_t TReport::DataRowAtScreen(int x, int y) const
{
    POINT at{x, y};
    ::ScreenToClient(DrawGrid1->Handle, &at);
    int col = -1, row = -1;
    DrawGrid1->MouseToCell(at.x, at.y, col, row);
    // Grid row 0 is the header, so grid row 3 gives data row 2; the header and the space past the
    // last row give -1.
    return col >= 0 && row >= 1 && row <= FDataRows ? row - 1 : -1;
}

// An instrument already in the block is moved or just selected, a new one is inserted. Changes go
// to the block's members first and are saved, then the row copies, the row index and the sort
// follow.
int32_t TReport::OnInstrumentDropped(uint32_t number, int x, int y)
{
    // The hand-off is taken (and so released) before anything is checked.
    STKPTR stock;
    if (!TakeDroppedStock(Handle, number, stock)) return -1;
    if (!FBlock || FBlock->kind < BLOCK_USER || !FBlock->members) return -1;
    BLOCKINFO& block = *FBlock;
    const int32_t d = DataRowAtScreen(x, y);
    const int32_t count = block.memberCount;
    // Only in sequence order does the drop point stand for a place in the block; under another
    // sort column it does not affect the member order.
    const bool bySequence = attr.sortColumn == 0;
    TMsgDrawGrid& g = *DrawGrid1;

    int32_t t = -1;
    // Market and index identify a member; the type is not compared.
    for (int32_t i = 0; i < count && t < 0; ++i)
        if (block.members[i].market == stock.market && block.members[i].index == stock.index) t = i;

    // The member index a row of the grid stands for in block order.
    auto targetIndex = [&](int32_t onEmpty) {
        // In reversed order the rows run from the last member to the first: with 5 members, row 1
        // stands for member 5 - 1 - 1 = 3. A drop outside the rows (d = -1) gives 5, which is out
        // of range and becomes 0, the member at the bottom of the list.
        if (FSortDown == 1) return d < 0 ? onEmpty : d;
        const int32_t c = count - d - 1;
        return c < count ? c : 0;
    };

    if (t >= 0) {
        if (!bySequence) {
            const int32_t top = g.TopRow;
            attr.stock = stock;
            KeepCurrentInView();
            g.Invalidate();
            // Only rows in view are subscribed, so a scrolled grid needs a new subscription.
            if (g.TopRow != top) PostRebuildSubscription();
        } else {
            const int32_t c = targetIndex(count - 1);
            // Dropped on its own place, the member stays put and nothing is saved.
            if (c != t) {
                const BLKSTKPTR moving = block.members[t];
                // The members between the two places close the gap by one. From t = 4 to c = 1,
                // members 1 to 3 move up to 2 to 4; from t = 1 to c = 4, members 2 to 4 move down
                // to 1 to 3.
                if (c < t)
                    std::memmove(block.members + c + 1, block.members + c, sizeof(BLKSTKPTR) * size_t(t - c));
                else
                    std::memmove(block.members + t, block.members + t + 1, sizeof(BLKSTKPTR) * size_t(c - t));
                block.members[c] = moving;
                // Each member's position must equal its index; the flash fields are cleared before
                // the records are copied into the rows.
                for (int32_t i = 0; i < count; ++i) {
                    block.members[i].position = uint16_t(i);
                    block.members[i].rowState = 0;
                    block.members[i].rowData = 0;
                }
                SaveUserBlocks();
                FDataRows = std::min<int32_t>(count, REPORT_ROW_ROOM);
                std::memcpy(FRowBuf, block.members, sizeof(ReportRow) * size_t(FDataRows));
                RebuildRowIndex();
                attr.stock = stock;
                KeepCurrentInView();
                FSelectFirst = 0;
                // Rows changed: a ranking asked for the old rows is stale.
                ++FRequestSeq;
                SortRows(true);
                g.Invalidate();
            }
        }
    } else {
        // The insertion below writes to slot memberCount, so a full block has to be refused first.
        if (count >= BLOCK_MEMBER_ROOM) {
            MessageBoxA(Handle, "自选品种数量太多，请加至其它自选板块。  ", "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
            return -1;
        }
        // Under another sort column the new member goes to the end of the block.
        const int32_t f = bySequence ? targetIndex(count) : count;
        std::memmove(block.members + f + 1, block.members + f, sizeof(BLKSTKPTR) * size_t(count - f));
        BLKSTKPTR member{};
        member.market = stock.market;
        member.type = stock.type;
        member.index = stock.index;
        block.members[f] = member;
        block.memberCount = uint16_t(count + 1);
        // Runs to count inclusive, because the block now holds one member more.
        for (int32_t i = 0; i <= count; ++i) block.members[i].position = uint16_t(i);
        SaveUserBlocks();

        // The row goes where it was dropped; the sort puts it in its place.
        const int32_t rows = std::min<int32_t>(FDataRows, REPORT_ROW_ROOM - 1);
        const int32_t at = d < 0 || d > rows ? rows : d;
        // Row copies keep their members' positions: with f = 2, rows at positions 2 and 3 become 3
        // and 4, leaving 2 for the new one.
        for (int32_t i = 0; i < rows; ++i)
            if (FRowBuf[i].position >= f) ++FRowBuf[i].position;
        std::memmove(FRowBuf + at + 1, FRowBuf + at, sizeof(ReportRow) * size_t(rows - at));
        FRowBuf[at] = member;
        FRowBuf[at].position = uint16_t(f);
        FDataRows = rows + 1;
        for (int32_t i = 0; i < FDataRows; ++i) {
            FRowBuf[i].rowState = 0;
            FRowBuf[i].rowData = 0;
        }
        RebuildRowIndex();
        // The header plus at least one row.
        g.RowCount = std::max(FDataRows + 1, 2);
        attr.stock = stock;
        // Its row becomes current (and in view) before the sort moves it.
        KeepCurrentInView();
        FSelectFirst = 0;
        ++FRequestSeq;
        SortRows(true);
        g.Invalidate();
    }
    // Also reached when the instrument was only selected or did not move; a list that is not
    // active leaves the order contract alone.
    if (active)
        if (ViewHost* host = GetViewHost()) host->SetOrderContract(stock, 1);
    return 0;
}
