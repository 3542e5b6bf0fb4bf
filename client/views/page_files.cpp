/*
 * Reads, checks and writes page files and keeps the list of known pages. A page file is a header
 * followed by a tree of split nodes, which the reader walks under strict bounds and the writer
 * lays down depth first. Paths are sorted into delivered, system and user places before a page is
 * opened, and that place also decides whether a bad file may be moved. The list lives in a shared
 * table that LoadPageList must fill first; it takes the index file's order and then adds pages
 * found in the two folders.
 */
#include "page_files.h"

#include "foundation/file_helpers.h"
#include "foundation/mem_heap.h"
#include "foundation/save_notice.h"
#include "foundation/user_folder.h"
#include "page_upgrade.h"
#include "platform/base/gbk.h"
#include "platform/files/fileapi.h"
#include "platform/files/path.h"
#include "platform/windows/msgbox.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

const char DELIVERED_DEFAULT_PAGE[] = "..\\CFG\\Default.ppg";
// A marker, not a file: ClassifyPagePath gives None for it, so LoadPageFile answers NotOpened.
const char BUILTIN_DEFAULT_PAGE[] = "Default";

CPageData* PageTable = nullptr;
// Entries in use at the front of PageTable, which has room for PAGE_LIST_MAX.
int32_t PageCount = 0;

namespace {
constexpr char PAGE_MAGIC_PREFIX[] = "vmpage";
constexpr uint32_t INDEX_FORMAT = 1;
// An index longer than this holds nothing more that the list could take.
constexpr uint32_t INDEX_MAX_SIZE = 4u << 20;

// Little-endian whatever the alignment of p: bytes 01 02 00 00 give 513. The casts come before the
// shifts so that a high top byte cannot overflow a signed int.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Overwrites four bytes that must already be in the string; it does not grow it.
void PutU32(std::string& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = char(v >> (8 * i) & 0xFF);
}

void AppendU32(std::string& out, uint32_t v)
{
    out.append(4, '\0');
    PutU32(out, out.size() - 4, v);
}

// Turns the body of one page into nodes. The first error sticks and ends the walk, and nextFree
// carries the lowest offset a later record may start at, so a reader serves for a single parse.
class PageReader {
public:
    PageReader(const uint8_t* body, uint32_t length, int32_t version)
        : body(body), length(length), version(version), attrSize(AttrRecordSize(version)),
          dataSize(DataRecordSize(version))
    {
    }

    std::unique_ptr<PageFileNode> Node(uint32_t offset, int32_t depth)
    {
        if (error != PageError::None) return nullptr;
        if (depth > PAGE_MAX_DEPTH) return Fail(PageError::Depth);
        // Records follow one another as the writer stores them, so every
        // record is read once and a child never points back.
        if (offset < nextFree) return Fail(PageError::Order);
        // The first test must come before the subtraction, which would wrap round for an offset
        // beyond the end.
        if (offset > length || length - offset < PAGE_NODE_SIZE) return Fail(PageError::Offset);
        const uint8_t* rec = body + offset;
        uint32_t firstAt = U32(rec), secondAt = U32(rec + 4), leafFlag = U32(rec + 8), kind = U32(rec + 12);
        float share;
        std::memcpy(&share, rec + 16, sizeof share);
        if (kind < 1 || kind > 4) return Fail(PageError::SplitKind);
        // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
        if (!(share >= 0.0f && share <= 1.0f)) return Fail(PageError::Share);

        auto node = std::make_unique<PageFileNode>();
        node->splitKind = int32_t(kind);
        node->share = share;
        if (leafFlag != 0) {
            // Summed in 64 bits, so a large offset cannot wrap and pass the test; once it has
            // passed, the end fits in 32 bits again.
            uint64_t end = uint64_t(offset) + PAGE_NODE_SIZE + attrSize + dataSize;
            if (end > length) return Fail(PageError::Offset);
            node->leaf = true;
            UpgradeAttr(version, rec + PAGE_NODE_SIZE, node->attr);
            UpgradeData(version, rec + PAGE_NODE_SIZE + attrSize, node->data);
            nextFree = uint32_t(end);
            anyPane = true;
            return node;
        }
        // Children start after this record. Reading the first child moves nextFree past its whole
        // subtree, so the second must lie behind all of that.
        nextFree = offset + PAGE_NODE_SIZE;
        // Offset 0 is the top node itself, which leaves 0 free to mean that there is no child.
        if (firstAt != 0) {
            node->first = Node(firstAt, depth + 1);
            if (!node->first) return nullptr;
        }
        if (secondAt != 0) {
            node->second = Node(secondAt, depth + 1);
            if (!node->second) return nullptr;
        }
        return node;
    }

