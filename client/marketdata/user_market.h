// The user-market tree of "..\cfg\usrmkt.dat": folders (branches) of
// markets and market types (groups) and single instruments (stocks) that
// the block menu and the instrument trees show. Every folder becomes a
// block. Read once; only the user-interface thread uses it.
#pragma once
#include "stkptr.h"

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int USER_MARKET_HEADER_SIZE = 40;
constexpr int USER_MARKET_CHILD_ROOM = 32;

#pragma pack(push, 1)
struct USRMKTNODE {
    int16_t id;
    int16_t parent;  // -1: top level
    char name[21];
    uint8_t kind;  // 0 branch, 1 group, 2 stock
    union {
        struct {
            int16_t childCount;
            int8_t expand;  // non-zero: the children appear as their own entries
            int16_t children[USER_MARKET_CHILD_ROOM];
        } branch;
        struct {
            uint16_t marketKey;
            char code[65];  // type code, "ALLGRP" for the whole market, or the instrument code
        } item;
    };
};
#pragma pack(pop)
static_assert(sizeof(USRMKTNODE) == 93);
static_assert(offsetof(USRMKTNODE, name) == 4 && offsetof(USRMKTNODE, kind) == 25);
static_assert(offsetof(USRMKTNODE, branch.childCount) == 26 && offsetof(USRMKTNODE, branch.expand) == 28 &&
              offsetof(USRMKTNODE, branch.children) == 29);
static_assert(offsetof(USRMKTNODE, item.marketKey) == 26 && offsetof(USRMKTNODE, item.code) == 28);

class CUserMarketBaseNode {
public:
    explicit CUserMarketBaseNode(const USRMKTNODE& r) : record(r) {}
    virtual ~CUserMarketBaseNode() = default;
    virtual int GetShownChildCount() const { return 0; }
    virtual int GetChildCount() const { return 0; }
    virtual int GetChildId(int) const { return -1; }
    virtual void BuildBlocks() {}
    // Counts the instruments; fills out as well when it is not null.
    virtual int GetStocks(STKPTR* out) const = 0;
    virtual void OnLoaded() {}

    // At most 15 bytes: the text itself, else its last 12 bytes (from a
    // character boundary).
    static const char* ShortName(const char* text);

    USRMKTNODE record;
    int32_t key = -1;  // the node's block id; a stock node: its packed STKPTR
    void* menuItem = nullptr;
    bool inCycle = false;  // part of a parent cycle: no block, no instruments
};

class CUserMarketBranchNode : public CUserMarketBaseNode {
public:
    using CUserMarketBaseNode::CUserMarketBaseNode;
    int GetShownChildCount() const override { return record.branch.expand ? record.branch.childCount : 0; }
    int GetChildCount() const override { return record.branch.childCount; }
    int GetChildId(int i) const override;
    void BuildBlocks() override;
    int GetStocks(STKPTR* out) const override;
    void OnLoaded() override;
};

class CUserMarketGroupNode : public CUserMarketBaseNode {
public:
    explicit CUserMarketGroupNode(const USRMKTNODE& r);
    void BuildBlocks() override;
    int GetStocks(STKPTR* out) const override;
    uint8_t market = 255;
};

class CUserMarketStockNode : public CUserMarketBaseNode {
public:
    explicit CUserMarketStockNode(const USRMKTNODE& r);
    int GetStocks(STKPTR* out) const override;
    STKPTR GetStkPtr() const;
    uint8_t market = 255;
};

class CUserMarketMgr {
public:
    static CUserMarketMgr* GetInstance();
    static void FreeInstance();
    ~CUserMarketMgr();

    int LoadDefault();
    // 1 on success or for a missing file (empty tree); 0 for a damaged one.
    int Load(const char* path);
    void Clear();
    void BuildBlocks();
    std::vector<CUserMarketBaseNode*> GetTopNodes() const;
    std::vector<CUserMarketBaseNode*> GetChildren(int16_t id) const;
    CUserMarketBaseNode* FindNode(int16_t id) const;
    int IndexOf(int16_t id) const;
    static CUserMarketBaseNode* CreateNode(const USRMKTNODE& record);

    const std::vector<CUserMarketBaseNode*>& Nodes() const { return nodes; }
    uint8_t header[USER_MARKET_HEADER_SIZE] = {};

private:
    CUserMarketMgr() = default;
    void MarkCycles();
    std::vector<CUserMarketBaseNode*> nodes;
};
