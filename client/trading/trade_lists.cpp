// The orders, trades and positions lists of the trade panel: their fills
// from the book, the summed trade views, the positions' profits and stop
// columns.
#include "trading/trade_lists.h"

#include "foundation/string_helpers.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "platform/base/gbk.h"
#include "trading/contract_table.h"
#include "trading/manual_order.h"
#include "trading/position_keeping.h"
#include "trading/price_text.h"
#include "trading/stop_list_port.h"
#include "trading/trade_book.h"
#include "trading/trade_panel.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "uitoolkit/xplists.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <algorithm>
#include <functional>
#include <unordered_map>
#include <utility>

namespace {

// The record fields are fixed char arrays that may be filled to the last byte without a
// terminator, so strnlen stops at the array's size instead of reading into the next field.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Prices go through here with three decimals and then through TrimPriceZeros, so 3512.5 is handed
// over as "3512.500". FillTradeRows reads such text back with atof, so it has to stay a plain
// number.
std::string Price3(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    TrimPriceZeros(text);
    return text;
}

std::string Price2(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    TrimPriceZeros(text);
    return text;
}

// Column numbers are those of the list: 0 is the caption and column k sits in SubItems at k - 1,
// so column must be at least 1. Missing cells in between are added empty first, because Put needs
// an existing entry.
void SetSub(TListItem* item, int column, const std::string& text)
{
    while (item->SubItems->GetCount() < column) item->SubItems->Add("");
    item->SubItems->Put(column - 1, text.c_str());
}

// The reading counterpart of SetSub, with the same numbering. A column the row does not have yet
// reads as empty text.
std::string Cell(TListItem* item, int column)
{
    if (column == 0) return item->GetCaption().c_str();
    return column - 1 < item->SubItems->GetCount() ? item->SubItems->Get(column - 1).c_str() : std::string();
}

// Case-folded key texts of a summed row.
std::string Key(std::initializer_list<std::string> parts)
{
    std::string key;
    for (const std::string& p : parts) {
        // Folding makes codes that differ only in letter case share one row. The '\x01' after each
        // part keeps the borders apart: without it "ab" + "c" and "a" + "bc" would give the same
        // key.
        key += GbkFoldCase(p);
        key += '\x01';
    }
    return key;
}

// A block's list under its first row, across the whole content.
void PlaceListBelowRow(TWinControl* content, TControl* list, int top)
{
    // The height is held at 0 or more, since a block lower than its button row would otherwise ask
    // for a negative one: with top 26 and a client height of 20 the list gets 0, not -6.
    list->SetBounds(0, top, content->ClientWidth, std::max(0, content->ClientHeight - top));
}

}  // namespace

// The texts stand in the order of orderColumns in BuildListBlocks, 13 of each. A column added,
// removed or moved there needs the same change here, and ListCellColour also picks its colours by
// these positions.
std::vector<std::string> OrderRowTexts(const CVemoOrderField& o)
{
    std::string price;
    // For price types '1' and '3' a word takes the place of the number, so the price cell of an
    // order row is not always numeric.
    if (o.priceType == '1') price = "市价";
    else if (o.priceType == '3') price = "最优价";
    else price = Price3(o.price);
    return {Field(o.insertTime, sizeof o.insertTime),
            Field(o.code, sizeof o.code),
            DirectionText(o.direction),
            OffsetText(o.offset),
            price,
            std::to_string(o.volume),
            std::to_string(o.traded),
            "",
            OrderStatusTextOf(o),
            Field(o.cancelTime, sizeof o.cancelTime),
            Field(o.remark, sizeof o.remark),
            HedgeFlagTag(o.hedge),
            o.status == 'p' ? std::string("-") : Field(o.ref, sizeof o.ref)};
}

// The order is that of tradeColumns in BuildListBlocks. FillTradeRows also reaches in by index: 1
// code, 2 direction, 3 offset, 4 price, 5 volume, 6 hedge and 7 order reference.
std::vector<std::string> TradeRowTexts(const Trade_Lite& t)
{
    return {Field(t.time, sizeof t.time),      Field(t.code, sizeof t.code), DirectionText(t.direction),
            OffsetText(t.offset),              Price3(t.price),              std::to_string(t.volume),
            HedgeFlagTag(t.hedge),             Field(t.ref, sizeof t.ref)};
}

