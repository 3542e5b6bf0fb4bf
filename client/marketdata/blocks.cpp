// The block and block-group tables, the block files and the lookups.
#include "blocks.h"

#include "file_replace.h"
#include "foundation/file_helpers.h"
#include "foundation/mem_heap.h"
#include "foundation/save_notice.h"
#include "foundation/user_folder.h"
#include "market_data.h"
#include "market_info.h"
#include "platform/files/fileapi.h"
#include "platform/files/profile.h"
#include "stock_lookup.h"
#include "user_market.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// A block's id is its slot number, so a reload may give the same block another id. BlockCount
// bounds the searches; slots above it may still hold member arrays from an earlier load.
BLOCKINFO BlockTable[BLOCK_ROOM];
int32_t BlockCount = 0;
BLKGROUP BlockGroupTable[BLOCK_GROUP_ROOM];
int32_t BlockGroupCount = 0;

namespace {
const char* const kConfigBlockFile = "..\\cfg\\blocks.ini";
const char* const kWeightFile = "..\\cfg\\hs300w.ini";
const char kSystemGroupName[] = "系统板块";
const char kUserGroupName[] = "用户板块";
const char kIndexBlockName[] = "沪深300";
constexpr size_t kMaxBlockFileBytes = 64 << 20;


bool ReadFile(const std::string& path, std::string& out) { return ReadWholeFile(path, out, kMaxBlockFileBytes); }

// Copied with memcpy because fields lie at odd offsets in packed records, where a cast pointer
// would be misaligned. Nothing is bounds-checked here: the caller must know that at + 4 lies
// within b.
uint32_t U32At(const std::string& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

uint16_t U16At(const std::string& b, size_t at)
{
    uint16_t v = 0;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

// A text field of a record: its bytes up to the first zero, at most size.
std::string FieldText(const char* p, size_t size) { return std::string(p, strnlen(p, size)); }

// A full list, or a block without an array, drops the instrument silently. The entry is cleared
// before it is filled because the array is reused across reloads and may hold old data.
void AddMember(BLOCKINFO& b, const STKINFO& s)
{
    if (!b.members || b.memberCount >= BLOCK_MEMBER_ROOM) return;
    BLKSTKPTR& m = b.members[b.memberCount];
    m = BLKSTKPTR{};
    m.market = s.market;
    m.type = s.type;
    m.index = s.index;
    m.position = b.memberCount;
    ++b.memberCount;
}

// The pointer leads into the fixed table and stays good while further groups are added. A null
// file leaves the path empty, and SaveIniBlocks refuses such a group.
BLKGROUP* AddGroup(int32_t kind, const char* name, const char* file)
{
    if (BlockGroupCount >= BLOCK_GROUP_ROOM) return nullptr;
    BLKGROUP& g = BlockGroupTable[BlockGroupCount];
    std::memset(&g, 0, sizeof g);
    g.kind = kind;
    g.groupId = uint16_t(BlockGroupCount);
    CopyGbkCut(g.name, sizeof g.name, name);
    if (file) CopyGbkCut(g.file, sizeof g.file, file);
    ++BlockGroupCount;
    return &g;
}

void AppendToGroup(BLKGROUP& g, const BLOCKINFO& b)
{
    if (g.blockCount < BLOCK_ROOM) g.blockIds[g.blockCount++] = b.blockId;
}

// Takes a record for a group: group id and position set.
BLOCKINFO* TakeBlock(BLKGROUP& g, uint8_t kind, const char* name)
{
    // Checked before a record is taken, so a full group does not use up a slot for a block it
    // could not list.
    if (g.blockCount >= BLOCK_ROOM) return nullptr;
    BLOCKINFO* b = NewUserBlock();
    if (!b) return nullptr;
    b->kind = kind;
    b->groupId = g.groupId;
    b->position = g.blockCount;
    CopyGbkCut(b->name, sizeof b->name, name);
    return b;
}

std::string MarketCodeOf(uint16_t marketIndex) { return marketIndex < MarketCount ? MarketInfoTable[marketIndex].code : ""; }

// Splits a line into its first two blank-separated words.
bool TwoWords(const std::string& line, std::string& first, std::string& second)
{
    // In "SH 600000 x" the words are offsets 0 to 1 and 3 to 8, and the rest is ignored. A line
    // with one word fails, leaving first and second untouched.
    size_t a = line.find_first_not_of(" \t");
    if (a == std::string::npos) return false;
    size_t e = line.find_first_of(" \t", a);
    if (e == std::string::npos) return false;
    size_t b = line.find_first_not_of(" \t", e);
    if (b == std::string::npos) return false;
    size_t f = line.find_first_of(" \t\r\n", b);
    first = line.substr(a, e - a);
    second = line.substr(b, f == std::string::npos ? std::string::npos : f - b);
    return true;
}

// The sections of an INI text and their raw lines, in file order.
struct RawSection {
    std::string name;
    std::vector<std::string> lines;
};

// Keeps the lines raw because the old files list bare instruments without keys. Sections of the
// same name stay separate, and lines ahead of the first header are dropped.
std::vector<RawSection> ReadRawSections(const std::string& text)
{
    std::vector<RawSection> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        size_t lead = line.find_first_not_of(" \t");
        if (lead == std::string::npos) continue;
        line.erase(0, lead);
        if (line[0] == '[') {
            size_t close = line.find(']');
            out.push_back({line.substr(1, close == std::string::npos ? std::string::npos : close - 1), {}});
        } else if (!out.empty()) {
            out.back().lines.push_back(line);
        }
    }
    return out;
}

// Writes each member's weight into its market's finance record, not into the block. The file gives
// percentages: "3.25" is stored as 0.0325, and a code without an entry gets 0.
void LoadIndexWeights(const BLOCKINFO& b)
{
    int32_t f = FileOpen(kWeightFile, "rb");
    if (f <= 0) return;
    // Opened just to see that the file is there: without it the weights keep their values instead
    // of falling to the default 0.
    FileClose(f);
    for (uint16_t k = 0; k < b.memberCount; ++k) {
        const BLKSTKPTR& m = b.members[k];
        if (m.market >= MarketCount || !MarketTable[m.market]) continue;
        TMarketData* market = MarketTable[m.market];
        if (!market->finance || m.index >= market->stockCount) continue;
        char value[16] = {};
        GetPrivateProfileStringA("WEIGHT", market->stocks[m.index].code, "0", value, sizeof value, kWeightFile);
        market->finance[m.index].indexWeight = float(std::atof(value) / 100);
    }
}
}  // namespace

STKPTR BLKSTKPTR::ToStkPtr() const { return STKPTR(uint8_t(market), type, index); }

// ---- tables ----------------------------------------------------------------------

void ResetBlockTables(bool freeMembers)
{
    // Goes over the whole table and not just up to BlockCount, since slots past the count can hold
    // arrays from a larger earlier load.
    for (BLOCKINFO& b : BlockTable) {
        if (freeMembers && b.members) MemFree(b.members);
        // Saved around the memset, which would otherwise lose the array's address. Keeping it
        // spares the next load an allocation of 7168 * 13 = 93184 bytes for that slot.
        BLKSTKPTR* keep = freeMembers ? nullptr : b.members;
        std::memset(&b, 0, sizeof b);
        b.members = keep;
    }
    std::memset(BlockGroupTable, 0, sizeof BlockGroupTable);
    BlockCount = 0;
    BlockGroupCount = 0;
}

// Reuses the first slot below BlockCount that is not in use, else takes the next new one. The
// values set here are defaults; the block is listed in no group until the caller appends its id to
// one.
BLOCKINFO* NewUserBlock()
{
    if (BlockCount >= BLOCK_ROOM) return nullptr;
    int32_t slot = -1;
    for (int32_t i = 0; i < BlockCount && slot < 0; ++i)
        if (!BlockTable[i].inUse) slot = i;
    bool fresh = slot < 0;
    if (fresh) slot = BlockCount;
    BLOCKINFO& b = BlockTable[slot];
    if (!b.members) b.members = static_cast<BLKSTKPTR*>(MemAlloc(BLOCK_MEMBER_ROOM * int32_t(sizeof(BLKSTKPTR))));
    if (!b.members) return nullptr;
    // Raised once the array is there, so a failed allocation leaves the count as it was.
    if (fresh) ++BlockCount;
    b.blockId = uint16_t(slot);
    b.groupId = 0;
    b.market = 0;
    b.type = 0;
    b.position = 0;
    b.inUse = 1;
    b.shown = 1;
    b.kind = BLOCK_USER;
    b.memberCount = 0;
    char name[24];
    std::snprintf(name, sizeof name, "板块%02d", slot);
    CopyGbkCut(b.name, sizeof b.name, name);
    return &b;
}

BLOCKINFO* FindBlockById(int16_t blockId)
{
    for (int32_t i = 0; i < BlockCount; ++i)
        if (BlockTable[i].blockId == uint16_t(blockId) && BlockTable[i].inUse) return &BlockTable[i];
    return nullptr;
}

// The lowest slot wins when names repeat. Stored names hold at most 15 bytes, so a longer name
// matches nothing unless the caller cuts it the same way first.
BLOCKINFO* FindBlockByName(const char* name)
{
    if (!name || !name[0]) return nullptr;
    for (int32_t i = 0; i < BlockCount; ++i)
        if (BlockTable[i].inUse && std::strncmp(BlockTable[i].name, name, BLOCK_NAME_SIZE) == 0 &&
            std::strlen(name) < BLOCK_NAME_SIZE)
            return &BlockTable[i];
    return nullptr;
}

BLKGROUP* FindUserBlockGroup()
{
    for (int32_t i = BlockGroupCount - 1; i >= 0; --i)
        if (BlockGroupTable[i].kind == GROUP_USER) return &BlockGroupTable[i];
    return nullptr;
}

BLKGROUP* FindMarketBlockGroup(uint8_t typeId)
{
    for (int32_t i = 0; i < BlockGroupCount; ++i)
        if (BlockGroupTable[i].kind == GROUP_BLOCK_TYPE && BlockGroupTable[i].typeId == typeId) return &BlockGroupTable[i];
    return nullptr;
}

// The kind must match as well: a user-market block also carries a market and a type, those of its
// first member, and could otherwise be taken for a type block.
BLOCKINFO* FindTypeBlock(uint8_t marketIndex, uint8_t typeIndex)
{
    for (int32_t i = 0; i < BlockCount; ++i) {
        const BLOCKINFO& b = BlockTable[i];
        if (b.kind == BLOCK_MARKET_TYPE && b.market == marketIndex && b.type == typeIndex) return &BlockTable[i];
    }
    return nullptr;
}

BLOCKINFO* FindTypeBlockByName(int marketKey, const char* typeCode)
{
    uint8_t m = FindMarketIndex(int16_t(marketKey));
    if (m >= MarketCount || !typeCode) return nullptr;
    int type = FindStockTypeByCode(m, typeCode);
    if (type < 0 || type >= 255) return nullptr;
    return FindTypeBlock(m, uint8_t(type));
}

// None is -1 here because 0 is a real block id.
int GetTypeBlockId(int marketKey, const char* typeCode)
{
    const BLOCKINFO* b = FindTypeBlockByName(marketKey, typeCode);
    return b ? b->blockId : -1;
}

uint16_t GetBlockIdOfStock(const STKPTR& stock)
{
    auto holds = [&](const BLOCKINFO& b) {
        for (uint16_t k = 0; k < b.memberCount; ++k) {
            const BLKSTKPTR& m = b.members[k];
            if (m.market == stock.market && m.type == stock.type && m.index == stock.index) return true;
        }
        return false;
    };
    // One pass for each rank of kinds, so a user-market block in a high slot still beats a
    // whole-market block in a low one. Pass 3 no longer asks whether the block holds the
    // instrument: it returns the first usable block as a fallback.
    for (int pass = 0; pass < 4; ++pass) {
        for (int32_t i = 0; i < BlockCount; ++i) {
            const BLOCKINFO& b = BlockTable[i];
            if (!b.inUse || !b.shown || !b.members) continue;
            bool kindFits = pass == 0 ? b.kind == BLOCK_USER_MARKET
                            : pass == 1 ? b.kind == BLOCK_MARKET
                            : pass == 2 ? b.kind != BLOCK_USER_MARKET && b.kind != BLOCK_MARKET
                                        : true;
            if (!kindFits) continue;
            if (pass == 3 || holds(b)) return b.blockId;
        }
    }
    return 0;
}

// ---- blocks of the user-market tree ---------------------------------------------

BLKGROUP* GetMarketBlocksGroup()
{
    for (int32_t i = BlockGroupCount - 1; i >= 0; --i)
        if (BlockGroupTable[i].kind == GROUP_MARKETS) return &BlockGroupTable[i];
    return AddGroup(GROUP_MARKETS, kSystemGroupName, nullptr);
}

namespace {
// A typeIndex of -1 takes the whole market, 0 and above just the instruments of that type. Both
// indices are checked before a group or record is taken, so a bad one leaves the tables unchanged.
int AddMarketBlockOf(const char* name, uint8_t marketIndex, int typeIndex)
{
    if (marketIndex >= MarketCount || !MarketTable[marketIndex]) return -1;
    TMarketData* m = MarketTable[marketIndex];
    if (typeIndex >= 0 && typeIndex >= m->info.typeCount) return -1;
    BLKGROUP* g = GetMarketBlocksGroup();
    if (!g) return -1;
    BLOCKINFO* b = NewUserBlock();
    if (!b) return -1;
    b->kind = typeIndex >= 0 ? BLOCK_MARKET_TYPE : BLOCK_MARKET;
    b->groupId = g->groupId;
    b->market = marketIndex;
    b->type = typeIndex >= 0 ? uint8_t(typeIndex) : 0;
    CopyGbkCut(b->name, sizeof b->name, name);
    // A market without a stocks array gives an empty block, which is still listed; past 7168
    // instruments AddMember drops the rest.
    for (uint16_t i = 0; i < m->stockCount && m->stocks; ++i)
        if (typeIndex < 0 || m->stocks[i].type == typeIndex) AddMember(*b, m->stocks[i]);
    AppendToGroup(*g, *b);
    return b->blockId;
}
}  // namespace

int AddMarketBlock(const char* name, uint8_t marketIndex) { return AddMarketBlockOf(name, marketIndex, -1); }

int AddMarketTypeBlock(const char* name, uint8_t marketIndex, uint8_t typeIndex)
{
    return AddMarketBlockOf(name, marketIndex, typeIndex);
}

// Copies the list in the caller's order. These blocks have a group of their own, apart from the
// one of GetMarketBlocksGroup, though both carry the same name.
int AddUserMarketBlock(const char* name, const STKPTR* stocks, int count)
{
    BLKGROUP* g = nullptr;
    for (int32_t i = 0; i < BlockGroupCount && !g; ++i)
        if (BlockGroupTable[i].kind == GROUP_USER_MARKETS) g = &BlockGroupTable[i];
    if (!g) g = AddGroup(GROUP_USER_MARKETS, kSystemGroupName, nullptr);
    if (!g) return -1;
    BLOCKINFO* b = NewUserBlock();
    if (!b) return -1;
    b->kind = BLOCK_USER_MARKET;
    b->groupId = g->groupId;
    // A negative count becomes 0 and 8000 becomes 7168; a null list gives an empty block that is
    // still added.
    int n = stocks ? std::min(std::max(count, 0), BLOCK_MEMBER_ROOM) : 0;
    b->memberCount = uint16_t(n);
    if (n > 0) {
        b->market = stocks[0].market;
        b->type = stocks[0].type;
    }
    CopyGbkCut(b->name, sizeof b->name, name);
    for (int i = 0; i < n; ++i) {
        BLKSTKPTR& m = b->members[i];
        m = BLKSTKPTR{};
        m.market = stocks[i].market;
        m.type = stocks[i].type;
        m.index = stocks[i].index;
        m.position = uint16_t(i);
    }
    AppendToGroup(*g, *b);
    return b->blockId;
}

// ---- system blocks ---------------------------------------------------------------

std::string BlockDownloadFolder() { return std::string(UserFolder) + "Block"; }

std::string BlockFileToWrite(const std::string& name) { return BlockDownloadFolder() + "\\" + name; }

std::string BlockFileToRead(const std::string& name)
{
    const std::string user = BlockFileToWrite(name);
    return FileExists(user.c_str()) ? user : "..\\cfg\\Block\\" + name;
}

// Works in two rounds: it gathers the entries of the type index files, then makes a block for each
// and fills it from its ".dat" file. BlockType.idx has a 4-byte head and 37-byte records, a type
// id and a 36-byte name. A type's index has its count at offset 5 and 25-byte records from offset
// 9. A ".dat" file has its count at offset 5 and 23-byte records from offset 7, a market key and a
// 21-byte code.
void LoadSystemBlocks()
{
    std::string types;
    if (!ReadFile(BlockFileToRead("BlockType.idx").c_str(), types) || types.size() <= 4) return;
    // Whole records only: a file of 100 bytes gives 96 / 37 = 2, and the 22 bytes left over are
    // ignored. The size check above keeps the subtraction from wrapping round.
    const size_t typeCount = (types.size() - 4) / 37;
    struct Entry {
        uint8_t typeId;
        uint32_t file;
        std::string name;
    };
    std::vector<Entry> entries;
    for (size_t t = 0; t < typeCount; ++t) {
        uint8_t typeId = uint8_t(types[4 + 37 * t]);
        const std::string path = BlockFileToRead("Block" + std::to_string(unsigned(typeId)) + ".idx");
        std::string index;
        if (!ReadFile(path.c_str(), index) || index.size() < 9) continue;
        uint32_t n = U32At(index, 5);
        // Only the entries the file holds, whatever its count says.
        n = uint32_t(std::min<size_t>(n, (index.size() - 9) / 25));
        for (uint32_t j = 0; j < n; ++j)
            entries.push_back({typeId, U32At(index, 9 + 25 * j), FieldText(index.data() + 13 + 25 * j, 17)});
    }
    for (const Entry& e : entries) {
        // A type's group is made when its first entry comes up, so types without entries get none.
        BLKGROUP* g = FindMarketBlockGroup(e.typeId);
        if (!g) {
            // With this check AddGroup cannot return null below, which is why g is used there
            // unchecked.
            if (BlockGroupCount >= BLOCK_GROUP_ROOM) continue;
            std::string typeName;
            for (size_t t = 0; t < typeCount; ++t)
                if (uint8_t(types[4 + 37 * t]) == e.typeId) {
                    typeName = FieldText(types.data() + 5 + 37 * t, 36);
                    break;
                }
            g = AddGroup(GROUP_BLOCK_TYPE, (typeName + "板块").c_str(), nullptr);
            g->typeId = e.typeId;
            // The header block goes in before the type's other blocks, so it stands first in the
            // group. It gets no members.
            BLOCKINFO* head = TakeBlock(*g, BLOCK_CONFIG, (std::string("^") + g->name).c_str());
            if (!head) continue;
            AppendToGroup(*g, *head);
        }
        BLOCKINFO* b = TakeBlock(*g, BLOCK_SYSTEM, e.name.c_str());
        if (!b) continue;
        AppendToGroup(*g, *b);
        const std::string path = BlockFileToRead(std::to_string(unsigned(e.file)) + ".dat");
        std::string members;
        if (ReadFile(path.c_str(), members) && members.size() >= 7) {
            uint16_t m = U16At(members, 5);
            // Each record must lie wholly in the file, whatever the count says: with a count of 3
            // in 60 bytes the second record ends at 53 and the third would end at 76, so two are
            // read.
            for (uint32_t k = 0; k < m && 7 + 23 * size_t(k) + 23 <= members.size(); ++k) {
                if (b->memberCount >= BLOCK_MEMBER_ROOM) break;
                size_t at = 7 + 23 * size_t(k);
                uint8_t market = FindMarketIndex(int16_t(U16At(members, at)));
                std::string code = FieldText(members.data() + at + 2, 21);
                const STKINFO* s = market < MarketCount ? FindStockInMarket(code.c_str(), market) : nullptr;
                if (s) AddMember(*b, *s);
            }
        }
        // Comes after the members are in, because the weights are looked up by going through them.
        if (std::strcmp(b->name, kIndexBlockName) == 0) LoadIndexWeights(*b);
    }
}

// ---- block INI files -------------------------------------------------------------

void LoadIniBlocks(BLKGROUP* group, uint8_t kind)
{
    if (!group) return;
    const char* file = group->file;
    // A missing file gives no blocks (and is not made by converting it).
    int32_t f = FileOpen(file, "rb");
    if (f <= 0) return;
    FileClose(f);
    // A missing version, or 0, marks the old layout. The blocks are read and saved back in the new
    // one; once that save has gone through, later loads take the path below.
    if (GetPrivateProfileIntA("FileInfo", "Version", 0, file) == 0) {
        LoadLegacyIniBlocks(group, kind);
        SaveIniBlocks(group);
        return;
    }
    std::vector<char> names(4096);
    DWORD got = GetPrivateProfileSectionNamesA(names.data(), DWORD(names.size()), file);
    size_t left = got;
    const char* at = names.data();
    char section[256];
    while ((at = NextListEntry(at, section, sizeof section, left)) != nullptr) {
        if (GbkEqualNoCase(section, "FileInfo")) continue;
        BLOCKINFO* b = TakeBlock(*group, kind, section);
        if (!b) continue;
        // The first missing key ends the block, so a gap hides what follows: with I1, I2 and I4
        // just two are read. An entry that cannot be resolved is skipped and does not end it.
        for (int k = 1; b->memberCount < BLOCK_MEMBER_ROOM; ++k) {
            char key[16], value[64] = {};
            std::snprintf(key, sizeof key, "I%d", k);
            GetPrivateProfileStringA(section, key, "", value, sizeof value, file);
            if (!value[0]) break;
            std::string marketCode, code;
            if (!TwoWords(value, marketCode, code)) continue;
            TMarketData* m = FindMarketByCode(marketCode.c_str());
            const STKINFO* s = m ? FindStockByCode(code.c_str(), m) : nullptr;
            if (s) AddMember(*b, *s);
        }
        AppendToGroup(*group, *b);
    }
}

// Adds to the group but leaves the file alone; the saving is up to LoadIniBlocks.
void LoadLegacyIniBlocks(BLKGROUP* group, uint8_t kind)
{
    if (!group) return;
    std::string text;
    if (!ReadFile(group->file, text)) return;
    int made = 0;
    for (const RawSection& sec : ReadRawSections(text)) {
        if (BlockCount >= BLOCK_ROOM) break;
        if (sec.name.empty() || group->blockCount >= BLOCK_ROOM) continue;
        BLOCKINFO* b = NewUserBlock();
        if (!b) continue;
        b->groupId = group->groupId;
        b->position = uint16_t(made++);
        b->kind = kind;
        CopyGbkCut(b->name, sizeof b->name, sec.name.c_str());
        for (const std::string& line : sec.lines) {
            if (b->memberCount >= BLOCK_MEMBER_ROOM) break;
            std::string first, second;
            const STKINFO* s = nullptr;
            TMarketData* m = TwoWords(line, first, second) ? FindMarketByCode(first.c_str()) : nullptr;
            if (m) {
                s = FindStockByCode(second.c_str(), m);
            } else if (line.size() > 4 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                       std::isdigit(static_cast<unsigned char>(line[1]))) {
                // Form without a market word: two digits for the market, two characters that are
                // skipped, then the code up to a blank. "0102600000 x" gives market 1 and the code
                // "600000".
                uint8_t market = uint8_t((line[0] - '0') * 10 + (line[1] - '0'));
                std::string code = line.substr(4);
                size_t end = code.find_first_of(" \t");
                if (end != std::string::npos) code.resize(end);
                s = FindStockAnyMarket(code.c_str(), market, false);
            }
            if (s) AddMember(*b, *s);
        }
        AppendToGroup(*group, *b);
    }
}

// Version=1 must stay in the text: without it the next load would take the file for the old
// layout. Ids whose block is no longer in use are left out.
bool SaveIniBlocks(const BLKGROUP* group)
{
    if (!group || !group->file[0]) return false;
    std::string out = "[FileInfo]\r\nVersion=1\r\n";
    for (uint16_t i = 0; i < group->blockCount; ++i) {
        const BLOCKINFO* b = FindBlockById(int16_t(group->blockIds[i]));
        if (!b) continue;
        out += "\r\n[" + FieldText(b->name, sizeof b->name) + "]\r\n";
        int k = 0;
        for (uint16_t j = 0; j < b->memberCount; ++j) {
            const STKINFO* s = GetStockInfo(b->members[j].ToStkPtr());
            // k rises for written members only, so an instrument that is not found leaves no gap
            // in the keys; LoadIniBlocks would stop reading at one.
            if (!s) continue;
            out += "I" + std::to_string(++k) + "=" + MarketCodeOf(s->market) + " " + FieldText(s->code, sizeof s->code) +
                   "\r\n";
        }
    }
    // Replaced whole, never deleted first: a save that fails or is cut off
    // leaves the blocks as they were.
    return SaveUserFile(group->file, out.data(), out.size());
}

void SaveUserBlocks() { SaveIniBlocks(FindUserBlockGroup()); }

const char* NextListEntry(const char* list, char* out, size_t size, size_t& left)
{
    if (!list || !out || size == 0) return nullptr;
    // Skips the zero at which the previous call stopped, so the returned position can be passed
    // straight back in.
    while (left > 0 && (*list == ' ' || *list == 0)) {
        ++list;
        --left;
    }
    if (left == 0) return nullptr;
    size_t n = 0;
    while (left > 0 && *list) {
        // A long entry is cut but still read to its end, so its tail does not turn up as the next
        // entry: "ABCDEF" with size 4 gives "ABC".
        if (n + 1 < size) out[n++] = *list;
        ++list;
        --left;
    }
    out[n] = 0;
    return list;
}

// ---- the whole load ----------------------------------------------------------------

void LoadAllBlocks()
{
    // Member lists stay with their slots across reloads; the destructor's
    // reset frees them.
    ResetBlockTables(false);
    // The order of the steps decides the slots and so the ids: the tree first, then the server's
    // files, the delivered file and last the user's own.
    CUserMarketMgr::GetInstance()->BuildBlocks();
    LoadSystemBlocks();
    if (BLKGROUP* g = AddGroup(GROUP_CONFIG, kSystemGroupName, kConfigBlockFile)) LoadIniBlocks(g, BLOCK_CONFIG);
    // UserFolder is joined without a separator, so it has to end in one.
    std::string user = std::string(UserFolder) + "blocks.ini";
    if (BLKGROUP* g = AddGroup(GROUP_USER, kUserGroupName, user.c_str())) LoadIniBlocks(g, BLOCK_USER);
}

TBlockGroup::TBlockGroup()
{
    // The tree must be loaded first, because LoadAllBlocks has it build its blocks.
    CUserMarketMgr::GetInstance()->LoadDefault();
    LoadAllBlocks();
}

TBlockGroup::~TBlockGroup()
{
    ResetBlockTables(true);
    CUserMarketMgr::FreeInstance();
}
