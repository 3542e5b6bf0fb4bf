#include "options_data_center.h"

#include "alias_text.h"
#include "foundation/string_helpers.h"
#include "market_data.h"
#include "market_info.h"
#include "option_codes.h"
#include "option_list.h"
#include "stock_lookup.h"
#include "trade_code_index.h"

#include "platform/files/profile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <tuple>

namespace {
// The numeric fields: everything from callPut to the end of the record.
constexpr int32_t kFirstNumeric = int32_t(offsetof(OptionsData, callPut));

int32_t SideOf(std::string_view side)
{
    if (side == "C" || side == "c") return -1;
    if (side == "P" || side == "p") return 1;
    return 0;
}

template <typename Map, typename Key>
auto ListOf(const Map& map, const Key& key)
{
    using Value = typename Map::mapped_type::value_type;
    auto it = map.find(key);
    return it == map.end() ? std::vector<Value>() : std::vector<Value>(it->second.begin(), it->second.end());
}

// Adds the handle to a list kept in handle order without repeats (what an
// ordered set would hold); in order it is an append.
void InsertOrdered(std::vector<STKPTR>& list, const STKPTR& option)
{
    if (list.empty() || list.back() < option) {
        list.push_back(option);
        return;
    }
    auto at = std::lower_bound(list.begin(), list.end(), option);
    if (at == list.end() || option < *at) list.insert(at, option);
}

template <typename Map>
void SortLists(Map& lists)
{
    auto same = [](const STKPTR& a, const STKPTR& b) { return a.Packed() == b.Packed(); };
    for (auto& entry : lists) {
        std::vector<STKPTR>& list = entry.second;
        // Mostly in order without repeats already: one look at each pair.
        const auto notAbove = [](const STKPTR& a, const STKPTR& b) { return !(a < b); };
        if (std::adjacent_find(list.begin(), list.end(), notAbove) == list.end()) continue;
        const auto descent = std::is_sorted_until(list.begin(), list.end());
        if (descent != list.end()) {
            // Mostly two runs in order, the second wholly below the first
            // (the handles from index 32768 on): a rotation puts them in
            // order as the sort would.
            if (list.back() < list.front() && std::is_sorted(descent, list.end()))
                std::rotate(list.begin(), descent, list.end());
            else
                std::stable_sort(list.begin(), list.end());
        }
        list.erase(std::unique(list.begin(), list.end(), same), list.end());
    }
}

// A handle this pass made (its type looked up moments ago against the
// same tables) copied as its four bytes: a handle's copy would look its type
// up again, at 160,000 options in instrument records long out of the cache.
void CopyFresh(STKPTR& to, const STKPTR& from)
{
    std::memcpy(static_cast<void*>(&to), static_cast<const void*>(&from), sizeof(STKPTR));
}

// A handle composed whole and put in one four-byte store. The pass reads
// its handles back whole at once (copied, compared): one written field by
// field could not be read back until its three stores had drained.
STKPTR FreshHandle(uint8_t market, uint8_t type, uint16_t index)
{
    // The packed value's bytes in memory are the handle's fields in order
    // only on a little-endian machine.
    static_assert(std::endian::native == std::endian::little);
    const uint32_t packed = uint32_t(market) | uint32_t(type) << 8 | uint32_t(index) << 16;
    STKPTR handle;
    std::memcpy(static_cast<void*>(&handle), &packed, sizeof handle);
    return handle;
}

// The handle of a record, as STKPTR(stock) makes it (stock not null).
STKPTR FreshHandle(const STKINFO& stock) { return FreshHandle(stock.market, stock.type, stock.index); }

// Room for more handles of this pass: the vector's own growth would copy
// each one through a type lookup.
void MakeRoomFresh(std::vector<STKPTR>& list, size_t more)
{
    if (list.size() + more <= list.capacity()) return;
    std::vector<STKPTR> grown;
    grown.reserve(std::max(list.size() + more, 2 * list.capacity()));
    grown.resize(list.size());
    for (size_t k = 0; k < list.size(); ++k) CopyFresh(grown[k], list[k]);
    list.swap(grown);
}

// Repeats and order are left to SortLists.
void AppendFresh(std::vector<STKPTR>& to, const std::vector<STKPTR>& from)
{
    MakeRoomFresh(to, from.size());
    const size_t at = to.size();
    to.resize(at + from.size());
    for (size_t k = 0; k < from.size(); ++k) CopyFresh(to[at + k], from[k]);
}

// Ends a run of options met for one list: the run joins the list in one
// piece, or becomes it when the list has none yet. The run is left empty,
// with room for as many options as it held (the next list's run is mostly
// as long).
void JoinRun(std::vector<STKPTR>& list, std::vector<STKPTR>& run)
{
    const size_t length = run.size();
    if (list.empty()) list.swap(run);
    else AppendFresh(list, run);
    run.clear();
    MakeRoomFresh(run, length);
}

// The bulk form of InsertOrdered for a handle this pass made: the chains
// mostly come in handle order, but not always (an index at or above 32768
// orders first), so a list is put in order once the pass is over
// (SortLists), never by shifting it per option.
inline void AppendFreshOption(std::vector<STKPTR>& list, const STKPTR& option)
{
    if (!list.empty() && list.back().Packed() == option.Packed()) return;
    if (list.size() == list.capacity()) MakeRoomFresh(list, 1);
    CopyFresh(list.emplace_back(), option);
}

bool ListHolds(const std::vector<STKPTR>& list, const STKPTR& option)
{
    return std::binary_search(list.begin(), list.end(), option);
}

const std::vector<STKPTR> kNoOptions;

// The name of the market's data folder.
std::string MarketCode(const TMarketData* market)
{
    return std::string(market->info.code, strnlen(market->info.code, sizeof market->info.code));
}

std::string SeriesKey(const std::string& className, const std::string& month) { return className + "|" + month; }

// The dates of one expiry by exercise style; other styles keep them.
void SetDatesByStyle(OptionsData& d, PACKTIME date, bool keepStartOfBermudan)
{
    switch (d.exerciseStyle) {
    case 0: d.expiryDate = d.exerciseStart = d.exerciseEnd = date; break;
    case 1:
        d.expiryDate = d.exerciseEnd = date;
        d.exerciseStart = 0;
        break;
    case 2:
        if (keepStartOfBermudan) d.expiryDate = d.exerciseEnd = date;
        break;
    default: break;
    }
}
}  // namespace

