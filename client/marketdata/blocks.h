// Blocks (板块): named, ordered lists of instruments, in one process-wide
// table of 1024 records arranged in at most 32 block groups. Blocks come
// from the block files the information server downloads (system blocks by
// block type), from "..\cfg\blocks.ini", from the user's own "blocks.ini"
// and from the folders of the user-market tree (whole markets, market types
// and hand-picked instruments). Everything runs on the user-interface
// thread; no lock.
#pragma once
#include "platform/base/gbk.h"
#include "stkptr.h"

#include <cstddef>
#include <string>
#include <cstdint>

constexpr int BLOCK_ROOM = 1024;
constexpr int BLOCK_GROUP_ROOM = 32;
constexpr int BLOCK_MEMBER_ROOM = 7168;
constexpr int BLOCK_NAME_SIZE = 16;  // 15 bytes and a zero
constexpr int BLOCK_FILE_SIZE = 260;

// Block kinds.
enum : uint8_t {
    BLOCK_MARKET = 0,       // every instrument of a market
    BLOCK_MARKET_TYPE = 1,  // the instruments of one market type
    BLOCK_SYSTEM = 2,       // a downloaded system block
    BLOCK_CONFIG = 3,       // a type group's header block, or a block of "..\cfg\blocks.ini"
    BLOCK_USER_MARKET = 4,  // the instruments under a user-market branch
    BLOCK_USER = 5,         // the user's own
};

// Group kinds.
enum : int32_t {
    GROUP_MARKETS = 0,
    GROUP_CONFIG = 1,
    GROUP_BLOCK_TYPE = 2,
    GROUP_USER_MARKETS = 3,
    GROUP_USER = 4,
};

#pragma pack(push, 1)
// One member. List views keep their rows in the same layout and use the
// last two fields for row state; blocks leave them zero.
struct BLKSTKPTR {
    uint16_t market;
    uint8_t type;
    uint16_t index;
    uint16_t position;
    uint16_t rowState;
    uint32_t rowData;

    STKPTR ToStkPtr() const;
};
#pragma pack(pop)
static_assert(sizeof(BLKSTKPTR) == 13);

struct BLOCKINFO {
    char name[BLOCK_NAME_SIZE];  // GBK
    uint16_t groupId;
    uint16_t blockId;  // its slot
    uint16_t market;   // kinds 0 and 1; kind 4: of the first member
    uint8_t type;      // kind 1; kind 4: of the first member
    uint16_t position;
    uint8_t inUse;
    uint8_t shown;
    uint8_t kind;
    uint16_t memberCount;
    BLKSTKPTR* members;  // room for BLOCK_MEMBER_ROOM, kept with the slot
};

struct BLKGROUP {
    char name[BLOCK_NAME_SIZE];
    char file[BLOCK_FILE_SIZE];  // kinds 1 and 4
    int32_t kind;
    uint8_t typeId;  // kind 2
    uint16_t groupId;  // its slot
    uint16_t blockCount;
    uint16_t blockIds[BLOCK_ROOM];
};

extern BLOCKINFO BlockTable[BLOCK_ROOM];
extern int32_t BlockCount;  // records taken since the last reset
extern BLKGROUP BlockGroupTable[BLOCK_GROUP_ROOM];
extern int32_t BlockGroupCount;

// Made by the main window after log-in: loads the user-market tree and then
// every block; its destruction frees the tables and the tree.
class TBlockGroup {
public:
    TBlockGroup();
    ~TBlockGroup();
    TBlockGroup(const TBlockGroup&) = delete;
    TBlockGroup& operator=(const TBlockGroup&) = delete;
};

// The server's block files ("BlockType.idx", "Block<type>.idx", "<n>.dat"):
// each is read from the user folder's "Block\" when there, else from the
// delivered "..\cfg\Block\"; a server's newer copy is written to the user
// folder (the program folder is only read).
std::string BlockFileToRead(const std::string& name);
std::string BlockFileToWrite(const std::string& name);
std::string BlockDownloadFolder();

void LoadAllBlocks();
void ResetBlockTables(bool freeMembers);
BLOCKINFO* NewUserBlock();
BLOCKINFO* FindBlockById(int16_t blockId);
BLOCKINFO* FindBlockByName(const char* name);
BLKGROUP* FindUserBlockGroup();
BLKGROUP* FindMarketBlockGroup(uint8_t typeId);
int GetTypeBlockId(int marketKey, const char* typeCode);
BLOCKINFO* FindTypeBlockByName(int marketKey, const char* typeCode);
BLOCKINFO* FindTypeBlock(uint8_t marketIndex, uint8_t typeIndex);
// A block holding the instrument: a user-market block first, then a
// whole-market block, then any other; else the first block; 0 for none.
uint16_t GetBlockIdOfStock(const STKPTR& stock);
void SaveUserBlocks();
int AddUserMarketBlock(const char* name, const STKPTR* stocks, int count);
int AddMarketBlock(const char* name, uint8_t marketIndex);
int AddMarketTypeBlock(const char* name, uint8_t marketIndex, uint8_t typeIndex);

// The loaders and the writer of the block files.
void LoadSystemBlocks();
void LoadIniBlocks(BLKGROUP* group, uint8_t kind);
void LoadLegacyIniBlocks(BLKGROUP* group, uint8_t kind);
bool SaveIniBlocks(const BLKGROUP* group);
BLKGROUP* GetMarketBlocksGroup();
// Skips blanks and zeros of a list (each counting against left), copies the
// next entry up to its zero into out (size bytes, always terminated); the
// position after it, or null when nothing is left.
const char* NextListEntry(const char* list, char* out, size_t size, size_t& left);

