#include "save_notice.h"

#include "platform/files/fileapi.h"
#include "platform/files/path.h"
#include "platform/windows/msgbox.h"

#include <filesystem>
#include <string>

namespace {

// Saves run on the user-interface thread; a worker's save is its own action.
thread_local int actionDepth = 0;
thread_local bool toldInAction = false;
// Failed saves so far on this thread, told or kept quiet.
thread_local uint64_t failedSaves = 0;

// The full path the user can look for.
std::string ShownPath(const char* path)
{
    std::filesystem::path p(NativePath(path));
    if (p.is_relative()) p = std::filesystem::path(GetCurrentDirectoryA()) / p;
    return p.lexically_normal().string();
}

}  // namespace

bool SaveUserFile(const char* path, const void* data, size_t size)
{
    if (path && *path && (size == 0 || data) && ReplaceFileBytesA(path, data, size)) return true;
    TellSaveFailed(path);
    return false;
}

void TellSaveFailed(const char* path)
{
    ++failedSaves;
    if (actionDepth > 0) {
        if (toldInAction) return;
        toldInAction = true;
    }
    const std::string text = std::string("保存文件失败：") + ShownPath(path ? path : "");
    MessageBoxA(nullptr, text.c_str(), "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
}

bool InSaveAction() { return actionDepth > 0; }

SettingsSave::SettingsSave() : failedBefore(failedSaves) {}

SaveAction::SaveAction()
{
    if (actionDepth++ == 0) toldInAction = false;
}

SaveAction::~SaveAction()
{
    if (--actionDepth == 0) toldInAction = false;
}

bool SettingsSave::Done()
{
    if (done) return saved;
    done = true;
    for (const std::string& file : batch.Commit()) TellSaveFailed(file.c_str());
    // A write refused before the end (a file that cannot be read) was told
    // when it failed.
    saved = failedSaves == failedBefore;
    return saved;
}

bool SetFileAside(const char* path)
{
    if (!path || !*path) return false;
    for (int i = 1; i < 100; ++i) {
        const std::string aside = std::string(path) + ".bad" + (i == 1 ? std::string() : std::to_string(i));
        if (GetFileAttributesA(aside.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        return MoveFileExA(path, aside.c_str(), 0) != 0;
    }
    return false;
}
