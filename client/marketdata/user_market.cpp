// The user-market tree: loading, the blocks of its folders and the
// instruments under a node.
#include "user_market.h"

#include "platform/base/gbk.h"

#include "blocks.h"
#include "file_replace.h"
#include "market_data.h"
#include "market_info.h"
#include "foundation/file_helpers.h"
#include "platform/files/fileapi.h"
#include "stock_lookup.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>

namespace {
// Made by the first GetInstance and deleted by FreeInstance. The constructor is private, so node
// code can reach its siblings through GetInstance.
CUserMarketMgr* instance = nullptr;
constexpr size_t kMaxFileBytes = 16 << 20;
const char kAllGroup[] = "ALLGRP";
const char kAllProducts[] = "所有品种";

// The code field of a record may fill all its bytes without a closing zero, hence strnlen.
std::string CodeOf(const USRMKTNODE& r) { return std::string(r.item.code, strnlen(r.item.code, sizeof r.item.code)); }
std::string NameOf(const USRMKTNODE& r) { return std::string(r.name, strnlen(r.name, sizeof r.name)); }

// n is both the running count and the next place to write, so one pass with a null out sizes the
// array for a second. A negative type takes every instrument. The caller checks market against
// MarketCount first, as it indexes MarketTable directly.
void FillFromMarket(uint8_t market, int type, STKPTR* out, int& n)
{
    TMarketData* m = MarketTable[market];
    if (!m || !m->stocks) return;
    for (uint16_t i = 0; i < m->stockCount; ++i) {
        if (type >= 0 && m->stocks[i].type != type) continue;
        if (out) out[n] = STKPTR(&m->stocks[i]);
        ++n;
    }
}
}  // namespace

// The result points into text and is no copy, so text must outlive it. With 20 bytes the walk
// stops at offset 8 and leaves 12; a double-byte character starting at 7 moves it to 9 and leaves
// 11.
const char* CUserMarketBaseNode::ShortName(const char* text)
{
    if (!text) return "";
    size_t n = std::strlen(text);
    if (n <= 15) return text;
    // The last 12 bytes, moved on to the next character boundary when they
    // would start inside a double-byte character.
    size_t at = 0;
    while (at < n - 12) at += IsGbkLeadByte(static_cast<uint8_t>(text[at])) && text[at + 1] ? 2 : 1;
    return text + at;
}

// ---- branch ----------------------------------------------------------------------

int CUserMarketBranchNode::GetChildId(int i) const
{
    return i >= 0 && i < USER_MARKET_CHILD_ROOM && i < record.branch.childCount ? record.branch.children[i] : -1;
}

// The child list read from the file is replaced by one made from the parent links, so every node
// must be in the manager before this runs.
void CUserMarketBranchNode::OnLoaded()
{
    std::vector<CUserMarketBaseNode*> children = CUserMarketMgr::GetInstance()->GetChildren(record.id);
    // Children past the 32 places are left out; those kept are the first in file order.
    int n = std::min<int>(int(children.size()), USER_MARKET_CHILD_ROOM);
    // Sorted aside: the record's fields are packed.
    int16_t ids[USER_MARKET_CHILD_ROOM] = {};
    for (int i = 0; i < n; ++i) ids[i] = children[size_t(i)]->record.id;
    std::stable_sort(ids, ids + n, [](int16_t a, int16_t b) {
        return CUserMarketMgr::GetInstance()->IndexOf(a) < CUserMarketMgr::GetInstance()->IndexOf(b);
    });
    // The whole array is copied, so the places after the last child become 0.
    std::memcpy(record.branch.children, ids, sizeof ids);
    record.branch.childCount = int16_t(n);
}

