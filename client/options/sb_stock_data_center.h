// The status bar's index entries: three from Setting.ini [StatusBar]
// Stock1..Stock3 ("name,market key,code,mode"), the fourth always the third
// default, the reference index of the quote-column calculations. The data
// centre of id 2 in the registry (data_center.h).
#pragma once
#include "marketdata/common_data_center.h"
#include "marketdata/stkptr.h"

#include <cstdint>
#include <string>
#include <vector>

struct STKINFO;

class SBStockDataCenter : public CommonDataCenter {
public:
    // The registry's centre of id 2 (made empty when there is none).
    static SBStockDataCenter& Instance();

    // Posts progress 2 to the window (may be null), then reads the entries
    // again and looks their instruments up in the market tables in use now.
    // Entries keep their instrument when the new code is not found.
    void Load(HWND window) override;
    // Entry index from the settings key "Stock<index+1>" with its default;
    // a value that does not split into four pieces gives the default.
    void ReadEntry(int index, const char* defaultText);
    // Sets an entry from "name,market key,code,mode"; any other number of
    // pieces changes nothing. A market or code not found keeps the entry's
    // instrument.
    void SetEntry(int index, const char* text);

    // The accessors give "", null and 0 for an index outside the entries.
    const char* GetName(int entry) const;
    const STKINFO* GetStock(int entry) const;
    int32_t GetColumn(int entry) const;

    int32_t count = 0;
    std::vector<std::string> names;
    std::vector<STKPTR> stocks;
    std::vector<int32_t> columns;  // 7 volume, 59 open interest, 8 amount
};

// One entry text split at "," (empty pieces dropped) into its four fields;
// false (nothing written) when it does not have exactly four.
bool ParseStatusEntry(const std::string& text, std::string& name, int& marketKey, std::string& code, int& mode);
