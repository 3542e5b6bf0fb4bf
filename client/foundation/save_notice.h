// Saving the user's files: a file is replaced whole (see FileReplacer), and
// a save that could not replace it keeps the old file and tells the user
// with the box "保存文件失败：<file>" (caption "错误"), the file named by its
// full path. One action that writes several files, or one file record by
// record, tells the user once: the first failure inside a SaveAction shows
// the box and later ones within it stay quiet.
#pragma once
#include <cstddef>

// Replaces the file at the system path with size bytes of data; on failure
// tells the user (see above). False when the old file stands.
bool SaveUserFile(const char* path, const void* data, size_t size);

// Tells the user that the file at the system path was not saved (once per
// SaveAction).
void TellSaveFailed(const char* path);

// One user action that may save several files. Actions nest: the outermost
// one counts.
class SaveAction {
public:
    SaveAction();
    ~SaveAction();
    SaveAction(const SaveAction&) = delete;
    SaveAction& operator=(const SaveAction&) = delete;
};

// Moves a file that could not be read beside itself as "<name>.bad",
// "<name>.bad2" ... (the first free name), never deleting anything. True
// when it was moved.
bool SetFileAside(const char* path);
