/*
 * Keeps the contract records in one sorted heap block with hash look-ups by code and by handle,
 * and moves the account's order defaults, short names and shortcut keys between its files and
 * memory. The look-ups store positions in the block, so every change to a code, a handle or the
 * order has to end in Sort, which calls Reindex. RebuildProductGroups also stores positions and
 * depends on neighbouring records, so it belongs after a sort. Short names and shortcuts live in
 * the shared arrays ShortNames and OptionShortcuts, which their load functions empty first.
 */
#include "trading/contract_table.h"

#include "trading/trade_book.h"
#include "trading/trade_settings.h"

#include "foundation/mem_heap.h"
#include "foundation/stkinfo.h"
#include "foundation/user_folder.h"
#include "marketdata/market_info.h"
#include "marketdata/market_data.h"
#include "marketdata/stock_lookup.h"
#include "marketdata/trade_code_index.h"
#include "platform/base/gbk.h"
#include "platform/files/fileapi.h"
#include "platform/files/profile.h"
#include "platform/windows/msgbox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

ContractTable Contracts;

// Each row is slot, key, filler and number, the order SetOptionShortcut also uses. The fourth row,
// for example, gives slot 3 the action '3' with number 1.
const OptionShortcut kDefaultOptionShortcuts[9] = {
    {0, '1', {}, 0}, {1, '3', {}, 1}, {2, '1', {}, 0}, {3, '3', {}, 1}, {4, '2', {}, 2},
    {5, '1', {}, 0}, {6, '2', {}, 0}, {7, '3', {}, 0}, {8, '4', {}, 0},
};

namespace {

// Market in the top byte, type in the next and index in the low 16 bits, so comparing the keys as
// numbers sorts by market, then type, then index. Market 1, type 2, index 5 gives 0x01020005. An
// index above 16 bits would run into the type.
uint32_t HandleKey(const StockHandle& s) { return uint32_t(s.market) << 24 | uint32_t(s.type) << 16 | s.index; }

bool HandleBefore(const CContractInfo& a, const CContractInfo& b)
{
    return HandleKey(a.stock) < HandleKey(b.stock);
}

// The source needs no terminator, as reading stops at sourceSize. The target always gets one: an
// 8-byte field takes at most 7 characters, and the rest is zeroed.
template <size_t N>
void CopyField(char (&target)[N], const char* source, size_t sourceSize)
{
    const size_t n = strnlen(source, std::min(sourceSize, N - 1));
    std::memcpy(target, source, n);
    std::memset(target + n, 0, N - n);
}

// Characters above '9' taken as signed bytes: the product letters.
bool ProductLetter(char c) { return static_cast<signed char>(c) > '9'; }

}  // namespace

ContractTable::~ContractTable() { Clear(); }

// The new block is allocated and filled before the old one is freed, which keeps the old table on
// failure and lets records point into the current table. An n of 0 or less leaves an empty table
// and still returns true.
bool ContractTable::Replace(const CContractInfo* records, int32_t n)
{
    CContractInfo* block = nullptr;
    if (n > 0) {
        block = static_cast<CContractInfo*>(MemAlloc(int32_t(int64_t(n) * int64_t(sizeof(CContractInfo)))));
        // Without memory the old table stays whole with its count.
        if (!block) return false;
        std::memcpy(block, records, size_t(n) * sizeof(CContractInfo));
    }
    if (items) MemFree(items);
    items = block;
    count = n > 0 ? n : 0;
    Sort();
    return true;
}

// Record pointers handed out by Items or the look-ups are dead after this, and likewise after a
// successful Replace.
void ContractTable::Clear()
{
    if (items) MemFree(items);
    items = nullptr;
    count = 0;
    byCode.clear();
    byHandle.clear();
}

void ContractTable::Sort()
{
    // A stable sort keeps records with equal handles in their earlier order, so which of them
    // counts as first does not change from sort to sort. Records move here, so a pointer held
    // across the call may then show another contract.
    if (count > 1) std::stable_sort(items, items + count, HandleBefore);
    Reindex();
}

void ContractTable::Reindex()
{
    byCode.clear();
    byHandle.clear();
    byCode.reserve(size_t(count));
    byHandle.reserve(size_t(count));
    // emplace leaves an existing key alone, so walking upward makes the lowest position win for
    // duplicate codes or handles.
    for (int32_t i = 0; i < count; ++i) {
        byCode.emplace(GbkFoldCase(std::string_view(items[i].code, strnlen(items[i].code, sizeof items[i].code))), i);
        byHandle.emplace(HandleKey(items[i].stock), i);
    }
}

