// Page files of every format version. Any bytes either are refused with no
// page at all, or read to a tree whose split kinds are 1-4, whose shares are
// fractions, which is at most PAGE_MAX_DEPTH deep, holds a pane and whose
// quote lists have 1-64 tabs; what is read writes back in the newest form,
// which reads again, and a second round trip writes the same bytes.
#include "market_fuzz_tree.h"
#include "views/page_files.h"
#include "views/view_blocks.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
class TwoBlocks : public ViewBlockDirectory {
public:
    const char* NameById(uint16_t id) override { return id == 1 ? "A" : id == 2 ? "B" : nullptr; }
    bool IdByName(const char* name, uint16_t& id) override
    {
        if (std::strcmp(name, "A") == 0) id = 1;
        else if (std::strcmp(name, "B") == 0) id = 2;
        else return false;
        return true;
    }
    int32_t MemberCount(uint16_t) override { return 0; }
    bool MemberAt(uint16_t, int32_t, uint8_t&, uint16_t&) override { return false; }
};

// Panes of a well-formed tree; aborts on anything a reader must refuse.
int Check(const PageFileNode& n, int depth)
{
    if (depth > PAGE_MAX_DEPTH || n.splitKind < 1 || n.splitKind > 4 || !(n.share >= 0.0f && n.share <= 1.0f)) std::abort();
    if (n.leaf) {
        if (n.attr.viewKind == VIEW_KIND_QUOTELIST && (n.attr.blockCount < 1 || n.attr.blockCount > 64)) std::abort();
        if (n.first || n.second) std::abort();
        return 1;
    }
    return (n.first ? Check(*n.first, depth + 1) : 0) + (n.second ? Check(*n.second, depth + 1) : 0);
}

std::string RoundTrip(const std::string& bytes)
{
    PageImage image;
    if (ParsePage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image) != PageError::None) std::abort();
    if (Check(*image.top, 1) < 1) std::abort();
    return SerializePage(image.name, *image.top);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static market_fuzz::Tree tree;
    static TwoBlocks blocks;
    static TMarketData* market = market_fuzz::BuildMarket();
    (void)market;
    SetViewBlockDirectory(&blocks);

    PageImage image;
    PageError error = ParsePage(data, size, image);
    if (error != PageError::None) {
        if (image.top) std::abort();
    } else {
        if (!image.top || Check(*image.top, 1) < 1) std::abort();
        std::string once = SerializePage(image.name, *image.top);
        std::string twice = RoundTrip(once);
        if (RoundTrip(twice) != twice) std::abort();
    }
    SetViewBlockDirectory(nullptr);
    return 0;
}