std::string OrderStatusTextOf(const CVemoOrderField& o)
{
    // The returned std::string holds its own copy, so it stays valid after this local buffer is
    // gone.
    char text[64] = {};
    return GetOrderStatusText(o, text);
}

// The first text becomes the caption and the rest the sub-items, which are cleared first so that a
// reused row keeps no cells of its old content. An empty vector leaves a blank row.
void SetRowTexts(TListItem* item, const std::vector<std::string>& texts)
{
    item->SetCaption(texts.empty() ? "" : texts[0].c_str());
    item->SubItems->Clear();
    for (size_t k = 1; k < texts.size(); ++k) item->SubItems->Add(texts[k].c_str());
}

void FillOrderRows(TListView* list, const EArray<CVemoOrderField>& orders, bool workingOnly)
{
    // BeginUpdate and EndUpdate must stay paired. The rows are cleared and added one by one in
    // between, and the list need not repaint for each of them.
    list->Items->BeginUpdate();
    list->Items->Clear();
    for (int32_t i = 0; i < orders.GetCount(); ++i) {
        const CVemoOrderField& o = orders.GetData()[i];
        if (workingOnly && !IsOrderWorking(o)) continue;
        // Inserting at the top turns the order round: the last order of the book is shown first.
        TListItem* item = list->Items->Insert(0);
        // Row numbers do not match the book, because the rows are reversed and may be filtered, so
        // each row carries its index in orders. With three orders and no filter, row 0 holds index
        // 2. The index holds only as long as the array keeps its order, so a changed book calls
        // for a new fill.
        item->Data = reinterpret_cast<void*>(intptr_t(i));
        SetRowTexts(item, OrderRowTexts(o));
    }
    list->Items->EndUpdate();
}

// View 0 gives one row per trade. View 1 sums the trades of one order reference and code, view 2
// those of one code, direction, offset and hedge flag. The numbers are the ones TradesView
// returns.
void FillTradeRows(TListView* list, const EArray<Trade_Lite>& trades, int view)
{
    list->Items->BeginUpdate();
    list->Items->Clear();
    // The summed views find their row by key; a later row of the same key
    // wins, as a scan from the last row would find it first.
    std::unordered_map<std::string, TListItem*> rows;
    for (int32_t i = 0; i < trades.GetCount(); ++i) {
        const Trade_Lite& t = trades.GetData()[i];
        std::vector<std::string> texts = TradeRowTexts(t);
        std::string key;
        if (view == 1) key = Key({texts[7], texts[1]});
        else if (view == 2) key = Key({texts[1], texts[2], texts[3], texts[6]});
        if (view == 1 || view == 2) {
            auto found = rows.find(key);
            if (found != rows.end()) {
                TListItem* row = found->second;
                // The running sum is kept only in the row's own cells, so each step starts from
                // the volume and average price as displayed, the price with its three decimals.
                const int volume = std::atoi(Cell(row, 5).c_str());
                const double price = std::atof(Cell(row, 4).c_str());
                const int sum = volume + t.volume;
                // The average is weighted by volume: 2 lots at 100 followed by 3 at 110 give (2 *
                // 100 + 3 * 110) / 5 = 106. A sum of 0 gives 0 instead of a division by zero.
                const double average = sum ? (volume * price + t.volume * t.price) / sum : 0;
                SetSub(row, 4, Price3(average));
                SetSub(row, 5, std::to_string(sum));
                // The summed row takes the time of the trade just added but keeps its place in the
                // list and, in Data, the index of the first trade of its key.
                row->SetCaption(texts[0].c_str());
                continue;
            }
        }
        TListItem* item = list->Items->Insert(0);
        item->Data = reinterpret_cast<void*>(intptr_t(i));
        SetRowTexts(item, texts);
        // Only the first trade of a key gets here; later ones are added to its row above and skip
        // the insertion.
        if (view == 1 || view == 2) rows[key] = item;
    }
    list->Items->EndUpdate();
}

