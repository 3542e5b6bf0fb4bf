// The quote list's block tabs and context menu: which blocks get into and
// out of the tabs, the tab strip's painting and clicks, user blocks, hidden
// codes and the alert of a row.
#include "report.h"

#include "adj_title.h"
#include "block_editors.h"
#include "quotelist_services.h"

#include "foundation/configure_mgr.h"
#include "foundation/display_settings.h"
#include "foundation/user_folder.h"
#include "marketdata/market_data.h"
#include "marketdata/stock_lookup.h"
#include "platform/files/profile.h"
#include "platform/windows/msgbox.h"
#include "views/multi_view_main.h"
#include "views/draw_view.h"
#include "views/view_helpers.h"
#include "views/view_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

// Keeps the open blocks of one quote list in three parallel lists, FTabBlockIds, attr.blocks and
// the captions in Tabs->Tabs, which must stay in the same order. A tab is loaded either by
// assigning Tabs->TabIndex, with -1 assigned first where the same index must count as a change, or
// by calling TabsChange directly, with OnChange taken off if the index moves too. Closing the
// loaded tab or removing a block first takes the id out with DropTabId, then deletes the caption.
// The row commands work on the loaded rows in FRowBuf, where data row s is grid row s + 1 because
// row 0 is the header.
uint32_t TabSet = 0;
// The strip's background runs from TabSetLight at the top to TabSet at the bottom; a hot or
// selected tab does the same with TabSetHotLight and TabSetHot.
uint32_t TabSetLight = 0xFFFFFF;
uint32_t TabSetCaption = 0xFFFFFF;
uint32_t TabSetCol = 0xFFFFFF;
uint32_t TabSetHot = 0xFFFFFF;
uint32_t TabSetHotLight = 0;
uint32_t TabSetHotCaption = 0;

namespace {

constexpr const char* TabsFullText = "最多只能同时显示 64 个板块。要添加板块，请先移除一些不使用的板块。  ";
// Counts the terminating zero, so the longest list of hidden codes is one character shorter.
constexpr size_t HiddenListRoom = 4096;

// A kind-2 block belongs to the nearest block before it that is not of
// kind 2 (its market's head block); any other block heads its own family.
const BLOCKINFO* FamilyHead(const BLOCKINFO* b)
{
    if (!b || b->kind != BLOCK_SYSTEM) return b;
    // The block id doubles as the index into BlockTable. Id 0, or an id past the table, never
    // enters the loop, and the block then counts as its own head.
    for (int32_t i = int32_t(b->blockId) - 1; i >= 0 && i < BLOCK_ROOM; --i)
        if (BlockTable[i].kind != BLOCK_SYSTEM) return &BlockTable[i];
    return b;
}

std::string HiddenCodesFile() { return std::string(UserFolder) + "HideCode.ini"; }

// A block name may serve as a key of the hidden codes file only when it
// cannot break the file's lines.
bool UsableAsKey(const std::string& name)
{
    // A '=' would end the key early, and a leading '[' would make the line read as a section
    // header.
    return !name.empty() && name.find_first_of("\r\n") == std::string::npos && name.find('=') == std::string::npos &&
           name[0] != '[';
}

uint8_t Channel(uint32_t c, int shift) { return uint8_t((c >> shift) & 0xFF); }

// The colour light - (light - dark) * t per channel, truncated.
COLORREF Blend(uint32_t light, uint32_t dark, double t)
{
    // With t = 0 this gives the light colour, with t = 1 the dark one. For light 255, dark 0 and t
    // = 0.5 the result is 127.5, cut to 127.
    auto mix = [&](int shift) {
        const int l = Channel(light, shift), d = Channel(dark, shift);
        return uint8_t(int(l - (l - d) * t));
    };
    return RGB(mix(0), mix(8), mix(16));
}

}  // namespace

// Market and index must both match, since an index alone is not enough to tell stocks of two
// markets apart. A null block or one without a member array holds nothing.
bool BlockHoldsStock(const BLOCKINFO* b, const STKPTR& stock)
{
    if (!b || !b->members) return false;
    for (uint16_t i = 0; i < b->memberCount; ++i)
        if (b->members[i].market == stock.market && b->members[i].index == stock.index) return true;
    return false;
}

