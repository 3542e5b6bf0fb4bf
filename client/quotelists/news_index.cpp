/*
 * Keeps two in-memory stores for news: a table of followed types with their branches and keywords,
 * read from a profile file, and a growing array of news items. LoadNewsTypes parses the filter
 * first, because it decides which type ids are then read. Items are appended at the end, so both
 * lookups work from the tail to reach the latest ones. Append sets the dirty flag, which Save
 * needs before it writes and which a full write clears.
 */
#include "news_index.h"

#include "foundation/mem_heap.h"
#include "foundation/user_folder.h"
#include "platform/base/gbk.h"
#include "platform/files/fileapi.h"
#include "platform/files/profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

uint32_t NewsTypeFilter[4] = {};
std::vector<cls_msg_search> NewsTypeTable;
TNewsIndex NewsIndex;

namespace {

constexpr int32_t kSavedItems = 5000;
const char kMagic[6] = {'v', 'm', 'n', 'i', '0', '1'};

// The value is a comma list, title first. "Ab,x,yy" gives the title " Ab " and position 3, then
// the keywords "x" and "yy". A title without keywords counts as no branch, yet out.title has been
// written by then.
bool LoadNewsBranch(int id, int k, NewsBranch& out)
{
    char key[32], text[256];
    std::snprintf(key, sizeof key, "ID%d_BRANCH%d", id, k);
    GetPrivateProfileStringA("NEWSTYPE", key, "", text, 255, kNewsTypeFile);
    char name[10];
    int pos = CopyCommaField(name, 9, text);
    std::snprintf(out.title, sizeof out.title, " %s ", name);
    const int length = int(std::strlen(text));
    int stored = 0;
    int step = pos;
    // An empty field followed by a comma (a step of one) ends the list.
    while (stored < 16 && step > 1 && pos < length) {
        char word[16];
        step = CopyCommaField(word, 15, text + pos);
        pos += step;
        if (word[0]) std::memcpy(out.keywords[stored++], word, sizeof word);
    }
    return stored > 0;
}

}  // namespace

// Missing or empty fields become 0: "5,,7" gives 5, 0, 7, 0.
void ParseNewsTypeFilter(const char* text, uint32_t out[4])
{
    std::memset(out, 0, 4 * sizeof(uint32_t));
    const char* p = text;
    for (int i = 0; i < 4 && p; ++i) {
        out[i] = uint32_t(std::strtol(p, nullptr, 10));
        p = std::strchr(p, ',');
        if (p) ++p;
    }
}

// Returns the source bytes consumed, comma included, even when the copy is cut to room, so callers
// can step to the next field. "ab,cd" returns 3. dest needs room + 1 bytes for the terminator.
int CopyCommaField(char* dest, int room, const char* source)
{
    const char* comma = std::strchr(source, ',');
    const int length = comma ? int(comma - source) : int(std::strlen(source));
    const int take = length < room ? length : room;
    std::memcpy(dest, source, size_t(take));
    dest[take] = '\0';
    return length + (comma ? 1 : 0);
}

bool LoadNewsType(int id, cls_msg_search& out)
{
    std::memset(&out, 0, sizeof out);
    out.id = uint8_t(id);
    char key[16];
    std::snprintf(key, sizeof key, "ID%d", id);
    GetPrivateProfileStringA("NEWSTYPE", key, "", out.name, 12, kNewsTypeFile);
    if (!out.name[0]) return false;
    for (int k = 1; k <= 16; ++k)
        if (!LoadNewsBranch(id, k, out.branches[k - 1])) {
            // Wipes the title the failed load left behind; branches after the first gap are not
            // read.
            std::memset(&out.branches[k - 1], 0, sizeof(NewsBranch));
            break;
        }
    return true;
}