    PageError error = PageError::None;
    bool anyPane = false;

private:
    std::unique_ptr<PageFileNode> Fail(PageError e)
    {
        // Keeps the earliest cause while the null results travel back up through the callers.
        if (error == PageError::None) error = e;
        return nullptr;
    }

    const uint8_t* body;
    uint32_t length;
    int32_t version;
    uint32_t attrSize;
    uint32_t dataSize;
    uint32_t nextFree = 0;
};

// Appends a node and then its subtree. The two child offsets go out as 0 and are filled in once
// the place of each child is known; a missing child keeps its 0.
void WriteNode(std::string& out, const PageFileNode& node)
{
    size_t at = out.size();
    AppendU32(out, 0);
    AppendU32(out, 0);
    AppendU32(out, node.leaf ? 1 : 0);
    AppendU32(out, uint32_t(node.splitKind));
    out.append(reinterpret_cast<const char*>(&node.share), sizeof node.share);
    if (node.leaf) {
        VIEW_ATTR_FILE_VERSION_15 form;
        node.attr.ToFileVersion(form);
        out.append(reinterpret_cast<const char*>(&form), sizeof form);
        // Byte for byte: a copy of its handles would look their types up
        // again in the tables of the day.
        MVCDATA_16 data;
        std::memcpy(static_cast<void*>(&data), static_cast<const void*>(&node.data), sizeof data);
        // Both calls change only the local copy, so saving leaves the live node's data as it is.
        data.FillBlockNames();
        data.OverlayTexts(1);
        out.append(reinterpret_cast<const char*>(&data), sizeof data);
        return;
    }
    const PageFileNode* children[2] = {node.first.get(), node.second.get()};
    for (int i = 0; i < 2; ++i) {
        if (!children[i]) continue;
        // Offsets count from the end of the header. The node is addressed by position and not by
        // pointer, because appending may move the string's buffer. Under the top node, whose
        // record takes 20 bytes, the first child gets offset 20.
        PutU32(out, at + size_t(4 * i), uint32_t(out.size() - PAGE_HEADER_SIZE));
        WriteNode(out, *children[i]);
    }
}

// Gives paths one spelling for comparing. Replacing single bytes is sound in GBK text, since the
// second byte of a character is never a slash.
std::string Normalised(std::string_view path)
{
    std::string s(path);
    for (char& c : s)
        if (c == '/') c = '\\';
    return GbkFoldCase(s);
}

// "vmpage<n>.ppg" with n 0-63 written without leading zeros (lower case).
bool IsPageFileName(std::string_view name)
{
    std::string_view head = "vmpage", tail = ".ppg";
    if (name.size() <= head.size() + tail.size() || name.substr(0, head.size()) != head) return false;
    if (name.substr(name.size() - tail.size()) != tail) return false;
    std::string_view digits = name.substr(head.size(), name.size() - head.size() - tail.size());
    // Each number has one accepted spelling: "vmpage7.ppg" passes, "vmpage07.ppg" does not.
    if (digits.empty() || digits.size() > 2 || (digits.size() == 2 && digits[0] == '0')) return false;
    int number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    return number < PAGE_FILE_NUMBERS;
}

std::string LastPageFile() { return std::string(UserFolder) + "LP3.DAT"; }
std::string IndexFile() { return std::string(UserFolder) + "vmpage.idx"; }

// Fills a fixed field that is written to disk whole: zeroing it first keeps stray memory out of
// the file, and copying at most size - 1 bytes keeps it terminated. The text must not be null.
void CopyText(char* field, size_t size, const char* text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text, strnlen(text, size - 1));
}