// The "^" in front of a BLOCK_SYSTEM caption is more than text: TabsDrawItem replaces it with a
// mark and TabsLButtonDown tests for it.
AnsiString NewTabCaption(const BLOCKINFO* b)
{
    std::string name = BlockName(b);
    static const std::string market = "市场";
    // Only a suffix is cut, so "上海市场" becomes "上海" while the same word inside a name stays.
    if (name.size() >= market.size() && name.compare(name.size() - market.size(), market.size(), market) == 0)
        name.resize(name.size() - market.size());
    return AnsiString(((b && b->kind == BLOCK_SYSTEM ? "^" : "") + name).c_str());
}

// Does not check for room, so the caller must make sure that FTabCount is below REPORT_TAB_ROOM.
// It also leaves attr.blockCount to the caller, because InitView uses that count as its loop bound
// while it calls this method.
void TReport::AddTab(uint16_t blockId)
{
    const BLOCKINFO* b = FindBlockById(int16_t(blockId));
    FTabBlockIds[FTabCount] = blockId;
    attr.blocks[FTabCount] = blockId;
    ++FTabCount;
    // An unknown id still gets a caption, an empty one, so that strip positions and ids stay
    // aligned.
    Tabs->Tabs->Add(b ? NewTabCaption(b) : AnsiString());
}

// Closes the gap in the two id arrays and clears the freed last slot: ids 5, 7, 9 with index 1
// become 5, 9, 0. The caption in the strip is not touched; the caller has to delete it. An index
// out of range is ignored.
void TReport::DropTabId(int32_t index)
{
    if (index < 0 || index >= FTabCount) return;
    for (int32_t i = index; i + 1 < FTabCount; ++i) {
        FTabBlockIds[i] = FTabBlockIds[i + 1];
        attr.blocks[i] = attr.blocks[i + 1];
    }
    --FTabCount;
    FTabBlockIds[FTabCount] = 0;
    attr.blocks[FTabCount] = 0;
    attr.blockCount = uint32_t(FTabCount);
}

// Selects a tab and loads it exactly once. With OnChange off, the new TabIndex cannot start a load
// of its own, and the direct TabsChange call also loads a tab that was selected already.
void TReport::LoadTabQuietly(int32_t index)
{
    auto change = std::move(Tabs->OnChange);
    // A moved-from handler is not guaranteed to be empty, so it is cleared explicitly.
    Tabs->OnChange = nullptr;
    Tabs->TabIndex = index;
    bool allow = true;
    TabsChange(nullptr, index, allow);
    Tabs->OnChange = std::move(change);
}

// Tabs are compared by family, so a market has one tab whatever type it shows. Say block 4 is the
// head, 5 and 6 are its kind-2 blocks and a tab holds 5: asking for 6 turns that tab into 6,
// asking for 4 just selects it and leaves 5 in it. Returns false for an unknown id, or when a new
// tab is needed and the strip is full.
bool TReport::SelectBlockTab(uint16_t blockId)
{
    const BLOCKINFO* wanted = FindBlockById(int16_t(blockId));
    if (!wanted) return false;
    const BLOCKINFO* head = FamilyHead(wanted);
    for (int32_t i = 0; i < FTabCount; ++i) {
        // A tab whose id no longer finds a block has a null head and so never matches, as head is
        // not null here.
        if (FamilyHead(FindBlockById(int16_t(FTabBlockIds[i]))) != head) continue;
        if (wanted->kind != BLOCK_SYSTEM) {
            Tabs->TabIndex = i;
            return true;
        }
        // Another type of the same market: the tab turns into this type and
        // is loaded even when it was selected already.
        FTabBlockIds[i] = blockId;
        attr.blocks[i] = blockId;
        Tabs->Tabs->Put(i, AnsiString(("^" + BlockName(wanted)).c_str()));
        Tabs->TabIndex = -1;
        Tabs->TabIndex = i;
        return true;
    }
    if (FTabCount >= REPORT_TAB_ROOM) return false;
    AddTab(blockId);
    attr.blockCount = uint32_t(FTabCount);
    if (wanted->kind == BLOCK_SYSTEM) Tabs->TabIndex = -1;
    Tabs->TabIndex = FTabCount - 1;
    return true;
}