void OptionTexts::SetContract(std::string_view contract) { PutContract(contract); }

namespace {
// The centre the registry holds now, if any.
OptionsDataCenter* g_current = nullptr;
}  // namespace

OptionsDataCenter::OptionsDataCenter() { g_current = this; }

OptionsDataCenter::~OptionsDataCenter()
{
    Clear();
    if (g_current == this) g_current = nullptr;
}

OptionsDataCenter* OptionsDataCenter::GetCenter()
{
    if (g_current) return g_current;
    // The stand-in registers itself as it is made; the registry's next
    // centre takes over from it.
    static OptionsDataCenter standIn;
    return g_current ? g_current : &standIn;
}

void OptionsDataCenter::Load(HWND window)
{
    // The login thread runs this while the window's thread waits: post, never send.
    if (window) PostMessageA(window, WM_OPTION_DATA_PROGRESS, 1, 0);
    // One run of settings look-ups: each settings file is checked for
    // changes once, not at every market's code rules.
    ProfileBurst settings;
    Clear();
    loadCodes.Renew();
    Pass details(loadCodes);
    details.listAsked.assign(MarketCount, false);
    Chain(loadCodes, &details);
}

void OptionsDataCenter::Clear()
{
    kindClasses.clear();
    underlyingOptions.clear();
    classMonths.clear();
    seriesOptions.clear();
    // Emptied, not freed: the next load takes the same room (a record is
    // reset as it is taken again; none is reachable once the slots are gone).
    for (std::vector<Slot>& market : slots) market.clear();
    recordCount = 0;
    xmlParsers.clear();
}

const OptionsDataCenter::Slot* OptionsDataCenter::FindSlot(const STKPTR& option) const
{
    if (option.market >= slots.size()) return nullptr;
    const std::vector<Slot>& market = slots[option.market];
    return option.index < market.size() ? &market[option.index] : nullptr;
}