// Each child writes straight after the instruments of the one before it. An instrument under two
// children is counted twice. The recursion ends because MarkCycles has already cut every edge that
// leads back to a node reached before.
int CUserMarketBranchNode::GetStocks(STKPTR* out) const
{
    if (inCycle) return 0;
    int total = 0;
    for (int i = 0; i < GetChildCount(); ++i) {
        const CUserMarketBaseNode* child = CUserMarketMgr::GetInstance()->FindNode(int16_t(GetChildId(i)));
        if (!child) continue;
        total += child->GetStocks(out ? out + total : nullptr);
    }
    return total;
}

void CUserMarketBranchNode::BuildBlocks()
{
    key = -1;
    if (inCycle || GetChildCount() == 0) return;
    // An expanded folder gets no block itself and keeps key -1; its children build theirs.
    // Otherwise everything below it is flattened into one block.
    if (record.branch.expand) {
        for (int i = 0; i < GetChildCount(); ++i)
            if (CUserMarketBaseNode* child = CUserMarketMgr::GetInstance()->FindNode(int16_t(GetChildId(i))))
                child->BuildBlocks();
        return;
    }
    // The first pass only counts, to size the array; the second fills it.
    int n = GetStocks(nullptr);
    if (n <= 0) return;
    std::vector<STKPTR> stocks(static_cast<size_t>(n));
    n = GetStocks(stocks.data());
    std::string name = NameOf(record);
    const CUserMarketBaseNode* parent = record.parent != -1 ? CUserMarketMgr::GetInstance()->FindNode(record.parent) : nullptr;
    // The name for all products does not tell which folder is meant, so the block takes the
    // parent's name.
    if (name == kAllProducts && parent) name = NameOf(parent->record);
    key = AddUserMarketBlock(ShortName(name.c_str()), stocks.data(), n);
}

// ---- group -------------------------------------------------------------------------

CUserMarketGroupNode::CUserMarketGroupNode(const USRMKTNODE& r) : CUserMarketBaseNode(r)
{
    // A key with no market must leave an index outside the table; the methods that index by market
    // compare it with MarketCount.
    market = FindMarketIndex(int16_t(r.item.marketKey));
}

int CUserMarketGroupNode::GetStocks(STKPTR* out) const
{
    if (inCycle || market >= MarketCount) return 0;
    std::string code = CodeOf(record);
    int type = -1;
    if (!GbkEqualNoCase(code.c_str(), kAllGroup)) {
        type = FindStockTypeByCode(market, code.c_str());
        // An unknown type has to stop here: passed on as a negative number, it would make
        // FillFromMarket take the whole market.
        if (type < 0 || type == 255) return 0;
    }
    int n = 0;
    FillFromMarket(market, type, out, n);
    return n;
}

// A group of one type is labelled with its own name, a whole-market group with its parent's name
// if it has a parent. The temporary string that ShortName points into lives until the Add call
// returns.
void CUserMarketGroupNode::BuildBlocks()
{
    key = -1;
    if (inCycle) return;
    std::string code = CodeOf(record);
    if (!GbkEqualNoCase(code.c_str(), kAllGroup)) {
        if (market >= MarketCount) return;
        int type = FindStockTypeByCode(market, code.c_str());
        if (type < 0 || type == 255) return;
        key = AddMarketTypeBlock(ShortName(NameOf(record).c_str()), market, uint8_t(type));
    } else {
        const CUserMarketBaseNode* parent = record.parent != -1 ? CUserMarketMgr::GetInstance()->FindNode(record.parent) : nullptr;
        std::string name = parent ? NameOf(parent->record) : NameOf(record);
        key = AddMarketBlock(ShortName(name.c_str()), market);
    }
}

// ---- stock -------------------------------------------------------------------------

CUserMarketStockNode::CUserMarketStockNode(const USRMKTNODE& r) : CUserMarketBaseNode(r)
{
    // The instrument is looked up once, when the node is created. If it is not found then, key
    // stays -1 and the node counts as empty until the tree is loaded again. BuildBlocks does
    // nothing for stock nodes, so key is not overwritten by a block id.
    market = FindMarketIndex(int16_t(r.item.marketKey));
    if (market < MarketCount) {
        std::string code = CodeOf(r);
        if (const STKINFO* s = FindStockInMarket(code.c_str(), market)) key = STKPTR(s).Packed();
    }
}

