#include "options_data_center.h"

#include "marketdata/stock_lookup.h"

#include <cstring>

namespace {
// The centre the registry holds now, if any.
OptionsDataCenter* g_current = nullptr;
}  // namespace

OptionsDataCenter::OptionsDataCenter() { g_current = this; }

OptionsDataCenter::~OptionsDataCenter()
{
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
    if (window) PostMessageA(window, WM_DATA_CENTRE_PROGRESS, 1, 0);
    // The records are keyed by instrument handles of the tables loaded
    // before.
    Clear();
}

OptionsData* OptionsDataCenter::Find(int32_t stock)
{
    auto it = options.find(stock);
    return it == options.end() ? nullptr : &it->second;
}

OptionsData* OptionsDataCenter::Add(int32_t stock)
{
    OptionsData& d = options[stock];
    return &d;
}

void OptionsDataCenter::SetOptionsField(int32_t stock, int position, const void* value, int width)
{
    OptionsData* d = Find(stock);
    if (!d || position < 0 || width < 0 || position + width > int(sizeof d->bytes)) return;
    std::memcpy(d->bytes + position, value, size_t(width));
}

void OptionsDataCenter::SetExpiryDate(int32_t stock, uint32_t packedDate)
{
    OptionsData* d = Find(stock);
    if (!d) return;
    std::memcpy(d->bytes + 56, &packedDate, 4);
    d->bytes[60] = 1;
}

namespace {
uint32_t UnderlyingKey(const STKPTR& s) { return uint32_t(s.market) | uint32_t(s.index) << 16; }
}  // namespace

void OptionsDataCenter::SetUnderlying(const STKPTR& option, const STKPTR& underlying)
{
    optionUnderlying[UnderlyingKey(option)] = underlying;
}

const STKINFO* OptionsDataCenter::GetUnderlyingRecord(const STKPTR& option) const
{
    auto it = optionUnderlying.find(UnderlyingKey(option));
    return it == optionUnderlying.end() ? nullptr : GetStockInfo(it->second);
}

bool OptionsDataCenter::HasOptionsOn(const STKPTR& underlying) const
{
    for (const auto& entry : optionUnderlying)
        if (entry.second.market == underlying.market && entry.second.index == underlying.index) return true;
    return false;
}
