/*
 * Builds, replaces and frees the data centres behind one process-wide registry. GetCenter falls
 * back to Create, which gives an empty centre; only Reload fills them. The map owns its centres,
 * so Reload, Create on the same id, Clear and FreeInstance all end pointers handed out earlier.
 */
#include "data_center.h"

#include "marketdata/options_data_center.h"
#include "options/sb_stock_data_center.h"

namespace {
DataCenter* g_registry = nullptr;
}  // namespace

DataCenter* DataCenter::GetInstance()
{
    if (!g_registry) g_registry = new DataCenter;
    return g_registry;
}

void DataCenter::FreeInstance()
{
    delete g_registry;
    g_registry = nullptr;
}

CommonDataCenter* DataCenter::GetCenter(uint8_t id)
{
    auto it = centers.find(id);
    if (it != centers.end() && it->second) return it->second;
    return Create(id);
}

CommonDataCenter* DataCenter::Create(uint8_t id)
{
    CommonDataCenter* made = nullptr;
    if (id == 1) made = new OptionsDataCenter;
    else if (id == 2) made = new SBStockDataCenter;
    else return nullptr;
    // The centre held before would otherwise be lost.
    CommonDataCenter*& slot = centers[id];
    delete slot;
    slot = made;
    return made;
}

bool DataCenter::Reload(HWND window)
{
    if (window) PostMessageA(window, WM_DATA_CENTRE_PROGRESS, 0, 0);
    Clear();
    // Both centres are in the map before either loads, so a GetCenter call made during a Load
    // finds this round's object.
    Create(1);
    Create(2);
    for (auto& [id, center] : centers)
        if (center) center->Load(window);
    return true;
}

void DataCenter::Clear()
{
    for (auto& [id, center] : centers) {
        delete center;
        center = nullptr;
    }
    centers.clear();
}