// Does nothing when the stock is not among the loaded rows. Otherwise the grid row, its height and
// attr.stock move together.
void TReport::SelectRowOf(const STKPTR& stock, bool repaint)
{
    const int32_t j = FindRow(stock);
    if (j < 0) return;
    TMsgDrawGrid& g = *DrawGrid1;
    const int32_t previous = g.Row;
    // The old row gets its normal height before the new one is enlarged; in the other order,
    // selecting the same row again would leave it small. The range check covers a row number left
    // over from a longer list.
    if (previous >= 1 && previous < g.RowCount) g.RowHeights[previous] = g.DefaultRowHeight;
    g.Row = j + 1;
    g.RowHeights[j + 1] = int(float(g.DefaultRowHeight) * SelectedRowScale);
    attr.stock = RowStock(j);
    if (repaint) RepaintSelection(j + 1, previous);
}

// Searches from the cheapest place outward: the loaded rows, then the members of the other tabs,
// then the block that GetBlockIdOfStock names, which gets a new tab. If that block is unknown,
// nothing changes.
void TReport::GotoStock(const STKPTR& stock)
{
    if (FTabCount <= 0) return;
    if (FindRow(stock) >= 0) {
        SelectRowOf(stock, true);
        return;
    }
    for (int32_t i = 0; i < FTabCount; ++i) {
        // FindRow has already searched the loaded block. With no tab selected, none is skipped.
        if (Tabs->TabIndex >= 0 && FTabBlockIds[i] == attr.blockId) continue;
        if (!BlockHoldsStock(FindBlockById(int16_t(FTabBlockIds[i])), stock)) continue;
        LoadTabQuietly(i);
        SelectRowOf(stock, false);
        return;
    }
    const uint16_t own = GetBlockIdOfStock(stock);
    const BLOCKINFO* b = FindBlockById(int16_t(own));
    if (!b) return;
    if (FTabCount >= REPORT_TAB_ROOM) {
        // The 64th tab gives way.
        FTabCount = REPORT_TAB_ROOM - 1;
        // The count is lowered and tab 0 loaded before the last caption is deleted, so the strip
        // never loses the tab it has selected. The id left in the last slot is overwritten just
        // below.
        attr.blockCount = uint32_t(FTabCount);
        LoadTabQuietly(0);
        Tabs->Tabs->Delete(REPORT_TAB_ROOM - 1);
    }
    FTabBlockIds[FTabCount] = own;
    attr.blocks[FTabCount] = own;
    ++FTabCount;
    attr.blockCount = uint32_t(FTabCount);
    Tabs->Tabs->Add(AnsiString(BlockName(b).c_str()));
    LoadTabQuietly(FTabCount - 1);
    SelectRowOf(stock, false);
}

// Closes the tab of the loaded block, but never the last one; RemoveBlock handles that case
// itself.
void TReport::N3Click()
{
    if (FTabCount < 2) return;
    // FLoadedTab is just the fallback for when no tab carries attr.blockId.
    int32_t i = FLoadedTab;
    for (int32_t k = 0; k < FTabCount; ++k)
        if (FTabBlockIds[k] == attr.blockId) {
            i = k;
            break;
        }
    DropTabId(i);
    Tabs->TabIndex = -1;
    // With ids 5, 7, 9 and the first tab closed, the ids are already 7, 9 here. The strip selects
    // its second caption while the first is deleted, then goes through -1 to 0, so that 7 is
    // loaded under its final index.
    if (i == 0) {
        Tabs->TabIndex = 1;
        Tabs->Tabs->Delete(0);
        Tabs->TabIndex = -1;
        Tabs->TabIndex = 0;
    } else {
        // Ids below i did not move, so the left neighbour can be loaded before caption i is
        // deleted.
        Tabs->TabIndex = i - 1;
        Tabs->Tabs->Delete(i);
    }
}

