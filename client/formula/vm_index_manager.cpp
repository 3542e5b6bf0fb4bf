/*
 * Keeps the indicator library in memory as a linked list of groups, each owning a chain of
 * indicators, and moves it between memory and two enciphered files. Ownership follows the links,
 * so deleting the first group frees the whole library. Load fetches the cipher keys before it
 * deciphers anything, then reads the system file and after it the user file; Save enciphers both
 * files with the same library key. SaveInBackground runs Save on a thread that takes the lock. The
 * methods that change the lists do not take it themselves, so their callers must hold it while a
 * save may run.
 */
#include "formula/vm_index_manager.h"

#include "formula/index_library_file.h"
#include "formula/vm_index.h"
#include "foundation/user_folder.h"
#include "platform/base/gbk.h"
#include "platform/files/fileapi.h"
#include "platform/files/profile.h"
#include "platform/windows/app.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/winmsg.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>
#include <thread>

static_assert(sizeof(CVmIndex::name) == VMINDEX_NAME_SIZE);
static_assert(sizeof(CVmIndex::title) == VMINDEX_DESCRIPTION_SIZE);

const char* const PremiumIndicatorNames[3] = {"CLQS", "CLBD", "CLZJ"};

// The two message parameters must hold the 16 name bytes exactly, 8 + 8 on a 64-bit system; a
// 32-bit build stops here.
static_assert(sizeof(uintptr_t) + sizeof(intptr_t) == VMINDEX_NAME_SIZE);

void IndexNameToParams(const char* name, uintptr_t* wParam, intptr_t* lParam)
{
    char bytes[VMINDEX_NAME_SIZE] = {};
    // A 16-byte name has no terminator, hence the bounded length. Shorter names stay zero-padded:
    // "CLQS" fills four bytes of wParam and leaves lParam 0.
    if (name) std::memcpy(bytes, name, strnlen(name, VMINDEX_NAME_SIZE));
    std::memcpy(wParam, bytes, sizeof *wParam);
    std::memcpy(lParam, bytes + sizeof *wParam, sizeof *lParam);
}

void IndexNameFromParams(uintptr_t wParam, intptr_t lParam, char name[VMINDEX_NAME_SIZE + 1])
{
    std::memcpy(name, &wParam, sizeof wParam);
    std::memcpy(name + sizeof wParam, &lParam, sizeof lParam);
    name[VMINDEX_NAME_SIZE] = 0;
}

namespace {

const char kSystemFile[] = "..\\cfg\\VmIndexS.dat";
// Differs from kSystemFile only in letter case, so both name one file where file names ignore
// case, as on Windows by default.
const char kSystemFileWritten[] = "..\\cfg\\vmindexs.dat";
const char kUserFileName[] = "vmindexu.dat";
const char kKeySettings[] = "..\\cfg\\VmIndex.ini";

// A private message of the user-interface thread: a save failed (wParam:
// which box), posted by the save thread so that the box never comes from it.
constexpr UINT UM_INDEX_SAVE_FAILED = 0x8000 + 0x3A1;
enum SaveFailure : unsigned { kOpenFailed = 1, kWriteFailed = 2 };

std::string g_libraryKey;
std::string g_exportKey;

std::string_view NameOf(const char* text, size_t size) { return std::string_view(text, strnlen(text, size)); }

void ShowBox(const char* text, const char* caption, UINT icon)
{
    MessageBoxA(nullptr, text, caption, MB_OK | icon | MB_TOPMOST);
}


// The box for a save failure, shown on the user-interface thread by the
// message filter installed from there.
void InstallSaveFailureReport()
{
    static std::once_flag once;
    // Tested before call_once, so that a call from the save thread does not use up the single
    // installation without a filter being added.
    if (!IsUserInterfaceThread()) return;
    std::call_once(once, [] {
        AddMessageFilter([](MSG* m) {
            if (m->hwnd || m->message != UM_INDEX_SAVE_FAILED) return false;
            ShowBox(m->wParam == kWriteFailed ? "保存指标时出现错误：无法写入文件。  "
                                              : "保存指标时出现错误：打开文件失败。  ",
                    "错误", MB_ICONERROR);
            return true;
        });
    });
}

void ReportSaveFailure(SaveFailure failure) { PostMessageA(nullptr, UM_INDEX_SAVE_FAILED, failure, 0); }

// Enciphers plain and replaces the file with it in one step.
bool WriteLibraryFile(const char* path, const std::string& plain)
{
    FileReplacer out(path);
    if (!out.Ok()) {
        ReportSaveFailure(kOpenFailed);
        return false;
    }
    std::string file = EncipherIndexFile(g_libraryKey, plain);
    // Commit runs only after a complete Write, so a failed write never replaces the old file.
    if (!out.Write(file.data(), file.size()) || !out.Commit()) {
        ReportSaveFailure(kWriteFailed);
        return false;
    }
    return true;
}

}  // namespace

