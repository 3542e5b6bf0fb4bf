// The detail-item editor of the display options: per instrument class the
// items of the charts' quote panel, ticked and in their order.
#include "quote_option_dialog.h"

#include "marketdata/detail_items.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"

#include <algorithm>
#include <cstring>

namespace {

// Indexed by detail kind. HoldsPositions and kSpotKind name places in this order by number, so
// moving an entry means changing those numbers too.
const char* const kKindCaptions[DETAIL_KIND_COUNT] = {"期货", "股票", "外汇", "指数", "港股",
                                                      "国外期货", "现货", "国债利率", "国债期货"};

// The id is what the lists store. Captions cannot serve as keys, since ids 2 and 47 share one
// plain caption and so do 11 and 52.
struct ItemCaption {
    int id;
    const char* plain;
};
// In master order.
const ItemCaption kItems[] = {
    {1, "最新"},  {2, "均价"},  {3, "涨跌"},  {4, "昨结"},  {5, "幅度"},  {6, "开盘"},  {7, "总手"},
    {8, "最高"},  {9, "现手"},  {10, "最低"}, {11, "金额"}, {12, "量比"}, {13, "外盘"}, {14, "内盘"},
    {15, "委比"}, {16, "委差"}, {17, "买一"}, {18, "买二"}, {19, "买三"}, {20, "买四"}, {21, "买五"},
    {27, "卖一"}, {28, "卖二"}, {29, "卖三"}, {30, "卖四"}, {31, "卖五"}, {37, "涨停"}, {38, "跌停"},
    {39, "买均"}, {40, "卖均"}, {43, "昨收"}, {44, "市盈"}, {45, "市净"}, {46, "换手"}, {47, "均价"},
    {48, "利率"}, {49, "利息"}, {50, "全价"}, {51, "±BP"},  {52, "金额"},
};

// Futures-like classes: futures, foreign futures, treasury futures.
bool HoldsPositions(int kind) { return kind == 0 || kind == 5 || kind == 8; }
// The place of "现货" in kKindCaptions.
constexpr int kSpotKind = 6;

// A line's item id travels in the list's object slot as a bare number. The pointer must never be
// dereferenced or freed; ObjectId turns it back.
TObject* IdObject(int id) { return reinterpret_cast<TObject*>(intptr_t(id)); }
int ObjectId(TObject* o) { return int(reinterpret_cast<intptr_t>(o)); }

}  // namespace

const char* DetailKindCaption(int kind) { return kind >= 0 && kind < DETAIL_KIND_COUNT ? kKindCaptions[kind] : ""; }

const std::vector<int>& DetailItemMasterOrder()
{
    // Built once, on the first call, so callers may keep the reference.
    static const std::vector<int> order = [] {
        std::vector<int> ids;
        for (const ItemCaption& c : kItems) ids.push_back(c.id);
        return ids;
    }();
    return order;
}

// Gives the caption of an item as one class names it, or null for an id that is not in kItems. Id
// 11, for example, reads "持仓" for kind 0, "订货量" for kind 6 and "金额" for kind 1.
const char* DetailItemCaption(int id, int kind)
{
    const ItemCaption* found = nullptr;
    for (const ItemCaption& c : kItems)
        if (c.id == id) found = &c;
    if (!found) return nullptr;
    switch (id) {
    case 1: return kind == kSpotKind ? "现价" : found->plain;
    case 2: return kind == 0 ? "结算" : found->plain;
    case 4: return kind == kSpotKind ? "前均" : found->plain;
    case 7: return kind == kSpotKind ? "成交量" : found->plain;
    case 9: return kind == kSpotKind ? "现量" : found->plain;
    case 11: return HoldsPositions(kind) ? "持仓" : kind == kSpotKind ? "订货量" : found->plain;
    case 12: return HoldsPositions(kind) ? "仓差" : kind == kSpotKind ? "订货差" : found->plain;
    default: return found->plain;
    }
}

// Reloads the lists of all kinds and keeps tabKinds_ parallel to the tabs, because the other
// methods turn a tab index into a kind through it. Without listShown_ the tabs then shrink to the
// one class of the stock.
void TQuoteOptionDlg::RebuildDetailTabs(bool defaultsOnly)
{
    TStrings* tabs = XPTabControl1->Tabs;
    tabs->Clear();
    tabKinds_.clear();
    for (int kind = 0; kind < DETAIL_KIND_COUNT; ++kind) {
        tabs->Add(kKindCaptions[kind]);
        tabKinds_.push_back(kind);
        LoadDetailItems(kind, DetailItemLists[kind], defaultsOnly);
    }
    DetailList->Enabled = true;
    MoveUpButton->Enabled = true;
    MoveDownButton->Enabled = true;
    XPTabControl1->TabIndex = 0;
    ShowDetailKind(0);
    if (listShown_) return;

    // Opened for one view: only its instrument's class remains.
    const int kind = stock.GetDetailKind();
    XPTabControl1->TabIndex = kind;
    ShowDetailKind(kind);
    // Deleting from the end keeps the indexes still to be visited valid. With kind 3, tabs 8 to 4
    // go first, then 2 to 0, and the one left ends up at index 0.
    for (int i = DETAIL_KIND_COUNT - 1; i >= 0; --i)
        if (i != kind) tabs->Delete(i);
    // One entry here is also what tells SaveDetailLists to save for the single instrument.
    tabKinds_.assign(1, kind);
    XPTabControl1->TabIndex = 0;
    // The stock markets' and Hong Kong's indexes have a fixed panel.
    const TMarketData* market = stock.market < MarketCount ? GetMarket(stock.market) : nullptr;
    // 255 matches neither kind tested below, so a market index out of range leaves the list
    // editable.
    const uint8_t marketKind = stock.market < MarketCount ? MarketInfoTable[stock.market].kind : 255;
    if (market && market->IsIndexType(stock.type) && (marketKind == 0 || marketKind == 6)) {
        DetailList->Enabled = false;
        MoveUpButton->Enabled = false;
        MoveDownButton->Enabled = false;
    }
}

