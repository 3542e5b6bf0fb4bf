#include "sb_stock_data_center.h"

#include "foundation/configure_mgr.h"
#include "foundation/stkinfo.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"

#include <cstdlib>

namespace {
const char* const kDefaults[3] = {"沪,1000,000001,2", "深,1001,399001,2", "300,1000,000300,2"};
}

SBStockDataCenter& SBStockDataCenter::Instance()
{
    static SBStockDataCenter store;
    return store;
}

bool ParseStatusEntry(const std::string& text, std::string& name, int& marketKey, std::string& code, int& mode)
{
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == ',')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    if (fields.size() != 4) return false;
    name = fields[0];
    marketKey = std::atoi(fields[1].c_str());
    code = fields[2];
    mode = std::atoi(fields[3].c_str());
    return true;
}

void SBStockDataCenter::Load()
{
    names.assign(4, std::string());
    stocks.assign(4, STKPTR());
    columns.assign(4, 8);
    count = 4;
    for (int i = 0; i < 4; ++i) {
        std::string text = kDefaults[2];
        if (i < 3) {
            const std::string key = "Stock" + std::to_string(i + 1);
            text = ConfigureMgr::Instance()->GetString(4, "StatusBar", key.c_str(), kDefaults[i]).c_str();
        }
        std::string name, code;
        int marketKey = 0, mode = 2;
        if (!ParseStatusEntry(text, name, marketKey, code, mode))
            ParseStatusEntry(i < 3 ? kDefaults[i] : kDefaults[2], name, marketKey, code, mode);
        names[size_t(i)] = name;
        columns[size_t(i)] = mode == 0 ? 7 : mode == 1 ? 59 : 8;
        const uint8_t market = FindMarketIndex(int16_t(marketKey));
        if (market == 255) continue;
        if (const STKINFO* s = FindStockInMarket(code.c_str(), market)) stocks[size_t(i)] = STKPTR(s);
    }
}

const STKINFO* SBStockDataCenter::GetStock(int entry) const
{
    if (entry < 0 || size_t(entry) >= stocks.size() || stocks[size_t(entry)].IsNone()) return nullptr;
    return GetStockInfo(stocks[size_t(entry)]);
}