// A page file found while the list is built: its name when it is valid.
// An invalid user page is moved aside; a delivered one is left alone.
bool ValidListedPage(const char* path, char (&name)[PAGE_NAME_SIZE], bool& exists)
{
    // The header and the size tell a listed page: the body is read when the
    // page is opened.
    std::string head;
    bool opened = false;
    uint64_t size = 0;
    // Only the header is loaded, but size is that of the whole file, which the header check
    // compares with the stored length.
    bool read = ReadFileHeadA(path, head, PAGE_HEADER_SIZE, size, &opened) && size <= PAGE_MAX_FILE_SIZE;
    exists = opened;
    if (!opened) return false;
    if (read && CheckPageHeader(reinterpret_cast<const uint8_t*>(head.data()), head.size(), size, name)) {
        // The name comes from the file as raw bytes and need not end in a zero.
        name[PAGE_NAME_SIZE - 1] = 0;
        return true;
    }
    SetPageAside(path);
    return false;
}

bool EnsurePageTable()
{
    // Allocated once and reused by later loads; only PageCount goes back to 0.
    if (PageTable) return true;
    PageTable = static_cast<CPageData*>(MemAlloc(int32_t(sizeof(CPageData) * PAGE_LIST_MAX)));
    if (PageTable) std::memset(static_cast<void*>(PageTable), 0, sizeof(CPageData) * PAGE_LIST_MAX);
    return PageTable != nullptr;
}

// The caller makes sure that the table exists and that PageCount is below PAGE_LIST_MAX.
void AppendEntry(const char* name, const char* path)
{
    CPageData& e = PageTable[PageCount++];
    CopyText(e.name, sizeof e.name, name);
    CopyText(e.path, sizeof e.path, path);
}

// The page numbers whose files lie in a page folder: one listing of the
// folder in place of a look-up for each of the 64 numbers.
std::bitset<PAGE_FILE_NUMBERS> PresentPageNumbers(const std::string& folder)
{
    std::bitset<PAGE_FILE_NUMBERS> present;
    for (const FindEntry& e : FindFiles((folder + "vmpage*.ppg").c_str())) {
        if (e.isDirectory) continue;
        const std::string name = GbkFoldCase(e.name);
        // The name check must come first: it proves that digits follow the six-letter prefix and
        // that the number fits the set. "VMPAGE12.PPG" folds to lower case and sets bit 12.
        if (IsPageFileName(name)) present.set(size_t(std::atoi(name.c_str() + 6)));
    }
    return present;
}

// The scan of one page place: files not listed yet are appended.
bool ScanPages(bool system)
{
    bool changed = false;
    const std::bitset<PAGE_FILE_NUMBERS> present =
        PresentPageNumbers(system ? std::string("..\\cfg\\") : std::string(UserFolder));
    for (int32_t n = 0; n < PAGE_FILE_NUMBERS && PageCount < PAGE_LIST_MAX; ++n) {
        if (!present[size_t(n)]) continue;
        std::string path = system ? SystemPagePath(n) : UserPagePath(n);
        // Pages the index already supplied keep their place in the list.
        if (FindPageEntry(path.c_str()) >= 0) continue;
        char name[PAGE_NAME_SIZE];
        bool exists = false;
        if (!ValidListedPage(path.c_str(), name, exists)) continue;
        AppendEntry(name, path.c_str());
        changed = true;
    }
    return changed;
}
}  // namespace

// Needs eight readable bytes. "vmpage16" gives 16; 0 stands for a wrong prefix, a non-digit or a
// version that is not supported.
int32_t PageMagicVersion(const uint8_t* magic)
{
    if (std::memcmp(magic, PAGE_MAGIC_PREFIX, 6) != 0) return 0;
    if (magic[6] < '0' || magic[6] > '9' || magic[7] < '0' || magic[7] > '9') return 0;
    int32_t version = (magic[6] - '0') * 10 + (magic[7] - '0');
    return IsPageVersion(version) ? version : 0;
}

bool CheckPageHeader(const uint8_t* bytes, size_t size, uint64_t fileSize, char (&name)[PAGE_NAME_SIZE])
{
    if (size < PAGE_HEADER_SIZE || PageMagicVersion(bytes) == 0) return false;
    // The stored body length and the header must add up to the exact file size, so a cut or
    // extended file is refused. The 64-bit sum cannot wrap.
    if (uint64_t(U32(bytes + 72)) + PAGE_HEADER_SIZE != fileSize) return false;
    std::memcpy(name, bytes + 8, PAGE_NAME_SIZE);
    return true;
}