// Fills the list box with the stored ids first, ticked and in stored order, then with the
// remaining items unticked in master order. A list starting 3, 1, 0 shows "涨跌" and "最新" ticked,
// followed by "均价", "昨结" and so on.
void TQuoteOptionDlg::ShowDetailKind(int kind)
{
    if (kind < 0 || kind >= DETAIL_KIND_COUNT) return;
    TStrings* lines = DetailList->Items;
    lines->Clear();
    const uint8_t* list = DetailItemLists[kind];
    // A zero ends the list, but a full list has none, hence the second bound.
    for (int i = 0; i < DETAIL_ITEM_ROOM && list[i]; ++i) {
        // Ids that do not exist are left out; the next save drops them.
        const char* caption = DetailItemCaption(list[i], kind);
        if (!caption) continue;
        DetailList->Checked(lines->AddObject(caption, IdObject(list[i])), true);
    }
    for (int id : DetailItemMasterOrder()) {
        const uint8_t* end = list + DETAIL_ITEM_ROOM;
        if (std::find(list, end, uint8_t(id)) != end) continue;
        DetailList->Checked(lines->AddObject(DetailItemCaption(id, kind), IdObject(id)), false);
    }
}

namespace {
// The ids of the ticked lines in line order, at most 128, zero after them.
void TickedIds(TXPCheckListBox* list, uint8_t items[DETAIL_ITEM_ROOM])
{
    // Clearing first supplies the ending zeros. Only ticked ids are kept, so the order among
    // unticked lines is lost and they return to master order when shown again.
    std::memset(items, 0, DETAIL_ITEM_ROOM);
    int n = 0;
    for (int i = 0; i < list->Items->Count && n < DETAIL_ITEM_ROOM; ++i)
        if (list->Checked(i)) items[n++] = uint8_t(ObjectId(list->Items->Objects(i)));
}
}  // namespace

void TQuoteOptionDlg::StoreShownDetailList()
{
    const int tab = XPTabControl1->TabIndex;
    // Without a selected tab the index is negative, and there is no list to store into.
    if (tab < 0 || size_t(tab) >= tabKinds_.size()) return;
    TickedIds(DetailList, DetailItemLists[tabKinds_[size_t(tab)]]);
}

void TQuoteOptionDlg::XPTabControl1Changing(TObject*, bool& allowChange)
{
    // The change has not happened yet, so TabIndex still names the tab being left and its ticks go
    // into the right list.
    StoreShownDetailList();
    allowChange = true;
}

void TQuoteOptionDlg::XPTabControl1Change(TObject*)
{
    const int tab = XPTabControl1->TabIndex;
    if (tab >= 0 && size_t(tab) < tabKinds_.size()) ShowDetailKind(tabKinds_[size_t(tab)]);
}

// Text, id and tick must move together: the id is what gets saved, and the tick decides whether it
// is. Line a is copied aside before it is overwritten.
void TQuoteOptionDlg::SwapDetailLines(int a, int b)
{
    TStrings* lines = DetailList->Items;
    const AnsiString text = lines->Strings(a);
    TObject* id = lines->Objects(a);
    const bool ticked = DetailList->Checked(a);
    lines->Strings(a, lines->Strings(b));
    lines->Objects(a, lines->Objects(b));
    DetailList->Checked(a, DetailList->Checked(b));
    lines->Strings(b, text);
    lines->Objects(b, id);
    DetailList->Checked(b, ticked);
    DetailList->ItemIndex = b;
}

void TQuoteOptionDlg::MoveUpClick(TObject*)
{
    const int at = DetailList->ItemIndex;
    if (at > 0 && at < DetailList->Items->Count) SwapDetailLines(at, at - 1);
}

void TQuoteOptionDlg::MoveDownClick(TObject*)
{
    const int at = DetailList->ItemIndex;
    if (at >= 0 && at + 1 < DetailList->Items->Count) SwapDetailLines(at, at + 1);
}

void TQuoteOptionDlg::SaveDetailLists()
{
    // With a single tab the ticks go through a local buffer to the one instrument, and the class
    // list in DetailItemLists is not written here.
    if (tabKinds_.size() < 2) {
        uint8_t items[DETAIL_ITEM_ROOM];
        TickedIds(DetailList, items);
        SaveDetailItemsFor(stock, items);
        return;
    }
    // Ticks are otherwise stored only when a tab is left, so the tab in view has to be collected
    // before all lists are saved.
    StoreShownDetailList();
    for (int kind = 0; kind < DETAIL_KIND_COUNT; ++kind) SaveDetailItems(kind, DetailItemLists[kind]);
}