// Twelve texts in the order of positionColumns in BuildListBlocks. Columns 5 to 8, prices and
// profits, start empty and are filled as far as contract and quote allow; columns 9 and 10, the
// stop texts, are left for UpdatePositionStopColumns.
std::vector<std::string> PositionRowTexts(const InvestorPosition_Lite& p)
{
    std::vector<std::string> texts = {Field(p.code, sizeof p.code),
                                      DirectionText(p.direction),
                                      p.part == 0 ? "-" : p.part == 2 ? "今仓" : "昨仓",
                                      std::to_string(p.volume),
                                      std::to_string(p.volume - p.frozen),
                                      "", "", "", "", "", "",
                                      HedgeFlagName(p.hedge)};
    const CContractInfo* c = FindContractInfo(p.code);
    // Without a known contract there is no multiple to work out a profit with, and without volume
    // or a direction of '2' or '3' there is no sign for it. Such a row keeps its price and profit
    // cells empty.
    if (!c || p.volume < 1 || (p.direction != '2' && p.direction != '3')) return texts;
    texts[5] = Price3(p.openPrice);
    // A holding price of 0 counts as not given: both this cell and the profit based on it stay
    // empty instead of being reckoned from 0.
    if (p.holdPrice != 0) texts[6] = Price3(p.holdPrice);
    const STKPTR s = HandleOf(c->stock);
    const TMarketData* m = s.market < MarketCount ? MarketTable[s.market] : nullptr;
    // The market's tables may be absent or shorter than the index, and priceDivisor is divided by
    // below. In each of these cases the row is returned with its prices but without profits.
    if (!m || !m->reals || !m->stocks || s.index >= m->stockCount || !m->stocks[s.index].priceDivisor) return texts;
    const STKREAL& q = m->reals[s.index];
    if (q.last == 0 && q.prevSettle == 0) return texts;
    // Quotes are whole numbers scaled by the instrument's divisor: a value of 35125 with divisor
    // 10 is a price of 3512.5. While there is no last price the previous settlement stands in; if
    // both are 0 the function has already returned.
    const double price =
        double(ValidQuoteValue(q.last != 0 ? q.last : q.prevSettle)) / double(m->stocks[s.index].priceDivisor);
    // Direction '2' gains when the price rises, '3' when it falls. With an open price of 3500, a
    // price of 3510, 2 lots and a multiple of 10, '2' shows 10 * 2 * 10 = 200 and '3' shows -200.
    const double sign = p.direction == '2' ? 1 : -1;
    texts[7] = Price2(sign * (price - p.openPrice) * p.volume * c->multiple);
    if (p.holdPrice != 0) texts[8] = Price2(sign * (price - p.holdPrice) * p.volume * c->multiple);
    return texts;
}

// Both results are overwritten in every case, and a side whose volume is 0 comes back empty. If no
// summary function is installed in StopLists, the volumes keep their 0 and both texts are empty.
void PositionStopTexts(const InvestorPosition_Lite& p, std::string& stop, std::string& profit)
{
    double stopPrice = 0, profitPrice = 0;
    int32_t stopVolume = 0, profitVolume = 0;
    if (StopLists().summary) StopLists().summary(p, stopPrice, stopVolume, profitPrice, profitVolume);
    // Two decimals serve when the instrument cannot be looked up. Market 255 marks a position
    // without an instrument, so it is tested before the handle is used.
    int decimals = 2;
    if (p.stock.market != 255) {
        const STKPTR s = HandleOf(p.stock);
        const TMarketData* m = s.market < MarketCount ? MarketTable[s.market] : nullptr;
        if (m && m->stocks && s.index < m->stockCount) decimals = m->stocks[s.index].serverByte;
    }
    char format[32];
    // The format is built first so that the number of decimals can vary: 2 decimals make
    // "%.2f/%i", which turns price 3512.5 and volume 3 into "3512.50/3". The doubled percent signs
    // survive this first pass as single ones.
    std::snprintf(format, sizeof format, "%%.%df/%%i", decimals);
    char text[96];
    stop.clear();
    profit.clear();
    if (stopVolume != 0) {
        std::snprintf(text, sizeof text, format, stopPrice, stopVolume);
        stop = text;
    }
    if (profitVolume != 0) {
        std::snprintf(text, sizeof text, format, profitPrice, profitVolume);
        profit = text;
    }
}

// ---- the panel's handlers ----

int TTradePanel::TradesView() const
{
    // The radios are tested for null, so the view can be asked for before they exist; the answer
    // is then 0, the unsummed list.
    if (XPRadioButtonByOrder && XPRadioButtonByOrder->Checked) return 1;
    if (XPRadioButtonByContract && XPRadioButtonByContract->Checked) return 2;
    return 0;
}