// Checks the cheap header facts before walking the tree, and fills out only when everything has
// passed, so on an error it keeps its former contents.
PageError ParsePage(const uint8_t* bytes, size_t size, PageImage& out)
{
    if (size < PAGE_HEADER_SIZE + 1) return PageError::Short;
    int32_t version = PageMagicVersion(bytes);
    if (version == 0) return PageError::Magic;
    uint32_t length = U32(bytes + 72);
    if (uint64_t(length) + PAGE_HEADER_SIZE != size) return PageError::Length;
    PageReader reader(bytes + PAGE_HEADER_SIZE, length, version);
    std::unique_ptr<PageFileNode> top = reader.Node(0, 1);
    if (reader.error != PageError::None) return reader.error;
    // A tree of splits without a single leaf would be well formed but has no view to show.
    if (!reader.anyPane) return PageError::NoPane;
    out.version = version;
    std::memcpy(out.name, bytes + 8, PAGE_NAME_SIZE);
    out.top = std::move(top);
    return PageError::None;
}

std::string SerializePage(const char (&name)[PAGE_NAME_SIZE], const PageFileNode& top)
{
    std::string out = "vmpage16";
    out.append(name, PAGE_NAME_SIZE);
    // Holds the place of the body length, which is known only after the tree is written and is
    // then put in at byte 72.
    AppendU32(out, PAGE_HEADER_SIZE);
    WriteNode(out, top);
    PutU32(out, 72, uint32_t(out.size() - PAGE_HEADER_SIZE));
    return out;
}

// Judges the path by its text alone, without touching the disk. "../CFG/VMPAGE3.PPG" becomes
// "..\cfg\vmpage3.ppg" and counts as System. What follows the folder must be a bare page file
// name, so a path into a subfolder gives None.
PagePlace ClassifyPagePath(const char* path)
{
    if (!path || !*path) return PagePlace::None;
    std::string p = Normalised(path);
    const std::string cfg = "..\\cfg\\";
    if (p.compare(0, cfg.size(), cfg) == 0) {
        std::string_view rest = std::string_view(p).substr(cfg.size());
        if (rest == "default.ppg") return PagePlace::Delivered;
        return IsPageFileName(rest) ? PagePlace::System : PagePlace::None;
    }
    std::string user = Normalised(UserFolder);
    if (!user.empty() && p.size() > user.size() && p.compare(0, user.size(), user) == 0 &&
        IsPageFileName(std::string_view(p).substr(user.size())))
        return PagePlace::User;
    return PagePlace::None;
}

bool IsProtectedPagePath(const char* path)
{
    // No path counts as protected, so a caller will not take it for a page to be saved in place.
    if (!path) return true;
    if (std::strcmp(path, BUILTIN_DEFAULT_PAGE) == 0) return true;
    if (GbkEqualNoCase(path, "..\\Cfg\\Default.ppg")) return true;
    if (std::strstr(path, "..\\cfg\\vmpage")) return true;
    PagePlace place = ClassifyPagePath(path);
    return place == PagePlace::Delivered || place == PagePlace::System;
}

bool IsSystemPagePath(const char* path)
{
    if (!path) return false;
    return std::strstr(path, "..\\cfg\\vmpage") != nullptr || ClassifyPagePath(path) == PagePlace::System;
}

std::string SystemPagePath(int32_t number) { return "..\\cfg\\vmpage" + std::to_string(number) + ".ppg"; }

std::string UserPagePath(int32_t number)
{
    return std::string(UserFolder) + "vmpage" + std::to_string(number) + ".ppg";
}

PageLoad LoadPageFile(const char* path, PageImage& out, PageError* error)
{
    if (error) *error = PageError::None;
    // Paths outside the known page places are turned away before any file is opened.
    if (ClassifyPagePath(path) == PagePlace::None) return PageLoad::NotOpened;
    std::string bytes;
    bool opened = false;
    bool read = ReadWholeFileA(path, bytes, PAGE_MAX_FILE_SIZE, &opened);
    if (!opened) return PageLoad::NotOpened;
    // A file that opened but could not be read whole, for instance one over the size limit, is
    // reported as a Length error and thus as Invalid, not as NotOpened.
    PageError e = read ? ParsePage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out) : PageError::Length;
    if (error) *error = e;
    return e == PageError::None ? PageLoad::Read : PageLoad::Invalid;
}

