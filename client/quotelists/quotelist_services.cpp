/*
 * Gives the views access to the block tables of the market data through one directory object. The
 * object keeps no state of its own: each call looks the block up again by id or name, so views
 * hold ids rather than pointers into the tables.
 */
#include "quotelist_services.h"

#include "foundation/configure_mgr.h"
#include "marketdata/blocks.h"
#include "views/view_blocks.h"

#include <cstring>

namespace {

// The block tables as the views see them: in-use blocks only.
class MarketBlockDirectory final : public ViewBlockDirectory {
public:
    const char* NameById(uint16_t id) override
    {
        const BLOCKINFO* b = FindBlockById(int16_t(id));
        return b ? b->name : nullptr;
    }
    bool IdByName(const char* name, uint16_t& id) override
    {
        const BLOCKINFO* b = FindBlockByName(name);
        if (!b) return false;
        id = b->blockId;
        return true;
    }
    int32_t MemberCount(uint16_t id) override
    {
        const BLOCKINFO* b = FindBlockById(int16_t(id));
        return b && b->members ? b->memberCount : 0;
    }
    bool MemberAt(uint16_t id, int32_t i, uint8_t& market, uint16_t& index) override
    {
        const BLOCKINFO* b = FindBlockById(int16_t(id));
        // An unknown block, one without members or a position outside 0..memberCount-1 gives false
        // and leaves market and index unwritten.
        if (!b || !b->members || i < 0 || i >= b->memberCount) return false;
        market = uint8_t(b->members[i].market);
        index = b->members[i].index;
        return true;
    }
    uint16_t BlockIdOfStock(const STKPTR& stock) override { return GetBlockIdOfStock(stock); }
};

MarketBlockDirectory directory;

}  // namespace

void InstallBlockDirectory() { SetViewBlockDirectory(&directory); }

void InstallQuoteListServices()
{
    InstallBlockDirectory();
    LoadSelectedRowSettings();
}
