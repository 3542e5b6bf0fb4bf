// The status bar's index entries: three from Setting.ini [StatusBar]
// Stock1..Stock3 ("name,market key,code,mode"), the fourth always the third
// default, the reference index of the quote-column calculations.
#pragma once
#include "marketdata/stkptr.h"

#include <cstdint>
#include <string>
#include <vector>

struct STKINFO;

class SBStockDataCenter {
public:
    // The process-wide store (made empty on first use; Load fills it).
    static SBStockDataCenter& Instance();

    // Reads the entries again and looks their instruments up in the
    // market tables in use now.
    void Load();
    const char* GetName(int entry) const { return names[size_t(entry)].c_str(); }
    const STKINFO* GetStock(int entry) const;
    int32_t GetColumn(int entry) const { return columns[size_t(entry)]; }

    int32_t count = 0;
    std::vector<std::string> names;
    std::vector<STKPTR> stocks;
    std::vector<int32_t> columns;  // 7 volume, 59 open interest, 8 amount
};

// One entry text split into its four fields; false (nothing written) when
// it does not have exactly four.
bool ParseStatusEntry(const std::string& text, std::string& name, int& marketKey, std::string& code, int& mode);