void LoadNewsTypes()
{
    char text[256];
    GetPrivateProfileStringA("NEWSTYPE", "Filter", "0,0,0,0", text, sizeof text, kNewsTypeFile);
    ParseNewsTypeFilter(text, NewsTypeFilter);
    // Rebuilding the table invalidates pointers handed out earlier by FindNewsType.
    NewsTypeTable.clear();
    for (int id = 1; id <= 128; ++id) {
        if (!NewsTypeFollowed(NewsTypeFilter, id)) continue;
        cls_msg_search record;
        if (LoadNewsType(id, record)) NewsTypeTable.push_back(record);
    }
}

const cls_msg_search* FindNewsType(int id)
{
    for (const cls_msg_search& t : NewsTypeTable)
        if (t.id == id) return &t;
    return nullptr;
}

TNewsIndex::~TNewsIndex()
{
    Save();
    if (items) MemFree(items);
}

bool TNewsIndex::FindItem(int32_t type, const char* title, NewsIndexItem* out) const
{
    if (!items || count <= 0 || !title) return false;
    for (int32_t i = count - 1; i >= 0; --i) {
        const NewsIndexItem& item = items[i];
        if (type != 0 && item.Type() != type) continue;
        // strnlen bounds the read, so a title filling its whole field needs no terminator.
        if (!GbkEqualNoCase(std::string(item.title, strnlen(item.title, sizeof item.title)), title)) continue;
        std::memcpy(out, &item, sizeof item);
        return true;
    }
    return false;
}

// Walks back to find the start, then copies forward, so the buffer keeps stored order. With types
// 1, 2, 1, 1, asking for type 1 and max 2 stops at index 2 and copies items 2 and 3.
int32_t TNewsIndex::GetLatestItems(int32_t type, NewsIndexItem* buffer, int32_t max) const
{
    if (!items || count <= 0 || max <= 0) return 0;
    int32_t start = count, found = 0;
    while (start > 0 && found < max) {
        --start;
        if (type == 0 || items[start].Type() == type) ++found;
    }
    int32_t copied = 0;
    for (int32_t i = start; i < count && copied < max; ++i)
        if (type == 0 || items[i].Type() == type) buffer[copied++] = items[i];
    return copied;
}

bool TNewsIndex::Save()
{
    if (!dirty || !items) return false;
    const std::string path = std::string(UserFolder) + "data\\info\\news.ntl";
    int file = CreateFileA(path.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    if (file < 0) return false;
    const int32_t n = count < kSavedItems ? count : kSavedItems;
    DWORD done = 0;
    bool ok = WriteFile(file, kMagic, sizeof kMagic, &done) && done == sizeof kMagic;
    const DWORD bytes = DWORD(n) * DWORD(sizeof(NewsIndexItem));
    // Writes only the tail: with 5003 items, the first 3 are skipped.
    if (ok && n > 0) ok = WriteFile(file, items + (count - n), bytes, &done) && done == bytes;
    // CloseHandle comes first so that it runs even after a failed write.
    ok = CloseHandle(file) && ok;
    if (ok) dirty = 0;
    return ok;
}

void TNewsIndex::Append(const NewsIndexItem& item)
{
    // Capacity goes 0, 1024, 2048 and so on. Growth moves the array, so pointers into items do not
    // survive it.
    if (count == capacity) {
        const int32_t grown = capacity ? capacity * 2 : 1024;
        auto* bigger = static_cast<NewsIndexItem*>(MemAlloc(int32_t(grown * int32_t(sizeof(NewsIndexItem)))));
        if (!bigger) return;
        if (items) {
            std::memcpy(bigger, items, size_t(count) * sizeof(NewsIndexItem));
            MemFree(items);
        }
        items = bigger;
        capacity = grown;
    }
    items[count++] = item;
    dirty = 1;
}

// Drops unsaved items too: with items null, a following Save returns without touching the file.
void TNewsIndex::Clear()
{
    if (items) MemFree(items);
    items = nullptr;
    capacity = count = 0;
    dirty = busy = 0;
}
