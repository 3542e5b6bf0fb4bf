// Replacing a whole file: the new contents go to a temporary file beside the
// target, which is renamed over it only when every byte is written, so a
// crash or a full disk never leaves half a file behind.
#pragma once
#include <cstddef>
#include <string>

// False (and the target as it was) when the temporary file cannot be made or
// written or the rename fails.
bool ReplaceFileContents(const std::string& path, const void* data, size_t size);

// Reads a whole file of at most maxSize bytes; false when it cannot be
// opened, is larger or cannot be read completely.
bool ReadWholeFile(const std::string& path, std::string& out, size_t maxSize);