OptionsDataCenter::Slot& OptionsDataCenter::SlotFor(const STKPTR& option)
{
    if (slots.size() <= option.market) slots.resize(size_t(option.market) + 1);
    std::vector<Slot>& market = slots[option.market];
    if (market.size() <= option.index) {
        // Room for the whole market at once: the chains fill it in order.
        const TMarketData* m = option.market < MarketCount ? MarketTable[option.market] : nullptr;
        const size_t want = std::max(size_t(option.index) + 1, m ? size_t(m->stockCount) : 0);
        market.resize(want);
    }
    return market[option.index];
}

// The record made for exactly this handle (its type included).
const OptionsDataCenter::Record* OptionsDataCenter::FindKeyedRecord(const STKPTR& option) const
{
    const Slot* slot = FindSlot(option);
    return slot && slot->record && slot->record->option.Packed() == option.Packed() ? slot->record : nullptr;
}

const STKPTR* OptionsDataCenter::FindUnderlying(const STKPTR& option) const
{
    const Slot* slot = FindSlot(option);
    return slot && slot->linked && slot->linkedAs.Packed() == option.Packed() ? &slot->underlying : nullptr;
}

void OptionsDataCenter::SetUnderlying(const STKPTR& option, const STKPTR& underlying)
{
    SetLink(option, underlying);
    InsertOrdered(underlyingOptions[underlying], option);
}

void OptionsDataCenter::TakeBlock()
{
    if (recordCount == recordBlocks.size() * kRecordBlock) {
        recordBlocks.push_back(std::make_unique<Record[]>(kRecordBlock));
    } else {
        // A block of an earlier load: all its records zeroed in one long
        // store as it is taken again, not field by field per record. Zero
        // bytes are an empty record; AddRecordAt sets the handle.
        std::memset(static_cast<void*>(recordBlocks[recordCount / kRecordBlock].get()), 0,
                    sizeof(Record) * kRecordBlock);
    }
}

void OptionsDataCenter::LinkSlot(Slot& slot, const STKPTR& option, const STKPTR& underlying)
{
    slot.linked = true;
    slot.linkedAs = option;
    slot.underlying = underlying;
}

void OptionsDataCenter::SetLink(const STKPTR& option, const STKPTR& underlying)
{
    LinkSlot(SlotFor(option), option, underlying);
}

inline OptionsData* OptionsDataCenter::AddRecordAt(Slot& slot, const STKPTR& option, uint16_t marketKey,
                                                  int32_t kind)
{
    if (slot.record) return &slot.record->data;
    Record& r = NewRecord();
    CopyFresh(r.option, option);
    r.data.marketKey = marketKey;
    r.data.kind = kind;
    slot.record = &r;
    return &r.data;
}

OptionsData* OptionsDataCenter::AddRecord(const STKPTR& option, uint16_t marketKey, int32_t kind)
{
    // The record keeps the handle with its type as the tables give it now.
    const STKPTR current(option);
    return AddRecordAt(SlotFor(current), current, marketKey, kind);
}

void OptionsDataCenter::BuildChains(TradeCodeIndex* given)
{
    TradeCodeIndex own;
    Chain(given ? *given : own, nullptr);
}