void TTradePanel::OnOrderRadioClick(TObject*)
{
    const bool working = XPPushRadioButton3->Checked;
    // The list's Tag remembers the choice for two pages in one number: the tens digit for the
    // trade page, the units digit for the orders page. Each branch replaces its own digit and
    // keeps the other. From tag 1, choosing working orders on the trade page gives 10 + 1 = 11;
    // going back to all orders on the orders page then gives 10.
    const intptr_t tag = XPListView1->Tag;
    if (TradeState() == tsPageTrade) XPListView1->Tag = (working ? 10 : 0) + tag % 10;
    else if (TradeState() == tsPageOrders) XPListView1->Tag = (tag / 10) * 10 + (working ? 1 : 0);
    FillOrderRows(XPListView1, TradeBook::Instance().orders, working);
}

void TTradePanel::OnTradeRadioClick(TObject*) { FillTradeRows(XPListView2, TradeBook::Instance().trades, TradesView()); }

void TTradePanel::XPPushRadioButton1Click(TObject*)
{
    // The buttons of the row follow the choice of 持仓 or 套利.
    Panel16Resize(nullptr);
    if (XPPushRadioButton1->Checked) {
        FillPositionList();
        return;
    }
    // The other choice has no rows of its own here, so the positions are only taken off the list.
    XPListView3->Items->Clear();
}

// Rows are matched by instrument, direction and hedge flag but not by part, so today's and
// yesterday's rows of one position get the same stop texts. A non-null row limits the update to
// that row.
void TTradePanel::UpdatePositionStopColumns(const InvestorPosition_Lite& position, bool replace, TListItem* row)
{
    if (!Positions) return;
    std::string stop, profit;
    PositionStopTexts(position, stop, profit);
    const int count = XPListView3->Items->GetCount();
    for (int r = 0; r < count; ++r) {
        TListItem* item = XPListView3->Items->Item(r);
        if (row && item != row) continue;
        // Row r of the list is taken to be entry r of Positions, so the two must be filled in the
        // same order. Rows beyond the end of the array are passed over.
        if (r >= Positions->GetCount()) continue;
        const InvestorPosition_Lite& p = Positions->GetItems()[r];
        if (p.stock.market != position.stock.market || p.stock.index != position.stock.index ||
            p.direction != position.direction || p.hedge != position.hedge)
            continue;
        if (replace) {
            SetSub(item, 9, stop);
            SetSub(item, 10, profit);
        } else {
            item->SubItems->Add(stop.c_str());
            item->SubItems->Add(profit.c_str());
        }
    }
}