CContractInfo* ContractTable::FindByCode(const char* code)
{
    if (!code) return nullptr;
    // The same case folding is applied here as when the index was built; changing one side alone
    // would break the look-up.
    const auto it = byCode.find(GbkFoldCase(code));
    return it == byCode.end() ? nullptr : &items[it->second];
}

CContractInfo* ContractTable::FindByHandle(const StockHandle& stock)
{
    // The type is part of the key, so a handle with the right market and index but another type
    // finds nothing.
    const auto it = byHandle.find(HandleKey(stock));
    return it == byHandle.end() ? nullptr : &items[it->second];
}

CContractInfo* FindContractInfo(const char* code) { return Contracts.FindByCode(code); }

const char* ContractProductKey(const CContractInfo* contract)
{
    static char key[32];
    const size_t n = strnlen(contract->code, sizeof contract->code);
    if (n > 6) {
        CopyField(key, contract->code, sizeof contract->code);
        return key;
    }
    // At most six characters are left at this point, so the letters fit the buffer. SR1405 gives
    // SR, and a short code that starts with a digit gives an empty key.
    size_t k = 0;
    while (k < n && ProductLetter(contract->code[k])) ++k;
    std::memcpy(key, contract->code, k);
    key[k] = 0;
    return key;
}

const char* ProductGroupLabel(const CContractInfo* contract, char out[32])
{
    std::memset(out, 0, 32);
    const size_t n = strnlen(contract->code, sizeof contract->code);
    if (n > 12) {
        std::snprintf(out, 32, "%s", "其它");
        return out;
    }
    size_t k = 0;
    while (k < n && ProductLetter(contract->code[k])) {
        out[k] = contract->code[k];
        ++k;
    }
    // Without an instrument record the result is null, but out already holds the letters.
    // RebuildProductGroups ignores the return value and groups by that text.
    const STKINFO* info = GetStockInfo(HandleOf(contract->stock));
    if (!info) return nullptr;
    // One letter gets an extra blank, which lines its name up with those of two-letter products.
    // Stopping at 31 keeps the last zeroed byte as terminator.
    if (k == 1) out[k++] = ' ';
    out[k++] = ' ';
    for (size_t i = 0; i < sizeof info->name && info->name[i] && k < 31; ++i) {
        const char c = info->name[i];
        if (c == ' ' || (c >= '0' && c <= '9')) break;
        out[k++] = c;
    }
    return out;
}

bool MakeContractRecord(const CVemoInstrumentField& f, const std::string& settings, CContractInfo& c,
                        TradeCodeIndex* codes)
{
    // The mapping markets are asked in their listed order and the first hit wins. The output
    // record is not touched until there is one, so a false result leaves it as it was.
    const STKINFO* hit = nullptr;
    char code[sizeof f.code];
    CopyField(code, f.code, sizeof f.code);
    const uint32_t markets = GetContractMapMarketCount();
    for (uint32_t k = 0; k < markets && !hit; ++k) {
        const uint8_t market = uint8_t(GetContractMapMarket(k));
        hit = codes ? codes->Find(code, market) : MapTradeCodeToStock(code, market);
    }
    if (!hit) return false;
    c = CContractInfo{};
    CopyField(c.code, f.code, sizeof f.code);
    CopyField(c.exchange, f.exchange, sizeof f.exchange);
    c.multiple = f.multiple;
    c.tick = f.tick;
    c.stock = StockHandleOf(STKPTR(hit));
    // Needs c.code copied in already. The key points into ContractProductKey's static buffer, so
    // that function must not be called again until the last settings read below is done.
    const char* key = ContractProductKey(&c);
    const char* file = settings.c_str();
    const bool readable = !settings.empty();
    c.defVol = readable ? int32_t(GetPrivateProfileIntA("DefVol", key, 1, file)) : 1;
    c.defCloseVol = readable ? int32_t(GetPrivateProfileIntA("DefCloseVol", key, 0, file)) : 0;
    c.defHedge = readable ? int32_t(GetPrivateProfileIntA("DefaultHeage", key, 0, file)) : 0;
    auto stops = [&](const char* section, int32_t& stop, int32_t& profit, int32_t& step) {
        char text[64] = "0,0,0";
        if (readable) GetPrivateProfileStringA(section, key, "0,0,0", text, sizeof text, file);
        // Zeroed because sscanf leaves unmatched values alone: "20" sets only the stop, "20,40,5"
        // sets stop, profit and step, and "0,40,5" keeps the profit but loses the step.
        unsigned a = 0, b = 0, s = 0;
        std::sscanf(text, "%u,%u,%u", &a, &b, &s);
        // A trailing step needs a stop to trail.
        if (a == 0) s = 0;
        stop = int32_t(a);
        profit = int32_t(b);
        step = int32_t(s);
    };
    stops("AutoBuyStop", c.buyStopLoss, c.buyTakeProfit, c.buyTrailStep);
    stops("AutoSellStop", c.sellStopLoss, c.sellTakeProfit, c.sellTrailStep);
    return true;
}