void OptionsDataCenter::Chain(TradeCodeIndex& codes, Pass* details)
{
    std::set<STKPTR> underlyings;
    // An underlying's options mostly follow one another: its entries are
    // looked up once per run of them.
    STKPTR last;
    std::vector<STKPTR>* lastList = nullptr;
    // The options met for it since: they join its list in one piece when
    // the run ends (one block per list, not one growth step after another).
    // A run that starts a list becomes the list, and the next run gets room
    // for as many options at once.
    std::vector<STKPTR> run;
    auto endRun = [&] {
        if (lastList && !run.empty()) JoinRun(*lastList, run);
    };
    std::string lastClass;
    AliasPieces pieces;
    // The index of each class letter ('I', 'H'), looked up once.
    const STKINFO* indexOf[2] = {};
    bool indexKnown[2] = {};
    // The market key of the underlyings' market last met.
    uint8_t keyOf = 255;
    uint16_t underKey = 0;
    // The slots of the market at hand: its first option sizes them for all
    // its instruments.
    std::vector<Slot>* marketSlots = nullptr;
    // Inline in both rule branches: called once per option.
    auto link = [&](const STKPTR& option, const STKPTR& u) __attribute__((always_inline)) -> Slot& {
        if (!marketSlots) {
            SlotFor(option);
            marketSlots = &slots[option.market];
        }
        Slot& slot = (*marketSlots)[option.index];
        slot.linked = true;
        CopyFresh(slot.linkedAs, option);
        CopyFresh(slot.underlying, u);
        if (!lastList || last.Packed() != u.Packed()) {
            endRun();
            underlyings.insert(u);
            lastList = &underlyingOptions[u];
            last = u;
            // The option list of every market that holds an underlying, as
            // LoadOptionLists reads them.
            if (details && u.market < details->listAsked.size() && !details->listAsked[u.market]) {
                details->listAsked[u.market] = true;
                ReadOptionList(GetMarket(u.market));
            }
        }
        AppendFreshOption(run, option);
        return slot;
    };
    for (uint8_t m = 0; m < MarketCount; ++m) {
        const TMarketData* market = GetMarket(m);
        if (!market || !market->stocks || !MarketHasOptions(uint16_t(market->marketKey))) continue;
        marketSlots = nullptr;
        for (uint16_t i = 0; i < market->stockCount; ++i) {
            const uint8_t kind = market->TypeKind(market->stocks[i].type);
            if (kind != 110 && kind != 112) continue;
            const std::string_view alias = market->aliases ? AliasText(market->aliases[i]) : std::string_view();
            // The handle as STKPTR(m, 0, i) makes it, from the record at hand.
            const STKPTR option = FreshHandle(m, market->GetStockTypeIndex(i), i);
            if (kind == 112) {
                if (!CutIndexOptionAlias(alias, pieces) || pieces.size() < 3) continue;
                // The splitter checked "IO" or "HO": the first letter names the index.
                const int letter = pieces[0][0] == 'I' || pieces[0][0] == 'i' ? 0 : 1;
                if (!indexKnown[letter]) {
                    indexOf[letter] = IndexOfClass(pieces[0]);
                    indexKnown[letter] = true;
                }
                const STKINFO* u = indexOf[letter];
                const std::string_view className = pieces[0].substr(0, LeadingLetterCount(pieces[0]));
                if (!u || className.empty()) continue;
                Slot& slot = link(option, FreshHandle(*u));
                AddRecordAt(slot, option, 2300, 112);
                if (!SameText(className, lastClass)) {
                    kindClasses[112].emplace(className);
                    lastClass.assign(className);
                }
                if (details) FillIndexTerms(option, *slot.record, market->stocks[i], pieces, *details);
            } else {
                const STKINFO* u = nullptr;
                if (!CutAliasDashed(alias, pieces, &u, &codes) && !CutAliasSideInside(alias, pieces, &u, &codes))
                    CutAliasSideFirst(alias, pieces, &u, &codes);
                if (!u) continue;
                const STKPTR under = FreshHandle(*u);
                Slot& slot = link(option, under);
                if (under.market != keyOf) {
                    keyOf = under.market;
                    underKey = GetMarketKey(keyOf);
                }
                AddRecordAt(slot, option, underKey, 110);
                // The pieces of the rule that found the underlying are the
                // ones the detail pass cuts by its market's key.
                if (details) FillFuturesTerms(*slot.record, market->stocks[i], under, &pieces, *details);
            }
        }
    }
    endRun();
    if (details) details->EndSeriesRun();
    SortLists(underlyingOptions);
    for (const STKPTR& u : underlyings) {
        const STKINFO* info = GetStockInfo(u);
        const TMarketData* market = GetMarket(u.market);
        if (!info || !market || market->TypeKind(info->type) != 100) continue;
        const std::string month(info->name, strnlen(info->name, sizeof info->name));
        // The name up to its first digit; a name without a digit has no class.
        const size_t digit = month.find_first_of("0123456789");
        const std::string className = digit == std::string::npos ? std::string() : month.substr(0, digit);
        if (!className.empty()) {
            classMonths[className].insert(month);
            std::vector<STKPTR>& series = seriesOptions[SeriesKey(className, month)];
            auto listed = underlyingOptions.find(u);
            if (listed != underlyingOptions.end()) AppendFresh(series, listed->second);
        }
        kindClasses[110].insert(className);
    }
    SortLists(seriesOptions);
}