// Parents, handlers and columns are set before the layout methods are called near the end, because
// those methods place the controls inside their new parents and read the radios' state.
void TTradePanel::BuildListBlocks()
{
    // The strips of push buttons at the left of the orders and positions
    // blocks; the trades block's view radios sit on it.
    XPPushRadioButton4->Parent = OwnerDrawPanel2;
    XPPushRadioButton3->Parent = OwnerDrawPanel2;
    XPPushRadioButton1->Parent = OwnerDrawPanel3;
    XPPushRadioButton2->Parent = OwnerDrawPanel3;
    XPPushRadioButton1->Checked = true;
    // The orders and positions contents right of their strips: the button
    // row on top, the list below; the investor's labels ride along, hidden.
    for (TPanel* content : {Panel8, Panel16}) {
        content->BevelOuter = bvNone;
        content->BevelInner = bvNone;
        content->Visible = true;
    }
    Panel8->Parent = OwnerDrawPanel2;
    XPListView1->Parent = Panel8;
    Panel8->OnResize = Bind(&TTradePanel::Panel8Resize);
    Panel16->Parent = OwnerDrawPanel3;
    XPListView3->Parent = Panel16;
    Label14->Parent = Panel16;
    Label28->Parent = Panel16;
    Panel16->OnResize = Bind(&TTradePanel::Panel16Resize);
    // The buttons run what the lists' menus run; the two refreshes are
    // the panel's own, the others are installed by their owners.
    ListCommands.refreshOrders = [self = Self] {
        if (*self) (*self)->XPButton4Click((*self)->XPButton4);
    };
    ListCommands.refreshPositions = [self = Self] {
        if (*self) (*self)->OnPositionRefreshClick((*self)->XPButton21);
    };
    using Command = std::function<void()> TListCommands::*;
    // The table stores which member of ListCommands to run, not the function in it. The member is
    // looked up at the click, so a command installed or replaced after this method still takes
    // effect, and one that is empty is ignored.
    for (const auto& entry : {std::pair<TXPButton*, Command>{XPButton1, &TListCommands::cancelOrder},
                                   {XPButton3, &TListCommands::cancelAllOrders},
                                   {XPButton30, &TListCommands::modifyOrder},
                                   {XPButton4, &TListCommands::refreshOrders},
                                   {XPButton22, &TListCommands::closePosition},
                                   {XPButton23, &TListCommands::reversePosition},
                                   {XPButton24, &TListCommands::lockPosition},
                                   {XPButton31, &TListCommands::stopSettings},
                                   {XPButton21, &TListCommands::refreshPositions}}) {
        // A named copy: a lambda may not capture a structured binding.
        const Command command = entry.second;
        entry.first->OnClick = [self = Self, command](TObject*) {
            if (*self && (*self)->ListCommands.*command) ((*self)->ListCommands.*command)();
        };
    }
    for (TXPPushRadioButton* b : {XPPushRadioButton4, XPPushRadioButton3})
        b->OnClick = Bind(&TTradePanel::OnOrderRadioClick);
    for (TXPPushRadioButton* b : {XPPushRadioButton1, XPPushRadioButton2})
        b->OnClick = Bind(&TTradePanel::XPPushRadioButton1Click);
    for (TXPRadioButton* b : {XPRadioButton3, XPRadioButtonByOrder, XPRadioButtonByContract})
        b->OnClick = Bind(&TTradePanel::OnTradeRadioClick);
    for (TXPListView* list : {XPListView1, XPListView2, XPListView3}) {
        // Alignment is switched off because PlaceListBelowRow sets the bounds; an aligned list
        // would be moved over the button row.
        list->Align = alNone;
        list->OnCustomDrawItem = [self = Self](TCustomListView* s, TListItem* i, TCustomDrawState st, bool& d) {
            if (*self) (*self)->XPListViewCustomDrawItem(s, i, st, d);
        };
    }
    // Each table must match the texts of its row function in number and order. A width of 0 hides
    // a column without shifting the others, so the positions used by ListCellColour and SetSub
    // remain right.
    static const struct {
        const char* caption;
        int width;
    } orderColumns[] = {{"委托时间", 61}, {"商品", 50}, {"买卖", 37},  {"订转", 37},   {"委托价格", 60},
                        {"委手", 42},     {"成手", 42}, {"成交均价", 0}, {"状态", 120}, {"撤单时间", 0},
                        {"备注", 97},     {"投保", 37}, {"委托号", 72}},
      tradeColumns[] = {{"成交时间", 61}, {"商品", 50}, {"买卖", 37}, {"订转", 37},
                        {"成交价格", 60}, {"手数", 42}, {"投保", 37}, {"委托号", 72}},
      positionColumns[] = {{"商品", 50},     {"方向", 37},     {"属性", 37},     {"持仓", 50},
                           {"可用", 42},     {"订立均价", 60}, {"持仓均价", 0},  {"浮动盈亏", 90},
                           {"持仓盈亏", 0},  {"止损/数量", 84}, {"止盈/数量", 84}, {"投保", 37}};
    auto columns = [](TXPListView* list, const auto& table) {
        list->Columns->Clear();
        for (const auto& c : table) {
            TListColumn* column = list->Columns->Add();
            column->Caption = c.caption;
            column->Width = c.width;
        }
    };
    columns(XPListView1, orderColumns);
    columns(XPListView2, tradeColumns);
    columns(XPListView3, positionColumns);
    OwnerDrawPanel2->OnDraw = Bind(&TTradePanel::OwnerDrawPanel2Draw);
    OwnerDrawPanel3->OnDraw = Bind(&TTradePanel::OwnerDrawPanel2Draw);
    OwnerDrawPanel2->OnResize = Bind(&TTradePanel::OwnerDrawPanel2Resize);
    OwnerDrawPanel3->OnResize = Bind(&TTradePanel::OwnerDrawPanel3Resize);
    Panel14->OnResize = Bind(&TTradePanel::Panel14Resize);
    // The orders and positions blocks are laid out from the start, not first
    // at their first resize: their rows are where the lists say before any
    // page shows.
    OwnerDrawPanel2Resize(nullptr);
    Panel8Resize(nullptr);
    OwnerDrawPanel3Resize(nullptr);
    Panel16Resize(nullptr);
    OwnerDrawPanel2->OnMouseDown = [self = Self](TObject*, TMouseButton button, TShiftState, int, int y) {
        if (*self && button == mbLeft) (*self)->OwnerDrawPanel2Click(y);
    };
    // Wraps a menu method that takes screen coordinates into a context popup handler. Setting
    // handled tells the toolkit that the menu has been dealt with here.
    auto popup = [self = Self](void (TTradePanel::*handler)(int, int)) {
        return [self, handler](TObject* sender, TPoint at, bool& handled) {
            auto* control = dynamic_cast<TControl*>(sender);
            if (!*self || !control) return;
            handled = true;
            POINT p{at.x, at.y};
            // A position of (-1, -1) means that the menu was asked for without a mouse position,
            // as from the keyboard. It then opens at the cursor; other positions are client
            // coordinates and are converted.
            if (at.x == -1 && at.y == -1) GetCursorPos(&p);
            else {
                const TPoint s = control->ClientToScreen(at);
                p = POINT{s.x, s.y};
            }
            ((*self)->*handler)(p.x, p.y);
        };
    };
    OwnerDrawPanel2->OnContextPopup = popup(&TTradePanel::OwnerDrawPanel2ContextPopup);
    XPListView1->OnContextPopup = popup(&TTradePanel::XPListView1ContextPopup);
    XPListView3->OnContextPopup = popup(&TTradePanel::XPListView3ContextPopup);
}