// Three cases: a block in another tab goes without a load, the loaded block goes through N3Click
// while other tabs remain, and the last tab is refilled with a default block, so the strip is not
// left empty.
void TReport::RemoveBlock(uint16_t blockId)
{
    if (blockId != attr.blockId) {
        for (int32_t i = 0; i < FTabCount; ++i) {
            if (FTabBlockIds[i] != blockId) continue;
            // Out of the tabs without loading anything.
            DropTabId(i);
            auto change = std::move(Tabs->OnChange);
            Tabs->OnChange = nullptr;
            const int selected = Tabs->TabIndex;
            Tabs->Tabs->Delete(i);
            // Tabs right of the deleted one move down by one, and FLoadedTab has to follow.
            if (FLoadedTab > i) --FLoadedTab;
            // FTabCount is already the new count. Deleting tab 2 turns selection 5 into 4,
            // deleting tab 5 leaves selection 2 alone, and -1 stays -1.
            Tabs->TabIndex = selected > i ? selected - 1 : std::min(selected, FTabCount - 1);
            Tabs->OnChange = std::move(change);
            return;
        }
        return;
    }
    if (FTabCount >= 2) {
        N3Click();
        return;
    }
    // The default is the first name in the blank-separated SysBlocks setting; with the built-in
    // text that is "上海期货交易所".
    char names[512] = {};
    const AnsiString text = ConfigureMgr::Instance()->GetString(
        0, "Parameter", "SysBlocks", "上海期货交易所 大连商品期交所 郑州商品期交所 中国金融期交所");
    std::snprintf(names, sizeof names, "%s", text.c_str());
    if (char* blank = std::strchr(names, ' ')) *blank = 0;
    const BLOCKINFO* b = FindBlockByName(names);
    // A name that matches no block falls back to id 0.
    const uint16_t id = b ? b->blockId : 0;
    FTabBlockIds[0] = id;
    attr.blocks[0] = id;
    attr.blockId = id;
    attr.blockCount = 1;
    const BLOCKINFO* shown = FindBlockById(int16_t(id));
    const AnsiString caption = shown ? NewTabCaption(shown) : AnsiString();
    auto change = std::move(Tabs->OnChange);
    Tabs->OnChange = nullptr;
    // Whatever the strip held before, it ends with exactly one caption, matching the FTabCount of
    // 1 set below.
    if (Tabs->Tabs->Count == 0)
        Tabs->Tabs->Add(caption);
    else
        Tabs->Tabs->Put(0, caption);
    while (Tabs->Tabs->Count > 1) Tabs->Tabs->Delete(Tabs->Tabs->Count - 1);
    Tabs->OnChange = std::move(change);
    FTabCount = 1;
    // Assigning 0 to an index that is 0 already would be no change, so in that case the load is
    // called directly.
    if (Tabs->TabIndex != 0) {
        Tabs->TabIndex = 0;
    } else {
        bool allow = true;
        TabsChange(Tabs, 0, allow);
    }
}

// The room check comes before the dialog, so a full strip refuses even a block whose family
// already has a tab.
void TReport::N1Click()
{
    ViewHost* host = GetViewHost();
    if (FTabCount >= REPORT_TAB_ROOM) {
        MessageBoxA(Handle, TabsFullText, "提示", MB_OK | MB_ICONINFORMATION);
        return;
    }
    auto* picker = new TEdtBlk(this, 0, BLOCK_MARKET, BLOCK_USER);
    picker->Caption = "选择板块";
    if (host) host->SetModalDialogFlags(true);
    ShowModalDialog(picker);
    if (host) host->SetModalDialogFlags(false);
    // The choice is copied out before the dialog object is deleted.
    const bool chosen = picker->chosen;
    const uint16_t id = picker->chosenId;
    delete picker;
    if (chosen) SelectBlockTab(id);
}

// Takes the row that is current at the time of the call. The other views are told after the member
// list has been extended, so they read the new state.
void TReport::AddSelectedToBlock(uint16_t blockId)
{
    const int32_t s = DrawGrid1->Row - 1;
    if (s < 0 || s >= FDataRows) return;
    BLOCKINFO* b = FindBlockById(int16_t(blockId));
    if (!b || !b->members) return;
    const STKPTR stock = RowStock(s);
    AppendStockToBlock(*b, stock);
    if (ViewHost* host = GetViewHost()) host->BroadcastToViews(NOTIFY_BLOCK_CHANGED, stock, blockId, 0);
}

// Both bounds are inclusive. With no block loaded the answer is false for any range, which
// disables the commands for user blocks and for other blocks alike.
bool TReport::LoadedKindIn(int low, int high) const { return FBlock && FBlock->kind >= low && FBlock->kind <= high; }