const char* GetVmIndexName(const CVmIndex* index) { return index ? index->name : ""; }
const char* GetVmIndexDescription(const CVmIndex* index) { return index ? index->title : ""; }
CVmIndex* NextVmIndex(const CVmIndex* index) { return index ? index->next : nullptr; }

void LoadIndexCipherKeys()
{
    // A key text is 16 characters; the cipher uses no more.
    char text[17];
    // The size passed includes the terminator, so a longer setting is cut to 16 characters; a
    // missing one gives an empty key.
    GetPrivateProfileStringA("Cipher", "LibraryKey", "", text, sizeof text, kKeySettings);
    g_libraryKey = text;
    GetPrivateProfileStringA("Cipher", "ExportKey", "", text, sizeof text, kKeySettings);
    g_exportKey = text;
    std::memset(text, 0, sizeof text);
}

const std::string& IndexLibraryKey() { return g_libraryKey; }
const std::string& IndexExportKey() { return g_exportKey; }

// ---- CVmIndexGroup ----

CVmIndexGroup::~CVmIndexGroup()
{
    // The groups after this one, without recursing once per group.
    while (CVmIndexGroup* g = next) {
        next = g->next;
        // Without this, g's destructor would delete the rest of the list, which next already
        // points to, and those groups would be freed twice.
        g->next = nullptr;
        delete g;
    }
    delete firstIndex;  // a CVmIndex destroys its chain
}

void CVmIndexGroup::Add(CVmIndex* index)
{
    if (!index) return;
    // A link left from an earlier chain would bring its followers in uncounted, and count would no
    // longer match the chain.
    index->next = nullptr;
    CVmIndex** tail = &firstIndex;
    while (*tail) tail = &(*tail)->next;
    *tail = index;
    ++count;
}

void CVmIndexGroup::Reset(CVmIndex* first)
{
    // The previous chain is not freed here; the caller must already have taken it over or relinked
    // it into the new one.
    firstIndex = first;
    count = 0;
    for (CVmIndex* i = first; i; i = i->next) ++count;
}

// ---- CVmIndexManager ----

CVmIndexManager::CVmIndexManager() { std::srand(unsigned(std::time(nullptr))); }

CVmIndexManager::~CVmIndexManager() { RemoveAll(); }

CVmIndexManager* CVmIndexManager::GetInstance()
{
    static CVmIndexManager instance;
    return &instance;
}

CVmIndexGroup* CVmIndexManager::AddGroup(const char* name)
{
    auto* group = new CVmIndexGroup;
    // Copies at most 31 bytes; the last byte keeps the zero from the member's initialiser, so the
    // name is always terminated.
    if (name) std::strncpy(group->name, name, sizeof group->name - 1);
    AddGroup(group);
    return group;
}

void CVmIndexManager::AddGroup(CVmIndexGroup* group)
{
    if (!group) return;
    // The group's own next link is kept, so groups hanging on it are appended too. A group already
    // in the list must not be added again, as that would close the list into a ring.
    CVmIndexGroup** tail = &firstGroup;
    while (*tail) tail = &(*tail)->next;
    *tail = group;
}

bool CVmIndexManager::UnlinkGroup(CVmIndexGroup* group)
{
    for (CVmIndexGroup** link = &firstGroup; *link; link = &(*link)->next)
        if (*link == group) {
            *link = group->next;
            // A group deletes its followers with itself, so a caller deleting the unlinked group
            // would otherwise destroy the rest of the library.
            group->next = nullptr;
            return true;
        }
    return false;
}

CVmIndexGroup* CVmIndexManager::GroupOf(const CVmIndex* index) const
{
    // Compares addresses, not names: a copy of a library indicator belongs to no group.
    for (CVmIndexGroup* g = firstGroup; g; g = g->next)
        for (CVmIndex* i = g->firstIndex; i; i = i->next)
            if (i == index) return g;
    return nullptr;
}

void CVmIndexManager::AddIndex(CVmIndexGroup* group, CVmIndex* index)
{
    // With a null group the indicator is neither stored nor freed and stays with the caller.
    if (group) group->Add(index);
}

CVmIndex* CVmIndexManager::GetIndexAt(int32_t n) const
{
    if (n < 0) return nullptr;
    uint32_t left = uint32_t(n);
    for (CVmIndexGroup* g = firstGroup; g; g = g->next) {
        // With groups of 3 and 2 indicators, n = 4 skips the first group, leaving 1, and gives the
        // second indicator of the second group. This relies on count matching the chain.
        if (left < g->count) {
            CVmIndex* i = g->firstIndex;
            while (i && left--) i = i->next;
            return i;
        }
        left -= g->count;
    }
    return nullptr;
}