void RebuildProductGroups()
{
    EArray<ContractNameList>& groups = *ProductGroups;
    groups.Clear();
    char previous[32] = {};
    const CContractInfo* items = Contracts.Items();
    for (int32_t i = 0; i < Contracts.Count(); ++i) {
        char label[32];
        ProductGroupLabel(&items[i], label);
        // Comparing all 32 bytes works because the label is zero-filled before it is built. The
        // test on i lets the first contract open a group whatever its label.
        if (i > 0 && std::memcmp(label, previous, sizeof label) == 0) continue;
        // A group's end is known only when the next one starts. Labels A, A, B give 0 to 1 for the
        // first group, and the line after the loop closes the second at 2.
        if (groups.GetCount() > 0) groups.GetItems()[groups.GetCount() - 1].last = i - 1;
        ContractNameList g{};
        std::memcpy(g.label, label, sizeof g.label);
        g.first = i;
        g.last = i;
        // If a group cannot be added the walk stops, and the line after the loop stretches the
        // last stored group over the remaining contracts.
        if (groups.Add(g) < 0) break;
        std::memcpy(previous, label, sizeof previous);
    }
    if (groups.GetCount() > 0) groups.GetItems()[groups.GetCount() - 1].last = Contracts.Count() - 1;
}

StockHandle RemappedHandle(const char* code, const StockHandle& keep, TradeCodeIndex* codes)
{
    const uint32_t markets = GetContractMapMarketCount();
    for (uint32_t k = 0; k < markets; ++k) {
        const uint8_t market = uint8_t(GetContractMapMarket(k));
        if (const STKINFO* hit = codes ? codes->Find(code, market) : MapTradeCodeToStock(code, market))
            return StockHandleOf(STKPTR(hit));
    }
    return keep;
}

void RemapContractHandles()
{
    CContractInfo* items = Contracts.Items();
    // One index serves both the contracts and the positions, so the mapping markets are not walked
    // again for each code.
    TradeCodeIndex codes;
    for (int32_t i = 0; i < Contracts.Count(); ++i) {
        char code[sizeof items[i].code];
        CopyField(code, items[i].code, sizeof code);
        items[i].stock = RemappedHandle(code, items[i].stock, &codes);
    }
    // The handles were changed in place, so table order and look-ups are stale until this sort. It
    // comes before the test of Positions because the table needs it even when there is no position
    // list.
    Contracts.Sort();
    if (!Positions) return;
    InvestorPosition_Lite* p = Positions->GetItems();
    for (int32_t i = 0; i < Positions->GetCount(); ++i) {
        char code[sizeof p[i].code];
        CopyField(code, p[i].code, sizeof code);
        p[i].stock = RemappedHandle(code, p[i].stock, &codes);
    }
}

std::string AccountFile(const char* account, const char* name)
{
    if (!PlainAccountName(account)) return std::string();
    // Nothing is put between UserFolder and the account, so UserFolder has to end in its own
    // separator.
    return std::string(UserFolder) + account + "\\" + name;
}