// Takes the current row's stock out of the loaded user block and out of the shown rows, without
// reloading the tab.
void TReport::N9Click()
{
    if (!LoadedKindIn(BLOCK_USER, 255)) return;
    TMsgDrawGrid& g = *DrawGrid1;
    const int32_t s = g.Row - 1;
    if (s < 0 || s >= FDataRows) return;
    // Copied first, because the row it comes from is overwritten below.
    const STKPTR stock = RowStock(s);
    if (FBlock->members) {
        for (uint16_t m = 0; m < FBlock->memberCount; ++m) {
            if (FBlock->members[m].market != stock.market || FBlock->members[m].index != stock.index) continue;
            std::memmove(FBlock->members + m, FBlock->members + m + 1,
                         sizeof(BLKSTKPTR) * size_t(FBlock->memberCount - m - 1));
            --FBlock->memberCount;
            // Positions must again equal the array order before the block is saved.
            for (uint16_t k = 0; k < FBlock->memberCount; ++k) FBlock->members[k].position = k;
            SaveUserBlocks();
            break;
        }
    }
    // Rows stand in display order, while position keeps their place in the block. Removing the row
    // with position 1 from positions 3, 0, 2, 1 leaves 3, 0, 2, which become 2, 0, 1.
    const uint16_t removed = FRowBuf[s].position;
    std::memmove(FRowBuf + s, FRowBuf + s + 1, sizeof(ReportRow) * size_t(FDataRows - s - 1));
    --FDataRows;
    for (int32_t k = 0; k < FDataRows; ++k)
        if (FRowBuf[k].position > removed) --FRowBuf[k].position;
    RebuildRowIndex();
    const int32_t previous = g.Row;
    // The grid keeps the header and at least one row, even when the list is empty.
    g.RowCount = std::max(FDataRows + 1, 2);
    if (FDataRows > 0) {
        // The selection moves to the row above the removed one: s = 4 gives grid row 4, which is
        // data row 3. For s = 0 it stays on grid row 1.
        const int32_t row = std::max(0, std::min(FDataRows, s) - 1) + 1;
        if (previous >= 1 && previous < g.RowCount) g.RowHeights[previous] = g.DefaultRowHeight;
        g.Row = row;
        g.RowHeights[row] = int(float(g.DefaultRowHeight) * SelectedRowScale);
        attr.stock = RowStock(row - 1);
        PassToOrderPanel(false);
        UpdateVertScroll();
        UpdateHorzScroll();
        PostRebuildSubscription();
    }
    ++FRequestSeq;
    g.Invalidate();
}

// Adds the current row's code to the comma-separated list kept under the block's name in section
// "Hide", then takes the row out of the view. User blocks are excluded; N9Click removes the member
// itself there.
void TReport::H1Click()
{
    if (!LoadedKindIn(0, BLOCK_USER - 1)) return;
    TMsgDrawGrid& g = *DrawGrid1;
    const int32_t a = g.Row - 1;
    if (a < 0 || a >= FDataRows) return;
    const std::string name = BlockName(FBlock);
    const STKINFO* info = GetStockInfo(RowStock(a));
    if (info && UsableAsKey(name)) {
        const std::string file = HiddenCodesFile();
        const std::string code(info->code, strnlen(info->code, sizeof info->code));
        std::vector<char> list(HiddenListRoom);
        GetPrivateProfileStringA("Hide", name.c_str(), "", list.data(), DWORD(list.size()), file.c_str());
        const size_t length = std::strlen(list.data());
        // A code already listed is not added twice. The 1 stands for the comma, and the strict
        // comparison leaves room for the terminating zero: 4088 + 6 + 1 = 4095 is accepted, 4089 +
        // 6 + 1 = 4096 is not.
        if (!code.empty() && !HiddenCodeListHolds(list.data(), code.c_str()) &&
            length + code.size() + 1 < HiddenListRoom) {
            std::string value(list.data());
            if (!value.empty()) value += ",";
            value += code;
            WritePrivateProfileStringA("Hide", name.c_str(), value.c_str(), file.c_str());
        }
    }
    // Hidden for now either way; the next load leaves it out when listed.
    std::memmove(FRowBuf + a, FRowBuf + a + 1, sizeof(ReportRow) * size_t(FDataRows - a - 1));
    --FDataRows;
    RebuildRowIndex();
    const int32_t previous = g.Row;
    g.RowCount = std::max(FDataRows + 1, 2);
    // The row number stays, so the next stock moves up under the selection. Only when the last row
    // was hidden does it step back by one.
    const int32_t row = std::min(previous, g.RowCount - 1);
    if (previous >= 1 && previous < g.RowCount) g.RowHeights[previous] = g.DefaultRowHeight;
    g.Row = row;
    g.RowHeights[row] = int(float(g.DefaultRowHeight) * SelectedRowScale);
    UpdateVertScroll();
    g.Invalidate();
    PostRebuildSubscription();
}