bool SavePageFile(const char* path, const char (&name)[PAGE_NAME_SIZE], const PageFileNode& top)
{
    // The image is complete in memory before saving starts.
    const std::string bytes = SerializePage(name, top);
    return SaveUserFile(path, bytes.data(), bytes.size());
}

bool SetPageAside(const char* path)
{
    // Delivered and system pages are never moved; for them the answer is false.
    if (ClassifyPagePath(path) != PagePlace::User || !FileExists(path)) return false;
    return SetFileAside(path);
}

std::string ReadLastPage()
{
    std::string bytes;
    bool opened = false;
    if (!ReadWholeFileA(LastPageFile().c_str(), bytes, 1u << 16, &opened) || bytes.size() < PAGE_PATH_SIZE) return {};
    std::string path(bytes.data(), strnlen(bytes.data(), PAGE_PATH_SIZE - 1));
    // The built-in name needs its own test because it is no page path. Any other text gives an
    // empty result, the same as a missing or short file.
    if (path == BUILTIN_DEFAULT_PAGE || ClassifyPagePath(path.c_str()) != PagePlace::None) return path;
    return {};
}

bool WriteLastPage(const char* path)
{
    char field[PAGE_PATH_SIZE];
    // The full field is written even for a short or null path, since ReadLastPage refuses a file
    // smaller than PAGE_PATH_SIZE.
    CopyText(field, sizeof field, path ? path : "");
    return SaveUserFile(LastPageFile().c_str(), field, sizeof field);
}

// Gives the index in PageTable, or -1 when the page is not listed or no table exists yet. Letter
// case does not matter.
int32_t FindPageEntry(const char* path)
{
    if (!PageTable) return -1;
    for (int32_t i = 0; i < PageCount; ++i)
        if (GbkEqualNoCase(std::string_view(PageTable[i].path, strnlen(PageTable[i].path, PAGE_PATH_SIZE)), path))
            return i;
    return -1;
}

void LoadPageList()
{
    PageCount = 0;
    if (!EnsurePageTable()) {
        MessageBoxA(nullptr, "内存不足，无法打开页面。  ", "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
        return;
    }
    std::string index;
    bool opened = false;
    if (ReadWholeFileA(IndexFile().c_str(), index, INDEX_MAX_SIZE, &opened) && index.size() >= 4 &&
        U32(reinterpret_cast<const uint8_t*>(index.data())) == INDEX_FORMAT) {
        // The files listed so far, however the index spells them.
        std::vector<std::string> listed;
        // Path fields of fixed size follow the four-byte format number; an incomplete field at the
        // end is ignored.
        for (size_t at = 4; at + PAGE_PATH_SIZE <= index.size() && PageCount < PAGE_LIST_MAX; at += PAGE_PATH_SIZE) {
            std::string path(index.data() + at, strnlen(index.data() + at, PAGE_PATH_SIZE - 1));
            // The index names pages only; any other path is neither opened
            // nor touched.
            if (ClassifyPagePath(path.c_str()) == PagePlace::None) continue;
            // A page is listed once: a repeated entry gives way to the first.
            std::string native = NativePath(path);
            if (std::find(listed.begin(), listed.end(), native) != listed.end()) continue;
            char name[PAGE_NAME_SIZE];
            bool exists = false;
            if (!ValidListedPage(path.c_str(), name, exists)) continue;
            AppendEntry(name, path.c_str());
            listed.push_back(std::move(native));
        }
    }
    // The index has gone in first, so its order stands; new system pages follow, then new user
    // pages, as far as there is room.
    bool changed = ScanPages(true);
    // The scan stands on the left of the || so that it runs even when the system scan has already
    // found something.
    changed = ScanPages(false) || changed;
    if (changed) SavePageList();
}

// Stores paths only. Names are read again from the page headers at the next load, so a renamed
// page needs no change here.
bool SavePageList()
{
    if (!PageTable) return false;
    std::string out;
    AppendU32(out, INDEX_FORMAT);
    for (int32_t i = 0; i < PageCount; ++i) {
        char field[PAGE_PATH_SIZE];
        CopyText(field, sizeof field, PageTable[i].path);
        out.append(field, sizeof field);
    }
    return SaveUserFile(IndexFile().c_str(), out.data(), out.size());
}