int32_t CVmIndexManager::GetIndexCount() const
{
    int32_t count = 0;
    for (CVmIndexGroup* g = firstGroup; g; g = g->next) count += int32_t(g->count);
    return count;
}

CVmIndex* CVmIndexManager::FindIndex(const char* name) const
{
    if (!name) return nullptr;
    // The wanted name is cut to 16 bytes like the stored field, so a longer text matches by its
    // first 16.
    std::string_view wanted = NameOf(name, VMINDEX_NAME_SIZE);
    for (CVmIndexGroup* g = firstGroup; g; g = g->next)
        for (CVmIndex* i = g->firstIndex; i; i = i->next)
            if (GbkEqualNoCase(NameOf(i->name, sizeof i->name), wanted)) return i;
    return nullptr;
}

bool CVmIndexManager::GetIndex(const char* name, CVmIndex* target) const
{
    if (!target) return false;
    const CVmIndex* found = FindIndex(name);
    if (!found) {
        target->SetError("指标未定义", 0, 0);
        return false;
    }
    // The target may itself be part of a chain; its link is put back after the assignment so that
    // its followers are not lost.
    CVmIndex* keep = target->next;
    target->AssignAndCompile(*found);
    target->next = keep;
    return true;
}

CVmIndexGroup* CVmIndexManager::FindGroup(const char* name) const
{
    if (!name) return nullptr;
    std::string_view wanted = NameOf(name, sizeof(CVmIndexGroup::name));
    for (CVmIndexGroup* g = firstGroup; g; g = g->next)
        if (GbkEqualNoCase(NameOf(g->name, sizeof g->name), wanted)) return g;
    return nullptr;
}

void CVmIndexManager::RemoveAll()
{
    // The head is cleared first, so the manager already shows an empty list while the destructors
    // run.
    CVmIndexGroup* first = firstGroup;
    firstGroup = nullptr;
    delete first;
}

bool CVmIndexManager::Load()
{
    InstallSaveFailureReport();
    LoadIndexCipherKeys();
    auto fail = [](const char* text) {
        ShowBox(text, "错误", MB_ICONERROR);
        return false;
    };
    std::string file, plain;
    // Without a readable system library Load stops here, before the user file is tried.
    if (!ReadWholeFileA(kSystemFile, file, SIZE_MAX) || !DecipherIndexFile(g_libraryKey, file, &plain))
        return fail("读取系统指标配置文件时出现错误，请重新安装本软件。  ");
    int notImported = 0;
    if (!ReadLibraryContent(plain, this, false, &notImported))
        return fail("系统指标配置文件出错，请重新安装本软件。  ");

    const std::string userPath = std::string(UserFolder) + kUserFileName;
    // Each step needs the one before it. A failure shows no box and only makes the result false;
    // the system indicators read above remain.
    bool userRead = ReadWholeFileA(userPath.c_str(), file, SIZE_MAX) && DecipherIndexFile(g_libraryKey, file, &plain) &&
                    ReadLibraryContent(plain, this, true, &notImported);
    // Dropped entries are told of also when there is no user library: the
    // system file's losses would otherwise pass unseen.
    if (notImported)
        ShowBox("部分技术分析指标未能导入，这些指标可能是由较新版本的软件所生成。  ", "提示", MB_ICONWARNING);
    return userRead;
}

bool CVmIndexManager::Save()
{
    InstallSaveFailureReport();
    // The system file goes first; if it fails, the user file is left untouched.
    if (!WriteLibraryFile(kSystemFileWritten, WriteLibraryContent(*this, true))) return false;
    const std::string userPath = std::string(UserFolder) + kUserFileName;
    return WriteLibraryFile(userPath.c_str(), WriteLibraryContent(*this, false));
}

uint32_t CVmIndexManager::SaveThreadProc(CVmIndexManager* manager)
{
    // Taken on the save thread, so a caller may start the save while still holding the lock;
    // writing begins once it is released.
    EAutoLock hold(&manager->lock);
    manager->Save();
    return 0;
}

bool CVmIndexManager::SaveInBackground()
{
    // Needed here although Save calls it too: on the save thread that call returns without
    // installing anything.
    InstallSaveFailureReport();
    try {
        // The detached thread goes on using this after the return, so the manager must outlive the
        // save. A true result means only that the thread started, not that the files were written.
        std::thread(SaveThreadProc, this).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}