void TReport::W1Click()
{
    if (!LoadedKindIn(0, BLOCK_USER - 1)) return;
    const std::string name = BlockName(FBlock);
    // An empty string keeps the key with an empty list; a null pointer would delete the key.
    if (UsableAsKey(name)) WritePrivateProfileStringA("Hide", name.c_str(), "", HiddenCodesFile().c_str());
    bool allow = true;
    // The tab index does not change, so the reload has to be called directly.
    TabsChange(Tabs, Tabs->TabIndex, allow);
}

void TReport::N8Click()
{
    ViewHost* host = GetViewHost();
    if (!host || !host->AlertEngineExists()) return;
    uint8_t record[ALERT_RECORD_SIZE] = {};
    // The record is prepared from attr.stock before the dialog opens; if that fails, no dialog
    // appears.
    if (!PrepareAlertRecord(attr.stock, record)) return;
    const std::string label = AlertLabel(attr.stock);
    host->SetModalDialogFlags(true);
    const int edited = host->EditAlert(Handle, record, label.c_str());
    host->SetModalDialogFlags(false);
    // The subscription is rebuilt only when the dialog was confirmed with 1 and the alert was
    // really added.
    if (edited == 1 && host->AddAlert(record) >= 0) PostRebuildSubscription();
}

void TReport::NSyncClick()
{
    const bool wasOn = linked != 0;
    linked = wasOn ? 0 : 1;
    // Only switching off is passed on to the host.
    if (wasOn)
        if (ViewHost* host = GetViewHost()) host->UncheckLinkage();
}

// Runs before the menu shows and brings it in line with the loaded block and the tabs. The visible
// and enabled states repeat the checks that the click methods make themselves.
void TReport::PopupMenu1Popup()
{
    if (ViewMenuItem* a1 = PopupMenu1.Find("A1")) {
        // Filled anew each time, since user blocks may have come or gone since the last popup.
        a1->items.clear();
        for (int32_t i = 0; i < BlockCount && i < BLOCK_ROOM; ++i) {
            const BLOCKINFO& b = BlockTable[i];
            if (b.kind != BLOCK_USER || !b.inUse) continue;
            ViewMenuItem item;
            item.name = std::to_string(b.blockId);
            item.caption = BlockName(&b);
            // The handler captures the id by value and looks the block up again when clicked, so
            // it holds no reference into BlockTable.
            const uint16_t id = b.blockId;
            item.onClick = [this, id] { AddSelectedToBlock(id); };
            a1->items.push_back(item);
        }
    }
    if (ViewMenuItem* n3 = PopupMenu1.Find("N3")) n3->enabled = FTabCount > 1;
    if (ViewMenuItem* n9 = PopupMenu1.Find("N9")) n9->visible = LoadedKindIn(BLOCK_USER, 255);
    for (const char* name : {"H1", "W1"})
        if (ViewMenuItem* item = PopupMenu1.Find(name)) item->visible = LoadedKindIn(0, BLOCK_USER - 1);
    if (ViewMenuItem* sync = PopupMenu1.Find("NSync")) sync->checked = linked != 0;
}

void TReport::TabsMeasureTab(TObject*, int index, int& width)
{
    if (index < 0 || index >= Tabs->Tabs->Count) return;
    // Counts bytes, including the "^" of a market tab: a 6-byte caption gives 6 * 6 + 24 = 60.
    width = int(std::strlen(Tabs->Tabs->Get(index).c_str())) * 6 + 24;
}

void TReport::TabsDrawBackGround(HDC dc, const RECT& rect)
{
    // One less than the height, so the last line reaches t = 1. A strip one pixel high would
    // divide by zero, hence the test below.
    const int span = rect.bottom - rect.top - 1;
    for (int y = rect.top; y < rect.bottom; ++y) {
        const double t = span > 0 ? double(y - rect.top) / span : 0.0;
        HPEN pen = CreatePen(PS_SOLID, 1, Blend(TabSetLight, TabSet, t));
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, rect.left, y, nullptr);
        LineTo(dc, rect.right, y);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
}

