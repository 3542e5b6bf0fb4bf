// The user files the terminal saves, each with a numbered version: a saver
// writes version v through the terminal's own writer, and the tests know
// the bytes every version must have on disk.
#pragma once
#include <cstdint>
#include <string>

namespace user_files {

// HotKeys and Settings are saves of several keys at once (the hot-key
// dialog, a settings dialog); Statement is a day's statement cache.
enum class Kind { Blocks, Page, Lines, Alerts, Params, PageList, HotKeys, Settings, Statement };
constexpr int kKindCount = 9;
constexpr Kind kKinds[kKindCount] = {Kind::Blocks,   Kind::Page,    Kind::Lines,    Kind::Alerts,   Kind::Params,
                                     Kind::PageList, Kind::HotKeys, Kind::Settings, Kind::Statement};

const char* Name(Kind kind);
// The file under the program tree's root ("user/blocks.ini").
std::string RelativePath(Kind kind);
// The file as the terminal names it from its program folder.
std::string SystemPath(Kind kind);

// The bytes of version v.
std::string Expected(Kind kind, uint32_t version);

// In the program folder of a tree whose files hold some version: makes the
// state the writer works on (the blocks loaded from the file, the alert
// engine ...). A process that prepared once may save in any tree.
void Prepare(Kind kind);
// Writes version v through the terminal's writer, as one save of the user;
// false when the writer said it failed.
bool Save(Kind kind, uint32_t version);

}  // namespace user_files
