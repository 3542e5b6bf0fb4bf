#include "autoorders/pending_orders.h"

#include "platform/files/profile.h"
#include "trading/trade_settings.h"

#include <cstdio>
#include <cstdlib>
#include <string>

uint32_t NextPendingOrderNumber()
{
    const std::string folder = CurrentAccountFolder();
    const std::string file = folder.empty() ? std::string() : folder + "Consign.ini";
    char value[32] = {};
    if (!file.empty()) GetPrivateProfileStringA("Config", "Pending", "10000001", value, sizeof value, file.c_str());
    const uint32_t number = file.empty() ? 10000001u : uint32_t(std::strtoul(value, nullptr, 10));
    char next[16];
    std::snprintf(next, sizeof next, "%u", number + 1);
    if (!file.empty()) WritePrivateProfileStringA("Config", "Pending", next, file.c_str());
    return number;
}