// ---- painting ----

COLORREF ListCellColour(bool positions, int column, const std::string& text, COLORREF normal)
{
    // True when the text begins with head, so a longer wording with the same first character gets
    // the same colour.
    auto starts = [&](const char* head) { return text.rfind(head, 0) == 0; };
    if (!positions) {
        // Orders and trades share this branch, as both have direction in column 2 and offset in
        // column 3.
        if (column == 2) return starts("买") ? RGB(255, 0, 0) : RGB(0, 127, 0);
        if (column == 3) {
            if (starts("订")) return RGB(0, 0, 0);
            // The comparison takes in the full-width space before the character, so this text must
            // stay identical to the one OffsetText delivers; any other wording falls through to
            // red.
            if (text == "　转") return RGB(210, 0, 210);
            if (text == "转今") return RGB(0, 0, 255);
            return RGB(255, 0, 0);
        }
        return normal;
    }
    if (column == 1) return starts("买") ? RGB(255, 0, 0) : RGB(0, 127, 0);
    if (column == 2) {
        if (starts("昨")) return RGB(210, 0, 210);
        if (starts("今")) return RGB(0, 0, 255);
        return RGB(0, 0, 0);
    }
    // The sign is read from the text itself: a leading minus is green, everything else red,
    // including a profit of 0 and an empty cell.
    if (column == 7 || column == 8) return !text.empty() && text[0] == '-' ? RGB(0, 127, 0) : RGB(255, 0, 0);
    return normal;
}