int CUserMarketStockNode::GetStocks(STKPTR* out) const
{
    if (key == -1) return 0;
    if (out) *out = STKPTR(int(key));
    return 1;
}

STKPTR CUserMarketStockNode::GetStkPtr() const { return key == -1 ? STKPTR() : STKPTR(int(key)); }

// ---- manager -------------------------------------------------------------------------

CUserMarketMgr* CUserMarketMgr::GetInstance()
{
    if (!instance) instance = new CUserMarketMgr();
    return instance;
}

// Every node goes with the manager, so node pointers taken earlier are invalid. A later
// GetInstance starts with an empty tree.
void CUserMarketMgr::FreeInstance()
{
    delete instance;
    instance = nullptr;
}

CUserMarketMgr::~CUserMarketMgr() { Clear(); }

void CUserMarketMgr::Clear()
{
    std::memset(header, 0, sizeof header);
    for (CUserMarketBaseNode* n : nodes) delete n;
    nodes.clear();
}

int CUserMarketMgr::LoadDefault() { return Load("..\\cfg\\usrmkt.dat"); }

// The old tree is dropped before anything is read, so a failed load leaves an empty tree, not the
// previous one.
int CUserMarketMgr::Load(const char* path)
{
    Clear();
    if (!path) return 1;
    // A missing file is an empty tree; one that is there but cannot be
    // read is damaged.
    int32_t f = FileOpen(path, "rb");
    if (f <= 0) return 1;
    FileClose(f);
    std::string bytes;
    if (!ReadWholeFile(path, bytes, kMaxFileBytes)) return 0;
    if (bytes.size() < size_t(USER_MARKET_HEADER_SIZE)) return 0;
    std::memcpy(header, bytes.data(), sizeof header);
    // Bytes after the last whole record are ignored: a file of 236 bytes has 196 after the header,
    // which gives 2 records of 93.
    size_t n = (bytes.size() - USER_MARKET_HEADER_SIZE) / sizeof(USRMKTNODE);
    for (size_t i = 0; i < n; ++i) {
        USRMKTNODE r;
        std::memcpy(&r, bytes.data() + USER_MARKET_HEADER_SIZE + i * sizeof r, sizeof r);
        // Records of an unknown kind are skipped.
        if (CUserMarketBaseNode* node = CreateNode(r)) nodes.push_back(node);
    }
    // The order matters: OnLoaded searches all nodes for children, and MarkCycles walks the child
    // lists that OnLoaded has made.
    for (CUserMarketBaseNode* node : nodes) node->OnLoaded();
    MarkCycles();
    return 1;
}

