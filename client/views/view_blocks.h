// The blocks (sectors and user lists of instruments) as the views use them:
// a block's name by id, its id by exact name, and its members. The market
// data subsystem owns the block tables; it installs its directory here at
// start-up. Until one is installed the views see no blocks at all.
#pragma once
#include "marketdata/stkptr.h"

#include <cstdint>

class ViewBlockDirectory {
public:
    virtual ~ViewBlockDirectory() = default;
    // The zero-terminated name (at most 15 bytes) of the in-use block with
    // that id; null when there is none.
    virtual const char* NameById(uint16_t id) = 0;
    // The id of the in-use block whose name equals the text exactly.
    virtual bool IdByName(const char* name, uint16_t& id) = 0;
    // Members of the block; 0 for a block without members or without one.
    virtual int32_t MemberCount(uint16_t id) = 0;
    // Market index and instrument index of member i; false outside the list.
    virtual bool MemberAt(uint16_t id, int32_t i, uint8_t& market, uint16_t& index) = 0;
    // The id of the first block that holds the instrument (blocks of kind 4
    // first, then kind 0, then the others); else the first visible block;
    // else 0.
    virtual uint16_t BlockIdOfStock(const STKPTR& stock) { return 0; }
};

// Installs the directory (null: none). Not owned.
void SetViewBlockDirectory(ViewBlockDirectory* directory);
// The installed directory, or one that holds no blocks.
ViewBlockDirectory& ViewBlocks();
