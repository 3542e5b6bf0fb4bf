/*
 * Turns the tree of user market nodes into nested menu items. FillMenu starts at the top nodes and
 * AddNodeItem recurses through expanded branches, while NewItem ties each item to its node through
 * Tag and copies the click handler from a template item. The items hold bare node pointers, so the
 * menu must not be used after its nodes are gone. The manager is created on first use, and again
 * if asked for after FreeInstance.
 */
#include "marketdata/block_tree.h"
#include "vcl/menus.h"

#include <cstring>
#include <string>
#include <strings.h>

namespace {
CBlockTreeMgr* g_instance = nullptr;

// A name field of the file need not end inside its 21 bytes.
std::string NameOf(const CUserMarketBaseNode* node)
{
    return std::string(node->record.name, strnlen(node->record.name, sizeof node->record.name));
}
}

CBlockTreeMgr* CBlockTreeMgr::GetInstance()
{
    if (!g_instance) g_instance = new CBlockTreeMgr();
    return g_instance;
}

void CBlockTreeMgr::FreeInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

void CBlockTreeMgr::FillMenu(TMenuItem* parent, TMenuItem* templ)
{
    if (!parent) return;
    for (CUserMarketBaseNode* node : CUserMarketMgr::GetInstance()->GetTopNodes()) AddNodeItem(node, parent, templ);
}

TMenuItem* CBlockTreeMgr::NewItem(CUserMarketBaseNode* node, const char* caption, TMenuItem* parent, TMenuItem* templ)
{
    // The constructor argument is the VCL owner, so the item is freed along with its parent.
    auto* item = new TMenuItem(parent);
    item->Caption = caption;
    item->Tag = reinterpret_cast<intptr_t>(node);
    if (templ) item->OnClick = templ->OnClick;
    parent->Add(item);
    return item;
}

void CBlockTreeMgr::AddSeparator(TMenuItem* parent)
{
    auto* line = new TMenuItem(parent);
    line->Caption = "-";
    parent->Add(line);
}

bool CBlockTreeMgr::ParentHasSiblings(const CUserMarketBaseNode* node)
{
    const CUserMarketBaseNode* up = CUserMarketMgr::GetInstance()->FindNode(node->record.parent);
    // A node that names itself as parent does not count as having siblings.
    return up && up != node && up->GetChildCount() > 1;
}

void CBlockTreeMgr::AddNodeItem(CUserMarketBaseNode* node, TMenuItem* parent, TMenuItem* templ)
{
    if (!node || !parent) return;
    CUserMarketMgr* mgr = CUserMarketMgr::GetInstance();
    switch (node->record.kind) {
    case 0: {
        TMenuItem* item = NewItem(node, NameOf(node).c_str(), parent, templ);
        node->menuItem = item;
        // A node on a parent loop lists nothing, so its walk cannot recurse.
        if (node->record.branch.expand && !node->inCycle) {
            for (int i = 0; i < node->GetChildCount(); ++i) {
                CUserMarketBaseNode* child = mgr->FindNode(int16_t(node->GetChildId(i)));
                if (child && child != node) AddNodeItem(child, item, templ);
            }
        }
        const CUserMarketBaseNode* up = mgr->FindNode(node->record.parent);
        // ParentHasSiblings has to be tested first, as it proves that up is not null. The line
        // goes below a first child that is not expanded.
        if (ParentHasSiblings(node) && up->GetChildId(0) == node->record.id && !node->record.branch.expand)
            AddSeparator(parent);
        break;
    }
    case 1: {
        const char* code = node->record.item.code;
        // The code need not end in a zero, so its length is bounded by the field. Requiring
        // exactly 6 characters keeps out longer codes that merely begin with ALLGRP, and case is
        // ignored.
        bool all = strnlen(code, sizeof node->record.item.code) == 6 && strncasecmp(code, "ALLGRP", 6) == 0;
        const std::string caption = all ? std::string("所有品种") : NameOf(node);
        TMenuItem* item = NewItem(node, caption.c_str(), parent, templ);
        node->menuItem = item;
        if (all && ParentHasSiblings(node)) AddSeparator(parent);
        break;
    }
    case 2:
        NewItem(node, NameOf(node).c_str(), parent, templ);
        break;
    default:
        break;
    }
}