// Repeated ids can make the children of the file a loop or let one node be
// reached along several paths (whose walks then grow exponentially). The
// walk from the top-level nodes keeps the first path to every node: a child
// reached before is dropped from the later branch, and every node on a loop
// is refused (no block, no instruments). A file with unique ids is a forest
// and keeps every child.
void CUserMarketMgr::MarkCycles()
{
    // ON_PATH is a node whose children are still being walked, so meeting it again closes a loop.
    // Meeting a DONE node is only a second path to it.
    enum : uint8_t { UNSEEN, ON_PATH, DONE };
    std::vector<uint8_t> state(nodes.size(), UNSEEN);
    struct Frame {
        size_t node;
        int child;
    };
    auto walk = [&](size_t start) {
        std::vector<Frame> path{{start, 0}};
        state[start] = ON_PATH;
        while (!path.empty()) {
            Frame& f = path.back();
            CUserMarketBaseNode* node = nodes[f.node];
            if (f.child >= node->GetChildCount()) {
                state[f.node] = DONE;
                path.pop_back();
                continue;
            }
            int at = IndexOf(int16_t(node->GetChildId(f.child)));
            if (at < 0 || state[size_t(at)] == UNSEEN) {
                // Advance before the push: push_back may move the frames and leave f dangling.
                ++f.child;
                if (at >= 0) {
                    state[size_t(at)] = ON_PATH;
                    path.push_back({size_t(at), 0});
                }
                continue;
            }
            if (state[size_t(at)] == ON_PATH) {
                // The loop runs from the tip of the path back to the node met again; nodes above
                // that one are not part of it and stay usable.
                for (auto it = path.rbegin(); it != path.rend(); ++it) {
                    nodes[it->node]->inCycle = true;
                    if (it->node == size_t(at)) break;
                }
            }
            // Reached before: the edge goes (only branches have children).
            auto* branch = static_cast<CUserMarketBranchNode*>(node);
            int16_t ids[USER_MARKET_CHILD_ROOM];
            std::memcpy(ids, branch->record.branch.children, sizeof ids);
            int n = branch->GetChildCount();
            // The later children close the gap, and f.child stays as it is because the next child
            // now stands there. With children 5, 7, 9 and 7 dropped at place 1, the list is 5, 9
            // and the next turn looks at 9.
            for (int k = f.child + 1; k < n; ++k) ids[k - 1] = ids[k];
            ids[n - 1] = 0;
            std::memcpy(branch->record.branch.children, ids, sizeof ids);
            branch->record.branch.childCount = int16_t(n - 1);
        }
    };
    // Top-level nodes go first so that a node they reach keeps that path. What is left over hangs
    // from a loop or from a parent that is not in the tree.
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i]->record.parent == -1 && state[i] == UNSEEN) walk(i);
    for (size_t i = 0; i < nodes.size(); ++i)
        if (state[i] == UNSEEN) walk(i);
}

// Null means an unknown kind or no memory. The caller owns the node; Load hands it to nodes, which
// Clear deletes.
CUserMarketBaseNode* CUserMarketMgr::CreateNode(const USRMKTNODE& r)
{
    switch (r.kind) {
    case 0: return new (std::nothrow) CUserMarketBranchNode(r);
    case 1: return new (std::nothrow) CUserMarketGroupNode(r);
    case 2: return new (std::nothrow) CUserMarketStockNode(r);
    default: return nullptr;
    }
}

// Only top-level nodes are started here; expanded branches pass the call on to their children.
void CUserMarketMgr::BuildBlocks()
{
    for (CUserMarketBaseNode* n : nodes)
        if (n->record.parent == -1) n->BuildBlocks();
}

std::vector<CUserMarketBaseNode*> CUserMarketMgr::GetTopNodes() const
{
    std::vector<CUserMarketBaseNode*> out;
    for (CUserMarketBaseNode* n : nodes)
        if (n->record.parent == -1) out.push_back(n);
    return out;
}

// A node naming itself as parent is not its own child, and asking for -1 gives nothing;
// GetTopNodes lists the top level.
std::vector<CUserMarketBaseNode*> CUserMarketMgr::GetChildren(int16_t id) const
{
    std::vector<CUserMarketBaseNode*> out;
    for (CUserMarketBaseNode* n : nodes)
        if (n->record.parent == id && n->record.id != id && n->record.parent != -1) out.push_back(n);
    return out;
}

CUserMarketBaseNode* CUserMarketMgr::FindNode(int16_t id) const
{
    for (CUserMarketBaseNode* n : nodes)
        if (n->record.id == id) return n;
    return nullptr;
}

// On repeated ids the first node wins, as in FindNode. MarkCycles depends on the two agreeing,
// since it checks by index the edges that GetStocks later follows by id.
int CUserMarketMgr::IndexOf(int16_t id) const
{
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i]->record.id == id) return int(i);
    return -1;
}