void OptionsDataCenter::LoadOptionLists()
{
    // Each market once, in the order of its code.
    std::map<std::string, const TMarketData*> markets;
    for (const STKPTR& u : GetUnderlyings()) {
        const TMarketData* market = u.market < MarketCount ? GetMarket(u.market) : nullptr;
        if (market) markets.emplace(MarketCode(market), market);
    }
    xmlParsers.clear();
    for (const auto& entry : markets) ReadOptionList(entry.second);
}

void OptionsDataCenter::ReadOptionList(const TMarketData* market)
{
    if (!market) return;
    std::string code = MarketCode(market);
    if (xmlParsers.count(code)) return;
    auto parser = std::make_unique<UtilitySpace::OptionsXMLParser>();
    if (parser->Parse((market->DataFolder() + "\\option.xml").c_str())) xmlParsers[std::move(code)] = std::move(parser);
}

PACKTIME OptionsDataCenter::Pass::Expiry(uint16_t marketKey, std::string_view code)
{
    if (hasLastExpiry && lastExpiryKey == marketKey && SameText(lastExpiryCode, code)) return lastExpiry;
    auto key = std::make_pair(marketKey, std::string(code));
    auto it = expiries.find(key);
    if (it == expiries.end()) {
        PACKTIME date = 0;
        GetContractExpiryDate(date, marketKey, key.second.c_str(), true);
        it = expiries.emplace(std::move(key), date).first;
    }
    hasLastExpiry = true;
    lastExpiryKey = marketKey;
    lastExpiryCode = code;
    lastExpiry = it->second;
    return lastExpiry;
}

void OptionsDataCenter::Pass::EndSeriesRun()
{
    if (lastSeries) JoinRun(*lastSeries, seriesRun);
    else seriesRun.clear();
}

void OptionsDataCenter::FillOptionDetails(TradeCodeIndex* given)
{
    TradeCodeIndex own;
    Pass pass(given ? *given : own);
    // In the order the records were made: each record is completed on its
    // own, and the lists it joins keep handle order whatever the order.
    for (size_t i = 0; i < recordCount; ++i) {
        Record& r = RecordAt(i);
        if (r.data.kind == 110) FillFuturesOption(r.option, r, pass);
        else if (r.data.kind == 112) FillIndexOption(r.option, r, pass);
    }
    pass.EndSeriesRun();
    SortLists(seriesOptions);
}

void OptionsDataCenter::FillFuturesOption(const STKPTR& option, Record& r, Pass& pass)
{
    const STKINFO* info = GetStockInfo(option);
    const STKINFO* under = GetUnderlyingRecord(option);
    if (!info || !under) return;
    AliasPieces& p = pass.pieces;
    const std::string_view own = AliasView(option);
    bool known = true;
    switch (r.data.marketKey) {
    case 2000:
    case 2001: CutAliasSideFirst(own, p, nullptr, &pass.codes); break;
    case 2100:
    case 2101: CutAliasDashed(own, p, nullptr, &pass.codes); break;
    case 2200:
    case 2201: CutAliasSideInside(own, p, nullptr, &pass.codes); break;
    default: known = false; break;
    }
    FillFuturesTerms(r, *info, STKPTR(under), known ? &p : nullptr, pass);
}

