// The block menu: the user-market tree offered as nested menu items. Folders
// become sub-menus (or single entries when they do not expand), whole markets
// and market types become entries, single instruments become entries. Each
// item carries its node in its Tag, so it stays valid when the blocks are
// reloaded with new ids; what a click does belongs to the main window.
// User-interface thread only.
#pragma once
#include "marketdata/user_market.h"

class TMenuItem;

class CBlockTreeMgr {
public:
    static CBlockTreeMgr* GetInstance();
    static void FreeInstance();
    virtual ~CBlockTreeMgr() = default;

    // One item per top-level node, in list order, with its descendants,
    // below parent; every item takes templ's OnClick.
    void FillMenu(TMenuItem* parent, TMenuItem* templ);
    // The items of one node by its kind (0 branch, 1 group, 2 stock); any
    // other kind adds nothing.
    void AddNodeItem(CUserMarketBaseNode* node, TMenuItem* parent, TMenuItem* templ);

private:
    CBlockTreeMgr() = default;
    TMenuItem* NewItem(CUserMarketBaseNode* node, const char* caption, TMenuItem* parent, TMenuItem* templ);
    void AddSeparator(TMenuItem* parent);
    // The node's parent exists and has more than one child.
    static bool ParentHasSiblings(const CUserMarketBaseNode* node);
};
