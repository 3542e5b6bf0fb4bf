// Saving the user's files: a file is replaced whole (see FileReplacer), and
// a save that could not replace it keeps the old file and tells the user
// with the box "保存文件失败：<file>" (caption "错误"), the file named by its
// full path. One action that writes several files, or one file record by
// record, tells the user once: the first failure inside a SaveAction shows
// the box and later ones within it stay quiet.
#pragma once
#include "platform/files/profile.h"

#include <cstddef>
#include <cstdint>

// Replaces the file at the system path with size bytes of data; on failure
// tells the user (see above). False when the old file stands.
bool SaveUserFile(const char* path, const void* data, size_t size);

// Tells the user that the file at the system path was not saved (once per
// SaveAction).
void TellSaveFailed(const char* path);

// Whether a SaveAction is open on this thread (a save the user asked for,
// as opposed to one the program makes on its own).
bool InSaveAction();

// One user action that may save several files. Actions nest: the outermost
// one counts.
class SaveAction {
public:
    SaveAction();
    ~SaveAction();
    SaveAction(const SaveAction&) = delete;
    SaveAction& operator=(const SaveAction&) = delete;
};

// One save of settings made of several keys (a dialog's OK): a SaveAction
// whose settings writes go to each file once, at Done or at the end (see
// ProfileBatch), so that a file holds all the new keys or all the old ones;
// a file that could not be replaced keeps its old text and tells the user.
class SettingsSave {
public:
    SettingsSave();
    ~SettingsSave() { Done(); }
    SettingsSave(const SettingsSave&) = delete;
    SettingsSave& operator=(const SettingsSave&) = delete;
    // Writes the files now; false when a save failed since the start (a
    // file of this save, or any other the user was told of meanwhile;
    // inside an outer save, which writes the files, only the latter).
    bool Done();

private:
    SaveAction action;
    ProfileBatch batch;
    bool done = false, saved = true;
    uint64_t failedBefore;
};

// Moves a file that could not be read beside itself as "<name>.bad",
// "<name>.bad2" ... (the first free name), never deleting anything. True
// when it was moved.
bool SetFileAside(const char* path);