void OptionsDataCenter::FillFuturesTerms(Record& r, const STKINFO& info, const STKPTR& underHandle,
                                         const AliasPieces* pieces, Pass& pass)
{
    OptionsData& d = r.data;
    if (!(pass.underFor == underHandle)) {
        pass.underFor = underHandle;
        const char* aliasText = GetStockAlias(underHandle);
        pass.underHasAlias = aliasText != nullptr;
        pass.underAlias = aliasText ? AliasText(aliasText) : "";
        pass.underExpiryKnown = false;
    }
    if (!pass.underHasAlias) return;
    const std::string_view alias = pass.underAlias;
    if (pass.listMarket != underHandle.market) {
        pass.listMarket = underHandle.market;
        pass.list = GetOptionList(underHandle);
    }
    const UtilitySpace::OptionsXMLParser* list = pass.list;

    if (pieces) {
        const AliasPieces& p = *pieces;
        if (p.size() < 3) return;
        r.texts.Set(p[0], p[1]);
        d.callPut = SideOf(p[1]);
        d.strike = int32_t(int64_t(LeadingDecimal(p[2])) * int64_t(info.priceDivisor));
        if (list) {
            if (!(pass.listedFor == underHandle)) {
                // The underlying's item looked up once for both terms, each
                // as GetItemValue gives it.
                const auto item = list->items.find(std::string(alias));
                auto term = [&](const char* name) {
                    if (item == list->items.end()) return 1;
                    const auto v = item->second.find(name);
                    return v == item->second.end() || v->second.empty() ? 1 : LeadingDecimal(v->second.c_str());
                };
                pass.listedFor = underHandle;
                pass.listedStyle = term("T3003");
                pass.listedRatio = term("T3006");
            }
            d.exerciseStyle = pass.listedStyle;
            d.exerciseRatio = pass.listedRatio;
        } else {
            d.exerciseStyle = 1;
            d.exerciseRatio = 1;
        }
    }
    if (d.exerciseStyle == 0 || d.exerciseStyle == 1) {
        if (!pass.underExpiryKnown) {
            pass.underExpiry = pass.Expiry(GetMarketKey(underHandle.market), alias);
            pass.underExpiryKnown = true;
        }
        SetDatesByStyle(d, pass.underExpiry, false);
    }
}

void OptionsDataCenter::FillIndexOption(const STKPTR& option, Record& r, Pass& pass)
{
    const STKINFO* info = GetStockInfo(option);
    AliasPieces& p = pass.pieces;
    CutIndexOptionAlias(AliasView(option), p);
    // The handle as the tables give it now, as the series lists keep handles.
    if (info) FillIndexTerms(STKPTR(option), r, *info, p, pass);
}

void OptionsDataCenter::FillIndexTerms(const STKPTR& option, Record& r, const STKINFO& info, const AliasPieces& p,
                                       Pass& pass)
{
    OptionsData& d = r.data;
    if (p.size() < 3) return;
    const std::string_view month = p[0];
    const size_t letters = LeadingLetterCount(month);
    if (letters == 0) {
        r.texts.SetContract(month);
        return;
    }
    r.texts.Set(month, p[1]);
    // The class is the month's leading letters: the same month, the same series.
    if (!pass.lastSeries || !SameText(month, pass.lastSeriesMonth)) {
        pass.EndSeriesRun();
        const std::string className(month.substr(0, letters));
        classMonths[className].emplace(month);
        pass.lastSeries = &seriesOptions[SeriesKey(className, std::string(month))];
        pass.lastSeriesMonth.assign(month);
        pass.seriesExpiryKnown = false;
    }
    AppendFreshOption(pass.seriesRun, option);
    d.callPut = SideOf(p[1]);
    d.strike = int32_t(int64_t(LeadingDecimal(p[2])) * int64_t(info.priceDivisor));
    d.exerciseStyle = 0;
    d.exerciseRatio = 1;
    // The contract is the month: one expiry per series run and market key.
    if (!pass.seriesExpiryKnown || pass.seriesExpiryKey != d.marketKey) {
        pass.seriesExpiry = pass.Expiry(d.marketKey, r.texts.ContractCode());
        pass.seriesExpiryKey = d.marketKey;
        pass.seriesExpiryKnown = true;
    }
    SetDatesByStyle(d, pass.seriesExpiry, false);
}

std::vector<std::string> OptionsDataCenter::GetClassesOfKind(int32_t kind) const { return ListOf(kindClasses, kind); }

std::vector<std::string> OptionsDataCenter::GetClasses() const
{
    std::vector<std::string> out;
    for (const auto& entry : classMonths) out.push_back(entry.first);
    return out;
}