void TReport::TabsDrawItem(HDC dc, RECT* rect, const AnsiString& caption, bool selected, bool hot)
{
    // Captions longer than 31 bytes are cut here, before DrawText adds its own ellipsis.
    char text[32] = {};
    std::snprintf(text, sizeof text, "%s", caption.c_str());
    const bool arrow = std::strcmp(text, "<") == 0 || std::strcmp(text, ">") == 0;
    RECT r = *rect;
    COLORREF textColour = 0;
    if (hot || selected) {
        // The shading leaves out the bottom two lines, so the last drawn offset is height - 3,
        // where t becomes 1.
        const int span = r.bottom - r.top - 3;
        for (int y = r.top; y < r.bottom - 2; ++y) {
            const double t = span > 0 ? double(y - r.top) / span : 0.0;
            HPEN pen = CreatePen(PS_SOLID, 1, Blend(TabSetHotLight, TabSetHot, t));
            HGDIOBJ old = SelectObject(dc, pen);
            // One pixel further left covers the separator line of an adjoining left neighbour. The
            // arrows have no separator.
            MoveToEx(dc, arrow ? r.left : r.left - 1, y, nullptr);
            LineTo(dc, r.right, y);
            SelectObject(dc, old);
            DeleteObject(pen);
        }
        textColour = COLORREF(TabSetHotCaption);
    } else {
        textColour = COLORREF(TabSetCaption);
        if (!arrow) {
            HPEN pen = CreatePen(PS_SOLID, 1, COLORREF(TabSetCol));
            HGDIOBJ old = SelectObject(dc, pen);
            MoveToEx(dc, r.right - 1, r.top + 6, nullptr);
            LineTo(dc, r.right - 1, r.bottom - 6);
            SelectObject(dc, old);
            DeleteObject(pen);
        }
    }
    const COLORREF previous = SetTextColor(dc, textColour);
    SetBkMode(dc, TRANSPARENT);
    if (text[0] == '^') {
        // A market tab: its type-menu mark instead of the "^".
        r.right -= 6;
        DrawTextA(dc, text + 1, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        // Draws a small triangle of 1, 3 and 5 pixels. With a tab ending at 100, R is 94 and the
        // mark spans 86 to 90, which lies within the 16 that TabsLButtonDown tests.
        const int R = r.right, T = r.top;
        SetPixel(dc, R - 6, T + 9, textColour);
        for (int x = R - 7; x <= R - 5; ++x) SetPixel(dc, x, T + 10, textColour);
        for (int x = R - 8; x <= R - 4; ++x) SetPixel(dc, x, T + 11, textColour);
    } else if (arrow) {
        const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2 - 1;
        // Four columns of 1, 3, 5 and 7 pixels form the arrow. For "<" they run from cx - 2 to cx
        // + 1 with the tip on the left; for ">" dir mirrors them.
        const int dir = text[0] == '<' ? 1 : -1;
        for (int k = 0; k < 4; ++k)
            for (int y = cy - k; y <= cy + k; ++y) SetPixel(dc, cx + dir * (k - 2), y, textColour);
    } else {
        DrawTextA(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    SetTextColor(dc, previous);
}

bool TReport::TabsLButtonDown(int index, int fromRight)
{
    Activate();
    // A click on the selected tab changes no index, so TabsChange is called directly, and only for
    // a block with members in a GROUP_BLOCK_TYPE group.
    if (index == Tabs->TabIndex) {
        BLKGROUP* group = FBlock && FBlock->groupId < BlockGroupCount ? &BlockGroupTable[FBlock->groupId] : nullptr;
        if (FBlock && FBlock->members && group && group->kind == GROUP_BLOCK_TYPE) {
            bool allow = true;
            TabsChange(Tabs, index, allow);
        }
        return true;
    }
    const std::string caption = index >= 0 && index < Tabs->Tabs->Count ? Tabs->Tabs->Get(index).c_str() : "";
    // Off the mark of a market tab the selection is cleared first; on the mark the index goes
    // straight from the old tab to the new one.
    if (!caption.empty() && caption[0] == '^' && fromRight > 16) Tabs->TabIndex = -1;
    Tabs->TabIndex = index;
    return true;
}

void TReport::N10Click()
{
    // The editor shows every scheme; the one the loaded block uses comes first.
    const int32_t table = FBlock ? SelectColumnTable(FBlock) : 0;
    auto* editor = new TAdjTitle(this);
    editor->Setup(table, 0);
    const TModalResult result = ShowModalDialog(editor);
    delete editor;
    if (result != mrOk) return;
    // The tab stays the same, so a direct load is what brings the edited columns into view.
    bool allow = true;
    TabsChange(nullptr, FLoadedTab, allow);
}
