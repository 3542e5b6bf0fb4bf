// Page files ("vmpage%d.ppg"): a page's split tree with the attribute and
// data records of every pane, read in every format version and written in
// the newest; where page files may lie, the file that remembers the last
// page ("LP3.DAT"), and the list of known pages with its index file
// ("vmpage.idx").
//
// A page file is read whole and checked before anything is built from it:
// every node and record must lie inside the body, node records must follow
// one another in the order the writer stores them, the tree is at most
// PAGE_MAX_DEPTH deep, split kinds are 1-4 and shares are fractions, and a
// tree without a pane is refused. A damaged file therefore never yields
// half a page.
#pragma once
#include "view_records.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

constexpr uint32_t PAGE_HEADER_SIZE = 76;
constexpr uint32_t PAGE_NAME_SIZE = 64;
constexpr uint32_t PAGE_NODE_SIZE = 20;
constexpr int32_t PAGE_MAX_DEPTH = 64;
// Larger files are no pages this program writes; they are not read.
constexpr uint32_t PAGE_MAX_FILE_SIZE = 64u << 20;
constexpr uint32_t PAGE_PATH_SIZE = 260;

// The delivered default page and the page shown when no file could be read.
extern const char DELIVERED_DEFAULT_PAGE[];  // "..\CFG\Default.ppg"
extern const char BUILTIN_DEFAULT_PAGE[];    // "Default"

// One node of a stored page; a leaf carries the records of its pane.
struct PageFileNode {
    int32_t splitKind = 1;
    float share = 1.0f;
    bool leaf = false;
    // The records are packed; kept aligned so that their helpers may walk
    // their arrays.
    alignas(8) VIEW_ATTR_15 attr;
    alignas(8) MVCDATA_16 data;
    std::unique_ptr<PageFileNode> first;
    std::unique_ptr<PageFileNode> second;
};

struct PageImage {
    int32_t version = 0;
    char name[PAGE_NAME_SIZE] = {};
    std::unique_ptr<PageFileNode> top;
};

enum class PageError {
    None,
    Short,      // under the header, or no room for the top node
    Magic,      // not one of the accepted format versions
    Length,     // size other than body length + header
    Offset,     // a node or record outside the body
    Order,      // a node record before the end of the one read before it
    Depth,      // deeper than PAGE_MAX_DEPTH
    SplitKind,  // a split kind outside 1-4
    Share,      // a share that is no fraction
    NoPane,     // a tree without any pane
};

// The version of a magic "vmpageNN"; 0 when it is none of the accepted ones.
int32_t PageMagicVersion(const uint8_t* magic);
// The header test of the page list: a whole header of size bytes read, an
// accepted magic and a file size equal to body length + 76. The name field
// when valid.
bool CheckPageHeader(const uint8_t* bytes, size_t size, uint64_t fileSize, char (&name)[PAGE_NAME_SIZE]);
// Reads a whole page file; the records of older versions are upgraded.
PageError ParsePage(const uint8_t* bytes, size_t size, PageImage& out);
// The bytes of a page in the newest form: the magic, the 64 name bytes, the
// body length and the records depth first. The leaves' data records are
// written with their block names and overlay texts filled in.
std::string SerializePage(const char (&name)[PAGE_NAME_SIZE], const PageFileNode& top);
// Replaces the page file at path by the page, whole; a failure keeps the
// old file and tells the user (see save_notice.h).
bool SavePageFile(const char* path, const char (&name)[PAGE_NAME_SIZE], const PageFileNode& top);

// ---- Where pages lie --------------------------------------------------------------

enum class PagePlace {
    None,       // nothing this program reads or writes as a page
    Delivered,  // the default page delivered in the configuration folder
    System,     // "..\cfg\vmpage<0-63>.ppg"
    User,       // "<user folder>vmpage<0-63>.ppg"
};
// Where a path points; separators and letter case of the folder parts are
// taken as the file layer takes them.
PagePlace ClassifyPagePath(const char* path);
// A page the page window never writes: the built-in and delivered default
// pages and every page of the configuration folder.
bool IsProtectedPagePath(const char* path);
// A page of the configuration folder, which the page manager never deletes.
bool IsSystemPagePath(const char* path);
// "..\cfg\vmpage<n>.ppg" and "<user folder>vmpage<n>.ppg".
std::string SystemPagePath(int32_t number);
std::string UserPagePath(int32_t number);

// Reads the page file at path. Only paths of a page place are opened.
enum class PageLoad { Read, NotOpened, Invalid };
PageLoad LoadPageFile(const char* path, PageImage& out, PageError* error = nullptr);
// An invalid page of the user folder is moved aside beside itself (as
// "<name>.bad", "<name>.bad2" ...), never deleted; a page of the
// configuration folder is left alone. True when it was moved.
bool SetPageAside(const char* path);

// The last-page file "<user folder>LP3.DAT" (260 bytes, the path
// zero-padded). Reading gives an empty path for a missing or short file and
// for a path that names no page file of a page place.
std::string ReadLastPage();
bool WriteLastPage(const char* path);

// ---- The page list -------------------------------------------------------------------

#pragma pack(push, 1)
struct CPageData {
    char name[64];
    char path[260];
};
#pragma pack(pop)
static_assert(sizeof(CPageData) == 324);

constexpr int32_t PAGE_LIST_MAX = 128;
constexpr int32_t PAGE_FILE_NUMBERS = 64;

// The process-wide page list, in display order (null until first loaded).
extern CPageData* PageTable;
extern int32_t PageCount;

// Rebuilds the list from the index, then the system pages and the user
// pages not listed yet; writes the index again when the scans added pages.
void LoadPageList();
// Writes the index: the format word 1 and every entry's 260-byte path.
bool SavePageList();
// The entry whose path equals path without regard to case; -1 when none.
int32_t FindPageEntry(const char* path);