std::vector<std::string> OptionsDataCenter::GetMonthsOfClass(const std::string& className) const
{
    return ListOf(classMonths, className);
}

std::vector<STKPTR> OptionsDataCenter::GetSeriesOptions(const std::string& seriesKey) const
{
    return ListOf(seriesOptions, seriesKey);
}

std::vector<STKPTR> OptionsDataCenter::GetSeriesOptions(const std::string& className, const std::string& month) const
{
    return GetSeriesOptions(SeriesKey(className, month));
}

const std::vector<STKPTR>& OptionsDataCenter::SeriesOptions(const std::string& className,
                                                            const std::string& month) const
{
    auto it = seriesOptions.find(SeriesKey(className, month));
    return it == seriesOptions.end() ? kNoOptions : it->second;
}

std::vector<STKPTR> OptionsDataCenter::GetUnderlyings() const
{
    std::vector<STKPTR> out;
    for (const auto& entry : underlyingOptions) out.push_back(entry.first);
    return out;
}

std::vector<STKPTR> OptionsDataCenter::GetOptionsOfUnderlying(const STKPTR& underlying) const
{
    return ListOf(underlyingOptions, underlying);
}

const STKINFO* OptionsDataCenter::GetUnderlyingRecord(const STKPTR& option) const
{
    const STKPTR* underlying = FindUnderlying(option);
    return underlying ? GetStockInfo(*underlying) : nullptr;
}

const STKINFO* OptionsDataCenter::GetSeriesUnderlyingRecord(const std::string& seriesKey) const
{
    auto it = seriesOptions.find(seriesKey);
    if (it == seriesOptions.end() || it->second.empty()) return nullptr;
    return GetUnderlyingRecord(it->second.front());
}

const STKINFO* OptionsDataCenter::GetSeriesUnderlyingRecord(const std::string& className,
                                                            const std::string& month) const
{
    return GetSeriesUnderlyingRecord(SeriesKey(className, month));
}

std::string OptionsDataCenter::GetSeriesKeyOfOption(const STKPTR& option) const
{
    for (const auto& [key, options] : seriesOptions)
        if (ListHolds(options, option)) return key;
    return {};
}

OptionsData* OptionsDataCenter::GetOptionsData(const STKPTR& option)
{
    const Slot* slot = FindSlot(option);
    return slot && slot->record ? &slot->record->data : nullptr;
}

const OptionsData* OptionsDataCenter::GetOptionsData(const STKPTR& option) const
{
    const Slot* slot = FindSlot(option);
    return slot && slot->record ? &slot->record->data : nullptr;
}

const OptionTexts* OptionsDataCenter::GetOptionTexts(const STKPTR& option) const
{
    const Record* r = FindKeyedRecord(option);
    return r ? &r->texts : nullptr;
}

const UtilitySpace::OptionsXMLParser* OptionsDataCenter::GetOptionList(const STKPTR& stock) const
{
    const TMarketData* market = stock.market < MarketCount ? GetMarket(stock.market) : nullptr;
    if (!market) return nullptr;
    auto it = xmlParsers.find(MarketCode(market));
    return it == xmlParsers.end() ? nullptr : it->second.get();
}

bool OptionsDataCenter::SetOptionsField(const STKPTR& option, const void* source, int32_t position, int32_t length)
{
    OptionsData* d = GetOptionsData(option);
    if (!d || !source || length < 0 || position < kFirstNumeric || position > int32_t(sizeof(OptionsData)) ||
        length > int32_t(sizeof(OptionsData)) - position)
        return false;
    std::memcpy(reinterpret_cast<uint8_t*>(d) + position, source, size_t(length));
    return true;
}

void OptionsDataCenter::SetExpiryDate(const STKPTR& option, PACKTIME date)
{
    if (OptionsData* d = GetOptionsData(option)) SetDatesByStyle(*d, date, true);
}

bool OptionsDataCenter::IsOption(const STKPTR& stock) const { return FindKeyedRecord(stock) != nullptr; }

bool OptionsDataCenter::HasOptions(const STKPTR& stock) const { return underlyingOptions.count(stock) != 0; }
