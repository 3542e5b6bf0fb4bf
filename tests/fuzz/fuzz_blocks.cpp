// Block files and the user-market tree from any bytes: the tables stay
// within their room, every name ends inside its field, every member names
// an instrument that exists, and no walk of the tree runs without end.
#include "foundation/user_folder.h"
#include "market_fuzz_tree.h"
#include "marketdata/blocks.h"
#include "marketdata/user_market.h"

#include <cstring>

namespace {
void Check()
{
    if (BlockCount < 0 || BlockCount > BLOCK_ROOM || BlockGroupCount < 0 || BlockGroupCount > BLOCK_GROUP_ROOM)
        std::abort();
    for (int32_t i = 0; i < BlockCount; ++i) {
        const BLOCKINFO& b = BlockTable[i];
        if (!b.inUse) continue;
        if (std::memchr(b.name, 0, sizeof b.name) == nullptr || b.memberCount > BLOCK_MEMBER_ROOM) std::abort();
        for (uint16_t k = 0; k < b.memberCount; ++k)
            if (b.members[k].market >= MarketCount || b.members[k].index >= MarketTable[b.members[k].market]->stockCount)
                std::abort();
    }
    for (int32_t g = 0; g < BlockGroupCount; ++g)
        if (BlockGroupTable[g].blockCount > BLOCK_ROOM) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static market_fuzz::Tree tree;
    static bool folders = [] {
        std::filesystem::create_directories(tree.root + "/cfg/Block");
        std::filesystem::create_directories(tree.root + "/user");
        SetUserFolder("..\\user");
        return true;
    }();
    (void)folders;
    market_fuzz::BuildMarket();
    // Split into five parts by the first five bytes: the user-market tree,
    // the type list, a block index, a member file and the user's block file.
    size_t cut[6] = {5, 5, 5, 5, 5, size};
    if (size < 5) cut[0] = cut[1] = cut[2] = cut[3] = cut[4] = size;
    for (int i = 1; i < 5 && size >= 5; ++i) cut[i] = cut[i - 1] + data[i - 1] % (size - cut[i - 1] + 1);
    auto part = [&](int i, const std::string& path) { market_fuzz::WriteFile(path, data + cut[i], cut[i + 1] - cut[i]); };
    const std::string cfg = tree.root + "/cfg";
    part(0, cfg + "/usrmkt.dat");
    part(1, cfg + "/Block/BlockType.idx");
    uint8_t type = cut[2] - cut[1] > 4 ? data[cut[1] + 4] : 1;
    part(2, cfg + "/Block/Block" + std::to_string(type) + ".idx");
    uint32_t file = 0;
    if (cut[3] - cut[2] >= 13) std::memcpy(&file, data + cut[2] + 9, 4);
    part(3, cfg + "/Block/" + std::to_string(file) + ".dat");
    part(4, tree.root + "/user/blocks.ini");

    {
        TBlockGroup blocks;
        Check();
        for (const CUserMarketBaseNode* n : CUserMarketMgr::GetInstance()->Nodes())
            if (n->GetStocks(nullptr) < 0) std::abort();
        LoadAllBlocks();  // the user file now in the versioned form
        Check();
    }
    if (BlockCount != 0) std::abort();
    DeleteAllMarkets();
    return 0;
}