void TTradePanel::XPListViewCustomDrawItem(TCustomListView* Sender, TListItem* item, TCustomDrawState state,
                                           bool& defaultDraw)
{
    auto* list = dynamic_cast<TListView*>(Sender);
    if (!list || !item) return;
    // From here on the whole row is painted by this method, background, cells and focus frame, so
    // nothing may be left to the control's own drawing.
    defaultDraw = false;
    HDC dc = list->Canvas->GetHandle();
    const bool selected = state.Contains(cdsSelected);
    const bool focused = list->Focused();
    const int row = item->GetIndex();
    const COLORREF back = selected ? GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE)
                                   : (row % 2 == 0 ? RGB(255, 255, 255) : RGB(245, 245, 245));
    const COLORREF normal =
        selected ? GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT) : ColorToRGB(list->Font->Color);
    // Only a selected row in a focused list gives up the cell colours, as they would be hard to
    // read on the highlight. A selected row in an unfocused list keeps them on the button-face
    // background.
    const bool special = !(selected && focused);
    const bool positions = list == XPListView3;
    const TRect bounds = item->DisplayRect(drBounds);
    HBRUSH brush = CreateSolidBrush(back);
    HGDIOBJ oldFont = SelectObject(dc, list->Font->GetHandle());
    SetBkMode(dc, TRANSPARENT);
    int x = bounds.left;
    const int imageWidth = list->SmallImages ? list->SmallImages.Get()->GetWidth() : 0;
    for (int c = 0; c < list->Columns->GetCount(); ++c) {
        const int width = list->Columns->Items(c)->Width;
        RECT cell{x, bounds.top, x + width, bounds.bottom};
        x += width;
        // Hidden columns are skipped before any text is fetched, while c still counts them, so the
        // cell and colour of the following columns stay in step.
        if (width <= 0) continue;
        FillRect(dc, &cell, brush);
        std::string text = Cell(item, c);
        if (text.size() > 255) text.resize(255);
        SetTextColor(dc, special ? ListCellColour(positions, c, text, normal) : normal);
        // The text keeps 6 pixels from both edges, and in the first column it also leaves room for
        // the width of a small image.
        RECT inner{cell.left + 6 + (c == 0 ? imageWidth : 0), cell.top, cell.right - 6, cell.bottom};
        UINT align = DT_LEFT;
        const TAlignment a = list->Columns->Items(c)->Alignment;
        if (a == taRightJustify) align = DT_RIGHT;
        else if (a == taCenter) align = DT_CENTER;
        // DT_NOPREFIX shows an ampersand in a remark or status as it is instead of underlining the
        // next letter.
        DrawTextA(dc, text.c_str(), int(text.size()), &inner,
                  DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | align);
    }
    // Past the last column the row keeps its background.
    if (x < bounds.right) {
        RECT rest{x, bounds.top, bounds.right, bounds.bottom};
        FillRect(dc, &rest, brush);
    }
    if (state.Contains(cdsFocused)) {
        RECT whole = bounds;
        DrawFocusRect(dc, &whole);
    }
    // The device context belongs to the list's canvas, so its former font goes back in before
    // returning. The brush was only passed to FillRect, never selected, and can be deleted
    // straight away.
    SelectObject(dc, oldFont);
    DeleteObject(brush);
}

// ---- block layouts ----

void TTradePanel::OwnerDrawPanel2Draw(TObject*, HDC dc, RECT* rect)
{
    if (!rect) return;
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, rect, white);
    DeleteObject(white);
}

void TTradePanel::OwnerDrawPanel2Resize(TObject*)
{
    const int W = OwnerDrawPanel2->ClientWidth, H = OwnerDrawPanel2->ClientHeight;
    if (XPPushRadioButton4->Visible) {
        XPPushRadioButton4->SetBounds(0, 0, 30, H / 2);
        XPPushRadioButton3->SetBounds(0, H / 2, 30, H / 2);
    } else {
        XPPushRadioButton3->SetBounds(0, 0, 30, H);
    }
    // Laying out the orders block also holds the positions block to a width of at least 460.
    if (OwnerDrawPanel3->Width < 460) OwnerDrawPanel3->Width = 460;
    // The content starts right of the 30 pixel strip of push buttons; a block narrower than the
    // strip gets a content of width 0.
    Panel8->SetBounds(30, 0, std::max(0, W - 30), H);
}

void TTradePanel::OwnerDrawPanel3Resize(TObject*)
{
    const int W = OwnerDrawPanel3->ClientWidth, H = OwnerDrawPanel3->ClientHeight;
    if (XPPushRadioButton2->Visible) {
        XPPushRadioButton1->SetBounds(0, 0, 30, H / 2);
        // The lower button takes what is left, so an odd height is fully covered: 101 splits into
        // 50 and 51.
        XPPushRadioButton2->SetBounds(0, H / 2, 30, H - H / 2);
    } else {
        XPPushRadioButton1->SetBounds(0, 0, 30, H);
    }
    Panel16->SetBounds(30, 0, std::max(0, W - 30), H);
}

void TTradePanel::Panel8Resize(TObject*)
{
    PlaceListBelowRow(Panel8, XPListView1, 26);
    for (TXPButton* b : {XPButton1, XPButton3, XPButton30, XPButton4}) b->Visible = true;
}

