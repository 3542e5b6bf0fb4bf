/*
 * Holds one borrowed pointer to the installed host, which SetViewHost replaces, and searches
 * pop-up menu trees depth first before running an item's handler.
 */
#include "view_host.h"

namespace {
ViewHost* installed = nullptr;
}

void SetViewHost(ViewHost* host) { installed = host; }
ViewHost* GetViewHost() { return installed; }

ViewMenuItem* ViewMenuItem::Find(const std::string& wanted)
{
    if (name == wanted) return this;
    for (ViewMenuItem& item : items)
        if (ViewMenuItem* found = item.Find(wanted)) return found;
    return nullptr;
}

bool ViewMenuItem::Click()
{
    if (!visible || !enabled || !onClick) return false;
    onClick();
    return true;
}
