// The base library's file wrapper (stream-style mode texts over file handles)
// and folder helpers. Every file of the system is read and written here.
#pragma once
#include <cstdint>

enum FileModeBits : uint32_t { FILEMODE_READ = 1, FILEMODE_WRITE = 2, FILEMODE_APPEND = 32 };

uint32_t ParseFileMode(const char* mode);
// A handle above 0, or -1. "w" never truncates: writers write from the start
// and cut the file with FileTruncate to the length written.
int32_t FileOpen(const char* path, const char* mode, int32_t share = 64);
void FileClose(int32_t handle);
// New position, or -1.
int32_t FileSeek(int32_t handle, int32_t offset, int32_t origin);
int32_t FileTell(int32_t handle);
uint32_t FileRead(int32_t handle, void* buffer, uint32_t size, uint32_t count);
uint32_t FileWrite(int32_t handle, const void* buffer, uint32_t size, uint32_t count);
uint32_t FileSize(int32_t handle);
int32_t FileTruncate(int32_t handle, int32_t length);
bool FileLock(int32_t handle, uint32_t offset, uint32_t length);
bool FileUnlock(int32_t handle, uint32_t offset, uint32_t length);
int32_t FileAccess(const char* path, int32_t mode);

bool MakeDirs(const char* path);
bool IsDirectory(const char* path);
// True when path names a file (a folder of that name is no file).
bool FileExists(const char* path);
int32_t DeleteFolderTree(const char* path);