void TTradePanel::Panel16Resize(TObject*)
{
    const int W = Panel16->ClientWidth;
    PlaceListBelowRow(Panel16, XPListView3, 24);
    XPButton21->Visible = true;
    XPButton22->Visible = true;
    const bool positions = XPPushRadioButton1->Checked;
    // Reversing, locking and stop settings are offered only while the positions choice is checked,
    // which is why XPPushRadioButton1Click calls this method as well as the resize.
    for (TXPButton* b : {XPButton23, XPButton24, XPButton31}) b->Visible = positions;
    Label28->Left = W / 2 + 60;
    Label14->Left = W / 2 + 20;
}

void TTradePanel::Panel14Resize(TObject*)
{
    // The list starts lower, at 46 instead of 27, while Label15 is visible, so the label is not
    // covered.
    PlaceListBelowRow(Panel14, XPListView2, Label15->Visible ? 46 : 27);
}

// The upper half of the strip picks all orders, the lower half the working ones. When the upper
// button is hidden, a click anywhere picks the working orders. The strip menu calls this with 0
// and the full height to reach the two halves.
void TTradePanel::OwnerDrawPanel2Click(int y)
{
    if (y < OwnerDrawPanel2->ClientHeight / 2 && XPPushRadioButton4->Visible) XPPushRadioButton4->Checked = true;
    else XPPushRadioButton3->Checked = true;
    OwnerDrawPanel2->Invalidate();
}

// ---- menus ----

TPopupMenu* TTradePanel::ListMenu(int which)
{
    // One menu object is created at first use and then serves all three lists; its items are
    // rebuilt at each call, so captions, check marks and commands fit the moment it opens.
    if (!ListPopup) ListPopup = new TPopupMenu(Panel7Host);
    ListPopup->Items->Clear();
    auto add = [this](const char* caption, std::function<void()> run) {
        auto* item = new TMenuItem(ListPopup);
        item->Caption = caption;
        // An entry without a function gets no handler, which is how the separators, captioned "-",
        // are added.
        if (run) item->OnClick = [run](TObject*) { run(); };
        ListPopup->Items->Add(item);
        return item;
    };
    // The command is captured by reference and tested when the item is clicked. The argument must
    // therefore be a member of ListCommands or something else that outlives the menu item; a
    // temporary would leave a dangling reference.
    auto command = [](const std::function<void()>& f) {
        return std::function<void()>([&f] {
            if (f) f();
        });
    };
    TListCommands& c = ListCommands;
    if (which == 0) {
        TMenuItem* all = add("当日委托(&O)", [this] { OwnerDrawPanel2Click(0); });
        TMenuItem* working = add("可撤单(&C)", [this] { OwnerDrawPanel2Click(OwnerDrawPanel2->ClientHeight); });
        for (TMenuItem* i : {all, working}) i->RadioItem = true;
        all->Checked = bool(XPPushRadioButton4->Checked);
        working->Checked = bool(XPPushRadioButton3->Checked);
    } else if (which == 1) {
        add("刷新(&R)", command(c.refreshOrders));
        add("-", nullptr);
        add("撤单(&Q)", command(c.cancelOrder));
        add("全部撤单(&A)", command(c.cancelAllOrders));
        add("改单(&M)", command(c.modifyOrder));
        add("-", nullptr);
        // The orders menu runs its own quick commands, closeQuick, reverseQuick and lockQuick, not
        // the position commands that the positions menu runs under the same captions.
        add("快捷转让(&C)", command(c.closeQuick));
        add("快捷反手(&O)", command(c.reverseQuick));
        add("快捷锁仓(&L)", command(c.lockQuick));
    } else {
        add("刷新(&R)", command(c.refreshPositions));
        add("-", nullptr);
        add("快捷转让(&C)", command(c.closePosition));
        // The same condition as in Panel16Resize, so the menu offers these commands just when
        // their buttons are shown.
        if (XPPushRadioButton1->Checked) {
            add("快捷反手(&O)", command(c.reversePosition));
            add("快捷锁仓(&L)", command(c.lockPosition));
            add("-", nullptr);
            add("止损止盈(&S)", command(c.stopSettings));
        }
    }
    return ListPopup;
}

void TTradePanel::OwnerDrawPanel2ContextPopup(int x, int y) { ListMenu(0)->Popup(x, y); }
void TTradePanel::XPListView1ContextPopup(int x, int y) { ListMenu(1)->Popup(x, y); }
void TTradePanel::XPListView3ContextPopup(int x, int y) { ListMenu(2)->Popup(x, y); }