void LoadShortContractNames(const char* account)
{
    // Emptied before the path is checked, so an account without a usable settings file does not
    // keep the names loaded before.
    ShortNames->Clear();
    const std::string file = AccountSettingsFile(account);
    if (file.empty()) return;
    // Keys are read from sc1 upward until one is missing or empty, so with sc1, sc2 and sc4
    // present sc4 is not reached. An entry without a comma, or with nothing after it, is skipped
    // and the count goes on.
    for (int n = 1;; ++n) {
        char key[16], value[32] = {};
        std::snprintf(key, sizeof key, "sc%i", n);
        GetPrivateProfileStringA("ShortCut", key, "", value, sizeof value, file.c_str());
        if (!value[0]) break;
        const char* comma = std::strchr(value, ',');
        if (!comma || !comma[1]) continue;
        ShortContractName s{};
        // Each part is cut to its field.
        std::memcpy(s.shortName, value, std::min(size_t(comma - value), sizeof s.shortName - 1));
        CopyField(s.code, comma + 1, std::strlen(comma + 1));
        if (ShortNames->Add(s) < 0) {
            MessageBoxA(nullptr, "内存不足，部分快捷键设置未能读入。  ", "错误", MB_OK | MB_ICONWARNING | MB_TOPMOST);
            break;
        }
    }
}

void SaveShortContractNames(const char* account)
{
    const std::string file = AccountSettingsFile(account);
    if (file.empty()) return;
    // A null key deletes the whole section; otherwise a list that became shorter would leave its
    // old higher-numbered keys to be loaded again. The loop then numbers from 1 without gaps, as
    // loading requires.
    WritePrivateProfileStringA("ShortCut", nullptr, nullptr, file.c_str());
    const ShortContractName* s = ShortNames->GetItems();
    for (int32_t i = 0; i < ShortNames->GetCount(); ++i) {
        char key[16], value[64];
        std::snprintf(key, sizeof key, "sc%i", int(i + 1));
        std::snprintf(value, sizeof value, "%.*s,%.*s", int(strnlen(s[i].shortName, sizeof s[i].shortName)),
                      s[i].shortName, int(strnlen(s[i].code, sizeof s[i].code)), s[i].code);
        WritePrivateProfileStringA("ShortCut", key, value, file.c_str());
    }
}

void LoadOptionShortcuts(const char* account)
{
    // A login starts from the file alone: appending kept the last login's
    // keys and grew the file by their size at every save.
    OptionShortcuts->Clear();
    const std::string file = AccountFile(account, "OptionShortcut.dat");
    if (file.empty()) return;
    const int h = CreateFileA(file.c_str(), GENERIC_READ, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) {
        // The defaults go into the array first because SaveOptionShortcuts writes whatever the
        // array holds.
        for (const OptionShortcut& s : kDefaultOptionShortcuts) OptionShortcuts->Add(s);
        SaveOptionShortcuts(account);
        return;
    }
    OptionShortcut s;
    DWORD done = 0;
    // The file is a plain run of OptionShortcut structures, so changing that type's size or layout
    // makes existing files unreadable. An incomplete record at the end is dropped.
    while (ReadFile(h, &s, sizeof s, &done) && done == sizeof s)
        if (OptionShortcuts->Add(s) < 0) break;
    CloseHandle(h);
}

bool SaveOptionShortcuts(const char* account)
{
    const std::string file = AccountFile(account, "OptionShortcut.dat");
    if (file.empty()) return false;
    // CREATE_ALWAYS empties an existing file, so no records of a longer earlier set remain behind
    // the new ones.
    const int h = CreateFileA(file.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) return false;
    const OptionShortcut* s = OptionShortcuts->GetItems();
    for (int32_t i = 0; i < OptionShortcuts->GetCount(); ++i) {
        DWORD done = 0;
        WriteFile(h, &s[i], sizeof s[i], &done);
    }
    return CloseHandle(h) != 0;
}

void GetOptionShortcut(uint8_t key, char* action, int32_t* number)
{
    char a = 0;
    int32_t v = 0;
    const OptionShortcut* s = OptionShortcuts->GetItems();
    // Stops at the first match, as SetOptionShortcut does, so both work on the same record when a
    // slot occurs twice.
    for (int32_t i = 0; i < OptionShortcuts->GetCount(); ++i)
        if (s[i].slot == key) {
            a = s[i].key;
            v = s[i].number;
            break;
        }
    if (action) *action = a;
    if (number) *number = v;
}

bool SetOptionShortcut(const char* account, uint8_t key, char action, int32_t number)
{
    OptionShortcut* s = OptionShortcuts->GetItems();
    bool found = false;
    for (int32_t i = 0; i < OptionShortcuts->GetCount() && !found; ++i)
        if (s[i].slot == key) {
            s[i].key = action;
            s[i].number = number;
            found = true;
        }
    if (!found) OptionShortcuts->Add(OptionShortcut{key, action, {}, number});
    // A false result does not undo the change: the array already holds the new shortcut.
    return SaveOptionShortcuts(account);
}
