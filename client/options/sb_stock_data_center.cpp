/*
 * Keeps the status bar's instruments in parallel lists of name, instrument and column, where one
 * index addresses the same entry in each. Load sizes the lists and then fills them: ReadEntry
 * picks the configured or default text, and SetEntry parses it and looks the instrument up. Load
 * has to come first, because count is 0 until then and SetEntry refuses every index.
 */
#include "sb_stock_data_center.h"

#include "foundation/configure_mgr.h"
#include "foundation/stkinfo.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "options/calc_center.h"
#include "options/data_center.h"

#include <cstdlib>

namespace {
constexpr int kEntries = 4;
const char* const kDefaults[kEntries] = {"沪,1000,000001,2", "深,1001,399001,2", "300,1000,000300,2",
                                         "300,1000,000300,2"};
}  // namespace

SBStockDataCenter& SBStockDataCenter::Instance()
{
    return *static_cast<SBStockDataCenter*>(DataCenter::GetInstance()->GetCenter(2));
}

bool ParseStatusEntry(const std::string& text, std::string& name, int& marketKey, std::string& code, int& mode)
{
    std::vector<std::string> fields;
    CalcCenter::GetInstance()->GetCalculator(0)->SplitString(text.c_str(), ",", fields);
    if (fields.size() != 4) return false;
    name = fields[0];
    // Text that is not a number reads as 0, so a mode of "x" acts as mode 0 and selects column 7.
    marketKey = std::atoi(fields[1].c_str());
    code = fields[2];
    mode = std::atoi(fields[3].c_str());
    return true;
}

void SBStockDataCenter::Load(HWND window)
{
    // The test matters because PostMessageA with a null window posts to the calling thread's own
    // queue.
    if (window) PostMessageA(window, WM_DATA_CENTRE_PROGRESS, 2, 0);
    // Entries that exist keep their values: an instrument not found again
    // stays what it was.
    count = kEntries;
    names.resize(kEntries);
    stocks.resize(kEntries);
    columns.resize(kEntries);
    for (int i = 0; i < 3; ++i) ReadEntry(i, kDefaults[i]);
    SetEntry(3, kDefaults[3]);
}

void SBStockDataCenter::ReadEntry(int index, const char* defaultText)
{
    const std::string key = "Stock" + std::to_string(index + 1);
    const std::string value = ConfigureMgr::Instance()->GetString(4, "StatusBar", key.c_str(), defaultText).c_str();
    std::string name, code;
    int marketKey = 0, mode = 0;
    SetEntry(index, ParseStatusEntry(value, name, marketKey, code, mode) ? value.c_str() : defaultText);
}

void SBStockDataCenter::SetEntry(int index, const char* text)
{
    std::string name, code;
    int marketKey = 0, mode = 0;
    if (index < 0 || index >= count || size_t(index) >= names.size() || !text ||
        !ParseStatusEntry(text, name, marketKey, code, mode))
        return;
    // Name and column change even when the lookup below finds nothing; only the instrument is
    // kept.
    names[size_t(index)] = name;
    const uint8_t market = FindMarketIndex(int16_t(marketKey));
    if (market != 255)
        if (const STKINFO* s = FindStockInMarket(code.c_str(), market)) stocks[size_t(index)] = STKPTR(s);
    // Modes other than 0 and 1 give the amount column: the default "沪,1000,000001,2" ends up with
    // 8.
    columns[size_t(index)] = mode == 0 ? 7 : mode == 1 ? 59 : 8;
}

const char* SBStockDataCenter::GetName(int entry) const
{
    return entry >= 0 && size_t(entry) < names.size() ? names[size_t(entry)].c_str() : "";
}

const STKINFO* SBStockDataCenter::GetStock(int entry) const
{
    if (entry < 0 || size_t(entry) >= stocks.size() || stocks[size_t(entry)].IsNone()) return nullptr;
    // Looked up anew at each call, since only the STKPTR is stored.
    return GetStockInfo(stocks[size_t(entry)]);
}

int32_t SBStockDataCenter::GetColumn(int entry) const
{
    return entry >= 0 && size_t(entry) < columns.size() ? columns[size_t(entry)] : 0;
}
