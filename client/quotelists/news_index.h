// The news types the user follows (with their branches and title keywords,
// from "..\CFG\NewsType.INI") and the in-memory news index that the news
// view lists, saved to "%sdata\info\news.ntl" under the user folder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr const char* kNewsTypeFile = "..\\CFG\\NewsType.INI";

#pragma pack(push, 1)
struct NewsBranch {
    char title[12];         // " name ", the name cut to 9 bytes
    char keywords[16][16];  // the first empty one ends the list
};
struct cls_msg_search {
    uint8_t id;  // 1..128
    char name[12];
    NewsBranch branches[16];  // the first with an empty title ends the list
};
// One item of the index; the same bytes in memory and in news.ntl.
struct NewsIndexItem {
    uint32_t flags;  // bit 0 marked; bits 1-31 the type (signed)
    uint32_t time;   // UTC: bits 0-19 date number (MMDD in its low digits), bits 20-31 HHMM
    uint32_t number;
    char title[80];

    int32_t Type() const { return int32_t(flags) >> 1; }
    bool Marked() const { return flags & 1; }
    int Day() const { return int(time & 0xFFFFF) % 100; }
    int Month() const { return int(time & 0xFFFFF) % 10000 / 100; }
    int Hour() const { return int(time >> 20) / 100; }
    int Minute() const { return int(time >> 20) % 100; }
};
#pragma pack(pop)
static_assert(sizeof(NewsBranch) == 268);
static_assert(sizeof(cls_msg_search) == 4301);
static_assert(sizeof(NewsIndexItem) == 92);
static_assert(offsetof(NewsIndexItem, number) == 8);
static_assert(offsetof(NewsIndexItem, title) == 12);

// Bit (id - 1) % 32 of word (id - 1) / 32 is set when type id is followed.
extern uint32_t NewsTypeFilter[4];
// The followed types that have a name, in increasing id order.
extern std::vector<cls_msg_search> NewsTypeTable;

inline bool NewsTypeFollowed(const uint32_t filter[4], int id)
{
    return id >= 1 && id <= 128 && (filter[(id - 1) / 32] >> ((id - 1) % 32) & 1u);
}
// The four words of a "%d,%d,%d,%d" text (missing numbers read as 0).
void ParseNewsTypeFilter(const char* text, uint32_t out[4]);

// Copies the field of source up to its first comma or end (at most room
// bytes, then a terminator: dest holds room + 1) and returns how many bytes
// to step over: the field's length, plus 1 when a comma follows.
int CopyCommaField(char* dest, int room, const char* source);

// Reads the filter and rebuilds NewsTypeTable.
void LoadNewsTypes();
// One type record; false when the type has no name.
bool LoadNewsType(int id, cls_msg_search& out);
// The record of a type in NewsTypeTable, or null.
const cls_msg_search* FindNewsType(int id);

class TNewsIndex {
public:
    TNewsIndex() = default;
    ~TNewsIndex();
    TNewsIndex(const TNewsIndex&) = delete;
    TNewsIndex& operator=(const TNewsIndex&) = delete;

    // The newest item of the type (0: any) whose title equals title without
    // regard to letter case, copied to out.
    bool FindItem(int32_t type, const char* title, NewsIndexItem* out) const;
    // The newest max items of the type (0: all), oldest first; how many.
    int32_t GetLatestItems(int32_t type, NewsIndexItem* buffer, int32_t max) const;
    // Writes news.ntl when dirty and holding an array; whether it wrote.
    bool Save();

    // Whoever fills the index keeps the items in time order and sets dirty
    // and, while completing them, busy.
    void Append(const NewsIndexItem& item);
    void Clear();
    int32_t Count() const { return count; }

    uint8_t dirty = 0;
    uint8_t busy = 0;

private:
    NewsIndexItem* items = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
};

extern TNewsIndex NewsIndex;
