// The registry of the data centres: one centre per id (1 the option data,
// 2 the status-bar instruments), created on first request, rebuilt together
// after the market tables were (re)built, freed at shut-down.
#pragma once
#include "marketdata/common_data_center.h"

#include <cstdint>
#include <map>

class DataCenter {
public:
    // The registry, created on first call.
    static DataCenter* GetInstance();
    // Destroys the registry and every centre it holds; nothing without one.
    static void FreeInstance();

    // The centre held under the id, created empty (not loaded) when there is
    // none; null for an id other than 1 and 2.
    CommonDataCenter* GetCenter(uint8_t id);
    // A new empty centre of the id's class, stored under the id in place of
    // the one held there (which is destroyed); null for other ids.
    CommonDataCenter* Create(uint8_t id);
    // Posts progress 0 to the window (may be null), makes both centres anew
    // and loads them in ascending id order (each posting its own step).
    bool Reload(HWND window);
    // Destroys every centre held.
    void Clear();

    ~DataCenter() { Clear(); }

private:
    DataCenter() = default;
    std::map<uint32_t, CommonDataCenter*> centers;
};
