/*
 * Keeps the one directory pointer that the views' block queries go through, and answers with a
 * built-in empty directory while none is installed, so callers need no null check.
 */
#include "view_blocks.h"

namespace {
class NoBlocks final : public ViewBlockDirectory {
public:
    const char* NameById(uint16_t) override { return nullptr; }
    bool IdByName(const char*, uint16_t&) override { return false; }
    int32_t MemberCount(uint16_t) override { return 0; }
    bool MemberAt(uint16_t, int32_t, uint8_t&, uint16_t&) override { return false; }
};

NoBlocks noBlocks;
ViewBlockDirectory* installed = nullptr;
}  // namespace

void SetViewBlockDirectory(ViewBlockDirectory* directory) { installed = directory; }

ViewBlockDirectory& ViewBlocks() { return installed ? *installed : noBlocks; }
